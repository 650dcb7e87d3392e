/*
 * Estimates a smoothed spectral envelope for each analysis frame of a signal, given the frame
 * positions and F0 values. For each frame, windowedWaveform cuts a raised-cosine window three F0
 * periods long around the frame position and removes its weighted mean. The power spectrum is then
 * corrected and smoothed linearly. smoothingWithRecovery lifters its log spectrum with a sinc
 * smoother and a cosine recovery term. The transforms, lifters and noise source live in one
 * thread-local work set shared by these steps, and they overwrite the forward transform's buffer
 * in turn.
 */
#include "vocoder/CheapTrick.h"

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
// Frames whose F0 is at or below the lowest F0 that fftSize can hold are analysed at this F0
// instead.
static constexpr double unvoicedF0 = 500.0;                 // Hz, analysis F0 of frames without a usable F0
static constexpr double waveformNoise = 1.0e-12;            // noise added per windowed sample
static constexpr double spectrumNoise = 2.220446049250313e-16; // noise floor per bin (double epsilon)

struct CheapTrickWork
{
    ForwardRealTransform forward;
    InverseRealTransform inverse;
    NoiseState noise;
    std::vector<double> window;
    std::vector<int> indices;
    std::vector<double> smoothing;
    std::vector<double> compensation;
    // Only the F0 keys the cached lifters. fs, fftSize and q1 are not part of the key, so each
    // call resets this field.
    double liftersF0 = 0.0; // F0 of smoothing and compensation (0: not computed yet)
};

// The quefrency-domain smoothing (sinc) and recovery lifters for one F0. Runs of frames with
// the same F0 (unvoiced stretches) reuse them.
void updateLifters (double f0, int fs, int fftSize, double q1, CheapTrickWork& work)
{
    if (work.liftersF0 == f0)
        return;

    auto& smoothing = work.smoothing;
    auto& compensation = work.compensation;
    smoothing[0] = 1.0;
    // This evaluates to exactly 1, the value cos(0) gives in the loop's formula.
    compensation[0] = 2.0 * q1 + (1.0 - 2.0 * q1);

    for (int k = 1; k <= fftSize / 2; ++k)
    {
        const double quefrency = (double) k / fs;
        // With quefrency k/fs, the smoothing lifter is sin(a)/a for a = pi*F0*k/fs. The recovery
        // lifter is 2*q1*cos(2a) + 1 - 2*q1, which with q1 = -0.15 is 1.3 - 0.3*cos(2a).
        const double a = quefrency * (f0 * 3.141592653589793);
        const double sine = std::sin (a);
        smoothing[(size_t) k] = sine / a;
        // cos(2a) as 1 - 2 sin^2(a): equal up to rounding, and saves a cos per bin.
        compensation[(size_t) k] = (1.0 - 2.0 * sine * sine) * 2.0 * q1 + (1.0 - 2.0 * q1);
    }

    work.liftersF0 = f0;
}

void windowedWaveform (const double* x, int xLength, int fs, double f0, double position, CheapTrickWork& work)
{
    // At 44100 Hz and an F0 of 500 Hz, half is round(132.3) = 132 and the window is 265 samples
    // long. An F0 above lowestF0 keeps the length below fftSize.
    const int half = roundHalfAway (fs * 1.5 / f0);
    const int length = 2 * half + 1;
    // Sample indices outside the signal are clamped, so frames near the ends repeat the edge
    // samples.
    const int origin = roundHalfAway (fs * position + 0.001);
    auto& window = work.window;
    auto& waveform = work.forward.waveform;
    window.resize ((size_t) length);
    work.indices.resize ((size_t) length);

    double energy = 0.0;

    // The window is even in the offset (its phase only changes sign), so one half is
    // computed and mirrored.
    for (int j = half; j < length; ++j)
        window[(size_t) j] = window[(size_t) (2 * half - j)] = 0.5 * std::cos ((j - half) / 1.5 / fs * 3.141592653589793 * f0) + 0.5;

    for (int j = 0; j < length; ++j)
    {
        work.indices[(size_t) j] = std::clamp (origin + j - half, 0, xLength - 1);
        energy += window[(size_t) j] * window[(size_t) j];
    }

    energy = std::sqrt (energy);
    double windowSum = 0.0;
    double waveformSum = 0.0;

    for (int j = 0; j < length; ++j)
    {
        // After this division the window has unit energy.
        window[(size_t) j] /= energy;
        waveform[(size_t) j] = x[work.indices[(size_t) j]] * window[(size_t) j] + gaussianNoise (work.noise) * waveformNoise;
        windowSum += window[(size_t) j];
        waveformSum += waveform[(size_t) j];
    }

    const double dc = waveformSum / windowSum;

    // Subtracting dc times the window makes the windowed waveform sum to zero, since waveformSum -
    // dc*windowSum = 0.
    for (int j = 0; j < length; ++j)
        waveform[(size_t) j] -= dc * window[(size_t) j];

    // Everything past the window is zero-padded up to fftSize.
    std::fill (waveform.begin() + length, waveform.end(), 0.0);
}

void smoothingWithRecovery (double f0, int fs, int fftSize, double q1, CheapTrickWork& work, double* spectrum)
{
    updateLifters (f0, fs, fftSize, q1, work);
    const auto& smoothing = work.smoothing;
    const auto& compensation = work.compensation;

    auto& waveform = work.forward.waveform;

    // The forward buffer is reused: it receives the log spectrum, mirrored below so the input is
    // even and its transform is real.
    for (int k = 0; k <= fftSize / 2; ++k)
        waveform[(size_t) k] = std::log (spectrum[k]);

    for (int k = 1; k < fftSize / 2; ++k)
        waveform[(size_t) (fftSize - k)] = waveform[(size_t) k];

    executePlan (work.forward.forwardPlan);

    // The cepstrum, divided by fftSize, is multiplied by both lifters. The imaginary parts are set
    // to zero.
    for (int k = 0; k <= fftSize / 2; ++k)
        work.inverse.spectrum[(size_t) k] = { smoothing[(size_t) k] * work.forward.spectrum[(size_t) k].re * compensation[(size_t) k] / fftSize,
                                              0.0 };

    executePlan (work.inverse.inversePlan);

    for (int k = 0; k <= fftSize / 2; ++k)
        spectrum[k] = std::exp (work.inverse.waveform[(size_t) k]);
}

void cheapTrickFrame (const double* x, int xLength, int fs, double f0, double position, double q1, CheapTrickWork& work,
                      double* envelope)
{
    const int fftSize = work.forward.fftSize;
    windowedWaveform (x, xLength, fs, f0, position, work);
    executePlan (work.forward.forwardPlan);

    auto& power = work.forward.waveform;

    // The power spectrum overwrites the time-domain buffer, which is no longer needed once the
    // transform has run.
    for (int k = 0; k <= fftSize / 2; ++k)
        power[(size_t) k] = work.forward.spectrum[(size_t) k].re * work.forward.spectrum[(size_t) k].re
                            + work.forward.spectrum[(size_t) k].im * work.forward.spectrum[(size_t) k].im;

    correctDc (power.data(), f0, fs, fftSize, power.data());
    // The smoothing width is 2*F0/3, so an F0 of 300 Hz gives 200 Hz.
    smoothLinear (power.data(), (f0 + f0) / 3.0, fs, fftSize, envelope);

    // Adds a random amount of about double epsilon to each bin before the log is taken in
    // smoothingWithRecovery.
    for (int k = 0; k <= fftSize / 2; ++k)
        envelope[k] = std::abs (gaussianNoise (work.noise)) * spectrumNoise + envelope[k];

    smoothingWithRecovery (f0, fs, fftSize, q1, work, envelope);
}
} // namespace

int32_t cheapTrickFftSize (int32_t fs, const CheapTrickSettings& option)
{
    // The size is 2^(floor(log2(3*fs/f0Floor + 1)) + 1). At 44100 Hz with a floor of 71 Hz,
    // log2(1864.4) is about 10.86, which gives 2^11 = 2048.
    return (int32_t) std::pow (2.0, (double) (int) (std::log (fs * 3.0 / option.f0Floor + 1.0) / 0.6931471805599453) + 1.0);
}

void initCheapTrickSettings (int32_t fs, CheapTrickSettings& option)
{
    option.q1 = -0.15;
    option.f0Floor = 71.0;
    option.fftSize = cheapTrickFftSize (fs, option);
}

void estimateEnvelopeCheapTrick (const double* x, int32_t xLength, int32_t fs, const double* framePositions, const double* f0,
                                 int32_t frameCount, const CheapTrickSettings& option, double* const* spectrogram)
{
    // An empty signal is analysed as one sample of digital silence.
    const double silentSample = 0.0;

    // Each output row of spectrogram must hold fftSize/2 + 1 values.
    if (xLength <= 0)
    {
        x = &silentSample;
        xLength = 1;
    }

    const int fftSize = option.fftSize;
    // The transforms (their plans and tables) are kept per thread from one call to the
    // next; a call starts from the same state a fresh set would have.
    thread_local CheapTrickWork work;
    reseedNoise (work.noise);
    // The transforms are rebuilt only when fftSize changes or on first use. The old ones are
    // released only if they were ever built.
    if (work.forward.fftSize != fftSize || work.forward.waveform.empty())
    {
        if (! work.forward.waveform.empty())
        {
            releaseForwardRealTransform (work.forward);
            releaseInverseRealTransform (work.inverse);
        }
        initForwardRealTransform (fftSize, work.forward);
        initInverseRealTransform (fftSize, work.inverse);
    }
    std::fill (work.inverse.spectrum.begin(), work.inverse.spectrum.end(), ComplexValue {});
    work.smoothing.resize ((size_t) fftSize / 2 + 1);
    work.compensation.resize ((size_t) fftSize / 2 + 1);
    work.liftersF0 = 0.0;
    std::vector<double> envelope ((size_t) fftSize / 2 + 1);

    // At 44100 Hz with fftSize 2048, this is 132300/2045, about 64.7 Hz.
    const double lowestF0 = fs * 3.0 / (fftSize - 3.0);

    for (int i = 0; i < frameCount; ++i)
    {
        const double f = f0[i] <= lowestF0 ? unvoicedF0 : f0[i];
        cheapTrickFrame (x, xLength, fs, f, framePositions[i], option.q1, work, envelope.data());
        std::copy (envelope.begin(), envelope.end(), spectrogram[i]);
    }
}
} // namespace vocoder
