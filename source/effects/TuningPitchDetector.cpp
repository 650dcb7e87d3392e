// The tuning module's pitch detector: a normalised difference function (YIN)
// over the last frameSize samples of the mono capture, with silence and noise
// gates, parabolic refinement of the period and smoothed pitch and confidence.
#include "effects/TuningModule.h"

#include "dsp/core/PackedPowerSpectrum.h"
#include "dsp/core/SumOfSquares.h"

#include <algorithm>
#include <cmath>

namespace
{
// Time-domain difference d(tau) = sum (x[i - tau] - x[i])^2, four partial sums
// so the loop need not wait on one accumulator.
double differenceAt (const float* x, int size, int tau) noexcept
{
    double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
    int i = tau;
    for (; i + 3 < size; i += 4)
    {
        const double a = x[i - tau] - x[i], b = x[i + 1 - tau] - x[i + 1];
        const double c = x[i + 2 - tau] - x[i + 2], d = x[i + 3 - tau] - x[i + 3];
        s0 += a * a;
        s1 += b * b;
        s2 += c * c;
        s3 += d * d;
    }
    for (; i < size; ++i)
    {
        const double a = x[i - tau] - x[i];
        s0 += a * a;
    }
    return (s0 + s1) + (s2 + s3);
}

// running[0] = 0, running[i + 1] = the energy of x[0 .. i]; returns the total.
// Four values at a time are summed among themselves first, so the carried
// total waits on one addition per four samples rather than one per sample.
double runningEnergy (const float* x, int size, double* running) noexcept
{
    double carried = 0.0;
    running[0] = 0.0;
    int i = 0;
    for (; i + 3 < size; i += 4)
    {
        const double s0 = (double) x[i] * x[i];
        const double s1 = s0 + (double) x[i + 1] * x[i + 1];
        const double s2 = s1 + (double) x[i + 2] * x[i + 2];
        const double s3 = s2 + (double) x[i + 3] * x[i + 3];
        running[i + 1] = carried + s0;
        running[i + 2] = carried + s1;
        running[i + 3] = carried + s2;
        running[i + 4] = carried += s3;
    }
    for (; i < size; ++i)
        running[i + 1] = carried += (double) x[i] * x[i];
    return carried;
}

// Adjacent pairs whose signs differ (a sample counts as non-negative when >= 0).
int zeroCrossings (const float* x, int size) noexcept
{
    int crossings = 0;
    for (int i = 1; i < size; ++i)
        crossings += (x[i] >= 0.0f) != (x[i - 1] >= 0.0f) ? 1 : 0;
    return crossings;
}
} // namespace

TuningModule::LagRange TuningModule::lagRangeFor (double rate, int size) noexcept
{
    LagRange range;
    range.minLag = std::min (std::max ((int) std::floor (rate / 900.0), 2), size - 2);
    const auto h = (int) std::ceil (rate / 70.0);
    range.maxLag = h < range.minLag + 1 ? range.minLag + 1 : std::min (h, size / 2);
    return range;
}

void TuningModule::setUnvoiced (float decay) noexcept
{
    confidence *= decay;
    if (confidence < 0.08f)
        pitchHz = 0.0f;
}

void TuningModule::buildDifference (int maxLag)
{
    const auto* x = analysisFrame.data();
    const auto size = frameSize;
    auto* d = differenceBuffer.data();
    d[0] = 1.0f;

    if (! useFftDifference)
    {
        for (int tau = 1; tau <= maxLag; ++tau)
            d[tau] = (float) differenceAt (x, size, tau);
        return;
    }

    // The autocorrelation r of the frame through real transforms: the frame is
    // packed two samples to a complex value (zero past its end), transformed at
    // half length, turned into its packed power spectrum and transformed back.
    // Entry j of the result holds fftSize r(2j) and fftSize r(2j + 1); only the
    // entries up to maxLag / 2 are computed.
    const auto half = fftSize / 2;
    auto* packed = fftBufferA.data();
    for (int j = 0; j < size / 2; ++j)
        packed[j] = { (double) x[2 * j], (double) x[2 * j + 1] };
    if (size % 2 != 0)
        packed[size / 2] = { (double) x[size - 1], 0.0 };

    fft.forward (packed, fftBufferB.data(), (size + 1) / 2);
    dspcore::packedPowerSpectrum (fftBufferB.data(), half, fft.realTwiddles());
    fft.inverse (fftBufferB.data(), packed, maxLag / 2 + 1);

    const auto scale = 1.0 / fftSize;
    const auto* energy = cumulativeEnergy.data();
    const auto total = energy[size];
    const auto differenceFor = [&] (int tau, double product)
    {
        const auto value = total - energy[tau] + energy[size - tau] - 2.0 * (product * scale);
        return (float) std::max (0.0, value);
    };
    for (int j = 0; 2 * j <= maxLag; ++j)
    {
        if (j > 0)
            d[2 * j] = differenceFor (2 * j, packed[j].real());
        if (2 * j + 1 <= maxLag)
            d[2 * j + 1] = differenceFor (2 * j + 1, packed[j].imag());
    }
}

void TuningModule::detectPitch()
{
    if (analysisRing.empty())
        return;

    const auto size = frameSize;
    const auto tail = (size_t) (size - ringWriteIndex);
    std::copy (analysisRing.begin() + ringWriteIndex, analysisRing.end(), analysisFrame.begin());
    std::copy (analysisRing.begin(), analysisRing.begin() + ringWriteIndex, analysisFrame.begin() + (std::ptrdiff_t) tail);

    const auto* frame = analysisFrame.data();
    const auto energy = useFftDifference ? runningEnergy (frame, size, cumulativeEnergy.data()) : dspcore::sumOfSquares (frame, size);
    const auto crossings = zeroCrossings (frame, size);

    const auto count = (double) std::max (size, 1);
    const auto zcr = crossings / count;
    if (energy / count < 1e-7 || zcr > 0.28)
        return setUnvoiced (0.75f);

    const auto [minLag, maxLag] = lagRangeFor (sampleRate, size);
    if ((int) differenceBuffer.size() < maxLag + 1 || maxLag <= minLag)
        return;

    buildDifference (maxLag);

    auto* d = differenceBuffer.data();
    // d / (running / tau), the difference over its mean so far, with one
    // division.
    double running = 0.0;
    for (int tau = 1; tau <= maxLag; ++tau)
    {
        running += d[tau];
        d[tau] = running > 1e-12 * tau ? (float) (d[tau] * tau / running) : 1.0f;
    }

    int period = -1;
    for (int tau = minLag; tau < maxLag; ++tau)
    {
        if (d[tau] < 0.15f)
        {
            period = tau;
            while (period + 1 <= maxLag && d[period + 1] < d[period])
                ++period;
            break;
        }
    }

    if (period < 0)
    {
        period = minLag;
        for (int tau = minLag + 1; tau <= maxLag; ++tau)
            if (d[tau] < d[period])
                period = tau;
        if (d[period] > 0.5f)
            return setUnvoiced (0.7f);
    }

    double lag = period;
    if (period > minLag && period < maxLag)
    {
        const double a = d[period - 1], b = d[period], c = d[period + 1];
        const auto den = a - 2.0 * b + c;
        if (std::abs (den) > 1e-6)
            lag = period + std::clamp ((a - c) * 0.5 / den, -0.5, 0.5);
    }

    const auto estimate = (float) (sampleRate / std::max (lag, 1.0));

    if (pitchHz > 20.0f)
    {
        const auto s = std::pow (2.0f, 0.25f);
        const auto low = pitchHz / s, high = pitchHz * s;
        if (estimate >= low && estimate <= high)
            pitchHz += (estimate - pitchHz) * 0.2f;
        else
            pitchHz += (std::clamp (estimate, low, high) - pitchHz) * 0.08f;
    }
    else
    {
        pitchHz = estimate;
    }

    const auto clarity = std::clamp (1.0f - 4.0f * (float) zcr, 0.0f, 1.0f) * std::clamp (1.0f - d[period], 0.0f, 1.0f);
    confidence += (clarity - confidence) * 0.4f;
}
