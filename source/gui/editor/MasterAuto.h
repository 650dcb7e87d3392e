#pragma once

#include "gui/editor/EditorAutoAnalyses.h"
#include "gui/editor/MasterAutoState.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

// Master AUTO: sets the whole voice chain from one click while the host
// plays a voice passage. It snapshots the state, switches the chain on,
// starts the input AUTO (stage A), then every chain AUTO (stage B), then has
// the processor match the output level (stage C) and reports the sections
// that never got a confident read. For 20 s after the report REVERT AUTO
// restores the snapshot. Finishing, reverting and cancelling stop every
// listen and analysis the run started, so no late result lands after the
// report or the revert. Everything outside the parameters (panels, scope,
// processor services) comes through Environment; hooks left empty are
// skipped (a listening probe left empty reads as not listening). Message
// thread only.
class MasterAuto
{
public:
    struct Environment
    {
        std::function<double()> nowMs;
        std::function<void (const juce::String&, int)> comment;

        // Processor services.
        std::function<float()> getOutputAutoTrim;
        std::function<void (float)> setOutputAutoTrim;
        std::function<void()> clearOfflineAnalysis;         // the cleanup learners of both paths
        std::function<bool()> isActiveLearnerListening;
        std::function<void()> stopRoomNoiseClickAnalyses;   // stop the threads, analyzers idle
        std::function<bool()> isAnyOfflineAnalysisRunning;  // DEROOM, DENOISE or CLICK runs

        // The scope.
        std::function<void (bool, float)> setProgress;
        std::function<void (bool)> setRevertMode;
        std::function<void()> showInputSpectrum;            // analyzer to IN and reset

        // The sections' AUTOs.
        std::function<void()> startInputAuto;
        std::function<bool()> isInputListening;
        std::function<void()> pressGateChip;
        std::function<void()> startMicPreAuto;
        std::function<bool()> isMicPreListening;
        std::function<void()> requestEqAuto;
        std::function<void()> requestColourAuto;
        std::function<void()> resetEqChip;
        std::function<void()> startDeEsserAuto;
        std::function<bool()> isDeEsserListening;
        std::function<void()> startDynamicsAuto;
        std::function<bool()> isDynamicsListening;
        std::function<void()> startTapeAuto;
        std::function<bool()> isTapeListening;
        std::function<void()> requestCleanAnalyses;         // DEROOM, DENOISE and CLICK
        std::function<void()> stopSectionListens;           // every panel's own AUTO listen
    };

    MasterAuto (juce::AudioProcessorValueTreeState& parameters, MasterAutoState& state, EditorAutoAnalyses& analyses,
                Environment environment);

    void arm();
    void tick (double nowMs);
    void finish (bool outputMatched);
    void revert();
    void cancel();
    // Withdraws the REVERT AUTO offer once its time is up.
    void withdrawOfferWhenDue (double nowMs);

    // The panels' AUTO results while a run is active; each returns whether
    // the run took the result (then the panel posts no comment of its own).
    bool reportInput (bool applied);
    bool reportMicPre (bool applied);
    bool reportDynamics (bool applied);
    bool reportTape (bool applied);
    bool reportDeEsser (bool applied);

    bool isActive() const noexcept { return state.active; }
    const MasterAutoState& getState() const noexcept { return state; }

    static constexpr double stageALimitS = 11.0;
    static constexpr double runLimitS = 39.0;
    static constexpr double revertOfferMs = 20000.0;

    static const char* const armedText;
    static const char* const revertedText;

private:
    double now() const;
    bool probe (const std::function<bool()>& f) const { return f && f(); }
    void call (const std::function<void()>& f) const { if (f) f(); }
    void comment (const juce::String& text, int ms) const { if (env.comment) env.comment (text, ms); }

    void switchChainOn();
    void startChainStage (double t);
    void startDeEsser (double t);
    void retryMissingSections();
    bool isBusy() const;
    bool isAnalysing() const;
    bool allDone() const;
    void setProgress (double t, double elapsed, double chainElapsed, bool busy, bool analysing);
    void startOutputStage (double t);
    void stopEverythingStarted();
    void restoreSnapshot();
    juce::String missingList() const;

    juce::AudioProcessorValueTreeState& tree;
    MasterAutoState& state;
    EditorAutoAnalyses& analyses;
    Environment env;
};
