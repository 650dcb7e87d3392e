/*
 * Tests how the processor reacts to parameter changes made through the fixture. It covers
 * exclusive audition deltas, the output trim and auto level, oversampling changes, the track name
 * and the reported tail. Several reactions are only pushed back to host-visible parameters, or
 * applied to the engine, when runHousekeeping runs. The tests therefore call runHousekeeping
 * directly before checking those reactions.
 */
#include "ProcessorFixture.h"

#include <gtest/gtest.h>

namespace timerandreactionstest
{
namespace
{
// Reads a parameter's normalised 0 to 1 value, which is what the host sees, rather than the
// processor's own selector.
float normalised (KestrelDuneAudioProcessor& p, const char* id) { return p.getParameters().getParameter (id)->getValue(); }
} // namespace

TEST (ParameterReactions, auditionDeltasAreExclusive)
{
    ProcessorFixture f;
    auto& p = f.processor;

    f.set ("cleanAuditionDelta", 1.0f);
    EXPECT_EQ (p.getAuditionSelector(), 1);

    f.set ("deesserDelta", 1.0f);
    // The delta switched on last wins: the de-esser delta gives selector 3.
    EXPECT_EQ (p.getAuditionSelector(), 3);
    // The clean delta's parameter only drops to 0 once housekeeping runs.
    p.runHousekeeping();
    EXPECT_EQ (normalised (p, "cleanAuditionDelta"), 0.0f) << "the host sees the Clean delta switch off";

    f.set ("cleanAuditionDelta", 0.0f);
    EXPECT_EQ (p.getAuditionSelector(), 3) << "switching another delta off leaves the selector";

    f.set ("deesserDelta", 0.0f);
    EXPECT_EQ (p.getAuditionSelector(), 0);
    EXPECT_EQ (normalised (p, "cleanAuditionDelta"), 0.0f);

    f.set ("eqCleanupDelta", 1.0f);
    EXPECT_EQ (p.getAuditionSelector(), 2);
    f.set ("cleanAuditionDelta", 1.0f);
    f.set ("cleanAuditionDelta", 0.0f);
    // The clean delta briefly held the selector as 1. Switching it off returns the selector to 2
    // for the EQ cleanup delta.
    EXPECT_EQ (p.getAuditionSelector(), 2) << "falls back to the delta that is still on";
}

TEST (ParameterReactions, outputTrimIsClampedPersistedAndStopsAutoLevel)
{
    ProcessorFixture f;
    auto& p = f.processor;

    p.setOutputAutoTrim (5000.0f);
    // The trim is clamped to the range 1e-6 to 1024, and the clamped value is also written into
    // the state tree.
    EXPECT_EQ (p.getOutputAutoTrim(), 1024.0f);
    EXPECT_EQ ((double) p.getParameters().state.getProperty ("outputAutoTrim"), 1024.0);

    p.setOutputAutoTrim (0.0f);
    EXPECT_FLOAT_EQ (p.getOutputAutoTrim(), 1.0e-6f);

    f.set ("outputAutoLevel", 1.0f);
    // Setting a trim by hand switches a running auto level off at once, without waiting for
    // housekeeping.
    p.setOutputAutoTrim (1.0f);
    EXPECT_EQ (normalised (p, "outputAutoLevel"), 0.0f);
}

TEST (ParameterReactions, autoLevelRaisesTheTrimAndTheTimerSwitchesItOff)
{
    ProcessorFixture f;
    f.set ("mode", 0.0f);
    f.set ("outputGainDb", -6.0f); // the output is 6 dB below the input
    f.prepare (48000.0, 480);
    f.set ("outputAutoLevel", 1.0f);

    auto voice = ProcessorFixture::makeSignal (2, 480, [] (int, int i) { return 0.2f * std::sin (0.03f * (float) i); });
    // 420 blocks of 480 samples at 48000 Hz is 4.2 s, just past the four-second measurement. The
    // −6 dB output gain makes the resulting trim 10^(6/20) ≈ 2.
    for (int block = 0; block < 420; ++block) // 4.2 s
        f.render (voice, { 480 });

    EXPECT_NEAR (f.processor.getOutputAutoTrim(), 2.0f, 0.02f);
    // Housekeeping turns the auto-level switch off once the measurement has ended.
    f.processor.runHousekeeping();
    EXPECT_EQ (normalised (f.processor, "outputAutoLevel"), 0.0f);
    EXPECT_NEAR ((double) f.processor.getParameters().state.getProperty ("outputAutoTrim"), 2.0, 0.02);

    // The new trim makes the output as loud as the input again.
    const auto out = f.render (voice, { 480 });
    EXPECT_NEAR (out.getMagnitude (0, 0, 480), 0.2f, 0.01f);
}

TEST (ParameterReactions, oversamplingChangeIsAppliedByTheTimerAndReported)
{
    ProcessorFixture f;
    f.prepare (48000.0, 256);
    const auto withOversampling = f.processor.getLatencySamples();

    f.set ("oversampling", 0.0f);
    // Toggling the parameter off and back on before housekeeping leaves the factor at 2, so
    // nothing is rebuilt.
    f.set ("oversampling", 1.0f);
    f.processor.runHousekeeping();
    EXPECT_EQ (f.processor.getEngine().getOversamplingFactor(), 2) << "toggled back: nothing to apply";

    f.set ("oversampling", 0.0f);
    f.processor.runHousekeeping();
    EXPECT_EQ (f.processor.getEngine().getOversamplingFactor(), 1);
    // Turning oversampling off removes exactly the oversampler's latency from the total, and the
    // latency reported to the host follows.
    EXPECT_EQ (f.processor.getLatencySamples(), withOversampling - f.processor.getEngine().getOversamplerLatency());
    EXPECT_EQ (f.processor.getReportedLatency(), f.processor.getLatencySamples());
}

TEST (ParameterReactions, trackNameKeepsThePreviousWhenNoneIsGiven)
{
    ProcessorFixture f;
    juce::AudioProcessor::TrackProperties named;
    named.name = "Lead Vox";
    f.processor.updateTrackProperties (named);
    // An empty TrackProperties carries no name, so the previous name is kept.
    f.processor.updateTrackProperties ({});
    EXPECT_EQ (f.processor.getTrackName(), "Lead Vox");
}

TEST (Tail, followsTheDelayAndReverbSettings)
{
    struct Case
    {
        std::vector<std::pair<const char*, float>> settings;
        double expected;
    };

    // Each case starts from a fresh fixture, so its settings do not carry over. With the effect
    // section off the tail is 0 even with reverb and delay on. Reverb size 0.5 gives 6 s, synced
    // delay feedback of 0.95 gives 60 s, and feedback of 0 gives 3 s.
    const Case cases[] {
        { { { "effectOn", 0.0f }, { "effectReverbOn", 1.0f }, { "effectDelayOn", 1.0f } }, 0.0 },
        { { { "effectOn", 1.0f }, { "effectReverbOn", 1.0f }, { "effectReverbSize", 0.5f } }, 6.0 },
        { { { "effectOn", 1.0f }, { "effectDelayOn", 1.0f }, { "effectDelaySync", 1.0f }, { "effectDelayFeedback", 0.95f } }, 60.0 },
        { { { "effectOn", 1.0f }, { "effectDelayOn", 1.0f }, { "effectDelaySync", 1.0f }, { "effectDelayFeedback", 0.0f } }, 3.0 },
    };

    for (const auto& c : cases)
    {
        ProcessorFixture f;
        for (const auto& [id, value] : c.settings)
            f.set (id, value);
        EXPECT_NEAR (f.processor.getTailLengthSeconds(), c.expected, 1.0e-6);
    }
}

TEST (ParameterReactions, autoLevelSwitchedOnBeforePrepareMeasuresTheFullFourSeconds)
{
    ProcessorFixture f;
    f.set ("outputAutoLevel", 1.0f);
    // Switching auto level on before prepare must still measure the full four seconds, so the
    // switch is still on after one second.
    f.prepare (48000.0, 480);

    auto voice = ProcessorFixture::makeSignal (2, 480, [] (int, int i) { return 0.2f * std::sin (0.03f * (float) i); });
    for (int block = 0; block < 100; ++block) // one second
        f.render (voice, { 480 });

    f.processor.runHousekeeping();
    EXPECT_EQ (normalised (f.processor, "outputAutoLevel"), 1.0f) << "still measuring after one second";
}
} // namespace timerandreactionstest
