/*
 * Drives the effects core directly: each test builds a core, prepares it for 48 kHz and blocks of
 * at most 512 samples, sets its public effect fields, and pushes buffers through process in place,
 * in blocks cut by run. Settings can change between runs, and the next process call picks them up.
 * Some tests need no prepare at all and only read the pure mappings, such as the delay target in
 * samples or the reverb tank settings, from the sample rate, the tempo and the knobs. The checks
 * compare output with input sample for sample, by bit pattern, by correlation or by peak position,
 * so each expected number follows from the rate.
 */
#include "effects/EffectsCore.h"
#include "support/AllocationCounter.h"
#include "support/TestNames.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <tuple>
#include <vector>

namespace effectscoretest
{
// The effects section of a path chain, driven directly.

namespace
{
constexpr double rate = 48000.0;
constexpr int maxBlock = 512;

// The channel count defaults to stereo, and the maximum block is the one run uses by default, so a
// block never exceeds what was prepared unless a test asks for it.
std::unique_ptr<EffectsCore> preparedCore (int channels = 2)
{
    auto core = std::make_unique<EffectsCore>();
    core->prepare ({ rate, (juce::uint32) maxBlock, (juce::uint32) channels });
    return core;
}

// Runs `signal` through the core in blocks of maxBlock, in place.
void run (EffectsCore& core, juce::AudioBuffer<float>& signal, int block = maxBlock)
{
    // Each view points into signal's own channel memory, so processing happens in place. The last
    // block is shorter: 4000 samples at 512 give seven full blocks and one of 416.
    for (int start = 0; start < signal.getNumSamples(); start += block)
    {
        const auto n = std::min (block, signal.getNumSamples() - start);
        juce::AudioBuffer<float> view (signal.getArrayOfWritePointers(), signal.getNumChannels(), start, n);
        core.process (view);
    }
}

// Uniform values in [-0.3, 0.3). A fixed seed makes two calls give equal buffers, so separate
// renders can be compared sample for sample.
juce::AudioBuffer<float> noise (int channels, int length, int seed = 3)
{
    juce::Random random (seed);
    juce::AudioBuffer<float> out (channels, length);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < length; ++i)
            out.setSample (ch, i, random.nextFloat() * 0.6f - 0.3f);
    return out;
}

bool identical (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    // memcmp compares bit patterns, so 0.0 and -0.0 count as different. The channel and sample
    // counts come from a, so b must be at least as large.
    for (int ch = 0; ch < a.getNumChannels(); ++ch)
        if (std::memcmp (a.getReadPointer (ch), b.getReadPointer (ch), sizeof (float) * (size_t) a.getNumSamples()) != 0)
            return false;
    return true;
}

void digitalDelay (EffectsCore& core, float timeMs)
{
    core.on = true;
    // Resetting to a default-constructed delay first clears any mode, sync or duck left by an
    // earlier setting. Feedback 0 then gives a single echo, and mix 1 gives a full-level wet part.
    core.delay = {};
    core.delay.on = true;
    core.delay.timeMs = timeMs;
    core.delay.feedback = 0.0f;
    core.delay.mix = 1.0f;
}
} // namespace

TEST (EffectsCore, PassesBitExactWhileTheMasterOrEveryEffectIsOff)
{
    for (const bool master : { false, true })
    {
        // The two cases are: master off with effects on, which tests the master switch; and master
        // on with every effect off, which tests that an idle chain adds nothing. masterRamp
        // staying at 0 shows the core never started fading in.
        auto core = preparedCore();
        core->on = master;
        core->delay.on = ! master;  // master off with the delay on, or master on with nothing on
        core->reverb.on = ! master;
        const auto input = noise (2, 4000);
        auto out = input;
        run (*core, out);
        EXPECT_TRUE (identical (input, out)) << "master " << master;
        EXPECT_EQ (core->masterRamp, 0.0f);
    }
}

TEST (EffectsCore, BlocksLongerThanPreparedPassUnchanged)
{
    auto core = preparedCore();
    digitalDelay (*core, 5.0f);
    core->reverb.on = true;
    // Three prepared blocks are processed in one call of 1536 samples, so the core must leave a
    // block larger than it was prepared for untouched.
    const auto input = noise (2, maxBlock * 3);
    auto out = input;
    core->process (out);
    EXPECT_TRUE (identical (input, out));
}

TEST (EffectsCore, ProcessDoesNotAllocate)
{
    if (! testsupport::allocationCounting)
        GTEST_SKIP();

    auto core = preparedCore();
    digitalDelay (*core, 120.0f);
    core->delay.mode = 2;
    core->delay.duck = 1.0f;
    core->reverb.on = true;
    core->reverb.duck = 0.5f;
    core->harmony.on = true;
    core->harmony.voices[0] = 4;
    core->harmony.voices[1] = 7;
    core->harmony.voices[2] = 6;
    auto signal = noise (2, maxBlock);
    // The allocation counter is only built after this call, so one-off allocations on first use
    // are not counted. The fifty blocks with the master off are counted as well.
    core->process (signal);  // first use of anything lazily built by the framework

    testsupport::ScopedAllocationCounter counter;
    for (int i = 0; i < 50; ++i)
        core->process (signal);
    core->on = false;
    for (int i = 0; i < 50; ++i)
        core->process (signal);
    EXPECT_EQ (counter.count(), 0);
}

// Switching "effectOn" off while echoes sound: the wet part fades over about
// 8 ms instead of stepping, and once faded the delay's tail is cleared.
TEST (EffectsCore, MasterSwitchFadesWithoutAClickAndClearsTheTail)
{
    auto core = preparedCore (1);
    // At 48 kHz a 7 ms echo is 336 samples, and feedback 0.6 keeps a dense tail sounding at the
    // switch. The signal is 24000 samples long and is switched at 12000.
    digitalDelay (*core, 7.0f);
    core->delay.feedback = 0.6f;
    const auto length = (int) rate / 2, switchAt = length / 2;
    juce::AudioBuffer<float> signal (1, length);
    for (int i = 0; i < length; ++i)
        signal.setSample (0, i, 0.5f * (float) std::sin (6.283185307 * 150.0 * i / rate));
    const auto input = signal;

    juce::AudioBuffer<float> before (signal.getArrayOfWritePointers(), 1, 0, switchAt);
    run (*core, before);
    core->on = false;
    juce::AudioBuffer<float> after (signal.getArrayOfWritePointers(), 1, switchAt, length - switchAt);
    run (*core, after);

    // The output minus the dry input leaves only the wet part, because the delay adds its return
    // on top of the unchanged dry.
    const auto wetAt = [&] (int i) { return std::abs (signal.getSample (0, i) - input.getSample (0, i)); };
    float wetBefore = 0.0f, largestStep = 0.0f;
    for (int i = switchAt - 2000; i < switchAt; ++i)
        wetBefore = std::max (wetBefore, wetAt (i));
    for (int i = switchAt - 2000; i < switchAt + 2000; ++i)
        largestStep = std::max (largestStep, std::abs (signal.getSample (0, i + 1) - signal.getSample (0, i)));

    EXPECT_GT (wetBefore, 0.3f);
    EXPECT_LT (largestStep, 0.05f);  // a sine step is 0.01; a hard cut of the echo would be 0.3 or more
    EXPECT_GT (wetAt (switchAt + 96), 0.1f * wetBefore);    // still sounding 2 ms after the switch
    EXPECT_LT (wetAt (switchAt + 2400), 0.01f * wetBefore);  // gone after 50 ms
    // From 100 ms (4800 samples) after the switch the wet part must be exactly zero, which holds
    // only if the delay line was cleared rather than left to decay.
    for (int i = switchAt + 4800; i < length; ++i)
        ASSERT_EQ (wetAt (i), 0.0f) << i;
}

TEST (EffectsCore, DigitalEchoArrivesTheDelayTimeAfterTheDry)
{
    for (const int channels : { 1, 2 })
    {
        auto core = preparedCore (channels);
        digitalDelay (*core, 250.0f);
        juce::AudioBuffer<float> signal (channels, 16000);
        signal.clear();
        // The first silent run lets the enable ramps reach full, so the impulse meets a steady wet
        // gain.
        run (*core, signal);  // let the ramps settle
        signal.clear();
        for (int ch = 0; ch < channels; ++ch)
            signal.setSample (ch, 1000, 1.0f);
        run (*core, signal);

        for (int ch = 0; ch < channels; ++ch)
        {
            EXPECT_EQ (signal.getSample (ch, 1000), 1.0f);
            int peak = 0;
            for (int i = 1001; i < 16000; ++i)
                if (std::abs (signal.getSample (ch, i)) > std::abs (signal.getSample (ch, peak)))
                    peak = i;
            // 250 ms at 48 kHz is 12000 samples, so the impulse at 1000 echoes at 13000. The dry
            // sample at 1000 stays 1.0 even though mix is 1.
            EXPECT_EQ (peak, 13000) << channels << " channels";
            EXPECT_GT (signal.getSample (ch, peak), 0.5f);
        }
    }
}

struct DelayTimeCase
{
    const char* name;
    int mode;
    bool sync;
    int division;
    double bpm;
    float timeMs;
    int expectedSamples;
};

class DelayTime : public ::testing::TestWithParam<DelayTimeCase> {};

TEST_P (DelayTime, FollowsTheTempoAndTheClamps)
{
    const auto& c = GetParam();
    EffectsCore core;
    // getDelayTargetSamples reads only the sample rate, the tempo and the delay fields, so no
    // prepare is needed.
    core.sampleRate = rate;
    core.tempoBpm = c.bpm;
    core.delay.mode = c.mode;
    core.delay.sync = c.sync;
    core.delay.division = c.division;
    core.delay.timeMs = c.timeMs;
    EXPECT_EQ (core.getDelayTargetSamples(), c.expectedSamples);
}

INSTANTIATE_TEST_SUITE_P (EffectsCore, DelayTime,
                          ::testing::Values (DelayTimeCase { "Free250ms", 0, false, 0, 120.0, 250.0f, 12000 },
                                             DelayTimeCase { "EighthTripletAt120", 0, true, 4, 120.0, 250.0f, 8000 },
                                             DelayTimeCase { "DottedQuarterAt90", 1, true, 1, 90.0, 250.0f, 48000 },
                                             DelayTimeCase { "SixteenthAt150", 2, true, 5, 150.0, 250.0f, 4800 },
                                             DelayTimeCase { "SlowTempoStopsAt1p9s", 0, true, 1, 20.0, 250.0f, 91200 },
                                             DelayTimeCase { "LongFreeTimeStopsAt1p9s", 0, false, 0, 120.0, 2000.0f, 91200 },
                                             DelayTimeCase { "SlapbackLongClampsTo160ms", 3, false, 0, 120.0, 1000.0f, 7680 },
                                             DelayTimeCase { "SlapbackShortClampsTo40ms", 3, false, 0, 120.0, 10.0f, 1920 },
                                             DelayTimeCase { "SlapbackSyncedClamps", 3, true, 0, 120.0, 10.0f, 7680 },
                                             DelayTimeCase { "ShortestIsOneSample", 0, false, 0, 120.0, 0.001f, 1 }),
                          [] (const auto& testCase) { return std::string (testCase.param.name); });

// The first four values after the name are the knobs fed in. The last three are the tank settings
// getTankSettings is expected to return for them.
struct TankCase
{
    const char* name;
    int mode;
    float size, tone, width;
    float roomSize, damping, tankWidth;
};

class ReverbTank : public ::testing::TestWithParam<TankCase> {};

TEST_P (ReverbTank, MapsSizeToneAndWidthPerVoicing)
{
    const auto& c = GetParam();
    EffectsCore core;
    core.reverb.mode = c.mode;
    core.reverb.size = c.size;
    core.reverb.tone = c.tone;
    core.reverb.width = c.width;
    const auto tank = core.getTankSettings();
    EXPECT_NEAR (tank.roomSize, c.roomSize, 1.0e-6f);
    EXPECT_NEAR (tank.damping, c.damping, 1.0e-6f);
    EXPECT_NEAR (tank.tankWidth, c.tankWidth, 1.0e-6f);
}

INSTANTIATE_TEST_SUITE_P (EffectsCore, ReverbTank,
                          ::testing::Values (TankCase { "RoomSize0", 0, 0.0f, 0.5f, 1.0f, 0.035f, 0.74f, 0.55f },
                                             TankCase { "HallSize1ClampsRoom", 1, 1.0f, 0.5f, 1.0f, 0.98f, 0.48f, 1.0f },
                                             TankCase { "PlateTone0", 2, 0.5f, 0.0f, 0.5f, 0.55f, 0.55f, 0.5f },
                                             TankCase { "ChamberBrightNarrow", 3, 0.25f, 1.0f, 0.5f, 0.23f, 0.27f, 0.39f },
                                             TankCase { "RoomDarkDampingClamps", 0, 1.0f, 0.0f, 0.0f, 0.34f, 0.92f, 0.0f },
                                             TankCase { "PlateBrightDampingClamps", 2, 0.0f, 1.0f, 1.0f, 0.22f, 0.03f, 1.0f },
                                             TankCase { "UnknownModeIsHall", 7, 0.5f, 0.5f, 1.0f, 0.66f, 0.44f, 1.0f }),
                          [] (const auto& testCase) { return std::string (testCase.param.name); });

// The first sample of the reverb's return after an impulse, settled ramps.
int reverbOnset (int mode, int channels)
{
    // A predelay of 28 ms is 1344 samples at 48 kHz. Settling on silence first means the onset
    // measures the delay path rather than the enable ramp.
    auto core = preparedCore (channels);
    core->on = true;
    core->reverb.on = true;
    core->reverb.mode = mode;
    core->reverb.predelayMs = 28.0f;
    core->reverb.mix = 1.0f;
    juce::AudioBuffer<float> signal (channels, 8000);
    signal.clear();
    run (*core, signal);
    signal.clear();
    signal.setSample (0, 0, 1.0f);
    run (*core, signal);
    for (int i = 1; i < signal.getNumSamples(); ++i)
        for (int ch = 0; ch < channels; ++ch)
            if (signal.getSample (ch, i) != 0.0f)
                return i;
    // Returns -1 when the whole buffer stays silent, which the caller's ASSERT_GT on the plate
    // onset turns into a failure.
    return -1;
}

// Plate enters the tank undelayed; the others delay by a share of the setting.
// The voicings' short modulated delay adds at most a dozen samples.
TEST (EffectsCore, ReverbPreDelayDependsOnTheVoicing)
{
    for (const int channels : { 1, 2 })
    {
        const auto plate = reverbOnset (2, channels);
        ASSERT_GT (plate, 0);
        // Hall is expected to add the full 1344 samples, Chamber 739 (about 55 %) and Room 242
        // (about 18 %). Each is measured relative to Plate, so the shared tank delay cancels out.
        EXPECT_NEAR (reverbOnset (1, channels) - plate, 1344, 12) << "Hall";
        EXPECT_NEAR (reverbOnset (3, channels) - plate, 739, 12) << "Chamber";
        EXPECT_NEAR (reverbOnset (0, channels) - plate, 242, 12) << "Room";
    }
}

TEST (EffectsCore, ReverbWithMixZeroAndFullDuckReturnsTheInput)
{
    for (const int mode : { 0, 1, 2, 3 })
    {
        auto core = std::make_unique<EffectsCore>();
        core->on = true;
        core->reverb.on = true;
        core->reverb.mode = mode;
        core->reverb.mix = 0.0f;
        core->reverb.duck = 1.0f;
        core->reverb.saturation = 1.0f;
        // The settings are made before prepare, and block 100 is not a divisor of 6000. The output
        // must still be bit-identical for every voicing, even with saturation at 1.
        core->prepare ({ rate, (juce::uint32) maxBlock, 2 });
        const auto input = noise (2, 6000);
        auto out = input;
        run (*core, out, 100);
        EXPECT_TRUE (identical (input, out)) << "mode " << mode;
    }
}

// Width 1 sends each echo of a left-only input to the other side in turn.
TEST (EffectsCore, FullWidthEchoesPingPong)
{
    auto core = preparedCore();
    digitalDelay (*core, 100.0f);
    core->delay.width = 1.0f;
    core->delay.feedback = 0.5f;
    juce::AudioBuffer<float> signal (2, 20000);
    signal.clear();
    run (*core, signal);
    signal.clear();
    // The delay of 100 ms is 4800 samples, so echoes of the impulse at 1000 fall at 5800, 10600
    // and 15400. Each check reads a window of 100 samples around one echo.
    signal.setSample (0, 1000, 1.0f);
    run (*core, signal);

    const auto peak = [&] (int ch, int at) { return signal.getMagnitude (ch, at - 50, 100); };
    for (const auto& [at, loud, quiet] : { std::tuple { 5800, 0, 1 }, std::tuple { 10600, 1, 0 }, std::tuple { 15400, 0, 1 } })
    {
        EXPECT_GT (peak (loud, at), 0.05f) << at;
        EXPECT_LT (peak (quiet, at), 0.01f * peak (loud, at)) << at;
    }
}

// On a steady loud input full ducking holds the return about 16 dB down.
TEST (EffectsCore, FullDuckHoldsASteadyVoiceReturnSixteenDecibelsDown)
{
    const auto wetLevel = [] (float duck) {
        auto core = preparedCore();
        digitalDelay (*core, 20.0f);
        core->delay.duck = duck;
        const auto input = noise (2, (int) rate * 3);
        auto out = input;
        run (*core, out);
        // Subtracting the input leaves the wet return alone. Its RMS is taken over the third
        // second, after the ducking has settled on the steady noise.
        out.addFrom (0, 0, input, 0, 0, input.getNumSamples(), -1.0f);
        return out.getRMSLevel (0, (int) rate * 2, (int) rate);
    };
    // -16 dB is a level ratio of about 0.158 between the fully ducked and the unducked return.
    const auto dropDb = 20.0f * std::log10 (wetLevel (1.0f) / wetLevel (0.0f));
    EXPECT_NEAR (dropDb, -16.0f, 0.5f);
}

// The delay works its per-sample times and gains out a chunk at a time: once
// the enable ramps have settled (on silence), the output of every voicing, mono
// or stereo, is the same whatever the host's block length. The reverb's
// modulation phase is carried per block, so its output may differ by float
// rounding only.
TEST (EffectsCore, DelayAndReverbDoNotDependOnTheBlockLength)
{
    struct Setting
    {
        const char* name;
        bool delayOn, reverbOn;
        int mode;
        float tolerance;
    };
    const Setting settings[] = {
        { "Digital", true, false, 0, 0.0f }, { "Analog", true, false, 1, 0.0f }, { "Tape", true, false, 2, 0.0f },
        { "Slapback", true, false, 3, 0.0f }, { "Room", false, true, 0, 1.0e-4f }, { "Hall", false, true, 1, 1.0e-4f },
        { "Plate", false, true, 2, 1.0e-4f }, { "Chamber", false, true, 3, 1.0e-4f },
    };

    for (const auto& setting : settings)
        for (const int channels : { 1, 2 })
        {
            const auto render = [&] (int block) {
                auto core = preparedCore (channels);
                core->on = true;
                // Positional initialisation in declaration order: the on flags and the mode come
                // from the setting, and the rest is fixed, so every render uses the same knobs.
                core->delay = { setting.delayOn, false, setting.mode, 2, 30.0f, 0.7f, 0.4f, 0.5f, 0.8f, 0.5f, 0.6f };
                core->reverb = { setting.reverbOn, setting.mode, 0.6f, 10.0f, 0.5f, 0.5f, 0.8f, 0.7f, 0.6f };
                // 12000 silent samples settle the ramps. Then 6000 noise samples, faded to zero
                // over their last 3000, include both the input and the start of the tail in the
                // comparison.
                juce::AudioBuffer<float> out (channels, 12000);
                out.clear();
                run (*core, out, block);
                out = noise (channels, 6000);
                out.applyGainRamp (3000, 3000, 1.0f, 0.0f);
                run (*core, out, block);
                return out;
            };
            const auto reference = render (maxBlock);
            for (const int block : { 1, 37, 64, 300 })
            {
                const auto out = render (block);
                float largest = 0.0f;
                for (int ch = 0; ch < channels; ++ch)
                    for (int i = 0; i < out.getNumSamples(); ++i)
                        largest = std::max (largest, std::abs (out.getSample (ch, i) - reference.getSample (ch, i)));
                // A tolerance of 0 for the delay voicings demands exact equality with the render
                // in blocks of 512, even for one-sample blocks.
                EXPECT_LE (largest, setting.tolerance) << setting.name << ", " << channels << " channels, block " << block;
            }
        }
}
} // namespace effectscoretest
