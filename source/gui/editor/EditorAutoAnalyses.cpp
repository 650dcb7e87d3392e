/*
 * Runs the editor's four AUTO analyses as small state machines. A start method resets its state,
 * arms its listener and shows a chip. The caller then feeds ticks: level feeds for Gate, EQ and
 * Colour, and plain calls for Cleanup. Each run finishes when its listener reports done, hands its
 * gathered state to autoformulas and writes the proposal into the parameter tree. EQ and Cleanup
 * cancel each other, and both stop Colour. During master AUTO, results set flags in the shared
 * MasterAutoState instead of commenting, and a finishing EQ starts Cleanup. Effects outside the
 * tree go through Environment callbacks, each checked before use.
 */
#include "gui/editor/EditorAutoAnalyses.h"

#include "gui/editor/EditorParameterWrites.h"
#include "processor/ParameterIds.h"

#include <algorithm>

using namespace editorwrites;

namespace
{
// These set how long result and failure comments stay on screen, in ms.
constexpr int resultMs = 5200;
constexpr int failureMs = 5600;
// The EQ, Colour and Cleanup hints share this one hintOnce slot.
constexpr int eqHintSlot = 3;
// Frames whose spectrum has fewer bins than this are not summed.
constexpr int minSpectrumBins = 9;

struct Bands { float a, b, c, d; };

float smallest (const Bands& x) { return std::min ({ x.a, x.b, x.c, x.d }); }
float largest (const Bands& x) { return std::max ({ x.a, x.b, x.c, x.d }); }
} // namespace

EditorAutoAnalyses::EditorAutoAnalyses (juce::AudioProcessorValueTreeState& parameters, MasterAutoState& masterAuto,
                                        Environment environment)
    : tree (parameters), master (masterAuto), env (std::move (environment))
{
}

double EditorAutoAnalyses::nowMs() const
{
    // When the environment gives no clock, the JUCE high-resolution counter is used.
    return env.nowMs ? env.nowMs() : juce::Time::getMillisecondCounterHiRes();
}

void EditorAutoAnalyses::comment (const juce::String& text, int ms)
{
    if (env.comment)
        env.comment (text, ms);
}

void EditorAutoAnalyses::armListener (AutoListener& listener, double minVoicedSec)
{
    // Listener times are in seconds. The required voiced time is never below 0.1 s, and each
    // listen is capped at 10 s.
    listener.reset();
    listener.begin (nowMs() / 1000.0);
    listener.minVoicedSec = juce::jmax (minVoicedSec, 0.1);
    listener.maxListenSec = 10.0;
}

float EditorAutoAnalyses::progressOf (const AutoListener& listener) const
{
    // Progress is the voiced share of the required time, so 1.5 s of 3 gives 0.5. It stays within
    // 0.01..0.999, so the chip never reads empty or full while listening.
    const auto p = (float) juce::jlimit (0.0, 1.0, listener.voicedTotalSec / juce::jmax (listener.minVoicedSec, 0.1));
    return juce::jlimit (0.01f, 0.999f, p);
}

void EditorAutoAnalyses::resetEqChipUnless (bool otherListening)
{
    // The chip is shared, so it is left alone while another analysis still uses it.
    if (! otherListening && env.setEqChip)
        env.setEqChip (false, "AUTO");
}

bool EditorAutoAnalyses::isAnyListening() const noexcept
{
    return gateAuto.listening || eqAuto.listening || colourAuto.listening || cleanupAuto.listening;
}

void EditorAutoAnalyses::stopColourListen()
{
    colourAuto.listening = false;
    colourAuto.listener.active = false;
}

void EditorAutoAnalyses::stopAllListens()
{
    gateAuto.listening = false;
    gateAuto.listener.active = false;
    eqAuto.listening = false;
    eqAuto.listener.active = false;
    stopColourListen();
    cleanupAuto.listening = false;
    cleanupAuto.fromTrack = false;
}

//==============================================================================
void EditorAutoAnalyses::startGateAuto()
{
    if (gateAuto.listening)
        return;

    // Each switch is turned on only when its parameter exists as a bool.
    for (auto* id : { parameterIdTable::cleanOn, parameterIdTable::cleanGateAuto })
        if (dynamic_cast<juce::AudioParameterBool*> (tree.getParameter (id)) != nullptr)
            setBoolOn (tree, id);

    // A fresh state clears the histograms, counts and weights from any earlier run.
    gateAuto = GateAutoState();
    gateAuto.listening = true;
    armListener (gateAuto.listener, gateMinVoicedSec);

    if (env.setGateChip)
        env.setGateChip (true, 0.01f);
    if (! master.active)
        comment ("Gate AUTO is listening. Speak normally for a few seconds so it can set a safe threshold.", failureMs);
}

void EditorAutoAnalyses::tickGate (const LevelFeed& feed)
{
    if (! gateAuto.listening)
        return;

    auto& s = gateAuto;
    const auto tick = s.listener.feed (feed.level, feed.peak, feed.timeSec);
    // Voiced frames are weighted by normalised level, at least 0.15, so quiet speech still counts
    // toward the weight bar.
    if (tick.voiced)
    {
        ++s.voicedFrames;
        const auto w = juce::jmax (tick.levelNorm, 0.15f);
        s.voicedWeight += w;
        s.weightedPeakDb += w * tick.peakDb;
        s.weightedCrestDb += w * tick.crestDb;
        s.maxPeakDb = juce::jmax (s.maxPeakDb, tick.peakDb);
        autoformulas::levelHistogramInsert (s.voicedLevels, tick.levelDb);
    }
    else if (tick.valid && tick.levelDb > -86.0f && tick.levelDb < -46.0f)
    {
        ++s.noiseFrames;
        autoformulas::levelHistogramInsert (s.noiseLevels, tick.levelDb);
    }
    if (tick.counted)
        ++s.countedFrames;

    if (env.setGateChip)
        env.setGateChip (true, progressOf (s.listener));
    if (tick.done)
        finishGate();
}

void EditorAutoAnalyses::finishGate()
{
    gateAuto.listening = false;
    if (env.setGateChip)
        env.setGateChip (false, 0.0f);

    // The current gate amount is passed so that a nearby threshold the user set is kept.
    const auto threshold = autoformulas::decideGateThreshold (gateAuto, readPlain (tree, parameterIdTable::cleanGateAmount));
    if (! threshold)
    {
        // In master AUTO a failed listen still counts as done, and gate auto is switched off
        // without a comment.
        if (master.active)
        {
            master.gateDone = true;
            setBoolOffIfOn (tree, parameterIdTable::cleanGateAuto);
        }
        else
            comment ("Gate AUTO needs a few seconds of normal speech. Existing gate settings were left alone.", failureMs);
        return;
    }

    setBoolOnIfOff (tree, parameterIdTable::cleanOn);
    setBoolOnIfOff (tree, parameterIdTable::cleanGateAuto);
    // The threshold is stored as (dB + 70) / 45, so -58 dB becomes 0.267.
    setParameterPlainIfChanged (tree, parameterIdTable::cleanGateAmount, juce::jlimit (0.0f, 1.0f, (*threshold + 70.0f) / 45.0f));
    setParameterPlainIfChanged (tree, parameterIdTable::cleanGateAttackMs, 2.0f);
    setParameterPlainIfChanged (tree, parameterIdTable::cleanGateReleaseMs, 220.0f);

    if (master.active)
        master.gateDone = true;
    else
        comment ("Gate AUTO set a speech-safe threshold with longer hold, so sentence tails stay open.", failureMs);
}

//==============================================================================
void EditorAutoAnalyses::startEqAuto()
{
    if (eqAuto.listening)
        return;

    stopColourListen();
    // A running Cleanup listen, or an active learner, is asked to clear its offline analysis
    // before EQ takes over.
    const auto learnerListening = env.isActiveLearnerListening && env.isActiveLearnerListening();
    if ((cleanupAuto.listening || learnerListening) && env.clearOfflineAnalysis)
        env.clearOfflineAnalysis();
    cleanupAuto.listening = false;
    cleanupAuto.fromTrack = false;
    resetEqChipUnless (false);

    eqAuto = SpectrumAutoState();
    eqAuto.listening = true;
    armListener (eqAuto.listener, eqMinVoicedSec);

    if (env.setEqChip)
        env.setEqChip (true, "AUTO");
    if (env.showInputSpectrum)
        env.showInputSpectrum();
    if (! master.active && env.hintOnce)
        env.hintOnce (eqHintSlot, "EQ AUTO listens to the vocal tone, then sets a conservative Body, Clarity, and Air starting point.");
}

void EditorAutoAnalyses::tickEq (const LevelFeed& feed)
{
    if (! eqAuto.listening)
        return;

    const auto tick = eqAuto.listener.feed (feed.level, feed.peak, feed.timeSec);
    const auto view = env.spectrum ? env.spectrum() : SpectrumView();
    if (tick.voiced && view.bins >= minSpectrumBins)
    {
        auto band = [&view] (float lo, float hi) { return autoformulas::spectrumBandLevelDb (view.magnitudes, view.bins, view.sampleRate, lo, hi); };
        const Bands b { band (110.0f, 280.0f), band (320.0f, 1200.0f), band (1800.0f, 5200.0f), band (6500.0f, 14000.0f) };
        // A frame is summed only when mid is above -88 dB, no band is at -98 dB or below, and the
        // bands span less than 42 dB.
        if (b.b > -88.0f && smallest (b) > -98.0f && largest (b) - smallest (b) < 42.0f)
        {
            ++eqAuto.frames;
            eqAuto.lowSum += b.a;
            eqAuto.midSum += b.b;
            eqAuto.presenceSum += b.c;
            eqAuto.airSum += b.d;
        }
    }

    if (tick.done)
        finishEq();
}

void EditorAutoAnalyses::finishEq()
{
    eqAuto.listening = false;
    resetEqChipUnless (colourAuto.listening);

    const auto proposal = autoformulas::decideEq (eqAuto, readPlain (tree, parameterIdTable::body), readPlain (tree, parameterIdTable::clarity), readPlain (tree, parameterIdTable::air));
    if (proposal)
    {
        setBoolOn (tree, parameterIdTable::eqOn);
        setBoolOn (tree, parameterIdTable::eqAutoGain);
        setChoiceIndex (tree, parameterIdTable::eqMode, 0);
        // Plain values hold dB divided by 12, the scale that snapToCurrentDb reads.
        setParameterPlain (tree, parameterIdTable::body, proposal->bodyDb / 12.0f);
        setParameterPlain (tree, parameterIdTable::clarity, proposal->clarityDb / 12.0f);
        setParameterPlain (tree, parameterIdTable::air, proposal->airDb / 12.0f);
        if (env.refreshEqCurve)
            env.refreshEqCurve();
    }

    if (master.active)
        master.eqDone = master.eqOk = proposal.has_value();
    else if (proposal)
        comment ("EQ AUTO set a conservative Body, Clarity, and Air starting point.", resultMs);
    else
        comment ("EQ AUTO needs a few seconds of clear voice. Existing EQ settings were left alone.", failureMs);

    // In master AUTO, the first EQ finish hands over to Cleanup; cleanupStarted stops a second
    // hand-over.
    if (master.active && ! master.cleanupStarted)
        startCleanupFollowUp();
}

void EditorAutoAnalyses::startCleanupFollowUp()
{
    master.cleanupStarted = true;
    // eqDone stays false until the Cleanup result settles it.
    master.cleanupDone = false;
    master.eqDone = false;
    startCleanupAuto();
}

//==============================================================================
void EditorAutoAnalyses::startColourAuto()
{
    if (colourAuto.listening)
        return;

    colourAuto = SpectrumAutoState();
    colourAuto.listening = true;
    // Master AUTO asks for less voiced time: 3.2 s instead of 4.
    armListener (colourAuto.listener, master.active ? 3.2 : 4.0);

    if (env.setEqChip)
        env.setEqChip (true, "AUTO");
    if (env.showInputSpectrum)
        env.showInputSpectrum();
    if (! master.active && env.hintOnce)
        env.hintOnce (eqHintSlot, "Colour AUTO listens for safe places to add warmth, honey, bite, and silk without forcing hype.");
}

void EditorAutoAnalyses::tickColour (const LevelFeed& feed)
{
    if (! colourAuto.listening)
        return;

    const auto tick = colourAuto.listener.feed (feed.level, feed.peak, feed.timeSec);
    const auto view = env.spectrum ? env.spectrum() : SpectrumView();
    if (tick.voiced && view.bins >= minSpectrumBins)
    {
        auto band = [&view] (float lo, float hi) { return autoformulas::spectrumBandLevelDb (view.magnitudes, view.bins, view.sampleRate, lo, hi); };
        const Bands b { band (130.0f, 260.0f), band (420.0f, 1250.0f), band (2200.0f, 5200.0f), band (7200.0f, 14500.0f) };
        // The 320..1800 Hz band both decides whether the frame is kept and replaces the low band
        // in the sums.
        const auto gate = band (320.0f, 1800.0f);
        if (gate > -88.0f && smallest (b) > -98.0f && largest (b) - smallest (b) < 45.0f)
        {
            // The gate band's sum takes the low band's place (see decideColour).
            ++colourAuto.frames;
            colourAuto.lowSum += gate;
            colourAuto.midSum += b.b;
            colourAuto.presenceSum += b.c;
            colourAuto.airSum += b.d;
        }
    }

    if (tick.done)
        finishColour();
}

void EditorAutoAnalyses::finishColour()
{
    colourAuto.listening = false;
    resetEqChipUnless (eqAuto.listening);

    const auto p = autoformulas::decideColour (colourAuto, master.active);
    // Colour always writes its amounts, including the defaults from a sparse listen. The mode
    // switches to 2 only outside master AUTO.
    setBoolOn (tree, parameterIdTable::eqOn);
    if (! master.active)
        setChoiceIndex (tree, parameterIdTable::eqMode, 2);
    setParameterPlain (tree, parameterIdTable::eqColourWarmth, p.warmth);
    setParameterPlain (tree, parameterIdTable::eqColourHoney, p.honey);
    setParameterPlain (tree, parameterIdTable::eqColourBite, p.bite);
    setParameterPlain (tree, parameterIdTable::eqColourSilk, p.silk);
    setChoiceIndex (tree, parameterIdTable::eqColourCharacter, p.character);
    if (env.refreshEqCurve)
        env.refreshEqCurve();

    if (master.active)
        master.colourDone = true;
    else
        comment (p.sparse ? "Colour AUTO set a smart vocal-colour starting point. Play a few seconds of voice to refine it further."
                          : "Colour AUTO set a voice-specific dynamic sweetening curve with guarded Warm, Honey, Bite, and Silk.",
                 resultMs);
}

//==============================================================================
void EditorAutoAnalyses::startCleanupAuto()
{
    if (cleanupAuto.listening)
        return;

    // Stopping EQ here drops its partial sums without making a proposal.
    if (eqAuto.listening)
    {
        eqAuto.listening = false;
        resetEqChipUnless (false);
    }
    stopColourListen();
    cleanupAuto.fromTrack = false;

    if (env.beginCleanupListen)
        env.beginCleanupListen();
    cleanupAuto.listening = true;
    cleanupAuto.startMs = nowMs();

    if (env.setEqChip)
        env.setEqChip (true, "AUTO");
    if (! master.active && env.hintOnce)
        env.hintOnce (eqHintSlot, "Cleanup AUTO is listening for reliable mud and box buildup. Keep clear voice playing; it leaves settings alone when the evidence is weak.");
}

void EditorAutoAnalyses::tickCleanup()
{
    // Cleanup waits while EQ listens, and does nothing without the analysis callback.
    if (eqAuto.listening || ! env.runActiveCleanupAnalysis)
        return;

    auto activeListening = [this] { return env.isActiveLearnerListening && env.isActiveLearnerListening(); };

    // Once a listen runs past cleanupLimitMs while the learner still listens, the learner is asked
    // to clear its offline analysis.
    if (cleanupAuto.listening && nowMs() - cleanupAuto.startMs > cleanupLimitMs && activeListening() && env.clearOfflineAnalysis)
        env.clearOfflineAnalysis();

    const auto result = env.runActiveCleanupAnalysis();
    const auto ready = result.valid;
    // When a result is ready and the active learner has stopped, another learner that is still
    // listening is reset.
    if (ready && ! activeListening() && env.isOtherLearnerListening && env.isOtherLearnerListening() && env.resetOtherLearner)
        env.resetOtherLearner();

    const auto busy = activeListening();
    // If the learner stopped without a valid result, the run ends as a failure.
    if (cleanupAuto.listening && ! busy && ! ready)
    {
        cleanupStoppedWithoutResult();
        return;
    }

    // Colour owns the chip while it listens. Otherwise the chip shows Cleanup's busy state,
    // labelled READ for track reads.
    if (! colourAuto.listening && env.setEqChip)
        env.setEqChip (cleanupAuto.listening && busy, cleanupAuto.fromTrack ? "READ" : "AUTO");

    if (cleanupAuto.listening && ready)
        applyCleanupResult (result);
}

void EditorAutoAnalyses::cleanupStoppedWithoutResult()
{
    const auto fromTrack = cleanupAuto.fromTrack;
    cleanupAuto.listening = false;
    cleanupAuto.fromTrack = false;
    resetEqChipUnless (colourAuto.listening);

    if (master.active)
    {
        master.cleanupDone = true;
        // eqDone falls back to whether EQ itself succeeded.
        master.eqDone = master.eqOk;
    }
    else
        comment (fromTrack ? "EQ AUTO could not read usable track audio. Try playback AUTO, or select a track with readable media."
                           : "EQ AUTO stopped before it heard enough usable audio. Existing EQ settings were left alone.",
                 failureMs);
}

void EditorAutoAnalyses::applyCleanupResult (const CleanupAutoResult& result)
{
    cleanupAuto.listening = false;
    resetEqChipUnless (colourAuto.listening);

    // The voice range value is rounded to an index for the reference frequencies.
    const auto p = autoformulas::decideCleanup (result, juce::roundToInt (readPlain (tree, parameterIdTable::voiceRange)));
    if (! p.apply)
    {
        cleanupFoundNothing();
        return;
    }

    setBoolOnIfOff (tree, parameterIdTable::eqOn);
    if (auto* mode = dynamic_cast<juce::AudioParameterChoice*> (tree.getParameter (parameterIdTable::eqMode)))
    {
        // The target is mode 1, or the last choice when there are fewer than two.
        const auto target = juce::jmin (mode->choices.size() - 1, 1);
        if (mode->getIndex() != target)
            setChoiceIndex (tree, parameterIdTable::eqMode, target);
    }

    if (p.tune)
    {
        setParameterPlain (tree, parameterIdTable::cleanupTune, p.tuneOctaves);
        if (env.applyCleanupResult)
            env.applyCleanupResult (result.mudHz, result.boxHz, p.tuneOctaves);
    }

    // Mud and box are written in 0.01 steps and Q in 0.1 steps.
    setParameterRounded (tree, parameterIdTable::mud, p.mud, 0.01f);
    setParameterRounded (tree, parameterIdTable::box, p.box, 0.01f);
    setParameterRounded (tree, parameterIdTable::cleanupQ, p.q, 0.1f);
    cleanupAuto.fromTrack = false;

    if (master.active)
        master.cleanupDone = master.eqDone = true;
}

void EditorAutoAnalyses::cleanupFoundNothing()
{
    const auto fromTrack = cleanupAuto.fromTrack;
    cleanupAuto.fromTrack = false;

    if (master.active)
    {
        master.cleanupDone = true;
        // As after a stopped listen, eqDone falls back to EQ's own success.
        master.eqDone = master.eqOk;
    }
    else
        comment (fromTrack ? "EQ AUTO read the track but did not find a reliable cleanup point. Existing EQ settings were left alone."
                           : "EQ AUTO did not hear enough usable audio. Existing EQ settings were left alone.",
                 resultMs);
}
