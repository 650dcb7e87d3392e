#include "processor/RealFft.h"

namespace
{
constexpr double pi = 3.14159265358979323846;
}

void RealFft::setSize (unsigned n)
{
    const auto half = n / 2;
    complexFft.setSize (half);
    tmpFreq.assign (half, {});
    tmpTime.assign (half, {});

    twiddles.assign (n / 4 + 1, {});
    for (unsigned i = 0; i < twiddles.size(); ++i)
    {
        const auto theta = (float) (-2.0 * pi / (double) n * ((double) i + 0.5) - pi / 2.0);
        twiddles[i] = { std::cos (theta), std::sin (theta) };
    }

    halfBinTwists.assign (half, {});
    for (unsigned j = 0; j < half; ++j)
    {
        const auto theta = (float) (-2.0 * pi * (double) j / (double) n);
        halfBinTwists[j] = { std::cos (theta), std::sin (theta) };
    }
}
