#pragma once

#include <array>
#include <cstddef>

// Four biquad sections side by side, run as one SSE2 register where that is
// the baseline. Each lane takes the shared designer's coefficients, and
// processLane runs its operations in the same order, so it computes exactly
// what a BiquadFilter with the same design would. The de-esser keeps a channel pair's high and
// low crossover branches, or its detector and output band-passes, in one; the
// dynamics keep the side-chain high-pass of two channels in one.
struct BiquadLanes
{
    enum Shape
    {
        highPass,
        lowPass,
        bandPass
    };

    void setLane (int lane, Shape shape, double sampleRate, double frequency, double q) noexcept;
    // Flushes tiny state values to zero so a decaying tail never turns denormal.
    void snapToZero() noexcept;

    // BiquadFilter::processSample on one lane, for paths that run lanes one by one.
    float processLane (int lane, float x) noexcept
    {
        const auto l = (std::size_t) lane;
        const auto y = b0[l] * x + s1[l];
        s1[l] = b1[l] * x - a1[l] * y + s2[l];
        s2[l] = b2[l] * x - a2[l] * y;
        return y;
    }

    alignas (16) std::array<float, 4> b0 { 1.0f, 1.0f, 1.0f, 1.0f }, b1 {}, b2 {}, a1 {}, a2 {}, s1 {}, s2 {};
};
