#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// One tile of the "Creative FX" row: the name and a second line of one
// effect module, a status dot that shows whether the module is on, and a
// frame and underline in the module's accent while its view is in front.
// Clicking it is handled by the owner. Message thread only.
class CreativeToolTile : public juce::Button
{
public:
    CreativeToolTile (const juce::String& title, const juce::String& subtitle);

    void paintButton (juce::Graphics&, bool highlighted, bool down) override;

    // The accent chosen by the title.
    juce::Colour getAccent() const;
    // The status dot's square, in tile coordinates.
    juce::Rectangle<int> getDotBounds() const;

    const juce::String title;
    const juce::String subtitle;
    bool selected = false;
    bool on = false;

private:
    void paintBody (juce::Graphics&, bool highlighted, bool down, float w, float h) const;
    void paintTexts (juce::Graphics&, int titleHeight) const;
    void paintDot (juce::Graphics&) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CreativeToolTile)
};
