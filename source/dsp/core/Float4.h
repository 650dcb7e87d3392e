#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

// KD_SIMD (a CMake switch, on by default) picks the SSE2 register for the
// four-float lane type; with it off, or on a target without SSE2, the same
// type is a plain array of four floats with the same operations. Both forms
// give the same results bit for bit: every operation is one IEEE float
// operation per lane, and min, max and the comparisons follow SSE2's rules
// for NaN (min and max return their second operand when either is NaN).
#if KD_SIMD && (defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2))
 #include <emmintrin.h>
 #define KD_FLOAT4_SSE2 1
#else
 #define KD_FLOAT4_SSE2 0
#endif

namespace dspcore
{
struct Mask4;
inline float powerOfTwo (float k) noexcept;

// Four floats processed together: four channels, four bands or four sections
// of one recursion. Arithmetic with a plain float broadcasts it to every lane.
struct Float4
{
    static constexpr int lanes = 4;

    Float4() noexcept : Float4 (0.0f) {}
    Float4 (float both) noexcept; // broadcast; implicit so lanes mix with scalar constants
    Float4 (float l0, float l1, float l2, float l3) noexcept;

    static Float4 load (const float* alignedSource) noexcept;
    static Float4 loadUnaligned (const float* source) noexcept;
    void store (float* alignedDestination) const noexcept;
    void storeUnaligned (float* destination) const noexcept;

    float get (int lane) const noexcept;
    void set (int lane, float value) noexcept;

    Float4& operator+= (Float4 other) noexcept { return *this = *this + other; }
    Float4& operator-= (Float4 other) noexcept { return *this = *this - other; }
    Float4& operator*= (Float4 other) noexcept { return *this = *this * other; }
    Float4& operator/= (Float4 other) noexcept { return *this = *this / other; }

    friend Float4 operator+ (Float4 a, Float4 b) noexcept;
    friend Float4 operator- (Float4 a, Float4 b) noexcept;
    friend Float4 operator* (Float4 a, Float4 b) noexcept;
    friend Float4 operator/ (Float4 a, Float4 b) noexcept;
    friend Float4 operator- (Float4 a) noexcept { return Float4 (0.0f) - a; }

#if KD_FLOAT4_SSE2
    explicit Float4 (__m128 lanesValue) noexcept : v (lanesValue) {}
    __m128 v;
#else
    float v[4];
#endif
};

// One boolean per lane, as comparisons of Float4 give it.
struct Mask4
{
    bool any() const noexcept { return bits() != 0; }
    bool all() const noexcept { return bits() == 15; }
    // Lane i's truth in bit i.
    int bits() const noexcept;
    bool get (int lane) const noexcept { return ((bits() >> lane) & 1) != 0; }

    friend Mask4 operator& (Mask4 a, Mask4 b) noexcept;
    friend Mask4 operator| (Mask4 a, Mask4 b) noexcept;
    friend Mask4 operator! (Mask4 a) noexcept;
    friend Mask4 operator^ (Mask4 a, Mask4 b) noexcept;

#if KD_FLOAT4_SSE2
    __m128 m;
#else
    bool m[4];
#endif
};

Mask4 operator< (Float4 a, Float4 b) noexcept;
Mask4 operator<= (Float4 a, Float4 b) noexcept;
Mask4 operator> (Float4 a, Float4 b) noexcept;
Mask4 operator>= (Float4 a, Float4 b) noexcept;
Mask4 operator== (Float4 a, Float4 b) noexcept;
Mask4 operator!= (Float4 a, Float4 b) noexcept;

#if KD_FLOAT4_SSE2
inline Float4::Float4 (float both) noexcept : v (_mm_set1_ps (both)) {}
inline Float4::Float4 (float l0, float l1, float l2, float l3) noexcept : v (_mm_setr_ps (l0, l1, l2, l3)) {}
inline Float4 Float4::load (const float* s) noexcept { return Float4 (_mm_load_ps (s)); }
inline Float4 Float4::loadUnaligned (const float* s) noexcept { return Float4 (_mm_loadu_ps (s)); }
inline void Float4::store (float* d) const noexcept { _mm_store_ps (d, v); }
inline void Float4::storeUnaligned (float* d) const noexcept { _mm_storeu_ps (d, v); }
inline float Float4::get (int lane) const noexcept
{
    switch (lane & 3)
    {
        case 0:  return _mm_cvtss_f32 (v);
        case 1:  return _mm_cvtss_f32 (_mm_shuffle_ps (v, v, _MM_SHUFFLE (1, 1, 1, 1)));
        case 2:  return _mm_cvtss_f32 (_mm_movehl_ps (v, v));
        default: return _mm_cvtss_f32 (_mm_shuffle_ps (v, v, _MM_SHUFFLE (3, 3, 3, 3)));
    }
}
inline void Float4::set (int lane, float value) noexcept
{
    alignas (16) float values[4];
    _mm_store_ps (values, v);
    values[lane & 3] = value;
    v = _mm_load_ps (values);
}
inline Float4 operator+ (Float4 a, Float4 b) noexcept { return Float4 (_mm_add_ps (a.v, b.v)); }
inline Float4 operator- (Float4 a, Float4 b) noexcept { return Float4 (_mm_sub_ps (a.v, b.v)); }
inline Float4 operator* (Float4 a, Float4 b) noexcept { return Float4 (_mm_mul_ps (a.v, b.v)); }
inline Float4 operator/ (Float4 a, Float4 b) noexcept { return Float4 (_mm_div_ps (a.v, b.v)); }

inline int Mask4::bits() const noexcept { return _mm_movemask_ps (m); }
inline Mask4 operator& (Mask4 a, Mask4 b) noexcept { return { _mm_and_ps (a.m, b.m) }; }
inline Mask4 operator| (Mask4 a, Mask4 b) noexcept { return { _mm_or_ps (a.m, b.m) }; }
inline Mask4 operator! (Mask4 a) noexcept { return { _mm_xor_ps (a.m, _mm_castsi128_ps (_mm_set1_epi32 (-1))) }; }
inline Mask4 operator^ (Mask4 a, Mask4 b) noexcept { return { _mm_xor_ps (a.m, b.m) }; }
inline Mask4 operator< (Float4 a, Float4 b) noexcept { return { _mm_cmplt_ps (a.v, b.v) }; }
inline Mask4 operator<= (Float4 a, Float4 b) noexcept { return { _mm_cmple_ps (a.v, b.v) }; }
inline Mask4 operator> (Float4 a, Float4 b) noexcept { return { _mm_cmpgt_ps (a.v, b.v) }; }
inline Mask4 operator>= (Float4 a, Float4 b) noexcept { return { _mm_cmpge_ps (a.v, b.v) }; }
inline Mask4 operator== (Float4 a, Float4 b) noexcept { return { _mm_cmpeq_ps (a.v, b.v) }; }
inline Mask4 operator!= (Float4 a, Float4 b) noexcept { return { _mm_cmpneq_ps (a.v, b.v) }; }

// Lane-wise min and max; where either operand is NaN the second is returned.
inline Float4 min (Float4 a, Float4 b) noexcept { return Float4 (_mm_min_ps (a.v, b.v)); }
inline Float4 max (Float4 a, Float4 b) noexcept { return Float4 (_mm_max_ps (a.v, b.v)); }
inline Float4 abs (Float4 a) noexcept { return Float4 (_mm_andnot_ps (_mm_set1_ps (-0.0f), a.v)); }
inline Float4 sqrt (Float4 a) noexcept { return Float4 (_mm_sqrt_ps (a.v)); }
// mask ? whenTrue : whenFalse in every lane.
inline Float4 select (Mask4 mask, Float4 whenTrue, Float4 whenFalse) noexcept
{
    return Float4 (_mm_or_ps (_mm_and_ps (mask.m, whenTrue.v), _mm_andnot_ps (mask.m, whenFalse.v)));
}
// Lanes where mask is false become 0.
inline Float4 keepWhere (Mask4 mask, Float4 x) noexcept { return Float4 (_mm_and_ps (mask.m, x.v)); }
// Lanes that are neither infinite nor NaN.
inline Mask4 isFinite (Float4 x) noexcept { return { _mm_cmple_ps (abs (x).v, _mm_set1_ps (3.40282347e38f)) }; }
// (l0 + l2) + (l1 + l3).
inline float sumOfLanes (Float4 a) noexcept
{
    const auto pairs = _mm_add_ps (a.v, _mm_movehl_ps (a.v, a.v));
    return _mm_cvtss_f32 (_mm_add_ss (pairs, _mm_shuffle_ps (pairs, pairs, _MM_SHUFFLE (1, 1, 1, 1))));
}
// 2^k for integral k in [-126, 127], built in the exponent field.
inline Float4 powerOfTwo (Float4 k) noexcept
{
    return Float4 (_mm_castsi128_ps (_mm_slli_epi32 (_mm_add_epi32 (_mm_cvtps_epi32 (k.v), _mm_set1_epi32 (127)), 23)));
}
// A positive normal x as 2^exponent times a mantissa in [1, 2).
inline void splitExponent (Float4 x, Float4& exponent, Float4& mantissa) noexcept
{
    const auto bits = _mm_castps_si128 (x.v);
    exponent = Float4 (_mm_cvtepi32_ps (_mm_sub_epi32 (_mm_srli_epi32 (bits, 23), _mm_set1_epi32 (127))));
    mantissa = Float4 (
        _mm_castsi128_ps (_mm_or_si128 (_mm_and_si128 (bits, _mm_set1_epi32 (0x007fffff)), _mm_set1_epi32 (0x3f800000))));
}
// The largest integer at or below each lane, for lanes well inside the int range.
inline Float4 floorLanes (Float4 x) noexcept
{
    auto whole = _mm_cvttps_epi32 (x.v);
    // The compare gives all ones (-1) in lanes whose truncation lies above the value.
    whole = _mm_add_epi32 (whole, _mm_castps_si128 (_mm_cmpgt_ps (_mm_cvtepi32_ps (whole), x.v)));
    return Float4 (_mm_cvtepi32_ps (whole));
}
// The four lanes turned: result lane i is lane (i + 1) mod 4, i.e. {l1, l2, l3, l0}.
inline Float4 rotateLanes (Float4 a) noexcept { return Float4 (_mm_shuffle_ps (a.v, a.v, _MM_SHUFFLE (0, 3, 2, 1))); }
// Lanes 2 and 3 swapped with lanes 0 and 1: {l2, l3, l0, l1}.
inline Float4 swapHalves (Float4 a) noexcept { return Float4 (_mm_shuffle_ps (a.v, a.v, _MM_SHUFFLE (1, 0, 3, 2))); }
// The lanes in reverse order: {l3, l2, l1, l0}.
inline Float4 reverseLanes (Float4 a) noexcept { return Float4 (_mm_shuffle_ps (a.v, a.v, _MM_SHUFFLE (0, 1, 2, 3))); }
// {a0, b0, a1, b1} and {a2, b2, a3, b3}: two channels' samples paired.
inline Float4 interleaveLow (Float4 a, Float4 b) noexcept { return Float4 (_mm_unpacklo_ps (a.v, b.v)); }
inline Float4 interleaveHigh (Float4 a, Float4 b) noexcept { return Float4 (_mm_unpackhi_ps (a.v, b.v)); }
// {a0, a1, b0, b1} and {a2, a3, b2, b3}.
inline Float4 joinLowHalves (Float4 a, Float4 b) noexcept { return Float4 (_mm_movelh_ps (a.v, b.v)); }
inline Float4 joinHighHalves (Float4 a, Float4 b) noexcept { return Float4 (_mm_movehl_ps (b.v, a.v)); }
#else
inline Float4::Float4 (float both) noexcept : v { both, both, both, both } {}
inline Float4::Float4 (float l0, float l1, float l2, float l3) noexcept : v { l0, l1, l2, l3 } {}
inline Float4 Float4::load (const float* s) noexcept { return { s[0], s[1], s[2], s[3] }; }
inline Float4 Float4::loadUnaligned (const float* s) noexcept { return { s[0], s[1], s[2], s[3] }; }
inline void Float4::store (float* d) const noexcept { storeUnaligned (d); }
inline void Float4::storeUnaligned (float* d) const noexcept
{
    for (int i = 0; i < 4; ++i)
        d[i] = v[i];
}
inline float Float4::get (int lane) const noexcept { return v[lane & 3]; }
inline void Float4::set (int lane, float value) noexcept { v[lane & 3] = value; }

namespace detail
{
template <typename Op>
inline Float4 eachLane (Float4 a, Float4 b, Op op) noexcept
{
    return { op (a.v[0], b.v[0]), op (a.v[1], b.v[1]), op (a.v[2], b.v[2]), op (a.v[3], b.v[3]) };
}
template <typename Op>
inline Mask4 compareLanes (Float4 a, Float4 b, Op op) noexcept
{
    return { { op (a.v[0], b.v[0]), op (a.v[1], b.v[1]), op (a.v[2], b.v[2]), op (a.v[3], b.v[3]) } };
}
inline float fromBits (std::uint32_t bits) noexcept
{
    float f;
    std::memcpy (&f, &bits, sizeof f);
    return f;
}
inline std::uint32_t toBits (float f) noexcept
{
    std::uint32_t bits;
    std::memcpy (&bits, &f, sizeof bits);
    return bits;
}
} // namespace detail

inline Float4 operator+ (Float4 a, Float4 b) noexcept { return detail::eachLane (a, b, [] (float x, float y) { return x + y; }); }
inline Float4 operator- (Float4 a, Float4 b) noexcept { return detail::eachLane (a, b, [] (float x, float y) { return x - y; }); }
inline Float4 operator* (Float4 a, Float4 b) noexcept { return detail::eachLane (a, b, [] (float x, float y) { return x * y; }); }
inline Float4 operator/ (Float4 a, Float4 b) noexcept { return detail::eachLane (a, b, [] (float x, float y) { return x / y; }); }

inline int Mask4::bits() const noexcept { return (m[0] ? 1 : 0) | (m[1] ? 2 : 0) | (m[2] ? 4 : 0) | (m[3] ? 8 : 0); }
inline Mask4 operator& (Mask4 a, Mask4 b) noexcept { return { { a.m[0] && b.m[0], a.m[1] && b.m[1], a.m[2] && b.m[2], a.m[3] && b.m[3] } }; }
inline Mask4 operator| (Mask4 a, Mask4 b) noexcept { return { { a.m[0] || b.m[0], a.m[1] || b.m[1], a.m[2] || b.m[2], a.m[3] || b.m[3] } }; }
inline Mask4 operator! (Mask4 a) noexcept { return { { ! a.m[0], ! a.m[1], ! a.m[2], ! a.m[3] } }; }
inline Mask4 operator^ (Mask4 a, Mask4 b) noexcept { return { { a.m[0] != b.m[0], a.m[1] != b.m[1], a.m[2] != b.m[2], a.m[3] != b.m[3] } }; }
inline Mask4 operator< (Float4 a, Float4 b) noexcept { return detail::compareLanes (a, b, [] (float x, float y) { return x < y; }); }
inline Mask4 operator<= (Float4 a, Float4 b) noexcept { return detail::compareLanes (a, b, [] (float x, float y) { return x <= y; }); }
inline Mask4 operator> (Float4 a, Float4 b) noexcept { return detail::compareLanes (a, b, [] (float x, float y) { return x > y; }); }
inline Mask4 operator>= (Float4 a, Float4 b) noexcept { return detail::compareLanes (a, b, [] (float x, float y) { return x >= y; }); }
inline Mask4 operator== (Float4 a, Float4 b) noexcept { return detail::compareLanes (a, b, [] (float x, float y) { return x == y; }); }
inline Mask4 operator!= (Float4 a, Float4 b) noexcept { return detail::compareLanes (a, b, [] (float x, float y) { return x != y; }); }

inline Float4 min (Float4 a, Float4 b) noexcept { return detail::eachLane (a, b, [] (float x, float y) { return x < y ? x : y; }); }
inline Float4 max (Float4 a, Float4 b) noexcept { return detail::eachLane (a, b, [] (float x, float y) { return x > y ? x : y; }); }
inline Float4 abs (Float4 a) noexcept { return { std::fabs (a.v[0]), std::fabs (a.v[1]), std::fabs (a.v[2]), std::fabs (a.v[3]) }; }
inline Float4 sqrt (Float4 a) noexcept { return { std::sqrt (a.v[0]), std::sqrt (a.v[1]), std::sqrt (a.v[2]), std::sqrt (a.v[3]) }; }
inline Float4 select (Mask4 mask, Float4 whenTrue, Float4 whenFalse) noexcept
{
    Float4 r;
    for (int i = 0; i < 4; ++i)
        r.v[i] = mask.m[i] ? whenTrue.v[i] : whenFalse.v[i];
    return r;
}
inline Float4 keepWhere (Mask4 mask, Float4 x) noexcept { return select (mask, x, 0.0f); }
inline Mask4 isFinite (Float4 x) noexcept { return abs (x) <= Float4 (3.40282347e38f); }
inline float sumOfLanes (Float4 a) noexcept { return (a.v[0] + a.v[2]) + (a.v[1] + a.v[3]); }
inline Float4 powerOfTwo (Float4 k) noexcept
{
    Float4 r;
    for (int i = 0; i < 4; ++i)
        r.v[i] = powerOfTwo (k.v[i]);
    return r;
}
inline void splitExponent (Float4 x, Float4& exponent, Float4& mantissa) noexcept
{
    for (int i = 0; i < 4; ++i)
    {
        const auto bits = detail::toBits (x.v[i]);
        exponent.v[i] = (float) ((int) (bits >> 23) - 127);
        mantissa.v[i] = detail::fromBits ((bits & 0x007fffffu) | 0x3f800000u);
    }
}
inline Float4 floorLanes (Float4 x) noexcept
{
    Float4 r;
    for (int i = 0; i < 4; ++i)
    {
        const auto truncated = (float) (int) x.v[i];
        r.v[i] = truncated > x.v[i] ? truncated - 1.0f : truncated;
    }
    return r;
}
inline Float4 rotateLanes (Float4 a) noexcept { return { a.v[1], a.v[2], a.v[3], a.v[0] }; }
inline Float4 swapHalves (Float4 a) noexcept { return { a.v[2], a.v[3], a.v[0], a.v[1] }; }
inline Float4 reverseLanes (Float4 a) noexcept { return { a.v[3], a.v[2], a.v[1], a.v[0] }; }
inline Float4 interleaveLow (Float4 a, Float4 b) noexcept { return { a.v[0], b.v[0], a.v[1], b.v[1] }; }
inline Float4 interleaveHigh (Float4 a, Float4 b) noexcept { return { a.v[2], b.v[2], a.v[3], b.v[3] }; }
inline Float4 joinLowHalves (Float4 a, Float4 b) noexcept { return { a.v[0], a.v[1], b.v[0], b.v[1] }; }
inline Float4 joinHighHalves (Float4 a, Float4 b) noexcept { return { a.v[2], a.v[3], b.v[2], b.v[3] }; }
#endif

// The same vocabulary for one float, so an algorithm written as a template
// runs on a single channel or on four lanes unchanged.
inline float min (float a, float b) noexcept { return a < b ? a : b; }
inline float max (float a, float b) noexcept { return a > b ? a : b; }
inline float abs (float a) noexcept { return std::fabs (a); }
inline float sqrt (float a) noexcept { return std::sqrt (a); }
inline float select (bool mask, float whenTrue, float whenFalse) noexcept { return mask ? whenTrue : whenFalse; }
inline float keepWhere (bool mask, float x) noexcept { return mask ? x : 0.0f; }
inline bool isFinite (float x) noexcept { return std::fabs (x) <= 3.40282347e38f; }
inline float sumOfLanes (float a) noexcept { return a; }
// 2^k for integral k in [-126, 127]; outside that range the result is
// unspecified (but no undefined conversion happens).
inline float powerOfTwo (float k) noexcept
{
    const auto held = k > -1000.0f ? (k < 1000.0f ? k : 1000.0f) : -1000.0f;
    const auto bits = (std::uint32_t) ((int) std::nearbyint (held) + 127) << 23;
    float result;
    std::memcpy (&result, &bits, sizeof result);
    return result;
}
inline void splitExponent (float x, float& exponent, float& mantissa) noexcept
{
    std::uint32_t bits;
    std::memcpy (&bits, &x, sizeof bits);
    exponent = (float) ((int) (bits >> 23) - 127);
    bits = (bits & 0x007fffffu) | 0x3f800000u;
    std::memcpy (&mantissa, &bits, sizeof mantissa);
}
// x held within [low, high]; a NaN passes through.
template <typename T>
inline T clamp (T x, T low, T high) noexcept
{
    return max (low, min (high, x));
}
} // namespace dspcore
