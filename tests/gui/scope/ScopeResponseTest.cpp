/*
 * Checks the scope's curve maths and its readout text against fixed numbers. The filter, shelf and
 * bell helpers are probed at their corners and an octave away, and eqResponseDb is probed one
 * setting at a time on a default EqCurveState. colourResponseDb, formatCursorFrequency and
 * formatNoteName are checked on single inputs chosen to sit on rounding and range boundaries.
 */
#include "gui/scope/ScopeResponse.h"
#include "gui/scope/ScopeText.h"

#include <gtest/gtest.h>

namespace scoperesponsetest
{
namespace
{
using namespace scoperesponse;

TEST (ScopeResponse, FilterCornersAndShapes)
{
    EXPECT_NEAR (highPassDb (120.0f, 120.0f), -3.0103f, 1.0e-3f);
    EXPECT_NEAR (lowPassDb (5000.0f, 5000.0f), -3.0103f, 1.0e-3f);
    // An octave below a 120 Hz corner the power ratio is 0.5^4 / (1 + 0.5^4) = 1/17, the 12 dB per
    // octave slope.
    EXPECT_NEAR (highPassDb (60.0f, 120.0f), 10.0f * std::log10 (1.0f / 17.0f), 1.0e-3f) << "12 dB per octave";
    EXPECT_NEAR (highPassDb (20000.0f, 100.0f), 0.0f, 1.0e-3f);
    EXPECT_GE (highPassDb (1.0e-3f, 20000.0f), -100.0f) << "floored at -100 dB";

    EXPECT_NEAR (bellDb (1000.0f, 1000.0f, 6.0f, 1.0f), 6.0f, 1.0e-4f);
    EXPECT_NEAR (bellDb (2000.0f, 1000.0f, 6.0f, 1.5f), 6.0f * std::exp (-1.0f), 1.0e-4f) << "an octave away at Q 1.5";
    // A shelf gives half its gain at its own corner, 4 dB becoming 2, and the low and high shelves
    // at one corner add up to the full gain.
    EXPECT_NEAR (highShelfDb (1000.0f, 1000.0f, 4.0f), 2.0f, 1.0e-3f);
    EXPECT_NEAR (lowShelfDb (50.0f, 1000.0f, 4.0f) + highShelfDb (50.0f, 1000.0f, 4.0f), 4.0f, 1.0e-3f);
}

TEST (ScopeResponse, EqCurveTerms)
{
    struct Case
    {
        const char* name;
        std::function<void (EqCurveState&)> set;
        float hz, db, tolerance;
    };
    // Each case changes one field of a default state, so any other term that leaks in breaks its
    // expected value. Type 9 is not a known band type and must fall back to a bell.
    const Case cases[] {
        { "flat", [] (EqCurveState&) {}, 1000.0f, 0.0f, 1.0e-6f },
        { "0.05 dB bell adds nothing", [] (EqCurveState& s) { s.bodyGainDb = 0.05f; }, 105.0f, 0.0f, 1.0e-6f },
        { "HPF corner", [] (EqCurveState& s) { s.hpfHz = 80.0f; }, 80.0f, -3.0103f, 1.0e-3f },
        { "HPF at 21 Hz is off", [] (EqCurveState& s) { s.hpfHz = 21.0f; }, 21.0f, 0.0f, 1.0e-6f },
        { "low-cut Body at 0 dB", [] (EqCurveState& s) { s.bodyType = 3; }, 105.0f, -3.0103f, 1.0e-3f },
        { "high-cut band", [] (EqCurveState& s) { s.bands[4] = { true, 4000.0f, 0.0f, 1.0f, 4 }; }, 4000.0f, -3.0103f, 1.0e-3f },
        { "band off", [] (EqCurveState& s) { s.bands[4] = { false, 4000.0f, 9.0f, 1.0f, 0 }; }, 4000.0f, 0.0f, 1.0e-6f },
        { "unknown type is a bell", [] (EqCurveState& s) { s.bands[0] = { true, 500.0f, 5.0f, 1.0f, 9 }; }, 500.0f, 5.0f, 1.0e-4f },
        { "colour knobs count only in colour mode", [] (EqCurveState& s) { s.honey = 1.0f; }, 820.0f, 0.0f, 1.0e-6f },
        { "honey at full", [] (EqCurveState& s) { s.honey = 1.0f; s.colourMode = true; }, 820.0f, 4.4f, 0.05f },
        { "warmth at a quarter, a soft shelf", [] (EqCurveState& s) { s.warmth = 0.25f; s.colourMode = true; }, 1.0f,
          2.5f * (0.5f - std::atan ((1.0f / 180.0f - 1.0f) * 2.5f) / 3.14159f), 1.0e-3f },
        { "MUD dip in cleanup mode", [] (EqCurveState& s) { s.cleanupMode = true; s.mudAmount = 0.5f; }, 250.0f, -6.0f, 1.0e-3f },
        { "MUD dip needs an amount", [] (EqCurveState& s) { s.cleanupMode = true; }, 250.0f, 0.0f, 1.0e-6f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EqCurveState s;
        c.set (s);
        EXPECT_NEAR (eqResponseDb (s, c.hz, -6.0f, 0.0f), c.db, c.tolerance);
    }
}

TEST (ScopeResponse, ColourCurveFromBoosts)
{
    // The -0.9444 is 10 / 180 - 1, the same (f / 180 - 1) * 2.5 term as the warmth case above.
    EXPECT_NEAR (colourResponseDb (10.0f, 5.0f, 0.0f, 0.0f, 0.0f), 5.0f * (1.0f - (std::atan (-0.9444f * 2.5f) / 3.14159f + 0.5f)), 1.0e-3f);
    EXPECT_NEAR (colourResponseDb (3200.0f, 0.0f, 0.0f, 4.8f, 0.0f), 4.8f, 1.0e-3f);
    // Boosts of 0.04 dB give exactly zero, so tiny boosts are dropped rather than summed.
    EXPECT_EQ (colourResponseDb (3200.0f, 0.04f, 0.04f, 0.04f, 0.04f), 0.0f);
}

TEST (ScopeText, CursorFrequency)
{
    // The unit and precision are chosen on the unrounded value. So 99.96 keeps a decimal and shows
    // "100.0 Hz", and 999.6 stays in Hz as "1000 Hz".
    const std::pair<float, const char*> cases[] { { 99.96f, "100.0 Hz" }, { 100.0f, "100 Hz" }, { 632.4f, "632 Hz" },
                                                  { 999.6f, "1000 Hz" }, { 1000.0f, "1.00 kHz" }, { 9999.0f, "10.00 kHz" },
                                                  { 10000.0f, "10.0 kHz" }, { 25.0f, "25.0 Hz" } };
    for (const auto& [hz, text] : cases)
        EXPECT_EQ (formatCursorFrequency (hz), text) << hz;
}

TEST (ScopeText, NoteNames)
{
    // A pitch this close to the note prints no cents. Zero or negative input gives an empty
    // string.
    const std::pair<float, const char*> cases[] { { 440.0f, "A4" }, { 466.16f, "A#4" }, { 27.5f, "A0" }, { 450.0f, "A4 +39 ct" },
                                                  { 430.0f, "A4 -40 ct" }, { 261.63f, "C4" }, { 632.4f, "D#5 +28 ct" },
                                                  { 0.0f, "" }, { -5.0f, "" } };
    for (const auto& [hz, text] : cases)
        EXPECT_EQ (formatNoteName (hz), text) << hz;
}
} // namespace
} // namespace scoperesponsetest
