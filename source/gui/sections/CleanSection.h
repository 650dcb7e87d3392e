#pragma once

#include "gui/foundation/ChipButton.h"
#include "gui/foundation/DetentRotarySlider.h"
#include "gui/foundation/ParameterAttachments.h"
#include "gui/foundation/SectionBase.h"
#include "gui/foundation/SectionDropdown.h"
#include "gui/sections/TrackMediaLookup.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>

struct RoomAnalyzer;
struct NoiseAnalyzer;
struct ClickAnalyzer;
struct BreathAnalyzer;
struct AnalysisStatus;
struct AnalysisCapture;

// The CLEAN card: five tools (Gate, Deroom, Denoise, Click, De-Breath)
// share three knob cells; a dropdown bound to "cleanModeView" picks the
// tool. Tools other than the Gate act only in POST, and Deroom, Denoise and
// De-Breath only once their analysis is ready, so the card locks a tool
// behind an overlay until it can act. The card reads the analyzers' status
// only through the pointers the editor hands it. Message thread only.
//
// Deroom, Denoise, Click and De-Breath each have an AUTO chip that drives
// their analysis: the track's media from the saved REAPER project first (the
// lookup runs on a worker), else what the processor captured live, else a
// PLAY prompt that watches the capture grow and starts once playback stops.
// The 100 ms timer shows the progress and hands a ready result to the editor.
class CleanSection : public SectionBase,
                     public juce::Timer
{
public:
    explicit CleanSection (juce::AudioProcessorValueTreeState& tree);
    ~CleanSection() override;

    enum Tool { gateTool, deroomTool, denoiseTool, clickTool, debreathTool };
    enum KnobIndex { gateAmount, gateAttack, gateRelease, denoiseAmount, deroomAmount, clickAmount,
                     deroomPresence, denoisePresence, debreathAmount, debreathNatural, knobCount };

    using MediaList = std::vector<TrackMediaInfo>;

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

    // The editor's hooks; an empty one is skipped.
    std::function<void()> onBreathAnalyseCapture, onBreathAnalysisReset;
    std::function<void()> onRoomAnalyseCapture, onRoomAnalysisReset, onRoomAnalysisStop;
    std::function<void (const MediaList&)> onRoomAnalyseMedia, onBreathAnalyseMedia;
    std::function<void (float amount, float tailMs)> onRoomAutoValues;
    std::function<void()> onNoiseAnalyseCapture, onNoiseAnalysisReset, onNoiseAnalysisStop;
    std::function<void (const MediaList&)> onNoiseAnalyseMedia;
    std::function<void (float amount, float presence, float smoothMs)> onNoiseAutoValues;
    std::function<void()> onClickAnalyseCapture, onClickAnalysisReset, onClickAnalysisStop;
    std::function<void (const MediaList&)> onClickAnalyseMedia;
    std::function<void (float sensitivity)> onClickAutoValues;
    std::function<juce::String()> getHostTrackName;

    // The AUTO flow of the analysis tools.
    void onDebreathAuto() { onAnalysisAuto (debreathTool); }
    void onDeroomAuto() { onAnalysisAuto (deroomTool); }
    void onDenoiseAuto() { onAnalysisAuto (denoiseTool); }
    void onClickAuto() { onAnalysisAuto (clickTool); }
    void timerCallback() override;
    // Master AUTO's requests: start the analysis or keep it; true when it runs,
    // is ready, or starts once the media lookup has answered.
    bool requestRoomAnalysis() { return requestAnalysis (deroomTool); }
    bool requestNoiseAnalysis() { return requestAnalysis (denoiseTool); }
    bool requestClickAnalysis() { return requestAnalysis (clickTool); }
    bool isAnyOfflineAnalysisRunning() const;
    bool isAnyAnalysisBusy() const;
    // Media lookups asked for and not yet answered.
    int pendingMediaLookups() const noexcept { return mediaLookup.pendingCount(); }

    // One analysis tool's AUTO flow state.
    struct AnalysisFlow
    {
        bool waitingForPlay = false;    // "PLAY" / "REC" prompt shown
        float lastCaptureSeconds = 0.0f;
        int stableTicks = 0;            // ticks the capture did not grow
        int retryTicks = 0;             // ticks since the last lookup while waiting
        bool resultApplied = false;     // Deroom, Denoise, Click: result handed over
        bool lookupPending = false;     // a media lookup has not answered yet
    };
    int selectedTool = gateTool;
    bool liveMode = false;
    bool postOnlyLocked = false;
    bool analysisLocked = false;
    bool analysisRunning = false;
    int focusKind = 9;
    std::array<std::unique_ptr<DetentRotarySlider>, knobCount> knobs;
    ChipButton deltaChip { "DELTA" }, gateAutoChip { "AUTO" };
    ButtonBinding deltaAttachment, gateAutoAttachment;
    ChipButton debreathAutoChip { "AUTO" };
    BreathAnalyzer* breathStatus = nullptr;
    AnalysisFlow breathFlow;
    ChipButton deroomAutoChip { "AUTO" };
    RoomAnalyzer* roomStatus = nullptr;
    AnalysisFlow roomFlow;
    ChipButton denoiseAutoChip { "AUTO" };
    NoiseAnalyzer* noiseStatus = nullptr;
    AnalysisFlow noiseFlow;
    ChipButton clickAutoChip { "AUTO" };
    ClickAnalyzer* clickStatus = nullptr;
    AnalysisFlow clickFlow;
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

    // The AUTO flow (CleanSectionAutoFlow.cpp). tool is one of the four analysis tools.
    enum class LookupPurpose { click, retry, masterRequest };
    void onAnalysisAuto (int tool);
    bool requestAnalysis (int tool);
    void lookUpMedia (int tool, LookupPurpose purpose);
    void answerLookup (int tool, LookupPurpose purpose, const MediaList& media);
    void startFromLookup (int tool, const MediaList& media, bool allowPlayWait);
    void startPlayWait (int tool);
    void resetAnalysis (int tool);
    void tickAnalysis (int tool);
    void tickPlayWait (int tool);
    void tickRunning (int tool);
    void returnToIdle (int tool);
    void applyReadyResult (int tool);
    void finishReady (int tool);
    void showReading (int tool);
    void stopTimerUnlessBusy();
    void setChipText (ChipButton& chip, const juce::String& text);
    AnalysisFlow& flowOf (int tool);
    const AnalysisFlow& flowOf (int tool) const;
    ChipButton& autoChipOf (int tool);
    AnalysisStatus* statusOf (int tool) const;
    const AnalysisCapture* captureOf (int tool) const;
    int stateOf (int tool) const;
    float captureSecondsOf (int tool) const;
    bool callCaptureHook (int tool);
    bool callMediaHook (int tool, const MediaList& media);
    bool hasMediaHook (int tool) const;
    bool hasCaptureHook (int tool) const;

    std::unique_ptr<juce::ParameterAttachment> cleanOnListener, modeListener, gateAutoListener;
    // The latest lookup's answer, for Master AUTO's requests.
    MediaList lastMediaFound;
    // Last, so its worker stops before anything its answers touch goes.
    TrackMediaLookup mediaLookup;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CleanSection)
};
