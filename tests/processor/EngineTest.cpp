/*
 * Unit tests for engine building blocks, each checked on its own: the ramp that fades a
 * switched-off stage out and then skips it, the equal-power crossfader's reversal and empty
 * chunks, the plans and twiddle tables the complex and real FFTs build per size, and the
 * DspEngine's path fade and harmony settings. Each test builds its object directly, sets it up,
 * runs a few calls and then reads public fields or getters, so the order of setup, start and
 * process calls is part of what is checked.
 */
#include "processor/ComplexFft.h"
#include "processor/DspEngine.h"
#include "processor/EqualPowerCrossfader.h"
#include "processor/RealFft.h"
#include "processor/StageRamp.h"

#include <gtest/gtest.h>

#include <cmath>

namespace enginetest
{
TEST (StageRamp, switchedOffStageFadesOutAndThenCostsNothing)
{
    const double rate = 48000.0;
    // One-pole step for an 8 ms time constant: 1 - exp(-1 / 384) at 48 kHz, about 0.0026 per
    // sample.
    const auto coefficient = (float) (1.0 - std::exp (-1.0 / (rate * 0.008)));
    juce::AudioBuffer<float> dry (2, 64), buffer (2, 64);
    float ramp = 1.0f;
    int bodyRuns = 0;
    // The body halves the chunk and counts its runs, so the test can tell when the stage is
    // skipped.
    auto halve = [&] (juce::AudioBuffer<float>& b) { ++bodyRuns; b.applyGain (0.5f); };

    int samples = 0;
    float previousLevel = 0.5f;
    // The ramp must reach exactly zero; the one-second cap ends the loop if it never does.
    while (ramp > 0.0f && samples < 48000)
    {
        // Refilled with 1.0 every chunk because the body and the ramp overwrite the buffer in
        // place.
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 64; ++i)
                buffer.setSample (ch, i, 1.0f);

        // Switched off, so the ramp moves towards 0; previousLevel starts at the body's 0.5 for an
        // input of 1.0, and each chunk may not fall below the last, within 1e-6 of rounding.
        runStageWithRamp (buffer, ramp, false, coefficient, dry, halve);
        samples += 64;

        // The output moves from the processed level towards the dry level.
        EXPECT_GE (buffer.getSample (0, 63), previousLevel - 1.0e-6f);
        previousLevel = buffer.getSample (0, 63);
    }

    // Within 1e-4 of zero after about 74 ms (ln(1e4) x 8 ms), then skipped.
    EXPECT_NEAR (samples / rate, 0.0737, 0.003);
    // Once the ramp is at 0, a further call must not run the body and must leave the ramp at 0.
    const auto runsBefore = bodyRuns;
    runStageWithRamp (buffer, ramp, false, coefficient, dry, halve);
    EXPECT_EQ (bodyRuns, runsBefore);
    EXPECT_EQ (ramp, 0.0f);

    // Fully on: the body alone.
    ramp = 1.0f;
    buffer.clear();
    // A lone impulse; the exact 0.5 shows that no dry signal is blended in.
    buffer.setSample (0, 0, 1.0f);
    runStageWithRamp (buffer, ramp, true, coefficient, dry, halve);
    EXPECT_EQ (buffer.getSample (0, 0), 0.5f);
}

TEST (EqualPowerCrossfader, reversalMidFadeContinuesFromTheMirroredPosition)
{
    EqualPowerCrossfader fade;
    fade.prepare (48000.0);
    fade.setFadeMs (15.0);
    // 15 ms at 48 kHz is 720 samples.
    ASSERT_EQ (fade.length, 720);

    juce::AudioBuffer<float> first (1, 240), second (1, 240), out (1, 240);
    first.clear();
    for (int i = 0; i < 240; ++i)
        second.setSample (0, i, 1.0f);

    // snapTo (true) settles on the second input without a fade; start (false) then fades towards
    // the first.
    fade.snapTo (true);
    fade.start (false); // POST -> LIVE
    juce::dsp::AudioBlock<float> destination (out);
    fade.process (juce::dsp::AudioBlock<const float> (first), juce::dsp::AudioBlock<const float> (second), destination);
    EXPECT_EQ (fade.position, 240);
    // The first input is silence and the second is 1.0, so this sample is the second input's gain
    // at position 240.
    const auto lastGain = out.getSample (0, 239);

    fade.start (true); // back within 5 ms
    // Reversing at 240 of 720 mirrors to 720 - 240 = 480, so the gain continues from where it was;
    // the next 240-sample chunk finishes the fade.
    EXPECT_EQ (fade.position, 480);
    fade.process (juce::dsp::AudioBlock<const float> (first), juce::dsp::AudioBlock<const float> (second), destination);
    EXPECT_NEAR (out.getSample (0, 0), lastGain, 0.01f) << "no jump at the reversal";
    EXPECT_FALSE (fade.fading) << "ends 240 samples later";
    EXPECT_TRUE (fade.towardsSecond);

    // A chunk of 0 samples leaves the position unchanged.
    fade.start (false);
    juce::AudioBuffer<float> empty (1, 0);
    juce::dsp::AudioBlock<float> emptyBlock (empty);
    fade.process (juce::dsp::AudioBlock<const float> (empty), juce::dsp::AudioBlock<const float> (empty), emptyBlock);
    // Position 0 and still fading: start (false) began at 0 and the empty chunk neither advanced
    // nor ended the fade.
    EXPECT_EQ (fade.position, 0);
    EXPECT_TRUE (fade.fading);
}

TEST (FftRecords, sizesGiveTheirPlansAndTwiddles)
{
    // Expected inner and outer sizes, the plan's step type codes in order, and the number of
    // dftTwists for one size.
    struct Case
    {
        unsigned size;
        uint64_t inner, outer;
        std::vector<int> codes;
        size_t dftTwists;
    };

    // 1536 splits as 512 x 3 and 3584 as 512 x 7; size 0 gives inner 1, outer 0 and an empty plan.
    const Case cases[] {
        { 0, 1, 0, {}, 0 },
        { 1, 1, 1, { 0 }, 0 },
        { 8, 8, 1, { 0 }, 0 },
        { 4096, 4096, 1, { 0 }, 0 },
        { 1536, 512, 3, { 2, 6, 7, 7, 8, 10 }, 0 },
        { 3584, 512, 7, { 5, 6, 7, 7, 7, 7, 7, 7, 8, 13 }, 7 },
    };

    for (const auto& c : cases)
    {
        ComplexFft fft;
        fft.setSize (c.size);
        EXPECT_EQ (fft.innerSize, c.inner) << c.size;
        EXPECT_EQ (fft.outerSize, c.outer) << c.size;
        std::vector<int> codes;
        for (const auto& step : fft.plan)
            codes.push_back (step.type);
        EXPECT_EQ (codes, c.codes) << c.size;
        EXPECT_EQ (fft.dftTwists.size(), c.dftTwists) << c.size;
        // outerTwiddles holds inner x (outer - 1) entries, e.g. 512 x 2 = 1024 for 1536; skipped
        // for size 0, where the unsigned outer - 1 would wrap.
        if (c.size > 0)
        {
            EXPECT_EQ (fft.outerTwiddles.size(), c.inner * (c.outer - 1)) << c.size;
        }
    }

    ComplexFft threes;
    threes.setSize (1536);
    // For 1536 the third and fourth steps start one inner block apart, at 512 and 1024.
    EXPECT_EQ (threes.plan[2].offset, 512u);
    EXPECT_EQ (threes.plan[3].offset, 1024u);

    FloatFft eight;
    eight.setSize (8);
    // Six twiddles for size 8, each e^(-2 pi i k / 8) for k = 0..5, checked against cos and sin to
    // 1e-6.
    ASSERT_EQ (eight.twiddles.size(), 6u);
    for (size_t i = 0; i < 6; ++i)
    {
        const auto angle = (float) (-2.0 * M_PI * (double) i / 8.0);
        EXPECT_NEAR (eight.twiddles[i].real(), std::cos (angle), 1.0e-6f);
        EXPECT_NEAR (eight.twiddles[i].imag(), std::sin (angle), 1.0e-6f);
    }

    RealFft real;
    real.setSize (8);
    // An 8-point real FFT runs on a 4-point complex one; its first twiddle's angle is -pi/8 - pi/2
    // = -5 pi/8.
    EXPECT_EQ (real.complexFft.innerSize, 4u);
    ASSERT_EQ (real.twiddles.size(), 3u);
    EXPECT_NEAR (std::arg (std::complex<double> (real.twiddles[0])), -M_PI / 8.0 - M_PI / 2.0, 1.0e-6);
    EXPECT_EQ (real.halfBinTwists.size(), 4u);
}

TEST (DspEngine, pathFadeRunsBothPathsThenSettlesOnTheTarget)
{
    DspEngine engine;
    engine.prepare (48000.0, 256, 2, 2);
    engine.setMode (DspEngine::postPath);
    // POST mode makes path 1 current.
    ASSERT_EQ (engine.getCurrentPath(), 1);

    juce::AudioBuffer<float> buffer (2, 256);
    // The request starts a fade; the current path stays 1 until the fade ends, while the target
    // chain is already the one shown.
    engine.requestPath (DspEngine::livePath);
    EXPECT_TRUE (engine.isPathFading());
    EXPECT_EQ (engine.getCurrentPath(), 1);
    EXPECT_EQ (&engine.getShownChain(), &engine.getPathChain (DspEngine::livePath)) << "the target chain is shown while fading";

    // Three blocks of 256 samples, 768 in all, after which the fade has ended and path 0 is
    // current.
    for (int block = 0; block < 3; ++block)
    {
        buffer.clear();
        engine.processChains (buffer);
    }
    EXPECT_FALSE (engine.isPathFading());
    EXPECT_EQ (engine.getCurrentPath(), 0);
}

// The harmony settings reach both path chains within their ranges; key and
// scale stay with the engine, unclamped.
TEST (DspEngine, harmonySettingsReachBothChainsClamped)
{
    DspEngine engine;
    // The expectations show out-of-range values landing on the range ends: 9 becomes 7, -2 becomes
    // 0, 1.5 becomes 1.0 and -0.25 becomes 0, while 6 and 0.5 pass unchanged.
    engine.setHarmonyParameters (true, 9, -2, 6, 1.5f, -0.25f, 0.5f, true, 12, 3, 2.0f, -1.0f);
    for (auto path : { DspEngine::livePath, DspEngine::postPath })
    {
        const auto& h = engine.getPathChain (path).getEffects().harmony;
        EXPECT_TRUE (h.on);
        EXPECT_EQ (h.voices[0], 7);
        EXPECT_EQ (h.voices[1], 0);
        EXPECT_EQ (h.voices[2], 6);
        EXPECT_EQ (h.levels[0], 1.0f);
        EXPECT_EQ (h.levels[1], 0.0f);
        EXPECT_EQ (h.levels[2], 0.5f);
        EXPECT_EQ (h.mix, 1.0f);
        EXPECT_EQ (h.width, 0.0f);
    }
}
} // namespace enginetest
