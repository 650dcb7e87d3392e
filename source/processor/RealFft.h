#pragma once

#include "processor/ComplexFft.h"

// A real FFT with a half-bin shift, built on a complex FFT of half
// the length.
struct RealFft
{
    ComplexFft complexFft;
    std::vector<std::complex<float>> tmpFreq;
    std::vector<std::complex<float>> tmpTime;
    std::vector<std::complex<float>> twiddles;
    std::vector<std::complex<float>> halfBinTwists;

    RealFft()
    {
        complexFft.inner.setSize (0);
        complexFft.plan.clear();
        setSize (0);
    }

    // n is the real transform length and expected to be even.
    void setSize (unsigned n);

    using Value = std::complex<float>;

    // The number of steps of one transform: packing, the complex plan, then
    // the final real step.
    uint64_t stepCount() const noexcept { return complexFft.plan.size() + 2; }

    // One step of the forward transform of n real samples into n/2 bins
    // centred on (k + 0.5) / n: time is read by step 0, spectrum written by
    // the last step. The steps of one transform run in order, uninterrupted by
    // another transform on this object.
    void forwardStep (uint64_t step, const float* time, Value* spectrum) noexcept;

    // One step of the inverse: spectrum read by step 0, time written by the
    // last. The inverse of the forward transform is n times its input.
    void inverseStep (uint64_t step, const Value* spectrum, float* time) noexcept;

    // Every step in one loop.
    void forward (const float* time, Value* spectrum) noexcept;
    void inverse (const Value* spectrum, float* time) noexcept;
};
