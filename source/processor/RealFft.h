#pragma once

#include "processor/ComplexFft.h"

// Tables of a real FFT with a half-bin shift, built on a complex FFT of half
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
};
