#pragma once

#include "gui/foundation/ChipButton.h"
#include "gui/foundation/DetentRotarySlider.h"
#include "gui/foundation/ParameterAttachments.h"
#include "gui/foundation/SectionBase.h"
#include "gui/foundation/SectionDropdown.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>

struct RoomAnalyzer;
struct NoiseAnalyzer;
struct ClickAnalyzer;
struct BreathAnalyzer;

// The CLEAN card: five tools (Gate, Deroom, Denoise, Click, De-Breath)
// share three knob cells; a dropdown bound to "cleanModeView" picks the
// tool. Tools other than the Gate act only in POST, and Deroom, Denoise and
// De-Breath only once their analysis is ready, so the card locks a tool
// behind an overlay until it can act. The card reads the analyzers' status
// only through the pointers the editor hands it. Message thread only.
class CleanSection : public SectionBase
{
public:
    explicit CleanSection (juce::AudioProcessorValueTreeState& tree);
    ~CleanSection() override;

    enum Tool { gateTool, deroomTool, denoiseTool, clickTool, debreathTool };
    enum KnobIndex { gateAmount, gateAttack, gateRelease, denoiseAmount, deroomAmount, clickAmount,
                     deroomPresence, denoisePresence, debreathAmount, debreathNatural, knobCount };

    std::function<void()> onGateAutoStart;

    void paintOverChildren (juce::Graphics&) override;
    void resized() override;
    void updatePowerState() override;

    void updateToolControls();
    bool isCleanOn() const;
    int getToolAnalysisState (int tool) const;
    void setCleanTool (int itemId);
    void setAllCleanControlsEnabled (bool on);
    void pressChip();
    // Shows the editor's Gate AUTO listen on the Gate AUTO chip.
    void setGateAutoListening (bool listening, float progress);

    // The drag-end rule of the amount knobs: a value left just above zero
    // by a drag becomes exactly zero, so the tool is truly off.
    void snapAmountAfterDrag (DetentRotarySlider& knob);

    DetentRotarySlider& knob (int index) const { return *knobs[(size_t) index]; }

    juce::AudioProcessorValueTreeState& parameters;
    ChipButton mlChip { "ML" };
    ButtonBinding mlAttachment;
    int selectedTool = gateTool;
    bool liveMode = false;
    bool postOnlyLocked = false;
    bool analysisLocked = false;
    bool analysisRunning = false;
    int focusKind = 9;
    std::array<std::unique_ptr<DetentRotarySlider>, knobCount> knobs;
    ChipButton deltaChip { "DELTA" }, gateAutoChip { "AUTO" };
    ButtonBinding deltaAttachment, gateAutoAttachment;
    ChipButton debreathAutoChip { "AUTO" }, deroomAutoChip { "AUTO" }, denoiseAutoChip { "AUTO" }, clickAutoChip { "AUTO" };
    BreathAnalyzer* breathStatus = nullptr;
    RoomAnalyzer* roomStatus = nullptr;
    NoiseAnalyzer* noiseStatus = nullptr;
    ClickAnalyzer* clickStatus = nullptr;
    SectionDropdown toolDropdown { {} };
    ComboBoxBinding toolAttachment;
    std::array<SliderBinding, knobCount> knobAttachments;
    juce::Label knobCaption1, knobCaption2, knobCaption3;
    juce::Label postBadge { {}, "POST" };
    bool gateAutoListening = false;

private:
    void setUpKnobs();
    void setUpChips();
    void setUpListeners();
    void cleanKnobValueText (DetentRotarySlider& knob, juce::Label& caption);
    juce::Label& captionForKnob (int index);
    void applyKnobTooltips (bool usable, const juce::String& lockText);
    std::vector<int> knobsOfTool (int tool) const;
    void paintLockOverlay (juce::Graphics&, const juce::String& badgeText, const juce::String& line, int badgeWidth);

    std::unique_ptr<juce::ParameterAttachment> cleanOnListener, modeListener, gateAutoListener;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CleanSection)
};
