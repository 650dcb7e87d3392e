/*
 * Does all of its work in the constructor, so these settings hold until a caller changes them. The
 * look-and-feel reads the four colour ids set here when it draws the box.
 */
#include "gui/foundation/SectionDropdown.h"

SectionDropdown::SectionDropdown (const juce::String& name)
    : juce::ComboBox (name)
{
    setJustificationType (juce::Justification::centredLeft);
    setTextWhenNothingSelected ({});
    setScrollWheelEnabled (false);
    setWantsKeyboardFocus (false);
    // Each colour has an alpha below 0xff, so the card's background shows through the text, fill,
    // outline and arrow.
    setColour (juce::ComboBox::textColourId, juce::Colour (0xff181a1c).withAlpha ((juce::uint8) 0xe0));
    setColour (juce::ComboBox::backgroundColourId, juce::Colour (0xffe2e4e6).withAlpha ((juce::uint8) 0xa6));
    setColour (juce::ComboBox::outlineColourId, juce::Colour (0xff282a2c).withAlpha ((juce::uint8) 0x59));
    setColour (juce::ComboBox::arrowColourId, juce::Colour (0xff181a1c).withAlpha ((juce::uint8) 0xb2));
}
