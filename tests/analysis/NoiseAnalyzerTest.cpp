/*
 * Synthesises takes from a harmonic voice with pauses, optional Gaussian noise and optional mains
 * hum, and checks what NoiseAnalyzer makes of them: per-band floors, SNR, hum fundamental and
 * harmonics, suggested settings, the region map and the saved payload. The helpers prepare the
 * analyzer at 48 kHz mono and feed the take block by block, each tagged with its transport
 * position. Only after that do they call beginRun and then runAnalysis, an order every test
 * depends on. Results are read back from the analyzer's atomics, its plain fields and readMap(),
 * and payloads are checked byte by byte with JUCE streams.
 */
#include "analysis/NoiseAnalyzer.h"
#include "analysis/AnalysisPayloadCodec.h"

#include <gtest/gtest.h>
#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <cmath>
#include <random>

namespace noiseanalyzertest
{
namespace
{
// Shared by rendering and by prepare(), so sample counts and seconds convert at 48000 per second
// throughout.
constexpr double rate = 48000.0;

// Voiced phrases (a pulse-rich tone) with pauses, optionally over white noise
// at a given RMS and a mains hum at a given fundamental with two harmonics.
struct NoisyTake
{
    float speechGain = 0.25f;
    float noiseRms = 0.0f;
    double humHz = 0.0;
    float humGain = 0.0f;

    // Renders six phrases of 1 s voiced plus 0.8 s pause, 86400 samples each, so 518400 samples
    // (10.8 s) in all; a fixed seed makes two renders with the same seed carry identical noise.
    std::vector<float> render (unsigned seed = 3) const
    {
        std::mt19937 rng (seed);
        std::normal_distribution<float> noise (0.0f, 1.0f);
        std::vector<float> samples;
        for (int phrase = 0; phrase < 6; ++phrase)
        {
            const auto voiced = (size_t) (rate * 1.0);
            const auto pause = (size_t) (rate * 0.8);
            for (size_t i = 0; i < voiced + pause; ++i)
            {
                // Time comes from the running sample count rather than from i, so the tone and hum
                // phases carry on across phrase boundaries.
                const auto t = (double) samples.size() / rate;
                double x = 0.0;
                if (i < voiced)
                {
                    const auto local = (double) i / rate;
                    // A 20 ms linear fade at both ends of each phrase: 10 ms in, local/0.02 gives
                    // 0.5, and from 20 ms to 20 ms before the end the gain is 1.
                    const auto env = std::min (1.0, std::min (local, (double) voiced / rate - local) / 0.02);
                    // Twenty harmonics of 180 Hz at 1/h amplitude, reaching 3600 Hz, give the
                    // pulse-rich voiced tone.
                    for (int h = 1; h <= 20; ++h)
                        x += std::sin (2.0 * M_PI * 180.0 * h * t) / h;
                    x *= speechGain * env;
                }
                // The generator is drawn for every sample even when noiseRms is 0, so the noise
                // sequence from a seed does not depend on the other settings.
                x += noiseRms * noise (rng);
                // Fundamental plus second and third harmonics (4π and 6π times humHz) at 0.6 and
                // 0.4 of its level; humHz 0 adds no hum.
                if (humHz > 0.0)
                    x += humGain * (std::sin (2.0 * M_PI * humHz * t) + 0.6 * std::sin (4.0 * M_PI * humHz * t)
                                    + 0.4 * std::sin (6.0 * M_PI * humHz * t));
                samples.push_back ((float) x);
            }
        }
        return samples;
    }
};

// Feeds the take in blocks of blockSize with a shorter last block: 518400 samples at 4096 give 126
// full blocks and one of 2304.
void capture (NoiseAnalyzer& analyzer, const std::vector<float>& samples, int blockSize = 4096, int64_t transportStart = 0)
{
    analyzer.prepare (rate, 1);
    for (size_t at = 0; at < samples.size(); at += (size_t) blockSize)
    {
        const auto n = (int) std::min<size_t> ((size_t) blockSize, samples.size() - at);
        // JUCE's AudioBuffer constructor that takes channel pointers works on that memory, and it
        // takes non-const pointers, hence the cast.
        float* channel = const_cast<float*> (samples.data() + at);
        juce::AudioBuffer<float> block (&channel, 1, n);
        // Each block's transport position is the start plus its offset in the take.
        analyzer.captureBlock (block, transportStart + (int64_t) at);
    }
}

// Capture must finish before beginRun, and beginRun must succeed before runAnalysis.
void analyse (NoiseAnalyzer& analyzer, const std::vector<float>& samples, int blockSize = 4096, int64_t transportStart = 0)
{
    capture (analyzer, samples, blockSize, transportStart);
    ASSERT_TRUE (analyzer.beginRun());
    analyzer.runAnalysis (0.5f);
}
} // namespace

// The floors of a voice over noise match those of the noise alone, and the
// SNR matches the voice's level over the noise's, at two noise levels.
TEST (NoiseAnalyzer, findsTheNoiseFloorsAndTheVoiceOverNoise)
{
    // The noise-free voice is the reference for speechLevel in the SNR check below.
    NoiseAnalyzer voiceAlone;
    analyse (voiceAlone, NoisyTake { 0.25f, 0.0f }.render());
    ASSERT_EQ (voiceAlone.status.state.load(), AnalysisStatus::ready);

    for (const float noiseRms : { 0.001f, 0.004f })
    {
        SCOPED_TRACE (noiseRms);
        NoiseAnalyzer noiseAlone, mixed;
        // Seed 11 in both renders, so the mixed take's noise is sample for sample the noise-alone
        // take.
        analyse (noiseAlone, NoisyTake { 0.0f, noiseRms }.render (11));
        analyse (mixed, NoisyTake { 0.25f, noiseRms }.render (11));
        ASSERT_EQ (mixed.status.state.load(), AnalysisStatus::ready);
        ASSERT_EQ (noiseAlone.status.state.load(), AnalysisStatus::ready);

        // The voice must not raise any band's floor estimate by more than 2 dB.
        for (size_t b = 0; b < NoiseAnalyzer::numBands; ++b)
            EXPECT_NEAR (mixed.bandFloorDb[b].load(), noiseAlone.bandFloorDb[b].load(), 2.0) << "band " << b;

        // Speech level over noise level in dB: for example, 0.1 over 0.001 would give 40 dB.
        const auto expectedSnr = 20.0 * std::log10 (voiceAlone.speechLevel / noiseAlone.noiseLevel);
        EXPECT_NEAR (mixed.snrDb.load(), expectedSnr, 2.0);
        EXPECT_EQ (mixed.humHz, 0.0f);

        // One region over the whole take, with its core inside.
        const auto map = mixed.readMap();
        ASSERT_TRUE (map);
        ASSERT_EQ (map->regions.size(), 1u);
        EXPECT_EQ (mixed.status.found.load(), 1);
        EXPECT_EQ (map->regions[0].start, 0);
        EXPECT_EQ (map->regions[0].end, mixed.capture.writtenCount);
        // The core starts 0.035 s in, which is 1680 samples at 48 kHz.
        EXPECT_EQ (map->regions[0].coreStart, (int64_t) (0.035 * rate));
        EXPECT_EQ (map->regions[0].confidence, 1.0f);
        // The map carries the same floor values as the analyzer's atomics.
        EXPECT_EQ (map->floorDb[3], mixed.bandFloorDb[3].load());
    }
}

// Noisier takes get a stronger amount and longer smoothing.
TEST (NoiseAnalyzer, suggestionsFollowTheVoiceOverNoise)
{
    // A clean take (0.25 voice over 0.00002 noise) against a noisy one (0.1 voice over 0.03
    // noise).
    NoiseAnalyzer clean, noisy;
    analyse (clean, NoisyTake { 0.25f, 0.00002f }.render());
    analyse (noisy, NoisyTake { 0.1f, 0.03f }.render());

    EXPECT_GT (clean.snrDb.load(), 45.0f);
    EXPECT_LE (clean.suggestedAmount.load(), 0.14f);
    EXPECT_GE (clean.suggestedAmount.load(), 0.05f);
    // Smoothing is checked for exact values: 65 ms for a take above 45 dB and 140 ms for one below
    // 18 dB.
    EXPECT_EQ (clean.suggestedSmoothMs.load(), 65.0f);

    EXPECT_LT (noisy.snrDb.load(), 18.0f);
    EXPECT_GT (noisy.suggestedAmount.load(), clean.suggestedAmount.load());
    EXPECT_EQ (noisy.suggestedSmoothMs.load(), 140.0f);
    EXPECT_GE (noisy.suggestedPresence.load(), 0.0f);
    EXPECT_LE (noisy.suggestedPresence.load(), 0.1f);
}

// Mains hum with its harmonics is told apart at 50 and at 60 Hz.
TEST (NoiseAnalyzer, findsTheHumFundamental)
{
    struct Case { double hum; float expected; };
    // The 0 Hz case renders no hum at all and expects a reported fundamental of 0.
    for (const auto c : { Case { 60.0, 60.0f }, Case { 50.0, 50.0f }, Case { 0.0, 0.0f } })
    {
        SCOPED_TRACE (c.hum);
        NoiseAnalyzer analyzer;
        analyse (analyzer, NoisyTake { 0.25f, 0.001f, c.hum, 0.01f }.render());
        ASSERT_EQ (analyzer.status.state.load(), AnalysisStatus::ready);
        EXPECT_EQ (analyzer.humHz, c.expected);
        // With hum present at least two harmonics must read above 0 dB; without hum fewer than two
        // may.
        const auto prominent = std::count_if (std::begin (analyzer.humHarmonicDb), std::end (analyzer.humHarmonicDb), [] (float v) { return v > 0.0f; });
        EXPECT_EQ (prominent >= 2, c.expected > 0.0f);
        const auto map = analyzer.readMap();
        ASSERT_TRUE (map);
        EXPECT_EQ (map->humHz, c.expected);
        EXPECT_EQ (map->humHarmonicDb[1], analyzer.humHarmonicDb[1]);
    }
}

// Silence and short captures leave the analyzer idle.
TEST (NoiseAnalyzer, silenceOrTooLittleAudioReturnsToIdle)
{
    // Half a second (24000 samples) of silence and one sample less both leave the state idle.
    for (const auto length : { (size_t) (rate / 2), (size_t) (rate / 2) - 1 })
    {
        NoiseAnalyzer analyzer;
        analyse (analyzer, std::vector<float> (length, 0.0f));
        EXPECT_EQ (analyzer.status.state.load(), AnalysisStatus::idle);
    }
}

// A live capture cut into small host blocks gives the same profile as one cut
// into large ones.
TEST (NoiseAnalyzer, resultDoesNotDependOnTheHostBlockSize)
{
    // Block size 77 does not divide the take, and results must match those from 4096 exactly, not
    // just within a tolerance.
    const auto take = NoisyTake { 0.25f, 0.003f, 60.0, 0.01f }.render();
    NoiseAnalyzer large, small;
    analyse (large, take, 4096);
    analyse (small, take, 77);
    for (size_t b = 0; b < NoiseAnalyzer::numBands; ++b)
        EXPECT_EQ (large.bandFloorDb[b].load(), small.bandFloorDb[b].load());
    EXPECT_EQ (large.snrDb.load(), small.snrDb.load());
    EXPECT_EQ (large.humHz, small.humHz);
}

// The payload as written, and the variants a restore takes or refuses.
TEST (NoiseAnalyzer, payloadLayoutAndRestoreVariants)
{
    NoiseAnalyzer analyzer;
    // A transport start of 48000 shifts the region's start, which the byte check below and the
    // restore check read back.
    analyse (analyzer, NoisyTake { 0.25f, 0.002f, 60.0, 0.01f }.render(), 4096, 48000);
    juce::MemoryOutputStream out;
    ASSERT_TRUE (analyzer.writeState (out));
    // The first 80 bytes hold the fields read below up to and including the int of 1; the
    // remaining 60 begin with the region's 64-bit start.
    ASSERT_EQ (out.getDataSize(), 80u + 60u);

    juce::MemoryInputStream in (out.getData(), out.getDataSize(), false);
    // JUCE's stream readers mirror its writers, so fields come back in write order.
    EXPECT_EQ (in.readInt(), 1);
    EXPECT_EQ (in.readDouble(), rate);
    for (size_t b = 0; b < 6; ++b)
        EXPECT_EQ (in.readFloat(), analyzer.bandFloorDb[b].load());
    EXPECT_EQ (in.readFloat(), 60.0f);
    // A harmonic count of 8, followed by that many floats.
    EXPECT_EQ (in.readInt(), 8);
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ (in.readFloat(), analyzer.humHarmonicDb[k]);
    // An int of 1, matching the single region found, then that region's start at the transport
    // offset used above.
    EXPECT_EQ (in.readInt(), 1);
    EXPECT_EQ (in.readInt64(), 48000);

    // Harmonic counts: 3 keeps three values; 64 skips the rest; 65 is refused.
    const auto withHarmonics = [&] (int count)
    {
        juce::MemoryOutputStream p;
        p.writeInt (1);
        p.writeDouble (44100.0);
        for (int b = 0; b < 6; ++b)
            p.writeFloat (-70.0f - (float) b);
        p.writeFloat (50.0f);
        p.writeInt (count);
        for (int k = 0; k < count; ++k)
            p.writeFloat (10.0f + (float) k);
        p.writeInt (0);
        return p.getMemoryBlock();
    };
    struct Case { int count; bool taken; float third; float fourth; };
    // With 3, the third value is 12 and the fourth stays 0; with 64, the fourth is 13; with 65,
    // nothing is taken and every field keeps its fresh value.
    for (const auto c : { Case { 3, true, 12.0f, 0.0f }, Case { 64, true, 12.0f, 13.0f }, Case { 65, false, 0.0f, 0.0f } })
    {
        SCOPED_TRACE (c.count);
        NoiseAnalyzer target;
        const auto payload = withHarmonics (c.count);
        // The restore's rate argument (88200) differs from the payload's 44100, and the floors
        // still come back as written (band 1 is −71).
        EXPECT_EQ (target.restoreState (payload.getData(), payload.getSize(), 88200.0), c.taken);
        EXPECT_EQ (target.status.state.load(), c.taken ? AnalysisStatus::ready : AnalysisStatus::idle);
        EXPECT_EQ (target.humHz, c.taken ? 50.0f : 0.0f);
        EXPECT_EQ (target.humHarmonicDb[2], c.third);
        EXPECT_EQ (target.humHarmonicDb[3], c.fourth);
        // −80 is the band floor of a freshly built analyzer when the restore is refused.
        EXPECT_EQ (target.bandFloorDb[1].load(), c.taken ? -71.0f : -80.0f);
    }

    // A running analyzer refuses a restore; a restored profile is what the run wrote.
    NoiseAnalyzer restored;
    // A rate argument of 0.0 still restores, and the region keeps the 48000 start it was written
    // with.
    ASSERT_TRUE (restored.restoreState (out.getData(), out.getDataSize(), 0.0));
    {
        const auto map = restored.readMap();
        ASSERT_TRUE (map);
        EXPECT_EQ (map->regions[0].start, 48000);
        EXPECT_EQ (map->regions[0].band[4], analyzer.readMap()->regions[0].band[4]);
    }
    // Once beginRun has marked the analyzer as running, the same payload is refused.
    ASSERT_TRUE (restored.beginRun());
    EXPECT_FALSE (restored.restoreState (out.getData(), out.getDataSize(), 0.0));
}
} // namespace noiseanalyzertest
