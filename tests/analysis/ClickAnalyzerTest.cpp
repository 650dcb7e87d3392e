#include "analysis/ClickAnalyzer.h"

#include <gtest/gtest.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <cmath>
#include <thread>

namespace clickanalyzertest
{
namespace
{
constexpr double rate = 48000.0;

// A soft voiced tone with phrase-like swells, faded in: no clicks of its own.
// Soft, because the detector's level reference takes in the click itself: at
// the default sensitivity only clicks over a quiet signal stand out enough.
std::vector<float> voice (size_t length)
{
    std::vector<float> samples (length);
    for (size_t i = 0; i < length; ++i)
    {
        const auto t = (double) i / rate;
        double x = 0.0;
        for (int h = 1; h <= 8; ++h)
            x += std::sin (2.0 * M_PI * 160.0 * h * t) / h;
        const auto fadeIn = std::min (1.0, t / 0.05);
        samples[i] = (float) (0.005 * fadeIn * (0.6 + 0.4 * std::sin (2.0 * M_PI * 0.7 * t)) * x);
    }
    return samples;
}

// Records the channels as a host would, in blocks from a timeline position.
void capture (ClickAnalyzer& analyzer, const std::vector<std::vector<float>>& channels, int blockSize, int64_t transportStart)
{
    const auto length = channels[0].size();
    for (size_t at = 0; at < length; at += (size_t) blockSize)
    {
        const auto n = (int) std::min<size_t> ((size_t) blockSize, length - at);
        float* pointers[2] {};
        for (size_t c = 0; c < channels.size(); ++c)
            pointers[c] = const_cast<float*> (channels[c].data() + at);
        juce::AudioBuffer<float> block (pointers, (int) channels.size(), n);
        analyzer.captureBlock (block, transportStart + (int64_t) at);
    }
}

void run (ClickAnalyzer& analyzer)
{
    ASSERT_TRUE (analyzer.beginRun());
    analyzer.runAnalysis (0.5f);
}

// The clicks the de-click stage would repair (its bar never falls below 0.8), in list order.
std::vector<DetectedClick> certainClicks (const ClickAnalyzer& analyzer)
{
    std::vector<DetectedClick> certain;
    for (const auto& click : analyzer.clicks)
        if (click.confidence > 0.8f)
            certain.push_back (click);
    return certain;
}

ClickCandidate at (int64_t position, float peak = 0.1f, float sharpness = 4.0f, int32_t width = 1)
{
    return { position, width, peak, sharpness };
}
} // namespace

// Single-sample spikes in a voice are found where they are, by both passes.
TEST (ClickAnalyzer, findsSingleSampleSpikesInAVoice)
{
    auto samples = voice ((size_t) (rate * 4));
    const std::vector<int64_t> spikes { 30011, 61000, 90517, 120001, 150999 };
    for (const auto s : spikes)
        samples[(size_t) s] += 0.1f;

    ClickAnalyzer analyzer;
    analyzer.prepare (rate, 1);
    capture (analyzer, { samples }, 512, 10000);
    run (analyzer);

    ASSERT_EQ (analyzer.status.state.load(), AnalysisStatus::ready);
    EXPECT_EQ (analyzer.status.found.load(), (int) analyzer.clicks.size());
    const auto certain = certainClicks (analyzer);
    ASSERT_EQ (certain.size(), spikes.size());
    for (size_t i = 0; i < spikes.size(); ++i)
    {
        EXPECT_NEAR ((double) certain[i].position, (double) (spikes[i] + 10000), 32.0);
        EXPECT_EQ (certain[i].confidence, 1.0f);
    }
    // The rest are the spectral detector's coarser finds, below the de-click stage's bar.
    for (const auto& click : analyzer.clicks)
        EXPECT_TRUE (click.confidence == 1.0f || click.confidence < 0.8f) << click.position;
}

// Small host blocks make no clicks of their own: the detectors restart only
// where the timeline jumps, and the list comes out the same for any block size.
TEST (ClickAnalyzer, hostBlockSizeMakesNoFalseClicks)
{
    auto samples = voice ((size_t) (rate * 3));
    samples[70000] -= 0.1f;
    std::vector<int64_t> positions[2];
    int index = 0;
    for (const int blockSize : { 37, 4096 })
    {
        ClickAnalyzer analyzer;
        analyzer.prepare (rate, 1);
        capture (analyzer, { samples }, blockSize, 0);
        run (analyzer);
        for (const auto& click : analyzer.clicks)
            positions[index].push_back (click.position);
        EXPECT_EQ (certainClicks (analyzer).size(), 1u);
        ++index;
    }
    EXPECT_EQ (positions[0], positions[1]);
}

// A click only a stereo channel pass can see (opposite on the two channels, so
// the mono mix cancels it) lands on its timeline position even after a second
// playback over part of the stretch moved the capture around, at 0.8 x its peak.
TEST (ClickAnalyzer, stereoPassReadsChannelsAlignedWithTheTimeline)
{
    const auto length = (size_t) (rate * 2);
    const auto voiceLine = voice (length + (size_t) rate);
    const std::vector<float> firstTake (voiceLine.begin(), voiceLine.begin() + (long) length);
    std::vector<float> left (voiceLine.begin() + (long) rate, voiceLine.end()), right = left;
    const size_t spike = 60000; // 1.25 s into the second take
    left[spike] += 0.1f;
    right[spike] -= 0.1f;

    ClickAnalyzer analyzer;
    analyzer.prepare (rate, 2);
    capture (analyzer, { firstTake, firstTake }, 1024, 0);     // 0 .. 2 s
    capture (analyzer, { left, right }, 1024, (int64_t) rate); // 1 .. 3 s again, later
    run (analyzer);

    ASSERT_EQ (analyzer.clicks.size(), 1u);
    const auto& click = analyzer.clicks[0];
    EXPECT_NEAR ((double) click.position, rate + (double) spike, 32.0);
    EXPECT_NEAR (click.peak, 0.8 * 0.1, 0.001);
    EXPECT_LT (click.confidence, 1.0f);
    EXPECT_GE (click.confidence, 0.5f);
    EXPECT_EQ (analyzer.capture.writtenCount, (int64_t) (3 * rate));
}

// Forward and backward finds pair within 32 samples; after pairing, finds
// closer than 64 samples keep only the stronger.
TEST (ClickAnalyzer, pairingAndClustering)
{
    struct Case { const char* name; int64_t backwardAt; size_t merged; size_t clustered; float confidence; };
    const Case cases[] {
        { "32 apart pair", 1032, 1, 1, 1.0f },
        { "33 apart stay two, cluster to one", 1033, 2, 1, 0.5f + 0.3f * 0.5f },
        { "64 apart stay two", 1064, 2, 2, 0.5f + 0.3f * 0.5f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const std::vector<ClickCandidate> forward { at (1000, 0.2f, 4.0f, 3) };
        const std::vector<ClickCandidate> backward { at (c.backwardAt, 0.3f, 4.0f, 5) };
        const auto merged = ClickAnalyzer::pairCandidates (forward, backward);
        ASSERT_EQ (merged.size(), c.merged);
        if (c.merged == 1)
        {
            EXPECT_EQ (merged[0].position, 1000);
            EXPECT_EQ (merged[0].width, 5);
            EXPECT_EQ (merged[0].peak, 0.3f);
        }
        const auto clustered = ClickAnalyzer::clusterCandidates (merged);
        ASSERT_EQ (clustered.size(), c.clustered);
        EXPECT_FLOAT_EQ (ClickAnalyzer::clickConfidence (clustered[0], forward, backward), c.confidence);
    }

    // 63 apart: the stronger survives; a backward find is used by one forward find only.
    const auto kept = ClickAnalyzer::clusterCandidates ({ at (500, 0.1f), at (563, 0.4f), at (700, 0.2f) });
    ASSERT_EQ (kept.size(), 2u);
    EXPECT_EQ (kept[0].position, 563);
    EXPECT_EQ (ClickAnalyzer::pairCandidates ({ at (100), at (110) }, { at (105) }).size(), 2u);

    // Sharpness sets the confidence of a single-pass find.
    EXPECT_FLOAT_EQ (ClickAnalyzer::clickConfidence (at (0, 0.1f, 8.0f), { at (0) }, {}), 0.8f);
}

// The suggested amount follows the click rate, their confidence and density.
TEST (ClickAnalyzer, suggestedSensitivityAndDenseClicks)
{
    const auto clicksEvery = [] (double seconds, int count, float confidence)
    {
        std::vector<DetectedClick> list;
        for (int i = 0; i < count; ++i)
            list.push_back ({ (int64_t) (rate + i * seconds * rate), 4, confidence, 0.1f, false });
        return list;
    };
    struct Case { const char* name; std::vector<DetectedClick> clicks; double seconds; float expected; };
    const Case cases[] {
        { "no clicks", {}, 10.0, 0.08f },
        { "two per second, all certain", clicksEvery (0.5, 20, 1.0f), 10.0, 0.41f },
        { "rare and doubtful", clicksEvery (2.0, 3, 0.5f), 10.0, 0.12f },
    };
    for (auto c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_FLOAT_EQ (ClickAnalyzer::suggestSensitivity (c.clicks, rate, (int64_t) (c.seconds * rate)), c.expected);
    }

    auto close = clicksEvery (0.04, 5, 1.0f);
    ClickAnalyzer::suggestSensitivity (close, rate, (int64_t) (10 * rate));
    for (size_t i = 0; i < close.size(); ++i)
        EXPECT_EQ (close[i].dense, i == 2) << i;
    auto apart = clicksEvery (0.09, 5, 1.0f);
    ClickAnalyzer::suggestSensitivity (apart, rate, (int64_t) (10 * rate));
    for (const auto& click : apart)
        EXPECT_FALSE (click.dense);
}

// A cancel request ends the run in idle with no clicks; so does a short capture.
TEST (ClickAnalyzer, cancelAndShortCaptureReturnToIdle)
{
    auto samples = voice ((size_t) (rate * 60));
    for (size_t i = 1000; i < samples.size(); i += 24000)
        samples[i] += 0.1f;
    ClickAnalyzer analyzer;
    analyzer.prepare (rate, 1);
    capture (analyzer, { samples }, 4096, 0);
    analyzer.clicks.push_back ({ 5, 3, 1.0f, 0.1f, false }); // a list of an earlier run
    ASSERT_TRUE (analyzer.beginRun());

    std::atomic<bool> done { false };
    std::thread worker ([&] { analyzer.runAnalysis (0.5f); done = true; });
    while (! done)
        analyzer.cancelRequest = true;
    worker.join();
    EXPECT_EQ (analyzer.status.state.load(), AnalysisStatus::idle);
    EXPECT_TRUE (analyzer.clicks.empty());

    ClickAnalyzer shortOne;
    shortOne.prepare (rate, 1);
    capture (shortOne, { std::vector<float> ((size_t) (rate / 2) - 1, 0.1f) }, 512, 0);
    run (shortOne);
    EXPECT_EQ (shortOne.status.state.load(), AnalysisStatus::idle);
}
} // namespace clickanalyzertest
