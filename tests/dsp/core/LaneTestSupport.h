#pragma once

#include "dsp/core/Float4.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Typed tests run one body over a single float and over Float4, so the scalar
// form and the lane form (SSE2 or its scalar twin, by KD_SIMD) are checked
// against the same expectations.
using SampleTypes = ::testing::Types<float, dspcore::Float4>;

struct SampleTypeNames
{
    template <typename T>
    static std::string GetName (int)
    {
        return std::is_same_v<T, float> ? "Float" : "Float4";
    }
};

template <typename T>
struct Lanes;

template <>
struct Lanes<float>
{
    static constexpr int count = 1;
    static float get (float x, int) { return x; }
    static float make (const float* values) { return values[0]; }
};

template <>
struct Lanes<dspcore::Float4>
{
    static constexpr int count = 4;
    static float get (dspcore::Float4 x, int lane) { return x.get (lane); }
    static dspcore::Float4 make (const float* values) { return dspcore::Float4::loadUnaligned (values); }
};

// f applied to every input, each lane of a Float4 holding a different input
// (so a fault that mixes lanes shows); the tail group repeats the last input.
template <typename T, typename F>
std::vector<float> applyToEach (const std::vector<float>& inputs, F f)
{
    std::vector<float> outputs;
    for (size_t i = 0; i < inputs.size(); i += (size_t) Lanes<T>::count)
    {
        float group[4];
        for (int lane = 0; lane < 4; ++lane)
            group[lane] = inputs[std::min (i + (size_t) lane, inputs.size() - 1)];
        const T result = f (Lanes<T>::make (group));
        for (int lane = 0; lane < Lanes<T>::count && i + (size_t) lane < inputs.size(); ++lane)
            outputs.push_back (Lanes<T>::get (result, lane));
    }
    return outputs;
}

// Floats from 1e-30 to far beyond 1e3, both signs, about `perOctave` per octave.
inline std::vector<float> logSpacedValues (float from, float to, int perOctave, bool bothSigns)
{
    std::vector<float> values;
    const auto step = std::exp2 (1.0 / perOctave);
    for (double x = from; x < to; x *= step)
    {
        values.push_back ((float) x);
        if (bothSigns)
            values.push_back ((float) -x);
    }
    return values;
}
