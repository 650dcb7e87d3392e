#include "LaneTestSupport.h"

#include "dsp/core/Constants.h"
#include "dsp/core/StateVariableFilter.h"

#include <cmath>
#include <complex>
#include <cstdint>
#include <vector>

namespace statevariablefiltertest
{
using dspcore::SvfCoefficients;

enum class Output
{
    low,
    band,
    high
};

template <typename Sample>
Sample pick (const dspcore::SvfOutputs<Sample>& o, Output which)
{
    return which == Output::low ? o.low : (which == Output::band ? o.band : o.high);
}

// The analog prototype through the bilinear transform warped to the corner:
// s = j tan (pi f / rate) / tan (pi fc / rate) in 1 / (s^2 + s / q + 1),
// times 1, s or s^2 for the low, band and high outputs.
std::complex<double> analyticResponse (Output which, double rate, double corner, double q, double hz)
{
    const std::complex<double> s (0.0, std::tan (dspcore::pi<double> * hz / rate) / std::tan (dspcore::pi<double> * corner / rate));
    const auto denominator = s * s + s / q + 1.0;
    const auto numerator = which == Output::low ? std::complex<double> (1.0) : (which == Output::band ? s : s * s);
    return numerator / denominator;
}

// The filter's response at hz: the transform of its impulse response, run
// long enough for the tail to have died away.
template <typename Filter>
std::complex<double> measuredResponse (const Filter& filter, Output which, double rate, double hz)
{
    typename Filter::State state;
    std::complex<double> sum;
    for (int n = 0; n < 1 << 16; ++n)
    {
        const auto y = pick (filter.step (n == 0 ? 1.0f : 0.0f, state), which);
        sum += (double) y * std::polar (1.0, -2.0 * dspcore::pi<double> * hz * n / rate);
    }
    return sum;
}

struct ResponseCase
{
    Output output;
    double rate, corner, q;
};

const ResponseCase responseCases[] {
    { Output::low, 48000.0, 1000.0, 0.70710678 },  { Output::low, 44100.0, 9000.0, 0.70710678 },
    { Output::high, 96000.0, 80.0, 0.70710678 },   { Output::high, 48000.0, 3000.0, 2.0 },
    { Output::band, 48000.0, 3500.0, 0.5 },        { Output::band, 44100.0, 300.0, 4.0 },
};

// The float filter of a case in each of its forms.
struct AllForms
{
    explicit AllForms (const ResponseCase& c)
    {
        const auto coefficients = SvfCoefficients::design (c.rate, c.corner, c.q);
        plain.setCoefficients (coefficients);
        stateSpace.setCoefficients (coefficients);
        bandFirst.setCoefficients (coefficients);
    }

    dspcore::StateVariableFilter<float> plain;
    dspcore::StateSpaceSvf<float> stateSpace;
    dspcore::BandFirstSvf<float> bandFirst;
};

// Every form, float, at frequencies below, at and above the corner: the
// response of the bilinear analog prototype, to float accuracy.
TEST (StateVariableFilter, EveryFormHasTheAnalyticResponse)
{
    for (const auto& c : responseCases)
    {
        const AllForms forms (c);
        const auto& plain = forms.plain;
        const auto& stateSpace = forms.stateSpace;

        for (const double ratio : { 0.1, 0.5, 1.0, 2.0, 4.0 })
        {
            const auto hz = std::min (c.corner * ratio, 0.45 * c.rate);
            const auto expected = analyticResponse (c.output, c.rate, c.corner, c.q, hz);
            const auto tolerance = 2.0e-4 * std::max (1.0, std::abs (expected));
            EXPECT_LT (std::abs (measuredResponse (plain, c.output, c.rate, hz) - expected), tolerance)
                << "plain, corner " << c.corner << " at " << hz << " Hz";
            EXPECT_LT (std::abs (measuredResponse (stateSpace, c.output, c.rate, hz) - expected), tolerance)
                << "state space, corner " << c.corner << " at " << hz << " Hz";
            EXPECT_LT (std::abs (measuredResponse (forms.bandFirst, c.output, c.rate, hz) - expected), tolerance)
                << "band first, corner " << c.corner << " at " << hz << " Hz";
        }
    }
}

// Four filters with different settings in the lanes of one Float4 filter,
// each lane fed its own signal: every lane equals the float filter bit for
// bit, in every form, for all three outputs.
template <typename Form>
void expectLanesEqualScalar()
{
    using LaneForm = typename Form::template With<dspcore::Float4>;
    using ScalarForm = typename Form::template With<float>;

    LaneForm lanes;
    ScalarForm scalar[4];
    typename LaneForm::State laneState;
    typename ScalarForm::State scalarState[4];
    for (int lane = 0; lane < 4; ++lane)
    {
        const auto& c = responseCases[lane + 1];
        const auto coefficients = SvfCoefficients::design (c.rate, c.corner, c.q);
        lanes.setLaneCoefficients (lane, coefficients);
        scalar[lane].setCoefficients (coefficients);
    }

    std::uint32_t seed = 11;
    const auto next = [&seed] { return (float) ((seed = seed * 1664525u + 1013904223u) >> 8) / 8388608.0f - 1.0f; };
    for (int i = 0; i < 5000; ++i)
    {
        const float x[4] { next(), next(), next(), next() };
        const auto out = lanes.step (dspcore::Float4::loadUnaligned (x), laneState);
        for (int lane = 0; lane < 4; ++lane)
        {
            const auto expected = scalar[lane].step (x[lane], scalarState[lane]);
            ASSERT_EQ (expected.low, out.low.get (lane)) << "lane " << lane << " sample " << i;
            ASSERT_EQ (expected.band, out.band.get (lane)) << "lane " << lane << " sample " << i;
            ASSERT_EQ (expected.high, out.high.get (lane)) << "lane " << lane << " sample " << i;
        }
    }
}

struct PlainForm
{
    template <typename Sample>
    using With = dspcore::StateVariableFilter<Sample>;
};

struct StateSpaceForm
{
    template <typename Sample>
    using With = dspcore::StateSpaceSvf<Sample>;
};

struct BandFirstForm
{
    template <typename Sample>
    using With = dspcore::BandFirstSvf<Sample>;
};

TEST (StateVariableFilter, LanesEqualTheScalarFilterPerLane)
{
    expectLanesEqualScalar<PlainForm>();
    expectLanesEqualScalar<StateSpaceForm>();
    expectLanesEqualScalar<BandFirstForm>();
}

// The forms are one filter: on noise their outputs stay within float
// rounding of each other, sample by sample.
TEST (StateVariableFilter, OtherFormsFollowThePlainForm)
{
    for (const auto& c : responseCases)
    {
        const AllForms forms (c);
        const auto& plain = forms.plain;
        const auto& stateSpace = forms.stateSpace;
        dspcore::SvfState<float> plainState, stateSpaceState, bandFirstState;

        std::uint32_t seed = 5;
        for (int i = 0; i < 20000; ++i)
        {
            const auto x = (float) ((seed = seed * 1664525u + 1013904223u) >> 8) / 8388608.0f - 1.0f;
            const auto a = plain.step (x, plainState), b = stateSpace.step (x, stateSpaceState);
            ASSERT_NEAR (a.low, b.low, 1.0e-5f) << "corner " << c.corner << " sample " << i;
            ASSERT_NEAR (a.band, b.band, 1.0e-5f) << "corner " << c.corner << " sample " << i;
            ASSERT_NEAR (a.high, b.high, 1.0e-5f) << "corner " << c.corner << " sample " << i;
            const auto d = forms.bandFirst.step (x, bandFirstState);
            ASSERT_NEAR (a.low, d.low, 1.0e-5f) << "band first, corner " << c.corner << " sample " << i;
            ASSERT_NEAR (a.band, d.band, 1.0e-5f) << "band first, corner " << c.corner << " sample " << i;
            ASSERT_NEAR (a.high, d.high, 1.0e-5f) << "band first, corner " << c.corner << " sample " << i;
        }
    }
}

// Settings the design holds: a corner at or past Nyquist, a zero corner, a
// zero q and a rate that is not positive all give finite coefficients and a
// filter that stays finite on a full-scale input.
TEST (StateVariableFilter, DesignHoldsSettingsOutsideItsRange)
{
    const struct
    {
        double rate, hz, q;
    } cases[] { { 48000.0, 24000.0, 0.7 }, { 48000.0, 90000.0, 0.7 }, { 48000.0, 0.0, 0.7 },
                { 48000.0, 1000.0, 0.0 }, { 0.0, 1000.0, 0.7 },      { -1.0, 1000.0, 0.7 } };

    for (const auto& c : cases)
    {
        const auto coefficients = SvfCoefficients::design (c.rate, c.hz, c.q);
        for (const auto v : { coefficients.g, coefficients.damping, coefficients.h })
            EXPECT_TRUE (std::isfinite (v)) << c.rate << " " << c.hz << " " << c.q;

        dspcore::StateVariableFilter<float> filter;
        filter.setCoefficients (coefficients);
        dspcore::SvfState<float> state;
        for (int i = 0; i < 4800; ++i)
        {
            const auto out = filter.step (i % 2 == 0 ? 1.0f : -1.0f, state);
            ASSERT_TRUE (std::isfinite (out.low) && std::isfinite (out.band) && std::isfinite (out.high))
                << c.rate << " " << c.hz << " " << c.q << " sample " << i;
        }
    }
}
} // namespace statevariablefiltertest
