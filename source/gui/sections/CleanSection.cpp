/*
 * Builds the CLEAN card's controls and binds them to the parameter tree: ten knobs described by a
 * spec table, a tool dropdown bound to cleanModeView, the Gate AUTO, DELTA and ML chips, and four
 * analysis AUTO chips. The constructor works in a fixed order. It creates the sliders, styles the
 * captions and runs a first updateToolControls. It then sets up the dropdown and its attachment,
 * followed by the chips, knobs and listeners, and ends with setCleanTool on the dropdown's current
 * id. Parameter listeners for mode, Gate Auto and power call back into updateToolControls or
 * setAllCleanControlsEnabled, so the locks follow the host state. Each knob edit posts a focus
 * event labelled with the caption of the cell that knob shares.
 */
#include "gui/sections/CleanSection.h"

#include "analysis/BreathAnalyzer.h"
#include "analysis/ClickAnalyzer.h"
#include "analysis/NoiseAnalyzer.h"
#include "analysis/RoomAnalyzer.h"
#include "gui/foundation/ParameterWrites.h"
#include "gui/foundation/SectionLayout.h"
#include "gui/foundation/UiFonts.h"
#include "processor/ParameterIds.h"
#include "processor/ValueTexts.h"

namespace
{
// Describes one knob: the slider name, the parameter id its attachment and configure call use, and
// a fixed tooltip. setUpKnobs skips setTooltip when the tooltip is empty.
struct CleanKnobSpec
{
    const char* name;
    const char* parameterId;
    const char* tooltip; // empty: set by the lock rules
};

// Indexed by KnobIndex, so the entry order must match the enum. For example, entry 3 is Denoise
// Amount because denoiseAmount is 3. Reordering either one binds knobs to the wrong parameters.
const std::array<CleanKnobSpec, CleanSection::knobCount> cleanKnobSpecs { {
    { "Clean Knob 1", parameterIdTable::cleanGateAmount, "Gate amount/threshold - raise until room and bleed fall away, but stop before quiet words or breath detail are cut." },
    { "Clean Knob 2", parameterIdTable::cleanGateAttackMs, "Gate attack - how quickly the gate opens at the start of speech." },
    { "Clean Knob 3", parameterIdTable::cleanGateReleaseMs, "Gate release - how smoothly the gate closes after words and sentence tails." },
    { "Clean Denoise Amount", parameterIdTable::cleanDenoiseAmount, "" },
    { "Clean Deroom Amount", parameterIdTable::cleanDeroomAmount, "" },
    { "Clean Click Amount", parameterIdTable::cleanClickSensitivity, "Click sensitivity/amount - detect and repair short mouth clicks and impulse pops. POST mode only." },
    { "Clean Deroom Presence", parameterIdTable::cleanDeroomPresence, "" },
    { "Clean Denoise Presence", parameterIdTable::cleanDenoisePresence, "" },
    { "Clean De-Breath Amount", parameterIdTable::cleanDebreathAmount, "" },
    { "Clean De-Breath Natural", parameterIdTable::cleanDebreathSensitivity, "" },
} };

// Below 10 ms the value keeps one decimal, so 2.5 shows as "2.5 ms". From 10 ms up, formatting
// goes to formatMillisecondsText.
juce::String attackText (double value)
{
    if (value < 10.0)
        return juce::String (value, 1) + " ms";
    return formatMillisecondsText ((float) value);
}

void styleKnobCaption (juce::Label& label)
{
    styleCaptionLabel (label, {});
    label.setMinimumHorizontalScale (1.0f);
}
} // namespace

CleanSection::CleanSection (juce::AudioProcessorValueTreeState& tree)
    : SectionBase ("CLEAN"), parameters (tree)
{
    // knob() dereferences without a null check, so every slider is created before any later step
    // can reach one.
    for (auto& k : knobs)
        k = std::make_unique<DetentRotarySlider> (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::TextBoxBelow);

    // The ML chip is added hidden, unlike the DELTA and Gate AUTO chips, which are made visible.
    mlChip.setTooltip ("ML - use the trained breath classifier during De-Breath analysis. Track analysis must be ready before reduction controls unlock.");
    mlChip.setAccentColour (juce::Colour (0xb8181a1cu));
    addChildComponent (mlChip);
    // Each binding keeps a chip's toggle state in step with its boolean parameter, in both
    // directions.
    mlAttachment = makeButtonAttachment (parameters, parameterIdTable::cleanDebreathML, mlChip);
    deltaAttachment = makeButtonAttachment (parameters, parameterIdTable::cleanAuditionDelta, deltaChip);
    gateAutoAttachment = makeButtonAttachment (parameters, parameterIdTable::cleanGateAuto, gateAutoChip);

    // A cached raw pointer that isCleanOn reads. It is null if the tree has no cleanOn parameter.
    powerParam = parameters.getRawParameterValue (parameterIdTable::cleanOn);
    // The focus event pair is posted only when flipPowerParameter returns a value, so a failed
    // flip posts nothing.
    onPowerToggle = [this]
    {
        if (auto newValue = flipPowerParameter (parameters, parameterIdTable::cleanOn))
            postFocusEventPair ("Clean", 0.0f, 0.0f, *newValue);
    };

    // Captions are styled before the first updateToolControls call and made visible only after it.
    for (auto* caption : { &knobCaption1, &knobCaption2, &knobCaption3 })
        styleKnobCaption (*caption);
    updateToolControls();
    for (auto* caption : { &knobCaption1, &knobCaption2, &knobCaption3 })
        addAndMakeVisible (*caption);

    // Item ids start at 1, so GATE is 1 and DEBREATH is 5. Selecting 1 without notification sets a
    // default before the attachment is created on the stored cleanModeView.
    toolDropdown.addItemList ({ "GATE", "DEROOM", "DENOISE", "CLICK", "DEBREATH" }, 1);
    toolDropdown.setSelectedId (1, juce::dontSendNotification);
    toolAttachment = makeComboBoxAttachment (parameters, parameterIdTable::cleanModeView, toolDropdown);
    addAndMakeVisible (toolDropdown);
    // Layout and painting depend on the chosen tool, so a change re-lays out and repaints the card
    // after setCleanTool.
    toolDropdown.onChange = [this]
    {
        setCleanTool (toolDropdown.getSelectedId());
        resized();
        repaint();
    };

    setUpChips();
    setUpKnobs();
    setUpListeners();

    // Applies whatever id the dropdown holds once its attachment exists, without relying on
    // onChange having fired during construction.
    setCleanTool (toolDropdown.getSelectedId());
    toolDropdown.setTooltip ("Clean tool - Gate, Deroom, Denoise, Click, or De-Breath. Only Gate is available in LIVE; the other tools require POST.");
    deltaChip.setTooltip ("Delta - audition only what the selected Clean tool removes. If words or vocal tone appear, reduce the processing.");
}

// The timer is stopped first so no tick runs during teardown. The listeners and attachments are
// then released explicitly, before the sliders and chips they refer to are destroyed.
CleanSection::~CleanSection()
{
    stopTimer();
    cleanOnListener.reset();
    modeListener.reset();
    gateAutoListener.reset();
    for (auto& attachment : knobAttachments)
        attachment.reset();
    toolAttachment.reset();
    mlAttachment.reset();
    deltaAttachment.reset();
    gateAutoAttachment.reset();
}

void CleanSection::setUpChips()
{
    gateAutoChip.setTooltip ("Gate Auto - listen for normal speech and room level, then set a conservative threshold, attack, and release.");
    gateAutoChip.setAccentColour (juce::Colour (0xb8181a1cu));
    addAndMakeVisible (gateAutoChip);
    // The chip is forced on without a notification, and onGateAutoStart is called only when it is
    // set. pressChip repeats these steps for callers outside the card.
    gateAutoChip.onClick = [this]
    {
        gateAutoChip.setToggleState (true, juce::dontSendNotification);
        if (onGateAutoStart)
            onGateAutoStart();
    };

    // The POST badge is drawn without background or outline, lets mouse clicks pass to the
    // controls beneath it, and starts hidden.
    postBadge.setJustificationType (juce::Justification::centred);
    postBadge.setFont (makeBadgeFont());
    postBadge.setColour (juce::Label::textColourId, juce::Colour (0x99505255u));
    postBadge.setColour (juce::Label::backgroundColourId, juce::Colours::transparentBlack);
    postBadge.setColour (juce::Label::outlineColourId, juce::Colours::transparentBlack);
    postBadge.setInterceptsMouseClicks (false, false);
    addChildComponent (postBadge);

    deltaChip.setAccentColour (juce::Colour (0xd9181a1cu));
    addAndMakeVisible (deltaChip);

    // Each analysis chip gets clickingTogglesState false, so a click runs only the AUTO flow and
    // never latches the chip. Each chip also gets its tooltip and starts hidden.
    const std::array<std::pair<ChipButton*, const char*>, 4> analysisChips { {
        { &debreathAutoChip, "De-Breath Auto - analyze the track, build a breath map, and set a restrained reduction. Save a REAPER project before media analysis." },
        { &deroomAutoChip, "Deroom Auto - analyze room reflections, build a track map, and set restrained reduction/preserve values." },
        { &denoiseAutoChip, "Denoise Auto - analyze steady noise and voice, build a track profile, and set restrained reduction/preserve values." },
        { &clickAutoChip, "Click Auto - analyze the track for impulse clicks and set a useful, conservative detection amount." } } };
    for (auto& [chip, tip] : analysisChips)
    {
        chip->setClickingTogglesState (false);
        chip->setTooltip (tip);
        addChildComponent (*chip);
    }
    // All four handlers go through onAnalysisAuto, which picks idle, running or ready behaviour
    // from the tool's analysis state.
    debreathAutoChip.onClick = [this] { onDebreathAuto(); };
    deroomAutoChip.onClick = [this] { onDeroomAuto(); };
    denoiseAutoChip.onClick = [this] { onDenoiseAuto(); };
    clickAutoChip.onClick = [this] { onClickAuto(); };
}

void CleanSection::setUpKnobs()
{
    for (int i = 0; i < knobCount; ++i)
    {
        auto& k = knob (i);
        k.setName (cleanKnobSpecs[(size_t) i].name);
        styleKnobText (k);
        addChildComponent (k);
        // i is captured by value, so each callback reads its own knob and the caption of its
        // shared cell.
        k.onValueChange = [this, i] { cleanKnobValueText (knob (i), captionForKnob (i)); };
        // Only the five amount knobs snap after a drag. Attack, release, the presence knobs and
        // De-Breath Natural keep whatever value the drag leaves.
        if (i == gateAmount || i == denoiseAmount || i == deroomAmount || i == clickAmount || i == debreathAmount)
            k.onDragEnd = [this, i] { snapAmountAfterDrag (knob (i)); };

        knobAttachments[(size_t) i] = makeSliderAttachment (parameters, cleanKnobSpecs[(size_t) i].parameterId, k);
        k.configure (parameters, cleanKnobSpecs[(size_t) i].parameterId, 1, false, false);
        // Attack uses attackText and release uses plain milliseconds. Every other knob, including
        // the presence and natural ones, shows a percent.
        if (i == gateAttack)
            k.textFromValueFunction = &attackText;
        else if (i == gateRelease)
            k.textFromValueFunction = [] (double v) { return formatMillisecondsText ((float) v); };
        else
            k.textFromValueFunction = [] (double v) { return formatPercentText ((float) v); };
        if (juce::String (cleanKnobSpecs[(size_t) i].tooltip).isNotEmpty())
            k.setTooltip (cleanKnobSpecs[(size_t) i].tooltip);
    }
}

void CleanSection::setUpListeners()
{
    // If the tree lacks a parameter, its listener is never made and that state keeps its default.
    if (auto* mode = parameters.getParameter (parameterIdTable::mode))
    {
        // sendInitialUpdate runs the callback with the current value at once, so liveMode and the
        // tool locks are right before the first user action.
        modeListener = makeParameterListener<CleanSection> (*mode, *this, ListenerFlag::liveMode, [] (CleanSection& card, bool live)
        {
            card.liveMode = live;
            card.updateToolControls();
            card.repaint();
        });
        modeListener->sendInitialUpdate();
    }
    if (auto* gateAuto = parameters.getParameter (parameterIdTable::cleanGateAuto))
    {
        // The value is ignored. Any change to Gate Auto just refreshes the tool controls.
        gateAutoListener = makeParameterListener<CleanSection> (*gateAuto, *this, ListenerFlag::none, [] (CleanSection& card, bool)
        {
            card.updateToolControls();
            card.repaint();
        });
        gateAutoListener->sendInitialUpdate();
    }
    // Applies the current power state once, then followSwitch keeps the controls enabled or
    // disabled as cleanOn changes.
    setAllCleanControlsEnabled (isCleanOn());
    cleanOnListener = followSwitch<CleanSection> (parameters, parameterIdTable::cleanOn, *this, [] (CleanSection& card, bool value) { card.setAllCleanControlsEnabled (value); });
}

void CleanSection::pressChip()
{
    gateAutoChip.setToggleState (true, juce::dontSendNotification);
    if (onGateAutoStart)
        onGateAutoStart();
}

// Both branches reset the chip text to AUTO, so earlier text is cleared.
void CleanSection::setGateAutoListening (bool listening, float progress)
{
    gateAutoListening = listening;
    gateAutoChip.setButtonText ("AUTO");
    if (listening)
    {
        // Progress below 0.01, negatives included, shows as 0.01 so a sliver is visible from the
        // start. Otherwise the value is clamped to 0 to 0.999, so 1.0 shows as 0.999 and a full
        // bar is never drawn while listening.
        gateAutoChip.setProgress (progress < 0.01f ? 0.01f : juce::jlimit (0.0f, 0.999f, progress));
        gateAutoChip.repaint();
        gateAutoChip.setTooltip ("Gate Auto is listening for normal speech, pauses, and room level.");
    }
    else
    {
        gateAutoChip.stopProgress();
        gateAutoChip.setProgress (0.0f);
        gateAutoChip.repaint();
        gateAutoChip.setTooltip ("Gate Auto - listen for normal speech and room level, then set a conservative threshold, attack, and release.");
    }
    updateToolControls();
}

// A missing parameter reads as off. The value must be at least 0.5, so 1.0 is on and 0.0 is off.
bool CleanSection::isCleanOn() const
{
    return powerParam != nullptr && powerParam->load() >= 0.5f;
}

// Gate and Click have no readiness gate here and always report ready. An analysis tool whose
// analyzer pointer is null reports idle.
int CleanSection::getToolAnalysisState (int tool) const
{
    const AnalysisStatus* status = nullptr;
    switch (tool)
    {
        case deroomTool: status = roomStatus != nullptr ? &roomStatus->status : nullptr; break;
        case denoiseTool: status = noiseStatus != nullptr ? &noiseStatus->status : nullptr; break;
        case debreathTool: status = breathStatus != nullptr ? &breathStatus->status : nullptr; break;
        default: return AnalysisStatus::ready;
    }
    return status != nullptr ? (int) status->state.load() : AnalysisStatus::idle;
}

void CleanSection::snapAmountAfterDrag (DetentRotarySlider& k)
{
    const double v = k.getValue();
    // The Gate tool is exempt. For the other tools, 0.0005 snaps to 0 and 0.002 is kept. The
    // synchronous notification lets the attachment write the zero at once.
    if (selectedTool != gateTool && v > 0.0 && v <= 0.001)
        k.setValue (0.0, juce::sendNotificationSync);
}

void CleanSection::cleanKnobValueText (DetentRotarySlider& k, juce::Label& caption)
{
    // Hidden or disabled knobs post nothing, so changes the attachment makes to a tool that is not
    // shown stay silent.
    if (! k.isVisible() || ! k.isEnabled())
        return;
    // An empty caption falls back to "KNOB". For example, caption "AMOUNT" with value 0.5 posts
    // "AMOUNT " followed by the percent text.
    const auto captionText = caption.getText().isEmpty() ? juce::String ("KNOB") : caption.getText();
    postFocusEvent (focusKind, captionText + " " + k.getTextFromValue (k.getValue()), 0.0f, 0.0f, 0.0f);
}

juce::Label& CleanSection::captionForKnob (int index)
{
    // Three caption cells are shared by all tools: amounts use cell 1; attack, the presence knobs
    // and De-Breath Natural use cell 2; release uses cell 3.
    switch (index)
    {
        case gateAttack: case deroomPresence: case denoisePresence: case debreathNatural: return knobCaption2;
        case gateRelease: return knobCaption3;
        default: return knobCaption1;
    }
}
