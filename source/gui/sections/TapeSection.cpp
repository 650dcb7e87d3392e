/*
 * Builds the Tape card: seven knobs, a speed dropdown and four chips bound to parameters, a power
 * switch, and followers that keep the card in step with the parameter tree. The knob data sits in
 * one table indexed like the knob, binding and caption accessors, so index i means the same
 * control everywhere. Knob moves post focus text and report through onTapeChanged. With Link on,
 * moving Wow or Flutter writes the other one under linkGuard, so the echoed change doesn't write
 * back.
 */
#include "gui/sections/TapeSection.h"

#include "gui/foundation/ParameterWrites.h"
#include "gui/foundation/SectionLayout.h"
#include "gui/sections/TapeSectionTexts.h"
#include "processor/ParameterIds.h"

#include <utility>

// One knob of the card: what it binds, how it is drawn and what it says.
struct TapeSection::KnobSpec
{
    const char* caption;
    const char* parameterId;
    const char* name;
    // Passed to configure, so Tone and Bias get the bipolar setting.
    bool bipolar;
    const char* tooltip;
};

const TapeSection::KnobSpec& TapeSection::specFor (int index)
{
    // The entries follow the order of knobAt, attachmentAt and captionAt. An index must be within
    // 0..knobCount-1, since no lookup checks it.
    static const KnobSpec specs[tapetext::knobCount] {
        { "SAT", parameterIdTable::tapeSat, "Saturation", false,
          "Saturation - adds asymmetric oxide and hysteresis harmonics above the tape machine's built-in baseline colour. It is independent from Push." },
        { "PUSH", parameterIdTable::tapePush, "Push", false,
          "Push - raises tape operating level and adds fixed-knee magnetic density. The machine itself uses no detector, so it will not pump the vocal; AUTO GAIN slowly levels the section's overall loudness." },
        { "TONE", parameterIdTable::tapeTone, "Tone", true,
          "Tone - tilts the reproduce balance darker or brighter. Centre keeps the selected tape speed's natural response." },
        { "BIAS", parameterIdTable::tapeBias, "Bias", true,
          "Bias - shifts record-head alignment around CAL. Under/over bias changes even-harmonic colour; it does not add hiss." },
        { "BUMP", parameterIdTable::tapeBump, "Head Bump", false,
          "Head Bump - broad playback-head low-frequency weight for the selected tape speed. 0% removes the added bump, 100% is calibrated, and 200% is an obvious boost." },
        { "FLUTTER", parameterIdTable::tapeVibe, "Vibe", false,
          "Flutter - faster transport pitch motion. Use sparingly for studio movement or harder for an effect." },
        { "WOW", parameterIdTable::tapeWow, "Wow", false,
          "Wow - slow capstan pitch drift. Use sparingly on lead vocals; Link can pair it with Flutter." },
    };
    return specs[index];
}

DetentRotarySlider& TapeSection::knobAt (int index)
{
    // The array is rebuilt on each call, and its order must match the table in specFor.
    DetentRotarySlider* knobs[] { &satKnob, &pushKnob, &toneKnob, &biasKnob, &bumpKnob, &flutterKnob, &wowKnob };
    return *knobs[index];
}

SliderBinding& TapeSection::attachmentAt (int index)
{
    // Same order as the knobs, so that binding i attaches knob i.
    SliderBinding* bindings[] { &satAttachment, &pushAttachment, &toneAttachment, &biasAttachment,
                                &bumpAttachment, &flutterAttachment, &wowAttachment };
    return *bindings[index];
}

juce::Label& TapeSection::captionAt (int index)
{
    juce::Label* captions[] { &satCaption, &pushCaption, &toneCaption, &biasCaption, &bumpCaption, &flutterCaption, &wowCaption };
    return *captions[index];
}

TapeSection::TapeSection (juce::AudioProcessorValueTreeState& tree)
    : SectionBase ("TAPE"),
      parameters (tree),
      satKnob (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::TextBoxBelow),
      pushKnob (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::TextBoxBelow),
      toneKnob (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::TextBoxBelow),
      biasKnob (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::TextBoxBelow),
      bumpKnob (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::TextBoxBelow),
      flutterKnob (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::TextBoxBelow),
      wowKnob (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::TextBoxBelow)
{
    // The binding exists before the items: the constructor selects the
    // current speed itself once the items are there.
    speedAttachment = makeComboBoxAttachment (parameters, parameterIdTable::tapeMode, speedDropdown);
    // The bindings are made before setUpKnobs configures and labels the knobs.
    for (int i = 0; i < tapetext::knobCount; ++i)
        attachmentAt (i) = makeSliderAttachment (parameters, specFor (i).parameterId, knobAt (i));

    listener.reset();
    stats = {};

    // Can be null, and isPowerSwitchOn then treats the card as on.
    powerParam = parameters.getRawParameterValue (parameterIdTable::tapeOn);
    // Clicking the power switch flips the parameter. The power follower then applies the new
    // state, so the card follows the parameter rather than the click.
    onPowerToggle = [this] { flipPowerParameter (parameters, parameterIdTable::tapeOn); };

    for (int i = 0; i < tapetext::knobCount; ++i)
    {
        styleCaptionLabel (captionAt (i), specFor (i).caption);
        addAndMakeVisible (captionAt (i));
    }

    setUpDropdown();
    setUpChips();
    setUpKnobs();
    // Applies the current power state before the followers exist, so the first state comes from
    // the stored value.
    applyPowerState (isPowerSwitchOn());
    setUpListeners();
    installCallbacks();
    // Runs last, once advancedOpen has been read from its parameter in setUpChips.
    setTapeAdvancedView();
}

TapeSection::~TapeSection()
{
    // The followers go first so that no callback reaches the card while its bindings are being
    // dropped. The bindings are then released before the member controls they refer to are
    // destroyed.
    powerListener.reset();
    advListener.reset();
    for (int i = 0; i < tapetext::knobCount; ++i)
        attachmentAt (i).reset();
    autoGainAttachment.reset();
    speedAttachment.reset();
}

void TapeSection::setUpDropdown()
{
    // Item IDs start at 1, so ID 0 means nothing is selected.
    speedDropdown.addItemList ({ "7.5 ips", "15 ips", "30 ips" }, 1);
    addAndMakeVisible (speedDropdown);
    if (auto* speed = parameters.getParameter (parameterIdTable::tapeMode))
    {
        // Maps the normalised choice onto the three items. A value of 0.5 gives index 1, which is
        // 15 ips.
        const int index = juce::roundToInt (speed->getValue() * (float) (speedDropdown.getNumItems() - 1));
        speedDropdown.setSelectedItemIndex (juce::jmax (0, index), juce::dontSendNotification);
    }
}

void TapeSection::setUpChips()
{
    // AUTO doesn't toggle, since each click starts a new listen.
    autoChip.setClickingTogglesState (false);
    autoChip.setTooltip ("Auto - listens for clear voice, then chooses 15/30 ips with restrained Saturation, Tone, and tiny transport motion. Push, Bias, and Head Bump stay under your control.");
    autoChip.onClick = [this] { startTapeAuto(); };
    addAndMakeVisible (autoChip);

    autoGainChip.setClickingTogglesState (true);
    autoGainChip.setTooltip ("Auto Gain - slowly matches the tape stage's output loudness to its input so Saturation, Push, and Head Bump are judged by colour instead of level. Extra steady by design; off keeps the machine's calibrated raw levels.");
    autoGainAttachment = makeButtonAttachment (parameters, parameterIdTable::tapeAutoGain, autoGainChip);
    addAndMakeVisible (autoGainChip);

    // The advanced view's state comes from its parameter, and the chip is set without notification
    // so that advClicked doesn't fire here.
    advancedOpen = isSwitchOn (parameters, parameterIdTable::tapeAdvOpen);
    advChip.setClickingTogglesState (true);
    advChip.setToggleState (advancedOpen, juce::dontSendNotification);
    advChip.setTooltip ("Advanced - open Bias, broad Head Bump, Wow, and Flutter. Basic keeps Saturation, fixed-knee Push, and Tone.");
    advChip.onClick = [this] { advClicked(); };
    addAndMakeVisible (advChip);

    linkChip.setClickingTogglesState (true);
    linkChip.setTooltip ("Link Wow + Flutter - copies Wow to Flutter, then moves both transport-modulation depths together.");
    linkChip.onClick = [this] { linkClicked(); };
    addAndMakeVisible (linkChip);
}

void TapeSection::setUpKnobs()
{
    for (int i = 0; i < tapetext::knobCount; ++i)
    {
        auto& knob = knobAt (i);
        knob.setName (specFor (i).name);
        styleKnobText (knob);
        // Captures i by value, so each knob formats its own value through the shared text table.
        knob.textFromValueFunction = [i] (double value) { return tapetext::valueText (i, (float) value); };
        knob.updateText();
        addAndMakeVisible (knob);
    }
    for (int i = 0; i < tapetext::knobCount; ++i)
        knobAt (i).configure (parameters, specFor (i).parameterId, 1, specFor (i).bipolar, false);
}

void TapeSection::setUpListeners()
{
    powerListener = followSwitch<TapeSection> (parameters, parameterIdTable::tapeOn, *this, [] (TapeSection& card, bool on)
    {
        card.applyPowerState (on);
        // Also reports the change, so that listeners of the card learn about power flips made
        // outside the card.
        card.changed();
    });
    advListener = followSwitch<TapeSection> (parameters, parameterIdTable::tapeAdvOpen, *this, [] (TapeSection& card, bool open)
    {
        // Ignores echoes of the card's own write in advClicked, where advancedOpen was already
        // set.
        if (open == card.advancedOpen)
            return;
        card.advancedOpen = open;
        card.advChip.setToggleState (open, juce::dontSendNotification);
        card.setTapeAdvancedView();
    });
}

void TapeSection::installCallbacks()
{
    for (int i = 0; i < tapetext::knobCount; ++i)
        knobAt (i).onValueChange = [this, i] { knobMoved (i); };
    speedDropdown.onChange = [this] { speedChanged(); };

    speedDropdown.setTooltip ("Speed - changes the base machine: 7.5 ips is warm and soft, 15 ips balanced, and 30 ips tight and hi-fi. Tape still has calibrated machine colour at zero controls.");
    for (int i = 0; i < tapetext::knobCount; ++i)
        knobAt (i).setTooltip (specFor (i).tooltip);
}

void TapeSection::knobMoved (int index)
{
    const auto value = (float) knobAt (index).getValue();
    // linkGuard is raised while the partner is written, so the partner's own value change doesn't
    // write this knob back.
    if (linkChip.getToggleState() && ! linkGuard)
    {
        if (index == tapetext::flutter)
            setParameterPlain (parameterIdTable::tapeWow, value);
        else if (index == tapetext::wow)
            setParameterPlain (parameterIdTable::tapeVibe, value);
    }
    // Every move, linked or not, posts focus text and reports the change.
    postFocusEvent (7, tapetext::focusText (index, value), 0.0f, 0.0f, tapetext::focusPosition (index, value));
    changed();
}

void TapeSection::speedChanged()
{
    // A cleared selection falls back to item 1 (7.5 ips) without a second notification.
    if (speedDropdown.getSelectedId() == 0)
        speedDropdown.setSelectedId (1, juce::dontSendNotification);
    changed();
}

void TapeSection::advClicked()
{
    // Writes the parameter inside a begin/end gesture so the host records one change. The follower
    // then sees a matching advancedOpen and returns.
    advancedOpen = advChip.getToggleState();
    if (auto* adv = parameters.getParameter (parameterIdTable::tapeAdvOpen))
    {
        adv->beginChangeGesture();
        adv->setValueNotifyingHost (advancedOpen ? 1.0f : 0.0f);
        adv->endChangeGesture();
    }
    setTapeAdvancedView();
}

void TapeSection::linkClicked()
{
    const auto linked = linkChip.getToggleState();
    // Turning Link on first copies Wow onto Flutter so that both start equal. Turning it off
    // leaves both values as they are.
    if (linked)
        setParameterPlain (parameterIdTable::tapeVibe, (float) wowKnob.getValue());
    if (onLinkChanged)
        onLinkChanged (linked);
}

void TapeSection::setParameterPlain (const juce::String& parameterId, float plainValue)
{
    // Restores the earlier guard value rather than false, so nested writes keep it raised.
    const auto previous = std::exchange (linkGuard, true);
    writePlainParameterValue (parameters, parameterId, plainValue);
    linkGuard = previous;
}

bool TapeSection::isPowerSwitchOn() const
{
    // A missing power parameter counts as on.
    return powerParam == nullptr || powerParam->load() >= 0.5f;
}

void TapeSection::changed()
{
    if (onTapeChanged)
        onTapeChanged();
}

TapeDisplayState TapeSection::getDisplayState() const
{
    TapeDisplayState state;
    state.on = isPowerSwitchOn();
    state.saturation = (float) satKnob.getValue();
    state.push = (float) pushKnob.getValue();
    state.bump = (float) bumpKnob.getValue();
    state.bias = (float) biasKnob.getValue();
    state.tone = (float) toneKnob.getValue();
    // The display shows the larger of wow and flutter as one transport-motion value.
    state.wowFlutter = (float) juce::jmax (wowKnob.getValue(), flutterKnob.getValue());
    // IDs start at 1, so 7.5 ips is mode 0, and no selection would give -1.
    state.modeIndex = speedDropdown.getSelectedId() - 1;
    return state;
}
