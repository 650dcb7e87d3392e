/*
 * Tests the biquad band designs made by makeBand. Each parameterised case builds one band at 48
 * kHz, checks that its denominator is stable, and compares its magnitude at one probe frequency
 * against an expected dB value computed from the six raw coefficients. Two plain tests check the
 * frequency clamp and very low gains. The clamp test checks that limitFrequency maps too-low and
 * NaN input to 20 Hz and caps high input at 0.49 × rate, and that designs at out-of-range
 * frequencies equal the designs at the clamped frequency. The low-gain test checks that −120 dB
 * still gives finite, stable filters.
 */
#include "dsp/eq/EqBandCoefficients.h"

#include <juce_core/juce_core.h>
#include "support/TestNames.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>

namespace eqbandcoefficientstest
{
namespace
{
using namespace EqBandCoefficients;

// Magnitude in dB of a raw biquad design at frequency f.
double responseDb (const Array& c, double f, double rate)
{
    // w is the probe's angle on the unit circle; for example 1000 Hz at 48 kHz gives 2π/48 ≈ 0.131
    // rad, and z1 is e^(−jw).
    const auto w = juce::MathConstants<double>::twoPi * f / rate;
    const std::complex<double> z1 = std::polar (1.0, -w);
    const auto z2 = z1 * z1;
    // Coefficients 0–2 form the numerator and 3–5 the denominator, so the ratio needs no prior
    // division by c[3].
    const auto numerator = (double) c[0] + (double) c[1] * z1 + (double) c[2] * z2;
    const auto denominator = (double) c[3] + (double) c[4] * z1 + (double) c[5] * z2;
    return 20.0 * std::log10 (std::abs (numerator / denominator));
}

// True only when both poles lie strictly inside the unit circle, so a pole exactly on it counts as
// unstable.
bool isStable (const Array& c)
{
    // Jury conditions for a second-order denominator normalised by a0.
    const auto a1 = (double) c[4] / c[3];
    const auto a2 = (double) c[5] / c[3];
    return std::abs (a2) < 1.0 && std::abs (a1) < 1.0 + a2;
}

struct ResponseCase
{
    const char* name;
    int type;
    float frequency;
    float q;
    float gainDb;
    double probeHz;
    double expectedDb;
    double toleranceDb;
};

// Printed as the case's name: "BellPlus6AtCentre".
void PrintTo (const ResponseCase& c, std::ostream* os)
{
    *os << testsupport::nameFromText (c.name);
}

class EqBandResponse : public ::testing::TestWithParam<ResponseCase> {};
} // namespace

TEST_P (EqBandResponse, MagnitudeMatchesTheBandType)
{
    const auto& c = GetParam();
    constexpr double rate = 48000.0;
    // Arguments are type, frequency, Q, gain in dB and sample rate.
    const auto design = makeBand (c.type, c.frequency, c.q, c.gainDb, rate);

    EXPECT_TRUE (isStable (design));
    EXPECT_NEAR (responseDb (design, c.probeHz, rate), c.expectedDb, c.toleranceDb) << c.name;
}

// Test names come from PrintTo through PrintToStringParamName. For the cuts, the corner magnitude
// equals Q, so Q 2 gives 20·log10 2 = 6.0206 dB and Q 3 gives 9.5424 dB. Two octaves below a
// second-order low cut the response is down about 24 dB.
INSTANTIATE_TEST_SUITE_P (
    AllTypes, EqBandResponse,
    ::testing::Values (
        // Bells: the centre gets exactly the gain, far away nothing.
        ResponseCase { "bell +6 at centre", bell, 1000.0f, 1.0f, 6.0f, 1000.0, 6.0, 0.01 },
        ResponseCase { "bell -12 at centre", bell, 3000.0f, 2.0f, -12.0f, 3000.0, -12.0, 0.01 },
        ResponseCase { "bell +18 narrow at centre", bell, 150.0f, 10.0f, 18.0f, 150.0, 18.0, 0.02 },
        ResponseCase { "bell far below", bell, 3000.0f, 2.0f, -12.0f, 50.0, 0.0, 0.05 },
        ResponseCase { "bell 0 dB is flat", bell, 1000.0f, 1.0f, 0.0f, 1000.0, 0.0, 1.0e-4 },
        // Shelves: full gain on their side, half the dB at the corner.
        ResponseCase { "low shelf below", lowShelf, 200.0f, 0.707f, 9.0f, 20.0, 9.0, 0.1 },
        ResponseCase { "low shelf corner", lowShelf, 200.0f, 0.707f, 9.0f, 200.0, 4.5, 0.01 },
        ResponseCase { "low shelf above", lowShelf, 200.0f, 0.707f, 9.0f, 10000.0, 0.0, 0.05 },
        ResponseCase { "high shelf above", highShelf, 6000.0f, 0.707f, -6.0f, 23000.0, -6.0, 0.1 },
        ResponseCase { "high shelf corner", highShelf, 6000.0f, 0.707f, -6.0f, 6000.0, -3.0, 0.01 },
        ResponseCase { "high shelf below", highShelf, 6000.0f, 0.707f, -6.0f, 100.0, 0.0, 0.05 },
        // Cuts: second order, |H(f)| = Q at the corner, the gain ignored.
        ResponseCase { "low cut corner Q 0.707", lowCut, 100.0f, 0.70710678f, 0.0f, 100.0, -3.0103, 0.01 },
        ResponseCase { "low cut corner Q 2 with gain", lowCut, 100.0f, 2.0f, 12.0f, 100.0, 6.0206, 0.01 },
        ResponseCase { "low cut two octaves down", lowCut, 400.0f, 0.70710678f, 0.0f, 100.0, -24.08, 0.2 },
        ResponseCase { "low cut passband", lowCut, 100.0f, 0.70710678f, -9.0f, 5000.0, 0.0, 0.01 },
        ResponseCase { "high cut corner Q 0.707", highCut, 5000.0f, 0.70710678f, 0.0f, 5000.0, -3.0103, 0.01 },
        ResponseCase { "high cut corner Q 3 with gain", highCut, 5000.0f, 3.0f, -6.0f, 5000.0, 9.5424, 0.01 },
        ResponseCase { "high cut passband", highCut, 5000.0f, 0.70710678f, 0.0f, 50.0, 0.0, 0.01 },
        // Unknown types fall back to a bell.
        ResponseCase { "type 9 is a bell", 9, 1000.0f, 1.0f, 6.0f, 1000.0, 6.0, 0.01 }),
    ::testing::PrintToStringParamName());

TEST (EqBandCoefficients, FrequencyIsKeptBetween20HzAndBelowNyquist)
{
    EXPECT_FLOAT_EQ (limitFrequency (5.0f, 48000.0), 20.0f);
    // A NaN frequency is clamped to the 20 Hz floor rather than passed into the design.
    EXPECT_FLOAT_EQ (limitFrequency (std::nanf (""), 48000.0), 20.0f);
    EXPECT_FLOAT_EQ (limitFrequency (1000.0f, 48000.0), 1000.0f);
    // 0.49 × 22050 = 10804.5 Hz, so 16 kHz is lowered to that.
    EXPECT_FLOAT_EQ (limitFrequency (16000.0f, 22050.0), (float) (0.49 * 22050.0));

    // A 16 kHz high shelf at 22.05 kHz, and a design below 20 Hz, still give
    // stable, finite filters that match a 20 Hz / 0.49 x rate design.
    for (int type = 0; type <= 4; ++type)
    {
        const auto high = makeBand (type, 16000.0f, 0.707f, 6.0f, 22050.0);
        EXPECT_TRUE (isStable (high)) << type;
        // EXPECT_EQ compares every coefficient exactly, so clamping must happen before the design
        // and yield a bit-identical array.
        EXPECT_EQ (high, makeBand (type, (float) (0.49 * 22050.0), 0.707f, 6.0f, 22050.0)) << type;

        const auto low = makeBand (type, 3.0f, 0.707f, 6.0f, 48000.0);
        EXPECT_EQ (low, makeBand (type, 20.0f, 0.707f, 6.0f, 48000.0)) << type;
    }
}

TEST (EqBandCoefficients, SilentGainGivesFiniteDesigns)
{
    for (int type : { (int) bell, (int) lowShelf, (int) highShelf })
    {
        // At −120 dB the linear gain is 1e-6, which must still produce no infinite or NaN
        // coefficient.
        const auto design = makeBand (type, 1000.0f, 1.0f, -120.0f, 48000.0);

        for (auto v : design)
            EXPECT_TRUE (std::isfinite (v)) << type;

        EXPECT_TRUE (isStable (design)) << type;
    }
}
} // namespace eqbandcoefficientstest
