#pragma once

#include <cstdint>

#if JUCE_USE_SIMD && defined(__SSE2__)
 #include <emmintrin.h>

// powf (q, power) four at a time for the de-room's band curve, returning the C
// library's floats. It runs glibc's powf algorithm: log2 q from a 16-entry
// table and a degree-5 polynomial, times the power, and 2 to that from a
// 32-entry table and a cubic, all in double, then rounded once to float. The
// double result is the library's to a few double ulp, so both round to the same
// float unless it lies within about 2^-45 of a rounding boundary, which did not
// happen once in twenty million random values. (An approximation within a few float ulp is
// not enough here: the tone filters behind the suppressor are low-frequency
// biquads in float, and a bias of one ulp in every curve value moved a
// 4-second render by 1.4e-5.)
namespace deRoomMath
{
namespace detail
{
// 1/c split so that z/c - 1 is exact in double arithmetic (z has 24 bits, the
// high part 29), and log2 (c): glibc's powf table.
struct Log2Entry
{
    double invcHigh, invcLow, log2c;
};

inline constexpr Log2Entry log2Table[16] {
    { 0x1.661ec79000000p+0, 0x1.f1e77c0000000p-29, -0x1.efec65b963019p-2 },
    { 0x1.571ed4a000000p+0, 0x1.5f107a0000000p-29, -0x1.b0b6832d4fca4p-2 },
    { 0x1.49539f0000000p+0, 0x1.e021600000000p-29, -0x1.7418b0a1fb77bp-2 },
    { 0x1.3c995b0000000p+0, 0x1.70070a0000000p-29, -0x1.39de91a6dcf7bp-2 },
    { 0x1.30d190c000000p+0, 0x1.10c94a0000000p-29, -0x1.01d9bf3f2b631p-2 },
    { 0x1.25e227b000000p+0, 0x1.71d4000000000p-33, -0x1.97c1d1b3b7af0p-3 },
    { 0x1.1bb4a4a000000p+0, 0x1.a343f00000000p-32, -0x1.2f9e393af3c9fp-3 },
    { 0x1.12358f0000000p+0, 0x1.15cb740000000p-29, -0x1.960cbbf788d5cp-4 },
    { 0x1.0953f41000000p+0, 0x1.32014e0000000p-29, -0x1.a6f9db6475fcep-5 },
    { 0x1.0000000000000p+0, 0.0, 0.0 },
    { 0x1.e608cfd000000p-1, 0x1.348f580000000p-30, 0x1.338ca9f24f53dp-4 },
    { 0x1.ca4b31f000000p-1, 0x1.3550000000000p-36, 0x1.476a9543891bap-3 },
    { 0x1.b203657000000p-1, 0x1.abf3980000000p-31, 0x1.e840b4ac4e4d2p-3 },
    { 0x1.9c2d163000000p-1, 0x1.43545a0000000p-30, 0x1.40645f0c6651cp-2 },
    { 0x1.886e603000000p-1, 0x1.e107b40000000p-31, 0x1.88e9c2c1b9ff8p-2 },
    { 0x1.767dcf5000000p-1, 0x1.4d21880000000p-31, 0x1.ce0a44eb17bccp-2 },
};

// 2^(j/32) as bits, less j << 47 (the exponent adds it back): glibc's exp2f table.
inline constexpr uint64_t exp2Table[32] {
    0x3ff0000000000000, 0x3fefd9b0d3158574, 0x3fefb5586cf9890f, 0x3fef9301d0125b51, 0x3fef72b83c7d517b,
    0x3fef54873168b9aa, 0x3fef387a6e756238, 0x3fef1e9df51fdee1, 0x3fef06fe0a31b715, 0x3feef1a7373aa9cb,
    0x3feedea64c123422, 0x3feece086061892d, 0x3feebfdad5362a27, 0x3feeb42b569d4f82, 0x3feeab07dd485429,
    0x3feea47eb03a5585, 0x3feea09e667f3bcd, 0x3fee9f75e8ec5f74, 0x3feea11473eb0187, 0x3feea589994cce13,
    0x3feeace5422aa0db, 0x3feeb737b0cdc5e5, 0x3feec49182a3f090, 0x3feed503b23e255d, 0x3feee89f995ad3ad,
    0x3feeff76f2fb5e47, 0x3fef199bdd85529c, 0x3fef3720dcef9069, 0x3fef5818dcfba487, 0x3fef7c97337b9b5f,
    0x3fefa4afa2a490da, 0x3fefd0765b6e4540,
};

// log2 of two floats x = 2^k z, z in [0x3f330000, 2 * 0x3f330000) as bits,
// given z, k and their table rows: log2 (c) + k + log1p (z/c - 1)/ln2.
inline __m128d log2Pair (__m128 z, __m128i k, const Log2Entry& a, const Log2Entry& b) noexcept
{
    const auto zd = _mm_cvtps_pd (z);
    const auto r = _mm_add_pd (_mm_sub_pd (_mm_mul_pd (zd, _mm_set_pd (b.invcHigh, a.invcHigh)), _mm_set1_pd (1.0)),
                               _mm_mul_pd (zd, _mm_set_pd (b.invcLow, a.invcLow)));
    const auto y0 = _mm_add_pd (_mm_set_pd (b.log2c, a.log2c), _mm_cvtepi32_pd (k));

    const auto r2 = _mm_mul_pd (r, r);
    auto y = _mm_add_pd (_mm_mul_pd (_mm_set1_pd (0x1.27616c9496e0bp-2), r), _mm_set1_pd (-0x1.71969a075c67ap-2));
    const auto p = _mm_add_pd (_mm_mul_pd (_mm_set1_pd (0x1.ec70a6ca7baddp-2), r), _mm_set1_pd (-0x1.7154748bef6c8p-1));
    const auto r4 = _mm_mul_pd (r2, r2);
    auto q = _mm_add_pd (_mm_mul_pd (_mm_set1_pd (0x1.71547652ab82bp0), r), y0);
    q = _mm_add_pd (_mm_mul_pd (p, r2), q);
    y = _mm_add_pd (_mm_mul_pd (y, r4), q);
    return y;
}

// 2^x for two doubles with |x| < 126, rounded to float in the two low lanes.
inline __m128 exp2Pair (__m128d x) noexcept
{
    // x = k/32 + r with |r| <= 1/64; 2^x = 2^(k/32) 2^r.
    const auto shift = _mm_set1_pd (0x1.8p+52 / 32.0);
    const auto shifted = _mm_add_pd (x, shift);
    const auto r = _mm_sub_pd (x, _mm_sub_pd (shifted, shift));

    const auto ki = _mm_castpd_si128 (shifted);
    const auto j0 = _mm_cvtsi128_si32 (ki) & 31;
    const auto j1 = _mm_cvtsi128_si32 (_mm_srli_si128 (ki, 8)) & 31;
    const auto s = _mm_add_epi64 (_mm_set_epi64x ((long long) exp2Table[j1], (long long) exp2Table[j0]), _mm_slli_epi64 (ki, 47));

    const auto z = _mm_add_pd (_mm_mul_pd (_mm_set1_pd (0x1.c6af84b912394p-5), r), _mm_set1_pd (0x1.ebfce50fac4f3p-3));
    const auto r2 = _mm_mul_pd (r, r);
    auto p = _mm_add_pd (_mm_mul_pd (_mm_set1_pd (0x1.62e42ff0c52d6p-1), r), _mm_set1_pd (1.0));
    p = _mm_add_pd (_mm_mul_pd (z, r2), p);
    return _mm_cvtpd_ps (_mm_mul_pd (p, _mm_castsi128_pd (s)));
}
} // namespace detail

// powf (q, power) for four positive normal q with |power log2 q| < 126.
inline __m128 powFour (__m128 q, float power) noexcept
{
    const auto ix = _mm_castps_si128 (q);
    const auto tmp = _mm_sub_epi32 (ix, _mm_set1_epi32 (0x3f330000));
    const auto top = _mm_and_si128 (tmp, _mm_set1_epi32 ((int) 0xff800000));
    const auto z = _mm_castsi128_ps (_mm_sub_epi32 (ix, top));
    const auto k = _mm_srai_epi32 (top, 23);
    alignas (16) int32_t index[4];
    _mm_store_si128 ((__m128i*) index, _mm_and_si128 (_mm_srli_epi32 (tmp, 19), _mm_set1_epi32 (15)));

    const auto& t = detail::log2Table;
    const auto powerd = _mm_set1_pd ((double) power);
    const auto low = detail::exp2Pair (_mm_mul_pd (detail::log2Pair (z, k, t[index[0]], t[index[1]]), powerd));
    const auto high = detail::exp2Pair (_mm_mul_pd (detail::log2Pair (_mm_movehl_ps (z, z), _mm_shuffle_epi32 (k, 0xee), t[index[2]], t[index[3]]), powerd));
    return _mm_movelh_ps (low, high);
}
} // namespace deRoomMath
#endif
