#pragma once

#include "gui/foundation/EmbeddedFontLookAndFeel.h"
#include "gui/foundation/FastFillRenderer.h"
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

    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool shouldDrawButtonAsHighlighted,
                           bool shouldDrawButtonAsDown) override;
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                       int buttonW, int buttonH, juce::ComboBox&) override;
    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                            bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                            const juce::String& shortcutKeyText, const juce::Drawable* icon,
                            const juce::Colour* textColour) override;

    // The tooltip is a cream speech bubble: its tail points up at the mouse,
    // or down at the anchor point when tooltipAnchorProvider gives one.
    juce::Rectangle<int> getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                           juce::Rectangle<int> parentArea) override;
    void drawTooltip (juce::Graphics&, const juce::String& text, int width, int height) override;

    // The tip laid out as the bubble shows it: bold 12, wrapped at 230 px,
    // its lines shifted so the leftmost starts at x = 0.
    juce::TextLayout layoutTooltipText (const juce::String& text, juce::Colour colour) const;

    // Windows painted with this look-and-feel draw through the fast-fill
    // renderer: the framework's software renderer with wider fill loops and
    // the same pixels, its text from glyph tables this look-and-feel keeps.
    std::unique_ptr<juce::LowLevelGraphicsContext> createGraphicsContext (const juce::Image& imageToRenderOn,
                                                                          juce::Point<int> origin,
                                                                          const juce::RectangleList<int>& initialClip) override;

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
    void drawDarkButtonBody (juce::Graphics&, juce::Rectangle<float> body, float corner, bool highlighted, bool down);
    void drawLightButtonBody (juce::Graphics&, juce::Rectangle<float> body, float corner, bool highlighted, bool down);
    void drawLitButtonBody (juce::Graphics&, juce::Rectangle<float> body, float corner, bool dark, bool enabled,
                            bool highlighted, bool down);
    juce::Colour sliderValueTextColour (const juce::Slider&) const;

    juce::SharedResourcePointer<EmbeddedFontLookAndFeel> embeddedFonts;
    ThemePalette palette;
    FastFillRenderer::GlyphCache windowGlyphs; // windows are painted on the message thread only
    FastFillRenderer::PathTable windowPaths;  // the storage the windows' curves' tables are built in

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CustomLookAndFeel)
};
