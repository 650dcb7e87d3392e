/*
 * Refines a coarse F0 contour frame by frame. Each voiced frame is windowed with a Blackman-type
 * window spanning about one and a half periods on each side. One forward transform is run twice,
 * with the window and with its derivative, to get the instantaneous frequency at harmonic bins.
 * meanF0 first estimates with two harmonics and rejects implausible values, then repeats with six
 * harmonics seeded from that estimate. refineF0StoneMask reuses transforms per thread, keyed by
 * size, while stoneMaskMeanF0 builds and releases a one-off transform.
 */
#include "vocoder/StoneMask.h"

#include "vocoder/FftWorkRecords.h"
#include "vocoder/SignalRoutines.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace vocoder
{
namespace
{
static constexpr double lowestF0 = 40.0;        // Hz; at or below it a frame is unvoiced
static constexpr double highestF0Divisor = 12.0; // F0 above fs / 12 is unvoiced
static constexpr double allowedChange = 0.2;     // a refinement may move F0 by 20 % at most

// Transform records by size, kept per thread so frames of equal window size, in this
// call and the next, share one. Every use writes the whole input array.
struct TransformCache
{
    // Records are held through unique_ptr, so references returned by get stay valid when the
    // vector grows.
    std::vector<std::unique_ptr<ForwardRealTransform>> records;

    ForwardRealTransform& get (int fftSize)
    {
        for (auto& r : records)
            if (r->fftSize == fftSize)
                return *r;

        // A new size is appended. Records are never removed, so the cache keeps one per distinct
        // size used on this thread.
        records.push_back (std::make_unique<ForwardRealTransform>());
        initForwardRealTransform (fftSize, *records.back());
        return *records.back();
    }

    ~TransformCache()
    {
        for (auto& r : records)
            releaseForwardRealTransform (*r);
    }
};

void stoneMaskSpectra (const double* x, int xLength, const std::vector<int>& rawIndex, const std::vector<double>& window,
                       ForwardRealTransform& transform, std::vector<ComplexValue>& spectrum)
{
    const int n = (int) rawIndex.size();
    const int fftSize = transform.fftSize;

    for (int j = 0; j < n; ++j)
    {
        // Indices are 1-based, hence the -1. Clamping makes segments that run past either end of
        // the signal repeat the edge sample.
        const int p = std::clamp (rawIndex[(size_t) j] - 1, 0, xLength - 1);
        transform.waveform[(size_t) j] = x[p] * window[(size_t) j];
    }

    // Zero padding up to fftSize assumes the segment is no longer than the transform.
    std::fill (transform.waveform.begin() + n, transform.waveform.end(), 0.0);
    executePlan (transform.forwardPlan);
    std::copy (transform.spectrum.begin(), transform.spectrum.begin() + fftSize / 2 + 1, spectrum.begin());
}

double meanF0 (const double* x, int xLength, int fs, double currentPosition, double initialF0, ForwardRealTransform& transform,
               double windowSeconds, const std::vector<double>& baseTime)
{
    const int n = (int) baseTime.size();
    const int fftSize = transform.fftSize;
    std::vector<int> rawIndex ((size_t) n);
    std::vector<double> window ((size_t) n);
    std::vector<double> derivative ((size_t) n);

    for (int j = 0; j < n; ++j)
    {
        rawIndex[(size_t) j] = roundHalfAway ((currentPosition + baseTime[(size_t) j]) * fs);
        // d is the time of the sample actually read, relative to the frame centre, so the window
        // follows the rounded sample grid.
        const double d = (rawIndex[(size_t) j] - 1.0) / fs - currentPosition;
        // The second cosine's angle is exactly twice the first (scaling by 2 is exact), so
        // cos(2a) = 2 cos^2(a) - 1 gives it up to rounding without a second cos call.
        const double c = std::cos (6.283185307179586 * d / windowSeconds);
        window[(size_t) j] = 0.5 * c + 0.42 + 0.08 * (2.0 * c * c - 1.0);
    }

    // A central difference of the window, with zeros assumed beyond both ends, gives the
    // derivative window.
    derivative[0] = -0.5 * window[1];

    for (int j = 1; j < n - 1; ++j)
        derivative[(size_t) j] = -0.5 * (window[(size_t) j + 1] - window[(size_t) j - 1]);

    derivative[(size_t) n - 1] = 0.5 * window[(size_t) n - 2];

    std::vector<ComplexValue> main ((size_t) fftSize / 2 + 1), diff ((size_t) fftSize / 2 + 1);
    stoneMaskSpectra (x, xLength, rawIndex, window, transform, main);
    stoneMaskSpectra (x, xLength, rawIndex, derivative, transform, diff);

    std::vector<double> numeratorI ((size_t) fftSize / 2 + 1), power ((size_t) fftSize / 2 + 1);

    for (size_t k = 0; k < main.size(); ++k)
    {
        // The imaginary part of conj(main) times diff. Divided by the power, it gives the
        // frequency offset from the bin centre.
        numeratorI[k] = main[k].re * diff[k].im - diff[k].re * main[k].im;
        power[k] = main[k].re * main[k].re + main[k].im * main[k].im;
    }

    const double tentative = stoneMaskHarmonicF0 (power.data(), numeratorI.data(), fftSize, fs, initialF0, 2);

    // A two-harmonic estimate that is not positive, or that exceeds twice the coarse F0, makes the
    // frame 0.
    if (tentative <= 0.0 || tentative > initialF0 * 2.0)
        return 0.0;

    return stoneMaskHarmonicF0 (power.data(), numeratorI.data(), fftSize, fs, tentative, 6);
}
} // namespace

double stoneMaskMeanF0 (const double* x, int32_t xLength, int32_t fs, double currentPosition, double initialF0, int32_t fftSize,
                        double windowSeconds, const double* baseTime, int32_t baseTimeLength)
{
    // Fewer than two offsets would leave the derivative window without a neighbour.
    if (xLength <= 0 || baseTimeLength < 2)
        return 0.0;

    ForwardRealTransform transform;
    initForwardRealTransform (fftSize, transform);
    const double result = meanF0 (x, xLength, fs, currentPosition, initialF0, transform, windowSeconds,
                                  std::vector<double> (baseTime, baseTime + baseTimeLength));
    releaseForwardRealTransform (transform);
    return result;
}

double stoneMaskHarmonicF0 (const double* powerSpectrum, const double* numeratorI, int32_t fftSize, int32_t fs, double f0,
                            int32_t harmonicCount)
{
    double weightedFrequency = 0.0;
    double weights = 0.0;

    for (int h = 1; h <= harmonicCount; ++h)
    {
        // Harmonic h uses the rounded bin of h*f0, capped at Nyquist. Example: fs 16000, fftSize
        // 1024 and f0 200 give bins 13 (12.8) and 26 (25.6).
        const int k = std::min (roundHalfAway (h * (fftSize * f0 / fs)), fftSize / 2);
        // An empty bin contributes frequency 0 rather than dividing by zero.
        const double instantaneous = powerSpectrum[k] == 0.0
                                         ? 0.0
                                         : numeratorI[k] / powerSpectrum[k] * fs * 0.5 / 3.141592653589793
                                               + (double) k * fs / fftSize;
        const double amplitude = std::sqrt (powerSpectrum[k]);
        weightedFrequency += amplitude * instantaneous;
        // Weights sum amplitude times h, so the result is an amplitude-weighted mean of each
        // harmonic's frequency divided by its number.
        weights += amplitude * h;
    }

    // The small constant makes an all-zero spectrum give 0 instead of dividing by zero.
    return weightedFrequency / (weights + 1.0e-12);
}

void refineF0StoneMask (const double* x, int32_t xLength, int32_t fs, const double* framePositions, const double* f0,
                        int32_t frameCount, double* refinedF0)
{
    // The cache is per thread, so concurrent calls never share a plan's work array.
    thread_local TransformCache transforms;

    for (int i = 0; i < frameCount; ++i)
    {
        const double f = f0[i];

        // Example: at fs 48000, frames above 4000 Hz are unvoiced.
        if (f <= lowestF0 || f > fs / highestF0Divisor)
        {
            refinedF0[i] = 0.0;
            continue;
        }

        // No samples to measure: the coarse value stands, as on digital silence.
        if (xLength <= 0)
        {
            refinedF0[i] = f;
            continue;
        }

        // half is 1.5 periods in samples, plus one. Example: fs 16000 and f 200 give half 121 and
        // n 243.
        const int half = (int) (fs * 1.5 / f + 1.0);
        const int n = 2 * half + 1;
        const double windowSeconds = (2.0 * half + 1.0) / fs;
        std::vector<double> baseTime ((size_t) n);

        for (int j = 0; j < n; ++j)
            baseTime[(size_t) j] = (double) (j - half) / fs;

        // The size is 2^(trunc(log2 n) + 2), at least twice the window: 243 gives 2^9 = 512.
        const int fftSize = (int) std::pow (2.0, (double) (int) (std::log (2.0 * half + 1.0) / 0.6931471805599453) + 2.0);
        const double m = meanF0 (x, xLength, fs, framePositions[i], f, transforms.get (fftSize), windowSeconds, baseTime);
        // Example: coarse 200 Hz and measured 250 Hz differ by 50, which exceeds 40, so 200 Hz is
        // kept.
        refinedF0[i] = std::abs (m - f) > f * allowedChange ? f : m;
    }
}
} // namespace vocoder
