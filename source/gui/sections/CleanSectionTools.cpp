/*
 * Maps the selected clean tool to its knobs and keeps the card's captions, visibility, enabled
 * states and tooltips in step with that tool, the live-mode switch and the tool's analysis state.
 * setCleanTool switches tools and relabels the captions, then calls updateToolControls.
 * updateToolControls derives postOnlyLocked, analysisLocked and analysisRunning, which the overlay
 * painting also reads, enables each control, and finishes through applyKnobTooltips.
 * setAllCleanControlsEnabled and updatePowerState apply a blanket state first and then rerun
 * updateToolControls so the per-tool rules win.
 */
#include "gui/sections/CleanSection.h"

#include "gui/foundation/SectionLayout.h"
#include "gui/foundation/UiFonts.h"

namespace
{
// These are the caption colours for usable and locked controls; they share one colour and differ
// only in alpha.
const juce::Colour captionBright { 0xf2181a1cu };
const juce::Colour captionDim { 0x59181a1cu };

void setCaptionBright (juce::Label& label, bool bright)
{
    label.setColour (juce::Label::textColourId, bright ? captionBright : captionDim);
}

// Returns the tooltips for the six knobs of the three analysis tools. Any other index gets an
// empty string, and applyKnobTooltips asks only for those six.
const char* ownTooltip (int knobIndex)
{
    switch (knobIndex)
    {
        case CleanSection::deroomAmount: return "Deroom amount - reduce analyzed room reflections. Analysis must be ready before this control unlocks.";
        case CleanSection::deroomPresence: return "Deroom preserve - protect vocal presence and high-frequency detail from room reduction.";
        case CleanSection::denoiseAmount: return "Denoise amount - reduce the analyzed steady background-noise profile. Analysis must be ready before this control unlocks.";
        case CleanSection::denoisePresence: return "Denoise preserve - protect consonants and high-frequency vocal detail from noise reduction.";
        case CleanSection::debreathAmount: return "De-Breath amount - attenuate regions identified by the breath analysis map.";
        case CleanSection::debreathNatural: return "De-Breath Natural - soften the depth and boundaries of breath reduction for less binary transitions.";
        default: return "";
    }
}
} // namespace

// The order of the returned list is the caption order, so caption 1 labels the first entry. Each
// list holds one to three knobs, and the default branch covers de-breath and any unlisted tool.
std::vector<int> CleanSection::knobsOfTool (int tool) const
{
    switch (tool)
    {
        case gateTool: return { gateAmount, gateAttack, gateRelease };
        case deroomTool: return { deroomAmount, deroomPresence };
        case denoiseTool: return { denoiseAmount, denoisePresence };
        case clickTool: return { clickAmount };
        default: return { debreathAmount, debreathNatural };
    }
}

void CleanSection::setCleanTool (int itemId)
{
    // Dropdown ids are 1-based. The id is clamped to 1..5 and shifted to a 0-based tool, so an id
    // of 0 selects tool 0 and an id of 9 selects tool 4.
    const int id = juce::jlimit (1, 5, itemId);
    selectedTool = id - 1;
    focusKind = selectedTool == gateTool ? 8 : 9;

    const bool gate = selectedTool == gateTool;
    knobCaption1.setText (gate ? "THRESH" : "AMOUNT", juce::dontSendNotification);
    // The click tool has a single knob, so its second caption is blank and is hidden below.
    const char* second = gate ? "ATTACK" : selectedTool == clickTool ? "" : selectedTool == debreathTool ? "NATURAL" : "PRESENCE";
    knobCaption2.setText (second, juce::dontSendNotification);
    knobCaption3.setText (gate ? "RELEASE" : "", juce::dontSendNotification);

    const auto shown = knobsOfTool (selectedTool);
    // Every knob is walked, so the other tools' knobs are hidden as well as the selected ones
    // shown.
    for (int i = 0; i < knobCount; ++i)
        knob (i).setVisible (std::find (shown.begin(), shown.end(), i) != shown.end());
    gateAutoChip.setVisible (gate);
    mlChip.setVisible (selectedTool == debreathTool);
    knobCaption1.setVisible (true);
    knobCaption2.setVisible (selectedTool != clickTool);
    knobCaption3.setVisible (gate);

    // Visibility alone does not set enabled states or the lock flags; updateToolControls sets
    // those.
    updateToolControls();
}

void CleanSection::updateToolControls()
{
    // All five dropdown items are re-enabled on every call; the dropdown itself is not disabled
    // here.
    for (int id = 1; id <= 5; ++id)
        toolDropdown.setItemEnabled (id, true);

    // In live mode only the gate stays usable, and every other tool is locked as post-only.
    postOnlyLocked = liveMode && selectedTool != gateTool;
    const int state = getToolAnalysisState (selectedTool);
    const bool on = isCleanOn();
    const bool analysisTool = selectedTool == deroomTool || selectedTool == denoiseTool || selectedTool == debreathTool;
    // Only the de-room, denoise and de-breath tools need an analysis. They lock for any analysis
    // state other than 3, and the lock counts as running when the state is 2. Example: denoise
    // with the stage on, not live and state 2 gives analysisLocked and analysisRunning, so the
    // overlay reads ANALYZING.
    analysisLocked = on && ! postOnlyLocked && analysisTool && state != 3;
    analysisRunning = analysisLocked && state == 2;

    // usable ignores the analysis lock and drives the gate and click controls; unlocked also
    // requires the lock to be clear and drives the analysis tools.
    const bool usable = on && ! postOnlyLocked;
    const bool unlocked = usable && ! analysisLocked;
    const bool gate = selectedTool == gateTool;
    const bool gateAuto = gate && gateAutoChip.getToggleState();

    knob (gateAmount).setEnabled (usable && gate);
    // While the gate's AUTO chip is toggled on, attack and release are disabled but the threshold
    // stays editable.
    knob (gateAttack).setEnabled (usable && gate && ! gateAuto);
    knob (gateRelease).setEnabled (usable && gate && ! gateAuto);
    // The chip also stays enabled whenever gateAutoListening is set, even with the stage off or
    // another tool selected.
    gateAutoChip.setEnabled ((usable && gate) || gateAutoListening);
    for (int i : { deroomAmount, deroomPresence })
        knob (i).setEnabled (unlocked && selectedTool == deroomTool);
    for (int i : { denoiseAmount, denoisePresence })
        knob (i).setEnabled (unlocked && selectedTool == denoiseTool);
    knob (clickAmount).setEnabled (usable && selectedTool == clickTool);
    for (int i : { debreathAmount, debreathNatural })
        knob (i).setEnabled (unlocked && selectedTool == debreathTool);
    mlChip.setEnabled (unlocked && selectedTool == debreathTool);

    setCaptionBright (knobCaption1, unlocked);
    // The second caption dims for the click tool, where it is blank, and under gate AUTO, matching
    // the disabled attack knob.
    setCaptionBright (knobCaption2, unlocked && selectedTool != clickTool && ! gateAuto);
    setCaptionBright (knobCaption3, usable && gate && ! gateAuto);
    postBadge.setVisible (postOnlyLocked);

    juce::String lockText;
    // lockText is filled only while analysisLocked is set, and it becomes the tooltip of the
    // locked tool's knobs.
    if (analysisLocked)
        lockText = analysisRunning ? juce::String ("Analyzing the track") + juce::String::fromUTF8 ("\xe2\x80\xa6") + " the tool unlocks when the pass finishes."
                                   : juce::String ("Run AUTO first ") + juce::String::fromUTF8 ("\xe2\x80\x94") + " this tool works from a track analysis, and unlocks when it completes.";
    applyKnobTooltips (usable, lockText);
}

void CleanSection::applyKnobTooltips (bool, const juce::String& lockText)
{
    const auto shown = knobsOfTool (selectedTool);
    // Only the six analysis-tool knobs are touched. Knobs of unselected tools get an empty
    // tooltip, and the selected tool's knobs get lockText while locked and their own text
    // otherwise. Gate and click tooltips are left as they are.
    for (int i : { deroomAmount, deroomPresence, denoiseAmount, denoisePresence, debreathAmount, debreathNatural })
    {
        const bool selected = std::find (shown.begin(), shown.end(), i) != shown.end();
        knob (i).setTooltip (! selected ? juce::String() : analysisLocked ? lockText : juce::String (ownTooltip (i)));
    }
}

void CleanSection::setAllCleanControlsEnabled (bool on)
{
    // The blanket state is applied first and then narrowed by updateToolControls, so even with on
    // true the knobs of unselected tools end up disabled again. The repaint refreshes the lock
    // overlay.
    for (auto& k : knobs)
        k->setEnabled (on);
    gateAutoChip.setEnabled (on);
    mlChip.setEnabled (on);
    toolDropdown.setEnabled (on);
    updateToolControls();
    repaint();
}

void CleanSection::updatePowerState()
{
    SectionBase::updatePowerState();
    updateToolControls();
    // DELTA is enabled last, so neither the base power state nor updateToolControls leaves it
    // disabled.
    deltaChip.setEnabled (true);
}
