/*
 * Core of CustomLookAndFeel: palette and fonts, the slider value label, and the graphics context
 * its windows render through. Every context created here is given this object's glyph cache and
 * path table, so all windows it paints share them. Slider text boxes are drawn by
 * drawSliderValueLabel, which takes its colour from the slider's state and a darkValueText
 * property.
 */
#include "gui/foundation/CustomLookAndFeel.h"

#include "gui/foundation/FastFillRenderer.h"

#include "gui/foundation/LookAndFeelKeys.h"
#include "gui/foundation/UiFonts.h"

#include <algorithm>

namespace
{
// Shared by getLabelFont and createSliderTextBox, so the box's font and the drawn label agree.
constexpr float valueLabelFontSize = 11.6f;
const juce::Colour darkValueText { 0xffd8e3eb };
const juce::Colour darkValueTextDisabled { 0xff8a96a1 };
} // namespace

CustomLookAndFeel::CustomLookAndFeel()
{
    // Setting the palette here means the text colour ids exist before the first paint.
    setPalette (makeDefaultThemePalette());
}

CustomLookAndFeel::~CustomLookAndFeel()
{
    // Resetting the function releases whatever it captured.
    tooltipAnchorProvider = nullptr;
}

std::unique_ptr<juce::LowLevelGraphicsContext> CustomLookAndFeel::createGraphicsContext (const juce::Image& imageToRenderOn,
                                                                                         juce::Point<int> origin,
                                                                                         const juce::RectangleList<int>& initialClip)
{
    auto renderer = std::make_unique<FastFillRenderer> (imageToRenderOn, origin, initialClip);
    // The renderer is handed the addresses of members of this object, so those tables belong to
    // the look-and-feel rather than to any one window.
    renderer->setGlyphCache (&windowGlyphs);
    renderer->setPathTable (&windowPaths);
    return renderer;
}

void CustomLookAndFeel::setPalette (const ThemePalette& newPalette)
{
    palette = newPalette;
    const auto text = palette.text;
    setColour (juce::Label::textColourId, text);
    setColour (juce::PopupMenu::textColourId, text);
    // Unlit button text and combo text are slightly see-through (alpha 0xe0); lit button text is
    // opaque.
    setColour (juce::TextButton::textColourOffId, text.withAlpha ((juce::uint8) 0xe0));
    setColour (juce::TextButton::textColourOnId, text);
    setColour (juce::ComboBox::textColourId, text.withAlpha ((juce::uint8) 0xe0));
}

juce::Font CustomLookAndFeel::getTextButtonFont (juce::TextButton&, int buttonHeight)
{
    // Example: a 20 px button gives 12, which is then capped at the palette's button size.
    return makeUiFont (std::min ((float) buttonHeight * 0.6f, palette.buttonFontSize), juce::Font::bold);
}

juce::Font CustomLookAndFeel::getPopupMenuFont() { return makeUiFont (11.0f, juce::Font::plain); }

juce::Font CustomLookAndFeel::getComboBoxFont (juce::ComboBox&) { return makeUiFont (11.0f, juce::Font::plain); }

juce::Font CustomLookAndFeel::getLabelFont (juce::Label&) { return makeMonoFont (valueLabelFontSize, true); }

juce::Label* CustomLookAndFeel::createSliderTextBox (juce::Slider& slider)
{
    auto* box = juce::LookAndFeel_V4::createSliderTextBox (slider);
    box->setColour (juce::Label::backgroundColourId, juce::Colours::transparentBlack);
    box->setColour (juce::Label::outlineColourId, juce::Colours::transparentBlack);
    box->setFont (makeMonoFont (valueLabelFontSize, true));
    return box;
}

void CustomLookAndFeel::drawLabel (juce::Graphics& g, juce::Label& label)
{
    // A label whose parent is a slider is treated as that slider's text box.
    if (auto* slider = dynamic_cast<juce::Slider*> (label.getParentComponent()))
        drawSliderValueLabel (g, label, *slider);
    else
        juce::LookAndFeel_V4::drawLabel (g, label);
}

juce::Colour CustomLookAndFeel::sliderValueTextColour (const juce::Slider& slider) const
{
    // A slider without the property reads as false and gets the light variant.
    const bool dark = slider.getProperties()[LookAndFeelKeys::darkValueText];
    // The checks run in order: disabled, pressed, hovered, resting. The first match decides the
    // colour.
    if (! slider.isEnabled())
        return dark ? darkValueTextDisabled.withAlpha ((juce::uint8) 0x75) : palette.textDim.withAlpha ((juce::uint8) 0x8c);
    if (slider.isMouseButtonDown())
        return dark ? darkValueText : palette.text;
    if (slider.isMouseOver (true))
        return dark ? darkValueText.withAlpha (0.94f) : palette.text.withAlpha ((juce::uint8) 0xf2);
    return dark ? darkValueText.withAlpha (0.82f) : palette.text.withAlpha ((juce::uint8) 0xed);
}

void CustomLookAndFeel::drawSliderValueLabel (juce::Graphics& g, juce::Label& label, const juce::Slider& slider)
{
    const auto area = label.getBorderSize().subtractedFrom (label.getLocalBounds());

    // The pill shows only while an enabled slider is pressed, inset 1 px at each side.
    if (slider.isEnabled() && slider.isMouseButtonDown())
    {
        const juce::Rectangle<float> pill ((float) area.getX() + 1.0f, (float) area.getY(),
                                           (float) std::max (0, area.getWidth() - 2), (float) std::max (0, area.getHeight()));
        g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x0f));
        g.fillRoundedRectangle (pill, 4.0f);
        g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x1f));
        g.drawRoundedRectangle (pill, 4.0f, 0.8f);
    }

    const auto font = getLabelFont (label);
    g.setColour (sliderValueTextColour (slider));
    g.setFont (font);
    // Example: a 14 px area with a 13 px font gives 1 line; a zero-height area still allows 1.
    const auto maxLines = std::max (1, (int) ((float) area.getHeight() / font.getHeight()));
    g.drawFittedText (label.getText(), area, label.getJustificationType(), maxLines, label.getMinimumHorizontalScale());
}
