#pragma once

#include <algorithm>

namespace dspcore
{
// x held within 0..1 (a NaN stays NaN, as with std::clamp).
template <typename T>
constexpr T clamp01 (T x) noexcept
{
    return std::clamp (x, T (0), T (1));
}
} // namespace dspcore
