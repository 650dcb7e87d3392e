#include "vocoder/D4C.h"

#include "dsp/core/Constants.h"
#include "dsp/core/Decibels.h"

#include "vocoder/FftWorkRecords.h"
#include "vocoder/NoiseState.h"
#include "vocoder/SignalRoutines.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace vocoder
{
namespace
{
static constexpr double floorF0 = 47.0;                    // Hz, lowest F0 of the band analysis
static constexpr double floorF0VoicingTest = 40.0;         // Hz, lowest F0 of the voicing test
static constexpr double bandWidth = 3000.0;                // Hz between coarse band centres
static constexpr double highestBand = 15000.0;             // Hz, highest coarse band centre
static constexpr double unvoicedAperiodicity = 1.0 - 1.0e-12;
static constexpr double d4cWaveformNoise = 1.0e-6;            // noise added per windowed sample
static constexpr double lowestCoarseDb = -60.0;            // coarse value at 0 Hz
static constexpr double nyquistCoarseDb = -1.0e-12;        // coarse value at fs / 2

enum class WindowShape
{
    hann,
    blackman
};

struct D4CWork
{
    int fs = 0;
    int xLength = 0;
    const double* x = nullptr;
    int fftSize = 0; // of the band analysis
    ForwardRealTransform band;
    NoiseState noise;
    std::vector<double> window; // the windowed-waveform weights
    double phaseF0 = 0.0;       // F0 and ratio of cosPhase and cosDoublePhase
    double phaseRatio = 0.0;
    std::vector<double> cosPhase;
    std::vector<double> cosDoublePhase;
    std::vector<double> nuttall;
    std::vector<double> centroid;
    std::vector<double> centroidSum;
    std::vector<double> power;
    std::vector<double> groupDelay;
    std::vector<double> firstSpectrum;
    std::vector<double> bandPower;
    std::vector<double> trend;
    std::vector<double> voicingPower;
    int bandWaveformExtent = 0; // band.waveform is zero from here on
};

// Zeroes band.waveform from `from` up to the furthest sample written since the last call,
// so the whole FFT input is zero past `from` without clearing all fftSize samples.
void clearBandWaveformFrom (D4CWork& work, int from, int writtenUpTo)
{
    auto& waveform = work.band.waveform;

    if (work.bandWaveformExtent > from)
        std::fill (waveform.begin() + from, waveform.begin() + work.bandWaveformExtent, 0.0);

    work.bandWaveformExtent = std::max (from, writtenUpTo);
}

// cos(a) and cos(2a) of the window phase a_j for one F0 and length ratio; the two centroid
// windows and the smoothed-spectrum window of a frame share them.
void updateWindowPhases (D4CWork& work, double f0, double ratio)
{
    if (work.phaseF0 == f0 && work.phaseRatio == ratio)
        return;

    const int fs = work.fs;
    const int half = roundHalfAway (fs * ratio / f0 * 0.5);
    const int length = 2 * half + 1;
    work.cosPhase.resize ((size_t) length);
    work.cosDoublePhase.resize ((size_t) length);

    // The phase is odd in the offset (exactly: only the sign changes), so the cosines
    // are computed for one half and mirrored.
    for (int j = half; j < length; ++j)
    {
        const double a = (j - half) * 2.0 / ratio / fs * 3.141592653589793 * f0;
        const double c = std::cos (a);
        work.cosPhase[(size_t) j] = work.cosPhase[(size_t) (2 * half - j)] = c;
        // cos(2a) as 2 cos^2(a) - 1: equal up to rounding, and saves a cos per sample.
        work.cosDoublePhase[(size_t) j] = work.cosDoublePhase[(size_t) (2 * half - j)] = 2.0 * c * c - 1.0;
    }

    work.phaseF0 = f0;
    work.phaseRatio = ratio;
}

// Writes the F0-adaptive windowed, DC-free waveform into `waveform`; returns its length.
int windowedWaveform (D4CWork& work, double f0, double position, WindowShape shape, double ratio, double* waveform)
{
    updateWindowPhases (work, f0, ratio);
    const int length = (int) work.cosPhase.size();
    const int half = length / 2;
    const int origin = roundHalfAway (work.fs * position + 0.001);
    auto& window = work.window;
    window.resize ((size_t) length);

    double windowSum = 0.0;
    double waveformSum = 0.0;

    for (int j = 0; j < length; ++j)
    {
        const int index = std::clamp (origin + j - half, 0, work.xLength - 1);
        const double c = work.cosPhase[(size_t) j];
        const double w = shape == WindowShape::hann ? 0.5 * c + 0.5 : 0.08 * work.cosDoublePhase[(size_t) j] + (0.5 * c + 0.42);
        window[(size_t) j] = w;
        waveform[j] = work.x[index] * w + gaussianNoise (work.noise) * d4cWaveformNoise;
        windowSum += w;
        waveformSum += waveform[j];
    }

    const double dc = waveformSum / windowSum;

    for (int j = 0; j < length; ++j)
        waveform[j] -= dc * window[(size_t) j];

    return length;
}

double voicingTest (D4CWork& work, ForwardRealTransform& transform, double f0, double position, int b0, int b1, int b2)
{
    auto& waveform = transform.waveform;
    const int length = windowedWaveform (work, f0, position, WindowShape::blackman, 3.0, waveform.data());
    std::fill (waveform.begin() + std::min (length, 2 * roundHalfAway (work.fs * 1.5 / f0) + 1), waveform.end(), 0.0);
    executePlan (transform.forwardPlan);

    // Only the running sum from b0 to b2 is read; the bins up to b0 count as zero.
    auto& power = work.voicingPower;
    power.assign ((size_t) b2 + 1, 0.0);

    for (int k = b0 + 1; k <= b2; ++k)
        power[(size_t) k] = transform.spectrum[(size_t) k].re * transform.spectrum[(size_t) k].re
                            + transform.spectrum[(size_t) k].im * transform.spectrum[(size_t) k].im;

    for (int k = b0; k <= b2; ++k)
        power[(size_t) k] += power[(size_t) k - 1];

    return power[(size_t) b1] / power[(size_t) b2];
}

// Centroid term of the group delay at one position, bins 0 .. fftSize/2.
void centroidAt (D4CWork& work, double f0, double position, double* centroid)
{
    const int fftSize = work.fftSize;
    auto& waveform = work.band.waveform;
    const int length = windowedWaveform (work, f0, position, WindowShape::blackman, 4.0, waveform.data());
    clearBandWaveformFrom (work, length, length);

    const int last = 2 * roundHalfAway (work.fs * 2.0 / f0);
    double energy = 0.0;

    for (int j = 0; j <= last; ++j)
        energy += waveform[(size_t) j] * waveform[(size_t) j];

    energy = std::sqrt (energy);

    for (int j = 0; j <= last; ++j)
        waveform[(size_t) j] /= energy;

    executePlan (work.band.forwardPlan);
    auto& first = work.firstSpectrum; // interleaved copy of the first spectrum's bins
    first.resize ((size_t) fftSize + 2);

    for (int k = 0; k <= fftSize / 2; ++k)
    {
        first[(size_t) (2 * k)] = work.band.spectrum[(size_t) k].re;
        first[(size_t) (2 * k + 1)] = work.band.spectrum[(size_t) k].im;
    }

    // The samples from `length` on are zero and stay so.
    for (int j = 0; j < length; ++j)
        waveform[(size_t) j] *= (j + 1.0);

    executePlan (work.band.forwardPlan);

    for (int k = 0; k <= fftSize / 2; ++k)
        centroid[k] = work.band.spectrum[(size_t) k].re * first[(size_t) (2 * k)]
                      + first[(size_t) (2 * k + 1)] * work.band.spectrum[(size_t) k].im;
}

void smoothedPowerSpectrum (D4CWork& work, double f0, double position, double* power)
{
    const int fftSize = work.fftSize;
    auto& waveform = work.band.waveform;
    const int length = windowedWaveform (work, f0, position, WindowShape::hann, 4.0, waveform.data());
    clearBandWaveformFrom (work, length, length);
    executePlan (work.band.forwardPlan);

    for (int k = 0; k <= fftSize / 2; ++k)
        power[k] = work.band.spectrum[(size_t) k].re * work.band.spectrum[(size_t) k].re
                   + work.band.spectrum[(size_t) k].im * work.band.spectrum[(size_t) k].im;

    correctDc (power, f0, work.fs, fftSize, power);
    smoothLinear (power, f0, work.fs, fftSize, power);
}

void coarseAperiodicity (D4CWork& work, const double* groupDelay, int bandCount, double* coarse)
{
    const int fftSize = work.fftSize;
    const int windowLength = (int) work.nuttall.size();
    const int boundary = roundHalfAway (fftSize * 8.0 / windowLength);
    const int half = windowLength / 2;
    const int n = fftSize / 2;
    auto& waveform = work.band.waveform;
    auto& bandPower = work.bandPower;
    bandPower.resize ((size_t) n + 1);
    clearBandWaveformFrom (work, windowLength, windowLength);

    for (int j = 0; j < bandCount; ++j)
    {
        const int centre = (int) ((j + 1) * bandWidth * fftSize / work.fs);

        for (int m = 0; m <= 2 * half; ++m)
            waveform[(size_t) m] = groupDelay[centre - half + m] * work.nuttall[(size_t) m];

        executePlan (work.band.forwardPlan);

        for (int k = 0; k <= n; ++k)
            bandPower[(size_t) k] = work.band.spectrum[(size_t) k].re * work.band.spectrum[(size_t) k].re
                                 + work.band.spectrum[(size_t) k].im * work.band.spectrum[(size_t) k].im;

        // Share of the power outside the boundary + 1 largest components. Only that
        // split matters, so a partition replaces a full sort of the n + 1 values.
        const int kept = n - boundary;
        std::nth_element (bandPower.begin(), bandPower.begin() + kept, bandPower.end());
        double keptPower = 0.0;
        double strongestPower = 0.0;

        for (int k = 0; k < kept; ++k)
            keptPower += bandPower[(size_t) k];

        for (int k = kept; k <= n; ++k)
            strongestPower += bandPower[(size_t) k];

        coarse[j] = dspcore::powerToDecibels (keptPower / (keptPower + strongestPower));
    }
}

void frameAperiodicity (D4CWork& work, double f0, double position, int bandCount, double* coarse)
{
    const int fftSize = work.fftSize;
    const int fs = work.fs;
    const size_t bins = (size_t) fftSize / 2 + 1;
    work.centroid.resize (bins);
    work.centroidSum.resize (bins);
    work.power.resize (bins);
    work.groupDelay.resize (bins);
    auto& trend = work.trend;
    trend.resize (bins);

    centroidAt (work, f0, position - 0.25 / f0, work.centroidSum.data());
    centroidAt (work, f0, position + 0.25 / f0, work.centroid.data());

    for (size_t k = 0; k < bins; ++k)
        work.centroidSum[k] += work.centroid[k];

    correctDc (work.centroidSum.data(), f0, fs, fftSize, work.centroidSum.data());
    smoothedPowerSpectrum (work, f0, position, work.power.data());

    for (size_t k = 0; k < bins; ++k)
        work.groupDelay[k] = work.centroidSum[k] / work.power[k];

    smoothLinear (work.groupDelay.data(), f0 * 0.5, fs, fftSize, work.groupDelay.data());
    smoothLinear (work.groupDelay.data(), f0, fs, fftSize, trend.data());

    for (size_t k = 0; k < bins; ++k)
        work.groupDelay[k] -= trend[k];

    coarseAperiodicity (work, work.groupDelay.data(), bandCount, coarse);

    // F0-dependent revision; a value that is not a number stays so.
    for (int j = 0; j < bandCount; ++j)
    {
        const double revised = coarse[j] + (f0 - 100.0) / 50.0;
        coarse[j] = 0.0 < revised ? 0.0 : revised;
    }
}

// Sizes a kept transform for fftSize points, making its plan only when the size changes.
void keepTransform (int fftSize, ForwardRealTransform& transform)
{
    if (transform.fftSize == fftSize && ! transform.waveform.empty())
        return;
    if (! transform.waveform.empty())
        releaseForwardRealTransform (transform);
    initForwardRealTransform (fftSize, transform);
}

int powerOfTwoAbove (double value)
{
    return (int) std::pow (2.0, (double) (int) (std::log (value + 1.0) / dspcore::ln2<double>) + 1.0);
}
} // namespace

void initD4CSettings (D4CSettings& option)
{
    option.threshold = 0.85;
}

void estimateAperiodicityD4C (const double* x, int32_t xLength, int32_t fs, const double* framePositions, const double* f0,
                              int32_t frameCount, int32_t fftSize, const D4CSettings& option, double* const* aperiodicity)
{
    // An empty signal is analysed as one sample of digital silence.
    const double silentSample = 0.0;

    if (xLength <= 0)
    {
        x = &silentSample;
        xLength = 1;
    }

    const int bins = fftSize / 2 + 1;

    // The transforms (their plans and tables) are kept per thread from one call to the
    // next; a call starts them from the same state a fresh set would have.
    thread_local D4CWork work;
    work.fs = fs;
    work.x = x;
    work.xLength = xLength;
    work.phaseF0 = work.phaseRatio = 0.0;
    reseedNoise (work.noise);

    for (int i = 0; i < frameCount; ++i)
        std::fill (aperiodicity[i], aperiodicity[i] + bins, unvoicedAperiodicity);

    const int bandFftSize = powerOfTwoAbove (fs * 4.0 / floorF0);
    const int bandCount = (int) (std::min (highestBand, fs * 0.5 - bandWidth) / bandWidth);
    const int windowLength = 2 * (int) (bandWidth * bandFftSize / fs) + 1;
    work.fftSize = bandFftSize;
    keepTransform (bandFftSize, work.band);
    std::fill (work.band.waveform.begin(), work.band.waveform.end(), 0.0);
    work.bandWaveformExtent = 0;
    work.nuttall.resize ((size_t) windowLength);
    nuttallWindow (windowLength, work.nuttall.data());

    // Voicing test. Its upper bins are limited to the Nyquist bin, so at low sample rates
    // the test compares the power below min(4000 Hz, fs/2) with all power up to fs/2.
    std::vector<double> ratios ((size_t) frameCount, 0.0);
    {
        const int size = powerOfTwoAbove (fs * 3.0 / floorF0VoicingTest);
        const int b0 = (int) std::ceil (size * 100.0 / fs);
        const int b1 = std::min ((int) std::ceil (size * 4000.0 / fs), size / 2);
        const int b2 = std::min ((int) std::ceil (size * 7900.0 / fs), size / 2);
        thread_local ForwardRealTransform transform;
        keepTransform (size, transform);

        for (int i = 0; i < frameCount; ++i)
            if (f0[i] != 0.0)
                ratios[(size_t) i] = voicingTest (work, transform, std::max (f0[i], floorF0VoicingTest), framePositions[i], b0, b1, b2);
    }

    const int coarseCount = bandCount + 2;
    std::vector<double> coarseAxis ((size_t) coarseCount), coarseValues ((size_t) coarseCount);

    for (int j = 0; j <= bandCount; ++j)
        coarseAxis[(size_t) j] = j * bandWidth;

    coarseAxis[(size_t) coarseCount - 1] = fs * 0.5;
    coarseValues[0] = lowestCoarseDb;
    coarseValues[(size_t) coarseCount - 1] = nyquistCoarseDb;

    std::vector<double> fineAxis ((size_t) bins);

    for (int k = 0; k < bins; ++k)
        fineAxis[(size_t) k] = (double) k * fs / fftSize;

    for (int i = 0; i < frameCount; ++i)
    {
        if (f0[i] == 0.0 || ratios[(size_t) i] <= option.threshold)
            continue;

        frameAperiodicity (work, std::max (floorF0, f0[i]), framePositions[i], bandCount, coarseValues.data() + 1);
        interpolateLinear (coarseAxis.data(), coarseValues.data(), coarseCount, fineAxis.data(), bins, aperiodicity[i]);

        for (int k = 0; k < bins; ++k)
            aperiodicity[i][k] = dspcore::decibelsToGain (aperiodicity[i][k]);
    }
}
} // namespace vocoder
