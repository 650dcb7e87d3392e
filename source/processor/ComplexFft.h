#pragma once

#include "processor/PowerOfTwoFft.h"

#include <cstdint>

// Mixed-radix complex FFT tables: every factor of two goes to a power-of-two
// inner transform, the odd rest to an outer transform, and a plan of step
// codes tells the transform what to run.
struct ComplexFft
{
    enum StepCode
    {
        passthrough = 0,
        interleave2 = 1,
        interleave3 = 2,
        interleave4 = 3,
        interleave5 = 4,
        interleaveGeneric = 5,
        firstInner = 6,
        furtherInner = 7,
        outerTwiddle = 8,
        finalOuter2 = 9,
        finalOuter3 = 10,
        finalOuter4 = 11,
        finalOuter5 = 12,
        finalOuterGeneric = 13
    };

    struct Step
    {
        int type = 0;
        uint64_t offset = 0;
    };

    std::vector<std::complex<float>> innerBuffer;
    FloatFft inner;
    uint64_t innerSize = 1;
    uint64_t outerSize = 0;
    std::vector<std::complex<float>> tmpFreq;
    std::vector<std::complex<float>> outerTwiddles;
    std::vector<float> outerTwiddlesRe, outerTwiddlesIm;
    std::vector<std::complex<float>> dftTwists;
    std::vector<std::complex<float>> dftTmp;
    std::vector<Step> plan;

    void setSize (unsigned n);

    using Value = std::complex<float>;

    // Runs entry step of the plan from in to out (both of the transform's
    // length); the transposes and the inner transforms read in, the twiddles
    // and the odd-order pass work on out in place.
    void forwardStep (uint64_t step, const Value* in, Value* out) noexcept { runStep (step, in, out, false); }
    void inverseStep (uint64_t step, const Value* in, Value* out) noexcept { runStep (step, in, out, true); }

private:
    void runStep (uint64_t step, const Value* in, Value* out, bool inverted) noexcept;
    void transpose (const Value* in) noexcept;
    void twiddle (Value* out, bool inverted) const noexcept;
    void finalOrder3 (Value* out, bool inverted) const noexcept;
    void finalOrder5 (Value* out, bool inverted) const noexcept;
    void finalOrderN (Value* out, bool inverted) noexcept;
};
