#pragma once

#include "dsp/core/Constants.h"
#include "dsp/core/Float4.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

namespace dspcore
{
// A trapezoidal (topology-preserving) state-variable filter: the analog
// low, band and high outputs of 1 / (s^2 + s / q + 1) at corner hz, through
// the bilinear transform warped to the corner. All three outputs come from one
// step; an inlined caller that reads one of them loses the others' arithmetic.
//
// The coefficients are those of juce::dsp::StateVariableTPTFilter<float>,
// rounded to float the same way, and StateVariableFilter's step does that
// filter's arithmetic, so a float filter gives the framework filter's output
// bit for bit.
struct SvfCoefficients
{
    float g = 0.0f;       // tan (pi hz / rate)
    float damping = 0.0f; // 1 / q
    float h = 1.0f;       // 1 / (1 + damping g + g^2)

    // hz held inside (0, 0.499 rate), q at 1e-3 or more, a rate that is not
    // positive taken as 44.1 kHz.
    static SvfCoefficients design (double sampleRate, double hz, double q) noexcept
    {
        const auto rate = sampleRate > 0.0 ? sampleRate : 44100.0;
        const auto corner = std::clamp (hz, 1.0e-3, 0.499 * rate);
        SvfCoefficients c;
        c.g = static_cast<float> (std::tan (pi<double> * corner / rate));
        c.damping = static_cast<float> (1.0 / std::max (q, 1.0e-3));
        c.h = static_cast<float> (1.0 / (1.0 + c.damping * c.g + c.g * c.g));
        return c;
    }
};

// The filter's two integrator states. Sample is float or Float4 (four
// independent filters, one per lane).
template <typename Sample>
struct SvfState
{
    Sample s1 { 0.0f }, s2 { 0.0f };
};

template <typename Sample>
struct SvfOutputs
{
    Sample low, band, high;
};

namespace svfdetail
{
// A coefficient into every lane of a field, or into one lane (Float4 only).
template <typename Sample>
void setField (Sample& field, int lane, float value) noexcept
{
    if constexpr (std::is_same_v<Sample, float>)
        field = value;
    else if (lane < 0)
        field = Sample (value);
    else
        field.set (lane, value);
}
} // namespace svfdetail

// The plain form: each step runs the eight dependent operations of the
// structure (high, band, first state, low, second state). The states are
// held by the caller, so one set of coefficients can serve many channels.
template <typename Sample>
struct StateVariableFilter
{
    using State = SvfState<Sample>;
    using Outputs = SvfOutputs<Sample>;

    // The same coefficients in every lane.
    void setCoefficients (const SvfCoefficients& c) noexcept { setLaneCoefficients (-1, c); }

    // One lane's coefficients (Float4 filters only; lane -1 means every lane).
    void setLaneCoefficients (int lane, const SvfCoefficients& c) noexcept
    {
        svfdetail::setField (g, lane, c.g);
        svfdetail::setField (h, lane, c.h);
        svfdetail::setField (gPlusDamping, lane, c.g + c.damping);
    }

    Outputs step (Sample x, State& state) const noexcept
    {
        const Sample high = h * (x - state.s1 * gPlusDamping - state.s2);
        const Sample band = high * g + state.s1;
        state.s1 = high * g + band;
        const Sample low = band * g + state.s2;
        state.s2 = band * g + low;
        return { low, band, high };
    }

    Sample g { 0.0f }, h { 1.0f }, gPlusDamping { 0.0f };
};

// The same filter with its state update multiplied out (in double, from the
// float coefficients), for loops whose pace the recursion sets: with
// d = x - s2,
//     band = h s1 + h g d,          low = s2 + g h s1 + g^2 h d,
//     high = (1 - (g + 1/q) h g) d - (g + 1/q) h s1,
//     s1' = 2 band - s1,            s2' = 2 low - s2,
// so each state waits on the last ones through one multiply and two adds
// instead of the plain form's eight steps in a row. It agrees with the plain
// form up to float rounding, not bit for bit.
template <typename Sample>
struct StateSpaceSvf
{
    using State = SvfState<Sample>;
    using Outputs = SvfOutputs<Sample>;

    void setCoefficients (const SvfCoefficients& c) noexcept { setLaneCoefficients (-1, c); }

    void setLaneCoefficients (int lane, const SvfCoefficients& c) noexcept
    {
        using svfdetail::setField;
        const double g = c.g, k = c.damping, h = c.h;
        setField (s1FromS1, lane, (float) (2.0 * h - 1.0));
        setField (s1FromDifference, lane, (float) (2.0 * h * g));
        setField (s2FromS2, lane, (float) (1.0 - 2.0 * g * g * h));
        setField (s2FromInput, lane, (float) (2.0 * g * g * h));
        setField (s2FromS1, lane, (float) (2.0 * g * h));
        setField (bandFromS1, lane, (float) h);
        setField (bandFromDifference, lane, (float) (h * g));
        setField (lowFromS1, lane, (float) (g * h));
        setField (lowFromDifference, lane, (float) (g * g * h));
        setField (highFromDifference, lane, (float) (1.0 - (k + g) * h * g));
        setField (highFromS1, lane, (float) ((k + g) * h));
    }

    Outputs step (Sample x, State& state) const noexcept
    {
        const Sample difference = x - state.s2;
        const Sample band = bandFromS1 * state.s1 + bandFromDifference * difference;
        const Sample low = (state.s2 + lowFromS1 * state.s1) + lowFromDifference * difference;
        const Sample high = highFromDifference * difference - highFromS1 * state.s1;
        const Sample s1 = s1FromS1 * state.s1 + s1FromDifference * difference;
        state.s2 = (s2FromS2 * state.s2 + s2FromInput * x) + s2FromS1 * state.s1;
        state.s1 = s1;
        return { low, band, high };
    }

    Sample s1FromS1 { 1.0f }, s1FromDifference { 0.0f };
    Sample s2FromS2 { 1.0f }, s2FromInput { 0.0f }, s2FromS1 { 0.0f };
    Sample bandFromS1 { 0.0f }, bandFromDifference { 0.0f };
    Sample lowFromS1 { 0.0f }, lowFromDifference { 0.0f };
    Sample highFromDifference { 1.0f }, highFromS1 { 0.0f };
};

// The same filter in the band-first form of two trapezoidal integrators:
//     band = h (s1 + g (x - s2)),   low = s2 + g band,   high = x - band / q - low,
//     s1' = 2 band - s1,            s2' = 2 low - s2,
// with h = 1 / ((g + 1/q) g + 1) summed in double, then multiplied, added and
// divided in float. A filter whose decisions downstream hang on the last bit
// keeps this form's numbers exactly; it agrees with the plain form up to float
// rounding, not bit for bit.
template <typename Sample>
struct BandFirstSvf
{
    using State = SvfState<Sample>;
    using Outputs = SvfOutputs<Sample>;

    void setCoefficients (const SvfCoefficients& c) noexcept { setLaneCoefficients (-1, c); }

    void setLaneCoefficients (int lane, const SvfCoefficients& c) noexcept
    {
        using svfdetail::setField;
        const auto gPlusDamping = (float) ((double) c.g + (double) c.damping);
        setField (g, lane, c.g);
        setField (damping, lane, c.damping);
        setField (h, lane, 1.0f / (gPlusDamping * c.g + 1.0f));
    }

    Outputs step (Sample x, State& state) const noexcept
    {
        const Sample band = h * (state.s1 + g * (x - state.s2));
        const Sample low = state.s2 + g * band;
        state.s1 = Sample (2.0f) * band - state.s1;
        state.s2 = Sample (2.0f) * low - state.s2;
        return { low, band, x - damping * band - low };
    }

    Sample g { 0.0f }, damping { 0.0f }, h { 1.0f };
};
} // namespace dspcore
