#include "effects/DuckGain.h"
#include "effects/EffectsCore.h"
#include "dsp/core/Constants.h"
#include "dsp/core/Float4.h"
#include "dsp/core/Tanh.h"
#include "dsp/core/OnePole.h"

#include <algorithm>
#include <cmath>

// The send reverb: per-voicing pre-delay into the framework's reverb tank, then
// cross-feed, tilt, tone filters, a short modulated delay, saturation and a
// faint noise floor on the wet return, which is ducked and added to the dry.

namespace
{
constexpr int modulationLength = 128;

struct ReverbVoicing
{
    float roomMin, roomMax, damping, width, preDelay, tilt, lowPassHz, lowCutHz, colour, grit, modHz, modDepth,
        crossFeed, lowKept, gain;
};

// Room, Hall, Plate, Chamber.
constexpr ReverbVoicing reverbVoicings[] = {
    { 0.035f, 0.34f, 0.74f, 0.55f, 0.18f, -0.42f, 3600.0f, 230.0f, 0.08f, 0.35f, 0.0f, 0.0f, 0.22f, 0.02f, 0.86f },
    { 0.34f, 0.98f, 0.40f, 1.0f, 1.0f, -0.20f, 4600.0f, 190.0f, 0.14f, 0.46f, 0.34f, 4.6f, 0.04f, 0.09f, 0.94f },
    { 0.22f, 0.88f, 0.20f, 1.0f, 0.0f, 0.18f, 6600.0f, 270.0f, 0.12f, 0.44f, 1.15f, 3.4f, -0.10f, 0.0f, 1.0f },
    { 0.10f, 0.62f, 0.56f, 0.78f, 0.55f, -0.30f, 3900.0f, 170.0f, 0.20f, 0.62f, 0.64f, 1.7f, 0.14f, 0.18f, 0.90f },
};

const ReverbVoicing& voicingFor (int mode) noexcept
{
    return reverbVoicings[mode >= 0 && mode <= 3 ? mode : 1];
}

// The gains of the wet path: while a setting glides they move sample by
// sample from one stretch's values to the next.
struct WetGains
{
    float highGain, lowGain; // tilt
    float width;             // of the cross-feed

    // The gains the share f of the way from these to end.
    WetGains towards (const WetGains& end, float f) const noexcept
    {
        const auto at = [f] (float a, float b) { return a + (b - a) * f; };
        return { at (highGain, end.highGain), at (lowGain, end.lowGain), at (width, end.width) };
    }
};

// The wet-path constants of one block (or of one stretch while a setting glides).
struct WetConstants
{
    float split;
    WetGains gains;
    float lowPass, lowCut, lowCutDepth;
    float o, A, t, e, inverseDrive, bias, biasTanh, blend, softness, outputTrim;
    float modStep, modDepth, crossFeed, gain;
    bool modulated;
};

WetConstants wetConstants (const EffectsCore::Reverb& r, const ReverbVoicing& v, float rate) noexcept
{
    WetConstants k {};
    const auto tilt = juce::jlimit (-1.35f, 1.35f, 2.0f * (r.tone - 0.5f) + v.tilt);
    k.gains.highGain = 1.0f + 0.85f * tilt;
    k.gains.lowGain = 1.0f - 0.85f * tilt;
    k.split = (float) dspcore::stepForFrequency (1200.0, rate);

    k.t = v.grit;
    k.o = juce::jlimit (0.0f, 1.0f, v.colour + r.saturation);
    k.A = k.o * k.o * (3.0f - 2.0f * k.o);
    k.e = 1.0f + (3.0f + 2.5f * k.t) * k.o + (9.0f + 7.5f * k.t) * k.A;
    k.inverseDrive = 1.0f / k.e;
    k.bias = (0.045f + 0.04f * k.t) * k.A;
    k.biasTanh = dspcore::fastTanh (k.bias);
    k.blend = (0.24f + 0.18f * k.t) * k.A;
    k.softness = (4.8f + 3.2f * k.t) * k.A;
    k.outputTrim = 1.0f - (0.04f + 0.05f * k.t) * k.A;

    const auto lowPassHz = v.lowPassHz * juce::jlimit (0.48f, 1.38f, 0.58f + 0.92f * r.tone) * (1.0f - (0.22f + 0.14f * k.t) * k.A);
    const auto lowCutHz = v.lowCutHz * juce::jlimit (0.85f, 1.45f, 0.95f + 0.4f * r.size + 0.18f * r.mix) * (1.0f + (0.1f + 0.12f * k.t) * k.A);
    k.lowPass = (float) dspcore::stepForFrequency (lowPassHz, rate);
    k.lowCut = (float) dspcore::stepForFrequency (lowCutHz, rate);
    k.lowCutDepth = 1.0f - v.lowKept;

    k.modulated = v.modDepth > 0.01f;
    k.modStep = dspcore::twoPi<float> * v.modHz / rate;
    k.modDepth = v.modDepth;
    k.crossFeed = v.crossFeed;
    k.gains.width = r.width;
    k.gain = v.gain;
    return k;
}

// Samples per pass of a channel's wet chain.
constexpr int reverbChunkLength = 64;

// The saturator's curve on x, the input after its low-passed emphasis, for one
// sample or four.
template <typename T>
T saturate (T x, const WetConstants& k) noexcept
{
    const auto shaped = (dspcore::fastTanh (x * k.e + k.bias) - k.biasTanh) * k.inverseDrive;
    return (shaped * (1.0f - k.blend) + x / (dspcore::abs (x) * k.softness + 1.0f) * k.blend) * k.outputTrim;
}

// Tilt, tone filters and modulated delay on one sample of the tank's output
// for one channel, then the saturator's emphasis: the value its curve takes.
template <typename Channel>
float filterWet (Channel& c, float w, float& angle, const WetConstants& k, const WetGains& g) noexcept
{
    c.tiltLow += (w - c.tiltLow) * k.split;
    w = (w - c.tiltLow) * g.highGain + c.tiltLow * g.lowGain;

    c.toneLowPass += (w - c.toneLowPass) * k.lowPass;
    c.toneLowCut += (c.toneLowPass - c.toneLowCut) * k.lowCut;
    w = c.toneLowPass - k.lowCutDepth * c.toneLowCut;

    if (k.modulated)
    {
        c.modulationRing[(size_t) c.modulationWrite] = w;
        angle += k.modStep;
        if (angle > dspcore::twoPi<float>)
            angle -= dspcore::twoPi<float>;
        auto position = (float) c.modulationWrite - (std::sin (angle) * k.modDepth + k.modDepth + 2.0f);
        if (position < 0.0f)
            position += (float) modulationLength;
        const auto index = (int) position;
        const auto frac = position - (float) index;
        const auto a = c.modulationRing[(size_t) (index & (modulationLength - 1))];
        const auto b = c.modulationRing[(size_t) ((index + 1) & (modulationLength - 1))];
        w = a + (b - a) * frac;
        c.modulationWrite = (c.modulationWrite + 1) & (modulationLength - 1);
    }

    if (k.o > 0.001f)
    {
        c.saturatorState += (0.075f - 0.03f * k.t) * (w - c.saturatorState);
        w = w + 0.1f * k.A * k.t * c.saturatorState;
    }
    return w;
}

// The faint noise floor, gated by the wet level.
template <typename Channel>
float addNoise (Channel& c, float w, const WetConstants& k) noexcept
{
    c.noiseSeed = c.noiseSeed * 1664525u + 0x3C6EF35Fu;
    c.noiseState += ((float) (c.noiseSeed >> 8) * (1.0f / 8388608.0f) - 1.0f - c.noiseState) * (0.03f + 0.03f * k.t);
    return w + (0.000006f + 0.00002f * k.A) * k.t * c.noiseState * juce::jlimit (0.0f, 1.0f, 5.0f * std::abs (w));
}

// The tank output of one channel, after the cross-feed from the other.
float crossFed (float w, float u, const WetConstants& k, float width) noexcept
{
    if (k.crossFeed > 0.0f)
        return w + (1.0f - 0.35f * width) * k.crossFeed * (u - w);
    return (1.0f - k.crossFeed * width) * w + k.crossFeed * width * u;
}

// One channel's wet chain over a stretch, added to its dry samples: the filters
// and the modulation sample by sample, the saturator's curve four samples at
// a time, then the noise floor and the gains. other is the other channel's
// tank output when it cross-feeds, else null. Moving: the gains step from
// from to the stretch's own sample by sample (held settings run the chain
// without that).
template <bool moving, typename Channel>
void colourChannel (Channel& c, const float* tank, const float* other, float& channelAngle, const WetConstants& k,
                    const WetGains& from, const float* dryGain, const float* wetGain, float* out, int length) noexcept
{
    auto angle = channelAngle; // a local, so the loop keeps it in a register
    for (int start = 0; start < length; start += reverbChunkLength)
    {
        const auto count = std::min (reverbChunkLength, length - start);
        float w[reverbChunkLength];
        for (int i = 0; i < count; ++i)
        {
            const WetGains* gainsNow = &k.gains;
            WetGains stepped;
            if constexpr (moving)
            {
                stepped = from.towards (k.gains, (float) (start + i + 1) / (float) length);
                gainsNow = &stepped;
            }
            const auto& g = *gainsNow;
            const auto input = other != nullptr ? crossFed (tank[start + i], other[start + i], k, g.width) : tank[start + i];
            w[i] = filterWet (c, input, angle, k, g);
        }

        if (k.o > 0.001f)
        {
            int i = 0;
            for (; i + 4 <= count; i += 4)
                saturate (dspcore::Float4::loadUnaligned (w + i), k).storeUnaligned (w + i);
            for (; i < count; ++i)
                w[i] = saturate (w[i], k);
        }

        for (int i = 0; i < count; ++i)
        {
            const auto n = start + i;
            out[n] = k.gain * wetGain[n] * addNoise (c, w[i], k) + dryGain[n] * out[n];
        }
    }
    channelAngle = angle;
}

// The one-pole step sizes of the mix smoother and the duck follower.
struct DuckSteps
{
    float mix, attack, release, rise, fall;
};

// The per-sample dry gain (1) and wet gain over samples [offset, offset +
// count): the smoothed mix, ducked by the envelope of the mean level of the
// processed input channels.
// The duck amount moves from duckFrom to reverb.duck over the stretch.
template <typename State>
void writeGains (State& s, const EffectsCore::Reverb& reverb, float duckFrom, const DuckSteps& steps,
                 const juce::AudioBuffer<float>& input, int processed, int offset, int count, float* dryGain,
                 float* wetGain) noexcept
{
    const bool ducking = std::max (reverb.duck, duckFrom) > 0.001f;
    if (ducking)
    {
        const float* channels[2] { input.getReadPointer (0), input.getReadPointer (processed - 1) };
        for (int i = offset; i < offset + count; ++i)
        {
            float level = 0.0f;
            for (int ch = 0; ch < processed; ++ch)
                level += std::abs (channels[ch][i]);
            level /= (float) processed;
            s.duckEnvelope += (level - s.duckEnvelope) * (level > s.duckEnvelope ? steps.attack : steps.release);
            wetGain[i] = s.duckEnvelope;
        }
        duckGains (wetGain + offset, count, duckFrom, 14.0f, s.duckFollowerDb, steps.rise, steps.fall, reverb.duck);
    }

    for (int i = offset; i < offset + count; ++i)
    {
        s.smoothedMix += (reverb.mix - s.smoothedMix) * steps.mix;
        wetGain[i] = ducking ? s.smoothedMix * wetGain[i] : s.smoothedMix;
        dryGain[i] = 1.0f;
    }
}
} // namespace

EffectsCore::TankSettings EffectsCore::tankSettingsFor (const Reverb& settings) noexcept
{
    const auto& v = voicingFor (settings.mode);
    return { juce::jlimit (0.0f, 0.98f, v.roomMin + (v.roomMax - v.roomMin) * settings.size),
             juce::jlimit (0.03f, 0.92f, v.damping + 0.62f * (0.5f - settings.tone) + 0.08f * settings.size),
             juce::jlimit (0.0f, 1.0f, v.width * settings.width) };
}

EffectsCore::TankSettings EffectsCore::getTankSettings() const noexcept
{
    return tankSettingsFor (reverb);
}

void EffectsCore::resetReverb()
{
    auto& s = reverbState;
    s.tank.reset();
    for (auto& c : s.channels)
    {
        std::fill (c.preDelayRing.begin(), c.preDelayRing.end(), 0.0f);
        c.modulationRing.fill (0.0f);
        c.preDelayWrite = c.modulationWrite = 0;
        c.tiltLow = c.toneLowPass = c.toneLowCut = c.saturatorState = c.noiseState = 0.0f;
    }
    s.channels[0].noiseSeed = 0xA341316Cu;
    s.channels[1].noiseSeed = 0xC8013EA4u;
    s.duckEnvelope = s.modulationPhase = 0.0f;
    s.fresh = true;
}

void EffectsCore::processReverb (juce::AudioBuffer<float>& buffer)
{
    auto& s = reverbState;
    const auto processed = std::min (buffer.getNumChannels(), 2);
    const auto length = buffer.getNumSamples();
    if (processed < 1 || length > effectScratch.getNumSamples() || s.channels[0].preDelayRing.empty())
        return;

    const GlidedField<Reverb> glided[] { { &Reverb::size, s.size },       { &Reverb::tone, s.tone },
                                         { &Reverb::saturation, s.saturation }, { &Reverb::duck, s.duck },
                                         { &Reverb::width, s.width },     { &Reverb::mix, s.mix } };
    const bool gliding = followSettings (reverb, glided, s.fresh);
    s.fresh = false;

    // Each channel's modulation angle runs on from stretch to stretch.
    float angles[2] { s.modulationPhase, s.modulationPhase + dspcore::twoPi<float> * 0.25f };

    // While a setting glides, the tank and the wet path are set up again for
    // every short stretch, from the settings as they stand at its end, and
    // the wet path's gains and the duck amount step there from the last
    // stretch's sample by sample. The smoothed mix moves the return's level
    // per sample; the mix glide moves the low-cut it shifts.
    auto from = advanceSettings (reverb, glided, 0);
    dspcore::forEachGlideStretch (length, gliding, [&] (int offset, int count) {
        const auto settings = advanceSettings (reverb, glided, count);
        processReverbStretch (buffer, offset, count, settings, gliding ? &from : nullptr, angles);
        from = settings;
    });

    const auto& v = voicingFor (reverb.mode);
    if (v.modDepth > 0.01f)
    {
        s.modulationPhase += (float) length * (dspcore::twoPi<float> * v.modHz / (float) sampleRate);
        s.modulationPhase = std::fmod (s.modulationPhase, dspcore::twoPi<float>);
    }
}

// The reverb over samples [offset, offset + count) of the block: pre-delay,
// tank, gains and the wet path at settings. With from given, the wet path's
// gains and the duck amount step from their values at from sample by sample.
// The return's level follows the smoothed mix, whatever the stretch's mix.
void EffectsCore::processReverbStretch (juce::AudioBuffer<float>& buffer, int offset, int count, const Reverb& settings,
                                        const Reverb* from, float* angles)
{
    auto& s = reverbState;
    const auto processed = std::min (buffer.getNumChannels(), 2);
    const auto& v = voicingFor (settings.mode);
    const auto tankSettings = tankSettingsFor (settings);
    juce::Reverb::Parameters parameters;
    parameters.roomSize = tankSettings.roomSize;
    parameters.damping = tankSettings.damping;
    parameters.wetLevel = 1.0f;
    parameters.dryLevel = 0.0f;
    parameters.width = tankSettings.tankWidth;
    parameters.freezeMode = 0.0f;
    s.tank.setParameters (parameters);

    // Pre-delay into scratch channels 0 and 1.
    const auto ringLength = (int) s.channels[0].preDelayRing.size();
    const auto preDelay = juce::jlimit (0, ringLength - 1,
                                        (int) std::round (v.preDelay * settings.predelayMs * 0.001f * (float) sampleRate));
    for (int ch = 0; ch < processed; ++ch)
    {
        auto& c = s.channels[(size_t) ch];
        const auto* in = buffer.getReadPointer (ch, offset);
        auto* out = effectScratch.getWritePointer (ch, offset);
        for (int i = 0; i < count; ++i)
        {
            c.preDelayRing[(size_t) c.preDelayWrite] = in[i];
            auto read = c.preDelayWrite - preDelay;
            if (read < 0)
                read += ringLength;
            out[i] = c.preDelayRing[(size_t) read];
            if (++c.preDelayWrite == ringLength)
                c.preDelayWrite = 0;
        }
    }

    if (processed == 1)
        s.tank.processMono (effectScratch.getWritePointer (0, offset), count);
    else
        s.tank.processStereo (effectScratch.getWritePointer (0, offset), effectScratch.getWritePointer (1, offset), count);

    // Per-sample dry and wet gains into scratch channels 2 and 3.
    const auto rate = (float) sampleRate;
    const DuckSteps steps { smoothingStep (0.016), smoothingStep (0.01), smoothingStep (0.42), smoothingStep (0.2),
                            smoothingStep (4.0) };
    auto returnSettings = settings;
    returnSettings.mix = reverb.mix;
    writeGains (s, returnSettings, from != nullptr ? from->duck : settings.duck, steps, buffer, processed, offset, count,
                effectScratch.getWritePointer (2), effectScratch.getWritePointer (3));

    const auto k = wetConstants (settings, v, rate);
    const auto fromGains = from != nullptr ? wetConstants (*from, v, rate).gains : k.gains;
    const bool crossFeed = processed == 2 && std::abs (k.crossFeed) > 0.001f;
    for (int ch = 0; ch < processed; ++ch)
    {
        auto& c = s.channels[(size_t) ch];
        const auto* tank = effectScratch.getReadPointer (ch, offset);
        const auto* other = crossFeed ? effectScratch.getReadPointer (1 - ch, offset) : nullptr;
        const auto* dryGain = effectScratch.getReadPointer (2, offset);
        const auto* wetGain = effectScratch.getReadPointer (3, offset);
        auto* out = buffer.getWritePointer (ch, offset);
        if (from != nullptr)
            colourChannel<true> (c, tank, other, angles[ch], k, fromGains, dryGain, wetGain, out, count);
        else
            colourChannel<false> (c, tank, other, angles[ch], k, fromGains, dryGain, wetGain, out, count);
    }
}
