/*
 * Builds the short strings and the few colours that the scope's section layers show, from
 * telemetry values. Numbers are formatted three ways: %g for thresholds, one decimal for levels,
 * and breathSuffix for the de-breath map's status. Nothing is kept between calls. Tool numbers are
 * compared against the CleanTool values declared in the header.
 */
#include "gui/scope/ScopeLayerText.h"

#include <cmath>
#include <cstdio>

namespace scopelayertext
{
namespace
{
// The shortest general form with up to six significant digits: -40, -37.5.
juce::String generalNumber (float value)
{
    // %g drops trailing zeros and uses exponent form for very large or very small values; 32 bytes
    // holds any float written that way.
    char buffer[32];
    std::snprintf (buffer, sizeof (buffer), "%g", (double) value);
    return buffer;
}

// Always exactly one decimal, so 6 becomes "6.0".
juce::String withOneDecimal (float value) { return juce::String (value, 1); }

juce::String breathSuffix (const BreathStatus& b)
{
    // Without a map in use, only the RT tag is added. Otherwise the suffix lists the counts, the
    // peak weight to three decimals and the timeline position.
    if (! b.mapInUse)
        return " [RT]";
    return " [A] n=" + juce::String (b.regionCount) + " st=" + juce::String (b.selfTestCount) + "/" + juce::String (b.regionCount)
           + " pk=" + juce::String (b.peakWeight, 3) + " t=" + juce::String ((juce::int64) b.timelinePos);
}
} // namespace

juce::String gateChipText (float thresholdDb, float reductionDb)
{
    // a is the reduction as a fraction of 40 dB. Above 0.02, that is more than 0.8 dB of
    // reduction, the chip shows GR; −6.5 dB gives 0.1625 and "GR 6.5 dB". Positive values clamp to
    // 0 and show OPEN.
    const auto a = juce::jlimit (0.0f, 1.0f, -reductionDb / 40.0f);
    const auto state = a > 0.02f ? "GR " + withOneDecimal (std::abs (reductionDb)) + " dB" : juce::String ("OPEN");
    return "GATE " + state + juce::String (juce::CharPointer_UTF8 ("  \xc2\xb7  THR ")) + generalNumber (thresholdDb) + " dB";
}

juce::String reductionChipText (int tool, float reductionDb, const BreathStatus& breath)
{
    // Any tool other than 2 or 3 is labelled DEBREATH, but only tool 5 gets the breath suffix.
    juce::String text = tool == deroomTool ? "DEROOM" : tool == denoiseTool ? "DENOISE" : "DEBREATH";
    if (tool == debreathTool)
        text << breathSuffix (breath);
    // Reductions of more than 0.24 dB (1 % of 24) add the level. Positive values never do.
    if (juce::jlimit (0.0f, 1.0f, -reductionDb / 24.0f) > 0.01f)
        text << "  " << withOneDecimal (std::abs (reductionDb)) << " dB";
    return text;
}

juce::String declickChipText (int hitCount)
{
    // A count of zero or less shows the bare label.
    return hitCount > 0 ? "DECLICK  hits: " + juce::String (hitCount) : juce::String ("DECLICK");
}

juce::String workMeterLabel (int tool)
{
    if (tool == declickTool)
        return "ACT";
    // Declick returned above, so within 1..5 GR covers tools 1, 2, 3 and 5.
    return tool >= gateTool && tool <= debreathTool ? "GR" : "WORK";
}

juce::String formatFocusFrequency (float hz)
{
    // Zero or negative frequencies give empty text, so the chip helpers below then yield just "HPF
    // " or "LPF ".
    if (hz <= 0.0f)
        return {};
    if (hz < 1000.0f)
        return juce::String (juce::roundToInt (hz)) + " Hz";
    // Two decimals below 10 kHz and one above: 1250 gives "1.25 kHz", 12500 gives "12.5 kHz".
    return juce::String (hz / 1000.0f, hz < 10000.0f ? 2 : 1) + " kHz";
}

juce::String highPassChipText (const juce::String& text, float hz)
{
    // Text mentioning "hpf" or "hz" in any case is kept: "HPF 80 Hz" passes through, while "Off"
    // becomes "HPF " plus the formatted frequency.
    if (text.containsIgnoreCase ("hpf") || text.containsIgnoreCase ("hz"))
        return text;
    return "HPF " + formatFocusFrequency (hz);
}

juce::String lowPassChipText (const juce::String& text, float hz)
{
    if (text.containsIgnoreCase ("lpf") || text.containsIgnoreCase ("hz"))
        return text;
    return "LPF " + formatFocusFrequency (hz);
}

juce::Colour dynamicsFocusColour (const juce::String& text)
{
    // Only the text's start is tested, so a label such as "PRE" matches neither prefix and gets
    // the last colour.
    if (text.startsWithIgnoreCase ("PEAK") || text.startsWithIgnoreCase ("P "))
        return juce::Colour (0xfff08530);
    if (text.startsWithIgnoreCase ("LEVEL") || text.startsWithIgnoreCase ("L "))
        return juce::Colour (0xff00a896);
    return juce::Colour (0xff789663);
}

juce::String tapeSpeedText (int speedIndex)
{
    static const char* const names[] { "7.5 ips", "15 ips", "30 ips" };
    // Indices below 0 read "7.5 ips", and those above 2 read "30 ips".
    return names[juce::jlimit (0, 2, speedIndex)];
}

juce::String tapePushText (float pushDb) { return "PUSH +" + withOneDecimal (pushDb); }

// headBump is a fraction, so 1.5 rounds to "BUMP 150%".
juce::String tapeBumpText (float headBump) { return "BUMP " + juce::String (juce::roundToInt (headBump * 100.0f)) + "%"; }

juce::String deesserReductionText (float reductionDb) { return withOneDecimal (reductionDb) + " dB"; }

juce::String deesserFrequencyText (float hz)
{
    if (hz >= 1000.0f)
        return withOneDecimal (hz / 1000.0f) + " kHz";
    // Below 1 kHz the value is truncated, not rounded: 950.9 Hz shows "950 Hz".
    return juce::String ((int) hz) + " Hz";
}

MicPreVoicing micPreVoicing (int mode)
{
    // Modes 0 and 2 are LOW and HIGH; every other value, 1 included, is FULL.
    if (mode == 0)
        return { "LOW", 40.0f, 500.0f, juce::Colour (0xfff08530) };
    if (mode == 2)
        return { "HIGH", 1500.0f, 18000.0f, juce::Colour (0xff11a898) };
    return { "FULL", 40.0f, 18000.0f, juce::Colour (0xff789663) };
}

// Built from micPreVoicing so the text always carries the voicing's own label.
juce::String micPreBandText (int mode) { return "HARMONICS: " + micPreVoicing (mode).label; }

juce::String dynamicsReadoutText (const juce::String& label, float valueDb) { return label + " " + withOneDecimal (valueDb) + " dB"; }
} // namespace scopelayertext
