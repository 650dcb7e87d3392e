/*
 * Runs the Clean chain on each block: de-click, denoise, de-breath, de-room, then gate, in that
 * order, each through runSwitchedStage, which runs the stage, passes the signal through its plain
 * delay, or lets it by untouched. followAlignment picks between the delayed path (POST, every
 * stage's latency in the signal) and the on-time path (LIVE) and crossfades between them, while
 * switchStages engages and releases single stages with fades of their own; a stage switch waits
 * while the path is changing. When collecting, a shared delta buffer gathers what the stages
 * remove, and per-stage delta rings carry it across each later stage's latency so it stays aligned
 * with the output. That delta feeds the activity meter and, in audition, replaces the output.
 */
#include "dsp/clean/CleanModule.h"

#include "analysis/BreathAnalyzer.h"
#include "dsp/core/SumOfSquares.h"
#include "dsp/core/OnePole.h"
#include "dsp/AuditionDelta.h"

#include <algorithm>
#include <cmath>

namespace
{
// Comparisons are strict, so an amount of exactly 0.001 still leaves its stage off.
constexpr float activeAbove = 0.001f;          // amounts count as on above this
constexpr double activityRiseSeconds = 0.010;          // activity meter attack
constexpr double activityFallSeconds = 0.120;          // activity meter decay
constexpr float activityScale = 24.0f;         // the meter's full scale
// Clicks in a block divided by this give the click meter, so 3 clicks read 0.5 and 6 or more read
// 1.
constexpr int clicksForFullMeter = 6;
// Backward steps beyond this, or forward steps beyond it plus 50 ms, count as a jump: at 48 kHz a
// step is tolerated from -2048 to +4448 samples.
constexpr int64_t jumpTolerance = 2048;        // denoiser position steps this small keep the profile

// The gate's threshold and range for an amount a in 0..1.
float gateThresholdDb (float a) noexcept { return a * 45.0f - 70.0f; }
float gateRangeDb (float a) noexcept { return -40.0f - a * 40.0f; }
} // namespace

// Must run before process: it sizes every scratch buffer for the largest block and resets each
// stage, the delay lines and the switches.
void CleanModule::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate;
    const int channels = (int) spec.numChannels;
    const int maxBlock = (int) spec.maximumBlockSize;

    // Buffers are resized only when their shape changes, so a repeat prepare with the same spec
    // keeps its allocations.
    if (dryBuffer.getNumChannels() != channels || dryBuffer.getNumSamples() != maxBlock)
        dryBuffer.setSize (channels, maxBlock);
    if (deltaBuffer.getNumChannels() != channels || deltaBuffer.getNumSamples() != maxBlock)
        deltaBuffer.setSize (channels, maxBlock);

    deltaBuffer.clear();
    activity = 0.0f;

    for (auto* scratch : { &stageInput, &deltaInput, &onTimeSide, &onTimeDelta })
        if (scratch->getNumChannels() != channels || scratch->getNumSamples() != maxBlock)
            scratch->setSize (channels, maxBlock);
    // Room for two pointers per channel: blendWithDelta lists the audio channels and then the
    // delta channels in one array.
    stageSides.assign ((size_t) (2 * channels), nullptr);
    inputSides.assign ((size_t) (2 * channels), nullptr);

    deClicker.prepare (spec);
    prepareDenoiser (spec);
    prepareDeRoom (spec);
    gate.prepare (spec);
    prepareDeBreather (spec);

    // Delay lines for the longest each stage needs: POST's gate looks ahead.
    const auto longestLatency = [this] (Stage stage) { return stage == gateStage ? gate.getConfiguredLookahead() : stageLatency (stage); };
    for (int index = 0; index < numStages; ++index)
    {
        const auto stage = (Stage) index;
        // The gate's line is sized by its configured look-ahead, not its current latency, which is
        // zero in LIVE, so POST can be reached later without a resize. Delta rings carry at most
        // two channels.
        stageDelays[(size_t) index].prepare (channels, longestLatency (stage), maxBlock);
        if (const int ring = deltaStageOf (stage); ring >= 0)
            deltaDelays[(size_t) ring].prepare (std::min (channels, 2), longestLatency (stage), maxBlock);
    }

    // Every stage starts from a clean state now; the first chunk finds none
    // running and no line kept, so nothing fades in at the start.
    for (auto& stageSwitch : stageSwitches)
    {
        stageSwitch.engaged = stageSwitch.fadingIn = stageSwitch.lineKept = false;
        stageSwitch.fade.setLength (alignmentFadeSeconds, sampleRate);
    }
    // Marks every delta ring as continuous, so keepDeltaRing does not clear it again on first use.
    deltaRingKept.fill (true);
    alignmentFade.setLength (alignmentFadeSeconds, sampleRate);
    // With no alignment chosen, the first followAlignment sets the path outright instead of fading
    // into it.
    delayedAlignment = alignmentChosen = false;
}

void CleanModule::setStageEnables (const EnableInputs& in) noexcept
{
    on = in.cleanOn;
    // De-click, denoise, de-breath and de-room work only in POST; the gate also works in LIVE.
    const bool analysisPath = on && in.post;
    gateOn = on && in.gateAmount > activeAbove;
    deroomOn = analysisPath && in.roomReady && in.deroomAmount > activeAbove;
    denoiseOn = analysisPath && in.noiseReady && in.denoiseAmount > activeAbove;
    declickOn = analysisPath && in.clickSensitivity > activeAbove;
    debreathOn = analysisPath && in.breathReady && in.debreathAmount > activeAbove;
    auditionDelta = on && in.auditionSelector == auditionDelta::clean;

    // Stages that could come in by their amount or their analysis: their
    // delay lines are kept fed while they are out.
    armed[declickStage] = armed[denoiseStage] = armed[debreathStage] = armed[deroomStage] = analysisPath;
    // The gate is armed whenever Clean is on, in LIVE too, since it can run there.
    armed[gateStage] = on;
}

void CleanModule::setCleanParameters (float gateAmount, float gateAttackMs, float gateReleaseMs, bool gateAuto,
                                      float deroomAmount, float deroomTailMs, float deroomPresence,
                                      float denoiseAmount, float denoiseSmoothMs, float denoisePresence,
                                      float clickSensitivity, float /*clickWindowMs: no stage uses it*/,
                                      float debreathAmount, float debreathSensitivity) noexcept
{
    // One clamped amount drives the gate's threshold, range and, in automatic mode, all of its
    // times.
    const float a = juce::jlimit (0.0f, 1.0f, gateAmount);
    const float threshold = gateThresholdDb (a);
    const float range = gateRangeDb (a);

    // Automatic timing shortens with the amount: attack 3.2 to 0.85 ms, release 260 to 145 ms,
    // hold 210 to 95 ms; amount 0.5 gives 2.025, 202.5 and 152.5 ms. Manual mode takes the clamped
    // attack and release but still derives the hold, 110 to 35 ms.
    if (gateAuto)
        gate.setTargets (threshold, range, 3.2f - a * 2.35f, 260.0f - a * 115.0f, 210.0f + (95.0f - 210.0f) * a, true);
    else
        gate.setTargets (threshold, range, juce::jlimit (0.1f, 30.0f, gateAttackMs), juce::jlimit (20.0f, 500.0f, gateReleaseMs),
                         110.0f + (35.0f - 110.0f) * a, false);

    setDeRoomParameters (juce::jlimit (0.0f, 1.0f, deroomAmount), juce::jlimit (30.0f, 400.0f, deroomTailMs),
                         juce::jlimit (0.0f, 1.0f, deroomPresence));
    setDenoiserParameters (juce::jlimit (0.0f, 1.0f, denoiseAmount), juce::jlimit (10.0f, 150.0f, denoiseSmoothMs),
                           juce::jlimit (0.0f, 1.0f, denoisePresence));
    deClicker.setSensitivity (clickSensitivity);
    setDeBreatherParameters (juce::jlimit (0.0f, 1.0f, debreathAmount), juce::jlimit (0.0f, 1.0f, debreathSensitivity));
}

void CleanModule::setTimelinePosition (int64_t position) noexcept
{
    setDeBreatherPosition (position);
    setDeRoomPosition (position);

    // A negative position on either side means unknown, and no jump test is made then.
    const int64_t previous = denoiserPosition();

    if (previous >= 0 && position >= 0)
    {
        const int64_t step = position - previous;

        // Example at 48 kHz: a step from 10000 to 7000 is -3000, below -2048, so the denoiser's
        // noise profile is reset before the new position is set.
        if (step < -jumpTolerance || step > jumpTolerance + (int64_t) (0.05 * sampleRate))
            resetDenoiserProfile();
    }

    setDenoiserPosition (position);
    deClicker.setTimelinePosition (position);
}

// A cleared ring is marked kept, so the next keepDeltaRing leaves it as it is.
void CleanModule::clearDeltaRing (int stage) noexcept
{
    deltaDelays[(size_t) stage].clear();
    deltaRingKept[(size_t) stage] = true;
}

void CleanModule::keepDeltaRing (int stage) noexcept
{
    // A ring that missed chunks would hold what was removed before them; the
    // delta of those chunks is not known, so it starts again from silence.
    if (! deltaRingKept[(size_t) stage])
        clearDeltaRing (stage);
}

bool CleanModule::isEnabled (Stage stage) const noexcept
{
    switch (stage)
    {
        case declickStage: return declickOn;
        case denoiseStage: return denoiseOn;
        case debreathStage: return debreathOn;
        case deroomStage: return deroomOn;
        case gateStage: return gateOn;
        case numStages: break;
    }
    return false;
}

// The gate reports its current latency here, zero in LIVE, unlike getConfiguredLookahead used by
// prepare and getLatencySamples.
int CleanModule::stageLatency (Stage stage) const noexcept
{
    switch (stage)
    {
        case declickStage: return deClicker.getLatencySamples();
        case denoiseStage: return denoiserLatency();
        case debreathStage: return deBreatherLatency();
        case deroomStage: return deRoomLatency();
        case gateStage: return gate.getLatencySamples();
        case numStages: break;
    }
    return 0;
}

// De-click is first in the chain, so no earlier delta has to cross its latency and it has no ring;
// callers test for a ring index of 0 or more.
int CleanModule::deltaStageOf (Stage stage) noexcept
{
    switch (stage)
    {
        case denoiseStage: return denoiseDeltaStage;
        case debreathStage: return debreathDeltaStage;
        case deroomStage: return deroomDeltaStage;
        case gateStage: return gateDeltaStage;
        case declickStage: case numStages: break;
    }
    return -1;
}

// Calls the generic callable with the stage's own object, so one lambda can reach each stage type;
// numStages calls nothing.
template <typename Call>
void CleanModule::withStage (Stage stage, Call&& call)
{
    switch (stage)
    {
        case declickStage: call (deClicker); break;
        case denoiseStage: call (denoiser); break;
        case debreathStage: call (deBreather); break;
        case deroomStage: call (deRoom); break;
        case gateStage: call (gate); break;
        case numStages: break;
    }
}

void CleanModule::resetStage (Stage stage) noexcept
{
    // A stage and the delta ring that carries the earlier stages' delta across
    // its latency restart together, so the delta stays aligned with the output.
    withStage (stage, [] (auto& s) { s.reset(); });

    if (const int ring = deltaStageOf (stage); ring >= 0)
        clearDeltaRing (ring);
}

void CleanModule::resumeStage (Stage stage) noexcept
{
    switch (stage)
    {
        // Every stage except the gate resumes with no arguments.
        case declickStage: deClicker.resumeWithDelayLine(); break;
        case denoiseStage: denoiser.resumeWithDelayLine(); break;
        case debreathStage: deBreather.resumeWithDelayLine(); break;
        case deroomStage: deRoom.resumeWithDelayLine(); break;
        // The gate comes back from the threshold and range of amount 0.
        case gateStage: gate.resumeWithDelayLine (gateThresholdDb (0.0f), gateRangeDb (0.0f)); break;
        case numStages: break;
    }
}

void CleanModule::feedStage (Stage stage, const juce::dsp::AudioBlock<float>& block) noexcept
{
    withStage (stage, [&block] (auto& s) { s.feedDelayLine (block); });
}

// Per stage: engage or release it, with a fade when it has a kept line, then decide whether its
// delay line counts as kept for the next chunk.
void CleanModule::switchStages() noexcept
{
    for (int index = 0; index < numStages; ++index)
    {
        const auto stage = (Stage) index;
        auto& stageSwitch = stageSwitches[(size_t) index];

        // Clean off: nothing runs and no line is kept.
        if (! on)
        {
            stageSwitch.engaged = stageSwitch.lineKept = false;
            stageSwitch.fade.finish();
            continue;
        }

        // A switch met while a fade runs waits for its end.
        const bool wanted = isEnabled (stage);
        if (! stageSwitch.fade.isActive() && wanted != stageSwitch.engaged)
        {
            if (! wanted)
            {
                // Release always fades out; engaged turns false below while the fade still runs.
                stageSwitch.fadingIn = false;
                stageSwitch.fade.start();
            }
            else if (stageSwitch.lineKept)
            {
                resumeStage (stage);
                stageSwitch.fadingIn = true;
                stageSwitch.fade.start();
            }
            else
            {
                // With no kept line the stage holds no recent audio, so it restarts from reset and
                // comes in without a fade.
                resetStage (stage);
            }

            stageSwitch.engaged = wanted;
        }

        // A line fed again after a gap would hold audio from before it: it starts empty.
        const bool fed = ! stageSwitch.runs() && armed[(size_t) index];
        if (fed && ! stageSwitch.lineKept)
            resetStage (stage);

        // A stage neither running nor fed loses its line; the next time it is fed, the check above
        // resets it first.
        stageSwitch.lineKept = stageSwitch.runs() || fed;
    }
}

// The delayed path passes the signal through every stage's latency whether it acts or not, so all
// stages count; the gate counts by its configured look-ahead, so the total stays fixed when the
// gate switches.
int CleanModule::getLatencySamples() const noexcept
{
    if (! on || live)
        return 0;

    return deClicker.getLatencySamples() + denoiserLatency() + deBreatherLatency() + deRoomLatency()
           + gate.getConfiguredLookahead();
}

void CleanModule::followAlignment() noexcept
{
    // POST with Clean on wants the delayed path; LIVE or Clean off wants the on-time one.
    const bool wanted = on && ! live;
    if (! alignmentChosen)
    {
        alignmentChosen = true;
        delayedAlignment = wanted;
        if (wanted)
            startDelayedPath();
        else
            setGateOnTime();
        return;
    }

    // A change met during a path fade waits for its end, as stage switches do.
    if (alignmentFade.isActive() || wanted == delayedAlignment)
        return;

    // Leaving LIVE, the on-time side keeps the gate's last gain for the fade.
    onTimeGain = ! delayedAlignment && stageSwitches[gateStage].runs() ? gate.getGain() : 1.0f;
    delayedAlignment = wanted;
    // Entering POST starts the delayed path at once; leaving it keeps the delayed path running
    // through the fade, and process calls endDelayedPath when the fade ends.
    if (wanted)
        startDelayedPath();
    alignmentFade.start();
}

// Every stage starts over with an empty line and takes its enable state at once, without a stage
// fade, since the path fade covers the change.
void CleanModule::startDelayedPath() noexcept
{
    gate.setLive (false);
    for (int index = 0; index < numStages; ++index)
    {
        const auto stage = (Stage) index;
        auto& stageSwitch = stageSwitches[(size_t) index];
        resetStage (stage);
        stageDelays[(size_t) index].clear();
        stageSwitch.engaged = isEnabled (stage);
        stageSwitch.fadingIn = false;
        stageSwitch.fade.finish();
        // Marked kept so the next switchStages does not reset these fresh lines again.
        stageSwitch.lineKept = true;
    }
}

void CleanModule::endDelayedPath() noexcept
{
    for (auto& stageSwitch : stageSwitches)
    {
        stageSwitch.engaged = stageSwitch.lineKept = false;
        stageSwitch.fade.finish();
    }

    setGateOnTime();
    // In LIVE the gate comes back in over the signal that passed on time, as
    // from a kept line: it needs none without look-ahead.
    stageSwitches[gateStage].lineKept = on;
}

// Only a gate that still has look-ahead is switched to LIVE; its delta ring held the delta delayed
// by that look-ahead, so it restarts empty.
void CleanModule::setGateOnTime() noexcept
{
    if (gate.getLatencySamples() != 0)
    {
        gate.setLive (true);
        clearDeltaRing (gateDeltaStage);
    }
}

// Returns true when the buffer was replaced by the delta or by silence for audition, false when it
// holds the processed signal.
bool CleanModule::process (juce::AudioBuffer<float>& buffer)
{
    const int numSamples = buffer.getNumSamples();
    const int channels = buffer.getNumChannels();

    followAlignment();
    const bool changingPath = alignmentFade.isActive();
    // During a path fade in either direction the delayed path runs, so both sides exist to blend.
    const bool delayedPath = delayedAlignment || changingPath;

    // A stage switch met while Clean changes path waits for its end.
    if (! changingPath)
        switchStages();

    const bool anyStage = gateOn || deroomOn || denoiseOn || declickOn || debreathOn;
    const bool active = on && anyStage;
    const bool anyRunning = std::any_of (stageSwitches.begin(), stageSwitches.end(), [] (const StageSwitch& s) { return s.runs(); });
    // The delta is collected only if the prepared buffers hold the whole block; a larger block
    // runs with no delta at all.
    const bool collect = (auditionDelta || (on && anyRunning)) && deltaBuffer.getNumSamples() >= numSamples;

    if (collect)
    {
        for (int c = 0; c < std::min (channels, deltaBuffer.getNumChannels()); ++c)
            deltaBuffer.clear (c, 0, numSamples);

        for (int c = 0; c < std::min (channels, dryBuffer.getNumChannels()); ++c)
        {
            // A buffer flagged as cleared is taken as silence instead of being copied.
            if (buffer.hasBeenCleared())
                dryBuffer.clear (c, 0, numSamples);
            else
                dryBuffer.copyFrom (c, 0, buffer, c, 0, numSamples);
        }
    }

    // A null pointer tells each stage not to record what it removes.
    CleanDeltaBuffer* deltaPointer = collect ? &deltaBuffer : nullptr;
    deClicker.delta = deltaPointer;
    gate.delta = deltaPointer;
    attachDeltaToAnalysisStages (deltaPointer);

    juce::dsp::AudioBlock<float> block (buffer.getArrayOfWritePointers(), (size_t) channels, 0, (size_t) numSamples);

    // Meters are read before the stages run, so they show the state left by the previous block.
    updateMeters (block);

    if (on || delayedPath)
    {
        // The on-time side is kept before any stage changes the buffer.
        if (changingPath)
            keepOnTimeSide (buffer, collect);

        // What enters the delayed path fades in with it, so that it leaves the
        // stages faded in too, their latency later.
        if (changingPath && delayedAlignment)
            alignmentFade.scaleByWeights (buffer.getArrayOfWritePointers(), channels, numSamples);

        runStages (buffer, block, collect, delayedPath);

        if (changingPath)
        {
            // The fade's weights blend the delayed path's output and delta with the kept on-time
            // side.
            blendWithDelta (alignmentFade, buffer, onTimeSide, onTimeDelta, collect, delayedAlignment);
            if (! delayedAlignment && ! alignmentFade.isActive())
                endDelayedPath();
        }
    }

    // Without an active stage or a collected delta the meter falls towards zero.
    const float target = (active && collect) ? computeActivityTarget (channels, numSamples) : 0.0f;
    // The smoothed 0..1 activity is shown on a 0..24 scale.
    status.cleanActivity = juce::jlimit (0.0f, activityScale, smoothActivity (target, numSamples) * activityScale);

    if (! auditionDelta)
        return false;

    if (on && collect)
    {
        const int deltaChannels = std::min (channels, deltaBuffer.getNumChannels());

        // Channels past the delta buffer's count are silenced, so no unprocessed signal is heard
        // in audition.
        for (int c = 0; c < channels; ++c)
        {
            if (c < deltaChannels)
                buffer.copyFrom (c, 0, deltaBuffer, c, 0, numSamples);
            else
                buffer.clear (c, 0, numSamples);
        }

        return true;
    }

    // Auditioning with Clean off, or without a collected delta, outputs silence.
    buffer.clear();
    return true;
}

void CleanModule::runStages (juce::AudioBuffer<float>& buffer, const juce::dsp::AudioBlock<float>& block, bool collect,
                             bool delayedPath)
{
    // On the delayed path every stage before one delays the signal, acting or not.
    const int upstreamOfDeBreather = deClicker.getLatencySamples() + denoiserLatency();
    // Example: a de-clicker latency of 64 and a denoiser latency of 512 put 576 samples ahead of
    // the de-breather, and 576 plus its own latency ahead of the de-room.
    const int upstreamOfDeRoom = upstreamOfDeBreather + deBreatherLatency();

    runSwitchedStage (declickStage, buffer, block, collect, delayedPath, [this] (const auto& b) { deClicker.process (b); });
    runSwitchedStage (denoiseStage, buffer, block, collect, delayedPath, [this] (const auto& b) { runDenoiser (b); });
    runSwitchedStage (debreathStage, buffer, block, collect, delayedPath, [this, upstreamOfDeBreather] (const auto& b)
    {
        setDeBreatherUpstreamLatency (upstreamOfDeBreather);
        runDeBreather (b);
    });
    runSwitchedStage (deroomStage, buffer, block, collect, delayedPath, [this, upstreamOfDeRoom] (const auto& b)
    {
        setDeRoomUpstreamLatency (upstreamOfDeRoom);
        runDeRoom (b);
    });
    runSwitchedStage (gateStage, buffer, block, collect, delayedPath, [this] (const auto& b) { gate.process (b); });
}

// Order matters: feed an out but armed stage, carry the earlier delta across this stage's latency,
// then delay, or run and optionally blend.
template <typename Run>
void CleanModule::runSwitchedStage (Stage stage, juce::AudioBuffer<float>& buffer, const juce::dsp::AudioBlock<float>& block,
                                    bool collect, bool delayedPath, Run&& run)
{
    auto& stageSwitch = stageSwitches[(size_t) stage];
    const int channels = buffer.getNumChannels();
    const int numSamples = buffer.getNumSamples();
    const int ring = deltaStageOf (stage);
    const int latency = stageLatency (stage);

    // Keeps an out stage's look-ahead filled with real audio so it can come back over a kept line.
    if (! stageSwitch.runs() && armed[(size_t) stage])
        feedStage (stage, block);

    // Out while Clean runs on time: the signal and the delta pass as they are.
    if (! stageSwitch.runs() && ! delayedPath)
    {
        if (ring >= 0)
            deltaRingKept[(size_t) ring] = false;
        return;
    }

    // The delta of the stages before this one crosses its latency either way.
    if (ring >= 0)
    {
        if (collect)
            delayDeltaForStage (ring, latency, channels, numSamples);
        else
            deltaRingKept[(size_t) ring] = false;
    }

    // On the delayed path an out stage still delays the signal by its latency, keeping later
    // stages and the output aligned.
    if (! stageSwitch.runs())
    {
        stageDelays[(size_t) stage].process (buffer.getArrayOfWritePointers(), channels, numSamples, latency);
        return;
    }

    const bool fading = stageSwitch.fade.isActive();
    // Not fading on the delayed path, the input is still written to the stage's plain delay, so a
    // later release reads recent audio from it.
    if (fading)
        keepStageInput (stage, buffer, collect, delayedPath);
    else if (delayedPath)
        stageDelays[(size_t) stage].write (buffer.getArrayOfReadPointers(), channels, numSamples);

    run (block);

    if (fading)
        blendWithDelta (stageSwitch.fade, buffer, stageInput, deltaInput, collect, stageSwitch.fadingIn);
}

// Keeps the stage's input as the other side of its fade: delayed by the stage's latency on the
// delayed path so it lines up with the stage's output, and with the delta as it stood before the
// stage adds to it.
void CleanModule::keepStageInput (Stage stage, const juce::AudioBuffer<float>& buffer, bool collect, bool delayedPath) noexcept
{
    const int channels = std::min (buffer.getNumChannels(), stageInput.getNumChannels());
    const int numSamples = buffer.getNumSamples();
    for (int c = 0; c < channels; ++c)
        stageInput.copyFrom (c, 0, buffer, c, 0, numSamples);

    if (delayedPath)
        stageDelays[(size_t) stage].process (stageInput.getArrayOfWritePointers(), channels, numSamples, stageLatency (stage));

    if (collect)
        for (int c = 0; c < std::min ({ buffer.getNumChannels(), deltaBuffer.getNumChannels(), deltaInput.getNumChannels() }); ++c)
            deltaInput.copyFrom (c, 0, deltaBuffer, c, 0, numSamples);
}

// Example with two channels while collecting: pointers 0 and 1 are the audio, 2 and 3 the delta,
// count 4, which is why prepare sized the pointer arrays at twice the channels.
void CleanModule::blendWithDelta (dspcore::AlignmentFade& fade, juce::AudioBuffer<float>& buffer, juce::AudioBuffer<float>& otherAudio,
                                  juce::AudioBuffer<float>& otherDelta, bool collect, bool intoIsNew) noexcept
{
    // The audio channels, then the delta's, all with the same weights.
    const int channels = buffer.getNumChannels();
    const int audio = std::min (channels, otherAudio.getNumChannels());
    const int deltas = collect ? std::min ({ channels, deltaBuffer.getNumChannels(), otherDelta.getNumChannels() }) : 0;
    const int count = audio + deltas;

    for (int k = 0; k < count; ++k)
    {
        stageSides[(size_t) k] = k < audio ? buffer.getWritePointer (k) : deltaBuffer.getWritePointer (k - audio);
        inputSides[(size_t) k] = k < audio ? otherAudio.getReadPointer (k) : otherDelta.getReadPointer (k - audio);
    }

    fade.blendInto (stageSides.data(), inputSides.data(), count, buffer.getNumSamples(), intoIsNew);
}

// The delta side takes the rest of the gain: with an on-time gain of 0.25 the side is 0.25 of the
// input and its delta 0.75.
void CleanModule::keepOnTimeSide (const juce::AudioBuffer<float>& buffer, bool collect) noexcept
{
    // Leaving LIVE the on-time side is what its gate let through, its delta
    // what the gate held back; leaving POST it is the input itself.
    const float gain = delayedAlignment ? onTimeGain : 1.0f;
    const int numSamples = buffer.getNumSamples();
    for (int c = 0; c < std::min (buffer.getNumChannels(), onTimeSide.getNumChannels()); ++c)
        onTimeSide.copyFromWithRamp (c, 0, buffer.getReadPointer (c), numSamples, gain, gain);

    if (collect)
        for (int c = 0; c < std::min (buffer.getNumChannels(), onTimeDelta.getNumChannels()); ++c)
            onTimeDelta.copyFromWithRamp (c, 0, buffer.getReadPointer (c), numSamples, 1.0f - gain, 1.0f - gain);
}

float CleanModule::computeActivityTarget (int channels, int numSamples) const noexcept
{
    const int m = std::min ({ deltaBuffer.getNumChannels(), dryBuffer.getNumChannels(), channels });
    float peak = 0.0f;
    double sumSquares = 0.0;

    for (int c = 0; c < m; ++c)
    {
        peak = std::max (peak, deltaBuffer.getMagnitude (c, 0, numSamples));
        sumSquares += dspcore::sumOfSquares (dryBuffer.getReadPointer (c), numSamples);
    }

    // At least one channel is counted; an empty block gives a count of zero and an RMS of zero.
    const double count = (double) std::max (m, 1) * (double) numSamples;
    const float rms = count > 0.0 ? (float) std::sqrt (sumSquares / count) : 0.0f;
    const float ratio = juce::jlimit (0.0f, 1.0f, peak / (rms + 1.0e-6f));

    float target = 0.0f;
    if (declickOn) target = std::max (target, juce::jlimit (0.0f, 1.0f, 5.0f * ratio));
    if (deroomOn) target = std::max (target, juce::jlimit (0.0f, 1.0f, 3.2f * ratio));
    if (denoiseOn) target = std::max (target, juce::jlimit (0.0f, 1.0f, 3.5f * ratio));
    if (gateOn) target = std::max (target, juce::jlimit (0.0f, 1.0f, -status.gateReductionDb / 24.0f));
    return target;
}

// A stage with no latency needs no delay and leaves its ring untouched.
void CleanModule::delayDeltaForStage (int stage, int latency, int channels, int numSamples) noexcept
{
    if (latency <= 0)
        return;

    keepDeltaRing (stage);
    const int ringChannels = std::min ({ channels, 2, deltaBuffer.getNumChannels() });
    deltaDelays[(size_t) stage].process (deltaBuffer.getArrayOfWritePointers(), ringChannels, numSamples, latency);
}

float CleanModule::smoothActivity (float target, int numSamples) noexcept
{
    const double rate = sampleRate > 0.0 ? sampleRate : 44100.0;
    const double tau = target > activity ? activityRiseSeconds : activityFallSeconds;
    // One step per block: the pole at the rate of blocks.
    const float k = (float) dspcore::poleForTime (tau, rate / (double) std::max (numSamples, 1));
    activity = (activity - target) * k + target;
    return activity;
}

void CleanModule::updateMeters (const juce::dsp::AudioBlock<float>& block) noexcept
{
    // With Clean off, every meter resets except activity, which process still smooths down towards
    // zero.
    if (! on)
    {
        const float keptActivity = status.cleanActivity;
        status = {};
        status.cleanActivity = keptActivity;
        return;
    }

    status.clickActivity = 0.0f;
    status.clicksInBlock = 0;

    // An empty block leaves the other meters at their previous values.
    if (block.getNumChannels() == 0 || block.getNumSamples() == 0)
        return;

    status.gateReductionDb = gate.getReductionDb();
    status.gateGain = gate.getGain();
    status.denoiseReductionDb = denoiseOn ? denoiserReductionDb() : 0.0f;
    status.deroomReductionDb = deroomOn ? deRoomReductionDb() : 0.0f;
    status.debreathReductionDb = debreathOn ? deBreatherDepthDb() : 0.0f;
    status.debreathMapActive = debreathOn && deBreatherMapActive();
    status.debreathPosition = deBreatherBlockPosition();
    status.debreathPeakWeight = deBreatherPeakWeight();

    if (const auto* breath = deBreatherAnalyzer())
    {
        // The acquire load of the state orders the reads of the map that follow it.
        const bool ready = breath->status.state.load (std::memory_order_acquire) == AnalysisStatus::ready;
        status.breathRegionCount = breath->status.found.load (std::memory_order_relaxed);
        const auto map = breath->readMap();
        const bool hasRegions = ready && map && ! map->regions.empty();
        status.breathFirstRegionStart = hasRegions ? map->regions.front().start : -1;
        status.breathLastRegionEnd = hasRegions ? map->regions.back().end : -1;
        status.breathSelfTest = breath->lookupCount.load (std::memory_order_relaxed);
    }

    if (declickOn)
    {
        status.clicksInBlock = deClicker.getClicksInBlock();

        if (status.clicksInBlock > 0)
            status.clickActivity = std::min ((float) status.clicksInBlock / (float) clicksForFullMeter, 1.0f);
    }
}
