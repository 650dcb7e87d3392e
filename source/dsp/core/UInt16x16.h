#pragma once

#include "dsp/core/UInt16x8.h"

#include <cstdint>

// Sixteen unsigned 16-bit lanes in an AVX2 register: four 32-bit pixels with
// each 8-bit channel widened to 16 bits, the twin of UInt16x8 at twice its
// width. The plug-in is built for every x86-64 processor, so code that uses
// it is compiled for AVX2 on its own (each function that does carries
// KD_AVX2_FUNCTION) and called only where available() says the processor
// has AVX2; everywhere else UInt16x8 does the same work. It exists where
// KD_SIMD is on and the compiler can target AVX2 per function
// (KD_UINT16X16_AVX2).
//
// Its register is two halves of eight lanes, and the widening and narrowing
// work within each half, as AVX2's byte unpacking does: of eight pixels, low
// holds pixels 0, 1, 4 and 5 and high pixels 2, 3, 6 and 7, and narrowing
// puts them back in order. Arithmetic that treats each pixel alike does not
// see the order.
#if KD_UINT16X8_SSE2 && (defined(__GNUC__) || defined(__clang__)) && (defined(__x86_64__) || defined(__i386__))
 #include <immintrin.h>
 #define KD_UINT16X16_AVX2 1
 #define KD_AVX2_FUNCTION __attribute__ ((target ("avx2")))
#else
 #define KD_UINT16X16_AVX2 0
#endif

#if KD_UINT16X16_AVX2
namespace dspcore
{
struct UInt16x16
{
    static constexpr int lanes = 16;

    // Whether this processor runs AVX2 (asked once).
    static bool available() noexcept
    {
        static const bool hasAvx2 = __builtin_cpu_supports ("avx2") != 0;
        return hasAvx2;
    }

    KD_AVX2_FUNCTION static UInt16x16 splat (std::uint16_t value) noexcept { return { _mm256_set1_epi16 ((short) value) }; }

    // Thirty-two bytes (eight pixels) from source, widened: pixels 0, 1, 4, 5
    // into low and 2, 3, 6, 7 into high.
    KD_AVX2_FUNCTION static void widenThirtyTwoBytes (const void* source, UInt16x16& low, UInt16x16& high) noexcept
    {
        const auto bytes = _mm256_loadu_si256 (static_cast<const __m256i*> (source));
        low.v = _mm256_unpacklo_epi8 (bytes, _mm256_setzero_si256());
        high.v = _mm256_unpackhi_epi8 (bytes, _mm256_setzero_si256());
    }

    // low and high narrowed back to thirty-two bytes in order at
    // destination, each lane clamped to 255. Every lane must be below 0x8000.
    KD_AVX2_FUNCTION static void narrowThirtyTwoBytesSaturated (void* destination, UInt16x16 low, UInt16x16 high) noexcept
    {
        _mm256_storeu_si256 (static_cast<__m256i*> (destination), _mm256_packus_epi16 (low.v, high.v));
    }

    // The four bytes of pixel widened to four lanes, in every group of four.
    KD_AVX2_FUNCTION static UInt16x16 widenRepeatedPixel (std::uint32_t pixel) noexcept
    {
        return { _mm256_unpacklo_epi8 (_mm256_set1_epi32 ((int) pixel), _mm256_setzero_si256()) };
    }

    // Whether all thirty-two bytes at source are zero.
    KD_AVX2_FUNCTION static bool thirtyTwoBytesAreZero (const void* source) noexcept
    {
        const auto bytes = _mm256_loadu_si256 (static_cast<const __m256i*> (source));
        return _mm256_testz_si256 (bytes, bytes) != 0;
    }

    KD_AVX2_FUNCTION std::uint16_t get (int lane) const noexcept
    {
        alignas (32) std::uint16_t values[16];
        _mm256_store_si256 (reinterpret_cast<__m256i*> (values), v);
        return values[lane];
    }

    // (a * b) >> 8 in each lane; a * b must fit in 16 bits.
    KD_AVX2_FUNCTION static UInt16x16 multiplyShift8 (UInt16x16 a, UInt16x16 b) noexcept
    {
        return { _mm256_srli_epi16 (_mm256_mullo_epi16 (a.v, b.v), 8) };
    }

    // The fourth lane of each group of four (a widened pixel's alpha) spread
    // over its group.
    KD_AVX2_FUNCTION UInt16x16 spreadFourthLanes() const noexcept
    {
        return { _mm256_shufflehi_epi16 (_mm256_shufflelo_epi16 (v, _MM_SHUFFLE (3, 3, 3, 3)), _MM_SHUFFLE (3, 3, 3, 3)) };
    }

    KD_AVX2_FUNCTION friend UInt16x16 operator+ (UInt16x16 a, UInt16x16 b) noexcept { return { _mm256_add_epi16 (a.v, b.v) }; }
    KD_AVX2_FUNCTION friend UInt16x16 operator- (UInt16x16 a, UInt16x16 b) noexcept { return { _mm256_sub_epi16 (a.v, b.v) }; }

    __m256i v;
};
} // namespace dspcore
#endif
