/*
 * Implements the vocoder's shared numeric helpers on caller-owned arrays: a zero-phase decimator,
 * piecewise-linear and uniform-grid interpolation, mirroring of low bins about F0, box smoothing
 * of a spectrum, the Nuttall window and power-of-two sizing. The decimator runs a third-order
 * recursive low-pass forward, then backward, over a signal reflected at both ends. correctDc and
 * smoothLinear both rely on the uniform-grid helpers. smoothLinear turns the spectrum into a
 * running sum, so each box average costs two interpolated lookups. No state survives a call;
 * scratch vectors are local.
 */
#include "vocoder/SignalRoutines.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace vocoder
{
namespace
{
// a0, a1 and a2 weight the three past internal states; b0 and b1 form the symmetric feedforward
// taps b0, b1, b1, b0.
struct DecimationFilter
{
    double a0, a1, a2, b0, b1;
};

// Third-order recursive low-pass per decimation ratio 2 .. 12 (index 0 and 1 unused).
static constexpr DecimationFilter decimationFilters[] = {
    { 0.0, 0.0, 0.0, 0.0, 0.0 },
    { 0.0, 0.0, 0.0, 0.0, 0.0 },
    { 0.04115673456775719, -0.42599112459189636, 0.041037215479961225, 0.16797464681802227, 0.5039239404540667 },
    { 0.9503937898323742, -0.6742914674152679, 0.15412211621346475, 0.07122194517117864, 0.2136658355135359 },
    { 1.4499664446880227, -0.9894349708095058, 0.24578252340690215, 0.03671075033932261, 0.11013225101796784 },
    { 1.7610939654280557, -1.2554914843859768, 0.3237186507788215, 0.021334858522387423, 0.06400457556716227 },
    { 1.971535274951214, -1.4686795689225347, 0.3893908434965701, 0.013469181309343825, 0.040407543928031475 },
    { 2.1225239019534703, -1.6395144861046302, 0.44469707800587366, 0.009036688268160842, 0.027110064804482525 },
    { 2.2357462340187593, -1.7780899984041358, 0.4915255536596869, 0.006352276340711199, 0.019056829022133598 },
    { 2.323600349175958, -1.8921545617463598, 0.5314892813372907, 0.004633116404138937, 0.013899349212416812 },
    { 2.3936475118069387, -1.9873904075111861, 0.5658879979027055, 0.0034818622251927556, 0.010445586675578267 },
    { 2.450743295230728, -2.06794904601978, 0.595747744383321, 0.0026822508007163792, 0.008046752402149138 },
    { 2.4981398605924205, -2.1368928194784025, 0.6218751381622148, 0.0021097275904709, 0.0063291827714127 },
};

// decimateSignal reads x[reflectionLength] and x[n - 10], so it needs at least 10 input samples.
static constexpr int reflectionLength = 9; // samples reflected at each end before filtering

// Direct form II: w0, w1 and w2 hold the last three internal values. The state starts at zero on
// each call, so the two passes do not influence each other.
void filterForward (const DecimationFilter& f, const double* input, int length, double* output)
{
    double w0 = 0.0, w1 = 0.0, w2 = 0.0;

    for (int i = 0; i < length; ++i)
    {
        const double wt = input[i] + f.a0 * w0 + f.a1 * w1 + f.a2 * w2;
        output[i] = f.b0 * wt + f.b1 * w0 + f.b1 * w1 + f.b0 * w2;
        w2 = w1;
        w1 = w0;
        w0 = wt;
    }
}
} // namespace

int32_t roundHalfAway (double value)
{
    // The cast truncates toward zero, so shifting by 0.5 first rounds halves outward: 2.5 gives 3
    // and -2.5 gives -3.
    return value > 0.0 ? (int32_t) (value + 0.5) : (int32_t) (value - 0.5);
}

int32_t suitableFftSize (int32_t sampleCount)
{
    // The exponent is trunc(log2 n) + 1: for 1000, log2 is about 9.97, which gives 2^10 = 1024.
    return (int32_t) std::pow (2.0, (double) (int) (std::log ((double) sampleCount) / 0.6931471805599453) + 1.0);
}

void differences (const double* x, int32_t n, double* y)
{
    // For n <= 1, nothing is written.
    for (int i = 0; i < n - 1; ++i)
        y[i] = x[i + 1] - x[i];
}

void swapHalves (const double* x, int32_t n, double* y)
{
    // For n = 5, y[0..1] take x[2..3] and y[2..3] take x[0..1]; x[4] is not read.
    for (int i = 0; i < n / 2; ++i)
    {
        y[i] = x[i + n / 2];
        y[i + n / 2] = x[i];
    }
}

namespace
{
// One point of interpolateUniform; the slope past the last sample is 0 (held flat).
inline double uniformAt (double origin, double step, const double* y, int n, double point)
{
    // There is no range check. The caller must keep the truncated position within 0 .. n-1; at n-1
    // the value is held flat.
    const double position = (point - origin) / step;
    const int base = (int) position;
    const double fraction = position - base;
    const double slope = base < n - 1 ? y[base + 1] - y[base] : 0.0;
    return y[base] + slope * fraction;
}

// uniformAt with the grid step given as its reciprocal: a multiply in place of a divide
// (the position differs by rounding only, and the interpolation is continuous in it).
inline double uniformAtInverseStep (double origin, double inverseStep, const double* y, int n, double point)
{
    const double position = (point - origin) * inverseStep;
    const int base = (int) position;
    const double fraction = position - base;
    const double slope = base < n - 1 ? y[base + 1] - y[base] : 0.0;
    return y[base] + slope * fraction;
}
} // namespace

void interpolateUniform (double origin, double step, const double* y, int32_t n, const double* xi, int32_t m, double* yi)
{
    for (int k = 0; k < m; ++k)
        yi[k] = uniformAt (origin, step, y, n, xi[k]);
}

void interpolateLinear (const double* x, const double* y, int32_t n, const double* xi, int32_t m, double* yi)
{
    // h[k] is the width of segment k; the formula divides by it, so the abscissae must not repeat.
    std::vector<double> h ((size_t) n - 1);
    std::vector<int> segment ((size_t) m);
    differences (x, n, h.data());

    int i = 0;

    // Points below x[0] get segment 1, so they extrapolate along the first segment. The loop stops
    // at the first point at or above x[0], which also gets segment 1 here.
    for (; i < m; ++i)
    {
        segment[(size_t) i] = 1;

        if (xi[i] >= x[0])
            break;
    }

    int count = 1;

    // Because xi ascends, count only grows. Each point takes the first k with xi < x[k]. Once
    // count reaches n, the remaining points take the last segment. Example: x = {0, 1, 2} and xi =
    // {-1, 0.5, 3} give segments 1, 1 and 2.
    while (i < m)
    {
        if (xi[i] < x[count])
        {
            segment[(size_t) i] = count;
            ++i;
        }
        else if (++count == n)
        {
            break;
        }
    }

    for (; i < m; ++i)
        segment[(size_t) i] = n - 1;

    for (int p = 0; p < m; ++p)
    {
        const int k = segment[(size_t) p];
        // Linear interpolation or extrapolation on segment [x[k-1], x[k]].
        yi[p] = (xi[p] - x[k - 1]) / h[(size_t) k - 1] * (y[k] - y[k - 1]) + y[k - 1];
    }
}

void correctDc (const double* input, double f0, int32_t fs, int32_t fftSize, double* output)
{
    // The mirror reads bins up to upperLimit; an F0 near fs/2 would reach past the Nyquist
    // bin, so the range is held to the spectrum (the analyses never pass such an F0).
    const int upperLimit = std::min (2 + (int) (fftSize * f0 / fs), fftSize / 2);
    std::vector<double> axis ((size_t) upperLimit);
    std::vector<double> replica ((size_t) upperLimit);

    for (int i = 0; i < upperLimit; ++i)
        axis[(size_t) i] = (double) i * fs / fftSize;

    // With origin f0 and a negative step of one bin, bin i reads the input at frequency f0 -
    // i*fs/fftSize. Example: fs 48000, fftSize 4096 and f0 100 give upperLimit 10; bin 8 (93.75
    // Hz) adds the value at 6.25 Hz, read at position 0.53.
    interpolateUniform (f0 - axis[0], -(double) fs / fftSize, input, upperLimit + 1, axis.data(), upperLimit - 1, replica.data());

    for (int i = 0; i < upperLimit - 1; ++i)
        output[i] = input[i] + replica[(size_t) i];
}

void smoothLinear (const double* input, double width, int32_t fs, int32_t fftSize, double* output)
{
    const int half = fftSize / 2;
    // The number of bins mirrored at each edge. Example: fs 48000, fftSize 2048 and width 100 give
    // trunc(4.27) + 1 = 5, and with half 1024 the array holds 1035 values.
    const int boundary = (int) (width * fftSize / fs) + 1;
    const int mirroredLength = half + 2 * boundary + 1;

    // The spectrum mirrored at 0 Hz and at the Nyquist bin (edge bins not repeated), then
    // its running sum scaled to Hz, in one array.
    std::vector<double> sum ((size_t) mirroredLength);
    // 1 / fftSize is exact for the power-of-two sizes of the analyses, so multiplying by it
    // gives the same values as dividing.
    const double inverseSize = 1.0 / fftSize;

    // The low mirror runs input[boundary] down to input[1]; bin 0 appears only once, in the main
    // copy.
    for (int i = 0; i < boundary; ++i)
        sum[(size_t) i] = input[boundary - i];

    for (int i = boundary; i < half + boundary; ++i)
        sum[(size_t) i] = input[i - boundary];

    // The high mirror starts at input[half] and runs downward.
    for (int i = half + boundary; i < mirroredLength; ++i)
        sum[(size_t) i] = input[half - (i - (half + boundary))];

    // Each bin is scaled by the bin width before summing, so sum[k] is an integral in Hz units.
    sum[0] = sum[0] * fs * inverseSize;

    for (int i = 1; i < mirroredLength; ++i)
        sum[(size_t) i] = sum[(size_t) i] * fs * inverseSize + sum[(size_t) i - 1];

    // Average over [f - width/2, f + width/2) as the difference of the interpolated sums.
    const double inverseBinWidth = 1.0 / ((double) fs * inverseSize);
    const double inverseWidth = 1.0 / width;
    // This origin places sum[k] at the upper edge of bin k - boundary. Interpolating the sum at
    // the two box edges therefore gives the area inside the box, and multiplying by inverseWidth
    // turns it into a mean.
    const double origin = -(boundary - 0.5) * fs * inverseSize;

    for (int i = 0; i <= half; ++i)
    {
        // The box is centred on bin i's frequency and spans width Hz.
        const double low = (double) i * inverseSize * fs - width * 0.5;
        const double high = low + width;
        output[i] = (uniformAtInverseStep (origin, inverseBinWidth, sum.data(), mirroredLength, high)
                     - uniformAtInverseStep (origin, inverseBinWidth, sum.data(), mirroredLength, low))
                    * inverseWidth;
    }
}

void nuttallWindow (int32_t length, double* output)
{
    for (int i = 0; i < length; ++i)
    {
        // t runs from 0 to 1. The coefficients sum to zero at t = 0 and t = 1, so both end samples
        // are 0 up to rounding.
        const double t = i / (length - 1.0);
        output[i] = 0.355768 - 0.487396 * std::cos (6.283185307179586 * t) + 0.144232 * std::cos (12.566370614359172 * t)
                    - 0.012604 * std::cos (18.84955592153876 * t);
    }
}

void decimateSignal (const double* x, int32_t n, int32_t ratio, double* y)
{
    const auto& filter = (ratio >= 2 && ratio <= 12) ? decimationFilters[ratio] : decimationFilters[0];
    const int length = n + 2 * reflectionLength;
    std::vector<double> work ((size_t) length);
    std::vector<double> filtered ((size_t) length);

    // Odd reflection about x[0] (2 x[0] - x[9-i]) continues the signal's slope, so the filter does
    // not see a step at the start.
    for (int i = 0; i < reflectionLength; ++i)
        work[(size_t) i] = 2.0 * x[0] - x[reflectionLength - i];

    for (int i = 0; i < n; ++i)
        work[(size_t) (reflectionLength + i)] = x[i];

    // The same odd reflection about x[n-1], reading x[n-2] back to x[n-10].
    for (int k = 0; k < reflectionLength; ++k)
        work[(size_t) (reflectionLength + n + k)] = 2.0 * x[n - 1] - x[n - 2 - k];

    // The passes run forward, reverse, forward, reverse. Filtering both ways cancels the phase
    // delay and squares the magnitude response, and the final reversal restores time order.
    filterForward (filter, work.data(), length, filtered.data());

    for (int i = 0; i < length; ++i)
        work[(size_t) i] = filtered[(size_t) (length - 1 - i)];

    filterForward (filter, work.data(), length, filtered.data());

    for (int i = 0; i < length; ++i)
        work[(size_t) i] = filtered[(size_t) (length - 1 - i)];

    int j = 0;

    // The start index makes the picked samples end on x[n-1]. Example: n 100 and ratio 4 start at
    // 4; work index i+8 holds x[i-1], so x[3], x[7], …, x[99] are taken, followed by two reflected
    // tail values, 27 in all.
    for (int i = (n - 1) % ratio + 1; i < n + reflectionLength; i += ratio)
        y[j++] = work[(size_t) (i + reflectionLength - 1)];
}
} // namespace vocoder
