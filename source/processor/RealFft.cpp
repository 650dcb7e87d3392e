#include "processor/RealFft.h"

void RealFft::setSize (unsigned n)
{
    const auto half = n / 2;
    complexFft.setSize (half);
    tmpFreq.assign (half, {});
    tmpTime.assign (half, {});

    twiddles.assign (n / 4 + 1, {});
    for (unsigned i = 0; i < twiddles.size(); ++i)
    {
        const auto theta = (float) (-2.0 * M_PI / (double) n * ((double) i + 0.5) - M_PI / 2.0);
        twiddles[i] = { std::cos (theta), std::sin (theta) };
    }

    halfBinTwists.assign (half, {});
    for (unsigned j = 0; j < half; ++j)
    {
        const auto theta = (float) (-2.0 * M_PI * (double) j / (double) n);
        halfBinTwists[j] = { std::cos (theta), std::sin (theta) };
    }
}
