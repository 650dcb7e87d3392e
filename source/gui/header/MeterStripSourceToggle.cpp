/*
 * Draws the IN/OUT selector as two pill buttons and reports clicks to the strip. A click first
 * updates both pills through show, then calls onSourceChanged. show sends no notifications, so the
 * strip's selectSource can call it again without looping back.
 */
#include "gui/foundation/UiFonts.h"
#include "gui/header/MeterStrip.h"

MeterStrip::SourceToggleComponent::Pill::Pill (const juce::String& label, juce::Colour accent) : juce::ToggleButton (label), accentColour (accent)
{
    setWantsKeyboardFocus (false);
    // Both pills share one radio group, so turning one on turns the other off.
    setRadioGroupId (1001);
}

void MeterStrip::SourceToggleComponent::Pill::paintButton (juce::Graphics& g, bool, bool down)
{
    const juce::Rectangle<float> shape (0.5f, 0.5f, (float) juce::jmax (0, getWidth() - 1), (float) juce::jmax (0, getHeight() - 1));
    const auto on = getToggleState();
    auto fill = on ? accentColour.withAlpha ((juce::uint8) 235) : juce::Colour (0xff1c1e20).withAlpha ((juce::uint8) 178);
    // A pressed pill darkens each colour channel by dividing it by 1.08 and keeps alpha; 235
    // becomes 217.
    if (down)
        fill = juce::Colour ((juce::uint8) (fill.getRed() / 1.08f), (juce::uint8) (fill.getGreen() / 1.08f), (juce::uint8) (fill.getBlue() / 1.08f),
                             fill.getAlpha());
    g.setColour (fill);
    g.fillRoundedRectangle (shape, 8.0f);
    g.setColour (on ? juce::Colours::black.withAlpha ((juce::uint8) 51) : juce::Colour (0xff505255).withAlpha ((juce::uint8) 89));
    g.drawRoundedRectangle (shape, 8.0f, 1.0f);
    g.setFont (makeUiFont (12.0f, juce::Font::bold));
    g.setColour (on ? juce::Colours::black.withAlpha ((juce::uint8) 224) : juce::Colour (0xff808285).withAlpha ((juce::uint8) 217));
    g.drawFittedText (getButtonText(), getLocalBounds(), juce::Justification::centred, 1);
}

MeterStrip::SourceToggleComponent::SourceToggleComponent()
{
    // IN starts selected, matching current's default.
    inPill.setToggleState (true, juce::dontSendNotification);
    inPill.onClick = [this]
    {
        show (Source::In);
        if (onSourceChanged)
            onSourceChanged (Source::In);
    };
    outPill.onClick = [this]
    {
        show (Source::Out);
        if (onSourceChanged)
            onSourceChanged (Source::Out);
    };
    addAndMakeVisible (inPill);
    addAndMakeVisible (outPill);
    inPill.setTooltip ("IN - show input metering (before processing)");
    outPill.setTooltip ("OUT - show output metering (after processing)");
}

void MeterStrip::SourceToggleComponent::show (Source s)
{
    current = s;
    inPill.setToggleState (s == Source::In, juce::dontSendNotification);
    outPill.setToggleState (s == Source::Out, juce::dontSendNotification);
}

void MeterStrip::SourceToggleComponent::resized()
{
    // Two 44 px pills with 8 px between them, 96 px in all, centred in both directions.
    const auto x0 = (getWidth() - 96) / 2, y0 = (getHeight() - 20) / 2;
    inPill.setBounds (x0, y0, 44, 20);
    outPill.setBounds (x0 + 52, y0, 44, 20);
}
