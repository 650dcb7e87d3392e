/*
 * Runs the effects section block by block. process checks the FX-master switch and whether any
 * stage is on or still fading. It then passes the buffer through harmony, character, delay and
 * reverb in that order, each through processStage, which keeps the stage's input in stageDry and
 * blends by the stage's ramp. fxDry keeps the block from before all stages, so the master ramp can
 * blend the whole chain against it. prepare must size every scratch buffer and delay line first: a
 * block larger than those buffers is left unprocessed. A stage or master that has faded out while
 * switched off has its state reset.
 */
#include "effects/EffectsCore.h"
#include "dsp/core/OnePole.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace
{
// Ramp level at or below which a switched-off stage, or the master, counts as silent and gets
// cleared.
constexpr float deadRamp = 5.0e-4f;

bool effectsDebugEnabled()
{
    // The environment is read once, on the first call, and only the exact value "1" turns logging
    // on.
    static const bool enabled = [] {
        const auto* value = std::getenv ("KD_FX_DEBUG");
        return value != nullptr && std::strcmp (value, "1") == 0;
    }();
    return enabled;
}

// Shared by every core in the process, like the line it paces.
int fxDebugCounter = 0;
} // namespace

void EffectsCore::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate;
    // Zero channels or a zero block size is raised to 1, so no buffer is sized to zero.
    const auto channels = (int) std::max (spec.numChannels, 1u);
    const auto block = (int) std::max (spec.maximumBlockSize, 1u);

    stageDry.setSize (channels, block, false, false, true);
    stageDry.clear();
    fxDry.setSize (channels, block, false, false, true);
    fxDry.clear();
    effectScratch.setSize (4, 4 * block, false, false, true);
    effectScratch.clear();
    alignScratch.setSize (2, block, false, false, true);
    alignScratch.clear();

    // The lines hold 2 seconds, while getDelayTargetSamples caps the target at 1.9 seconds,
    // leaving room for the LFO swing added to the smoothed delay.
    const auto maxDelay = (int) std::ceil (2.0 * sampleRate);
    // At most two lines; processDelay does nothing for a block with more channels than lines.
    delayState.lineCount = std::min (channels, 2);
    for (int ch = 0; ch < delayState.lineCount; ++ch)
    {
        delayState.lines[(size_t) ch].setMaximumDelayInSamples (maxDelay);
        delayState.lines[(size_t) ch].prepare ({ sampleRate, spec.maximumBlockSize, 1 });
    }
    for (auto* glide : { &delayState.feedback, &delayState.tone, &delayState.saturation, &delayState.duck, &delayState.width,
                         &reverbState.size, &reverbState.tone, &reverbState.saturation, &reverbState.duck,
                         &reverbState.width, &reverbState.mix })
        glide->setLength (settingGlideSeconds, sampleRate);

    reverbState.tank.setSampleRate (sampleRate);
    // 0.2 s of pre-delay but never under 1024 samples: at 44100 Hz, lround(8820.0) gives 8820.
    const auto ringLength = std::max (1024, (int) std::lround (0.2 * sampleRate));
    for (auto& channel : reverbState.channels)
        channel.preDelayRing.assign ((size_t) ringLength, 0.0f);

    prepareHarmony (channels, block);
    prepareCharacter (channels, block);
    resetDelay();
    resetReverb();
    // Mixes start at their targets, so the first block does not sweep up from 0.
    delayState.smoothedMix = delay.mix;
    reverbState.smoothedMix = reverb.mix;
    character.smoothedMix = character.mix;
    // Stages start silent and fade in, unless settleStagesThatAreOn raises their ramps on the
    // first block.
    harmony.ramp = character.ramp = delay.ramp = reverb.ramp = 0.0f;
    firstBlockSincePrepare = true;
}

void EffectsCore::reset()
{
    // Leaves masterRamp alone; process sets it to 0 itself after calling this.
    resetHarmony();
    resetCharacter();
    resetDelay();
    resetReverb();
    harmony.ramp = character.ramp = delay.ramp = reverb.ramp = 0.0f;
}

float EffectsCore::smoothingStep (double seconds) const noexcept
{
    return (float) dspcore::stepForTime (seconds, sampleRate);
}

void EffectsCore::copyForBlend (const juce::AudioBuffer<float>& from, juce::AudioBuffer<float>& to)
{
    // A cleared source only clears the destination. Otherwise every source channel is copied in
    // full, so callers check that the destination is at least that large.
    if (from.hasBeenCleared())
    {
        if (! to.hasBeenCleared())
            to.clear();
        return;
    }

    for (int ch = 0; ch < from.getNumChannels(); ++ch)
        to.copyFrom (ch, 0, from, ch, 0, from.getNumSamples());
}

void EffectsCore::copyToAlignScratch (const juce::AudioBuffer<float>& buffer, int channels) noexcept
{
    for (int ch = 0; ch < channels; ++ch)
        alignScratch.copyFrom (ch, 0, buffer, ch, 0, buffer.getNumSamples());
}

void EffectsCore::blendAlignments (dspcore::AlignmentFade& fade, juce::AudioBuffer<float>& buffer, int channels,
                                   bool inPlaceIsNew) noexcept
{
    fade.blendInto (buffer.getArrayOfWritePointers(), alignScratch.getArrayOfReadPointers(), channels, buffer.getNumSamples(),
                    inPlaceIsNew);
}

void EffectsCore::process (juce::AudioBuffer<float>& buffer)
{
    const auto channels = buffer.getNumChannels();
    const auto length = buffer.getNumSamples();
    if (channels < 1 || length < 1)
        return;

    writeDebugLine();

    // std::exchange reads and clears the flag, so settling happens only on the first block after
    // prepare.
    if (std::exchange (firstBlockSincePrepare, false))
        settleStagesThatAreOn();

    // A stage counts as active while it is on or while its ramp is still above deadRamp.
    const bool anyActive = harmony.on || character.on || delay.on || reverb.on || harmony.ramp > deadRamp
                           || character.ramp > deadRamp || delay.ramp > deadRamp || reverb.ramp > deadRamp;
    const float target = on && anyActive ? 1.0f : 0.0f;

    // Bypassed when the target is 0 and either nothing is active or the master has already faded
    // out; lingering stage state is reset then.
    if (target == 0.0f && (! anyActive || masterRamp <= deadRamp))
    {
        if (anyActive)
            reset();
        masterRamp = 0.0f;
        return;
    }

    // Only a master already at 1 (within 0.001) with target 1 skips the dry copy and the blend.
    const bool needBlend = std::abs (masterRamp - target) > 0.001f || target < 0.999f;
    if (needBlend)
    {
        // With no room for the dry copy, the block passes through untouched.
        if (fxDry.getNumChannels() < channels || fxDry.getNumSamples() < length)
            return;
        copyForBlend (buffer, fxDry);
    }

    processStage (buffer, harmony.on, harmony.ramp, &EffectsCore::processMatchedHarmony, &EffectsCore::resetHarmony);
    processStage (buffer, character.on, character.ramp, &EffectsCore::processCharacterMatched, &EffectsCore::resetCharacter);
    processStage (buffer, delay.on, delay.ramp, &EffectsCore::processDelay, &EffectsCore::resetDelay);
    processStage (buffer, reverb.on, reverb.ramp, &EffectsCore::processReverb, &EffectsCore::resetReverb);

    if (! needBlend)
    {
        masterRamp = target;
        return;
    }

    // Each sample moves masterRamp a one-pole step towards target. Output is dry + (processed -
    // dry) * w: dry 0.4, processed 0.8, w 0.25 gives 0.5.
    const auto step = smoothingStep (0.008);
    for (int i = 0; i < length; ++i)
    {
        masterRamp += (target - masterRamp) * step;
        const auto w = juce::jlimit (0.0f, 1.0f, masterRamp);
        for (int ch = 0; ch < channels; ++ch)
        {
            const auto dry = fxDry.getSample (ch, i);
            buffer.setSample (ch, i, dry + (buffer.getSample (ch, i) - dry) * w);
        }
    }

    // Once the fade-out ends, all stages are reset so they restart clean.
    if (target == 0.0f && masterRamp <= deadRamp)
    {
        reset();
        masterRamp = 0.0f;
    }
}

// Harmony and the character switched on when the chain is prepared start in
// their own alignment, as if they had always been on: ramps rising from 0
// would blend the on-time voice with the late one, an early copy of the voice
// before the reported latency. The other effects add no latency and fade in.
void EffectsCore::settleStagesThatAreOn() noexcept
{
    // Only on a non-live chain with the master on. masterRamp goes to 1 as well, so the master
    // blend does not mix the late voice with the on-time dry block.
    if (liveChain || ! on || ! (harmony.on || character.on))
        return;

    masterRamp = 1.0f;
    if (harmony.on)
        harmony.ramp = 1.0f;
    if (character.on)
        character.ramp = 1.0f;
}

void EffectsCore::processStage (juce::AudioBuffer<float>& buffer, bool stageOn, float& ramp, StageProcess run,
                                StageReset clear)
{
    // An off, faded-out stage is skipped entirely.
    if (! stageOn && ramp <= deadRamp)
    {
        ramp = 0.0f;
        return;
    }

    const auto channels = buffer.getNumChannels();
    const auto length = buffer.getNumSamples();
    // Too small a stageDry skips the stage for this block.
    if (stageDry.getNumChannels() < channels || stageDry.getNumSamples() < length)
        return;

    // The stage keeps running while it fades out, so its output ramps down rather than cutting
    // off.
    copyForBlend (buffer, stageDry);
    (this->*run) (buffer);

    const float target = stageOn ? 1.0f : 0.0f;
    if (std::abs (ramp - target) > 0.001f || target < 0.999f)
    {
        const auto step = smoothingStep (0.014);
        for (int i = 0; i < length; ++i)
        {
            ramp += (target - ramp) * step;
            const auto w = juce::jlimit (0.0f, 1.0f, ramp);
            for (int ch = 0; ch < channels; ++ch)
            {
                const auto dry = stageDry.getSample (ch, i);
                buffer.setSample (ch, i, dry + (buffer.getSample (ch, i) - dry) * w);
            }
        }
    }
    else
    {
        ramp = target;
    }

    // State is cleared only after the fade has fully ended.
    if (! stageOn && ramp <= deadRamp)
    {
        (this->*clear)();
        ramp = 0.0f;
    }
}

void EffectsCore::writeDebugLine()
{
    // The shared counter advances only while debugging is on, once per call from any core. A line
    // is printed on counts 0, 200, 400 and so on.
    if (! effectsDebugEnabled() || (fxDebugCounter++ % 200) != 0)
        return;

    std::fprintf (stderr, "[fx] core=%p live=%d fxOn=%d charOn=%d pitch=%.1f mix=%.2f body=%.2f wetSm=%.3f\n",
                  static_cast<const void*> (this), liveChain ? 1 : 0, on ? 1 : 0, character.on ? 1 : 0,
                  (double) character.pitch, (double) character.mix, (double) character.monster, (double) masterRamp);
}
