/*
 * Renders a steady harmonic tone through the processor and checks the tuning telemetry. With
 * tuning off and on, it checks the detected pitch, confidence, target, correction and strength. It
 * also checks that a find-key request is counted once, when the block path takes it.
 */
#include "ProcessorFixture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tuningreadoutstest
{
// The tuning read-outs the Vocal Tools window sees, through the block road.
namespace
{
// Builds a stereo tone at hz with second and third harmonics at 0.5 and 0.3 of the fundamental,
// peaking at no more than 0.2 × 1.8 = 0.36.
juce::AudioBuffer<float> harmonicTone (double hz, double rate, int samples)
{
    return ProcessorFixture::makeSignal (2, samples, [=] (int, int i) {
        const auto phase = 2.0 * juce::MathConstants<double>::pi * hz * i / rate;
        return (float) (0.2 * (std::sin (phase) + 0.5 * std::sin (2.0 * phase) + 0.3 * std::sin (3.0 * phase)));
    });
}
} // namespace

TEST (TuningReadouts, followTheVoiceWithTuningOffAndShowTheCorrectionWhenOn)
{
    struct Case
    {
        const char* name;
        bool on;
        float target;
        bool correcting;
    };
    const Case cases[] { { "off", false, -1.0f, false }, { "on", true, 69.0f, true } };

    for (const auto& c : cases)
    {
        ProcessorFixture f;
        f.set ("mode", 0.0f);
        f.set ("tuningOn", c.on ? 1.0f : 0.0f);
        f.set ("tuningKey", 0.0f);
        f.set ("tuningMode", 1.0f);
        f.set ("tuningAmount", 1.0f);
        f.prepare (48000.0, 256);
        // Renders one second of tone split into blocks of 256, 100 and 512 samples.
        f.render (harmonicTone (452.0, 48000.0, 48000), { 256, 100, 512 });

        const auto& t = f.processor.getTelemetry();
        EXPECT_NEAR (t.tuningPitchHz.load(), 452.0f, 1.0f) << c.name;
        EXPECT_GT (t.tuningConfidence.load(), 0.5f) << c.name;
        // With tuning off the target reads −1. With tuning on, 452 Hz lies 12·log2(452/440) ≈ 0.47
        // semitone above 440 Hz, note 69, so the correction is negative.
        EXPECT_EQ (t.tuningTarget.load(), c.target) << c.name;
        if (c.correcting)
        {
            EXPECT_LT (t.tuningCorrection.load(), -0.2f) << c.name;
            EXPECT_GT (t.tuningStrength.load(), 0.5f) << c.name;
        }
        else
        {
            EXPECT_EQ (t.tuningCorrection.load(), 0.0f) << c.name;
            EXPECT_EQ (t.tuningStrength.load(), 0.0f) << c.name;
        }
    }
}

TEST (TuningReadouts, aFindKeyRequestIsCountedOnceTheBlockRoadTakesIt)
{
    ProcessorFixture f;
    f.prepare (48000.0, 256);
    f.render (harmonicTone (440.0, 48000.0, 1024), { 256 });
    const auto& t = f.processor.getTelemetry();
    const auto before = t.keyRequestsServed.load();

    // The request flag is set directly on the engine. The counter only moves when a rendered block
    // takes the flag.
    f.processor.getEngine().getTuning().findKeyRequest->store (true);
    EXPECT_EQ (t.keyRequestsServed.load(), before) << "nothing taken while no audio runs";
    f.render (harmonicTone (440.0, 48000.0, 512), { 256 });
    EXPECT_EQ (t.keyRequestsServed.load(), before + 1);
    // The request was taken once, so a further block does not count it again.
    f.render (harmonicTone (440.0, 48000.0, 512), { 256 });
    EXPECT_EQ (t.keyRequestsServed.load(), before + 1);
}
} // namespace tuningreadoutstest
