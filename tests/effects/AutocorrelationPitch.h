#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

namespace testpitch
{
// The period between 2 and 20 ms of x[0 .. length + 20 ms) by normalised
// autocorrelation, as a frequency: the first peak scoring within 10 % of the
// best, so multiples of the period (which score about as well on a vocoded,
// slightly noisy voice) lose.
inline double dominantPitch (const float* x, int length, double rate)
{
    const auto minLag = (int) (rate / 500.0), maxLag = (int) (rate / 50.0);
    std::vector<double> scores ((size_t) (maxLag + 1), 0.0);
    for (int lag = minLag; lag <= maxLag; ++lag)
    {
        double dot = 0.0, e0 = 0.0, e1 = 0.0;
        for (int i = 0; i < length; ++i)
        {
            dot += (double) x[i] * x[i + lag];
            e0 += (double) x[i] * x[i];
            e1 += (double) x[i + lag] * x[i + lag];
        }
        scores[(size_t) lag] = dot / std::sqrt (e0 * e1 + 1e-30);
    }

    const auto best = *std::max_element (scores.begin(), scores.end());
    int lag = minLag;
    while (scores[(size_t) lag] < 0.9 * best)
        ++lag;
    while (lag < maxLag && scores[(size_t) lag + 1] > scores[(size_t) lag])
        ++lag;
    return rate / lag;
}
} // namespace testpitch
