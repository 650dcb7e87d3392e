#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Gives a combo box the editor's look-and-feel and, unless it carries the
// "kdDarkCombo" property, the editor's light combo colours.
void applyDarkComboStyle (juce::ComboBox& box, juce::LookAndFeel& lookAndFeel);

// applyDarkComboStyle on the component when it is a combo box, then on every
// child, depth first, in child order.
void applyDarkComboStyleRecursive (juce::Component& component, juce::LookAndFeel& lookAndFeel);
