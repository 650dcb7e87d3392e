#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

// Eight unsigned 16-bit lanes: two 32-bit pixels with each 8-bit channel
// widened to 16 bits, so channel arithmetic with 8 bits of headroom runs on
// both at once. KD_SIMD (a CMake switch, on by default) picks the SSE2
// register; with it off, or on a target without SSE2, the same type is a
// plain array with the same operations and the same results bit for bit.
#if KD_SIMD && (defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2))
 #include <emmintrin.h>
 #define KD_UINT16X8_SSE2 1
#else
 #define KD_UINT16X8_SSE2 0
#endif

namespace dspcore
{
struct UInt16x8
{
    static constexpr int lanes = 8;

    // Every lane set to value.
    static UInt16x8 splat (std::uint16_t value) noexcept;
    // Eight bytes (two pixels) from source, each widened to a lane.
    static UInt16x8 widenBytes (const void* source) noexcept;
    // The lanes narrowed to eight bytes at destination, each clamped to 255.
    void narrowBytesSaturated (void* destination) const noexcept;
    // The same where every lane is below 0x8000 (a sum of two widened
    // channels is), which spares the clamp of larger lanes.
    void narrowSmallLanesSaturated (void* destination) const noexcept;
    // Sixteen bytes (four pixels) from source: the first eight widened into
    // low, the last eight into high.
    static void widenSixteenBytes (const void* source, UInt16x8& low, UInt16x8& high) noexcept;
    // low then high narrowed to sixteen bytes at destination, each lane
    // clamped to 255. Every lane must be below 0x8000 (a sum of two widened
    // channels is), which spares the clamp of larger lanes.
    static void narrowSixteenBytesSaturated (void* destination, UInt16x8 low, UInt16x8 high) noexcept;

    std::uint16_t get (int lane) const noexcept;

    // (a * b) >> 8 in each lane; a * b must fit in 16 bits.
    static UInt16x8 multiplyShift8 (UInt16x8 a, UInt16x8 b) noexcept;
    // Lanes 3 and 7 (the alpha of two widened pixels) spread over their
    // group of four.
    UInt16x8 spreadFourthLanes() const noexcept;

    // Lanes 0..3 set to low, lanes 4..7 to high.
    static UInt16x8 halves (std::uint16_t low, std::uint16_t high) noexcept;
    // a * b in each lane, its low 16 bits.
    static UInt16x8 multiplyLow (UInt16x8 a, UInt16x8 b) noexcept;
    // The two halves of a added lane by lane into lanes 0..3, and those of b
    // into lanes 4..7.
    static UInt16x8 sumHalves (UInt16x8 a, UInt16x8 b) noexcept;
    // Four bytes, byte i (in memory order) the lanes i and i + 4 weighed and
    // rounded: (v[i] * w[i] + v[i + 4] * w[i + 4] + 0x8000) >> 16, which
    // must fit in a byte (sums of 32 bits, so no lane overflows).
    std::uint32_t weighHalves (UInt16x8 weights) const noexcept;

    friend UInt16x8 operator+ (UInt16x8 a, UInt16x8 b) noexcept;
    friend UInt16x8 operator- (UInt16x8 a, UInt16x8 b) noexcept;

#if KD_UINT16X8_SSE2
    __m128i v;
#else
    std::uint16_t v[8];
#endif
};

#if KD_UINT16X8_SSE2
inline UInt16x8 UInt16x8::splat (std::uint16_t value) noexcept { return { _mm_set1_epi16 ((short) value) }; }

inline UInt16x8 UInt16x8::widenBytes (const void* source) noexcept
{
    return { _mm_unpacklo_epi8 (_mm_loadl_epi64 (static_cast<const __m128i*> (source)), _mm_setzero_si128()) };
}

inline void UInt16x8::narrowBytesSaturated (void* destination) const noexcept
{
    // The packing saturates signed lanes, so lanes of 0x8000 and above
    // would narrow to 0: every lane above 255 becomes 255 first.
    const auto small = _mm_cmpeq_epi16 (_mm_srli_epi16 (v, 8), _mm_setzero_si128());
    const auto limited = _mm_or_si128 (_mm_and_si128 (v, small), _mm_andnot_si128 (small, _mm_set1_epi16 (255)));
    _mm_storel_epi64 (static_cast<__m128i*> (destination), _mm_packus_epi16 (limited, limited));
}

inline void UInt16x8::narrowSmallLanesSaturated (void* destination) const noexcept
{
    _mm_storel_epi64 (static_cast<__m128i*> (destination), _mm_packus_epi16 (v, v));
}

inline void UInt16x8::widenSixteenBytes (const void* source, UInt16x8& low, UInt16x8& high) noexcept
{
    const auto bytes = _mm_loadu_si128 (static_cast<const __m128i*> (source));
    low.v = _mm_unpacklo_epi8 (bytes, _mm_setzero_si128());
    high.v = _mm_unpackhi_epi8 (bytes, _mm_setzero_si128());
}

inline void UInt16x8::narrowSixteenBytesSaturated (void* destination, UInt16x8 low, UInt16x8 high) noexcept
{
    _mm_storeu_si128 (static_cast<__m128i*> (destination), _mm_packus_epi16 (low.v, high.v));
}

inline std::uint16_t UInt16x8::get (int lane) const noexcept
{
    alignas (16) std::uint16_t values[8];
    _mm_store_si128 (reinterpret_cast<__m128i*> (values), v);
    return values[lane];
}

inline UInt16x8 UInt16x8::multiplyShift8 (UInt16x8 a, UInt16x8 b) noexcept
{
    return { _mm_srli_epi16 (_mm_mullo_epi16 (a.v, b.v), 8) };
}

inline UInt16x8 UInt16x8::spreadFourthLanes() const noexcept
{
    return { _mm_shufflehi_epi16 (_mm_shufflelo_epi16 (v, _MM_SHUFFLE (3, 3, 3, 3)), _MM_SHUFFLE (3, 3, 3, 3)) };
}

inline UInt16x8 UInt16x8::halves (std::uint16_t low, std::uint16_t high) noexcept
{
    return { _mm_unpacklo_epi64 (_mm_set1_epi16 ((short) low), _mm_set1_epi16 ((short) high)) };
}

inline UInt16x8 UInt16x8::multiplyLow (UInt16x8 a, UInt16x8 b) noexcept { return { _mm_mullo_epi16 (a.v, b.v) }; }

inline UInt16x8 UInt16x8::sumHalves (UInt16x8 a, UInt16x8 b) noexcept
{
    return { _mm_add_epi16 (_mm_unpacklo_epi64 (a.v, b.v), _mm_unpackhi_epi64 (a.v, b.v)) };
}

inline std::uint32_t UInt16x8::weighHalves (UInt16x8 weights) const noexcept
{
    const auto low = _mm_mullo_epi16 (v, weights.v), high = _mm_mulhi_epu16 (v, weights.v);
    const auto products = _mm_add_epi32 (_mm_unpacklo_epi16 (low, high), _mm_unpackhi_epi16 (low, high));
    const auto rounded = _mm_srli_epi32 (_mm_add_epi32 (products, _mm_set1_epi32 (0x8000)), 16);
    const auto words = _mm_packs_epi32 (rounded, rounded);
    return (std::uint32_t) _mm_cvtsi128_si32 (_mm_packus_epi16 (words, words));
}

inline UInt16x8 operator+ (UInt16x8 a, UInt16x8 b) noexcept { return { _mm_add_epi16 (a.v, b.v) }; }
inline UInt16x8 operator- (UInt16x8 a, UInt16x8 b) noexcept { return { _mm_sub_epi16 (a.v, b.v) }; }
#else
inline UInt16x8 UInt16x8::splat (std::uint16_t value) noexcept
{
    UInt16x8 r;
    std::fill (r.v, r.v + 8, value);
    return r;
}

inline UInt16x8 UInt16x8::widenBytes (const void* source) noexcept
{
    std::uint8_t bytes[8];
    std::memcpy (bytes, source, 8);
    UInt16x8 r;
    for (int i = 0; i < 8; ++i)
        r.v[i] = bytes[i];
    return r;
}

inline void UInt16x8::narrowBytesSaturated (void* destination) const noexcept
{
    std::uint8_t bytes[8];
    for (int i = 0; i < 8; ++i)
        bytes[i] = (std::uint8_t) std::min<unsigned> (v[i], 255u);
    std::memcpy (destination, bytes, 8);
}

inline void UInt16x8::narrowSmallLanesSaturated (void* destination) const noexcept { narrowBytesSaturated (destination); }

inline void UInt16x8::widenSixteenBytes (const void* source, UInt16x8& low, UInt16x8& high) noexcept
{
    low = widenBytes (source);
    high = widenBytes (static_cast<const std::uint8_t*> (source) + 8);
}

inline void UInt16x8::narrowSixteenBytesSaturated (void* destination, UInt16x8 low, UInt16x8 high) noexcept
{
    low.narrowBytesSaturated (destination);
    high.narrowBytesSaturated (static_cast<std::uint8_t*> (destination) + 8);
}

inline std::uint16_t UInt16x8::get (int lane) const noexcept { return v[lane]; }

inline UInt16x8 UInt16x8::multiplyShift8 (UInt16x8 a, UInt16x8 b) noexcept
{
    UInt16x8 r;
    for (int i = 0; i < 8; ++i)
        r.v[i] = (std::uint16_t) ((std::uint16_t) (a.v[i] * b.v[i]) >> 8);
    return r;
}

inline UInt16x8 UInt16x8::spreadFourthLanes() const noexcept
{
    UInt16x8 r;
    for (int i = 0; i < 8; ++i)
        r.v[i] = v[(i & 4) + 3];
    return r;
}

inline UInt16x8 UInt16x8::halves (std::uint16_t low, std::uint16_t high) noexcept
{
    UInt16x8 r;
    for (int i = 0; i < 8; ++i)
        r.v[i] = i < 4 ? low : high;
    return r;
}

inline UInt16x8 UInt16x8::multiplyLow (UInt16x8 a, UInt16x8 b) noexcept
{
    UInt16x8 r;
    for (int i = 0; i < 8; ++i)
        r.v[i] = (std::uint16_t) ((unsigned) a.v[i] * b.v[i]);
    return r;
}

inline UInt16x8 UInt16x8::sumHalves (UInt16x8 a, UInt16x8 b) noexcept
{
    UInt16x8 r;
    for (int i = 0; i < 4; ++i)
    {
        r.v[i] = (std::uint16_t) (a.v[i] + a.v[i + 4]);
        r.v[i + 4] = (std::uint16_t) (b.v[i] + b.v[i + 4]);
    }
    return r;
}

inline std::uint32_t UInt16x8::weighHalves (UInt16x8 weights) const noexcept
{
    std::uint8_t bytes[4];
    for (int i = 0; i < 4; ++i)
        bytes[i] = (std::uint8_t) (((std::uint32_t) v[i] * weights.v[i] + (std::uint32_t) v[i + 4] * weights.v[i + 4] + 0x8000u) >> 16);
    std::uint32_t result;
    std::memcpy (&result, bytes, 4);
    return result;
}

inline UInt16x8 operator+ (UInt16x8 a, UInt16x8 b) noexcept
{
    UInt16x8 r;
    for (int i = 0; i < 8; ++i)
        r.v[i] = (std::uint16_t) (a.v[i] + b.v[i]);
    return r;
}

inline UInt16x8 operator- (UInt16x8 a, UInt16x8 b) noexcept
{
    UInt16x8 r;
    for (int i = 0; i < 8; ++i)
        r.v[i] = (std::uint16_t) (a.v[i] - b.v[i]);
    return r;
}
#endif
} // namespace dspcore
