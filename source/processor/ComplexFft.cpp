#include "processor/ComplexFft.h"

namespace
{
constexpr double pi = 3.14159265358979323846;

std::complex<float> unitAt (double theta)
{
    const auto angle = (float) theta;
    return { std::cos (angle), std::sin (angle) };
}
} // namespace

void ComplexFft::setSize (unsigned n)
{
    outerSize = n;
    innerSize = 1;
    dftTmp.clear();
    dftTwists.clear();
    plan.clear();

    if (n == 0)
        return;

    while (outerSize % 2 == 0)
    {
        innerSize *= 2;
        outerSize /= 2;
    }

    tmpFreq.assign (n, {});
    inner.setSize ((unsigned) innerSize);
    innerBuffer.assign (innerSize, {});

    const auto twiddleCount = innerSize * (outerSize - 1);
    outerTwiddles.assign (twiddleCount, {});
    for (uint64_t i = 0; i < innerSize; ++i)
        for (uint64_t s = 1; s < outerSize; ++s)
            outerTwiddles[i + (s - 1) * innerSize] = unitAt (-2.0 * pi * (double) i / (double) innerSize * (double) s / (double) outerSize);

    outerTwiddlesRe.assign (twiddleCount, 0.0f);
    outerTwiddlesIm.assign (twiddleCount, 0.0f);
    for (uint64_t i = 0; i < twiddleCount; ++i)
    {
        outerTwiddlesRe[i] = outerTwiddles[i].real();
        outerTwiddlesIm[i] = outerTwiddles[i].imag();
    }

    if (outerSize == 1)
    {
        plan.push_back ({ passthrough, 0 });
        return;
    }

    // The outer size is always odd, so sizes 2 and 4 never reach this point.
    const int interleaveCode = outerSize == 3 ? interleave3 : outerSize == 5 ? interleave5 : interleaveGeneric;
    const int finalCode = outerSize == 3 ? finalOuter3 : outerSize == 5 ? finalOuter5 : finalOuterGeneric;

    plan.push_back ({ interleaveCode, 0 });
    plan.push_back ({ firstInner, 0 });
    for (uint64_t s = 1; s < outerSize; ++s)
        plan.push_back ({ furtherInner, s * innerSize });
    plan.push_back ({ outerTwiddle, 0 });
    plan.push_back ({ finalCode, 0 });

    if (finalCode == finalOuterGeneric)
    {
        dftTmp.assign (outerSize, {});
        dftTwists.assign (outerSize, {});
        for (uint64_t s = 0; s < outerSize; ++s)
            dftTwists[s] = unitAt (-2.0 * pi * (double) s / (double) outerSize);
    }
}
