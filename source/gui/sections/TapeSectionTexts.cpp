/*
 * Turns a knob index and its value into the text shown under the knob, the focus line the scope
 * reads out, and a 0..1 position for that read-out. Knobs without a case of their own fall to the
 * default branch: sat, flutter and wow in valueText, and wow in focusText.
 */
#include "gui/sections/TapeSectionTexts.h"

#include "processor/ValueTexts.h"

#include <cmath>

namespace tapetext
{
namespace
{
juce::String percentSuffixed (float value) { return juce::String (percentOf (value)) + "%"; }

juce::String biasValueText (float value)
{
    // Values within 0.01 of zero read CAL; for example 0.005 gives CAL and -0.3 gives UNDER.
    if (std::abs (value) < 0.01f)
        return "CAL";
    return value < 0.0f ? "UNDER" : "OVER";
}

juce::String biasFocusText (float value)
{
    if (value < -0.01f)
        return "BIAS UNDER";
    return value > 0.01f ? "BIAS OVER" : "BIAS CAL";
}

juce::String toneFocusText (float value)
{
    const auto pct = percentOf (value);
    // A plus sign is added only above zero: 0.25 gives "TONE +25", -0.25 gives "TONE -25", and 0
    // gives "TONE 0".
    return "TONE " + (pct > 0 ? "+" + juce::String (pct) : juce::String (pct));
}
} // namespace

int percentOf (float value)
{
    // For example, 0.125 becomes 12.5, which rounds to 13.
    return (int) std::round ((double) value * 100.0);
}

juce::String valueText (int knob, float value)
{
    switch (knob)
    {
        case push:  return "+" + juce::String (value, 1) + " dB";
        case tone:  return juce::String (percentOf (value));
        case bias:  return biasValueText (value);
        case bump:  return percentSuffixed (value);
        default:    return formatPercentText (value);
    }
}

juce::String focusText (int knob, float value)
{
    switch (knob)
    {
        case sat:     return "SAT " + percentSuffixed (value);
        case push:    return "PUSH +" + juce::String (value, 1) + " dB";
        case tone:    return toneFocusText (value);
        case bias:    return biasFocusText (value);
        case bump:    return "HEAD BUMP " + percentSuffixed (value);
        case flutter: return "FLUTTER " + percentSuffixed (value);
        default:      return "WOW " + percentSuffixed (value);
    }
}

float focusPosition (int knob, float value)
{
    switch (knob)
    {
        // Push is read against 18 dB and clamped, so 9 dB gives 0.5; tone and bias map -1..1 onto
        // 0..1 without a clamp, and a bump of 1.0 gives 0.5.
        case push:  return juce::jlimit (0.0f, 1.0f, value / 18.0f);
        case tone:
        case bias:  return (value + 1.0f) * 0.5f;
        case bump:  return juce::jlimit (0.0f, 1.0f, value * 0.5f);
        default:    return value;
    }
}
} // namespace tapetext
