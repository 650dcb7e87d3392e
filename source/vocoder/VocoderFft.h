#pragma once

#include <cstdint>
#include <memory>

namespace vocoder
{
// One complex bin: real part, then imaginary part (arrays of it are interleaved doubles).
struct ComplexValue
{
    double re = 0.0;
    double im = 0.0;
};

static_assert (sizeof (ComplexValue) == 2 * sizeof (double), "ComplexValue arrays are read as interleaved doubles");

static constexpr int32_t forwardSign = 1;
static constexpr int32_t backwardSign = 2;
static constexpr uint32_t estimateFlag = 3; // kept in the plan, never read

// A transform of one power-of-two length between caller-owned arrays. The plan owns
// its work array and tables; copies share them, and destroyPlan frees them.
// Nothing is normalised.
//
// Layout of the owned tables: indexTable[0] = nw (twiddle doubles), indexTable[1] = nc
// (cosine entries), indexTable[2..] = the bit-reversal permutation of the complex core;
// trigTable holds the core's twiddles (cos, sin per stage) followed, for the real
// plans, by the cosine table of the real post-pass and pre-pass at trigTable + nw.
struct VocoderFftPlan
{
    int32_t n = 0;
    int32_t sign = forwardSign;
    uint32_t flags = 0;
    ComplexValue* complexIn = nullptr;
    double* in = nullptr;
    ComplexValue* complexOut = nullptr;
    double* out = nullptr;
    std::shared_ptr<double[]> input;
    std::shared_ptr<int32_t[]> indexTable;
    std::shared_ptr<double[]> trigTable;
};

// Complex to complex of n points. Both directions conjugate their output:
// forwardSign gives X[k] = sum conj(x[j]) exp(-2 pi i j k / n), backwardSign
// X[k] = conj(sum x[j] exp(-2 pi i j k / n)). complexIn may equal complexOut.
VocoderFftPlan makeComplexPlan (int32_t n, ComplexValue* complexIn, ComplexValue* complexOut, int32_t sign, uint32_t flags);

// Real to half spectrum: X[k] = sum x[j] exp(-2 pi i j k / n) for k = 0 .. n/2; the
// imaginary parts of bins 0 and n/2 are exactly 0. n is a power of two, at least 4.
VocoderFftPlan makeRealToComplexPlan (int32_t n, double* in, ComplexValue* complexOut, uint32_t flags);

// Half spectrum to real: x[j] = X0 + X[n/2] (-1)^j + 2 Re sum_{0<k<n/2} X[k] exp(+2 pi i j k / n);
// the imaginary parts of bins 0 and n/2 are ignored. Forward then backward gives n times x.
VocoderFftPlan makeComplexToRealPlan (int32_t n, ComplexValue* complexIn, double* out, uint32_t flags);

// Runs the plan on the current contents of its input array. Never allocates.
void executePlan (const VocoderFftPlan& plan);

// Frees the plan's own arrays; the caller's arrays are untouched.
void destroyPlan (VocoderFftPlan& plan);
} // namespace vocoder
