#pragma once

#include "dsp/core/Double2.h"

namespace dspcore
{
// A complex number held as one Double2, real part in lane 0 and imaginary
// part in lane 1, as interleaved complex arrays store it.

// (im, re): the two parts exchanged.
#if KD_FLOAT4_SSE2
inline Double2 swapParts (Double2 z) noexcept { return Double2 (_mm_shuffle_pd (z.v, z.v, 1)); }
#else
inline Double2 swapParts (Double2 z) noexcept { return { z.v[1], z.v[0] }; }
#endif

// z times (wr + i wi): (wr zr - wi zi, wr zi + wi zr), each part with the
// roundings of that scalar expression (two products, then one sum).
inline Double2 timesComplex (Double2 z, double wr, double wi) noexcept
{
    return z * Double2 (wr) + swapParts (z) * Double2 (-wi, wi);
}

// z times i (or -i when negative is true): an exchange and exact sign changes.
template <bool negative>
inline Double2 timesI (Double2 z) noexcept
{
    return swapParts (z) * (negative ? Double2 (1.0, -1.0) : Double2 (-1.0, 1.0));
}

// (re, -im), exactly.
inline Double2 conjugate (Double2 z) noexcept { return z * Double2 (1.0, -1.0); }
} // namespace dspcore
