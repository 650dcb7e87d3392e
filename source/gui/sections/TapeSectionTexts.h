#pragma once

#include <juce_core/juce_core.h>

// What the Tape card's knobs say: the value under each knob and the focus
// line the scope reads out, with the knob's position for the read-out.
namespace tapetext
{
// The knobs in the card's member order.
enum Knob
{
    sat,
    push,
    tone,
    bias,
    bump,
    flutter,
    wow,
    knobCount
};

// The value times 100, rounded half away from zero.
int percentOf (float value);

juce::String valueText (int knob, float value);
juce::String focusText (int knob, float value);
float focusPosition (int knob, float value);
} // namespace tapetext
