/*
 * Tests PlacementCrossfade, which blends a copy of the audio processed the old way into the live
 * path after a change. fadeCurve feeds it constant inputs to read the gains. Section is a de-esser
 * plus dynamics chain whose de-esser can sit before or after dynamics. renderChange runs a vowel
 * through such a chain, switches the placement halfway, and measures clicks around the switch.
 * Each block follows the same order: start() once, then copyToOldPath, process the copy and the
 * buffer, then mix.
 */
#include "dsp/dynamics/DeEsser.h"
#include "dsp/dynamics/Dynamics.h"
#include "dsp/PlacementCrossfade.h"

#include "DspTestSignals.h"

#include <gtest/gtest.h>

namespace placementcrossfadetest
{
namespace
{
constexpr double rate = 48000.0;

// Renders the crossfade alone with constant old (1) and new (0) inputs, or the
// reverse, in blocks of the given size.
std::vector<float> fadeCurve (int block, bool newIsOne)
{
    // With old set to 1 and new to 0, the mixed output is the old path's gain; with them swapped,
    // it is the new path's gain. The loop runs until at least 2000 samples are collected, so block
    // 7 yields 2002.
    PlacementCrossfade fade;
    fade.prepare (rate, block, 1);
    fade.start();

    std::vector<float> out;
    juce::AudioBuffer<float> buffer (1, block);
    while (out.size() < 2000)
    {
        juce::FloatVectorOperations::fill (buffer.getWritePointer (0), newIsOne ? 0.0f : 1.0f, block);
        auto& old = fade.copyToOldPath (buffer);
        EXPECT_EQ (old.getNumSamples(), block);
        // The buffer is refilled after the copy, so the old and new paths carry different
        // constants into mix.
        juce::FloatVectorOperations::fill (buffer.getWritePointer (0), newIsOne ? 1.0f : 0.0f, block);
        fade.mix (buffer);
        out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + block);
    }
    return out;
}

// The stretch of a path chain between the EQ and the tape: de-esser before or
// after dynamics.
struct Section
{
    Section()
    {
        const juce::dsp::ProcessSpec spec { rate, 512, 2 };
        deEsser.prepare (spec);
        deEsser.setLiveMode (false);
        deEsser.setActive (true);
        deEsser.setAmount (1.0f);
        dynamics.prepare (spec);
    }

    void run (juce::AudioBuffer<float>& buffer, int placement)
    {
        // Parameters are set again on every run, so the shadow and the real section always use the
        // same settings.
        dynamics.setParameters (Dynamics::styleHot, true, true, 1.0f, 1.0f, 1.0f, 20.0f, 5.0f, 0.1f, 120.0f, 10.0f,
                                800.0f, true);
        juce::dsp::AudioBlock<float> block (buffer);
        if (placement == 0)
            deEsser.process (block);
        dynamics.process (block);
        if (placement == 1)
            deEsser.process (block);
    }

    void copyStateFrom (const Section& other)
    {
        deEsser.copyStateFrom (other.deEsser);
        dynamics.copyStateFrom (other.dynamics);
    }

    DeEsser deEsser;
    Dynamics dynamics;
};

// Largest second difference of the output around a placement change at
// changeSample, against the largest one before it.
std::pair<float, float> renderChange (bool withCrossfade, int block)
{
    const auto length = (int) (0.8 * rate);
    const auto changeSample = (int) (0.5 * rate);
    const auto voice = dsptest::vowel (150.0, 1200.0, rate, length, 0.9f);

    Section real, shadow;
    PlacementCrossfade fade;
    fade.prepare (rate, 512, 2);

    std::vector<float> out;
    juce::AudioBuffer<float> buffer (2, block);
    int placement = 1;

    for (int offset = 0; offset + block <= length; offset += block)
    {
        // The switch happens at the first block starting at or after 24000. With block 100 that is
        // exactly 24000; with block 512 it is 47 × 512 = 24064.
        if (offset >= changeSample && placement == 1)
        {
            placement = 0;
            if (withCrossfade)
            {
                fade.start();
                // The shadow takes the real chain's state at the switch, so the old path continues
                // smoothly instead of starting from fresh state.
                shadow.copyStateFrom (real);
            }
        }

        dsptest::fill (buffer, voice, offset);

        if (fade.isActive())
        {
            auto& old = fade.copyToOldPath (buffer);
            // The shadow keeps the previous placement (1 - placement) on the copied audio, while
            // the real section runs the new placement.
            shadow.run (old, 1 - placement);
            real.run (buffer, placement);
            fade.mix (buffer);
        }
        else
        {
            real.run (buffer, placement);
        }

        out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + block);
    }

    const auto secondDifference = [&out] (int from, int to)
    {
        float largest = 0.0f;
        for (int i = std::max (2, from); i < to; ++i)
            largest = std::max (largest, std::abs (out[(size_t) i] - 2.0f * out[(size_t) i - 1] + out[(size_t) i - 2]));
        return largest;
    };

    // The steady window spans from 9600 samples before the change up to one block before it. The
    // around window runs from there to 2400 samples after the change.
    const auto steady = secondDifference (changeSample - (int) (0.2 * rate), changeSample - block);
    const auto around = secondDifference (changeSample - block, changeSample + (int) (0.05 * rate));
    return { steady, around };
}
} // namespace

TEST (PlacementCrossfade, SettlesThenFadesWithEqualPower)
{
    const auto oldGain = fadeCurve (64, false);
    const auto newGain = fadeCurve (64, true);

    PlacementCrossfade fade;
    fade.prepare (rate, 64, 1);
    // At 48 kHz this is 5 ms of settling plus a 10 ms fade (480 samples).
    const auto settle = (size_t) fade.getSettleSamples();
    const auto length = settle + (size_t) fade.getFadeSamples();
    EXPECT_EQ (settle, 240u);
    EXPECT_EQ (length, 720u);

    for (size_t i = 0; i < settle; ++i)
    {
        ASSERT_EQ (oldGain[i], 1.0f);
        ASSERT_EQ (newGain[i], 0.0f);
    }
    // Equal power holds on every sample: during settling, through the fade, and after it.
    for (size_t i = 0; i < oldGain.size(); ++i)
        ASSERT_NEAR (oldGain[i] * oldGain[i] + newGain[i] * newGain[i], 1.0f, 1.0e-5f) << i;
    for (size_t i = length; i < oldGain.size(); ++i)
    {
        ASSERT_EQ (oldGain[i], 0.0f);
        ASSERT_EQ (newGain[i], 1.0f);
    }
}

TEST (PlacementCrossfade, BlockSizeDoesNotChangeTheCurveAndTheFadeEnds)
{
    const auto big = fadeCurve (500, false);
    const auto odd = fadeCurve (7, false);
    const auto single = fadeCurve (1, false);
    for (size_t i = 0; i < 1500; ++i)
    {
        ASSERT_FLOAT_EQ (big[i], odd[i]) << i;
        ASSERT_FLOAT_EQ (big[i], single[i]) << i;
    }

    PlacementCrossfade fade;
    // One 1000-sample block covers the whole 720-sample settle and fade, so the fade must have
    // finished when mix returns.
    fade.prepare (rate, 1024, 2);
    fade.start();
    juce::AudioBuffer<float> buffer (2, 1000);
    buffer.clear();
    fade.copyToOldPath (buffer);
    fade.mix (buffer);
    EXPECT_FALSE (fade.isActive());
}

TEST (PlacementCrossfade, DeEsserPlacementChangeHasNoStep)
{
    for (const auto block : { 512, 100 })
    {
        const auto [steadyAbrupt, aroundAbrupt] = renderChange (false, block);
        const auto [steady, around] = renderChange (true, block);

        // The abrupt change clicks (the look-ahead holds audio from the other
        // place), which shows this scene can detect a step at all.
        EXPECT_GT (aroundAbrupt, 5.0f * steadyAbrupt) << block;
        // With the crossfade, the bend around the switch stays close to the bend of steady
        // processing.
        EXPECT_LT (around, 1.5f * steady) << block;
    }
}
} // namespace placementcrossfadetest
