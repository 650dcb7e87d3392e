#include "effects/EffectsCore.h"
#include "dsp/core/Constants.h"
#include "dsp/core/OnePole.h"
#include "dsp/core/Tanh.h"

#include <algorithm>
#include <cmath>

// The character effect: formant shift (with the body bias), transposition by
// up to an octave either way, a sub-octave sine that follows the voice, drive
// and a low-end tilt, mixed against the dry voice with an equal-power law.
// Shifting runs the grain path and the vocoder pitch shifter side by side; the
// vocoder is crossfaded in for deep downward shifts. The whole output, wet and
// dry, comes out late by the vocoder latency whatever the settings, so that
// no knob moves the voice in time: while nothing needs shifting, or the mix is
// at 0, the output is the dry voice through its delay line, with the sub when
// it sounds. Only the POST chain runs it.

namespace
{
constexpr float subLevel = 0.34f;

struct CharacterBlock
{
    float body, pitch, sub, drive, formant;
};
} // namespace

float EffectsCore::characterFormantFactor() const noexcept
{
    const auto b = juce::jlimit (-1.0f, 1.0f, character.monster);
    const auto u = std::pow (1.5f, character.shift) * (1.0f - 0.12f * std::max (b, 0.0f)) * (1.0f + 0.12f * std::max (-b, 0.0f));
    return juce::jlimit (0.65f, 1.65f, u);
}

float EffectsCore::characterMixStep() const noexcept
{
    return (float) dspcore::stepForTime (0.035, std::max (sampleRate, 8000.0));
}

bool EffectsCore::isCharacterFullPath() const noexcept
{
    return std::abs (juce::jlimit (-12.0f, 12.0f, character.pitch)) > 0.1f || std::abs (characterFormantFactor() - 1.0f) > 0.01f
           || juce::jlimit (0.0f, 1.0f, character.drive) > 0.01f;
}

void EffectsCore::processCharacterMatched (juce::AudioBuffer<float>& buffer)
{
    characterAutoGain.measureInput (buffer, true, getCharacterLatency());
    processCharacter (buffer);
    characterAutoGain.process (buffer, true);
}

void EffectsCore::processCharacter (juce::AudioBuffer<float>& buffer)
{
    const auto channels = std::min (buffer.getNumChannels(), 2);
    const auto length = buffer.getNumSamples();
    if (liveChain || channels < 1 || length + 4 > effectScratch.getNumSamples())
        return;

    auto& state = characterState;
    followCharacterSettings();
    const bool audible = std::max (character.smoothedMix, character.mix) > 0.001f;
    const bool shifting = audible && isCharacterFullPath();
    const bool subOn = audible && std::max (state.sub.getCurrent(), state.sub.getTarget()) > 0.001f;

    chooseCharacterRendering (shifting);

    // The shifting path renders in place, against the late dry voice it takes
    // from alignScratch; without it the late dry voice, with the sub, is the
    // output. While the rendering changes both are made, the late dry one in
    // alignScratch, and blended.
    const bool fading = state.fade.isActive();
    const bool runShifting = state.shifting || fading;
    if (runShifting)
        copyToAlignScratch (buffer, channels);
    auto* const* lateDry = runShifting ? alignScratch.getArrayOfWritePointers() : buffer.getArrayOfWritePointers();
    state.dryDelay.process (lateDry, channels, length, vocoderLatency);

    if (runShifting)
    {
        const bool fadingShifting = fading && ! state.shifting;
        auto& mixState = fadingShifting ? state.fadingMix : character.smoothedMix;
        processCharacterFull (buffer, channels, lateDry, fadingShifting, mixState, state.wetWarmup > 0 ? 0.0f : character.mix);
    }

    if ((! state.shifting || fading) && subOn)
    {
        const bool fadingDry = fading && state.shifting;
        addCharacterSub (lateDry, channels, length, fadingDry, fadingDry ? state.fadingMix : character.smoothedMix);
    }

    if (fading)
        blendAlignments (state.fade, buffer, channels, state.shifting);

    state.sub.advance (length);
    state.drive.advance (length);
    state.body.advance (length);
    state.wetWarmup = std::max (0, state.wetWarmup - length);
}

// The first block after a reset takes the rendering its settings ask for; a
// later change of rendering waits for a running fade to end.
void EffectsCore::chooseCharacterRendering (bool shifting) noexcept
{
    auto& state = characterState;
    if (state.fresh)
    {
        state.fresh = false;
        state.shifting = shifting;
        if (shifting)
        {
            clearCharacterRings();
            worldShifter->requestReset();
        }
    }
    else if (shifting != state.shifting && ! state.fade.isActive())
    {
        switchCharacterRendering (shifting);
    }
}

void EffectsCore::followCharacterSettings() noexcept
{
    auto& state = characterState;
    const GlidedField<Character> glided[] { { &Character::sub, state.sub }, { &Character::drive, state.drive },
                                            { &Character::monster, state.body } };
    followSettings (character, glided, state.fresh);
}

// The shifting path switches in or out: the output crossfades from one
// rendering to the other, both late by the vocoder latency. The side faded
// out keeps its own smoothed mix and sub generator for the fade. A shifting
// path that starts again begins from silence and lets its wet voice in only
// once the pitch engines give it from the new audio; until then it is the
// late dry voice.
void EffectsCore::switchCharacterRendering (bool shifting) noexcept
{
    auto& state = characterState;
    state.shifting = shifting;
    state.fade.start();
    state.fadingMix = character.smoothedMix;
    for (auto& channel : state.channels)
        channel.fadingSub = channel.sub;

    if (! shifting)
        return;

    state.grainDelay.clear();
    state.shifter.reset();
    state.tracker.reset();
    worldShifter->requestReset();
    state.wetWarmup = vocoderLatency + state.shifter.getLatency();
    character.smoothedMix = 0.0f;
}

// The sub-octave on the late dry voice: 0.34 x sub x the sub sine x the smoothed mix.
void EffectsCore::addCharacterSub (float* const* data, int channels, int length, bool fadingSide, float& mixState)
{
    const auto mixStep = characterMixStep();
    float firstChannelMix = mixState;

    for (int ch = 0; ch < channels; ++ch)
    {
        auto& sub = fadingSide ? characterState.channels[(size_t) ch].fadingSub : characterState.channels[(size_t) ch].sub;
        auto subGlide = characterState.sub;
        auto level = subLevel * subGlide.getCurrent();
        auto mix = mixState;
        auto* x = data[ch];
        for (int i = 0; i < length; ++i)
        {
            const auto y = characterSubSample (x[i], sub);
            mix += (character.mix - mix) * mixStep;
            if (subGlide.isGliding())
                level = subLevel * subGlide.next();
            x[i] += level * y * mix;
        }
        if (ch == 0)
            firstChannelMix = mix;
    }
    mixState = firstChannelMix;
}

void EffectsCore::processCharacterFull (juce::AudioBuffer<float>& buffer, int channels, const float* const* lateDry,
                                        bool fadingSide, float& mixState, float mixTarget)
{
    const auto length = buffer.getNumSamples();
    shiftCharacterVoice (buffer, length);

    float firstChannelMix = mixState;
    for (int ch = 0; ch < channels; ++ch)
    {
        auto mix = mixState;
        mixCharacterChannel (buffer, ch, lateDry[ch], fadingSide, mix, mixTarget);
        if (ch == 0)
            firstChannelMix = mix;
    }
    mixState = firstChannelMix;
}

// Leaves the wet mono voice in scratch channel 1: the grain path (aligned to
// the vocoder latency) blended with the vocoder output.
void EffectsCore::shiftCharacterVoice (juce::AudioBuffer<float>& buffer, int length)
{
    const auto pitch = juce::jlimit (-12.0f, 12.0f, character.pitch);
    const auto ratio = std::pow (2.0f, pitch / 12.0f);
    const auto formant = characterFormantFactor();
    auto* grain = effectScratch.getWritePointer (0);
    auto* world = effectScratch.getWritePointer (1);

    for (int i = 0; i < length; ++i)
    {
        auto m = buffer.getSample (0, i);
        if (buffer.getNumChannels() >= 2)
            m = 0.5f * (m + buffer.getSample (1, i));
        grain[i] = world[i] = m;
    }

    // Grain path, guided by its own pitch tracker; a period outside the
    // shifter's range leaves its last hint in place.
    auto& shifter = characterState.shifter;
    const auto period = characterState.tracker.process (grain, length);
    if ((float) shifter.getMinPeriod() < period && period < (float) shifter.getMaxPeriod())
        shifter.periodHint = period;
    shifter.ratio = juce::jlimit (0.5f, 2.0f, ratio);
    shifter.formant = juce::jlimit (0.5f, 2.0f, formant);
    shifter.process (grain, length);
    const int grainLatency = shifter.getLatency();

    auto& state = characterState;
    float* const grainChannel[] { grain };
    state.grainDelay.process (grainChannel, 1, length, std::max (vocoderLatency - grainLatency, 0));

    worldShifter->setVoiceRatios (0, juce::jlimit (0.25f, 4.0f, ratio), juce::jlimit (0.5f, 2.0f, formant));
    float* worldOutputs[] { world };
    worldShifter->exchangeAudio (world, worldOutputs, length);

    // The blend takes one step per block; while it moves, the block walks
    // from the last block's blend to the new one sample by sample.
    const auto blockRate = std::max (sampleRate, 8000.0) / length;
    const auto target = juce::jlimit (0.0f, 1.0f, (-pitch - 9.1f) / 0.8f);
    const auto blendFrom = state.worldBlend;
    state.worldBlend += (target - state.worldBlend) * (float) dspcore::stepForTime (0.03, blockRate);
    if (state.worldBlend == blendFrom)
    {
        for (int i = 0; i < length; ++i)
            world[i] = (1.0f - state.worldBlend) * grain[i] + state.worldBlend * world[i];
        return;
    }

    const auto blendStep = (state.worldBlend - blendFrom) / (float) length;
    for (int i = 0; i < length; ++i)
    {
        const auto blend = blendFrom + blendStep * (float) (i + 1);
        world[i] = (1.0f - blend) * grain[i] + blend * world[i];
    }
}

// The drive's saturation on one channel's wet voice, with the drive per
// sample while it glides.
void EffectsCore::driveCharacterVoice (float* wet, int length) const noexcept
{
    auto drive = characterState.drive;
    if (std::max (drive.getCurrent(), drive.getTarget()) <= 0.001f)
        return;

    if (! drive.isGliding())
    {
        const auto amount = drive.getCurrent();
        const auto gain = 1.0f + 3.5f * amount;
        for (int i = 0; i < length; ++i)
        {
            const auto x = wet[i];
            wet[i] = ((dspcore::fastTanh (x * gain) / gain - x) * 0.62f * amount + x) * (1.0f + 0.22f * amount);
        }
        return;
    }

    for (int i = 0; i < length; ++i)
    {
        const auto amount = drive.next();
        const auto gain = 1.0f + 3.5f * amount;
        const auto x = wet[i];
        wet[i] = ((dspcore::fastTanh (x * gain) / gain - x) * 0.62f * amount + x) * (1.0f + 0.22f * amount);
    }
}

// One channel of the full path: drive, body tilt and sub on the wet voice,
// then the equal-power mix against the late dry voice.
void EffectsCore::mixCharacterChannel (juce::AudioBuffer<float>& buffer, int ch, const float* lateDry, bool fadingSide,
                                       float& mixState, float mixTarget)
{
    auto& state = characterState.channels[(size_t) ch];
    const auto length = buffer.getNumSamples();
    auto* wet = effectScratch.getWritePointer (2 + ch);
    std::copy (effectScratch.getReadPointer (1), effectScratch.getReadPointer (1) + length, wet);
    driveCharacterVoice (wet, length);

    // The body's tilt and the sub's level follow their glides per sample.
    const auto tiltFor = [] (float b) { return 0.18f * std::max (b, 0.0f) - 0.15f * std::max (-b, 0.0f); };
    auto body = characterState.body;
    auto tilt = tiltFor (body.getCurrent());
    auto subGlide = characterState.sub;
    auto sub = subGlide.getCurrent();
    const bool subOn = std::max (sub, subGlide.getTarget()) > 0.001f;
    auto& subState = fadingSide ? state.fadingSub : state.sub;

    const auto bodyStep = (float) dspcore::stepForFrequency (260.0, std::max (sampleRate, 8000.0));
    const auto mixStep = characterMixStep();
    auto* data = buffer.getWritePointer (ch);

    for (int i = 0; i < length; ++i)
    {
        const auto dry = lateDry[i];
        if (body.isGliding())
            tilt = tiltFor (body.next());
        if (subGlide.isGliding())
            sub = subGlide.next();

        state.bodyLowPass += (wet[i] - state.bodyLowPass) * bodyStep;
        auto q = wet[i] + tilt * state.bodyLowPass;
        if (subOn)
            q += subLevel * sub * characterSubSample (dry, subState);
        q = std::isfinite (q) ? juce::jlimit (-1.25f, 1.25f, q) : 0.0f;

        mixState += (mixTarget - mixState) * mixStep;
        const auto angle = juce::jlimit (0.0f, 1.0f, mixState) * dspcore::pi<float> * 0.5f;
        data[i] = std::sin (angle) * q + std::cos (angle) * dry;
    }
}

// A sine an octave below the voice: each upward zero crossing of the
// low-passed voice (with hysteresis) measures the period, and the sine's phase
// step follows half that frequency.
float EffectsCore::characterSubSample (float x, SubOctave& s) const noexcept
{
    s.lowPass += (x - s.lowPass) * characterState.subLowPassStep;
    const auto a = std::abs (s.lowPass);
    ++s.counter;
    const auto threshold = std::max (0.0008f * std::sqrt (a), 0.00025f);

    if (s.previous < -threshold && s.lowPass >= threshold)
    {
        auto lo = (int) (sampleRate / 900.0);
        if (lo < 13)
            lo = 12;
        const auto hi = (int) (sampleRate / 45.0);
        if (s.counter >= lo && s.counter <= std::max (lo + 1, hi))
        {
            const auto increment = dspcore::pi<float> / (float) s.counter;
            s.increment = s.increment <= 0.0f ? increment : s.increment + 0.18f * (increment - s.increment);
        }
        s.counter = 0;
    }

    s.previous = s.lowPass;
    if (s.increment <= 0.0f)
        s.increment = dspcore::pi<float> / std::max ((float) (sampleRate / 120.0), 1.0f);

    s.phase += s.increment;
    if (s.phase >= dspcore::twoPi<float>)
        s.phase -= dspcore::twoPi<float>;
    s.output += (0.42f * dspcore::fastTanh (2.4f * a) * std::sin (s.phase) - s.output) * characterState.subSmoothingStep;
    return s.output;
}

void EffectsCore::clearCharacterRings() noexcept
{
    auto& state = characterState;
    state.grainDelay.clear();
    state.dryDelay.clear();
}

void EffectsCore::resetCharacter()
{
    worldShifter->requestReset();
    clearCharacterState();
}

void EffectsCore::clearCharacterState() noexcept
{
    characterAutoGain.reset();
    characterState.shifter.reset();
    characterState.tracker.reset();
    clearCharacterRings();
    for (auto& channel : characterState.channels)
    {
        channel.sub = channel.fadingSub = {};
        channel.bodyLowPass = 0.0f;
    }
    characterState.fresh = true;
    characterState.fade.finish();
    characterState.wetWarmup = 0;
}

void EffectsCore::prepareCharacter (int channels, int maximumBlock)
{
    worldShifter->prepare (sampleRate);
    vocoderLatency = worldShifter->getLatency();
    characterAutoGain.reset (sampleRate);
    characterAutoGain.setLimits (9.0f, 18.0f);
    characterAutoGain.prepareInputDelay (channels, vocoderLatency, maximumBlock);

    characterState.tracker.prepare (sampleRate);
    characterState.shifter.prepare (sampleRate);
    const int grainLatency = characterState.shifter.getLatency();
    characterState.grainDelay.prepare (1, std::max (0, vocoderLatency - grainLatency), maximumBlock);
    characterState.dryDelay.prepare (2, vocoderLatency, maximumBlock);
    characterState.shifting = false;
    characterState.fade.setLength (alignmentFadeSeconds, sampleRate);
    for (auto* glide : { &characterState.sub, &characterState.drive, &characterState.body })
        glide->setLength (settingGlideSeconds, sampleRate);
    const auto rate = std::max (sampleRate, 8000.0);
    characterState.subLowPassStep = (float) dspcore::stepForFrequency (320.0, rate);
    characterState.subSmoothingStep = 0.55f * (float) dspcore::stepForFrequency (120.0, rate);
    clearCharacterState();
}
