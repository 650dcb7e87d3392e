/*
 * Formats plain parameter values as display text and parses typed text back into plain values.
 * Every formatter builds on four small helpers: a rounded integer, fixed decimals, general stream
 * notation and a plus sign for positive values. The parsers share one path: numberCharacters
 * strips the text to characters a number may use, then readLeadingNumber takes the longest
 * well-formed decimal prefix. Paired functions undo each other's scaling, such as the ×12 of macro
 * decibels, the ×100 of percents and the square root of cuts. The peak ratio snaps to the same
 * four steps when shown and when typed.
 */
#include "processor/ValueTexts.h"

#include <cmath>
#include <sstream>

namespace
{
// The integer nearest to v, halves away from zero.
long nearest (double v) { return std::lround (v); }

// Rounds before converting, so 2.5 shows as "3" and -2.5 as "-3".
juce::String integerText (double v) { return juce::String ((juce::int64) nearest (v)); }

juce::String fixedText (double v, int decimals) { return juce::String (v, decimals); }

// The standard stream's default notation: up to six significant digits, no
// trailing zeros or point.
juce::String generalText (double v)
{
    // With the default precision of six, 12.5 prints as "12.5" and 12.3456789 as "12.3457".
    std::ostringstream stream;
    stream << v;
    return juce::String (stream.str());
}

// Only positive values get "+"; a negative value brings its own "-" from the number text, and zero
// gets no sign at all.
juce::String signText (double v) { return v > 0.0 ? "+" : ""; }

juce::String formatSignedDecibel (float v)
{
    // Values that would print as zero collapse to one unsigned text; without this, 0.04 would read
    // "+0.0 dB" and -0.04 "-0.0 dB".
    if (std::abs (v) < 0.05f)
        return "0.0 dB";

    return signText (v) + fixedText (v, 1) + " dB";
}

// The characters a number can be built from, after lower-casing.
juce::String numberCharacters (const juce::String& text)
{
    // Spaces and units drop out, so "1 000 Hz" becomes "1000" and "6.5 kHz" becomes "6.5k";
    // keeping "k" lets parseFrequencyText see the kilo suffix.
    return text.trim().toLowerCase().retainCharacters ("0123456789+-.eEkK");
}

// Reads a decimal number at the start of an already filtered text and returns
// the count of characters it used (0 when no digit could be read).
double readLeadingNumber (const juce::String& filtered, int& used)
{
    const auto s = filtered.toStdString();
    size_t i = 0;

    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        ++i;

    size_t digits = 0;
    while (i < s.size() && std::isdigit ((unsigned char) s[i])) { ++i; ++digits; }

    if (i < s.size() && s[i] == '.')
    {
        ++i;
        while (i < s.size() && std::isdigit ((unsigned char) s[i])) { ++i; ++digits; }
    }

    // A lone sign or point, such as "-" or ".", holds no digit and reads as no number.
    if (digits == 0)
    {
        used = 0;
        return 0.0;
    }

    // An exponent is taken only when digits follow it, so "2e-3" reads as 0.002 while "1.5e" stops
    // at 1.5.
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E'))
    {
        size_t j = i + 1;
        if (j < s.size() && (s[j] == '+' || s[j] == '-'))
            ++j;

        size_t expDigits = 0;
        while (j < s.size() && std::isdigit ((unsigned char) s[j])) { ++j; ++expDigits; }

        if (expDigits > 0)
            i = j;
    }

    used = (int) i;
    // strtod sees only the checked prefix, so a trailing "k" or a second sign never reaches it and
    // is left to the caller through used.
    return std::strtod (s.substr (0, i).c_str(), nullptr);
}
} // namespace

juce::String formatMillisecondsText (float v)
{
    // Precision falls as values grow: 0.254 shows "0.25 ms", 2.54 "2.5 ms" and 25.4 "25 ms".
    if (v < 1.0f)
        return fixedText (v, 2) + " ms";

    if (v < 10.0f)
        return fixedText (v, 1) + " ms";

    return integerText (v) + " ms";
}

juce::String formatPercentText (float v)
{
    // Clamped first, so 1.3 shows "100%"; 0.125 gives 12.5, which rounds up to "13%".
    const auto c = juce::jlimit (0.0f, 1.0f, v);
    return integerText (c * 100.0f) + "%";
}

juce::String formatFrequencyText (float v)
{
    if (v >= 1000.0f)
    {
        const auto k = v / 1000.0f;

        // Within 0.05 of a whole kilohertz the decimal is dropped: 7020 Hz shows "7 kHz", while
        // 6500 Hz shows "6.5 kHz".
        if (std::abs (k - (float) nearest (k)) < 0.05f)
            return integerText (k) + " kHz";

        return fixedText (k, 1) + " kHz";
    }

    return integerText (v) + " Hz";
}

juce::String formatGainDecibelText (float v) { return fixedText (v, 1) + " dB"; }

juce::String formatDecibelText (float v) { return formatSignedDecibel (v); }

// One unit of the macro is 12 dB, so 0.5 shows "+6.0 dB"; parseMacroDecibelText divides by 12 to
// undo it.
juce::String formatMacroDecibelText (float v) { return formatSignedDecibel (v * 12.0f); }

juce::String formatGateAttackText (float v)
{
    // One decimal holds up to 10 ms here, so 0.46 shows "0.5 ms" where formatMillisecondsText
    // would show "0.46 ms".
    if (v < 10.0f)
        return fixedText (v, 1) + " ms";

    return formatMillisecondsText (v);
}

juce::String formatLookaheadText (float v) { return fixedText (v, 1) + " ms"; }

juce::String formatSemitoneRangeText (float v) { return fixedText (v, 1) + " st"; }

juce::String formatSemitoneText (float v)
{
    // Below half a semitone the text is a bare "0"; from there lround decides, so 2.4 shows "+2
    // st" and -0.5 shows "-1 st".
    if (std::abs (v) < 0.5f)
        return "0";

    return signText (v) + integerText (v) + " st";
}

juce::String formatSignedAmountText (float v)
{
    // 0.01 is one step of the ×100 scale; below it a bare "0" replaces "+0", and 0.25 shows "+25".
    if (std::abs (v) < 0.01f)
        return "0";

    return signText (v) + integerText (v * 100.0f);
}

juce::String formatSignedPercentText (float v)
{
    if (std::abs (v) < 0.01f)
        return "0";

    return signText (v) + integerText (v * 100.0f) + "%";
}

juce::String formatCleanupTuneText (float v)
{
    if (std::abs (v) < 0.01f)
        return "0";

    // General notation keeps fractions of a percent: 0.125 gives 12.5 and shows "+12.5%".
    return signText (v) + generalText (v * 100.0f) + "%";
}

juce::String formatTapeToneText (float v)
{
    if (std::abs (v) < 0.01f)
        return "0";

    // No sign is added here: 0.25 shows "25" and -0.25 shows "-25".
    return integerText (v * 100.0f);
}

juce::String formatTapeBiasText (float v)
{
    if (std::abs (v) < 0.01f)
        return "CAL";

    // -0.35 shows "UNDER 35%" and 0.2 shows "OVER 20%"; parseTapeBiasText reads both forms back.
    if (v < 0.0f)
        return "UNDER " + integerText (-v * 100.0f) + "%";

    return "OVER " + integerText (v * 100.0f) + "%";
}

juce::String formatHeadBumpText (float v) { return integerText (v * 100.0f) + "%"; }

juce::String formatRatioText (float v) { return fixedText (v, 1) + ":1"; }

namespace
{
float snapPeakRatio (float w)
{
    // Any ratio falls on one of four steps: 7 gives 8, 15.9 gives 12, and 16 or more gives 20.
    if (w < 6.0f) return 4.0f;
    if (w < 10.0f) return 8.0f;
    if (w < 16.0f) return 12.0f;
    return 20.0f;
}
} // namespace

juce::String formatPeakRatioText (float v) { return integerText (snapPeakRatio (v)) + ":1"; }

juce::String formatQText (float v) { return fixedText (v, 2); }

juce::String formatCleanupQText (float v) { return "Q " + fixedText (v, 2); }

juce::String formatMacroPercentText (float v)
{
    // Values under 0.001 show "Off" instead of "0%".
    if (v < 0.001f)
        return "Off";

    return formatPercentText (v);
}

juce::String formatCutText (float v)
{
    if (v < 0.001f)
        return "Off";

    // The shown decibels grow with the square root of the stored value: 0.25 gives 0.5 × 30, shown
    // as "15.0 dB"; parseCutText squares it back.
    return fixedText (std::sqrt (v) * 30.0f, 1) + " dB";
}

float parseNumberText (const juce::String& text)
{
    int used = 0;
    // Text after the number, "k" included, is ignored here: "2k" reads as 2 and "abc" reads as 0.
    return (float) readLeadingNumber (numberCharacters (text), used);
}

float parsePercentText (const juce::String& text) { return parseNumberText (text) / 100.0f; }

float parseMacroDecibelText (const juce::String& text) { return parseNumberText (text) / 12.0f; }

// A typed "9:1" snaps to 8, the same step the display would show for 9.
float parsePeakRatioText (const juce::String& text)
{
    // "8:1" shows the ratio against one: only the part before the colon counts.
    return snapPeakRatio (parseNumberText (text.upToFirstOccurrenceOf (":", false, false)));
}

float parseFrequencyText (const juce::String& text)
{
    const auto filtered = numberCharacters (text);
    int used = 0;
    const auto value = readLeadingNumber (filtered, used);

    // Only a "k" right after the number scales it: "6.5 kHz" filters to "6.5k" and gives 6500,
    // while "6500 Hz" gives 6500 as it stands; used > 0 keeps a bare "k" at 0.
    if (used > 0 && used < filtered.length() && filtered[used] == 'k')
        return (float) (value * 1000.0);

    return (float) value;
}

float parseTapeBiasText (const juce::String& text)
{
    const auto lower = text.trim().toLowerCase();

    if (lower.startsWith ("cal"))
        return 0.0f;

    // The absolute value lets the word decide the sign, so "under -35%" and "UNDER 35%" both give
    // -0.35.
    if (lower.startsWith ("under"))
        return -std::abs (parsePercentText (lower.fromFirstOccurrenceOf ("under", false, false)));

    if (lower.startsWith ("over"))
        return std::abs (parsePercentText (lower.fromFirstOccurrenceOf ("over", false, false)));

    // Text with neither word is a signed percent, so "-20" gives -0.2.
    return parsePercentText (lower);
}

float parseCutText (const juce::String& text)
{
    if (text.trim().equalsIgnoreCase ("off"))
        return 0.0f;

    // Negative decibels clamp to zero before squaring; otherwise -15 would square to the same 0.25
    // as 15.
    const auto decibels = juce::jmax (0.0f, parseNumberText (text));
    const auto root = decibels / 30.0f;
    return root * root;
}
