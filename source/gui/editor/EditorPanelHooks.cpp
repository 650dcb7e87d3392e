/*
 * Connects the editor's section panels to the scope, the hint and comment system, and the
 * processor's parameters. Focus events from any section go straight to the scope, while
 * interaction callbacks stamp the scope with the last touched section and a time. AUTO start and
 * finish hooks show one-time hints or cat comments, except during Master AUTO, when finish results
 * are only recorded in masterAutoFlags. Parameter attachments react to the gate amount and to the
 * tape and mic pre switches. The reset helpers restore scope node and custom band parameters to
 * their defaults.
 */
#include "gui/editor/KestrelDuneAudioProcessorEditor.h"

#include "gui/foundation/ParameterWrites.h"
#include "processor/KestrelDuneAudioProcessor.h"
#include "processor/ParameterIds.h"

// The callbacks the panels raise and the bridges they go through to the
// processor: the panels never call processing code themselves.

namespace
{
constexpr int inputSectionLayer = 3; // the EQ layer carries the input filters' nodes


// Seconds from the high-resolution millisecond counter, used to time-stamp the last section
// interaction.
double nowSeconds() { return juce::Time::getMillisecondCounterHiRes() / 1000.0; }
} // namespace

void KestrelDuneAudioProcessorEditor::setSectionFocus (const ScopeFocusEvent& event)
{
    scopePanel.setFocus (event);
}

void KestrelDuneAudioProcessorEditor::wireSectionFocus()
{
    for (auto* section : getSections())
    {
        section->setFocusEventCallback ([this] (const ScopeFocusEvent& event) { setSectionFocus (event); });
        // Decided once per section at wiring time and captured by value, so each interaction
        // callback already knows whether it belongs to the input card.
        const bool isInput = section == &inputSection;
        section->setInteractionCallback ([this, isInput] (int sectionId)
        {
            // The input card reports the EQ layer instead of its own sectionId; every other card
            // reports the id it passes in.
            scopePanel.lastSectionId = isInput ? inputSectionLayer : sectionId;
            scopePanel.lastSectionTime = nowSeconds();
        });
    }
}

// The hint text is captured by value so the returned hook outlives this call. When the hook runs,
// it always switches the scope to analyzer source 0, but shows its hint only when no Master AUTO
// is running.
std::function<void()> KestrelDuneAudioProcessorEditor::autoStartHook (int hintSlot, juce::String hint)
{
    return [this, hintSlot, hint]
    {
        scopePanel.setAnalyzerSource (0);
        if (! isMasterAutoRunning())
            showHintOnce (hintSlot, hint);
    };
}

// A hook for a toggle: switching on shows the slot's hint once, and switching off does nothing.
std::function<void (bool)> KestrelDuneAudioProcessorEditor::hintWhenOn (int hintSlot, juce::String hint)
{
    return [this, hintSlot, hint] (bool on)
    {
        if (on)
            showHintOnce (hintSlot, hint);
    };
}

void KestrelDuneAudioProcessorEditor::wireAutoHooks()
{
    // Each hook uses its own hint slot (6, 10, 21, 22, 16), so showHintOnce tracks every hint
    // separately.
    inputSection.onAutoStarted = autoStartHook (6, "Input AUTO listens to level and peaks, then sets gain plus a safe vocal low-cut.");
    // While Master AUTO runs, the result only goes into the flags and no comment appears.
    // Otherwise a success or a failure comment is shown, and the failure text gets the longer
    // display time.
    inputSection.onAutoFinished = [this] (bool applied)
    {
        if (isMasterAutoRunning())
            masterAutoFlags.inputDone = applied;
        else if (applied)
            showCatComment ("Input AUTO set gain and a safe low-cut from the voice it heard.", 5000);
        else
            showCatComment ("Input AUTO needs a few seconds of clear voice. Existing settings were left alone.", 5600);
    };
    micPreSection.onAutoStarted = autoStartHook (10, "Mic Pre AUTO listens to input level and headroom, then sets conservative Drive, Mix, Type, and Focus. Loudness is matched continuously.");
    tapeSection.onAutoStarted = autoStartHook (21, "Tape AUTO listens for vocal level and crest factor, then chooses speed, restrained SAT/TONE, and tiny motion. PUSH, BIAS, and BUMP stay untouched.");
    tapeSection.onLinkChanged = hintWhenOn (22, "Tape LINK copies WOW into FLUTTER, then moves both transport depths together. Keep it low for polish; raise it only for audible motion.");
    outputSection.onAdvancedToggled = hintWhenOn (16, "Output ADV exposes limiter Release and Lookahead. POST can use lookahead for cleaner peaks; LIVE always stays zero-latency.");
    micPreSection.onAutoFinished = [this] (bool applied)
    {
        if (isMasterAutoRunning())
            masterAutoFlags.micPreDone = applied;
        else if (applied)
            showCatComment ("Mic Pre AUTO set a clean voice starting point. Drive and Mix are still the main taste controls.", 5200);
        else
            showCatComment ("Mic Pre AUTO needs a few seconds of clear voice. Existing settings were left alone.", 5600);
    };
}

void KestrelDuneAudioProcessorEditor::createChangeAttachments()
{
    auto& tree = processorRef.getParameters();
    // The SafePointer is what the posted repaint checks, since that message may run after the
    // editor has been deleted.
    juce::Component::SafePointer<KestrelDuneAudioProcessorEditor> safeThis (this);
    if (auto* gate = tree.getParameter (parameterIdTable::cleanGateAmount))
    {
        gateAttachment = std::make_unique<juce::ParameterAttachment> (*gate, [this, safeThis] (float value)
        {
            // The value is clamped to 0..1 and mapped linearly onto -70..-25 dB; for example, 0.5
            // gives -70 + 22.5 = -47.5 dB.
            gateThresholdDisplayDb = -70.0f + 45.0f * juce::jlimit (0.0f, 1.0f, value);
            // The repaint is posted to the message loop instead of being done inline, and it is
            // dropped when the editor no longer exists.
            juce::MessageManager::callAsync ([safeThis]
            {
                if (safeThis != nullptr)
                    safeThis->scopePanel.repaint();
            });
        });
        // Pushes the current value once, so gateThresholdDisplayDb is set before the first change
        // arrives.
        gateAttachment->sendInitialUpdate();
    }
    if (auto* tapeOn = tree.getParameter (parameterIdTable::tapeOn))
        tapeOnAttachment = std::make_unique<juce::ParameterAttachment> (*tapeOn, [this] (float value)
        {
            // A comment appears only when hints are armed and the switch reads on (at least 0.5);
            // turning the stage off stays silent.
            if (hintCommentsArmed && value >= 0.5f)
                showRandomCatComment ({ "Tape is on: the selected machine already has oxide, head, bias, and gap colour at zero. SAT adds harmonics; PUSH adds fixed-knee density.",
                                        "Tape has a built-in machine tone. Use SAT for oxide colour, PUSH for stable crest density, and BUMP for broad low-end weight.",
                                        "Tape stage engaged. Nothing here rides vocal gain: SAT, PUSH, and BUMP are fixed responses; WOW/FLUTTER add transport motion." });
        });
    if (auto* micPreOn = tree.getParameter (parameterIdTable::micPreOn))
        micPreOnAttachment = std::make_unique<juce::ParameterAttachment> (*micPreOn, [this] (float value)
        {
            if (hintCommentsArmed && value >= 0.5f)
                showRandomCatComment ({ "Mic Pre is on. DRIVE adds harmonics, MIX blends colour, and continuous level awareness keeps comparisons close.",
                                        "Mic Pre is on. Keep MIX modest for polish, or push DRIVE when a deliberate edge is useful.",
                                        "Mic Pre adds front-end character while matching loudness continuously, so judge the tone rather than a level jump." });
        });
}

void KestrelDuneAudioProcessorEditor::resetScopeNodeParameters (int node)
{
    // The table is indexed by scope node number, and slot 0 is empty because node numbers start at
    // 1. Nodes 6 and 7 both reset voiceRange.
    static const std::array<std::vector<const char*>, 8> nodeParameters { {
        {},
        { parameterIdTable::inputHpfHz },
        { parameterIdTable::inputLpfHz },
        { parameterIdTable::body, parameterIdTable::bodyHz, parameterIdTable::bodyQ },
        { parameterIdTable::clarity, parameterIdTable::clarityHz, parameterIdTable::clarityQ },
        { parameterIdTable::air, parameterIdTable::airHz, parameterIdTable::airQ },
        { parameterIdTable::voiceRange },
        { parameterIdTable::voiceRange },
    } };
    // Node numbers outside 1..7 are ignored, which keeps the array index in range.
    if (node < 1 || node > 7)
        return;
    for (const auto* id : nodeParameters[(size_t) node])
        resetParameterToDefault (processorRef.getParameters(), id);
}

void KestrelDuneAudioProcessorEditor::removeCustomEqBand (int bandIndex)
{
    // Band indices outside 0..numBands-1 are ignored, so no ID is built for a band that does not
    // exist.
    if (bandIndex < 0 || bandIndex >= parameterIdTable::numBands)
        return;
    auto& tree = processorRef.getParameters();
    // Removing a band switches it off and resets its gain; its frequency, Q and type keep their
    // current values.
    if (auto* on = tree.getParameter (peqOnId (bandIndex)))
        on->setValueNotifyingHost (0.0f);
    resetParameterToDefault (tree, peqGainId (bandIndex));
    // eqCurveRefresh may be unset, and it is only called when set.
    if (eqCurveRefresh)
        eqCurveRefresh();
}
