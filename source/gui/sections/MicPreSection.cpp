/*
 * Builds the MIC PRE card: the Type and Focus dropdowns, the Drive and Mix knobs, an AUTO chip and
 * an AUTO GAIN toggle, all bound to the parameter tree. A listener on the micPreOn parameter
 * enables or disables every control except AUTO and posts the type read-out again. Knob moves and
 * dropdown changes post focus events whose intensity comes from drive and mix. Those events are
 * skipped while the card is switched off.
 */
#include "gui/sections/MicPreSection.h"

#include "gui/foundation/ParameterWrites.h"
#include "gui/foundation/SectionLayout.h"
#include "processor/ParameterIds.h"
#include "processor/ValueTexts.h"

#include <cmath>

namespace
{
// The item a choice parameter's normalised value points at.
void selectFromParameter (juce::AudioProcessorValueTreeState& tree, const char* id, juce::ComboBox& box)
{
    if (auto* parameter = tree.getParameter (id))
    {
        // Maps the normalised value onto the item indices; with three items, 0.5 gives index 1,
        // which is "Transformer" for Type and "Full" for Focus.
        const int index = juce::roundToInt (parameter->getValue() * (float) (box.getNumItems() - 1));
        box.setSelectedItemIndex (index, juce::dontSendNotification);
    }
}
} // namespace

MicPreSection::MicPreSection (juce::AudioProcessorValueTreeState& tree)
    : SectionBase ("MIC PRE"),
      parameters (tree),
      driveKnob (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::TextBoxBelow),
      mixKnob (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::TextBoxBelow)
{
    listener.reset();
    stats.reset();

    powerParam = parameters.getRawParameterValue (parameterIdTable::micPreOn);
    onPowerToggle = [this] { flipPowerParameter (parameters, parameterIdTable::micPreOn); };

    styleCaptionLabel (driveCaption, "DRIVE");
    styleCaptionLabel (mixCaption, "MIX");
    addAndMakeVisible (driveCaption);
    addAndMakeVisible (mixCaption);

    autoChip.setClickingTogglesState (false);
    autoChip.onClick = [this] { startMicPreAuto(); };
    addAndMakeVisible (autoChip);
    autoGainChip.setClickingTogglesState (true);
    autoGainAttachment = makeButtonAttachment (parameters, parameterIdTable::micPreAutoGain, autoGainChip);
    addAndMakeVisible (autoGainChip);

    setUpDropdowns();
    setUpKnobs();
    setMicPreControlsEnabled (isPowerSwitchOn());

    powerListener = followSwitch<MicPreSection> (parameters, parameterIdTable::micPreOn, *this, [] (MicPreSection& card, bool on)
    {
        card.setMicPreControlsEnabled (on);
        card.updateMicPreTypeText();
    });
    setTooltips();
}

MicPreSection::~MicPreSection()
{
    powerListener.reset();
    typeAttachment.reset();
    focusAttachment.reset();
    driveAttachment.reset();
    mixAttachment.reset();
    autoGainAttachment.reset();
}

void MicPreSection::setUpDropdowns()
{
    typeDropdown.addItemList ({ "Tube", "Transformer", "Solid State" }, 1);
    focusDropdown.addItemList ({ "Low", "Full", "High" }, 1);
    typeAttachment = makeComboBoxAttachment (parameters, parameterIdTable::micPreType, typeDropdown);
    focusAttachment = makeComboBoxAttachment (parameters, parameterIdTable::micPreMode, focusDropdown);
    selectFromParameter (parameters, parameterIdTable::micPreType, typeDropdown);
    // The selection is read straight from the parameter without notification, before onChange is
    // assigned below.
    selectFromParameter (parameters, parameterIdTable::micPreMode, focusDropdown);

    typeDropdown.onChange = [this] { dropdownChanged (typeDropdown); };
    focusDropdown.onChange = [this] { dropdownChanged (focusDropdown); };
    addAndMakeVisible (typeDropdown);
    addAndMakeVisible (focusDropdown);
}

void MicPreSection::setUpKnobs()
{
    driveAttachment = makeSliderAttachment (parameters, parameterIdTable::micPreDrive, driveKnob);
    mixAttachment = makeSliderAttachment (parameters, parameterIdTable::micPreMix, mixKnob);
    driveKnob.setName ("Drive");
    mixKnob.setName ("Mix");
    for (auto* knob : { &driveKnob, &mixKnob })
    {
        styleKnobText (*knob);
        // Drive and Mix are 0..1 fractions, which knobMoved turns into whole percentages.
        knob->textFromValueFunction = [] (double value) { return formatPercentText ((float) value); };
        addAndMakeVisible (*knob);
    }
    driveKnob.configure (parameters, parameterIdTable::micPreDrive, 1, false, false);
    mixKnob.configure (parameters, parameterIdTable::micPreMix, 1, false, false);

    driveKnob.onValueChange = [this] { knobMoved (driveKnob, "DRIVE "); };
    mixKnob.onValueChange = [this] { knobMoved (mixKnob, "MIX "); };
}

void MicPreSection::setTooltips()
{
    autoChip.setTooltip ("Mic Pre Auto - listen to voice level and headroom, then set a restrained Type, Focus, Drive, and Mix. AUTO GAIN keeps loudness matched while it is on.");
    autoGainChip.setTooltip ("Auto Gain - continuously match the mic pre's output loudness to its input so Type, Focus, and Drive change tone instead of level. Enabled by default; off keeps the raw level change.");
    typeDropdown.setTooltip ("Preamp Type - Tube is smooth/even, Transformer is weighty/punchy, and Solid State is faster with a harder odd-harmonic edge.");
    focusDropdown.setTooltip ("Focus - Low, Full, or High harmonic emphasis within the selected preamp model.");
    driveKnob.setTooltip ("Drive - harmonic density and saturation. With AUTO GAIN on, level matching helps separate tone from gain.");
    mixKnob.setTooltip ("Mix - blend the clean signal with the preamp-coloured path.");
}

void MicPreSection::knobMoved (DetentRotarySlider& knob, const juce::String& prefix)
{
    const float value = (float) knob.getValue();
    // For example, 0.456 posts "DRIVE 46%" with intensity 0.456.
    postFocusEvent (7, prefix + juce::String (juce::roundToInt (value * 100.0f)) + "%", 0.0f, 0.0f, value);
    updateMicPreTypeText();
}

void MicPreSection::dropdownChanged (juce::ComboBox& box)
{
    // Id 0 means nothing is selected, and the box falls back to the first item without sending a
    // notification.
    if (box.getSelectedId() == 0)
        box.setSelectedItemIndex (0, juce::dontSendNotification);
    updateMicPreTypeText();
}

bool MicPreSection::isPowerSwitchOn() const
{
    // A missing power parameter counts as on.
    return powerParam == nullptr || powerParam->load() >= 0.5f;
}

void MicPreSection::updateMicPreTypeText()
{
    if (! isPowerSwitchOn())
        return;

    const auto text = "MIC PRE: " + typeDropdown.getText() + " / HARMONICS: " + focusDropdown.getText();
    const float mix = (float) mixKnob.getValue(), drive = (float) driveKnob.getValue();
    // The intensity is drive × max(mix, 0.2), so a low mix still shows; for example, drive 0.5
    // with mix 0.1 gives 0.1.
    postFocusEvent (7, text, 0.0f, 0.0f, juce::jlimit (0.0f, 1.0f, std::max (mix, 0.2f) * drive));
}

void MicPreSection::setMicPreControlsEnabled (bool on)
{
    for (juce::Component* c : { static_cast<juce::Component*> (&typeDropdown), static_cast<juce::Component*> (&focusDropdown),
                                static_cast<juce::Component*> (&driveKnob), static_cast<juce::Component*> (&mixKnob),
                                static_cast<juce::Component*> (&autoGainChip) })
        c->setEnabled (on);
    // AUTO stays enabled whatever the power state.
    autoChip.setEnabled (true);
}

void MicPreSection::updatePowerState()
{
    SectionBase::updatePowerState();
    setMicPreControlsEnabled (isPowerSwitchOn());
}

void MicPreSection::resized()
{
    const int w = juce::jmax (0, getWidth() - 20);
    // The header height t is at most 38 px; the chips and dropdowns sit centred in the row under
    // its 18 px title.
    const int t = juce::jmin (juce::jmax (0, getHeight() - 20), 38);
    const int header = juce::jmin (t, 18);
    const int row = juce::jmin (t - header, 16);
    const int y = header + row / 2 + 1;

    autoChip.setBounds (10, y, measureChipWidth ("AUTO"), 18);
    // The dropdowns are right-aligned: Focus ends 10 px from the right edge, and Type ends 6 px
    // before Focus begins.
    focusDropdown.setBounds (w - 74, y, 84, 18);
    typeDropdown.setBounds (w - 196, y, 116, 18);

    const juce::Rectangle<int> body (10, 10 + t, w, juce::jmax (0, getHeight() - 20) - t);
    // The knob diameter is clamped to 30..40 from the width and the body height.
    const int d = juce::jlimit (30, 40, juce::jmin ((juce::jmax (0, w - 16) - 42) / 4,
                                                    juce::jmax (0, juce::jmax (0, body.getHeight() - 4) - 10) - 31));
    const auto cells = makeKnobCells (body, 2, 18, 0);
    const int boxWidth = juce::jmin (juce::jmax (86, d + 18), cells[0].getWidth());
    const KnobCaptionLayout layout { 18, 5, 8, 18, 12, 6, true };
    placeKnobWithCaption (cells[0], driveCaption, driveKnob, d, boxWidth, layout);
    placeKnobWithCaption (cells[1], mixCaption, mixKnob, d, boxWidth, layout);

    const int c = measureChipWidth ("AUTO GAIN");
    // AUTO GAIN is centred in the gap between the Drive knob's right edge and the Mix knob's left
    // edge, level with the middle of the Drive caption.
    const int x = (driveKnob.getX() + driveKnob.getWidth() + mixKnob.getX()) / 2 - c / 2;
    autoGainChip.setBounds (x, driveCaption.getY() + driveCaption.getHeight() / 2 - 9, c, 18);
}
