/*
 * Tests the DeRoom stage against room analyses that the tests publish themselves. They cover how a
 * position's room weight is read from the published regions, that amount zero leaves a pure
 * 2048-sample delay, and how the map gain falls, holds and rises along the host timeline. Further
 * tests check that output plus delta rebuilds the delayed input, what happens when the host gives
 * no position, and the fallback used when the analysis found no regions. The helpers publish
 * regions, build them and count samples that stray from the delayed input.
 */
#include "analysis/RoomAnalyzer.h"
#include "dsp/clean/CleanStageTestSupport.h"
#include "dsp/clean/DeRoom.h"
#include "support/TestNames.h"

#include <gtest/gtest.h>

namespace deroomtest
{
using namespace cleanStageTest;

namespace
{
// Publishes the regions as the analyzer's finished result, always at 48 kHz, even when the stage
// under test runs at another rate.
void fill (RoomAnalyzer& analyzer, std::vector<RoomRegion> regions)
{
    analyzer.publishResult (std::move (regions), 48000.0);
}

// The four band weights go into band; the fifth field is set to 1 and the last is
// value-initialised.
RoomRegion region (int64_t start, int64_t end, int64_t coreStart, int64_t coreEnd, std::array<float, 4> bands)
{
    RoomRegion r { start, end, coreStart, coreEnd, 1.0f, {} };
    std::copy (bands.begin(), bands.end(), r.band);
    return r;
}

// Every channel is compared from `from` on; output samples before `latency` must be 0, later ones
// must match input at j - latency, so with latency 2048 output 3000 is checked against input 952.
// A tolerance of 0 asks for bit-exact samples.
int countDelayMismatches (const juce::AudioBuffer<float>& input, const juce::AudioBuffer<float>& output, int latency, float tolerance, int from = 0)
{
    int mismatches = 0;
    for (int c = 0; c < output.getNumChannels(); ++c)
        for (int j = from; j < output.getNumSamples(); ++j)
        {
            const float expected = j >= latency ? input.getSample (c, j - latency) : 0.0f;
            if (std::abs (output.getSample (c, j) - expected) > tolerance)
                ++mismatches;
        }
    return mismatches;
}

// The lowest map gain these tests accept, about -4.4 dB.
constexpr float mapFloor = 0.6f;

// A stage at 48 kHz whose room analysis finished without regions: it runs its fallback.
void prepareFallback (DeRoom& stage, RoomAnalyzer& analyzer, int blockSize)
{
    // An empty list publishes an analysis that finished without regions, so the stage has no map
    // to follow.
    fill (analyzer, {});
    stage.prepare ({ 48000.0, (juce::uint32) blockSize, 1 });
    stage.setRoomAnalyzer (&analyzer);
}
} // namespace

// ---------------------------------------------------------------------------
// Room weight lookup

TEST (RoomWeight, FadesFollowTheTableAndShortRegionsShareTheirLength)
{
    RoomAnalyzer analyzer;
    fill (analyzer,
          { region (10000, 30000, 10100, 29000, { 0.2f, 0.9f, 0.5f, 0.0f }), // fades widened to 2048 and 4096
            region (40000, 43072, 40000, 43072, { 1.0f, 0.0f, 0.0f, 0.0f }), // 3072 shared 1:2 -> 1024 and 2048
            region (50000, 50003, 50000, 50003, { 1.0f, 0.0f, 0.0f, 0.0f }), // fade-in 1, fade-out 2
            region (60000, 70000, 60000, 70000, { -1.0f, -2.0f, -0.5f, -3.0f }) });

    // Each region's core weight is its largest band (0.9, 1.0), negative bands give 0, and fades
    // are linear. For example, the first region's 2048-sample fade-in from 10000 is halfway at
    // 11024, giving 0.45. Its 4096-sample fade-out ends at 30000, so it starts at 25904 and is
    // halfway at 27952.
    const std::pair<int64_t, float> cases[] = {
        { 9999, 0.0f },  { 10000, 0.0f }, { 11024, 0.45f }, { 12048, 0.9f },  { 20000, 0.9f },  { 25904, 0.9f },
        { 27952, 0.45f }, { 30000, 0.0f }, { 35000, 0.0f },  { 40512, 0.5f },  { 41024, 1.0f },  { 42048, 0.5f },
        { 50000, 0.0f },  { 50001, 1.0f }, { 50002, 0.5f },  { 50003, 0.0f },  { 65000, 0.0f },
    };

    for (const auto& [position, expected] : cases)
        EXPECT_NEAR (DeRoom::lookUpRoomRegion (analyzer, position), expected, 1.0e-5f) << "at " << position;

    // While an analysis is running, the lookup gives 0 even where published regions hold a weight.
    analyzer.status.state.store (AnalysisStatus::running);
    EXPECT_EQ (DeRoom::lookUpRoomRegion (analyzer, 20000), 0.0f);
}

// ---------------------------------------------------------------------------
// Delay

struct DeRoomDelayCase
{
    double rate;
    int channels;
    int blockSize;
    // Chooses between one region over every position the test reaches and no regions at all.
    bool roomMap;
};

// Printed as the case's name: "Rate48000_Mono_Block64_RoomMap".
void PrintTo (const DeRoomDelayCase& c, std::ostream* os)
{
    *os << testsupport::layoutName (c.rate, c.channels, c.blockSize) << (c.roomMap ? "_RoomMap" : "_NoMap");
}

class DeRoomAtAmountZero : public ::testing::TestWithParam<DeRoomDelayCase>
{
};

TEST_P (DeRoomAtAmountZero, OutputsTheInputDelayedBy2048Samples)
{
    const auto p = GetParam();
    RoomAnalyzer analyzer;
    // Band weights of 1 over 0 to 2^30, so the map would lower the gain everywhere if amount 0 let
    // it.
    fill (analyzer, p.roomMap ? std::vector<RoomRegion> { region (0, 1 << 30, 0, 1 << 30, { 1, 1, 1, 1 }) } : std::vector<RoomRegion> {});

    DeRoom stage;
    stage.prepare ({ p.rate, (juce::uint32) p.blockSize, (juce::uint32) p.channels });
    stage.setRoomAnalyzer (&analyzer);
    stage.setAmount (0.0f);
    stage.setTailMs (300.0f);
    // The latency is 2048 at every rate in the cases, from 22.05 to 192 kHz.
    EXPECT_EQ (stage.getLatencySamples(), 2048);

    juce::AudioBuffer<float> input (p.channels, (int) (0.3 * p.rate));
    input.clear();
    addSpeechLike (input, p.rate);
    addNoise (input, 0.02f, 3);
    auto output = input;
    processInBlocks (stage, output, p.blockSize, timelineFrom (0));

    // Tolerance 0: at amount 0 even a map region may not change a single bit.
    EXPECT_EQ (countDelayMismatches (input, output, 2048, 0.0f), 0);
    EXPECT_EQ (stage.getReductionDb(), 0.0f);
}

INSTANTIATE_TEST_SUITE_P (RatesLayoutsAndBlocks,
                          DeRoomAtAmountZero,
                          ::testing::Values (DeRoomDelayCase { 44100.0, 2, 512, true },
                                             DeRoomDelayCase { 44100.0, 1, 1, false },
                                             DeRoomDelayCase { 22050.0, 2, 100, true },
                                             DeRoomDelayCase { 48000.0, 1, 64, false },
                                             DeRoomDelayCase { 96000.0, 2, 4096, false },
                                             DeRoomDelayCase { 192000.0, 2, 1024, true }),
                          ::testing::PrintToStringParamName());

// ---------------------------------------------------------------------------
// Room map

class DeRoomMapGain : public ::testing::TestWithParam<int>
{
};

TEST_P (DeRoomMapGain, LowersNoFurtherThanItsFloorAndHoldsBeforeRising)
{
    const double rate = 48000.0;
    const int upstream = GetParam();
    const int64_t firstPosition = 1000000;
    // A 30000-sample region, 10000 samples after the first host position.
    const int64_t start = firstPosition + 10000, end = start + 30000;

    RoomAnalyzer analyzer;
    // Band values above 1 would ask for more than -4.5 dB; the gain stops at 0.6.
    fill (analyzer, { region (start, end, start, end, { 1.0f, 2.5f, 0.3f, 0.0f }) });

    DeRoom stage;
    // Prepared for one-sample blocks, matching the blocks fed below.
    stage.prepare ({ rate, 1, 1 });
    stage.setRoomAnalyzer (&analyzer);
    stage.setAmount (1.0f);
    stage.setUpstreamLatency (upstream);

    juce::AudioBuffer<float> input (1, (int) (2.0 * rate));
    input.clear();
    addSine (input, rate, 440.0, 0.3f);

    // One-sample blocks give the map gain of every output sample.
    std::vector<float> gains;
    auto output = input;
    processInBlocks (stage, output, 1, timelineFrom (firstPosition), nullptr,
                     [&] (int blockStart)
                     {
                         // One value per output sample, taken between blocks and once more after
                         // the last block.
                         if (blockStart > 0)
                             gains.push_back (stage.getMapGain());
                     });
    gains.push_back (stage.getMapGain());

    // Output index of timeline position p: the output lags by 2048 plus the upstream latency. With
    // upstream 0, start (1010000) maps to index 10000 + 2048 = 12048.
    const auto gainAt = [&] (int64_t p) { return gains[(size_t) (p - firstPosition + 2048 + upstream)]; };

    for (int64_t p = firstPosition; p <= start; ++p)
        ASSERT_EQ (gainAt (p), 1.0f) << "before the region, at " << p;

    int64_t firstDip = start;
    // Finds the first position at which the gain has left unity.
    while (gainAt (firstDip) == 1.0f)
        ++firstDip;
    EXPECT_LE (firstDip, start + 200) << "the dip follows the timeline, corrected for the stages before";

    // Band 2.5 asks for more than the floor allows, yet no sample goes below 0.6.
    EXPECT_GE (*std::min_element (gains.begin(), gains.end()), mapFloor);
    EXPECT_NEAR (gainAt (start + 25000), mapFloor, 1.0e-3f); // after the 80 ms fall settled

    // The weight read 512 samples back keeps it down past the end, then the
    // 16384-sample hold keeps it there before the 250 ms rise.
    EXPECT_NEAR (gainAt (end + 500), mapFloor, 1.0e-3f);
    EXPECT_NEAR (gainAt (end + 15000), gainAt (end + 500), 1.0e-6f);
    EXPECT_GT (gainAt (end + 16384 + 12000), mapFloor + 0.5f * (1.0f - mapFloor));
    // From 512 past the end, where the delayed weight read has left the region, the gain may only
    // hold or rise.
    for (int64_t p = end + 512; p < end + 40000; ++p)
        ASSERT_GE (gainAt (p + 1), gainAt (p)) << "the rise never dips, at " << p;
}

// 8496 samples of upstream latency, written as a sum of three stage latencies.
INSTANTIATE_TEST_SUITE_P (UpstreamLatencies, DeRoomMapGain, ::testing::Values (0, 96 + 1200 + 7200),
                          [] (const auto& testInfo) { return "Upstream" + std::to_string (testInfo.param); });

TEST (DeRoom, RemovedSignalInTheDeltaIsAlignedWithTheOutput)
{
    const double rate = 44100.0;
    RoomAnalyzer analyzer;
    // The core runs from 8000 to 30000 inside a region from 5000 to 40000, so fades are part of
    // what the delta must carry.
    fill (analyzer, { region (5000, 40000, 8000, 30000, { 0.8f, 0.4f, 0.2f, 0.1f }) });

    DeRoom stage;
    stage.prepare ({ rate, 256, 2 });
    stage.setRoomAnalyzer (&analyzer);
    stage.setAmount (1.0f);
    stage.setTailMs (250.0f);

    juce::AudioBuffer<float> input (2, (int) (2.0 * rate));
    input.clear();
    addSpeechLike (input, rate);
    addNoise (input, 0.01f, 6);
    auto output = input;
    juce::AudioBuffer<float> delta;
    processInBlocks (stage, output, 256, timelineFrom (0), &delta);

    auto sum = output;
    for (int c = 0; c < 2; ++c)
        sum.addFrom (c, 0, delta, c, 0, sum.getNumSamples());
    // Output plus delta equals the input delayed by 2048 to within 1e-5, so the delta is aligned
    // sample for sample with the output.
    EXPECT_EQ (countDelayMismatches (input, sum, 2048, 1.0e-5f), 0);
    // An RMS above 0.005 shows the delta is not trivially empty.
    EXPECT_GT (rms (delta, 0, 0, delta.getNumSamples()), 0.005);
    EXPECT_LT (stage.getReductionDb(), 0.0f);
}

TEST (DeRoom, WithoutHostPositionStillDelaysAndReturnsToUnity)
{
    const double rate = 48000.0;
    RoomAnalyzer analyzer;
    fill (analyzer, { region (0, 1 << 30, 0, 1 << 30, { 1, 1, 1, 1 }) });

    DeRoom stage;
    stage.prepare ({ rate, 480, 2 });
    stage.setRoomAnalyzer (&analyzer);
    stage.setAmount (1.0f);

    juce::AudioBuffer<float> input (2, (int) (4.0 * rate));
    input.clear();
    addSpeechLike (input, rate);
    auto output = input;

    // Playing inside a room region for 0.5 s, then stopped: the delay stays and
    // the map gain comes back to unity after its hold.
    processInBlocks (stage, output, 480, [] (int start) -> int64_t { return start < 24000 ? 100000 + start : -1; });
    // (The single-precision rise settles within 0.01 dB of unity.)
    EXPECT_NEAR (stage.getMapGain(), 1.0f, 1.0e-3f);
    // Only from 3 s on, after the hold and the rise, must the output be the delayed input to
    // within 3e-4.
    EXPECT_EQ (countDelayMismatches (input, output, 2048, 3.0e-4f, (int) (3.0 * rate)), 0);

    // Stopped from the start, then playing away from any region: the delayed input throughout.
    RoomAnalyzer farAway;
    // A region at 2^40, far beyond every position this run reports.
    fill (farAway, { region (1LL << 40, (1LL << 40) + 1000, 1LL << 40, (1LL << 40) + 1000, { 1, 1, 1, 1 }) });
    DeRoom fresh;
    fresh.prepare ({ rate, 480, 2 });
    fresh.setRoomAnalyzer (&farAway);
    fresh.setAmount (1.0f);
    auto second = input;
    // Stopped (-1) for the first second, then playing from 7000 + start.
    processInBlocks (fresh, second, 480, [] (int start) -> int64_t { return start < 48000 ? -1 : 7000 + start; });
    // The band suppressor runs once the transport plays, so compare the stopped part.
    second.setSize (2, 48000, true);
    EXPECT_EQ (countDelayMismatches (input, second, 2048, 0.0f), 0);
}

// ---------------------------------------------------------------------------
// Fallback

TEST (DeRoom, FallbackShortensRoomTailsWithinItsBandFloors)
{
    const double rate = 48000.0;
    RoomAnalyzer analyzer;
    DeRoom stage;
    prepareFallback (stage, analyzer, 512);
    stage.setAmount (1.0f);
    stage.setTailMs (300.0f);

    // Per second: a 0.3 s noise burst, then a room tail decaying with 150 ms.
    const int length = (int) (6.0 * rate);
    juce::AudioBuffer<float> input (1, length);
    input.clear();
    juce::Random random (12);
    for (int i = 0; i < length; ++i)
    {
        // Position within each one-second cycle: a burst for 0.3 s, then the decay.
        const double t = std::fmod (i / rate, 1.0);
        const double envelope = t < 0.3 ? 1.0 : std::exp (-(t - 0.3) / 0.15);
        input.setSample (0, i, (float) (0.2 * envelope) * (2.0f * random.nextFloat() - 1.0f));
    }

    auto output = input;
    float lowestBandGain = 1.0f;
    processInBlocks (stage, output, 512, {}, nullptr,
                     [&] (int) { lowestBandGain = std::min (lowestBandGain, stage.getMinimumBandGain()); });

    double tailIn = 0.0, tailOut = 0.0;
    for (int j = length / 2; j < length; ++j)
    {
        // Cycle phase of the input sample that produced output j, found by undoing the 2048-sample
        // delay; 0.5 to 0.9 is 0.2 to 0.6 s into the tail.
        const double t = std::fmod ((j - 2048) / rate, 1.0);
        if (t >= 0.5 && t < 0.9)
        {
            tailIn += std::pow (input.getSample (0, j - 2048), 2.0f);
            tailOut += std::pow (output.getSample (0, j), 2.0f);
        }
    }

    // The tails must come out at least 3 dB quieter than they went in.
    EXPECT_LT (10.0 * std::log10 (tailOut / tailIn), -3.0);
    // At amount 1 the band floors are -8, -16, -16 and -12 dB.
    EXPECT_GE (lowestBandGain, 0.158f);
    // Below 0.9 shows that some band was actually lowered.
    EXPECT_LT (lowestBandGain, 0.9f);
    EXPECT_GE (stage.getReductionDb(), -16.1f);
}

// In the fallback the tone correction follows amount and tail as they glide,
// a stretch of samples at a time and retuned in the running filters, as the
// tail suppressor follows the amount: moved in one step while a tone plays,
// they add nothing above 2 kHz that the steady tone lacks.
TEST (DeRoom, FallbackToneFollowsAmountAndTailWithoutZipper)
{
    const double rate = 48000.0;
    RoomAnalyzer analyzer;
    DeRoom stage;
    prepareFallback (stage, analyzer, 1024);
    stage.setAmount (0.2f);
    stage.setTailMs (60.0f);

    // 24576 and 49152 are multiples of the 1024 block size, so each change lands at a block start.
    const int length = (int) (1.5 * rate), amountAt = 24576, tailAt = 49152;
    juce::AudioBuffer<float> buffer (1, length);
    buffer.clear();
    addSine (buffer, rate, 220.0, 0.25f);
    processInBlocks (stage, buffer, 1024, {}, nullptr, [&] (int start)
    {
        if (start == amountAt)
            stage.setAmount (1.0f);
        if (start == tailAt)
            stage.setTailMs (400.0f);
    });

    // The steady tone's reference level above 2 kHz, taken over the half interval before the
    // amount change.
    const double steady = peakAboveDb (buffer, 0, amountAt / 2, amountAt, rate, 2000.0);
    // A step may add up to 10 dB over the steady reference; the -100 dB floor keeps a near-silent
    // reference from making the bound unmeetable.
    EXPECT_LT (peakAboveDb (buffer, 0, amountAt, tailAt, rate, 2000.0), std::max (steady + 10.0, -100.0));
    EXPECT_LT (peakAboveDb (buffer, 0, tailAt, length, rate, 2000.0), std::max (steady + 10.0, -100.0));
}

TEST (DeRoom, PresenceLiftSettlesAndDecaysOnceSwitchedOff)
{
    const double rate = 48000.0;
    RoomAnalyzer analyzer;
    DeRoom stage;
    prepareFallback (stage, analyzer, 480);
    stage.setPresence (1.0f);

    juce::AudioBuffer<float> buffer (1, (int) (10.0 * rate));
    buffer.clear();
    addNoise (buffer, 0.1f, 4);
    processInBlocks (stage, buffer, 480, {});

    // After 10 s of noise, each of the four presence boosts sits within 0.03 dB of its settled
    // value.
    const std::array<float, 4> settled { 4.0f, 8.0f, 10.0f, 7.0f };
    for (size_t i = 0; i < settled.size(); ++i)
        EXPECT_NEAR (stage.getPresenceBoostsDb()[i], settled[i], 0.03f);

    // Off: each block multiplies the boosts by exp(-n / (0.2 x rate)).
    stage.setPresence (0.0f);
    const auto before = stage.getPresenceBoostsDb();
    juce::AudioBuffer<float> block (1, 480);
    block.clear();
    addNoise (block, 0.1f, 5);
    processInBlocks (stage, block, 480, {});
    for (size_t i = 0; i < settled.size(); ++i)
        EXPECT_NEAR (stage.getPresenceBoostsDb()[i], before[i] * std::exp (-480.0 / (0.2 * rate)), 1.0e-4f);

    // Reprocesses the 10 s noise buffer, long enough for every boost to fall below 0.01 dB.
    processInBlocks (stage, buffer, 480, {});
    const auto stopped = stage.getPresenceBoostsDb();
    for (const float boost : stopped)
        EXPECT_LE (boost, 0.01f);
    processInBlocks (stage, block, 480, {});
    // Once they are that low, the boosts stay exactly as they are instead of decaying further.
    EXPECT_EQ (stage.getPresenceBoostsDb(), stopped);
}
} // namespace deroomtest
