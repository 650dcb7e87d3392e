/*
 * Builds and runs the DYNAMICS card. The constructor binds the knobs, the AUTO GAIN chip, the flow
 * arrow and the Input Push dropdown to their parameters and styles them. It also follows the power
 * and advanced-open parameters, so changes from the host update the card. An AUTO click starts a
 * listen, and an ADV click writes the advanced-open parameter and swaps the visible controls.
 * Power off disables the controls but leaves AUTO and AUTO GAIN usable. The destructor removes the
 * button listeners and resets every binding and parameter listener.
 */
#include "gui/sections/DynamicsSection.h"

#include "gui/foundation/ParameterWrites.h"
#include "gui/foundation/SectionLayout.h"
#include "processor/ParameterIds.h"
#include "processor/ValueTexts.h"

namespace
{
// Stage caption colours: each one marks both the main caption and that stage's row label in the
// grid.
const juce::Colour peakCaptionColour { 0xebd07329u };
const juce::Colour levelCaptionColour { 0xeb009282u };
} // namespace

DynamicsSection::DynamicsSection (juce::AudioProcessorValueTreeState& tree)
    : SectionBase ("DYNAMICS"),
      parameters (tree),
      peakKnob (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::TextBoxBelow),
      peakRatioKnob (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::TextBoxBelow),
      peakAttackKnob (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::TextBoxBelow),
      peakReleaseKnob (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::TextBoxBelow),
      levelKnob (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::TextBoxBelow),
      levelRatioKnob (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::TextBoxBelow),
      levelAttackKnob (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::TextBoxBelow),
      levelReleaseKnob (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::TextBoxBelow),
      parallelKnob (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::TextBoxBelow)
{
    inputPushAttachment = makeComboBoxAttachment (parameters, parameterIdTable::dynStyle, inputPushDropdown);
    listener.reset();
    stats = {};

    // Raw value read by isPowerSwitchOn; if the parameter does not exist the pointer is null and
    // the card counts as powered.
    powerParam = parameters.getRawParameterValue (parameterIdTable::dynamicsOn);
    onPowerToggle = [this]
    {
        // A focus event is posted only when the flip yields a new value.
        if (auto newValue = flipPowerParameter (parameters, parameterIdTable::dynamicsOn))
            postFocusEventPair ("Dynamics", 0.0f, 0.0f, *newValue);
    };

    setUpKnobs();
    setUpCaptions();
    setUpDropdown();

    // AUTO does not latch; buttonClicked starts a listen on each click instead.
    autoChip.setClickingTogglesState (false);
    autoChip.addListener (this);
    advChip.addListener (this);
    // The four buttons become children in one loop; the knobs and labels are added in their own
    // setup methods.
    for (juce::Button* b : { static_cast<juce::Button*> (&autoChip), static_cast<juce::Button*> (&autoGainChip),
                             static_cast<juce::Button*> (&advChip), static_cast<juce::Button*> (&flowArrow) })
        addAndMakeVisible (*b);
    // A click has already flipped the toggle state, so postFlowText reads the new order.
    flowArrow.onClick = [this] { postFlowText(); };

    // Applied once here; after that, the power listener from setUpListeners keeps the card in
    // step.
    applyPowerState (isPowerSwitchOn());
    // Reads the stored advanced-open state, so the card reopens in the same view.
    advancedOpen = isSwitchOn (parameters, parameterIdTable::dynAdvOpen);
    advChip.setToggleState (advancedOpen, juce::dontSendNotification);
    // Sets visibility without writing the parameter or calling onAdvancedToggled.
    updateAdvancedVisibility();

    setUpListeners();
    inputPushDropdown.onChange = [this]
    {
        // Id 0 means nothing is selected, so the first item (Low) is chosen without a change
        // notification.
        if (inputPushDropdown.getSelectedId() == 0)
            inputPushDropdown.setSelectedItemIndex (0, juce::dontSendNotification);
        // Every Input Push change posts the same focus value of 0.5.
        postFocusEvent (6, "INPUT PUSH " + inputPushDropdown.getText(), 0.0f, 0.0f, 0.5f);
    };
    // Only the three basic knobs post percent text; the ratio and time knobs post nothing here.
    peakKnob.onValueChange = [this] { postPercent ("PEAK INPUT ", (float) peakKnob.getValue()); };
    levelKnob.onValueChange = [this] { postPercent ("LEVEL REDUCTION ", (float) levelKnob.getValue()); };
    parallelKnob.onValueChange = [this] { postPercent ("PARALLEL ", (float) parallelKnob.getValue()); };
    setTooltips();
}

DynamicsSection::~DynamicsSection()
{
    // Listeners and bindings are released in the destructor body, before the member widgets they
    // refer to are destroyed.
    autoChip.removeListener (this);
    advChip.removeListener (this);
    powerListener.reset();
    advancedListener.reset();
    for (auto* binding : { &peakAttachment, &peakRatioAttachment, &peakAttackAttachment, &peakReleaseAttachment,
                           &levelAttachment, &levelRatioAttachment, &levelAttackAttachment, &levelReleaseAttachment,
                           &parallelAttachment })
        binding->reset();
    flowAttachment.reset();
    autoGainAttachment.reset();
    inputPushAttachment.reset();
}

void DynamicsSection::setUpKnobs()
{
    peakAttachment = makeSliderAttachment (parameters, parameterIdTable::peak, peakKnob);
    peakRatioAttachment = makeSliderAttachment (parameters, parameterIdTable::peakRatio, peakRatioKnob);
    peakAttackAttachment = makeSliderAttachment (parameters, parameterIdTable::peakAttackMs, peakAttackKnob);
    peakReleaseAttachment = makeSliderAttachment (parameters, parameterIdTable::peakReleaseMs, peakReleaseKnob);
    // Set before binding, so a click flips the arrow's toggle state, which postFlowText then
    // reads.
    flowArrow.setClickingTogglesState (true);
    flowAttachment = makeButtonAttachment (parameters, parameterIdTable::dynPeakFirst, flowArrow);
    levelAttachment = makeSliderAttachment (parameters, parameterIdTable::level, levelKnob);
    levelRatioAttachment = makeSliderAttachment (parameters, parameterIdTable::levelRatio, levelRatioKnob);
    levelAttackAttachment = makeSliderAttachment (parameters, parameterIdTable::levelAttackMs, levelAttackKnob);
    levelReleaseAttachment = makeSliderAttachment (parameters, parameterIdTable::levelReleaseMs, levelReleaseKnob);
    parallelAttachment = makeSliderAttachment (parameters, parameterIdTable::dynMix, parallelKnob);
    autoGainChip.setClickingTogglesState (true);
    autoGainAttachment = makeButtonAttachment (parameters, parameterIdTable::dynAutoGain, autoGainChip);

    // Shared text formatters; each ratio knob gets its own formatter in its spec.
    const auto percent = [] (double v) { return formatPercentText ((float) v); };
    const auto millis = [] (double v) { return formatMillisecondsText ((float) v); };
    // Per-knob setup: display name, parameter id, whether to replace the range with 0..1 in 0.01
    // steps, and the value-to-text formatter.
    struct KnobSpec { DetentRotarySlider& knob; const char* name; const char* id; bool unitRange; std::function<juce::String (double)> text; };
    const KnobSpec specs[] {
        { peakKnob, "Peak Input", parameterIdTable::peak, true, percent },
        { peakRatioKnob, "Peak Ratio", parameterIdTable::peakRatio, false, [] (double v) { return formatPeakRatioText ((float) v); } },
        { levelKnob, "Level Reduction", parameterIdTable::level, true, percent },
        { levelRatioKnob, "Level Ratio", parameterIdTable::levelRatio, false, [] (double v) { return formatRatioText ((float) v); } },
        { parallelKnob, "Parallel Mix", parameterIdTable::dynMix, true, percent },
        { peakAttackKnob, "Peak Attack", parameterIdTable::peakAttackMs, false, millis },
        { peakReleaseKnob, "Peak Release", parameterIdTable::peakReleaseMs, false, millis },
        { levelAttackKnob, "Level Attack", parameterIdTable::levelAttackMs, false, millis },
        { levelReleaseKnob, "Level Release", parameterIdTable::levelReleaseMs, false, millis } };
    for (const auto& spec : specs)
    {
        spec.knob.setName (spec.name);
        // Unit-range knobs get 0..1 in 0.01 steps and keep their existing skew.
        if (spec.unitRange)
            spec.knob.setNormalisableRange ({ 0.0, 1.0, 0.01, spec.knob.getSkewFactor() });
        spec.knob.textFromValueFunction = spec.text;
        styleKnobText (spec.knob);
        // Refreshes the text box so the new formatter shows at once.
        spec.knob.updateText();
        addAndMakeVisible (spec.knob);
    }
    // configure runs in a second pass, once every knob has its name, range, formatter and parent.
    for (const auto& spec : specs)
        spec.knob.configure (parameters, spec.id, 1, false, false);
}

void DynamicsSection::setUpCaptions()
{
    struct CaptionSpec { juce::Label& label; const char* text; };
    const CaptionSpec specs[] { { peakCaption, "PEAK" }, { levelCaption, "LEVEL" }, { parallelCaption, "PARALLEL" },
                                { peakRatioCaption, "PEAK RATIO" }, { peakAttackCaption, "PEAK ATK" },
                                { peakReleaseCaption, "PEAK REL" }, { levelRatioCaption, "LEVEL RATIO" },
                                { levelAttackCaption, "LEVEL ATK" }, { levelReleaseCaption, "LEVEL REL" },
                                { ratioHeader, "RATIO" }, { attackHeader, "ATTACK" }, { releaseHeader, "RELEASE" },
                                { peakRowLabel, "PEAK" }, { levelRowLabel, "LEVEL" } };
    for (const auto& spec : specs)
    {
        styleCaptionLabel (spec.label, spec.text);
        addAndMakeVisible (spec.label);
    }
    // Main captions and grid row labels share their stage's colour.
    for (auto* label : { &peakCaption, &peakRowLabel })
        label->setColour (juce::Label::textColourId, peakCaptionColour);
    for (auto* label : { &levelCaption, &levelRowLabel })
        label->setColour (juce::Label::textColourId, levelCaptionColour);
    for (auto* label : { &peakRowLabel, &levelRowLabel })
        label->setJustificationType (juce::Justification::centredRight);
}

void DynamicsSection::setUpDropdown()
{
    inputPushDropdown.addItemList ({ "Low", "Studio", "Hot" }, 1);
    addAndMakeVisible (inputPushDropdown);
    if (auto* parameter = parameters.getParameter (parameterIdTable::dynStyle))
    {
        // Maps the normalised value onto item indices: with 3 items, 0.5 rounds to index 1
        // (Studio), and jmax keeps the index at 0 or above.
        const int index = juce::roundToInt (parameter->getValue() * (float) (inputPushDropdown.getNumItems() - 1));
        inputPushDropdown.setSelectedItemIndex (juce::jmax (0, index), juce::dontSendNotification);
    }
}

void DynamicsSection::setUpListeners()
{
    // A host change to the power parameter calls applyPowerState with the new state.
    powerListener = followSwitch<DynamicsSection> (parameters, parameterIdTable::dynamicsOn, *this, [] (DynamicsSection& card, bool on) { card.applyPowerState (on); });
    if (auto* adv = parameters.getParameter (parameterIdTable::dynAdvOpen))
        advancedListener = makeParameterListener<DynamicsSection> (*adv, *this, ListenerFlag::onSwitch, [] (DynamicsSection& card, bool open)
        {
            // Ignores the echo of a write this card made itself, so onAdvancedToggled fires once
            // per change.
            if (open == card.advancedOpen)
                return;
            card.advancedOpen = open;
            card.advChip.setToggleState (open, juce::dontSendNotification);
            card.updateAdvancedVisibility();
            if (card.onAdvancedToggled)
                card.onAdvancedToggled (open);
        });
}

void DynamicsSection::setTooltips()
{
    peakKnob.setTooltip ("Peak - drive the fast transient compressor harder; zero bypasses that stage.");
    peakRatioKnob.setTooltip ("Peak Ratio - stepped 4:1, 8:1, 12:1, or 20:1 transient compression.");
    peakAttackKnob.setTooltip ("Peak Attack - 20 to 800 microseconds for hardware-speed transient control.");
    peakReleaseKnob.setTooltip ("Peak Release - 50 ms to 1.1 seconds with programme-dependent recovery.");
    levelKnob.setTooltip ("Level - drive the slower opto-style levelling stage; zero bypasses that stage.");
    levelRatioKnob.setTooltip ("Level Ratio - gentle opto-style levelling ratio.");
    levelAttackKnob.setTooltip ("Level Attack - slower onset for smooth vocal phrase control.");
    levelReleaseKnob.setTooltip ("Level Release - two-stage opto-style recovery with a long memory tail.");
    parallelKnob.setTooltip ("Parallel - blend the direct signal with the serial Peak/Level chain.");
    inputPushDropdown.setTooltip ("Input Push - Low, Studio, or Hot changes drive into both dynamics stages; the exposed ratios and timing remain in control.");
    autoChip.setTooltip ("Auto - listen to voice level, crest, and density, then set Peak, Level, Flow, Parallel, timing, and slow Auto Gain makeup.");
    autoGainChip.setTooltip ("Auto Gain - slowly restores the compressor's measured average gain reduction while signal is present and holds through pauses. It is not a fast AGC.");
    advChip.setTooltip ("Advanced - show separate Peak and Level ratio, attack, and release controls.");
    flowArrow.setTooltip ("Signal flow - switch between fast Peak into slow Level, or slow Level into fast Peak.");
}

void DynamicsSection::postPercent (const juce::String& prefix, float value)
{
    // For 0.35 this posts "PEAK INPUT 35%"; the raw value is passed as the focus amount.
    postFocusEvent (6, prefix + juce::String (juce::roundToInt (value * 100.0f)) + "%", 0.0f, 0.0f, value);
}

void DynamicsSection::postFlowText()
{
    const bool peakFirst = flowArrow.getToggleState();
    // Focus value 1 means Peak first and 0 means Level first.
    postFocusEvent (6, peakFirst ? "PEAK -> LEVEL" : "LEVEL -> PEAK", 0.0f, 0.0f, peakFirst ? 1.0f : 0.0f);
}

void DynamicsSection::buttonClicked (juce::Button* button)
{
    if (button == &autoChip)
    {
        startDynamicsAuto();
    }
    else if (button == &advChip)
    {
        // Set before the parameter write, so the listener's echo matches and is ignored.
        advancedOpen = advChip.getToggleState();
        if (auto* parameter = parameters.getParameter (parameterIdTable::dynAdvOpen))
        {
            // Wrapped in a gesture so the host sees one discrete change.
            parameter->beginChangeGesture();
            parameter->setValueNotifyingHost (advancedOpen ? 1.0f : 0.0f);
            parameter->endChangeGesture();
        }
        updateAdvancedVisibility();
        if (onAdvancedToggled)
            onAdvancedToggled (advancedOpen);
    }
}

bool DynamicsSection::isPowerSwitchOn() const
{
    // A stored value of 0.5 or more counts as on.
    return powerParam == nullptr || powerParam->load() >= 0.5f;
}

void DynamicsSection::applyPowerState (bool on)
{
    // Every control that edits a dynamics setting follows the power state.
    for (juce::Component* c : { static_cast<juce::Component*> (&inputPushDropdown), static_cast<juce::Component*> (&peakKnob),
                                static_cast<juce::Component*> (&peakRatioKnob), static_cast<juce::Component*> (&peakAttackKnob),
                                static_cast<juce::Component*> (&peakReleaseKnob), static_cast<juce::Component*> (&levelKnob),
                                static_cast<juce::Component*> (&levelRatioKnob), static_cast<juce::Component*> (&levelAttackKnob),
                                static_cast<juce::Component*> (&levelReleaseKnob), static_cast<juce::Component*> (&parallelKnob),
                                static_cast<juce::Component*> (&flowArrow), static_cast<juce::Component*> (&advChip) })
        c->setEnabled (on);
    // AUTO stays usable while powered off; dynamicsauto::apply switches the power on when it
    // writes a result.
    autoChip.setEnabled (true);
    autoGainChip.setEnabled (true);
}

void DynamicsSection::updatePowerState()
{
    // Runs the base update first, then sets the card's own enable state from the power parameter.
    SectionBase::updatePowerState();
    applyPowerState (isPowerSwitchOn());
}

void DynamicsSection::updateAdvancedVisibility()
{
    const bool a = advancedOpen;
    // The grid knobs and their headers show only in the advanced view, and the flow arrow shows
    // only in the basic view.
    for (auto* knob : { &peakRatioKnob, &peakAttackKnob, &peakReleaseKnob, &levelRatioKnob, &levelAttackKnob, &levelReleaseKnob })
        knob->setVisible (a);
    for (auto* caption : { &peakRatioCaption, &peakAttackCaption, &peakReleaseCaption, &levelRatioCaption, &levelAttackCaption, &levelReleaseCaption })
        caption->setVisible (false);
    for (auto* label : { &ratioHeader, &attackHeader, &releaseHeader, &peakRowLabel, &levelRowLabel })
        label->setVisible (a);
    flowArrow.setVisible (! a);
    // Layout depends on the view, so resized() reruns it.
    resized();
    repaint();
}
