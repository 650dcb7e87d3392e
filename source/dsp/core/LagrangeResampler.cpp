#include "dsp/core/LagrangeResampler.h"

#include "dsp/core/Float4.h"
#include "dsp/core/Transpose4.h"

namespace dspcore
{
namespace
{
// Point k of the five is multiplied by (t_j / (j - k)) for every other point j
// in order, with t_j = (j - 2) - offset, the factor worked out first.
template <int k>
Float4 weighted (Float4 point, const Float4 (&t)[5]) noexcept
{
    for (int j = 0; j < 5; ++j)
        if (j != k)
            point = point * (t[j] * Float4 (1.0f / static_cast<float> (j - k)));
    return point;
}

Float4 interpolate (const Float4 (&p)[5], Float4 offset) noexcept
{
    const Float4 t[5] = { Float4 (-2.0f) - offset, Float4 (-1.0f) - offset, Float4 (0.0f) - offset,
                          Float4 (1.0f) - offset, Float4 (2.0f) - offset };
    auto sum = Float4 (0.0f) + weighted<0> (p[0], t);
    sum = sum + weighted<1> (p[1], t);
    sum = sum + weighted<2> (p[2], t);
    sum = sum + weighted<3> (p[3], t);
    return sum + weighted<4> (p[4], t);
}

// The five points of four outputs, point by point across the lanes, given
// each output's newest point (the oldest is four before it).
void gatherPoints (const float* input, int64_t inputCount, const int64_t* newest, Float4 (&p)[5]) noexcept
{
    bool inside = true;
    for (int lane = 0; lane < 4; ++lane)
        inside = inside && newest[lane] >= 4 && newest[lane] < inputCount;

    if (inside)
    {
        Float4 rows[4];
        for (int lane = 0; lane < 4; ++lane)
            rows[lane] = Float4::loadUnaligned (input + newest[lane] - 4);
        transpose (rows[0], rows[1], rows[2], rows[3]);
        for (int k = 0; k < 4; ++k)
            p[k] = rows[k];
        p[4] = Float4 (input[newest[0]], input[newest[1]], input[newest[2]], input[newest[3]]);
        return;
    }

    for (int k = 0; k < 5; ++k)
        for (int lane = 0; lane < 4; ++lane)
        {
            const auto index = newest[lane] - 4 + k;
            p[k].set (lane, index >= 0 && index < inputCount ? input[index] : 0.0f);
        }
}
} // namespace

LagrangeResampler::LagrangeResampler (double speedRatio) : ratio (speedRatio) {}

// Steps the read position as the interpolator does: before an output it takes
// in one more sample for every whole step the position has made. Kept in
// multiples of four, so every run of four outputs has its positions.
void LagrangeResampler::extendPositions (int64_t count)
{
    const auto target = static_cast<size_t> ((count + 3) / 4 * 4);
    while (offsets.size() < target)
    {
        while (position >= 1.0)
        {
            ++taken;
            position -= 1.0;
        }
        offsets.push_back (static_cast<float> (position));
        newest.push_back (taken - 1);
        position += ratio;
    }
}

void LagrangeResampler::process (const float* input, int64_t inputCount, float* output, int64_t outputCount)
{
    extendPositions (outputCount);
    int64_t i = 0;
    for (; i < outputCount; i += 4)
    {
        Float4 p[5];
        gatherPoints (input, inputCount, newest.data() + i, p);
        const auto values = interpolate (p, Float4::loadUnaligned (offsets.data() + i));
        if (outputCount - i >= 4)
            values.storeUnaligned (output + i);
        else
            for (int lane = 0; lane < outputCount - i; ++lane)
                output[i + lane] = values.get (lane);
    }
}
} // namespace dspcore
