#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The combo box of the section cards' choice parameters: left-aligned text,
// nothing shown when nothing is selected, no mouse-wheel changes, no
// keyboard focus, in the card's light colours. Drawn by the look-and-feel.
class SectionDropdown : public juce::ComboBox
{
public:
    explicit SectionDropdown (const juce::String& name);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SectionDropdown)
};
