/*
 * Builds and lays out the tuning card: a TUNING on/off button, four dropdowns bound to tuning
 * parameters, a Find Key button and the knobs described by tuningKnobSpecs. Attachments keep the
 * controls in step with their parameters. Extra ParameterAttachments relay changes of tuning on,
 * mode, tuning mode and scale to the message thread, where they update enablement and repaint.
 * Ending a gesture on the style parameter runs applyTuningStyle, which overwrites the knob
 * parameters from styleRows. Find Key runs a countdown: findKeyClicked records the telemetry
 * request counter, stepFindKey is fed elapsed time and writes KEY and SCALE once a fresh, stable
 * detection arrives, and finishFindKey resets the button.
 */
#include "gui/tools/EffectsWindowContent.h"

#include "gui/foundation/LookAndFeelKeys.h"
#include "gui/foundation/UiFonts.h"
#include "processor/ParameterIds.h"

#include <algorithm>
#include <cmath>

// The tuning card: TUNING, STYLE, MODE, KEY, SCALE, Find Key and the knobs.
namespace
{
struct TuningKnobSpec
{
    const char* caption;
    const char* parameterId;
    // Marks the knobs shown in the basic four-column view; the others appear only when
    // advancedView is set.
    bool essentials;
    const char* tooltip;
};

// Entry i pairs with knobs[i], knobLabels[i] and knobAttachments[i].
const std::array<TuningKnobSpec, 7> tuningKnobSpecs { {
    { "AMOUNT", parameterIdTable::tuningAmount, true, "Correction strength - higher moves farther toward the target note; lower retains more original intonation." },
    { "ATTACK", parameterIdTable::tuningAttack, true, "Correction onset - low snaps immediately; high lets note attacks, scoops, and transitions breathe before correction settles." },
    { "SMOOTH", parameterIdTable::tuningSmoothing, true, "Movement toward the target - low is fast and stepped; high makes slower, smoother transitions and retains more vibrato." },
    { "NATURAL", parameterIdTable::tuningHumanize, false, "Natural expression - higher leaves small pitch deviations, vibrato, and sustained-note movement less corrected." },
    { "FORMANT", parameterIdTable::tuningFormant, true, "Formant character - 50% is neutral preservation; move away from center for a brighter/smaller or darker/larger vocal identity." },
    { "RANGE", parameterIdTable::tuningRange, false, "Maximum correction distance in semitones. Lower it to prevent large note jumps; raise it only when wider correction is intentional." },
    { "RELEASE", parameterIdTable::tuningAutoRelease, false, "How correction lets go between notes and through unvoiced consonants." },
} };

// The styles' knob sets, in the order they are written; Manual has none.
const std::array<const char*, 7> styleColumns { parameterIdTable::tuningAmount, parameterIdTable::tuningAttack, parameterIdTable::tuningSmoothing, parameterIdTable::tuningHumanize, parameterIdTable::tuningFormant, parameterIdTable::tuningAutoRelease, parameterIdTable::tuningMode };
// The row index is the STYLE choice index: 0 Natural, 1 Modern, 2 Hard Tune. Each column matches
// styleColumns, so Hard Tune writes amount 1.0, release 0.20 and tuning mode 2, the third MODE
// item (Chromatic).
const std::array<std::array<float, 7>, 3> styleRows { {
    { 0.48f, 0.85f, 0.90f, 0.80f, 0.50f, 0.72f, 0.0f },
    { 1.00f, 0.18f, 0.35f, 0.15f, 0.50f, 0.45f, 0.0f },
    { 1.00f, 0.0f, 0.0f, 0.0f, 0.0f, 0.20f, 2.0f },
} };

void styleCaptionLabel (juce::Label& label, const juce::String& text, juce::Justification justification)
{
    label.setText (text, juce::dontSendNotification);
    label.setFont (makeUiFont (12.6f, juce::Font::bold).withExtraKerningFactor (0.08f));
    label.setColour (juce::Label::textColourId, juce::Colour (0xff97a3af));
    label.setJustificationType (justification);
    // Labels that ignore mouse clicks also fail hitTest, so clicks and findTooltipSource pass
    // through to what lies beneath them.
    label.setInterceptsMouseClicks (false, false);
}

void styleWindowButton (juce::TextButton& button)
{
    button.getProperties().set (LookAndFeelKeys::darkButton, true);
    button.setColour (juce::TextButton::textColourOffId, juce::Colour (0xffaeb8c5));
    button.setColour (juce::TextButton::textColourOnId, juce::Colours::white);
}

// Plain write without a gesture, snapped to the parameter's legal values.
void writeWithoutGesture (juce::AudioProcessorValueTreeState& tree, const juce::String& id, float plainValue)
{
    if (auto* parameter = tree.getParameter (id))
    {
        // Snapping first puts an off-interval value on a legal step, and the normalised result is
        // clamped to 0..1. No begin or end gesture is sent, so no gesture-end callback follows
        // these writes.
        const auto snapped = parameter->getNormalisableRange().snapToLegalValue (plainValue);
        parameter->setValueNotifyingHost (juce::jlimit (0.0f, 1.0f, parameter->convertTo0to1 (snapped)));
    }
}
} // namespace

void EffectsWindowContent::styleWindowDropdown (juce::ComboBox& box)
{
    box.getProperties().set (LookAndFeelKeys::darkCombo, true);
    box.setColour (juce::ComboBox::backgroundColourId, juce::Colour (0xff121821));
    box.setColour (juce::ComboBox::outlineColourId, juce::Colours::white.withAlpha ((juce::uint8) 41));
    box.setColour (juce::ComboBox::textColourId, juce::Colour (0xffeef2f5));
    box.setColour (juce::ComboBox::arrowColourId, juce::Colour (0xff00a896).withAlpha ((juce::uint8) 230));
    box.setColour (juce::PopupMenu::backgroundColourId, juce::Colour (0xff141a22));
    box.setColour (juce::PopupMenu::textColourId, juce::Colour (0xffeef2f5));
    box.setColour (juce::PopupMenu::highlightedBackgroundColourId, juce::Colour (0xff00a896).withAlpha ((juce::uint8) 61));
    box.setColour (juce::PopupMenu::highlightedTextColourId, juce::Colours::white);
    box.setJustificationType (juce::Justification::centredLeft);
}

void EffectsWindowContent::buildTuningControls()
{
    // parameters is dereferenced at once, so it must be set before this runs.
    auto& tree = *parameters;
    tuningButton.setClickingTogglesState (true);
    styleWindowButton (tuningButton);
    addAndMakeVisible (tuningButton);
    tuningAttachment = makeButtonAttachment (tree, parameterIdTable::tuningOn, tuningButton);

    styleCaptionLabel (styleLabel, "STYLE", juce::Justification::centredLeft);
    styleCaptionLabel (modeLabel, "MODE", juce::Justification::centredLeft);
    styleCaptionLabel (keyLabel, "KEY", juce::Justification::centredLeft);
    styleCaptionLabel (scaleLabel, "SCALE", juce::Justification::centredLeft);
    for (auto* label : { &styleLabel, &modeLabel, &keyLabel, &scaleLabel })
        addAndMakeVisible (*label);

    styleBox.addItemList ({ "Natural", "Modern", "Hard Tune", "Manual" }, 1);
    modeBox.addItemList ({ "Auto", "Scale Only", "Chromatic" }, 1);
    keyBox.addItemList ({ "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B", "Auto" }, 1);
    scaleBox.addItemList ({ "Major", "Minor", "Harm Minor", "Mel Minor", "Dorian", "Phrygian", "Lydian", "Mixolydian", "Maj Penta", "Min Penta", "Chromatic" }, 1);
    for (auto* box : { &styleBox, &modeBox, &keyBox, &scaleBox })
    {
        styleWindowDropdown (*box);
        addAndMakeVisible (*box);
    }
    styleAttachment = makeComboBoxAttachment (tree, parameterIdTable::tuningStyle, styleBox);
    modeAttachment = makeComboBoxAttachment (tree, parameterIdTable::tuningMode, modeBox);
    keyAttachment = makeComboBoxAttachment (tree, parameterIdTable::tuningKey, keyBox);
    scaleAttachment = makeComboBoxAttachment (tree, parameterIdTable::tuningScale, scaleBox);

    // A style rewrites the knobs only when someone picks it: the pick ends a
    // gesture on "tuningStyle", while automation, presets and restores move
    // the value without one.
    styleParameter = tree.getParameter (parameterIdTable::tuningStyle);
    // Registers this as a listener only on the style parameter; the reaction lives in
    // parameterGestureChanged.
    if (styleParameter != nullptr)
        styleParameter->addListener (this);

    styleWindowButton (findKeyButton);
    findKeyButton.onClick = [this] { findKeyClicked(); };
    addAndMakeVisible (findKeyButton);

    buildTuningKnobs();

    styleBox.setTooltip ("Tuning feel - Natural preserves more onset, vibrato, and slides; Modern is firmer; Hard Tune snaps fast; Manual keeps your knob settings.");
    modeBox.setTooltip ("Target-note policy - Auto follows KEY/SCALE but permits clear passing notes; Scale Only stays inside the scale; Chromatic targets the nearest semitone.");
    keyBox.setTooltip ("Musical key for tuning and IN KEY harmony. Auto remains chromatic until detection is stable; Find Key can write a detected key and scale.");
    scaleBox.setTooltip ("Allowed target-note scale for tuning and IN KEY harmony.");
    tuningButton.setTooltip ("Enable vocal tuning. LIVE uses the zero-latency Live Safe engine; POST uses the full finishing engine. Output is gain-aware in both modes.");
    findKeyButton.setTooltip ("Click Find Key, then play one clear monophonic vocal phrase for up to 8 seconds. A stable result is written to KEY and SCALE; manual choices can override it.");

    // Runs last, after every control that its reactions update exists.
    listenToTuningParameters();
}

void EffectsWindowContent::buildTuningKnobs()
{
    // Knobs are styled first and attached in a second pass. configure gets the same parameter ID
    // that the attachment uses.
    for (size_t i = 0; i < knobs.size(); ++i)
    {
        styleCaptionLabel (knobLabels[i], tuningKnobSpecs[i].caption, juce::Justification::centred);
        addAndMakeVisible (knobLabels[i]);
        auto& knob = *knobs[i];
        knob.setName (tuningKnobSpecs[i].caption);
        knob.setTextBoxStyle (juce::Slider::TextBoxBelow, true, 58, 18);
        knob.getProperties().set (LookAndFeelKeys::darkValueText, true);
        knob.setColour (juce::Slider::textBoxTextColourId, juce::Colour (0xffeef2f5));
        knob.setColour (juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
        knob.setColour (juce::Slider::textBoxBackgroundColourId, juce::Colours::transparentBlack);
        knob.setTooltip (tuningKnobSpecs[i].tooltip);
        addAndMakeVisible (knob);
    }
    for (size_t i = 0; i < knobs.size(); ++i)
    {
        knobAttachments[i] = makeSliderAttachment (*parameters, tuningKnobSpecs[i].parameterId, *knobs[i]);
        knobs[i]->configure (*parameters, tuningKnobSpecs[i].parameterId, 1, false, false);
    }
}

void EffectsWindowContent::listenToTuningParameters()
{
    using Reaction = std::function<void (EffectsWindowContent&, float)>;
    // Each reaction's callback may run off the message thread, so it is posted there with
    // callAsync and skipped if the content has been deleted by then. sendInitialUpdate delivers
    // the current value once, so state is right before any change. The attachments stay alive in
    // tuningListeners.
    auto listen = [this] (const char* id, Reaction reaction)
    {
        auto* parameter = parameters->getParameter (id);
        if (parameter == nullptr)
            return;
        juce::Component::SafePointer<EffectsWindowContent> weak (this);
        auto listener = std::make_unique<juce::ParameterAttachment> (*parameter, [weak, reaction] (float value)
        {
            juce::MessageManager::callAsync ([weak, reaction, value]
            {
                if (auto* content = weak.getComponent())
                    reaction (*content, value);
            });
        }, nullptr);
        listener->sendInitialUpdate();
        tuningListeners.push_back (std::move (listener));
    };

    listen (parameterIdTable::tuningOn, [] (EffectsWindowContent& c, float value)
    {
        c.tuningEnabled = value >= 0.5f;
        c.updateTuningControlStates();
        c.repaint (c.tuningArea);
    });
    listen (parameterIdTable::mode, [] (EffectsWindowContent& c, float value)
    {
        // Index 0 of mode means LIVE; any other index counts as not live.
        c.isLive = juce::roundToInt (value) == 0;
        c.repaint (c.tuningArea);
    });
    // These only refresh enablement, which reads the dropdown selections.
    listen (parameterIdTable::tuningMode, [] (EffectsWindowContent& c, float) { c.updateTuningControlStates(); });
    listen (parameterIdTable::tuningScale, [] (EffectsWindowContent& c, float) { c.updateTuningControlStates(); });
}

void EffectsWindowContent::parameterGestureChanged (int, bool gestureIsStarting)
{
    // Acts only when a gesture ends, and only on the message thread. It reads the style back from
    // the parameter, not from the box.
    if (gestureIsStarting || styleParameter == nullptr)
        return;
    if (! juce::MessageManager::getInstance()->isThisTheMessageThread())
        return;
    applyTuningStyle (styleParameter->convertFrom0to1 (styleParameter->getValue()));
}

void EffectsWindowContent::applyTuningStyle (float styleValue)
{
    // Truncates to an index and ignores anything outside 0 to 2, so Manual (3) leaves the knobs
    // alone.
    const int style = (int) styleValue;
    if (style < 0 || style > 2)
        return;
    for (size_t column = 0; column < styleColumns.size(); ++column)
        writeWithoutGesture (*parameters, styleColumns[column], styleRows[(size_t) style][column]);
}

void EffectsWindowContent::updateTuningControlStates()
{
    // Chromatic MODE (index 2) disables KEY and SCALE, while Chromatic SCALE (index 10) disables
    // only KEY. Example: Auto with Min Penta (9) keeps both enabled. MODE and the knobs are always
    // re-enabled.
    const int m = modeBox.getSelectedItemIndex();
    const int s = scaleBox.getSelectedItemIndex();
    modeBox.setEnabled (true);
    modeLabel.setEnabled (true);
    const bool keyOn = m != 2 && s != 10;
    keyBox.setEnabled (keyOn);
    keyLabel.setEnabled (keyOn);
    scaleBox.setEnabled (m != 2);
    scaleLabel.setEnabled (m != 2);
    for (size_t i = 0; i < knobs.size(); ++i)
    {
        knobs[i]->setEnabled (true);
        knobLabels[i].setEnabled (true);
    }
}

void EffectsWindowContent::layoutTuningArea (juce::Rectangle<int> card)
{
    // Stacks a 32 px title band, a 42 px control row and the knob area inside 10 px top/bottom and
    // 14 px side padding. Each band takes the smaller of its wanted size and what is left, so a
    // small card shrinks bands toward zero instead of going negative.
    tuningArea = card;
    const int w = std::max (0, card.getWidth() - 28);
    int hRest = std::max (0, card.getHeight() - 20);
    const int x = card.getX() + 14;

    const int titleBand = std::min (32, hRest);
    hRest -= titleBand;
    const int rowTop = card.getY() + 10 + titleBand;
    const int rowH = std::min (42, hRest);
    hRest -= rowH;

    int wRest = w;
    const int tuningW = std::min (96, wRest);
    wRest -= tuningW;
    tuningButton.setBounds (x, rowTop + 5, tuningW, std::max (0, rowH - 10));
    int columnX = x + tuningW;

    // Each column takes a gap of up to 10 px, then up to its wanted width, from wRest, going left
    // to right after the 96 px TUNING button: STYLE 110, MODE 110, KEY 66, SCALE 100, Find Key 80.
    auto nextColumn = [&] (int wanted)
    {
        const int gap = std::min (10, wRest);
        wRest -= gap;
        const int width = std::min (wanted, wRest);
        wRest -= width;
        columnX += gap;
        const juce::Rectangle<int> column (columnX, rowTop, width, rowH);
        columnX += width;
        return column;
    };
    auto placeDropdown = [&] (juce::Label& label, juce::ComboBox& box, int wanted)
    {
        const auto column = nextColumn (wanted);
        const int c = std::min (13, rowH);
        const int g = std::min (4, rowH - c);
        label.setBounds (column.getX(), rowTop, column.getWidth(), c);
        box.setBounds (column.getX(), rowTop + c + g, column.getWidth(), std::min (24, rowH - c - g));
    };
    placeDropdown (styleLabel, styleBox, 110);
    placeDropdown (modeLabel, modeBox, 110);
    placeDropdown (keyLabel, keyBox, 66);
    placeDropdown (scaleLabel, scaleBox, 100);
    const auto findKeyColumn = nextColumn (80);
    const int findKeyH = std::min (24, rowH);
    // Find Key sits at the bottom of its column, level with the dropdowns under their captions.
    findKeyButton.setBounds (findKeyColumn.getX(), rowTop + rowH - findKeyH, findKeyColumn.getWidth(), findKeyH);

    const int free = std::max (0, hRest - 8);
    int below = free;
    const int captionOffset = std::min (18, below);
    below -= captionOffset;
    const int captionTop = rowTop + rowH + 4 + captionOffset;
    const int captionH = std::min (16, below);
    below -= captionH;
    const int gap = std::min (8, below);
    below -= gap;
    // When fewer than 60 px remain for the 60 px knob, knobTop moves up by half the shortfall.
    // Example: a card height of 200 leaves 56, so the knobs rise by 2.
    const int knobTop = captionTop + captionH + gap - std::max (0, 60 - below) / 2;

    const int columns = advancedView ? 7 : 4;
    // Columns share the width with 8 px gaps. Example: w 600 with four columns gives (600 - 32 +
    // 8) / 4 = 144, and 4 × 144 + 3 × 8 = 600.
    const int columnW = (w - 8 * columns + 8) / columns;
    int column = 0;
    for (size_t i = 0; i < knobs.size(); ++i)
    {
        const bool shown = advancedView || tuningKnobSpecs[i].essentials;
        knobs[i]->setVisible (shown);
        knobLabels[i].setVisible (shown);
        // Hidden knobs don't advance column, so the shown ones pack to the left.
        if (! shown)
            continue;
        const int colX = x + column * (columnW + 8);
        knobLabels[i].setBounds (colX, captionTop, columnW, captionH);
        // Each knob is a fixed 52 × 60, centred in its column.
        knobs[i]->setBounds (colX + (columnW - 52) / 2, knobTop, 52, 60);
        ++column;
    }
}

void EffectsWindowContent::findKeyClicked()
{
    // Clicks are ignored while a search is running.
    if (findKeyActive)
        return;
    // A result counts only when the audio thread took this request before it
    // formed: older stable keys are no answer to this search.
    findKeyServedAtStart = telemetry != nullptr ? telemetry->keyRequestsServed.load (std::memory_order_acquire) : 0;
    if (onFindKeyStarted)
        onFindKeyStarted();
    findKeyActive = true;
    findKeyRemainingMs = findKeyDurationMs;
    lastTickMs = millisecondCounter(); // the countdown runs from the click
    // The start text is fixed; stepFindKey replaces it from the remaining time on its next call.
    findKeyButton.setButtonText ("8s");
    findKeyButton.setToggleState (true, juce::dontSendNotification);
}

void EffectsWindowContent::stepFindKey (double elapsedMs)
{
    // elapsedMs is the time since the previous call and comes from the caller.
    if (! findKeyActive)
        return;

    bool fresh = false, stable = false;
    int key = 0, scale = 0;
    if (telemetry != nullptr)
    {
        fresh = telemetry->keyRequestsServed.load (std::memory_order_acquire) != findKeyServedAtStart;
        stable = telemetry->tuningKeyValid.load (std::memory_order_relaxed);
        key = telemetry->detectedKey.load (std::memory_order_relaxed);
        scale = telemetry->detectedScale.load (std::memory_order_relaxed);
    }

    // Requires a counter change since the click, a valid key, and the countdown having reached
    // findKeyEarliestResultMs. Key is clamped to 0..11, which never reaches the Auto item, and
    // scale to 0..2.
    if (fresh && stable && findKeyRemainingMs <= findKeyEarliestResultMs)
    {
        writeWithoutGesture (*parameters, parameterIdTable::tuningKey, (float) juce::jlimit (0, 11, key));
        writeWithoutGesture (*parameters, parameterIdTable::tuningScale, (float) juce::jlimit (0, 2, scale));
        finishFindKey (true);
        return;
    }
    if (findKeyRemainingMs > 0.0)
    {
        findKeyRemainingMs = std::max (0.0, findKeyRemainingMs - elapsedMs);
        // Rounds up: 7300 ms left shows 8s, and 0 ms shows 0s until the next call ends the search
        // with no key.
        findKeyButton.setButtonText (juce::String ((int) std::ceil (findKeyRemainingMs / 1000.0)) + "s");
        return;
    }
    finishFindKey (false);
}

void EffectsWindowContent::finishFindKey (bool found)
{
    // On success the label returns at once. On failure it shows No Key for 1.4 s; the SafePointer
    // drops the delayed reset if the button is gone.
    findKeyActive = false;
    findKeyRemainingMs = 0.0;
    findKeyButton.setToggleState (false, juce::dontSendNotification);
    findKeyButton.setButtonText (found ? "Find Key" : "No Key");
    if (found)
        return;
    juce::Component::SafePointer<juce::TextButton> button (&findKeyButton);
    juce::Timer::callAfterDelay (1400, [button]
    {
        if (auto* b = button.getComponent())
            b->setButtonText ("Find Key");
    });
}
