#pragma once

#include "dsp/core/Float4.h"

namespace dspcore
{
// Four Float4 rows as a 4 x 4 matrix, transposed in place: afterwards row i
// holds what was lane i of every row (row j's value in lane j). Turns four
// bands of four channels (band per row, channel per lane) into four channels
// of four bands, and back.
inline void transpose (Float4& r0, Float4& r1, Float4& r2, Float4& r3) noexcept
{
#if KD_FLOAT4_SSE2
    _MM_TRANSPOSE4_PS (r0.v, r1.v, r2.v, r3.v);
#else
    Float4* rows[] { &r0, &r1, &r2, &r3 };
    for (int i = 0; i < 4; ++i)
        for (int j = i + 1; j < 4; ++j)
        {
            const auto upper = rows[i]->v[j];
            rows[i]->v[j] = rows[j]->v[i];
            rows[j]->v[i] = upper;
        }
#endif
}
} // namespace dspcore
