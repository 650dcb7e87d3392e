#include "dsp/core/AlignmentFade.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

// Blended in any pieces, the fade starts on the old signal, ends on the new,
// rises smoothly in between with the same weights on every channel, and leaves
// the new signal alone once it has ended.
TEST (AlignmentFade, MovesFromTheOldSignalToTheNewInAnyPieces)
{
    for (const int piece : { 1, 32, 100, 1000 })
    {
        dspcore::AlignmentFade fade;
        fade.setLength (0.01, 48000.0);
        ASSERT_EQ (fade.getLengthInSamples(), 480);
        EXPECT_FALSE (fade.isActive());
        fade.start();
        EXPECT_TRUE (fade.isActive());

        constexpr int total = 1000;
        std::vector<float> left (total, 1.0f), right (total, -2.0f);
        const std::vector<float> oldLeft (total, 0.0f), oldRight (total, 2.0f);

        for (int at = 0; at < total; at += piece)
        {
            const int n = std::min (piece, total - at);
            float* fresh[] { left.data() + at, right.data() + at };
            const float* old[] { oldLeft.data() + at, oldRight.data() + at };
            fade.blend (fresh, old, 2, n);
        }

        EXPECT_FALSE (fade.isActive());
        EXPECT_LT (left[0], 1.0e-4f) << "begins on the old signal";
        EXPECT_EQ (left[479], 1.0f) << "ends on the new";
        for (int i = 1; i < total; ++i)
        {
            EXPECT_GE (left[(size_t) i], left[(size_t) i - 1]);
            EXPECT_LT (left[(size_t) i] - left[(size_t) i - 1], 0.004f) << "no step at " << i;
            EXPECT_FLOAT_EQ (right[(size_t) i], 2.0f - 4.0f * left[(size_t) i]) << "the same weight on every channel";
        }
        EXPECT_EQ (left[total - 1], 1.0f);
    }
}

// Without a fade running, blending leaves the new signal as it is.
TEST (AlignmentFade, AnEndedFadeLeavesTheNewSignal)
{
    dspcore::AlignmentFade fade;
    fade.setLength (0.01, 48000.0);
    float value = 0.7f;
    const float oldValue = -1.0f;
    float* fresh[] { &value };
    const float* old[] { &oldValue };
    fade.blend (fresh, old, 1, 1);
    EXPECT_EQ (value, 0.7f);

    fade.start();
    fade.finish();
    fade.blend (fresh, old, 1, 1);
    EXPECT_EQ (value, 0.7f);
}

// Written into either side, the fade gives exactly what blend gives into the
// new side: fading a stage out lands on its input, and past the end the
// result is the input itself.
TEST (AlignmentFade, BlendIntoEitherSideMatchesTheBlend)
{
    for (const bool intoIsNew : { true, false })
        for (const int piece : { 7, 512 })
        {
            dspcore::AlignmentFade reference, fade;
            reference.setLength (0.01, 48000.0);
            fade.setLength (0.01, 48000.0);
            reference.start();
            fade.start();

            constexpr int total = 1000;
            std::vector<float> stage (total), input (total);
            for (int i = 0; i < total; ++i)
            {
                stage[(size_t) i] = std::sin (0.01f * (float) i);
                input[(size_t) i] = 0.5f * std::cos (0.03f * (float) i);
            }
            auto expected = intoIsNew ? stage : input;
            const auto& old = intoIsNew ? input : stage;
            auto into = stage;

            for (int at = 0; at < total; at += piece)
            {
                const int n = std::min (piece, total - at);
                float* freshSide[] { expected.data() + at };
                const float* oldSide[] { old.data() + at };
                reference.blend (freshSide, oldSide, 1, n);

                float* intoSide[] { into.data() + at };
                const float* otherSide[] { input.data() + at };
                fade.blendInto (intoSide, otherSide, 1, n, intoIsNew);
            }

            EXPECT_FALSE (fade.isActive());
            EXPECT_EQ (into, expected) << (intoIsNew ? "fading in" : "fading out") << " in pieces of " << piece;
            EXPECT_EQ (into[total - 1], intoIsNew ? stage[total - 1] : input[total - 1]);
        }
}

// Scaling by the weights, piece by piece as the fade is moved on, gives what
// the blend gives fading in from silence; scaling itself moves nothing.
TEST (AlignmentFade, ScaledByItsWeightsASignalFadesInFromSilence)
{
    for (const int piece : { 1, 100 })
    {
        dspcore::AlignmentFade reference, fade;
        reference.setLength (0.01, 48000.0);
        fade.setLength (0.01, 48000.0);
        reference.start();
        fade.start();

        constexpr int total = 600;
        std::vector<float> expected (total), scaled (total);
        for (int i = 0; i < total; ++i)
            expected[(size_t) i] = scaled[(size_t) i] = std::sin (0.02f * (float) i) + 0.5f;
        const std::vector<float> silence (total, 0.0f);

        for (int at = 0; at < total; at += piece)
        {
            const int n = std::min (piece, total - at);
            float* freshSide[] { expected.data() + at };
            const float* silent[] { silence.data() + at };
            reference.blend (freshSide, silent, 1, n);

            float* data[] { scaled.data() + at };
            fade.scaleByWeights (data, 1, n);
            fade.advance (n);
        }

        EXPECT_EQ (scaled, expected) << "in pieces of " << piece;
    }
}
