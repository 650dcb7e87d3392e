#pragma once

#include <algorithm>

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
 #include <emmintrin.h>
 #define KD_CHANNEL_PAIR_SSE2 1
#endif

// One float for each of two channels, so that a per-channel filter chain runs
// on both channels with one instruction per step: in the low two lanes of an
// SSE register where SSE2 is there, as two plain floats otherwise. Each lane
// gets exactly the float operations the scalar code would do.
class ChannelPair
{
public:
    ChannelPair() noexcept : ChannelPair (0.0f) {}

#if KD_CHANNEL_PAIR_SSE2
    explicit ChannelPair (float both) noexcept : v (_mm_set1_ps (both)) {}
    ChannelPair (float left, float right) noexcept : v (_mm_setr_ps (left, right, 0.0f, 0.0f)) {}

    float left() const noexcept { return _mm_cvtss_f32 (v); }
    float right() const noexcept { return _mm_cvtss_f32 (_mm_shuffle_ps (v, v, _MM_SHUFFLE (1, 1, 1, 1))); }

    friend ChannelPair operator+ (ChannelPair a, ChannelPair b) noexcept { return ChannelPair (_mm_add_ps (a.v, b.v)); }
    friend ChannelPair operator- (ChannelPair a, ChannelPair b) noexcept { return ChannelPair (_mm_sub_ps (a.v, b.v)); }
    friend ChannelPair operator* (ChannelPair a, ChannelPair b) noexcept { return ChannelPair (_mm_mul_ps (a.v, b.v)); }

    // value < low ? low : (high < value ? high : value), per lane.
    static ChannelPair limit (ChannelPair low, ChannelPair high, ChannelPair value) noexcept
    {
        return ChannelPair (_mm_max_ps (_mm_min_ps (value.v, high.v), low.v));
    }

    // value <= threshold ? replacement : value, per lane.
    static ChannelPair replaceAtOrBelow (ChannelPair value, ChannelPair threshold, ChannelPair replacement) noexcept
    {
        const auto below = _mm_cmple_ps (value.v, threshold.v);
        return ChannelPair (_mm_or_ps (_mm_and_ps (below, replacement.v), _mm_andnot_ps (below, value.v)));
    }

    // The floor of each lane as an int, and the fraction left above it.
    // The floor is a truncation stepped down where it rounded up (negative
    // values), exact for values well inside the int range.
    void floorAndFraction (int& leftFloor, int& rightFloor, ChannelPair& fraction) const noexcept
    {
        auto whole = _mm_cvttps_epi32 (v);
        // The compare gives all ones (-1) in lanes whose truncation lies above the value.
        whole = _mm_add_epi32 (whole, _mm_castps_si128 (_mm_cmpgt_ps (_mm_cvtepi32_ps (whole), v)));
        fraction = ChannelPair (_mm_sub_ps (v, _mm_cvtepi32_ps (whole)));
        leftFloor = _mm_cvtsi128_si32 (whole);
        rightFloor = _mm_cvtsi128_si32 (_mm_shuffle_epi32 (whole, _MM_SHUFFLE (1, 1, 1, 1)));
    }

    // Four consecutive samples of each channel as four pairs: p0 holds the
    // first of each, p3 the last.
    static void transposeFour (const float* left, const float* right, ChannelPair& p0, ChannelPair& p1, ChannelPair& p2,
                               ChannelPair& p3) noexcept
    {
        const auto l = _mm_loadu_ps (left), r = _mm_loadu_ps (right);
        const auto low = _mm_unpacklo_ps (l, r), high = _mm_unpackhi_ps (l, r);
        p0 = ChannelPair (low);
        p1 = ChannelPair (_mm_movehl_ps (low, low));
        p2 = ChannelPair (high);
        p3 = ChannelPair (_mm_movehl_ps (high, high));
    }

private:
    explicit ChannelPair (__m128 lanes) noexcept : v (lanes) {}
    __m128 v;
#else
    explicit ChannelPair (float both) noexcept : v { both, both } {}
    ChannelPair (float left, float right) noexcept : v { left, right } {}

    float left() const noexcept { return v[0]; }
    float right() const noexcept { return v[1]; }

    friend ChannelPair operator+ (ChannelPair a, ChannelPair b) noexcept { return { a.v[0] + b.v[0], a.v[1] + b.v[1] }; }
    friend ChannelPair operator- (ChannelPair a, ChannelPair b) noexcept { return { a.v[0] - b.v[0], a.v[1] - b.v[1] }; }
    friend ChannelPair operator* (ChannelPair a, ChannelPair b) noexcept { return { a.v[0] * b.v[0], a.v[1] * b.v[1] }; }

    static ChannelPair limit (ChannelPair low, ChannelPair high, ChannelPair value) noexcept
    {
        const auto one = [] (float lo, float hi, float x) { return x < lo ? lo : (hi < x ? hi : x); };
        return { one (low.v[0], high.v[0], value.v[0]), one (low.v[1], high.v[1], value.v[1]) };
    }

    static ChannelPair replaceAtOrBelow (ChannelPair value, ChannelPair threshold, ChannelPair replacement) noexcept
    {
        return { value.v[0] <= threshold.v[0] ? replacement.v[0] : value.v[0],
                 value.v[1] <= threshold.v[1] ? replacement.v[1] : value.v[1] };
    }

    void floorAndFraction (int& leftFloor, int& rightFloor, ChannelPair& fraction) const noexcept
    {
        int whole[2];
        for (int c = 0; c < 2; ++c)
        {
            whole[c] = (int) v[c];
            if ((float) whole[c] > v[c])
                --whole[c];
        }
        leftFloor = whole[0];
        rightFloor = whole[1];
        fraction = { v[0] - (float) whole[0], v[1] - (float) whole[1] };
    }

    static void transposeFour (const float* left, const float* right, ChannelPair& p0, ChannelPair& p1, ChannelPair& p2,
                               ChannelPair& p3) noexcept
    {
        p0 = { left[0], right[0] };
        p1 = { left[1], right[1] };
        p2 = { left[2], right[2] };
        p3 = { left[3], right[3] };
    }

private:
    float v[2];
#endif
};
