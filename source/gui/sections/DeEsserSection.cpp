/*
 * Builds and runs the DE-ESSER card's controls: five knobs and the PRE/POST dropdown bound to
 * parameters, plus AUTO, ADV and DELTA chips. ADV and DELTA are UI-state switches stored as
 * parameters; clicks write them through writeSwitch, and parameter listeners mirror outside
 * changes back into the advancedOpen and deltaOn flags, the chips and the layout. Power follows
 * the de-esser's on parameter and enables every control except AUTO. resized shows AMOUNT and FREQ
 * alone, or all five knobs when ADV is open, parking the hidden ones off-screen. Amount, frequency
 * and width changes push the state to the scope hook and a focus event.
 */
#include "gui/sections/DeEsserSection.h"

#include "gui/foundation/ParameterWrites.h"
#include "gui/foundation/SectionLayout.h"
#include "processor/ParameterIds.h"
#include "processor/ValueTexts.h"

namespace
{
// Hidden components are moved to a 1 x 1 spot outside the card so they claim no layout space.
void park (juce::Component& c) { c.setBounds (-100, -100, 1, 1); }

// Writes a UI-state switch inside one gesture, also when it already holds it.
void writeSwitch (juce::AudioProcessorValueTreeState& tree, const char* id, bool on)
{
    if (auto* parameter = tree.getParameter (id))
    {
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost (on ? 1.0f : 0.0f);
        parameter->endChangeGesture();
    }
}
} // namespace

DeEsserSection::DeEsserSection (juce::AudioProcessorValueTreeState& tree)
    : SectionBase ("DE-ESSER"),
      FrameTimer (this),
      parameters (tree),
      amountKnob (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::TextBoxBelow),
      freqKnob (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::TextBoxBelow),
      widthKnob (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::TextBoxBelow),
      sensKnob (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::TextBoxBelow),
      releaseKnob (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::TextBoxBelow)
{
    // 1024 floats are reserved before the timer starts.
    pullBuffer.resize (1024);
    // powerParam may be null, in which case isPowerSwitchOn treats the card as powered.
    powerParam = parameters.getRawParameterValue (parameterIdTable::deesserOn);
    onPowerToggle = [this] { flipPowerParameter (parameters, parameterIdTable::deesserOn); };

    setUpKnobs();
    setUpDropdown();
    setUpChips();

    // The chips are built before their saved ADV and DELTA states are applied.
    // updateAdvancedVisibility relays out, which resized tolerates even at zero size because its
    // spans are floored at 0.
    advancedOpen = isSwitchOn (parameters, parameterIdTable::deesserAdvOpen);
    advChip.setToggleState (advancedOpen, juce::dontSendNotification);
    updateAdvancedVisibility();
    deltaOn = isSwitchOn (parameters, parameterIdTable::deesserDelta);
    deltaChip.setToggleState (deltaOn, juce::dontSendNotification);
    applyPowerState (isPowerSwitchOn());

    // Listeners are attached only after the cached flags and power state hold the current values,
    // so their equality checks compare against real state.
    setUpListeners();
    // Only amount, frequency and width feed the focus event and the scope, so only those three
    // knobs refresh them.
    for (auto* knob : { &amountKnob, &freqKnob, &widthKnob })
        knob->onValueChange = [this] { updateDeEssText(); };
    setTooltips();
    // The 33 ms timer starts last, once every control and binding exists.
    startTimer (33);
}

DeEsserSection::~DeEsserSection()
{
    // The timer stops first so no tick runs during teardown. The parameter listeners are then
    // released before the knob and dropdown bindings.
    stopTimer();
    for (auto* chip : { &autoChip, &advChip, &deltaChip })
        chip->removeListener (this);
    powerListener.reset();
    advancedListener.reset();
    deltaListener.reset();
    amountAttachment.reset();
    freqAttachment.reset();
    widthAttachment.reset();
    sensAttachment.reset();
    releaseAttachment.reset();
    placementAttachment.reset();
}

void DeEsserSection::setUpKnobs()
{
    // One table drives both loops, so each knob, binding, caption and parameter id stay paired.
    struct KnobSpec { DetentRotarySlider& knob; SliderBinding& binding; juce::Label& caption; const char* id; const char* text; };
    const KnobSpec specs[] { { amountKnob, amountAttachment, amountCaption, parameterIdTable::deesserAmount, "AMOUNT" },
                             { freqKnob, freqAttachment, freqCaption, parameterIdTable::deesserFreqHz, "FREQ" },
                             { widthKnob, widthAttachment, widthCaption, parameterIdTable::deesserWidth, "WIDTH" },
                             { sensKnob, sensAttachment, sensCaption, parameterIdTable::deesserSens, "SENS" },
                             { releaseKnob, releaseAttachment, releaseCaption, parameterIdTable::deesserReleaseMs, "REL" } };
    for (const auto& spec : specs)
    {
        spec.binding = makeSliderAttachment (parameters, spec.id, spec.knob);
        styleCaptionLabel (spec.caption, spec.text);
        addAndMakeVisible (spec.caption);
    }
    // Formatters are set after the bindings exist, and updateText below redraws each box with them
    // at once.
    amountKnob.textFromValueFunction = [] (double v) { return formatPercentText ((float) v); };
    freqKnob.textFromValueFunction = [] (double v) { return formatFrequencyText ((float) v); };
    widthKnob.textFromValueFunction = [] (double v) { return formatPercentText ((float) v); };
    sensKnob.textFromValueFunction = [] (double v) { return formatPercentText ((float) v); };
    releaseKnob.textFromValueFunction = [] (double v) { return formatMillisecondsText ((float) v); };
    for (const auto& spec : specs)
    {
        styleKnobText (spec.knob);
        spec.knob.updateText();
        addAndMakeVisible (spec.knob);
        spec.knob.configure (parameters, spec.id, 1, false, false);
    }
}

void DeEsserSection::setUpDropdown()
{
    placementAttachment = makeComboBoxAttachment (parameters, parameterIdTable::deesserPlacement, placementDropdown);
    placementDropdown.addItemList ({ "PRE", "POST" }, 1);
    addAndMakeVisible (placementDropdown);
    if (auto* parameter = parameters.getParameter (parameterIdTable::deesserPlacement))
    {
        // The selection is derived from the normalized value. With two items, 0 gives PRE, 1 gives
        // POST and 0.6 rounds to POST.
        const int index = juce::roundToInt (parameter->getValue() * (float) (placementDropdown.getNumItems() - 1));
        placementDropdown.setSelectedItemIndex (juce::jmax (0, index), juce::dontSendNotification);
    }
    placementDropdown.onChange = [this]
    {
        // If the box ends up with nothing selected (id 0), it falls back to PRE without sending a
        // change.
        if (placementDropdown.getSelectedId() == 0)
            placementDropdown.setSelectedItemIndex (0, juce::dontSendNotification);
    };
}

void DeEsserSection::setUpChips()
{
    // AUTO does not latch: a click only triggers a listen, while ADV and DELTA toggle.
    autoChip.setClickingTogglesState (false);
    for (auto* chip : { &autoChip, &advChip, &deltaChip })
    {
        chip->addListener (this);
        addAndMakeVisible (*chip);
    }
}

void DeEsserSection::setUpListeners()
{
    powerListener = followSwitch<DeEsserSection> (parameters, parameterIdTable::deesserOn, *this, [] (DeEsserSection& card, bool on) { card.applyPowerState (on); });
    if (auto* adv = parameters.getParameter (parameterIdTable::deesserAdvOpen))
        advancedListener = makeParameterListener<DeEsserSection> (*adv, *this, ListenerFlag::onSwitch, [] (DeEsserSection& card, bool open)
        {
            // buttonClicked sets the flag before writing the switch. If that write reaches this
            // listener, it returns early instead of relaying out and calling onAdvancedToggled a
            // second time.
            if (open == card.advancedOpen)
                return;
            card.advancedOpen = open;
            card.advChip.setToggleState (open, juce::dontSendNotification);
            card.updateAdvancedVisibility();
            if (card.onAdvancedToggled)
                card.onAdvancedToggled (open);
        });
    if (auto* delta = parameters.getParameter (parameterIdTable::deesserDelta))
        deltaListener = makeParameterListener<DeEsserSection> (*delta, *this, ListenerFlag::onSwitch, [] (DeEsserSection& card, bool on)
        {
            // The same equality check keeps DELTA's own write from re-applying the chip state.
            if (on == card.deltaOn)
                return;
            card.deltaOn = on;
            card.deltaChip.setToggleState (on, juce::dontSendNotification);
        });
}

void DeEsserSection::setTooltips()
{
    amountKnob.setTooltip ("Amount - maximum focused sibilance reduction. Raise only until the edge settles.");
    freqKnob.setTooltip ("Frequency - center of the sibilance detector/reduction band.");
    widthKnob.setTooltip ("Width - frequency span treated around the selected sibilance center.");
    sensKnob.setTooltip ("Sensitivity - how readily the detector classifies high-frequency events as sibilance.");
    releaseKnob.setTooltip ("Release - how quickly gain returns after a detected sibilant event.");
    placementDropdown.setTooltip ("Routing - PRE de-esses before Dynamics; POST de-esses after Dynamics. Tape follows both.");
    autoChip.setTooltip ("De-Esser Auto - listen for real S/SH/CH events and set conservative amount, frequency, width, sensitivity, and release. No reliable events means no forced change.");
    advChip.setTooltip ("Advanced - show Width, Sensitivity, and Release.");
    deltaChip.setTooltip ("Delta - audition only detected sibilance reduction. If vowels appear, lower Amount/Sensitivity or retune the band.");
}

void DeEsserSection::buttonClicked (juce::Button* button)
{
    if (button == &autoChip)
    {
        // Clicks during a running listen are ignored.
        if (! listening)
            startDeEsserAuto();
    }
    else if (button == &advChip)
    {
        advancedOpen = advChip.getToggleState();
        // The flag, the stored switch, the layout and onAdvancedToggled all follow the chip's new
        // toggle state.
        writeSwitch (parameters, parameterIdTable::deesserAdvOpen, advancedOpen);
        updateAdvancedVisibility();
        if (onAdvancedToggled)
            onAdvancedToggled (advancedOpen);
    }
    else if (button == &deltaChip)
    {
        deltaOn = deltaChip.getToggleState();
        writeSwitch (parameters, parameterIdTable::deesserDelta, deltaOn);
    }
}

bool DeEsserSection::isPowerSwitchOn() const
{
    // A missing power parameter counts as on; otherwise a value of 0.5 or above is on.
    return powerParam == nullptr || powerParam->load() >= 0.5f;
}

void DeEsserSection::applyPowerState (bool on)
{
    for (juce::Component* c : { static_cast<juce::Component*> (&amountKnob), static_cast<juce::Component*> (&freqKnob),
                                static_cast<juce::Component*> (&widthKnob), static_cast<juce::Component*> (&sensKnob),
                                static_cast<juce::Component*> (&releaseKnob), static_cast<juce::Component*> (&placementDropdown),
                                static_cast<juce::Component*> (&advChip), static_cast<juce::Component*> (&deltaChip) })
        c->setEnabled (on);
    // AUTO stays clickable whatever the power state.
    autoChip.setEnabled (true);
}

void DeEsserSection::updatePowerState()
{
    SectionBase::updatePowerState();
    // The base state is applied first, then the controls follow the on parameter's current value.
    applyPowerState (isPowerSwitchOn());
}

void DeEsserSection::sendScopeState()
{
    if (onScopeState)
        onScopeState (isPowerSwitchOn(), (float) freqKnob.getValue(), (float) widthKnob.getValue(), gainReductionDb, activity, listening);
}

void DeEsserSection::updateDeEssText()
{
    sendScopeState();
    const auto freq = (float) freqKnob.getValue();
    // The focus band spans 0.65 to 1.5 times the frequency, so 6000 Hz gives 3900..9000 Hz; the
    // amount is passed as the last value.
    postFocusEvent (3, "DE-ESS " + formatFrequencyText (freq), 0.65f * freq, 1.5f * freq, (float) amountKnob.getValue());
}

void DeEsserSection::updateAdvancedVisibility()
{
    // The width, sensitivity and release knobs and their captions show only while ADV is open, and
    // the relayout then places or parks them.
    for (juce::Component* c : { static_cast<juce::Component*> (&widthKnob), static_cast<juce::Component*> (&sensKnob),
                                static_cast<juce::Component*> (&releaseKnob), static_cast<juce::Component*> (&widthCaption),
                                static_cast<juce::Component*> (&sensCaption), static_cast<juce::Component*> (&releaseCaption) })
        c->setVisible (advancedOpen);
    resized();
    repaint();
}

void DeEsserSection::resized()
{
    // A 300 x 200 card gives w = 280, h = 180, header = 38, titleLine = 18 and rowHeight = 16. The
    // chips then sit at y 27 and the body is (10, 48, 280, 142).
    const int w = juce::jmax (0, getWidth() - 20), h = juce::jmax (0, getHeight() - 20);
    const int header = juce::jmin (h, 38), titleLine = juce::jmin (header, 18), rowHeight = juce::jmin (header - titleLine, 16);

    layoutChipRow ({ 10, 10 + titleLine, w, rowHeight },
                   { { &autoChip, measureChipWidth ("AUTO") }, { &advChip, measureChipWidth ("ADV") }, { &deltaChip, measureChipWidth ("DELTA") } },
                   { { &placementDropdown, 60 } }, 6);
    for (auto* chip : { &autoChip, &advChip, &deltaChip })
        chip->setBounds (chip->getX(), titleLine + rowHeight / 2 + 1, chip->getWidth(), 18);

    const juce::Rectangle<int> body (10, 10 + header, w, h - header);
    // wi and hi are the body's size less 16 and 14 px, floored at 0; the example gives 264 and
    // 128.
    const int wi = juce::jmax (w - 16, 0), hi = juce::jmax (body.getHeight() - 14, 0);
    const KnobCaptionLayout style { 18, 5, 8, 18, 12, 6, true };

    if (! advancedOpen)
    {
        const auto cells = makeKnobCells (body, 2, 18, 0);
        // With two knobs, the size comes from a quarter of the width and from the height, clamped
        // to 30..40. The example gives min((264 - 42) / 4, 128 - 31) = 55, which clamps to 40, and
        // a box of at least 50 px capped at the cell width.
        const int s = juce::jlimit (30, 40, juce::jmin ((wi - 42) / 4, hi - 31));
        const int b = juce::jmin (juce::jmax (s + 10, 50), cells[0].getWidth());
        placeKnobWithCaption (cells[0], amountCaption, amountKnob, s, b, style);
        placeKnobWithCaption (cells[1], freqCaption, freqKnob, s, b, style);
        // The hidden advanced controls are parked so bounds left from an earlier open layout do
        // not remain on the card.
        for (juce::Component* c : { static_cast<juce::Component*> (&widthKnob), static_cast<juce::Component*> (&sensKnob),
                                    static_cast<juce::Component*> (&releaseKnob), static_cast<juce::Component*> (&widthCaption),
                                    static_cast<juce::Component*> (&sensCaption), static_cast<juce::Component*> (&releaseCaption) })
            park (*c);
        return;
    }

    const auto cells = makeKnobCells (body, 5, 4, 0);
    // With five knobs, the size comes from the cell width less 12 and the height less 49, clamped
    // to 24..40. A 48 px cell gives 36 and a box of min(max(42, 40), 48) = 42.
    const int s = juce::jlimit (24, 40, juce::jmin (cells[0].getWidth() - 12, hi - 49));
    const int b = juce::jmin (juce::jmax (s + 6, 40), cells[0].getWidth());
    DetentRotarySlider* knobs[] { &amountKnob, &freqKnob, &widthKnob, &sensKnob, &releaseKnob };
    juce::Label* captions[] { &amountCaption, &freqCaption, &widthCaption, &sensCaption, &releaseCaption };
    for (size_t i = 0; i < 5; ++i)
        placeKnobWithCaption (cells[i], *captions[i], *knobs[i], s, b, style);
}
