#pragma once

#include <juce_core/juce_core.h>

// Component property keys by which a control asks the look-and-feel for a
// variant of its drawing. A missing key reads as its default; writers store
// true for the bool keys.
namespace LookAndFeelKeys
{
inline const juce::Identifier paramId { "kd_paramId" };               // String: the knob's parameter
inline const juce::Identifier scale { "kd_scale" };                   // int, default 1: 2 adds scale marks
inline const juce::Identifier isBipolar { "kd_isBipolar" };           // bool: value arc from the top centre
inline const juce::Identifier ringColour { "kd_ringColour" };         // int, default 1: 2 selects accentWarm
inline const juce::Identifier isInverted { "kd_isInverted" };         // bool: arc from the end of the travel
inline const juce::Identifier defaultNorm { "kd_defaultNorm" };       // double: the default, normalised
inline const juce::Identifier transientValueText { "kdTransientValueText" }; // bool: value only in the pill
inline const juce::Identifier darkValueText { "kdDarkValueText" };   // bool: dark-background value text
inline const juce::Identifier darkCombo { "kdDarkCombo" };            // bool: dark combo box
inline const juce::Identifier darkButton { "kdDarkButton" };          // bool: dark text button
} // namespace LookAndFeelKeys
