#pragma once

#include <complex>
#include <vector>

// The discrete Fourier transform summed straight from its definition, the
// reference the fast transforms' tests compare with:
// out[k] = sum z[j] e^(sign 2 pi i j k / size).
inline std::vector<std::complex<double>> directTransform (const std::vector<std::complex<double>>& z, double sign)
{
    constexpr double twoPi = 6.283185307179586;
    const auto size = z.size();
    std::vector<std::complex<double>> out (size);
    for (size_t k = 0; k < size; ++k)
        for (size_t j = 0; j < size; ++j)
            out[k] += z[j] * std::polar (1.0, sign * twoPi * (double) ((j * k) % size) / (double) size);
    return out;
}
