#pragma once

#if defined(__SSE2__) || defined(_M_X64)
 #include <emmintrin.h>
 #define KD_SUM_OF_SQUARES_SSE2 1
#else
 #define KD_SUM_OF_SQUARES_SSE2 0
#endif

// The sum of the squares of n floats, each squared in double. The SSE2 path
// keeps four partial sums (two samples per double lane, two accumulators), so
// the adds do not wait on each other; the order of the terms differs from a
// plain loop by double rounding only. A non-finite sample makes the sum
// non-finite.
inline double sumOfSquares (const float* data, int n) noexcept
{
    double sum = 0.0;
    int i = 0;

#if KD_SUM_OF_SQUARES_SSE2
    auto first = _mm_setzero_pd(), second = _mm_setzero_pd();

    for (; i + 4 <= n; i += 4)
    {
        const auto v = _mm_loadu_ps (data + i);
        const auto low = _mm_cvtps_pd (v), high = _mm_cvtps_pd (_mm_movehl_ps (v, v));
        first = _mm_add_pd (first, _mm_mul_pd (low, low));
        second = _mm_add_pd (second, _mm_mul_pd (high, high));
    }

    const auto both = _mm_add_pd (first, second);
    sum = _mm_cvtsd_f64 (_mm_add_sd (both, _mm_unpackhi_pd (both, both)));
#endif

    for (; i < n; ++i)
        sum += (double) data[i] * data[i];

    return sum;
}
