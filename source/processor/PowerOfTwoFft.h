#pragma once

#include <cmath>
#include <complex>
#include <vector>

// Tables of a power-of-two complex FFT: 3n/4 twiddles e^(-2 pi i k / n) and an
// n-entry work space. The transform itself belongs to its users. In single
// precision the angle is computed in double and converted to float before its
// cosine and sine are taken.
template <typename Sample>
struct PowerOfTwoFft
{
    static constexpr double pi = 3.14159265358979323846;

    std::vector<std::complex<Sample>> twiddles;
    std::vector<std::complex<Sample>> working;

    void setSize (unsigned n)
    {
        twiddles.assign (n * 3 / 4, {});
        for (unsigned i = 0; i < twiddles.size(); ++i)
        {
            const auto theta = (Sample) (-2.0 * pi * (double) i / (double) n);
            twiddles[i] = { std::cos (theta), std::sin (theta) };
        }

        working.assign (n, {});
    }
};

using FloatFft = PowerOfTwoFft<float>;
using DoubleFft = PowerOfTwoFft<double>;
