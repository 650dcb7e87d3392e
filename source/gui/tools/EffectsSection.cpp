/*
 * Builds and drives the effects card. The 25 knobs, 9 dropdowns and 3 toggle buttons are created
 * once from the spec tables below, bound to the parameter tree, and then shown or hidden per
 * module view by updateView. The constructor's order matters: controls are styled, bound, made
 * visible and given callbacks, and only then is constructed set, which is what lets
 * autoEnableCurrentModule act. Gesture callbacks from the watched parameters feed the touch rule.
 * The power lamp's callback, the SYNC listener and the mode listener drive toggleCurrentModule,
 * updateView and the live-mode repaint.
 */
#include "gui/tools/EffectsSection.h"

#include "gui/foundation/LookAndFeelKeys.h"
#include "gui/foundation/UiFonts.h"
#include "processor/ParameterIds.h"

namespace
{
// One knob's caption, bound parameter id and tooltip; knobSpecs[i] describes knobs[i] and
// knobCaptions[i], so the view lists in collectVisibleKnobPairs and the constructor's indices 3,
// 17 and 24 refer to positions in this table.
struct KnobSpec
{
    const char* caption;
    const char* parameterId;
    const char* tooltip;
};

// Member order of the knobs; the views list them in their own order.
const std::array<KnobSpec, EffectsSection::knobCount> knobSpecs { {
    { "VOX 1", parameterIdTable::effectHarmonyLevel1, "Voice 1 level inside the harmony stack." },
    { "VOX 2", parameterIdTable::effectHarmonyLevel2, "Voice 2 level inside the harmony stack." },
    { "VOX 3", parameterIdTable::effectHarmonyLevel3, "Voice 3 level inside the harmony stack." },
    { "MIX", parameterIdTable::effectHarmonyMix, "Harmony-stack blend. Built-in gain awareness keeps added voices from winning only by getting louder. POST mode only." },
    { "WIDTH", parameterIdTable::effectHarmonyWidth, "Stereo spread of the harmony voices; the lead remains centered." },
    { "FORMANT", parameterIdTable::effectCharacterShift, "Formant - move up for a smaller/brighter vocal identity or down for a larger/darker one. POST mode only." },
    { "PITCH", parameterIdTable::effectCharacterPitch, "Pitch shift in semitones. Character is POST-only because its aligned pitch engine requires lookahead." },
    { "SUB", parameterIdTable::effectCharacterSub, "Sub - blend a lower supporting layer for weight. Keep it restrained on lead vocals and small speakers." },
    { "DRIVE", parameterIdTable::effectCharacterDrive, "Drive - silence-preserving symmetric soft saturation for controlled density and grit, with no continuous noise floor." },
    { "BODY", parameterIdTable::effectCharacterMonster, "Body - move from lean/light to full vocal weight without hidden pitch, growl, noise, or amp-style distortion." },
    { "MIX", parameterIdTable::effectCharacterMix, "Character blend between the aligned source and processed voice. Output is gain-aware for fair comparison. POST mode only." },
    { "TIME", parameterIdTable::effectDelayTimeMs, "Delay time in milliseconds. It is disabled while SYNC is on because DIV sets the host-tempo timing." },
    { "FEEDBK", parameterIdTable::effectDelayFeedback, "Feedback - controls how many repeats continue and how slowly they decay." },
    { "TONE", parameterIdTable::effectDelayTone, "Feedback-path tone - lower makes repeats darker; higher keeps more brightness." },
    { "SAT", parameterIdTable::effectDelaySat, "Repeat saturation inside the feedback path. It colours the wet repeats, not the dry lead." },
    { "DUCK", parameterIdTable::effectDelayDuck, "Wet-return ducking - the dry vocal sidechains only the delay return, up to about 16 dB. The lead stays at unity." },
    { "P-PONG", parameterIdTable::effectDelayWidth, "Ping-pong amount - 0% is normal stereo delay; higher settings cross-feed repeats left and right." },
    { "MIX", parameterIdTable::effectDelayMix, "Wet delay-return level. The dry lead remains at unity, like a send/aux setup." },
    { "SIZE", parameterIdTable::effectReverbSize, "Size - changes the perceived space and tail length for the selected reverb mode." },
    { "PREDLY", parameterIdTable::effectReverbPredelay, "Predelay - separates the dry vocal from the reverb onset so the lead stays forward." },
    { "TONE", parameterIdTable::effectReverbTone, "Tail tone - lower is darker and more damped; higher retains more air." },
    { "SAT", parameterIdTable::effectReverbSat, "Tail saturation - adds density and colour to the wet reverb only." },
    { "DUCK", parameterIdTable::effectReverbDuck, "Wet-return ducking - the dry vocal sidechains only the reverb return, up to about 14 dB. The lead stays at unity." },
    { "WIDTH", parameterIdTable::effectReverbWidth, "Stereo width of the reverb return." },
    { "MIX", parameterIdTable::effectReverbMix, "Wet reverb-return level. The dry lead remains at unity, like a send/aux setup." },
} };

// One dropdown's caption, bound parameter id, item texts and tooltip; entries follow the Dropdown
// enum, so specs[voiceType] is the ninth entry.
struct DropdownSpec
{
    const char* caption;
    const char* parameterId; // empty: a preset dropdown bound to nothing
    juce::StringArray items;
    const char* tooltip;
};

// Shared by the three harmony voice dropdowns, so item id k means the same interval in each of
// them.
const juce::StringArray voiceItems { "Off", "Oct Dn", "5th Dn", "3rd Dn", "3rd Up", "5th Up", "Oct Up", "Double" };

// Built once, on the first call; every caller gets a reference to the same array.
const std::array<DropdownSpec, EffectsSection::dropdownCount>& dropdownSpecs()
{
    static const std::array<DropdownSpec, EffectsSection::dropdownCount> specs { {
        { "VOICE 1", parameterIdTable::effectHarmonyVoice1, voiceItems, "Voice 1 interval - Oct Down, fifths, thirds, Oct Up, or the dedicated Double path. Harmony is POST-only and latency-aligned." },
        { "VOICE 2", parameterIdTable::effectHarmonyVoice2, voiceItems, "Voice 2 interval. Start with one voice, then add another only when the arrangement needs it." },
        { "VOICE 3", parameterIdTable::effectHarmonyVoice3, voiceItems, "Voice 3 interval. Extra voices are stack-compensated, but dense voicings still need careful levels." },
        { "DELAY PRESET", "", { "Manual", "Vocal Slap", "Dotted 8th", "Quarter Throw", "Dark Echo" }, "Delay-only presets - Manual, Vocal Slap, Dotted 8th, Quarter Throw, and Dark Echo. Other Vocal Suite modules stay untouched." },
        { "MODE", parameterIdTable::effectDelayMode, { "Digital", "Analog", "Tape", "Slapback" }, "Delay mode - Digital is clean, Analog is darker/softer, Tape adds transport movement, and Slapback is a short vocal echo." },
        { "DIV", parameterIdTable::effectDelayDivision, { "1/4", "1/4.", "1/8", "1/8.", "1/8T", "1/16" }, "Tempo division while SYNC is on: quarter, dotted quarter, eighth, dotted eighth, eighth triplet, or sixteenth." },
        { "REVERB PRESET", "", { "Manual", "Tight Plate", "Vocal Plate", "Intimate Room", "Wide Hall" }, "Reverb-only presets - Manual, Tight Plate, Vocal Plate, Intimate Room, and Wide Hall. Other Vocal Suite modules stay untouched." },
        { "MODE", parameterIdTable::effectReverbMode, { "Room", "Hall", "Plate", "Chamber" }, "Reverb mode - Room is tight/natural, Hall is wide/long, Plate is bright/dense, and Chamber is smooth/medium-sized." },
        { "VOICE TYPE", "", { "Manual", "Full Body", "Low & Warm", "Light & Airy", "Gentle Grit" }, "Voice Type - Manual leaves the knobs unchanged; Full Body, Low & Warm, Light & Airy, and Gentle Grit set practical starting points." },
    } };
    return specs;
}

// Module switches in View order (harmony, character, delay, reverb), so viewIndex() indexes this
// array, moduleOnParams and moduleOnValues alike.
const std::array<const char*, 4> moduleOnIds { parameterIdTable::effectHarmonyOn, parameterIdTable::effectCharacterOn, parameterIdTable::effectDelayOn, parameterIdTable::effectReverbOn };

const char* const fxTooltip = "FX Master - the suite master and the individual module ON switch must both be enabled. Tuning has its own separate switch.";

void styleCaption (juce::Label& label, const juce::String& text, juce::Justification justification, juce::Colour colour)
{
    label.setText (text, juce::dontSendNotification);
    label.setJustificationType (justification);
    label.setFont (makeUiFont (12.6f, juce::Font::bold).withExtraKerningFactor (0.08f));
    label.setColour (juce::Label::textColourId, colour);
    // Captions ignore the mouse, so clicks and drags over a caption reach whatever lies beneath
    // the label.
    label.setInterceptsMouseClicks (false, false);
}

void styleDarkButton (juce::TextButton& button, const juce::String& tooltip)
{
    button.setClickingTogglesState (true);
    button.getProperties().set (LookAndFeelKeys::darkButton, true);
    button.setColour (juce::TextButton::textColourOffId, juce::Colour (0xffaeb8c5));
    button.setColour (juce::TextButton::textColourOnId, juce::Colours::white);
    button.setTooltip (tooltip);
}
} // namespace

EffectsSection::EffectsSection (juce::AudioProcessorValueTreeState& tree)
    : SectionBase ("EFFECTS"),
      parameters (tree)
{
    // Every later step dereferences knobs[i], so the sliders must exist before anything else here
    // runs.
    for (auto& knob : knobs)
        knob = std::make_unique<DetentRotarySlider> (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::TextBoxBelow);

    for (size_t i = 0; i < 4; ++i)
    {
        // dynamic_cast leaves a null entry when the id is unknown or is not a bool parameter;
        // autoEnableCurrentModule and toggleCurrentModule skip null entries.
        moduleOnParams[i] = dynamic_cast<juce::AudioParameterBool*> (parameters.getParameter (moduleOnIds[i]));
        moduleOnValues[i] = parameters.getRawParameterValue (moduleOnIds[i]);
    }
    // The lamp reads powerParam; it starts on the harmony switch, matching currentView's initial
    // harmony.
    powerParam = moduleOnValues[0];
    setPowerToggleCallback ([this] { toggleCurrentModule(); });

    buildKnobs();
    buildDropdowns();
    buildButtons();
    createAttachments();

    for (size_t i = 0; i < knobs.size(); ++i)
    {
        addAndMakeVisible (*knobs[i]);
        addAndMakeVisible (knobCaptions[i]);
    }
    for (size_t i = 0; i < dropdowns.size(); ++i)
    {
        addAndMakeVisible (dropdowns[i]);
        addAndMakeVisible (dropdownCaptions[i]);
    }
    addAndMakeVisible (inKeyButton);
    addAndMakeVisible (syncButton);

    // Only the harmony, delay and reverb MIX knobs get this extra configure call; the character
    // MIX at index 10 does not.
    for (auto index : { 3, 17, 24 })
        knobs[(size_t) index]->configure (parameters, knobSpecs[(size_t) index].parameterId, 1, false, false);

    installCallbacks();

    if (auto* mode = parameters.getParameter (parameterIdTable::mode))
    {
        // The lambda stores the live flag and repaints, so paintOverChildren can add or drop the
        // POST-only veil.
        modeAttachment = makeParameterListener<EffectsSection> (*mode, *this, ListenerFlag::liveMode, [] (EffectsSection& section, bool live)
        {
            section.liveMode = live;
            section.repaint();
        });
        // Applies the current mode value now, without waiting for its first change.
        modeAttachment->sendInitialUpdate();
    }

    updateView();
    // Until this point autoEnableCurrentModule returns early, so setup work cannot switch a module
    // on.
    constructed = true;
}

EffectsSection::~EffectsSection()
{
    // The gesture listeners are removed first, so no callback reaches the section while it is
    // being torn down; the bindings then go in the reverse of their creation order.
    listenForGestures (false);
    modeAttachment.reset();
    syncListener.reset();
    while (! buttonAttachments.empty())
        buttonAttachments.pop_back();
    while (! comboAttachments.empty())
        comboAttachments.pop_back();
    while (! sliderAttachments.empty())
        sliderAttachments.pop_back();
}

void EffectsSection::buildKnobs()
{
    for (size_t i = 0; i < knobs.size(); ++i)
    {
        auto& knob = *knobs[i];
        knob.setName (knobSpecs[i].caption);
        knob.setColour (juce::Slider::textBoxTextColourId, juce::Colour (0xffeef2f5));
        knob.setColour (juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
        knob.setColour (juce::Slider::textBoxBackgroundColourId, juce::Colours::transparentBlack);
        knob.setColour (juce::Slider::textBoxHighlightColourId, juce::Colours::transparentBlack);
        knob.getProperties().set (LookAndFeelKeys::darkValueText, true);
        knob.setTooltip (knobSpecs[i].tooltip);
        // The caption shows the same text that the knob gets as its name.
        styleCaption (knobCaptions[i], knobSpecs[i].caption, juce::Justification::centred, juce::Colour (0xffb3bfc9));
    }
}

void EffectsSection::buildDropdowns()
{
    const auto& specs = dropdownSpecs();
    for (size_t i = 0; i < dropdowns.size(); ++i)
    {
        auto& box = dropdowns[i];
        box.setName (specs[i].caption);
        // Item ids start at 1, so item k of the spec gets id k + 1, and id 0 keeps its ComboBox
        // meaning of no selection.
        box.addItemList (specs[i].items, 1);
        // Preset dropdowns have no binding to set them, so they start on their first item, Manual,
        // without notification, so no preset is applied.
        if (juce::String (specs[i].parameterId).isEmpty())
            box.setSelectedId (1, juce::dontSendNotification);
        box.setTooltip (specs[i].tooltip);
        box.getProperties().set (LookAndFeelKeys::darkCombo, true);
        box.setColour (juce::ComboBox::backgroundColourId, juce::Colour (0xff101821));
        box.setColour (juce::ComboBox::outlineColourId, juce::Colours::white.withAlpha ((juce::uint8) 0x29));
        box.setColour (juce::ComboBox::textColourId, juce::Colour (0xffeef2f5));
        box.setColour (juce::ComboBox::arrowColourId, juce::Colour (0xff00a896).withAlpha ((juce::uint8) 0xe6));
        box.setJustificationType (juce::Justification::centredLeft);
        styleCaption (dropdownCaptions[i], specs[i].caption, juce::Justification::centredLeft, juce::Colour (0xff9fb0bd));
    }
    // Only the Voice Type caption also carries the tooltip.
    dropdownCaptions[voiceType].setTooltip (specs[voiceType].tooltip);
}

void EffectsSection::buildButtons()
{
    styleDarkButton (inKeyButton, "In Key - make thirds and fifths diatonic to the selected or stable detected KEY/SCALE. Fixed octaves and Double remain fixed.");
    styleDarkButton (syncButton, "Sync to host tempo. When enabled, DIV replaces manual TIME.");
    styleDarkButton (fxButton, fxTooltip);
    styleCaption (fxMasterLabel, "FX MASTER", juce::Justification::centredLeft, juce::Colour (0xff9fb0bd));
    fxMasterLabel.setTooltip (fxTooltip);
    addAndMakeVisible (fxMasterLabel);
    addAndMakeVisible (fxButton);
}

void EffectsSection::createAttachments()
{
    // Every knob is bound by its spec id, but only the six dropdowns that have a parameter are
    // bound; the three preset dropdowns act through onChange in installCallbacks.
    for (size_t i = 0; i < knobs.size(); ++i)
        sliderAttachments.push_back (makeSliderAttachment (parameters, knobSpecs[i].parameterId, *knobs[i]));

    const auto& specs = dropdownSpecs();
    for (auto index : { voice1, voice2, voice3, delayMode, delayDivision, reverbMode })
        comboAttachments.push_back (makeComboBoxAttachment (parameters, specs[(size_t) index].parameterId, dropdowns[(size_t) index]));

    buttonAttachments.push_back (makeButtonAttachment (parameters, parameterIdTable::effectHarmonyScaleAware, inKeyButton));
    buttonAttachments.push_back (makeButtonAttachment (parameters, parameterIdTable::effectDelaySync, syncButton));
    buttonAttachments.push_back (makeButtonAttachment (parameters, parameterIdTable::effectOn, fxButton));
}

void EffectsSection::installCallbacks()
{
    // The voice-type dropdown has no parameter and so opens no gesture, so choosing a type applies
    // the touch rule directly after loading its preset.
    dropdowns[voiceType].onChange = [this]
    {
        applyVoiceTypePreset();
        autoEnableCurrentModule();
    };
    dropdowns[delayPreset].onChange = [this] { applyDelayPreset(); };
    dropdowns[reverbPreset].onChange = [this] { applyReverbPreset(); };
    // SYNC decides between TIME and DIV, whoever changed it: its binding
    // shows a change without a click, so the view follows the parameter.
    if (auto* sync = parameters.getParameter (parameterIdTable::effectDelaySync))
        syncListener = std::make_unique<juce::ParameterAttachment> (*sync, [this] (float) { updateView(); }, nullptr);
    // Called after createAttachments, so gesture listening starts only once every control is
    // bound.
    listenForGestures (true);
}

// The touch rule follows the gestures that this card's controls open on
// their parameters: a gesture is a user's touch, while automation, presets
// and restores change values without one.
void EffectsSection::listenForGestures (bool add)
{
    if (add)
    {
        // Gathers the 25 knob ids, the six non-empty dropdown ids and the IN KEY and SYNC ids. The
        // FX master and module switches are left out, so the gestures that autoEnableCurrentModule
        // and toggleCurrentModule open on a module switch never re-enter the touch rule.
        const auto& specs = dropdownSpecs();
        juce::StringArray ids;
        for (const auto& spec : knobSpecs)
            ids.add (spec.parameterId);
        for (const auto& spec : specs)
            if (juce::String (spec.parameterId).isNotEmpty())
                ids.add (spec.parameterId);
        ids.add (parameterIdTable::effectHarmonyScaleAware);
        ids.add (parameterIdTable::effectDelaySync);
        // Ids the tree does not know are skipped; watchedParameters records exactly the parameters
        // that got this listener, so removal matches them one for one.
        for (const auto& id : ids)
            if (auto* parameter = parameters.getParameter (id))
            {
                parameter->addListener (this);
                watchedParameters.push_back (parameter);
            }
        return;
    }
    for (auto* parameter : watchedParameters)
        parameter->removeListener (this);
    watchedParameters.clear();
}

void EffectsSection::parameterGestureChanged (int, bool gestureIsStarting)
{
    // Only gesture starts count, and none counts while touchRuleSuspended is set.
    if (! gestureIsStarting || touchRuleSuspended)
        return;
    // A gesture can begin on whatever thread calls beginChangeGesture; this card writes parameters
    // and repaints only on the message thread, so gestures from other threads are dropped.
    if (! juce::MessageManager::getInstance()->isThisTheMessageThread())
        return;
    autoEnableCurrentModule();
}

bool EffectsSection::isSyncOn() const
{
    // The parameter's own value: the tree's raw copy may not have caught up
    // yet while the parameter's listeners are being told of a change.
    const auto* sync = parameters.getParameter (parameterIdTable::effectDelaySync);
    // getValue is normalised, so a bool reads 0 or 1 and 0.5 splits them; without the parameter
    // the button's toggle state is used.
    return sync != nullptr ? sync->getValue() >= 0.5f : syncButton.getToggleState();
}

bool EffectsSection::isModuleInViewOn() const noexcept
{
    // A null powerParam reads as off.
    return powerParam != nullptr && powerParam->load (std::memory_order_relaxed) >= 0.5f;
}

void EffectsSection::autoEnableCurrentModule()
{
    if (! constructed)
        return;
    // Writes only when the switch exists and is off, inside its own begin/end gesture so the host
    // sees one change; a module that is already on is left alone.
    if (auto* parameter = moduleOnParams[(size_t) viewIndex()]; parameter != nullptr && ! parameter->get())
    {
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost (1.0f);
        parameter->endChangeGesture();
    }
    refreshPowerLamp();
}

void EffectsSection::toggleCurrentModule()
{
    auto* parameter = moduleOnParams[(size_t) viewIndex()];
    if (parameter == nullptr)
        return;
    // Off becomes 1 and on becomes 0. Unlike autoEnableCurrentModule, this does not wait for
    // construction to finish.
    const bool wasOn = parameter->get();
    parameter->beginChangeGesture();
    parameter->setValueNotifyingHost (wasOn ? 0.0f : 1.0f);
    parameter->endChangeGesture();
    refreshPowerLamp();
}

void EffectsSection::refreshPowerLamp()
{
    const bool on = isModuleInViewOn();
    // lampOn caches the last painted state, so a call with an unchanged switch costs no repaint.
    if (on == lampOn)
        return;
    lampOn = on;
    repaint();
}

void EffectsSection::updatePowerState()
{
    // Whatever the base sets, every knob, every dropdown and the IN KEY and SYNC buttons end up
    // enabled, so an off module's controls can still be touched and their gestures can switch it
    // on.
    SectionBase::updatePowerState();
    for (auto& knob : knobs)
        knob->setEnabled (true);
    for (auto& box : dropdowns)
        box.setEnabled (true);
    inKeyButton.setEnabled (true);
    syncButton.setEnabled (true);
}

void EffectsSection::collectVisibleKnobPairs()
{
    // Knob indices per view, in display order: harmony shows WIDTH (4) before its MIX (3), and
    // character starts with BODY (9).
    static const std::array<std::vector<int>, 4> viewKnobs { {
        { 0, 1, 2, 4, 3 },
        { 9, 6, 5, 7, 8, 10 },
        { 11, 12, 13, 14, 15, 16, 17 },
        { 18, 19, 20, 21, 22, 23, 24 },
    } };
    // Each view's fourth knob (by member order) goes in essentials; TIME
    // gives way to DIV while SYNC is on.
    static const std::array<int, 4> essentialsDrop { 4, 8, 16, 23 };

    // Example: the delay view with essentials and SYNC on walks 11 to 17, skips TIME (11) for SYNC
    // and P-PONG (16) for essentials, and leaves FEEDBK, TONE, SAT, DUCK and MIX.
    visibleKnobPairs.clear();
    const auto view = (size_t) viewIndex();
    for (auto index : viewKnobs[view])
    {
        if (essentials && index == essentialsDrop[view])
            continue;
        if (index == 11 && isSyncOn())
            continue;
        visibleKnobPairs.push_back ({ &knobCaptions[(size_t) index], knobs[(size_t) index].get() });
    }
}

void EffectsSection::updateView()
{
    // Everything is hidden first, so no control from the previous view stays visible; only the
    // current view's set is shown again below.
    for (size_t i = 0; i < knobs.size(); ++i)
    {
        knobs[i]->setVisible (false);
        knobCaptions[i].setVisible (false);
    }
    for (size_t i = 0; i < dropdowns.size(); ++i)
    {
        dropdowns[i].setVisible (false);
        dropdownCaptions[i].setVisible (false);
    }
    inKeyButton.setVisible (false);
    syncButton.setVisible (false);

    collectVisibleKnobPairs();
    for (auto& pair : visibleKnobPairs)
    {
        pair.caption->setVisible (true);
        pair.knob->setVisible (true);
    }

    auto showDropdown = [this] (Dropdown index)
    {
        dropdowns[(size_t) index].setVisible (true);
        dropdownCaptions[(size_t) index].setVisible (true);
    };
    // viewIndex clamps currentView to 0..3, so default handles the reverb view alone.
    switch (viewIndex())
    {
        case harmony:
            showDropdown (voice1);
            showDropdown (voice2);
            showDropdown (voice3);
            inKeyButton.setVisible (true);
            break;
        case character:
            showDropdown (voiceType);
            break;
        case delay:
            showDropdown (delayPreset);
            showDropdown (delayMode);
            syncButton.setVisible (true);
            // DIV appears only while SYNC is on, matching the TIME knob's removal in
            // collectVisibleKnobPairs and the extra column in placeControlRow.
            if (isSyncOn())
                showDropdown (delayDivision);
            break;
        default:
            showDropdown (reverbPreset);
            showDropdown (reverbMode);
            break;
    }
    // Lays out the set just shown; resized reruns placeControlRow and layoutKnobRow.
    resized();
}

DetentRotarySlider* EffectsSection::findKnob (const juce::String& parameterId) const
{
    // Linear search in member order: the first knob with the id wins, and an unknown id gives
    // nullptr.
    for (size_t i = 0; i < knobs.size(); ++i)
        if (parameterId == knobSpecs[i].parameterId)
            return knobs[i].get();
    return nullptr;
}

juce::StringArray EffectsSection::getVisibleKnobCaptions() const
{
    juce::StringArray captions;
    // Reads the pairs from the last collectVisibleKnobPairs call, so the result reflects the view
    // as of the latest updateView.
    for (const auto& pair : visibleKnobPairs)
        captions.add (pair.caption->getText());
    return captions;
}
