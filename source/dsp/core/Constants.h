#pragma once

// The circle constants every stage uses, for float and double. One definition
// keeps each file free of a private copy (and of its rounding).
namespace dspcore
{
template <typename T>
inline constexpr T pi = T (3.141592653589793238462643383279502884L);

template <typename T>
inline constexpr T twoPi = T (6.283185307179586476925286766559005768L);

template <typename T>
inline constexpr T ln2 = T (0.693147180559945309417232121458176568L);

template <typename T>
inline constexpr T halfPi = T (1.570796326794896619231321691639751442L);
} // namespace dspcore
