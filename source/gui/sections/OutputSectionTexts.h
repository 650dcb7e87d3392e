#pragma once

#include <juce_core/juce_core.h>

// What the Output card's knobs say: the value under each knob and the focus
// line the scope reads out (PUSH has none).
namespace outputtext
{
// The knobs in the card's member order.
enum Knob
{
    trim,
    ceiling,
    push,
    release,
    look,
    knobCount
};

juce::String valueText (int knob, float value);

// Empty for a knob that posts no focus line.
juce::String focusText (int knob, float value);
} // namespace outputtext
