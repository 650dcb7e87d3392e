/*
 * Builds and releases transform records whose plans point into the record's own vector buffers,
 * and derives a minimum-phase spectrum from a log amplitude spectrum through its cepstrum. Each
 * init sizes the vectors before making the plan, because the plan keeps their data pointers;
 * resizing or reassigning the vectors afterwards would leave the plan pointing at freed storage.
 * Each release destroys the plans before freeing the buffers. computeMinimumPhase needs an
 * initialised MinimumPhaseWork whose logSpectrum bins 0 .. fftSize/2 are already filled.
 */
#include "vocoder/FftWorkRecords.h"

#include <cmath>

namespace vocoder
{
void initForwardRealTransform (int32_t fftSize, ForwardRealTransform& record)
{
    record.fftSize = fftSize;
    record.waveform.assign ((size_t) fftSize, 0.0);
    record.spectrum.assign ((size_t) fftSize, ComplexValue {});
    // The plan stores waveform.data() and spectrum.data(), so it must be made after both assign
    // calls.
    record.forwardPlan = makeRealToComplexPlan (fftSize, record.waveform.data(), record.spectrum.data(), estimateFlag);
}

void releaseForwardRealTransform (ForwardRealTransform& record)
{
    destroyPlan (record.forwardPlan);
    // The buffers are freed only after the plan that points into them is gone.
    record.spectrum = {};
    record.waveform = {};
}

void initInverseRealTransform (int32_t fftSize, InverseRealTransform& record)
{
    record.fftSize = fftSize;
    record.waveform.assign ((size_t) fftSize, 0.0);
    record.spectrum.assign ((size_t) fftSize, ComplexValue {});
    record.inversePlan = makeComplexToRealPlan (fftSize, record.spectrum.data(), record.waveform.data(), estimateFlag);
}

void releaseInverseRealTransform (InverseRealTransform& record)
{
    destroyPlan (record.inversePlan);
    record.spectrum = {};
    record.waveform = {};
}

void initMinimumPhaseWork (int32_t fftSize, MinimumPhaseWork& record)
{
    record.fftSize = fftSize;
    record.logSpectrum.assign ((size_t) fftSize, 0.0);
    record.minimumPhaseSpectrum.assign ((size_t) fftSize, ComplexValue {});
    record.cepstrumBuffer.assign ((size_t) fftSize, ComplexValue {});
    // A real-to-half-spectrum plan writes only bins 0 .. fftSize/2 of cepstrumBuffer; the upper
    // bins are cleared later by computeMinimumPhase.
    record.inversePlan = makeRealToComplexPlan (fftSize, record.logSpectrum.data(), record.cepstrumBuffer.data(), estimateFlag);
    record.forwardPlan = makeComplexPlan (fftSize, record.cepstrumBuffer.data(), record.minimumPhaseSpectrum.data(),
                                          forwardSign, estimateFlag);
}

void releaseMinimumPhaseWork (MinimumPhaseWork& record)
{
    destroyPlan (record.forwardPlan);
    destroyPlan (record.inversePlan);
    record.cepstrumBuffer = {};
    record.logSpectrum = {};
    record.minimumPhaseSpectrum = {};
}

void computeMinimumPhase (MinimumPhaseWork& record)
{
    const int n = record.fftSize;
    double* logSpectrum = record.logSpectrum.data();
    ComplexValue* cepstrum = record.cepstrumBuffer.data();

    // Mirrors the log spectrum so it is even over all fftSize bins: for fftSize 8, bins 5, 6 and 7
    // take bins 3, 2 and 1.
    for (int i = n / 2 + 1; i < n; ++i)
        logSpectrum[i] = logSpectrum[n - i];

    // Takes the transform of the even log spectrum, giving its cepstrum scaled by fftSize in bins
    // 0 .. fftSize/2.
    executePlan (record.inversePlan);

    // Fold the cepstrum onto its causal half.
    cepstrum[0].im = -cepstrum[0].im;

    // Bins 1 .. n/2-1 are doubled, and bins 0 and n/2 are kept once, so the whole cepstrum sits on
    // its causal side; each imaginary part is negated, which conjugates the bin.
    for (int i = 1; i < n / 2; ++i)
    {
        cepstrum[i].re *= 2.0;
        cepstrum[i].im *= -2.0;
    }

    cepstrum[n / 2].im = -cepstrum[n / 2].im;

    // The anticausal half is zeroed; the real plan never writes these bins.
    for (int i = n / 2 + 1; i < n; ++i)
        cepstrum[i] = {};

    // Back in frequency, each bin holds fftSize times (log magnitude + i phase).
    executePlan (record.forwardPlan);

    for (int i = 0; i <= n / 2; ++i)
    {
        auto& bin = record.minimumPhaseSpectrum[(size_t) i];
        // Dividing by n undoes the two unnormalised transforms. Only bins 0 .. n/2 are converted;
        // the upper half keeps the raw transform output.
        const double magnitude = std::exp (bin.re / n);
        const double phase = bin.im / n;
        bin = { magnitude * std::cos (phase), magnitude * std::sin (phase) };
    }
}
} // namespace vocoder
