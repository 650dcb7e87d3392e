/*
 * Formats the Output card's knob texts, keyed by the outputtext::Knob index: the value shown under
 * each knob and the focus line. Trim and ceiling use the default one-decimal dB case of valueText.
 */
#include "gui/sections/OutputSectionTexts.h"

#include <cmath>

namespace outputtext
{
namespace
{
juce::String oneDecimal (float value) { return juce::String (value, 1); }

// Whole milliseconds with the fraction dropped, not rounded.
juce::String wholeMs (float value) { return juce::String ((int) value) + " ms"; }

juce::String pushText (float value)
{
    // Examples: 2.6 gives "+3 dB", -0.4 rounds to 0 and gives "0 dB", and only values above zero
    // get a plus sign.
    const auto rounded = (int) std::round (value);
    return (rounded > 0 ? "+" : "") + juce::String (rounded) + " dB";
}
} // namespace

juce::String valueText (int knob, float value)
{
    switch (knob)
    {
        case push:    return pushText (value);
        case release: return wholeMs (value);
        case look:    return oneDecimal (value) + " ms";
        default:      return oneDecimal (value) + " dB";
    }
}

juce::String focusText (int knob, float value)
{
    switch (knob)
    {
        // Zero counts as positive here, so a trim of 0 reads "GAIN +0.0 dB".
        case trim:    return "GAIN " + juce::String (value >= 0.0f ? "+" : "") + oneDecimal (value) + " dB";
        case ceiling: return "CEILING " + oneDecimal (value) + " dB";
        case release: return "RELEASE " + wholeMs (value);
        case look:    return "LOOKAHEAD " + oneDecimal (value) + " ms";
        default:      return {};
    }
}
} // namespace outputtext
