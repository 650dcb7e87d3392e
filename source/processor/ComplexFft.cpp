/*
 * Computes a complex DFT of any length n by splitting n into a power of two, done by the FloatFft
 * inner transform, and an odd rest, done by a radix-3, radix-5 or direct outer pass. setSize
 * builds every table and a plan of steps. A caller then runs each step index in order through
 * forwardStep or inverseStep, passing the same in and out buffers each time. The steps share
 * tmpFreq and the scratch vectors, so setSize must come first and two transforms cannot be
 * interleaved on one object.
 */
#include "processor/ComplexFft.h"
#include "dsp/core/Constants.h"

namespace
{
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

    // Zero would loop forever below, since 0 stays even. It returns with an empty plan, so every
    // step then does nothing.
    if (n == 0)
        return;

    // For n = 12 this leaves innerSize 4 and outerSize 3; for n = 16 it leaves 16 and 1.
    while (outerSize % 2 == 0)
    {
        innerSize *= 2;
        outerSize /= 2;
    }

    tmpFreq.assign (n, {});
    inner.setSize ((unsigned) innerSize);
    innerBuffer.assign (innerSize, {});

    // Row s-1 holds exp(-2πi·i·s/n) for each inner index i; s = 0 needs no twist, hence outerSize
    // - 1 rows. For n = 12: 4 x 2 = 8 entries.
    const auto twiddleCount = innerSize * (outerSize - 1);
    outerTwiddles.assign (twiddleCount, {});
    for (uint64_t i = 0; i < innerSize; ++i)
        for (uint64_t s = 1; s < outerSize; ++s)
            outerTwiddles[i + (s - 1) * innerSize] = unitAt (-2.0 * dspcore::pi<double> * (double) i / (double) innerSize * (double) s / (double) outerSize);

    // Split copies let twiddle multiply on plain floats and negate the imaginary part for the
    // inverse.
    outerTwiddlesRe.assign (twiddleCount, 0.0f);
    outerTwiddlesIm.assign (twiddleCount, 0.0f);
    for (uint64_t i = 0; i < twiddleCount; ++i)
    {
        outerTwiddlesRe[i] = outerTwiddles[i].real();
        outerTwiddlesIm[i] = outerTwiddles[i].imag();
    }

    // With no odd factor the inner transform alone is the whole DFT, reading in and writing out
    // directly.
    if (outerSize == 1)
    {
        plan.push_back ({ passthrough, 0 });
        return;
    }

    // The outer size is always odd, so sizes 2 and 4 never reach this point.
    const int interleaveCode = outerSize == 3 ? interleave3 : outerSize == 5 ? interleave5 : interleaveGeneric;
    const int finalCode = outerSize == 3 ? finalOuter3 : outerSize == 5 ? finalOuter5 : finalOuterGeneric;

    // For n = 12 the plan is: interleave3, firstInner, furtherInner at 4, furtherInner at 8,
    // outerTwiddle, finalOuter3, six steps in all.
    plan.push_back ({ interleaveCode, 0 });
    plan.push_back ({ firstInner, 0 });
    for (uint64_t s = 1; s < outerSize; ++s)
        plan.push_back ({ furtherInner, s * innerSize });
    plan.push_back ({ outerTwiddle, 0 });
    plan.push_back ({ finalCode, 0 });

    // Only the direct pass needs dftTwists[s] = exp(-2πi·s/m) and a scratch column; the radix-3
    // and radix-5 passes use fixed constants.
    if (finalCode == finalOuterGeneric)
    {
        dftTmp.assign (outerSize, {});
        dftTwists.assign (outerSize, {});
        for (uint64_t s = 0; s < outerSize; ++s)
            dftTwists[s] = unitAt (-2.0 * dspcore::pi<double> * (double) s / (double) outerSize);
    }
}

void ComplexFft::runStep (uint64_t step, const Value* in, Value* out, bool inverted) noexcept
{
    if (step >= plan.size())
        return;

    const auto& entry = plan[step];
    const auto s = (int) innerSize;
    const auto innerTransform = [&] (const Value* from, Value* to)
    {
        if (inverted)
            inner.inverse (s, 1, from, to, innerBuffer.data());
        else
            inner.forward (s, 1, from, to, innerBuffer.data());
    };

    // The three interleave codes behave the same here and all transpose the input.
    switch (entry.type)
    {
        case passthrough: innerTransform (in, out); break;
        case interleave3:
        case interleave5:
        case interleaveGeneric: transpose (in); break;
        case firstInner: innerTransform (tmpFreq.data(), out); break;
        case furtherInner: innerTransform (tmpFreq.data() + entry.offset, out + entry.offset); break;
        case outerTwiddle: twiddle (out, inverted); break;
        case finalOuter3: finalOrder3 (out, inverted); break;
        case finalOuter5: finalOrder5 (out, inverted); break;
        case finalOuterGeneric: finalOrderN (out, inverted); break;
        default: break;
    }
}

// Block j of tmp gathers every outer-size-th input value from j on.
void ComplexFft::transpose (const Value* in) noexcept
{
    // Example, n = 12 (m = 3, inner 4): block 1 is in[1], in[4], in[7], in[10].
    const auto m = outerSize;
    for (uint64_t j = 0; j < m; ++j)
        for (uint64_t i = 0; i < innerSize; ++i)
            tmpFreq[j * innerSize + i] = in[i * m + j];
}

void ComplexFft::twiddle (Value* out, bool inverted) const noexcept
{
    const auto count = innerSize * (outerSize - 1);
    // Block 0 needs no twist, so the walk starts one inner block in, matching the table layout.
    auto* block = out + innerSize;
    for (uint64_t t = 0; t < count; ++t)
    {
        const auto a = block[t].real(), b = block[t].imag();
        const auto c = outerTwiddlesRe[t];
        const auto d = inverted ? -outerTwiddlesIm[t] : outerTwiddlesIm[t];
        block[t] = { a * c - b * d, a * d + b * c };
    }
}

namespace
{
// z times -i (forward) or +i (inverse).
std::complex<float> timesMinusI (std::complex<float> z, bool inverted) noexcept
{
    return inverted ? std::complex<float> (-z.imag(), z.real()) : std::complex<float> (z.imag(), -z.real());
}
} // namespace

void ComplexFft::finalOrder3 (Value* out, bool inverted) const noexcept
{
    // sqrt(0.75) is sin 120°, and with cos 120° = -0.5 this forms the radix-3 butterfly; the
    // direction picks the sine's sign.
    const auto root = (float) std::sqrt (0.75);
    const auto s = inverted ? root : -root;
    const auto n = innerSize;
    for (uint64_t i = 0; i < n; ++i)
    {
        const auto x0 = out[i], x1 = out[i + n], x2 = out[i + 2 * n];
        const auto sum = x1 + x2;
        const auto half = x0 - 0.5f * sum;
        const auto d = x1 - x2;
        const Value rotated { -s * d.imag(), s * d.real() }; // i * s * d
        out[i] = x0 + sum;
        out[i + n] = half + rotated;
        out[i + 2 * n] = half - rotated;
    }
}

void ComplexFft::finalOrder5 (Value* out, bool inverted) const noexcept
{
    const auto n = innerSize;
    for (uint64_t i = 0; i < n; ++i)
    {
        const auto x0 = out[i], x1 = out[i + n], x2 = out[i + 2 * n], x3 = out[i + 3 * n], x4 = out[i + 4 * n];
        const auto s1 = x1 + x4, s2 = x2 + x3, d1 = x1 - x4, d2 = x2 - x3;
        const auto e1 = x0 + 0.309017f * s1 - 0.809017f * s2;
        const auto e2 = x0 - 0.809017f * s1 + 0.309017f * s2;
        const auto o1 = timesMinusI (0.95105654f * d1 + 0.58778524f * d2, inverted);
        const auto o2 = timesMinusI (0.58778524f * d1 - 0.95105654f * d2, inverted);
        out[i] = x0 + s1 + s2;
        out[i + n] = e1 + o1;
        out[i + 4 * n] = e1 - o1;
        out[i + 2 * n] = e2 + o2;
        out[i + 3 * n] = e2 - o2;
    }
}

void ComplexFft::finalOrderN (Value* out, bool inverted) noexcept
{
    const auto m = outerSize, n = innerSize;
    for (uint64_t i = 0; i < n; ++i)
    {
        Value sum {};
        for (uint64_t k = 0; k < m; ++k)
        {
            // The column is copied first because its outputs overwrite the same slots.
            dftTmp[k] = out[i + k * n];
            sum += dftTmp[k];
        }

        out[i] = sum;
        for (uint64_t j = 1; j < m; ++j)
        {
            auto acc = dftTmp[0];
            for (uint64_t k = 1; k < m; ++k)
            {
                // j·k mod m reuses the m-entry table: m = 7, j = 3, k = 4 reads dftTwists[5].
                const auto w = dftTwists[(j * k) % m];
                acc += dftTmp[k] * (inverted ? std::conj (w) : w);
            }
            out[i + j * n] = acc;
        }
    }
}
