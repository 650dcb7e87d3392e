#pragma once

#include "dsp/eq/CleanupAutoResult.h"
#include "gui/editor/AutoAnalysisFormulas.h"
#include "gui/editor/CleanupAutoRun.h"
#include "gui/editor/GateAutoState.h"
#include "gui/editor/MasterAutoState.h"
#include "gui/editor/SpectrumAutoState.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

// The four AUTO analyses whose decision runs in the editor: Gate AUTO (the
// Clean gate from the playing voice's level statistics), EQ AUTO (Body,
// Clarity and Air from band levels of the scope spectrum), Colour AUTO
// (Warmth, Honey, Bite and Silk) and Cleanup AUTO (MUD and BOX from the
// processor's learner). The editor starts them from its handlers and feeds
// them every timer tick; results are written only when a listen has ended,
// so no result is applied while its listen still runs. Under Master AUTO
// they report through its done flags instead of comments. Everything the
// analyses touch outside the parameters comes through Environment, so they
// can run on a real processor or a scripted one. Message thread only.
class EditorAutoAnalyses
{
public:
    // The magnitude spectrum the scope shows, bin 0 at DC.
    struct SpectrumView
    {
        const float* magnitudes = nullptr;
        int bins = 0;
        double sampleRate = 0.0;
    };

    // The level reading of one timer tick.
    struct LevelFeed
    {
        float level = 0.0f, peak = 0.0f;
        double timeSec = 0.0;
    };

    struct Environment
    {
        std::function<void (const juce::String&, int)> comment;
        std::function<void (int, const juce::String&)> hintOnce;
        std::function<void (bool, float)> setGateChip;             // listening, progress
        std::function<void (bool, const juce::String&)> setEqChip; // running, text
        std::function<void()> refreshEqCurve;
        std::function<void()> showInputSpectrum;                   // scope to IN, analyzer reset
        std::function<SpectrumView()> spectrum;
        std::function<double()> nowMs;

        // The cleanup learners of the two path chains.
        std::function<void()> beginCleanupListen;                  // both chains
        std::function<CleanupAutoResult()> runActiveCleanupAnalysis;
        std::function<bool()> isActiveLearnerListening;
        std::function<bool()> isOtherLearnerListening;
        std::function<void()> resetOtherLearner;
        std::function<void (float, float, float)> applyCleanupResult; // MUD Hz, BOX Hz, tune (both chains)
        std::function<void()> clearOfflineAnalysis;
    };

    EditorAutoAnalyses (juce::AudioProcessorValueTreeState& parameters, MasterAutoState& masterAuto, Environment environment);

    // The start handlers.
    void startGateAuto();
    void startEqAuto();
    void startColourAuto();
    void startCleanupAuto();

    // The timer's steps: each feeds its listen and applies the result once
    // the listen is done.
    void tickGate (const LevelFeed& feed);
    void tickEq (const LevelFeed& feed);
    void tickColour (const LevelFeed& feed);
    void tickCleanup();

    // Stops every listen without applying anything (Master AUTO revert,
    // finish and cancel). The learners are cleared by the caller.
    void stopAllListens();
    void stopColourListen();

    bool isAnyListening() const noexcept;
    const GateAutoState& getGateAuto() const noexcept { return gateAuto; }
    const SpectrumAutoState& getEqAuto() const noexcept { return eqAuto; }
    const SpectrumAutoState& getColourAuto() const noexcept { return colourAuto; }
    CleanupAutoRun& getCleanupAuto() noexcept { return cleanupAuto; }
    const CleanupAutoRun& getCleanupAuto() const noexcept { return cleanupAuto; }

    static constexpr double gateMinVoicedSec = 4.5;
    static constexpr double eqMinVoicedSec = 4.4;
    static constexpr double cleanupLimitMs = 20000.0;

private:
    void armListener (AutoListener& listener, double minVoicedSec);
    float progressOf (const AutoListener& listener) const;
    double nowMs() const;
    void comment (const juce::String& text, int ms);
    void resetEqChipUnless (bool otherListening);

    void finishGate();
    void finishEq();
    void finishColour();
    void startCleanupFollowUp();
    void applyCleanupResult (const CleanupAutoResult& result);
    void cleanupStoppedWithoutResult();
    void cleanupFoundNothing();

    juce::AudioProcessorValueTreeState& tree;
    MasterAutoState& master;
    Environment env;
    GateAutoState gateAuto;
    SpectrumAutoState eqAuto, colourAuto;
    CleanupAutoRun cleanupAuto;
};
