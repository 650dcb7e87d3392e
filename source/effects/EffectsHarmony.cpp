#include "effects/EffectsCore.h"

#include "dsp/core/Constants.h"
#include "dsp/core/Tanh.h"
#include "effects/ScaleTable.h"
#include "dsp/core/OnePole.h"

#include <algorithm>
#include <cmath>
#include <iterator>

// The harmony effect: up to three voices shifted by fixed or in-key intervals
// (grain shifters guided by one pitch tracker), panned left, right and centre
// on top of the lead delayed by the shifters' latency; and a Double path that
// adds a short, slowly modulated, band-limited, saturated copy per channel.
// POST chain only: on the LIVE chain every block passes untouched.

namespace
{
constexpr float deadGain = 5.0e-4f;
constexpr int chromatic = 10;
constexpr int doubleChoice = 7;

bool isShifted (int voice) noexcept { return voice >= 1 && voice <= 6; }

int floorDivide (int a, int b) noexcept
{
    return (int) std::floor ((double) a / (double) b);
}
} // namespace

float EffectsCore::harmonyInterval (int voice) const noexcept
{
    if (! isShifted (voice))
        return 0.0f;

    const auto& degrees = getScaleTable (scale);
    const bool steppedVoice = voice >= 2 && voice <= 5;
    if (harmony.scaleAware && keyValid && pitchConfidence > 0.12f && detectedPitchHz > 20.0f && scale != chromatic
        && steppedVoice)
    {
        // Land exactly on the scale note that many steps from the one nearest the sung pitch.
        const auto sung = 12.0 * std::log2 ((double) detectedPitchHz / 440.0) + 69.0;
        const auto count = (int) degrees.size();
        const auto octave = (int) std::floor ((sung - key) / 12.0);
        int nearestStep = 0;
        auto nearestDistance = 1.0e9;
        for (int o = octave - 1; o <= octave + 1; ++o)
            for (int j = 0; j < count; ++j)
            {
                const auto distance = std::abs ((double) (key + 12 * o + degrees[(size_t) j]) - sung);
                if (distance < nearestDistance)
                {
                    nearestDistance = distance;
                    nearestStep = o * count + j;
                }
            }

        static constexpr int steps[] { 0, 0, -4, -2, 2, 4 };
        const auto target = nearestStep + steps[voice];
        const auto q = floorDivide (target, count);
        return (float) ((double) (key + 12 * q + degrees[(size_t) (target - count * q)]) - sung);
    }

    const auto third = harmony.scaleAware && scale != chromatic && degrees.size() >= 3 ? (float) degrees[2] : 4.0f;
    switch (voice)
    {
        case 1: return -12.0f;
        case 2: return -7.0f;
        case 3: return -third;
        case 4: return third;
        case 5: return 7.0f;
        default: return 12.0f;
    }
}

bool EffectsCore::hasShiftedHarmonyVoice() const noexcept
{
    return std::any_of (std::begin (harmony.voices), std::end (harmony.voices), isShifted);
}

bool EffectsCore::areHarmonyVoicesSounding() const noexcept
{
    const auto& gains = harmonyState.voiceGains;
    return std::any_of (gains.begin(), gains.end(), [] (float gain) { return gain > deadGain; });
}

int EffectsCore::getHarmonyLatency() const noexcept
{
    return ! liveChain && (hasShiftedHarmonyVoice() || areHarmonyVoicesSounding()) ? harmonyShifterLatency : 0;
}

void EffectsCore::processMatchedHarmony (juce::AudioBuffer<float>& buffer)
{
    harmonyAutoGain.measureInput (buffer, true, getHarmonyLatency());
    processHarmony (buffer);
    harmonyAutoGain.process (buffer, true);
}

void EffectsCore::processHarmony (juce::AudioBuffer<float>& buffer)
{
    auto& state = harmonyState;
    const auto channels = buffer.getNumChannels();
    const auto length = buffer.getNumSamples();
    if (liveChain || channels < 1 || length > effectScratch.getNumSamples())
        return;

    const GlidedField<Harmony> glided[] { { &Harmony::width, state.width } };
    followSettings (harmony, glided, state.fresh);

    const bool anyShifted = hasShiftedHarmonyVoice();
    const bool voicesAlive = areHarmonyVoicesSounding();
    bool anyDouble = false;
    float levelSum = 0.0f;
    for (int i = 0; i < 3; ++i)
    {
        anyDouble = anyDouble || harmony.voices[i] == doubleChoice;
        levelSum += harmony.voices[i] != 0 ? harmony.levels[i] : 0.0f;
    }

    // The tracker and shifters run while shifted voices sound: with the mix
    // at 0 or no voice shifted any more, the voices fade out before they stop.
    // The lead stays late by their latency while a voice is shifted, whatever
    // the mix, and leaves it only once no shifted voice is chosen and the last
    // has faded out. The Double path fades out on its own.
    const bool mixOn = harmony.mix > 0.001f;
    const bool runVoices = (anyShifted && mixOn) || voicesAlive;
    const bool runDouble = (anyDouble && mixOn) || state.doubleAmount > deadGain;

    if (runVoices)
    {
        if (! state.voicesRunning && ! state.fresh)
            startHarmonyVoices();
        for (int i = 0; i < 3; ++i)
            if (isShifted (harmony.voices[i]))
                state.shifters[(size_t) i].ratio = std::clamp (std::exp2 (harmonyInterval (harmony.voices[i]) / 12.0f), 0.5f, 2.0f);
        runHarmonyShifters (buffer);
    }
    state.voicesRunning = runVoices;

    alignLead (buffer, anyShifted || voicesAlive);

    if (runDouble)
        processDoubleVoices (buffer);

    if (runVoices)
        addHarmonyVoices (buffer, std::sqrt (1.0f + 0.75f * harmony.mix * levelSum));

    state.width.advance (length);
    state.voiceWarmup = std::max (0, state.voiceWarmup - length);
    state.fresh = false;
}

// Shifters that start again after a pause begin from silence rather than
// from what they held; their voices stay out until the grains come from the
// new audio.
void EffectsCore::startHarmonyVoices() noexcept
{
    auto& state = harmonyState;
    state.tracker.reset();
    for (auto& shifter : state.shifters)
        shifter.reset();
    state.voiceWarmup = harmonyShifterLatency;
}

// All three shifters run every block, whatever their slot holds, so their
// histories stay current for a voice switched on later.
void EffectsCore::runHarmonyShifters (const juce::AudioBuffer<float>& buffer) noexcept
{
    auto& state = harmonyState;
    const auto length = buffer.getNumSamples();
    auto* mono = effectScratch.getWritePointer (0);
    if (buffer.getNumChannels() >= 2)
        for (int i = 0; i < length; ++i)
            mono[i] = (buffer.getSample (0, i) + buffer.getSample (1, i)) * 0.5f;
    else
        std::copy (buffer.getReadPointer (0), buffer.getReadPointer (0) + length, mono);

    const auto period = state.tracker.process (mono, length);
    for (int i = 0; i < 3; ++i)
    {
        auto& shifter = state.shifters[(size_t) i];
        effectScratch.copyFrom (i + 1, 0, effectScratch, 0, 0, length);
        if ((float) shifter.getMinPeriod() < period && period < (float) shifter.getMaxPeriod())
            shifter.periodHint = period;
        shifter.formant = 1.0f;
        shifter.process (effectScratch.getWritePointer (i + 1), length);
    }
}

// The lead on time, or late by the shifters' latency so that the voices line
// up with it. The lead's delay line runs whenever the harmony does, so when
// the voice choices move it from one alignment to the other it crossfades
// instead of jumping in time.
void EffectsCore::alignLead (juce::AudioBuffer<float>& buffer, bool delayed) noexcept
{
    auto& state = harmonyState;
    if (state.fresh)
        state.leadDelayed = delayed;
    else if (delayed != state.leadDelayed && ! state.leadFade.isActive())
    {
        state.leadDelayed = delayed;
        state.leadFade.start();
    }

    const bool fading = state.leadFade.isActive();
    const auto leads = std::min (buffer.getNumChannels(), 2);
    if (fading)
        copyToAlignScratch (buffer, leads);
    delayLead (buffer, state.leadDelayed || fading);
    if (fading)
        blendAlignments (state.leadFade, buffer, leads, state.leadDelayed);
}

// Writes the lead into its delay line; with replace, the lead becomes the
// sample written the shifters' latency earlier.
void EffectsCore::delayLead (juce::AudioBuffer<float>& buffer, bool replace) noexcept
{
    auto& line = harmonyState.leadDelay;
    const auto leads = std::min (buffer.getNumChannels(), 2);
    if (replace)
        line.process (buffer.getArrayOfWritePointers(), leads, buffer.getNumSamples(), harmonyShifterLatency);
    else
        line.write (buffer.getArrayOfReadPointers(), leads, buffer.getNumSamples());
}

void EffectsCore::addHarmonyVoices (juce::AudioBuffer<float>& buffer, float norm) noexcept
{
    auto& gains = harmonyState.voiceGains;
    const auto channels = buffer.getNumChannels();
    const auto length = buffer.getNumSamples();
    const auto step = smoothingStep (0.018);
    const bool warm = harmonyState.voiceWarmup <= 0;
    const float panSigns[3] { -1.0f, 1.0f, 0.0f };

    for (int slot = 0; slot < 3; ++slot)
    {
        auto& gain = gains[(size_t) slot];
        const bool shifted = isShifted (harmony.voices[slot]);
        const auto target = shifted && warm ? harmony.levels[slot] * harmony.mix / norm : 0.0f;
        if (target == 0.0f && gain <= deadGain)
        {
            gain = 0.0f;
            continue;
        }

        // The width glides per sample; the shares are worked out once while it holds.
        auto width = harmonyState.width;
        const auto pan = panSigns[slot] * width.getCurrent();
        auto leftShare = (1.0f - pan) * 0.5f, rightShare = (1.0f + pan) * 0.5f;
        const auto* voice = effectScratch.getReadPointer (slot + 1);
        auto* left = buffer.getWritePointer (0);
        auto* right = channels >= 2 ? buffer.getWritePointer (1) : nullptr;
        for (int i = 0; i < length; ++i)
        {
            gain += (target - gain) * step;
            if (right == nullptr)
            {
                left[i] += gain * voice[i];
                continue;
            }
            if (width.isGliding())
            {
                const auto p = panSigns[slot] * width.next();
                leftShare = (1.0f - p) * 0.5f;
                rightShare = (1.0f + p) * 0.5f;
            }
            left[i] += leftShare * gain * voice[i];
            right[i] += rightShare * gain * voice[i];
        }

        if (target == 0.0f && gain <= deadGain)
            gain = 0.0f;
    }
}

void EffectsCore::processDoubleVoices (juce::AudioBuffer<float>& buffer) noexcept
{
    auto& state = harmonyState;
    float doubledLevels = 0.0f;
    for (int i = 0; i < 3; ++i)
        doubledLevels += harmony.voices[i] == doubleChoice ? harmony.levels[i] : 0.0f;
    const auto target = std::clamp (doubledLevels * harmony.mix * 0.72f, 0.0f, 0.45f);

    const auto rate = sampleRate;
    const auto amountStep = smoothingStep (0.03);
    const auto lowPassStep = (float) dspcore::stepForFrequency (6200.0, rate);
    const auto highPassStep = (float) dspcore::stepForFrequency (140.0, rate);
    const auto increment = (float) (dspcore::twoPi<double> * 0.38 / rate);

    const auto channels = std::min (buffer.getNumChannels(), 2);
    const float baseDelay[2] { (float) (8.5 * rate / 1000.0), (float) (11.5 * rate / 1000.0) };
    const float phaseOffset[2] { 0.0f, 1.9792035f };

    // The modulation depth and the channel weights follow the width, per
    // sample while it glides.
    auto width = state.width;
    float depth = 0.0f, weight[2] {};
    const auto followWidth = [&] (float w) {
        depth = 0.55f + 0.75f * w;
        weight[0] = channels == 1 ? 1.0f : 1.0f - 0.28f * w;
        weight[1] = 1.0f + 0.28f * w;
    };
    followWidth (width.getCurrent());

    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        if (width.isGliding())
            followWidth (width.next());
        state.doubleAmount += (target - state.doubleAmount) * amountStep;
        state.doublePhase += increment;
        if (state.doublePhase > (float) dspcore::twoPi<double>)
            state.doublePhase -= (float) dspcore::twoPi<double>;

        for (int ch = 0; ch < channels; ++ch)
        {
            auto& d = state.doubles[(size_t) ch];
            const auto x = buffer.getSample (ch, i);
            d.ring[(size_t) d.write] = x;

            auto position = (float) d.write - (baseDelay[ch] + std::sin (state.doublePhase + phaseOffset[ch]) * depth);
            while (position < 0.0f)
                position += (float) doubleRingLength;
            const auto whole = (int) position;
            const auto fraction = position - (float) whole;
            const auto r = d.ring[(size_t) (whole & (doubleRingLength - 1))] * (1.0f - fraction)
                           + d.ring[(size_t) ((whole + 1) & (doubleRingLength - 1))] * fraction;

            d.lowPass += (r - d.lowPass) * lowPassStep;
            d.highPass += (d.lowPass - d.highPass) * highPassStep;
            const auto y = dspcore::fastTanh ((d.lowPass - d.highPass) * 1.08f);
            buffer.setSample (ch, i, x + y * 0.93f * state.doubleAmount * weight[ch]);
            d.write = (d.write + 1) & (doubleRingLength - 1);
        }
    }
}

void EffectsCore::resetHarmony()
{
    auto& state = harmonyState;
    harmonyAutoGain.reset();
    state.tracker.reset();
    for (auto& shifter : state.shifters)
        shifter.reset();
    state.leadDelay.clear();
    state.leadDelayed = false;
    state.leadFade.finish();
    state.fresh = true;
    state.voicesRunning = false;
    state.voiceWarmup = 0;
    state.voiceGains = {};
    state.doubleAmount = 0.0f;
    state.doublePhase = 0.0f;
    for (auto& d : state.doubles)
        d = {};
}

void EffectsCore::prepareHarmony (int channels, int maximumBlock)
{
    auto& state = harmonyState;
    state.tracker.prepare (sampleRate);
    for (auto& shifter : state.shifters)
        shifter.prepare (sampleRate);
    harmonyShifterLatency = state.shifters[0].getLatency();
    state.leadDelay.prepare (2, harmonyShifterLatency, maximumBlock);
    state.leadFade.setLength (alignmentFadeSeconds, sampleRate);
    state.width.setLength (settingGlideSeconds, sampleRate);

    harmonyAutoGain.reset (sampleRate);
    harmonyAutoGain.setLimits (6.0f, 18.0f);
    harmonyAutoGain.prepareInputDelay (channels, harmonyShifterLatency, maximumBlock);
    resetHarmony();
}
