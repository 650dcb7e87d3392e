#include "effects/TuningModule.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdint>
#include <vector>

// The detector's pitch and confidence on a table of voices, tones, noise and
// silence at three rates, fed through the module in chunks of several sizes
// with tuning off (the module only analyses). The expected values were
// recorded from the detector's earlier, slower form; any faster route to the
// same difference function must reproduce them within 1e-6 relative.
// DISABLED_printReferenceTable prints the table again when the expected
// behaviour changes on purpose.
namespace tuningpitchreferencetest
{
namespace
{
constexpr double twoPi = 6.283185307179586;

enum class Signal
{
    voice,
    sine,
    breathyVoice,
    inharmonic,
    noise,
    voiceThenSilence
};

struct SignalCase
{
    const char* name;
    Signal signal;
    double hz;
    float level;
    int blockSize;
};

const SignalCase signalCases[] {
    { "voice 110 Hz", Signal::voice, 110.0, 0.3f, 64 },
    { "voice 220 Hz", Signal::voice, 220.0, 0.3f, 480 },
    { "quiet voice 440 Hz", Signal::voice, 440.0, 0.01f, 1024 },
    { "sine 330 Hz", Signal::sine, 330.0, 0.5f, 256 },
    { "breathy voice 180 Hz", Signal::breathyVoice, 180.0, 0.3f, 128 },
    { "inharmonic partials", Signal::inharmonic, 233.1, 0.3f, 512 },
    { "noise", Signal::noise, 0.0, 0.3f, 256 },
    { "voice 150 Hz then silence", Signal::voiceThenSilence, 150.0, 0.3f, 333 },
};

const double rates[] { 44100.0, 48000.0, 96000.0 };

// The detections whose outputs the table records: the first two (the first
// takes its estimate over at once, the second smooths), a later one and the last.
const int recordedDetections[] { 0, 1, 7, -1 };
constexpr int recordedCount = 4;
constexpr double seconds = 0.4;

// A small generator of its own, so the noise is the same with every library.
struct NoiseSource
{
    uint32_t state = 12345u;
    float next() noexcept
    {
        state = state * 1664525u + 1013904223u;
        return (float) ((double) (state >> 8) / 16777216.0 - 0.5);
    }
};

// Eight harmonics with a falling tilt and a formant-like lift around the
// third, on a fundamental with a 5 Hz vibrato of one percent.
double voiceSample (double hz, double t)
{
    const auto phase = twoPi * hz * (t - 0.01 / (twoPi * 5.0) * std::cos (twoPi * 5.0 * t));
    double sum = 0.0;
    for (int h = 1; h <= 8; ++h)
        sum += (h == 3 ? 0.8 : 1.0 / h) * std::sin (h * phase + 0.7 * h);
    return sum * 0.4;
}

std::vector<float> render (const SignalCase& c, double rate)
{
    const auto length = (int) (seconds * rate);
    std::vector<float> samples ((size_t) length);
    NoiseSource noise;
    for (int i = 0; i < length; ++i)
    {
        const auto t = i / rate;
        double x = 0.0;
        switch (c.signal)
        {
            case Signal::voice: x = voiceSample (c.hz, t); break;
            case Signal::sine: x = std::sin (twoPi * c.hz * t); break;
            case Signal::breathyVoice: x = voiceSample (c.hz, t) + 0.35 * noise.next(); break;
            case Signal::inharmonic:
                x = std::sin (twoPi * c.hz * t) + 0.7 * std::sin (twoPi * c.hz * 1.618 * t + 0.3)
                    + 0.5 * std::sin (twoPi * c.hz * 2.718 * t + 1.9);
                break;
            case Signal::noise: x = 2.0 * noise.next(); break;
            case Signal::voiceThenSilence: x = t < 0.25 ? voiceSample (c.hz, t) : 0.0; break;
        }
        samples[(size_t) i] = c.level * (float) x;
    }
    return samples;
}

struct Outputs
{
    float pitchHz[recordedCount] {};
    float confidence[recordedCount] {};
};

// Runs the module on the rendered signal in chunks of the case's block size
// and keeps pitch and confidence after the recorded detections. A detection
// ran in a chunk when the countdown stands at a full hop after it.
Outputs analyse (const SignalCase& c, double rate)
{
    TuningModule module;
    module.prepare ({ rate, (juce::uint32) c.blockSize, 2 });
    module.enabled = false;
    const auto hop = std::max (128, module.frameSize / 4);
    const auto samples = render (c, rate);

    std::vector<std::pair<float, float>> detections;
    juce::AudioBuffer<float> block (2, c.blockSize);
    for (size_t start = 0; start < samples.size(); start += (size_t) c.blockSize)
    {
        const auto n = (int) std::min ((size_t) c.blockSize, samples.size() - start);
        block.setSize (2, n, false, false, true);
        for (int ch = 0; ch < 2; ++ch)
            block.copyFrom (ch, 0, samples.data() + start, n);
        module.process (block);
        if (module.hopCountdown == hop)
            detections.emplace_back (module.pitchHz, module.confidence);
    }

    Outputs outputs;
    for (int r = 0; r < recordedCount; ++r)
    {
        const auto index = recordedDetections[r] < 0 ? detections.size() - 1 : (size_t) recordedDetections[r];
        outputs.pitchHz[r] = detections.at (index).first;
        outputs.confidence[r] = detections.at (index).second;
    }
    return outputs;
}

// Recorded by DISABLED_printReferenceTable, rows in the order rates x signalCases.
const Outputs expectedOutputs[] {
    // voice 110 Hz, 44100 Hz
    { { 0.0f, 115.537399f, 112.18219f, 109.461815f }, { 0.0f, 0.235181838f, 0.932412803f, 0.979834378f } },
    // voice 220 Hz, 44100 Hz
    { { 221.733582f, 221.663254f, 220.319839f, 219.370346f }, { 0.306535065f, 0.545372188f, 0.940003574f, 0.958649516f } },
    // quiet voice 440 Hz, 44100 Hz
    { { 441.911896f, 442.083801f, 439.55423f, 438.904846f }, { 0.363528639f, 0.58475697f, 0.904404461f, 0.91981703f } },
    // sine 330 Hz, 44100 Hz
    { { 333.53714f, 332.991913f, 330.844604f, 330.007599f }, { 0.281069696f, 0.52434212f, 0.918617368f, 0.940121472f } },
    // breathy voice 180 Hz, 44100 Hz
    { { 0.0f, 182.288986f, 181.607452f, 179.154922f }, { 0.0f, 0.265901655f, 0.662887096f, 0.67803359f } },
    // inharmonic partials, 44100 Hz
    { { 209.932663f, 207.260574f, 191.927338f, 137.559586f }, { 0.223635033f, 0.388452232f, 0.777326882f, 0.800968289f } },
    // noise, 44100 Hz
    { { 0.0f, 0.0f, 0.0f, 0.0f }, { 0.0f, 0.0f, 0.0f, 0.0f } },
    // voice 150 Hz then silence, 44100 Hz
    { { 156.418686f, 155.394379f, 152.143921f, 150.691544f }, { 0.206741601f, 0.456698686f, 0.944920838f, 0.0804586038f } },
    // voice 110 Hz, 48000 Hz
    { { 0.0f, 115.434624f, 112.14183f, 109.470985f }, { 0.0f, 0.23673363f, 0.934295416f, 0.981465101f } },
    // voice 220 Hz, 48000 Hz
    { { 221.752457f, 221.66597f, 220.606445f, 219.386124f }, { 0.300897866f, 0.540379584f, 0.942819178f, 0.963089645f } },
    // quiet voice 440 Hz, 48000 Hz
    { { 441.805542f, 441.987152f, 439.935944f, 438.635803f }, { 0.364121586f, 0.579277873f, 0.909824073f, 0.926241815f } },
    // sine 330 Hz, 48000 Hz
    { { 333.82132f, 333.186249f, 330.860901f, 330.022125f }, { 0.266727179f, 0.521117389f, 0.924435318f, 0.945233226f } },
    // breathy voice 180 Hz, 48000 Hz
    { { 0.0f, 181.616455f, 181.750412f, 179.360275f }, { 0.0f, 0.280757755f, 0.639347255f, 0.675615549f } },
    // inharmonic partials, 48000 Hz
    { { 209.720474f, 207.051086f, 191.733368f, 166.533386f }, { 0.217088267f, 0.393783629f, 0.787092924f, 0.802206457f } },
    // noise, 48000 Hz
    { { 0.0f, 0.0f, 0.0f, 0.0f }, { 0.0f, 0.0f, 0.0f, 0.0f } },
    // voice 150 Hz then silence, 48000 Hz
    { { 0.0f, 151.30896f, 151.187073f, 150.721313f }, { 0.0f, 0.329205453f, 0.941359282f, 0.0810381174f } },
    // voice 110 Hz, 96000 Hz
    { { 0.0f, 116.382431f, 112.412804f, 109.415321f }, { 0.0f, 0.219587788f, 0.939925969f, 0.990400791f } },
    // voice 220 Hz, 96000 Hz
    { { 0.0f, 221.266464f, 221.410034f, 219.117065f }, { 0.0f, 0.349771351f, 0.949263811f, 0.981473207f } },
    // quiet voice 440 Hz, 96000 Hz
    { { 441.512543f, 441.566162f, 443.036957f, 437.71936f }, { 0.350697696f, 0.581207633f, 0.943816662f, 0.962866366f } },
    // sine 330 Hz, 96000 Hz
    { { 0.0f, 331.117218f, 330.363098f, 330.002106f }, { 0.0f, 0.349553913f, 0.939640582f, 0.972348452f } },
    // breathy voice 180 Hz, 96000 Hz
    { { 0.0f, 182.314392f, 182.290482f, 179.477676f }, { 0.0f, 0.26497969f, 0.666697681f, 0.663744748f } },
    // inharmonic partials, 96000 Hz
    { { 0.0f, 209.349945f, 193.862137f, 132.006042f }, { 0.0f, 0.246948406f, 0.796897769f, 0.830651522f } },
    // noise, 96000 Hz
    { { 0.0f, 0.0f, 0.0f, 0.0f }, { 0.0f, 0.0f, 0.0f, 0.0f } },
    // voice 150 Hz then silence, 96000 Hz
    { { 0.0f, 151.740738f, 151.296326f, 150.668961f }, { 0.0f, 0.310858279f, 0.951931477f, 0.0822827294f } },

};

bool closeEnough (float actual, float expected)
{
    return std::abs ((double) actual - (double) expected) <= 1e-6 * std::abs ((double) expected);
}
} // namespace

TEST (TuningPitchReference, pitchAndConfidenceMatchTheRecordedTable)
{
    constexpr auto caseCount = std::size (signalCases);
    ASSERT_EQ (std::size (expectedOutputs), std::size (rates) * caseCount);

    double largestDifference = 0.0;
    for (size_t r = 0; r < std::size (rates); ++r)
    {
        for (size_t s = 0; s < caseCount; ++s)
        {
            const auto actual = analyse (signalCases[s], rates[r]);
            const auto& expected = expectedOutputs[r * caseCount + s];
            for (int d = 0; d < recordedCount; ++d)
            {
                EXPECT_PRED2 (closeEnough, actual.pitchHz[d], expected.pitchHz[d])
                    << signalCases[s].name << " at " << rates[r] << " Hz, detection " << recordedDetections[d];
                EXPECT_PRED2 (closeEnough, actual.confidence[d], expected.confidence[d])
                    << signalCases[s].name << " at " << rates[r] << " Hz, detection " << recordedDetections[d];
                for (const auto& [a, e] : { std::pair { actual.pitchHz[d], expected.pitchHz[d] },
                                           std::pair { actual.confidence[d], expected.confidence[d] } })
                    if (e != 0.0f)
                        largestDifference = std::max (largestDifference, std::abs ((double) a / e - 1.0));
            }
        }
    }
    RecordProperty ("largestRelativeDifference", std::to_string (largestDifference));
    std::printf ("largest relative difference: %.3g\n", largestDifference);
}

// The table must hold voiced and unvoiced outcomes, or it would not guard the
// difference function.
TEST (TuningPitchReference, tableCoversVoicedAndUnvoicedOutcomes)
{
    int voiced = 0, unvoiced = 0;
    for (const auto& row : expectedOutputs)
        for (int d = 0; d < recordedCount; ++d)
        {
            voiced += row.pitchHz[d] > 0.0f && row.confidence[d] > 0.5f ? 1 : 0;
            unvoiced += row.pitchHz[d] == 0.0f ? 1 : 0;
        }
    EXPECT_GT (voiced, 20);
    EXPECT_GT (unvoiced, 6);
}

TEST (TuningPitchReference, DISABLED_printReferenceTable)
{
    for (const auto rate : rates)
        for (const auto& c : signalCases)
        {
            const auto o = analyse (c, rate);
            std::printf ("    // %s, %.0f Hz\n    { { %#.9gf, %#.9gf, %#.9gf, %#.9gf }, { %#.9gf, %#.9gf, %#.9gf, %#.9gf } },\n", c.name, rate,
                         (double) o.pitchHz[0], (double) o.pitchHz[1], (double) o.pitchHz[2], (double) o.pitchHz[3],
                         (double) o.confidence[0], (double) o.confidence[1], (double) o.confidence[2], (double) o.confidence[3]);
        }
}
} // namespace tuningpitchreferencetest
