/*
 * Runs table-driven tests of the value-to-text and text-to-value functions used for parameter
 * displays. Each format case expects an exact string, and each parse case expects a value within a
 * relative tolerance. A round-trip table checks that shown texts parse back to their values. The
 * macros store the function's name as text next to its pointer, so each failure names the function
 * that produced it.
 */
#include "processor/ValueTexts.h"

#include <gtest/gtest.h>

namespace valuetextstest
{
namespace
{
using TextFunction = juce::String (*) (float);
using ParseFunction = float (*) (const juce::String&);

// Holds one format check: the function's name for the failure message, its pointer, the input
// value and the exact expected text.
struct TextCase
{
    const char* function;
    TextFunction format;
    float value;
    const char* expected;
};

struct ParseCase
{
    const char* function;
    ParseFunction parse;
    const char* text;
    float expected;
};

// #fn turns the function name into a string literal, so the recorded name always matches the
// pointer beside it.
#define TEXT(fn, v, text) TextCase { #fn, fn, v, text }
#define PARSE(fn, text, v) ParseCase { #fn, fn, text, v }

// In these format cases, percentages clamp to 0–100%. kHz texts drop a trailing .0, so 1960 Hz
// shows 2 kHz while 1940 shows 1.9 kHz. The signed decibel text shows ±0.04 as an unsigned 0.0 dB,
// while the gain text keeps −0.0. Peak ratios snap, 5.9 to 4:1 and 16 to 20:1. Tape bias under 1%
// reads CAL, and tiny macro and cut values read Off.
const TextCase textCases[] {
    // Milliseconds get two decimals below 1, one below 10 and none from 10 up. The decimals are
    // chosen by the value before rounding, so 0.999 shows 1.00 and 9.96 shows 10.0.
    TEXT (formatMillisecondsText, 0.5f, "0.50 ms"),
    TEXT (formatMillisecondsText, 2.5f, "2.5 ms"),
    TEXT (formatMillisecondsText, 120.0f, "120 ms"),
    TEXT (formatMillisecondsText, 0.999f, "1.00 ms"),
    TEXT (formatMillisecondsText, 9.96f, "10.0 ms"),
    TEXT (formatMillisecondsText, 10.0f, "10 ms"),
    TEXT (formatMillisecondsText, -3.0f, "-3.00 ms"),
    TEXT (formatPercentText, 0.62f, "62%"),
    TEXT (formatPercentText, 1.3f, "100%"),
    TEXT (formatPercentText, -0.2f, "0%"),
    TEXT (formatFrequencyText, 105.0f, "105 Hz"),
    TEXT (formatFrequencyText, 6500.0f, "6.5 kHz"),
    TEXT (formatFrequencyText, 10000.0f, "10 kHz"),
    TEXT (formatFrequencyText, 1960.0f, "2 kHz"),
    TEXT (formatFrequencyText, 999.6f, "1000 Hz"),
    TEXT (formatFrequencyText, 1000.0f, "1 kHz"),
    TEXT (formatFrequencyText, 1940.0f, "1.9 kHz"),
    TEXT (formatFrequencyText, 12000.0f, "12 kHz"),
    TEXT (formatGainDecibelText, -1.0f, "-1.0 dB"),
    TEXT (formatGainDecibelText, 6.5f, "6.5 dB"),
    TEXT (formatGainDecibelText, -0.04f, "-0.0 dB"),
    TEXT (formatDecibelText, 3.5f, "+3.5 dB"),
    TEXT (formatDecibelText, -12.0f, "-12.0 dB"),
    TEXT (formatDecibelText, 0.04f, "0.0 dB"),
    TEXT (formatDecibelText, -0.04f, "0.0 dB"),
    TEXT (formatMacroDecibelText, 0.5f, "+6.0 dB"),
    TEXT (formatMacroDecibelText, -0.25f, "-3.0 dB"),
    TEXT (formatMacroDecibelText, -0.004f, "0.0 dB"),
    TEXT (formatGateAttackText, 0.5f, "0.5 ms"),
    TEXT (formatGateAttackText, 1.5f, "1.5 ms"),
    TEXT (formatGateAttackText, 12.4f, "12 ms"),
    TEXT (formatLookaheadText, 2.0f, "2.0 ms"),
    TEXT (formatSemitoneRangeText, 12.0f, "12.0 st"),
    TEXT (formatSemitoneText, 3.0f, "+3 st"),
    TEXT (formatSemitoneText, -12.0f, "-12 st"),
    TEXT (formatSemitoneText, 0.4f, "0"),
    TEXT (formatSignedAmountText, 0.5f, "+50"),
    TEXT (formatSignedAmountText, -0.25f, "-25"),
    TEXT (formatSignedAmountText, 0.005f, "0"),
    TEXT (formatSignedPercentText, 0.3f, "+30%"),
    TEXT (formatSignedPercentText, -1.0f, "-100%"),
    TEXT (formatCleanupTuneText, 0.25f, "+25%"),
    TEXT (formatCleanupTuneText, -0.125f, "-12.5%"),
    TEXT (formatCleanupTuneText, 0.0f, "0"),
    TEXT (formatTapeToneText, 0.5f, "50"),
    TEXT (formatTapeToneText, -0.3f, "-30"),
    TEXT (formatTapeBiasText, 0.2f, "OVER 20%"),
    TEXT (formatTapeBiasText, -0.35f, "UNDER 35%"),
    TEXT (formatTapeBiasText, 0.009f, "CAL"),
    TEXT (formatTapeBiasText, 0.01f, "OVER 1%"),
    TEXT (formatTapeBiasText, -0.5f, "UNDER 50%"),
    TEXT (formatHeadBumpText, 0.45f, "45%"),
    TEXT (formatHeadBumpText, 2.0f, "200%"),
    TEXT (formatRatioText, 3.5f, "3.5:1"),
    TEXT (formatPeakRatioText, 8.0f, "8:1"),
    TEXT (formatPeakRatioText, 5.9f, "4:1"),
    TEXT (formatPeakRatioText, 16.0f, "20:1"),
    TEXT (formatQText, 0.707f, "0.71"),
    TEXT (formatQText, 1.0f, "1.00"),
    TEXT (formatCleanupQText, 1.0f, "Q 1.00"),
    TEXT (formatMacroPercentText, 0.0f, "Off"),
    TEXT (formatMacroPercentText, 0.0009f, "Off"),
    TEXT (formatMacroPercentText, 0.4f, "40%"),
    TEXT (formatCutText, 0.25f, "15.0 dB"),
    TEXT (formatCutText, 1.0f, "30.0 dB"),
    TEXT (formatCutText, 0.0005f, "Off"),
};

// In these parse cases, text with no number reads 0. A bare number counts as a percent where the
// parser expects one, so 40 gives 0.4 and a bias of −40 gives −0.4. Peak ratios snap the same way
// as their format, 5.99 to 4 and 16 to 20.
const ParseCase parseCases[] {
    // parseNumberText skips leading spaces and unit text without scaling, so 2.5k reads 2.5.
    // parseFrequencyText, by contrast, turns 2k into 2000.
    PARSE (parseNumberText, "-3.5 dB", -3.5f),
    PARSE (parseNumberText, "120 ms", 120.0f),
    PARSE (parseNumberText, "   6.5 kHz", 6.5f),
    PARSE (parseNumberText, "2.5k", 2.5f),
    PARSE (parseNumberText, "1e3", 1000.0f),
    PARSE (parseNumberText, "abc", 0.0f),
    PARSE (parseNumberText, "8:1", 81.0f),
    PARSE (parseNumberText, "Q 1.00", 1.0f),
    PARSE (parseNumberText, "+3 st", 3.0f),
    PARSE (parsePeakRatioText, "8", 8.0f),
    PARSE (parsePeakRatioText, "5.99", 4.0f),
    PARSE (parsePeakRatioText, "16", 20.0f),
    PARSE (parsePeakRatioText, "8:1", 8.0f),
    PARSE (parsePeakRatioText, "12:1", 12.0f),
    PARSE (parsePercentText, "40%", 0.4f),
    PARSE (parsePercentText, "40", 0.4f),
    PARSE (parsePercentText, "40 %", 0.4f),
    PARSE (parsePercentText, "-12.5%", -0.125f),
    PARSE (parsePercentText, "Off", 0.0f),
    PARSE (parseMacroDecibelText, "+6.0 dB", 0.5f),
    PARSE (parseMacroDecibelText, "-3.0 dB", -0.25f),
    PARSE (parseFrequencyText, "6.5 kHz", 6500.0f),
    PARSE (parseFrequencyText, "10 kHz", 10000.0f),
    PARSE (parseFrequencyText, " 2k", 2000.0f),
    PARSE (parseFrequencyText, "105 Hz", 105.0f),
    PARSE (parseFrequencyText, "632", 632.0f),
    PARSE (parseTapeBiasText, "OVER 20%", 0.2f),
    PARSE (parseTapeBiasText, "UNDER 35%", -0.35f),
    PARSE (parseTapeBiasText, "CAL", 0.0f),
    PARSE (parseTapeBiasText, "-40", -0.4f),
    PARSE (parseCutText, "15.0 dB", 0.25f),
    PARSE (parseCutText, "30.0 dB", 1.0f),
    PARSE (parseCutText, "Off", 0.0f),
};
} // namespace

TEST (ValueTexts, formatFunctionsGiveTheirTexts)
{
    // Compares as std::string so that gtest prints both texts on a mismatch.
    for (const auto& c : textCases)
        EXPECT_EQ (c.format (c.value).toStdString(), std::string (c.expected)) << c.function << " (" << c.value << ")";
}

TEST (ValueTexts, parseFunctionsReadTheirTexts)
{
    // The tolerance is 1e-5 relative, with a floor of 1e-5 absolute for values smaller than 1.
    // This checks both 0.4 and 1000 at roughly float precision.
    for (const auto& c : parseCases)
        EXPECT_NEAR (c.parse (c.text), c.expected, 1.0e-5f * std::max (1.0f, std::abs (c.expected)))
            << c.function << " (\"" << c.text << "\")";
}

// Every text a paired function shows must read back to the value shown.
TEST (ValueTexts, shownTextsParseBackToTheirValues)
{
    // Pairs a formatter with the parser that must read its text, the values to try and the allowed
    // error. Several formatters share parseNumberText or parsePercentText.
    struct Pair
    {
        const char* name;
        TextFunction format;
        ParseFunction parse;
        std::vector<float> values;
        float tolerance;
    };

    // Tolerances follow each text's precision: frequency allows 0.5 Hz for texts rounded to whole
    // hertz. Peak ratio allows no error because its values are already the snapped ratios.
    const Pair pairs[] {
        { "frequency", formatFrequencyText, parseFrequencyText, { 20.0f, 105.0f, 999.0f, 1000.0f, 6500.0f, 10000.0f, 12000.0f, 20000.0f }, 0.5f },
        { "tape bias", formatTapeBiasText, parseTapeBiasText, { -1.0f, -0.35f, 0.0f, 0.2f, 1.0f }, 0.001f },
        { "peak ratio", formatPeakRatioText, parsePeakRatioText, { 4.0f, 8.0f, 12.0f, 20.0f }, 0.0f },
        { "cut", formatCutText, parseCutText, { 0.0f, 0.25f, 1.0f }, 0.001f },
        { "percent", formatPercentText, parsePercentText, { 0.0f, 0.62f, 1.0f }, 0.001f },
        { "macro dB", formatMacroDecibelText, parseMacroDecibelText, { -1.0f, -0.25f, 0.0f, 0.5f, 1.0f }, 0.001f },
        { "decibel", formatDecibelText, parseNumberText, { -18.0f, -3.5f, 0.0f, 3.5f, 18.0f }, 0.001f },
        { "milliseconds", formatMillisecondsText, parseNumberText, { 0.5f, 2.5f, 120.0f }, 0.001f },
        { "cleanup tune", formatCleanupTuneText, parsePercentText, { -0.125f, 0.0f, 0.25f }, 0.001f },
        { "signed amount", formatSignedAmountText, parsePercentText, { -0.25f, 0.5f }, 0.001f },
        { "head bump", formatHeadBumpText, parsePercentText, { 0.45f, 2.0f }, 0.001f },
        { "cleanup Q", formatCleanupQText, parseNumberText, { 0.4f, 1.0f, 3.5f }, 0.001f },
    };

    for (const auto& pair : pairs)
        for (auto v : pair.values)
            EXPECT_NEAR (pair.parse (pair.format (v)), v, pair.tolerance) << pair.name << ": " << pair.format (v);
}
} // namespace valuetextstest
