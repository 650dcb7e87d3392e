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
// vocoder is crossfaded in for deep downward shifts. Both the wet and the dry
// voice come out delayed by the vocoder latency on that path; the sub alone
// adds no delay. Only the POST chain runs it.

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
    characterAutoGain.measureInput (buffer, true);
    processCharacter (buffer);
    characterAutoGain.process (buffer, true);
}

void EffectsCore::processCharacter (juce::AudioBuffer<float>& buffer)
{
    const auto channels = std::min (buffer.getNumChannels(), 2);
    const auto length = buffer.getNumSamples();
    if (liveChain || std::max (character.smoothedMix, character.mix) <= 0.001f || channels < 1
        || length + 4 > effectScratch.getNumSamples())
        return;

    if (isCharacterFullPath())
    {
        processCharacterFull (buffer, channels);
        characterState.fullPathRan = true;
        return;
    }

    characterState.fullPathRan = false;
    if (juce::jlimit (0.0f, 1.0f, character.sub) > 0.001f)
        processCharacterSubOnly (buffer, channels);
}

void EffectsCore::processCharacterSubOnly (juce::AudioBuffer<float>& buffer, int channels)
{
    const auto level = subLevel * juce::jlimit (0.0f, 1.0f, character.sub);
    const auto mixStep = characterMixStep();
    float firstChannelMix = character.smoothedMix;

    for (int ch = 0; ch < channels; ++ch)
    {
        auto mix = character.smoothedMix;
        auto* data = buffer.getWritePointer (ch);
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            const auto y = characterSubSample (data[i], ch);
            mix += (character.mix - mix) * mixStep;
            data[i] += level * y * mix;
        }
        if (ch == 0)
            firstChannelMix = mix;
    }
    character.smoothedMix = firstChannelMix;
}

void EffectsCore::processCharacterFull (juce::AudioBuffer<float>& buffer, int channels)
{
    // Coming back to the full path: what the rings hold is old audio.
    if (! characterState.fullPathRan)
    {
        clearCharacterRings();
        worldShifter->requestReset();
    }

    const auto length = buffer.getNumSamples();
    shiftCharacterVoice (buffer, length);

    float firstChannelMix = character.smoothedMix;
    for (int ch = 0; ch < channels; ++ch)
    {
        auto mix = character.smoothedMix;
        mixCharacterChannel (buffer, ch, mix);
        if (ch == 0)
            firstChannelMix = mix;
    }
    character.smoothedMix = firstChannelMix;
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
    const auto alignDelay = std::max (vocoderLatency - grainLatency, 0);
    const auto ringLength = (int) state.alignRing.size();
    if (alignDelay >= 1 && alignDelay < ringLength)
        for (int i = 0; i < length; ++i)
        {
            state.alignRing[(size_t) state.alignWrite] = grain[i];
            grain[i] = state.alignRing[(size_t) ((state.alignWrite - alignDelay + ringLength) % ringLength)];
            state.alignWrite = (state.alignWrite + 1) % ringLength;
        }

    worldShifter->setVoiceRatios (0, juce::jlimit (0.25f, 4.0f, ratio), juce::jlimit (0.5f, 2.0f, formant));
    float* worldOutputs[] { world };
    worldShifter->exchangeAudio (world, worldOutputs, length);

    const auto blockRate = std::max (sampleRate, 8000.0) / length;
    const auto target = juce::jlimit (0.0f, 1.0f, (-pitch - 9.1f) / 0.8f);
    state.worldBlend += (target - state.worldBlend) * (float) dspcore::stepForTime (0.03, blockRate);
    for (int i = 0; i < length; ++i)
        world[i] = (1.0f - state.worldBlend) * grain[i] + state.worldBlend * world[i];
}

// One channel of the full path: drive, body tilt and sub on the wet voice,
// then the equal-power mix against the delayed dry voice.
void EffectsCore::mixCharacterChannel (juce::AudioBuffer<float>& buffer, int ch, float& mixState)
{
    auto& state = characterState.channels[(size_t) ch];
    const auto ringLength = (int) state.dryRing.size();
    if (ringLength < 4)
        return;

    const auto length = buffer.getNumSamples();
    auto* wet = effectScratch.getWritePointer (2 + ch);
    std::copy (effectScratch.getReadPointer (1), effectScratch.getReadPointer (1) + length, wet);

    const auto drive = juce::jlimit (0.0f, 1.0f, character.drive);
    if (drive > 0.001f)
    {
        const auto gain = 1.0f + 3.5f * drive;
        for (int i = 0; i < length; ++i)
        {
            const auto x = wet[i];
            wet[i] = ((dspcore::fastTanh (x * gain) / gain - x) * 0.62f * drive + x) * (1.0f + 0.22f * drive);
        }
    }

    const auto bodyStep = (float) dspcore::stepForFrequency (260.0, std::max (sampleRate, 8000.0));
    const auto b = juce::jlimit (-1.0f, 1.0f, character.monster);
    const auto tilt = 0.18f * std::max (b, 0.0f) - 0.15f * std::max (-b, 0.0f);
    const auto sub = juce::jlimit (0.0f, 1.0f, character.sub);
    const auto mixStep = characterMixStep();
    const auto dryDelay = std::min (vocoderLatency, ringLength - 1);
    auto* data = buffer.getWritePointer (ch);

    for (int i = 0; i < length; ++i)
    {
        state.dryRing[(size_t) state.dryWrite] = data[i];
        const auto dry = state.dryRing[(size_t) ((state.dryWrite - dryDelay + ringLength) % ringLength)];
        state.dryWrite = (state.dryWrite + 1) % ringLength;

        state.bodyLowPass += (wet[i] - state.bodyLowPass) * bodyStep;
        auto q = wet[i] + tilt * state.bodyLowPass;
        if (sub > 0.001f)
            q += subLevel * sub * characterSubSample (dry, ch);
        q = std::isfinite (q) ? juce::jlimit (-1.25f, 1.25f, q) : 0.0f;

        mixState += (character.mix - mixState) * mixStep;
        const auto angle = juce::jlimit (0.0f, 1.0f, mixState) * dspcore::pi<float> * 0.5f;
        data[i] = std::sin (angle) * q + std::cos (angle) * dry;
    }
}

// A sine an octave below the voice: each upward zero crossing of the
// low-passed voice (with hysteresis) measures the period, and the sine's phase
// step follows half that frequency.
float EffectsCore::characterSubSample (float x, int ch) noexcept
{
    auto& s = characterState.channels[(size_t) ch];
    s.subLowPass += (x - s.subLowPass) * characterState.subLowPassStep;
    const auto a = std::abs (s.subLowPass);
    ++s.subCounter;
    const auto threshold = std::max (0.0008f * std::sqrt (a), 0.00025f);

    if (s.subPrevious < -threshold && s.subLowPass >= threshold)
    {
        auto lo = (int) (sampleRate / 900.0);
        if (lo < 13)
            lo = 12;
        const auto hi = (int) (sampleRate / 45.0);
        if (s.subCounter >= lo && s.subCounter <= std::max (lo + 1, hi))
        {
            const auto increment = dspcore::pi<float> / (float) s.subCounter;
            s.subIncrement = s.subIncrement <= 0.0f ? increment : s.subIncrement + 0.18f * (increment - s.subIncrement);
        }
        s.subCounter = 0;
    }

    s.subPrevious = s.subLowPass;
    if (s.subIncrement <= 0.0f)
        s.subIncrement = dspcore::pi<float> / std::max ((float) (sampleRate / 120.0), 1.0f);

    s.subPhase += s.subIncrement;
    if (s.subPhase >= dspcore::twoPi<float>)
        s.subPhase -= dspcore::twoPi<float>;
    s.subOutput += (0.42f * dspcore::fastTanh (2.4f * a) * std::sin (s.subPhase) - s.subOutput) * characterState.subSmoothingStep;
    return s.subOutput;
}

void EffectsCore::clearCharacterRings() noexcept
{
    auto& state = characterState;
    std::fill (state.alignRing.begin(), state.alignRing.end(), 0.0f);
    state.alignWrite = 0;
    for (auto& channel : state.channels)
    {
        std::fill (channel.dryRing.begin(), channel.dryRing.end(), 0.0f);
        channel.dryWrite = 0;
    }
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
        channel.subLowPass = channel.subOutput = channel.subPrevious = channel.subPhase = channel.subIncrement = 0.0f;
        channel.subCounter = 0;
        channel.bodyLowPass = 0.0f;
    }
}

void EffectsCore::prepareCharacter (int maximumBlock)
{
    worldShifter->prepare (sampleRate);
    vocoderLatency = worldShifter->getLatency();
    characterAutoGain.reset (sampleRate);
    characterAutoGain.setLimits (9.0f, 18.0f);

    characterState.tracker.prepare (sampleRate);
    characterState.shifter.prepare (sampleRate);
    const int grainLatency = characterState.shifter.getLatency();
    characterState.alignRing.assign ((size_t) (std::max (0, vocoderLatency - grainLatency) + maximumBlock + 4), 0.0f);
    for (auto& channel : characterState.channels)
        channel.dryRing.assign ((size_t) (vocoderLatency + maximumBlock + 4), 0.0f);
    characterState.fullPathRan = false;
    const auto rate = std::max (sampleRate, 8000.0);
    characterState.subLowPassStep = (float) dspcore::stepForFrequency (320.0, rate);
    characterState.subSmoothingStep = 0.55f * (float) dspcore::stepForFrequency (120.0, rate);
    clearCharacterState();
}
