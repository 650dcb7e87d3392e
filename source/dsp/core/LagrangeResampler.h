#pragma once

#include <cstdint>
#include <vector>

namespace dspcore
{
// Five-point Lagrange resampling of streams that start from silence, output
// for output the framework's Lagrange interpolator (fed the same samples from
// a reset, with no wrap-around): the same double-precision read position,
// stepped by the speed ratio, and the same single-precision coefficient
// products added in the same order, so the result is bit-identical.
//
// The read positions depend on the ratio alone, so they are stepped once and
// kept for every stream resampled after; the input is read where it lies
// instead of through a history ring, four outputs at a time.
class LagrangeResampler
{
public:
    // speedRatio: input samples per output sample (above 0).
    explicit LagrangeResampler (double speedRatio);

    // Resamples input[0 .. inputCount) from silence into outputCount samples;
    // positions past the input's end read 0. Grows the kept positions when a
    // stream is longer than any before it.
    void process (const float* input, int64_t inputCount, float* output, int64_t outputCount);

private:
    void extendPositions (int64_t count);

    double ratio;
    double position = 1.0;
    int64_t taken = 0;
    std::vector<float> offsets;    // per output: its offset between the two middle points
    std::vector<int64_t> newest;   // per output: the index of the newest of its five points
};
} // namespace dspcore
