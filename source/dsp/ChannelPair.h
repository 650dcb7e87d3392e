#pragma once

#include "dsp/core/Float4.h"

// One float for each of two channels, so that a per-channel filter chain runs
// on both channels with one instruction per step: the low two lanes of the
// shared lane type. Each lane gets exactly the float operations the scalar
// code would do.
class ChannelPair
{
public:
    ChannelPair() noexcept : ChannelPair (0.0f) {}
    explicit ChannelPair (float both) noexcept : v (both) {}
    ChannelPair (float left, float right) noexcept : v (left, right, 0.0f, 0.0f) {}

    float left() const noexcept { return v.get (0); }
    float right() const noexcept { return v.get (1); }

    friend ChannelPair operator+ (ChannelPair a, ChannelPair b) noexcept { return ChannelPair (a.v + b.v); }
    friend ChannelPair operator- (ChannelPair a, ChannelPair b) noexcept { return ChannelPair (a.v - b.v); }
    friend ChannelPair operator* (ChannelPair a, ChannelPair b) noexcept { return ChannelPair (a.v * b.v); }

    // value held within [low, high], per lane (a NaN value gives high).
    static ChannelPair limit (ChannelPair low, ChannelPair high, ChannelPair value) noexcept
    {
        return ChannelPair (dspcore::max (dspcore::min (value.v, high.v), low.v));
    }

    // value <= threshold ? replacement : value, per lane.
    static ChannelPair replaceAtOrBelow (ChannelPair value, ChannelPair threshold, ChannelPair replacement) noexcept
    {
        return ChannelPair (dspcore::select (value.v <= threshold.v, replacement.v, value.v));
    }

    // The floor of each lane as an int, and the fraction left above it, for
    // values well inside the int range.
    void floorAndFraction (int& leftFloor, int& rightFloor, ChannelPair& fraction) const noexcept
    {
        const auto whole = dspcore::floorLanes (v);
        fraction = ChannelPair (v - whole);
        leftFloor = (int) whole.get (0);
        rightFloor = (int) whole.get (1);
    }

    // Four consecutive samples of each channel as four pairs: p0 holds the
    // first of each, p3 the last.
    static void transposeFour (const float* left, const float* right, ChannelPair& p0, ChannelPair& p1, ChannelPair& p2,
                               ChannelPair& p3) noexcept
    {
        using dspcore::Float4;
        const auto l = Float4::loadUnaligned (left), r = Float4::loadUnaligned (right);
        const auto low = dspcore::interleaveLow (l, r), high = dspcore::interleaveHigh (l, r);
        p0 = ChannelPair (low);
        p1 = ChannelPair (dspcore::joinHighHalves (low, low));
        p2 = ChannelPair (high);
        p3 = ChannelPair (dspcore::joinHighHalves (high, high));
    }

private:
    explicit ChannelPair (dspcore::Float4 lanes) noexcept : v (lanes) {}
    dspcore::Float4 v;
};
