/*
 * Computes mean power and flatness over bin ranges of a magnitude spectrum, plus two frequency
 * helpers. Each range skips bin 0, stays inside the spectrum and divides by the number of bins it
 * covers.
 */
#include "gui/sections/SibilanceBands.h"

#include <algorithm>
#include <cmath>

namespace sibilance
{
namespace
{
// Negative and NaN magnitudes give a power of 0.
float power (float m) { return m > 0.0f ? m * m : 0.0f; }
// Counts below 2 divide by 1, so an empty range returns its sum of 0.
float meanOf (double sum, int count) { return static_cast<float> (sum / (count >= 2 ? count : 1)); }
} // namespace

float Spectrum::bandMeanSquare (int a, int b) const
{
    const int lo = std::clamp (a, 1, std::max (size - 1, 1));
    // When b is below a, the range shrinks to the single bin a.
    const int hi = std::clamp (b, lo, std::max (size - 1, lo));
    double sum = 0.0;
    for (int k = lo; k <= hi && k < size; ++k)
        sum += power (magnitudes[k]);
    return meanOf (sum, hi - lo + 1);
}

float Spectrum::localMeanSquare (int i, int r) const
{
    const int lo = std::max (1, i - r);
    // Near either end the window is cut, and the mean covers only the bins actually summed.
    const int hi = std::min (i + r, size - 1);
    double sum = 0.0;
    for (int k = lo; k <= hi; ++k)
        sum += power (magnitudes[k]);
    return meanOf (sum, hi - lo + 1);
}

float Spectrum::ringMeanSquare (int i, int inner, int outer) const
{
    const int lo = std::max (1, i - outer);
    const int hi = std::min (i + outer, size - 1);
    double sum = 0.0;
    int count = 0;
    for (int k = lo; k <= hi; ++k)
    {
        // Skips the inner core. For i = 100, inner 2 and outer 6, bins 94..97 and 103..106 are
        // summed, 8 bins in all.
        if (std::abs (k - i) <= inner)
            continue;
        sum += power (magnitudes[k]);
        ++count;
    }
    return meanOf (sum, count);
}

float Spectrum::spectralFlatness (int a, int b) const
{
    const int lo = std::clamp (a, 1, std::max (size - 1, 1));
    const int hi = std::clamp (b, lo, std::max (size - 1, lo));
    double logSum = 0.0, sum = 0.0;
    int count = 0;
    for (int k = lo; k <= hi && k < size; ++k)
    {
        // The 1e-12 keeps the log finite for silent bins. Equal powers give 1, and one spike among
        // near-silent bins tends toward 0.
        const double p = power (magnitudes[k]) + 1.0e-12;
        logSum += std::log (p);
        sum += p;
        ++count;
    }
    if (count == 0)
        return 0.0f;
    const auto flatness = std::exp (logSum / count) / (sum / count);
    return std::clamp (static_cast<float> (flatness), 0.0f, 1.0f);
}

int binForFrequency (float hz, float binHz, int n)
{
    if (binHz <= 0.0f)
        return 1;
    // Rounds to the nearest bin. At 10.77 Hz per bin, 6500 Hz maps to bin 604.
    return std::clamp (static_cast<int> (std::lround (hz / binHz)), 1, std::max (n - 1, 1));
}

float geometricBlend (float a, float b, float t)
{
    const auto la = std::log (std::max (a, 1.0f));
    const auto lb = std::log (std::max (b, 1.0f));
    // Interpolates the logarithms, so 1000 and 4000 at t = 0.5 give 2000.
    return std::exp (la + (lb - la) * std::clamp (t, 0.0f, 1.0f));
}
} // namespace sibilance
