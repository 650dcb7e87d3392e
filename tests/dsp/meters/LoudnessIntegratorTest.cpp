#include "dsp/meters/LoudnessIntegrator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace loudnessintegratortest
{
// Two integrators measured side by side (their four channels filtered
// together) give exactly what each gives alone, over chunk sizes that cut the
// 100 ms sub-blocks anywhere; the four channels carry different signals, so
// a lane taken from the wrong channel or integrator shows.
TEST (LoudnessIntegrator, PairMeasuresLikeEachAlone)
{
    const double rate = 48000.0;
    const auto length = (int) (3.0 * rate);
    std::vector<std::vector<float>> channels (4, std::vector<float> ((size_t) length));
    const double frequencies[] { 220.0, 1000.0, 3100.0, 60.0 };
    const float levels[] { 0.5f, 0.05f, 0.2f, 0.8f };
    for (size_t c = 0; c < 4; ++c)
        for (int i = 0; i < length; ++i)
            channels[c][(size_t) i] = levels[c] * (float) std::sin (2.0 * juce::MathConstants<double>::pi * frequencies[c] * i / rate)
                                      * (i > length / 3 || c != 1 ? 1.0f : 0.01f);

    for (int chunk : { 1, 37, 480, 4801 })
    {
        LoudnessIntegrator pairA, pairB, aloneA, aloneB;
        for (auto* integrator : { &pairA, &pairB, &aloneA, &aloneB })
            integrator->prepare (rate);

        for (int start = 0; start < length; start += chunk)
        {
            const auto n = std::min (chunk, length - start);
            const auto at = [&] (size_t c) { return channels[c].data() + start; };
            LoudnessIntegrator::processPair (pairA, at (0), at (1), pairB, at (2), at (3), n);
            aloneA.process (at (0), at (1), n);
            aloneB.process (at (2), at (3), n);
        }

        ASSERT_TRUE (aloneA.hasResult() && aloneB.hasResult()) << chunk;
        EXPECT_EQ (pairA.getIntegratedLufs(), aloneA.getIntegratedLufs()) << chunk;
        EXPECT_EQ (pairB.getIntegratedLufs(), aloneB.getIntegratedLufs()) << chunk;
        EXPECT_NE (aloneA.getIntegratedLufs(), aloneB.getIntegratedLufs()) << chunk;
    }
}
} // namespace loudnessintegratortest
