#pragma once

#include "gui/foundation/EmbeddedFontLookAndFeel.h"
#include "gui/foundation/ThemePalette.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <climits>
#include <functional>

// The one look-and-feel every control of the editor draws through. It
// carries the theme palette; a control asks for a variant of its drawing by
// carrying a property key (LookAndFeelKeys), read at paint time.
class CustomLookAndFeel : public juce::LookAndFeel_V4
{
public:
    CustomLookAndFeel();
    ~CustomLookAndFeel() override;

    // Copies the palette and sets the text colour ids from its text colour.
    void setPalette (const ThemePalette& newPalette);
    const ThemePalette& getPalette() const noexcept { return palette; }

    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    juce::Font getPopupMenuFont() override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    void drawLabel (juce::Graphics&, juce::Label&) override;
    juce::Font getLabelFont (juce::Label&) override;
    juce::Label* createSliderTextBox (juce::Slider&) override;

    // The section knob: shadows, rim, shaded face and cap, a 240 degree
    // track, the value arc, scale marks and a tapered pointer, all scaled by
    // the knob's radius.
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;

    static constexpr juce::Point<int> noAnchor { INT_MIN, INT_MIN };

    // The screen point the tooltip bubble's tail aims at, or noAnchor.
    std::function<juce::Point<int>()> tooltipAnchorProvider;

    // Tooltip bubble state, written when the tooltip is laid out and read
    // when it is drawn.
    bool bubbleAnchored = false;
    juce::Point<int> bubbleTailTip { 16, 0 };
    int bubbleTailSpace = 12;

private:
    void drawSliderValueLabel (juce::Graphics&, juce::Label&, const juce::Slider&);
    juce::Colour sliderValueTextColour (const juce::Slider&) const;

    juce::SharedResourcePointer<EmbeddedFontLookAndFeel> embeddedFonts;
    ThemePalette palette;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CustomLookAndFeel)
};
