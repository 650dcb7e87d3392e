/*
 * Checks that noise and room analyses reach the denoise and de-room stages through a saved state.
 * Each test builds a synthetic take and feeds it block by block to a NoiseAnalyzer or
 * RoomAnalyzer. The analyzer's serialised payload is written as Base64 into the plug-in XML of a
 * state the host saved. The take is then rendered through the bundle with the stage's amount at 0
 * % and at 100 %. The two renders are compared in windows where the analysis should act (pauses,
 * reverb tails) and where it should not (words, bursts).
 */
#include "analysis/NoiseAnalyzer.h"
#include "analysis/RoomAnalyzer.h"
#include "host/HostedState.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>

namespace cleananalysesthroughbundletest
{
// Noise and room analyses made by the analyzers, saved in the plug-in state
// and loaded by a host: the denoise and de-room stages act on what was found.

namespace
{
// At 48 kHz a phrase is 1 s and a pause 0.8 s, so five phrases make 432000 samples (9 s).
constexpr double rate = 48000.0;
constexpr int phraseLength = 48000;
constexpr int pauseLength = 38400;
constexpr int phrases = 5;

// Words (a voiced tone off the hum's harmonics) with pauses, over hiss and a
// 60 Hz hum with harmonics.
std::vector<float> hissyHummingVoice()
{
    // A fixed seed gives the same hiss on every run, so the analysis and the measured levels
    // repeat.
    std::mt19937 rng (5);
    std::normal_distribution<float> noise (0.0f, 1.0f);
    std::vector<float> samples;
    for (int p = 0; p < phrases; ++p)
        for (int i = 0; i < phraseLength + pauseLength; ++i)
        {
            // Time runs from the start of the whole take, not the phrase, so the hum and the voice
            // keep their phase across phrases and pauses.
            const auto t = (double) samples.size() / rate;
            double x = 0.0;
            if (i < phraseLength)
            {
                // A 960-sample (20 ms) ramp at both ends of each phrase; for example i = 480 gives
                // env = 0.5, and from i = 960 to 47040 env is 1.
                const auto env = std::min (1.0, std::min (i, phraseLength - i) / (0.02 * rate));
                for (int h = 1; h <= 20; ++h)
                    x += std::sin (2.0 * M_PI * 205.0 * h * t) / h;
                x *= 0.2 * env;
            }
            // Hiss and hum are added everywhere, so the pauses hold only noise for the analyzer to
            // profile.
            x += 0.003 * noise (rng);
            x += 0.004 * (std::sin (2.0 * M_PI * 60.0 * t) + 0.6 * std::sin (2.0 * M_PI * 120.0 * t) + 0.4 * std::sin (2.0 * M_PI * 180.0 * t));
            samples.push_back ((float) x);
        }
    return samples;
}

// Feeds the take in 4096-sample blocks tagged with their start sample; 432000 samples give 105
// full blocks and a last one of 1920. The analysis must start, and its state must serialise, or
// the test fails.
template <typename Analyzer>
juce::MemoryBlock analysePayload (Analyzer& analyzer, const std::vector<float>& samples)
{
    analyzer.prepare (rate, 1);
    for (size_t at = 0; at < samples.size(); at += 4096)
    {
        // The AudioBuffer constructor wants non-const channel pointers; the block wraps the
        // vector's samples in place.
        float* channel = const_cast<float*> (samples.data() + at);
        juce::AudioBuffer<float> block (&channel, 1, (int) std::min<size_t> (4096, samples.size() - at));
        analyzer.captureBlock (block, (int64_t) at);
    }
    EXPECT_TRUE (analyzer.beginRun());
    analyzer.runAnalysis (0.5f);
    juce::MemoryOutputStream payload;
    EXPECT_TRUE (analyzer.writeState (payload));
    return payload.getMemoryBlock();
}

// Renders the input twice through the bundle with a state that carries the
// payload: once with the stage's amount at 0 and once at 100 %.
struct StageRenders
{
    // The renders with the stage's amount at 0 % (off) and at 100 % (on).
    juce::AudioBuffer<float> off, on;
};

// A failed ASSERT here returns only from this function, so callers check HasFatalFailure before
// measuring.
void renderStage (StageRenders& r, const std::vector<float>& samples, const char* property, const juce::MemoryBlock& payload,
                  const juce::String& amountId)
{
    auto& off = r.off;
    auto& on = r.on;
    {
        testsupport::ScratchFolder scratch;
        const auto in = scratch.file ("voice.wav");
        juce::AudioBuffer<float> input (1, (int) samples.size());
        input.copyFrom (0, 0, samples.data(), (int) samples.size());
        testsupport::writeWav (in, input, rate);
        const auto bundle = testsupport::bundlePath().getFullPathName();

        // A plain render supplies a complete saved state, into which only the analysis attribute
        // is then injected.
        const auto plainState = scratch.file ("plain.state");
        const auto first = testsupport::runHost ({ "render", bundle, in.getFullPathName(), scratch.file ("plain.wav").getFullPathName(),
                                                   "--save-state", plainState.getFullPathName() });
        ASSERT_EQ (first.exitCode, 0) << first.output;

        testsupport::HostedState state (plainState);
        ASSERT_TRUE (state.host != nullptr);
        auto xml = state.pluginXml();
        ASSERT_TRUE (xml != nullptr);
        // The payload goes in as a Base64 string attribute named by property, e.g.
        // noiseAnalysisV1.
        xml->setAttribute (property, juce::Base64::toBase64 (payload.getData(), payload.getSize()));
        const auto analysedState = scratch.file ("analysed.state");
        ASSERT_TRUE (state.writeWithPluginXml (*xml, analysedState));

        for (auto* target : { &off, &on })
        {
            const auto out = scratch.file (target == &on ? "on.wav" : "off.wav");
            const auto run = testsupport::runHost ({ "render", bundle, in.getFullPathName(), out.getFullPathName(),
                                                     "--state", analysedState.getFullPathName(), "--compensate", "--set", "cleanOn=1",
                                                     "--set", "outputOn=0", "--set", amountId + (target == &on ? "=100%" : "=0%") });
            ASSERT_EQ (run.exitCode, 0) << run.output;
            double fileRate = 0.0;
            int bits = 0;
            ASSERT_TRUE (testsupport::readAudio (out, *target, fileRate, bits));
        }
        // changeDb reads both buffers at the same indices, so their lengths must match.
        ASSERT_EQ (on.getNumSamples(), off.getNumSamples());
    }
}

double rms (const juce::AudioBuffer<float>& buffer, int from, int to)
{
    double sum = 0.0;
    for (int i = from; i < to; ++i)
        sum += (double) buffer.getSample (0, i) * buffer.getSample (0, i);
    // An empty range divides by 1 and yields 0 instead of dividing by zero.
    return std::sqrt (sum / std::max (1, to - from));
}

// Magnitude of one frequency over [from, to).
double toneLevel (const juce::AudioBuffer<float>& buffer, int from, int to, double hz)
{
    double re = 0.0, im = 0.0;
    for (int i = from; i < to; ++i)
    {
        re += buffer.getSample (0, i) * std::cos (2.0 * M_PI * hz * i / rate);
        im += buffer.getSample (0, i) * std::sin (2.0 * M_PI * hz * i / rate);
    }
    return std::hypot (re, im) / (to - from);
}

// Level change in dB from off to on, summed over the pauses or the words (away from their edges).
double changeDb (const StageRenders& r, bool inPauses, const std::function<double (const juce::AudioBuffer<float>&, int, int)>& measure)
{
    double on = 0.0, off = 0.0;
    for (int p = 1; p < phrases; ++p)
    {
        // Phrase 0 is skipped. For p = 1 the pause window runs from 144000 to 168000, ending 4800
        // before the next phrase at 172800; a word window runs from 96000 to 124800, clear of both
        // ramps.
        const int start = p * (phraseLength + pauseLength) + (inPauses ? phraseLength + 9600 : 9600);
        const int end = start + (inPauses ? pauseLength - 14400 : phraseLength - 19200);
        on += measure (r.on, start, end);
        off += measure (r.off, start, end);
    }
    // Sums over four windows before the ratio, so a negative result means the stage lowered that
    // part.
    return 20.0 * std::log10 (on / off);
}
} // namespace

// The denoise stage at 100 % with the noise profile of a hissy, humming voice:
// the noise between words falls, the hum more, the words hardly change.
TEST (CleanAnalysesThroughBundle, denoiseFollowsTheSavedNoiseProfile)
{
    const auto samples = hissyHummingVoice();
    NoiseAnalyzer analyzer;
    const auto payload = analysePayload (analyzer, samples);
    // The hum at 60 Hz must have been found, since the hum check below depends on it.
    ASSERT_EQ (analyzer.humHz, 60.0f);

    StageRenders renders;
    renderStage (renders, samples, "noiseAnalysisV1", payload, "cleanDenoiseAmount");
    // Stops here if renderStage hit a failed ASSERT, rather than measuring empty buffers.
    ASSERT_FALSE (HasFatalFailure());
    const auto noiseDb = changeDb (renders, true, rms);
    const auto humDb = changeDb (renders, true, [] (const auto& b, int from, int to) { return toneLevel (b, from, to, 60.0); });
    const auto wordsDb = changeDb (renders, false, rms);
    std::printf ("denoise at 100%%: noise between words %.2f dB, hum %.2f dB, words %.2f dB\n", noiseDb, humDb, wordsDb);

    EXPECT_LE (noiseDb, -8.0);
    EXPECT_LT (humDb, noiseDb);
    EXPECT_LT (std::abs (wordsDb), 1.5);
}

namespace
{
// Bursts of voice, each dying away with a 0.5 s reverberation time, then a pause.
struct ReverberantVoice
{
    std::vector<float> samples;
    // Half-open sample ranges [start, end) of each burst and of the decay after it.
    std::vector<std::pair<int, int>> bursts, tails;

    ReverberantVoice()
    {
        std::mt19937 rng (9);
        std::normal_distribution<float> noise (0.0f, 1.0f);
        // 0.5 s burst, 0.6 s tail, 0.5 s pause, so each of the six cycles is 76800 samples.
        const int burstLength = 24000, tailLength = 28800, pause = 24000;
        for (int b = 0; b < 6; ++b)
        {
            const auto start = (int) samples.size();
            bursts.push_back ({ start, start + burstLength });
            tails.push_back ({ start + burstLength, start + burstLength + tailLength });
            for (int i = 0; i < burstLength + tailLength + pause; ++i)
            {
                const auto t = (double) samples.size() / rate;
                double gain = 0.0;
                if (i < burstLength)
                    gain = std::min (1.0, i / 480.0);
                else if (i < burstLength + tailLength)
                    gain = std::exp (-6.908 * (i - burstLength) / rate / 0.5);
                double voiced = 0.0;
                for (int h = 1; h <= 10; ++h)
                    voiced += std::sin (2.0 * M_PI * 150.0 * h * t) / h;
                // Half harmonic voice, half noise, shaped by the gain, over a constant 1e-4 noise
                // floor that fills the pauses.
                samples.push_back ((float) (0.2 * gain * (0.5 * voiced + 0.5 * noise (rng)) + 1e-4 * noise (rng)));
            }
        }
    }
};
} // namespace

// The de-room stage at 100 % with the room map of a reverberant voice lowers
// the tails it was given far more than the bursts before them.
TEST (CleanAnalysesThroughBundle, deroomFollowsTheSavedRoomRegions)
{
    const ReverberantVoice take;
    RoomAnalyzer analyzer;
    const auto payload = analysePayload (analyzer, take.samples);
    // The analyzer must have marked at least one reverberant region, or the stage has nothing to
    // act on.
    ASSERT_GT (analyzer.status.found.load(), 0);

    StageRenders renders;
    renderStage (renders, take.samples, "roomAnalysisV1", payload, "cleanDeroomAmount");
    ASSERT_FALSE (HasFatalFailure());

    double tailOn = 0.0, tailOff = 0.0, burstOn = 0.0, burstOff = 0.0;
    for (size_t b = 1; b < take.bursts.size(); ++b)
    {
        const auto [tailStart, tailEnd] = take.tails[b];
        // Measures 0.1 to 0.3 s into each tail, where the decay is well under way.
        tailOn += rms (renders.on, tailStart + 4800, tailStart + 14400);
        tailOff += rms (renders.off, tailStart + 4800, tailStart + 14400);
        const auto [burstStart, burstEnd] = take.bursts[b]; // the first half: well before the region
        burstOn += rms (renders.on, burstStart + 2400, burstEnd - 12000);
        burstOff += rms (renders.off, burstStart + 2400, burstEnd - 12000);
    }
    const auto tailDb = 20.0 * std::log10 (tailOn / tailOff);
    const auto burstDb = 20.0 * std::log10 (burstOn / burstOff);
    std::printf ("de-room at 100%%: tails %.2f dB, bursts %.2f dB\n", tailDb, burstDb);
    // The tails must drop at least 3 dB more than the bursts, while the bursts stay within 1.5 dB.
    EXPECT_LT (tailDb, burstDb - 3.0);
    EXPECT_LT (std::abs (burstDb), 1.5);
}
} // namespace cleananalysesthroughbundletest
