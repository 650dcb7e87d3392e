/*
 * Runs the voice chain one block at a time, in this order: mic pre, EQ, an optional level hold,
 * the de-esser and dynamics in either order, then tape. The setters store switches and settings,
 * and process reads them on the next block. Each switchable stage fades through its own ramp
 * value, using the shared dry buffer, so turning a stage on or off is never an instant jump. When
 * the de-esser placement changes, shadow copies of the de-esser, dynamics and makeup keep
 * rendering the old order while placementFade crossfades to the new one. prepare must run before
 * process. Delta listening modes end the block early.
 */
#include "processor/ProcessingChain.h"

#include "dsp/core/OnePole.h"
#include "dsp/core/SumOfSquares.h"
#include "processor/StageRamp.h"

#include <cmath>

// Chain stages take the chain spec, while the effects and the harmony and character matchers take
// the effects spec and its rate. stageDryBuffer holds up to four times the maximum block per
// channel.
void ProcessingChain::prepare (const juce::dsp::ProcessSpec& chainSpec, const juce::dsp::ProcessSpec& fxSpec)
{
    const auto rate = chainSpec.sampleRate;
    const auto block = (int) chainSpec.maximumBlockSize;
    const auto channels = (int) chainSpec.numChannels;
    const auto fxRate = fxSpec.sampleRate;

    micPre.prepare (rate);
    micPreMatcher.reset (rate);
    dynamicsMeters[0] = 0.0f;
    dynamicsMeters[1] = 1.0f;

    eqMatcher.reset (rate);
    eqMatcher.setLimits (9.0f, 24.0f);

    harmonyMatcher.reset (fxRate);
    harmonyMatcher.setLimits (6.0f, 18.0f);
    characterMatcher.reset (fxRate);
    characterMatcher.setLimits (9.0f, 18.0f);

    tapeMatcher.reset (rate);
    tapeMatcher.setLimits (6.0f, 12.0f);
    tapeMatcher.setTimes ((double) 0.9f, 0.5, 2.5);

    stageDryBuffer.setSize (channels, 4 * block, false, false, true);
    stageDryBuffer.clear();
    // One ramp coefficient serves every stage, with an 8 ms time constant. The std::max keeps a
    // zero rate from reaching stepForTime.
    stageRampCoefficient = (float) dspcore::stepForTime (0.008, std::max (rate, 1.0));
    // Every stage ramp starts at zero, so any stage that is on after prepare fades in instead of
    // starting at full level.
    micPreRamp = dynamicsRamp = eqRamp = deEsserRamp = 0.0f;

    deEsser.prepare (chainSpec);
    shadowDeEsser.prepare (chainSpec);
    deEsserSampleRate = rate;
    dynamicsSampleRate = rate;

    dynamics.prepare (chainSpec);
    shadowDynamics.prepare (chainSpec);
    dynamicsMakeup.prepare (rate);
    shadowMakeup.prepare (rate);
    placementFade.prepare (rate, block, channels);
    // Matching previousPlacement to the current placement keeps a stale old order out of any later
    // fade.
    previousPlacement = deEsserPlacement;
    eq.prepare (chainSpec);
    tape.prepare (rate);

    effects.prepare (fxSpec);
}

void ProcessingChain::setLive (bool isLive)
{
    // The live flag also sets the effects' latency to zero in getEffectsLatency.
    live = isLive;
    effects.liveChain = isLive;
    clean.setLive (isLive);
    deEsser.setLiveMode (isLive);
    shadowDeEsser.setLiveMode (isLive);
}

// The block RMS is taken over all channels together, so the divisor is samples times channels;
// std::max keeps a zero-channel buffer from dividing by zero. The one-pole runs at the block rate.
// For example, at 48000 Hz with 480-sample blocks, the pole is computed for 100 updates per
// second, and the result is rms * (1 - a) + a * previous.
float ProcessingChain::smoothedRms (const juce::AudioBuffer<float>& buffer, float previous, double sampleRate, double seconds)
{
    const auto n = buffer.getNumSamples();
    const auto channels = buffer.getNumChannels();
    double sum = 0.0;
    for (int ch = 0; ch < channels; ++ch)
        sum += dspcore::sumOfSquares (buffer.getReadPointer (ch), n);

    const auto rms = std::sqrt (sum / std::max (n * channels, 1));
    const auto a = dspcore::poleForTime (seconds, sampleRate / n);
    return (float) (rms * (1.0 - a) + a * previous);
}

void ProcessingChain::setDeEsserPlacement (int placement) noexcept
{
    // The placement is clamped to the two valid orders first. An unchanged placement returns
    // before a fade starts, so repeated calls with the same value cost nothing.
    placement = juce::jlimit ((int) deEsserBeforeDynamics, (int) deEsserAfterDynamics, placement);
    if (placement == deEsserPlacement)
        return;

    // The forked pair keeps rendering the old order during the change.
    placementFade.start();
    // The shadows take the current states and ramps, so the old order carries on exactly where the
    // real path left off and the crossfade starts without a jump.
    shadowDeEsser.copyStateFrom (deEsser);
    shadowDynamics.copyStateFrom (dynamics);
    shadowMakeup.copyStateFrom (dynamicsMakeup);
    shadowDeEsserRamp = deEsserRamp;
    shadowDynamicsRamp = dynamicsRamp;
    previousPlacement = deEsserPlacement;
    deEsserPlacement = placement;
}

void ProcessingChain::processMicPreStage (juce::AudioBuffer<float>& buffer)
{
    // The matcher measures the block before the preamp and corrects it afterwards. The scopes see
    // the same two points.
    runStageWithRamp (buffer, micPreRamp, micPreOn, stageRampCoefficient, stageDryBuffer, [this] (juce::AudioBuffer<float>& block)
    {
        micPre.pushInputScope (block);
        micPreMatcher.measureInput (block, micPreAutoGain);
        micPre.process (block);
        micPreMatcher.process (block, micPreAutoGain);
        micPre.pushOutputScope (block);
    });
}

void ProcessingChain::processEqStage (juce::AudioBuffer<float>& buffer)
{
    runStageWithRamp (buffer, eqRamp, eqOn, stageRampCoefficient, stageDryBuffer,
                      [this] (juce::AudioBuffer<float>& block) { eq.process (block); });
}

void ProcessingChain::processDeEsserStage (juce::AudioBuffer<float>& buffer, const DynamicsSection& section)
{
    // An inactive de-esser still listens to the signal, and its ramp is set to zero, so a later
    // activation fades in from silence.
    if (! section.deEsser->isActive())
    {
        section.deEsser->listenWhileIdle (juce::dsp::AudioBlock<float> (buffer));
        *section.deEsserRamp = 0.0f;
        return;
    }

    runStageWithRamp (buffer, *section.deEsserRamp, deEsserOn, stageRampCoefficient, stageDryBuffer,
                      [&section] (juce::AudioBuffer<float>& block) { section.deEsser->process (juce::dsp::AudioBlock<float> (block)); });
}

void ProcessingChain::processDynamicsStage (juce::AudioBuffer<float>& buffer, bool targetOn, const DynamicsSection& section)
{
    // With targetOn false, the dynamics keep processing while the ramp fades toward dry, so
    // turning them off does not cut the sound.
    runStageWithRamp (buffer, *section.dynamicsRamp, targetOn, stageRampCoefficient, stageDryBuffer,
                      [this, &section] (juce::AudioBuffer<float>& block)
    {
        section.dynamics->process (juce::dsp::AudioBlock<float> (block));
        // The makeup gain uses the reduction and input level that the dynamics produced for this
        // same block.
        section.makeup->process (block, dynamicsAutoGain, section.dynamics->getAverageReductionOut(),
                                 section.dynamics->getInputLevelOut(), dynamicsMix);
    });
}

bool ProcessingChain::runDynamicsSection (juce::AudioBuffer<float>& buffer, int placement, const DynamicsSection& section,
                                          float hold)
{
    // Dividing by hold reverses the gain that applyLevelHold applied. This is skipped when there
    // was no hold or the buffer is known to be silent.
    auto undoHold = [&]
    {
        if (hold != 1.0f && ! buffer.hasBeenCleared())
            buffer.applyGain (1.0f / hold);
    };

    // The de-esser stays active while it is switched on or while its ramp is still fading out
    // above 1e-4.
    section.deEsser->setActive (*section.deEsserRamp > 1.0e-4f || deEsserOn);
    section.deEsser->setDelta (deEsserDelta);

    if (placement == deEsserBeforeDynamics)
    {
        processDeEsserStage (buffer, section);
        // In delta listening with the de-esser first, the block ends before dynamics. The hold is
        // still undone, so the delta is heard at its true level, and true tells the caller to skip
        // tape.
        if (deEsserOn && deEsserDelta)
        {
            undoHold();
            return true;
        }
    }

    // There are three cases. Dynamics with a working detector fade in. A ramp that has already
    // faded out snaps to zero and skips processing. Anything in between keeps processing while
    // fading out.
    if (dynamicsOn && (peakActive || levelActive))
    {
        processDynamicsStage (buffer, true, section);
    }
    else if (*section.dynamicsRamp <= 1.0e-4f)
    {
        *section.dynamicsRamp = 0.0f;
    }
    else
    {
        processDynamicsStage (buffer, false, section);
    }

    // The EQ's own change of level comes back after dynamics. It is undone
    // whenever it was applied: a hold left over from an EQ that has just gone
    // inactive must not change the level for good.
    undoHold();

    if (placement == deEsserAfterDynamics)
    {
        processDeEsserStage (buffer, section);
        // No undoHold here, because the hold was already reversed above before the de-esser ran.
        if (deEsserOn && deEsserDelta)
            return true;
    }

    return false;
}

void ProcessingChain::processTapeStage (juce::AudioBuffer<float>& buffer)
{
    // When tape is not running, the matcher is reset, so no old level measurement carries over
    // when tape starts again.
    if (tape.isRunning())
    {
        tapeMatcher.measureInput (buffer, tapeAutoGain);
        tape.process (buffer);
        tapeMatcher.process (buffer, tapeAutoGain);
    }
    else
    {
        tapeMatcher.reset();
    }
}

bool ProcessingChain::measureBeforeEq (juce::AudioBuffer<float>& buffer)
{
    // The EQ counts as active while it is on or while its ramp is still fading out.
    const bool eqActive = eqRamp > 1.0e-4f || eqOn;
    if (eqActive)
    {
        // On the first active block after an inactive spell, the cleanup update is forced and the
        // EQ jumps to its current settings, so it does not glide from stale values.
        if (! eq.active)
        {
            eq.forceCleanupUpdate.store (true);
            eq.startAtSettings();
        }
        eq.active = true;
        eqMatcher.measureInput (buffer, eqAutoGain);
        preEqRms = smoothedRms (buffer, preEqRms, dynamicsSampleRate, 0.1);
    }
    else
    {
        eq.active = false;
        eqMatcher.reset();
        // While the EQ is idle, it keeps capturing input for its automatic cleanup.
        eq.captureCleanupAutoInput (buffer);
    }
    return eqActive;
}

float ProcessingChain::applyLevelHold (juce::AudioBuffer<float>& buffer, bool eqActive)
{
    if (eqActive)
        postEqRms = smoothedRms (buffer, postEqRms, dynamicsSampleRate, 0.1);

    // If either RMS is at or below 1e-6 (silence, or not yet measured), no hold is applied. A NaN
    // also fails this test and gives 1.
    if (! (postEqRms > 1.0e-6f && preEqRms > 1.0e-6f))
        return 1.0f;

    // Dynamics meet the pre-EQ level; the hold follows the level ratio with a
    // 250 ms time constant and is left out while it is within 0.005 of 1.
    const auto ratio = juce::jlimit (0.5f, 2.0f, preEqRms / postEqRms);
    // This is a worked example with t = 0.9, a previous hold of 1, preEqRms = 0.2 and postEqRms =
    // 0.1. The ratio is 2, and the hold is 0.1 * 2 + 0.9 * 1 = 1.1, so the block gets 1.1. A ratio
    // of 4 would be clamped to 2.
    const auto t = (float) dspcore::poleForTime (0.25, dynamicsSampleRate / buffer.getNumSamples());
    const auto hold = (1.0f - t) * ratio + t * levelHoldGain;
    levelHoldGain = hold;
    // levelHoldGain keeps following the ratio even when the hold is within 0.005 of 1 and no gain
    // is applied.
    if (! (std::abs (hold - 1.0f) > 0.005f))
        return 1.0f;

    buffer.applyGain (hold);
    return hold;
}

bool ProcessingChain::runDynamicsSections (juce::AudioBuffer<float>& buffer, float hold)
{
    // These point at the live members, so the ramps the section writes are the ones getStageRamp
    // and the meters report.
    const DynamicsSection realSection { &deEsser, &dynamics, &dynamicsMakeup, &deEsserRamp, &dynamicsRamp };

    if (! placementFade.isActive())
        return runDynamicsSection (buffer, deEsserPlacement, realSection, hold);

    const DynamicsSection shadowSection { &shadowDeEsser, &shadowDynamics, &shadowMakeup, &shadowDeEsserRamp, &shadowDynamicsRamp };
    // The old order runs on a copy through the shadows, and the new order runs on the buffer
    // itself before the two are crossfaded. Only the new order's delta result is returned.
    auto& oldPath = placementFade.copyToOldPath (buffer);
    runDynamicsSection (oldPath, previousPlacement, shadowSection, hold);
    const auto deltaEnded = runDynamicsSection (buffer, deEsserPlacement, realSection, hold);
    placementFade.mix (buffer);
    return deltaEnded;
}

void ProcessingChain::updateDynamicsMeters()
{
    // While dynamics are audible, the meters show their outputs. Otherwise they rest at no
    // reduction with the input at -100, and the makeup state is cleared.
    if (dynamicsRamp > 0.0f)
    {
        dynamicsMeters[0] = dynamics.getPeakReductionOut();
        dynamicsMeters[1] = dynamics.getLevelReductionOut();
        dynamicsMeters[2] = dynamics.getInputLevelOut();
        dynamicsMeters[3] = dynamics.getTotalReductionOut();
    }
    else
    {
        dynamicsMeters[0] = 0.0f;
        dynamicsMeters[1] = 0.0f;
        dynamicsMeters[2] = -100.0f;
        dynamicsMeters[3] = 0.0f;
        dynamicsMakeup.reset();
    }
}

void ProcessingChain::process (juce::AudioBuffer<float>& buffer)
{
    // The mic pre matcher is reset only once the stage is off and its ramp has faded out.
    if (! micPreOn && micPreRamp <= 1.0e-4f)
        micPreMatcher.reset();
    processMicPreStage (buffer);

    const bool eqActive = measureBeforeEq (buffer);
    processEqStage (buffer);

    // EQ cleanup delta listening ends the block right after the EQ, skipping auto gain, the level
    // hold, dynamics, meters and tape.
    if (eqCleanupDeltaActive)
    {
        eq.processEqCleanupDelta (buffer);
        return;
    }

    if (eqActive)
        eqMatcher.process (buffer, eqAutoGain);

    const auto hold = applyLevelHold (buffer, eqActive);
    const auto deltaEnded = runDynamicsSections (buffer, hold);
    updateDynamicsMeters();

    // Tape is skipped while a de-esser delta is being heard, so only the removed part reaches the
    // output.
    if (! deltaEnded)
        processTapeStage (buffer);
}

// The effects' latency follows their switches and the harmony's voice
// choices, never a knob: at mix 0, or while the character needs no shifting,
// the effect passes the voice through the delay line that aligns it.
int ProcessingChain::getEffectsLatency() const
{
    if (live)
        return 0;

    // With the master switch off and its ramp at or below 0.0005, no effect contributes latency.
    if (! effects.on && effects.masterRamp <= 0.0005f)
        return 0;

    const auto& h = effects.harmony;
    const bool harmonyRuns = h.on || h.ramp > 0.0005f;
    // Harmony adds shifter latency only when a voice is actually shifted. With both effects
    // running, the result is the sum of both latencies.
    const int harmonyTerm = harmonyRuns && effects.hasShiftedHarmonyVoice() ? effects.harmonyShifterLatency : 0;

    const auto& c = effects.character;
    const bool characterRuns = c.on || c.ramp > 0.0005f;
    const int characterTerm = characterRuns ? effects.vocoderLatency : 0;

    return harmonyTerm + characterTerm;
}

void ProcessingChain::setMicPreParameters (bool on, int type, int mode, float drive, float mix, bool autoGain)
{
    micPreOn = on;
    micPre.setParameters (type, mode, drive, mix);
    micPreAutoGain = autoGain;
}

void ProcessingChain::setDynamicsParameters (bool on, bool autoGain, int style, float peak, float level, float mix,
                                             float peakRatio, float levelRatio, float peakAttackMs, float peakReleaseMs,
                                             float levelAttackMs, float levelReleaseMs, bool peakFirst)
{
    dynamicsOn = on;
    dynamicsAutoGain = autoGain;
    // A peak or level amount at or below 0.001 disables that detector. With both disabled, the
    // chain fades dynamics out even while they are switched on.
    peakActive = peak > 0.001f;
    levelActive = level > 0.001f;
    dynamicsMix = mix;
    dynamics.setParameters (style, peakActive, levelActive, peak, level, mix, peakRatio, levelRatio, peakAttackMs,
                            peakReleaseMs, levelAttackMs, levelReleaseMs, peakFirst);
}

void ProcessingChain::setEqSwitches (bool on, bool autoGain)
{
    eqOn = on;
    eqAutoGain = autoGain;
}

void ProcessingChain::setEqCleanupDelta (bool active)
{
    // The chain and the EQ both keep the flag: the chain uses it to stop the block early, and the
    // EQ uses it to produce the delta.
    eqCleanupDeltaActive = active;
    eq.cleanupDeltaActive = active;
}

void ProcessingChain::setDeEsserParameters (bool on, float amount, float frequency, float width, float sensitivity,
                                            float releaseMs)
{
    deEsserOn = on;
    deEsser.setAmount (amount);
    deEsser.setFrequency (frequency);
    deEsser.setWidth (width);
    deEsser.setSensitivity (sensitivity);
    deEsser.setReleaseMs (releaseMs);
}

// Applies the switch and placement at once, without a crossfade. Any running placement fade is
// cancelled.
void ProcessingChain::applyDeEsserSwitchNow (bool on, int placement)
{
    deEsserOn = on;
    deEsserPlacement = juce::jlimit ((int) deEsserBeforeDynamics, (int) deEsserAfterDynamics, placement);
    placementFade.reset();
    deEsser.setActive (deEsserOn || deEsserRamp > 1.0e-4f);
}

void ProcessingChain::setTapeParameters (bool on, int mode, bool autoGain, float saturation, float push, float tone,
                                         float bias, float bump, float vibe, float wow)
{
    tapeOn = on;
    tapeMode = mode;
    tapeAutoGain = autoGain;
    tape.setParameters (on, mode, saturation, push, tone, bias, bump, vibe, wow);
}

// The three values live in a member array, so the returned pointer stays usable until the next
// call overwrites it.
const float* ProcessingChain::snapshotDeEsserMeters()
{
    deEsserMeterSnapshot[0] = deEsser.getReductionOut();
    deEsserMeterSnapshot[1] = deEsser.getDetectorOut();
    deEsserMeterSnapshot[2] = deEsser.getSplitOut();
    return deEsserMeterSnapshot;
}

int ProcessingChain::getDeEsserLatency() const
{
    // Lookahead counts toward latency only while the de-esser is active.
    return deEsser.isActive() ? deEsser.getLookAheadInUse() : 0;
}

float ProcessingChain::getStageRamp (Stage stage) const noexcept
{
    switch (stage)
    {
        case Stage::micPre: return micPreRamp;
        case Stage::eq: return eqRamp;
        case Stage::deEsser: return deEsserRamp;
        case Stage::dynamics: return dynamicsRamp;
    }
    // Returned only for a value outside the four listed stages.
    return 0.0f;
}

void ProcessingChain::setDelayParameters (bool on, int mode, bool sync, float timeMs, int division, float feedback,
                                          float tone, float saturation, float duck, float width, float mix)
{
    auto& d = effects.delay;
    d.on = on;
    d.sync = sync;
    // Every value is clamped here. For example, a time of 5000 ms becomes 2000, and feedback never
    // exceeds 0.95.
    d.mode = juce::jlimit (0, 3, mode);
    d.timeMs = juce::jlimit (1.0f, 2000.0f, timeMs);
    d.division = juce::jlimit (0, 5, division);
    d.feedback = juce::jlimit (0.0f, 0.95f, feedback);
    d.tone = juce::jlimit (0.0f, 1.0f, tone);
    d.saturation = juce::jlimit (0.0f, 1.0f, saturation);
    d.duck = juce::jlimit (0.0f, 1.0f, duck);
    d.width = juce::jlimit (0.0f, 1.0f, width);
    d.mix = juce::jlimit (0.0f, 1.0f, mix);
}

void ProcessingChain::setReverbParameters (bool on, int mode, float size, float predelayMs, float tone, float saturation,
                                           float duck, float width, float mix)
{
    auto& r = effects.reverb;
    r.on = on;
    r.mode = juce::jlimit (0, 3, mode);
    r.size = juce::jlimit (0.0f, 1.0f, size);
    // Predelay is limited to 0 to 150 ms, and every other amount to 0 to 1.
    r.predelayMs = juce::jlimit (0.0f, 150.0f, predelayMs);
    r.tone = juce::jlimit (0.0f, 1.0f, tone);
    r.saturation = juce::jlimit (0.0f, 1.0f, saturation);
    r.duck = juce::jlimit (0.0f, 1.0f, duck);
    r.width = juce::jlimit (0.0f, 1.0f, width);
    r.mix = juce::jlimit (0.0f, 1.0f, mix);
}
