#include "effects/DuckGain.h"
#include "effects/EffectsCore.h"
#include "dsp/core/Constants.h"
#include "dsp/core/Float4.h"
#include "dsp/core/Tanh.h"
#include "dsp/core/OnePole.h"

#include <algorithm>
#include <cmath>

// The send delay: a filtered, tilted and saturating feedback loop per channel,
// optionally modulated, with a little hiss in the coloured voicings, a stereo
// cross-feed and a ducked return added to the dry signal.

namespace
{
constexpr double quarterNotes[] = { 1.0, 1.5, 0.5, 0.75, 1.0 / 3.0, 0.25 };

struct DelayVoicing
{
    float colour, drive, lowPassHz, lowCutHz, tilt, lfo1Hz, lfo1Depth, lfo2Hz, lfo2Depth;
    bool longTimeColour;
};

// Digital, Analog, Tape, Slapback. LFO depths are fractions of the delay.
constexpr DelayVoicing delayVoicings[] = {
    { 0.0f, 0.0f, 14000.0f, 95.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, false },
    { 0.62f, 0.48f, 3000.0f, 180.0f, -0.16f, 0.24f, 0.0015f, 2.7f, 0.00022f, true },
    { 0.86f, 0.64f, 2450.0f, 220.0f, -0.22f, 0.58f, 0.0038f, 6.4f, 0.001f, false },
    { 0.48f, 0.28f, 3600.0f, 270.0f, -0.34f, 0.36f, 0.001f, 0.0f, 0.0f, false },
};

constexpr int slapbackMode = 3;

// The gains of the loop: while a setting glides they move sample by sample
// from one stretch's values to the next.
struct LoopGains
{
    float highGain, lowGain;    // tilt
    float ao;                   // low-cut depth
    float feedback, blend, trim, width;

    // The gains the share f of the way from these to end.
    LoopGains towards (const LoopGains& end, float f) const noexcept
    {
        const auto at = [f] (float a, float b) { return a + (b - a) * f; };
        return { at (highGain, end.highGain), at (lowGain, end.lowGain), at (ao, end.ao), at (feedback, end.feedback),
                 at (blend, end.blend), at (trim, end.trim), at (width, end.width) };
    }
};

// Everything the per-sample loop needs, worked out once per block (or per
// stretch while a setting glides).
struct LoopConstants
{
    float t, A, o;              // drive, smoothed drive, colour
    float inverseDrive, e, bias, biasTanh, softBlend, softness, outputTrim;  // loop saturator
    float kLP, kHP, kT;         // loop filters and tilt split
    LoopGains gains;
    float hissAmplitude, hissSmoothing;
    float lfo1Step, lfo2Step, lfo1Depth, lfo2Depth;
    bool modulated, ducking;
};

// The loop saturator on one channel, or on both channels as lanes of a Float4
// (the same steps per lane).
template <typename T>
T saturateLoop (T x, T& state, const LoopConstants& k) noexcept
{
    if (k.t <= 0.001f)
        return x;

    state += (x - state) * (0.12f - 0.055f * k.o);
    const auto b = x + 0.14f * k.A * k.o * state;
    const auto shaped = (dspcore::fastTanh (b * k.e + k.bias) - k.biasTanh) * k.inverseDrive;
    const auto soft = b / (dspcore::abs (b) * k.softness + 1.0f);
    return (shaped * (1.0f - k.softBlend) + soft * k.softBlend) * k.outputTrim;
}

// The echo time in ms: free or synced to the host tempo, clamped for Slapback.
float delayTimeMs (const EffectsCore::Delay& delay, double bpm) noexcept
{
    auto timeMs = delay.timeMs;
    if (delay.sync)
        timeMs = (float) (60000.0 / bpm) * (float) quarterNotes[juce::jlimit (0, 5, delay.division)];
    return delay.mode == slapbackMode ? juce::jlimit (40.0f, 160.0f, timeMs) : timeMs;
}

// The block's loop constants for the voicing, tone, drive and width, at the
// echo time T (ms) and the target delay D (samples).
LoopConstants loopConstants (const EffectsCore::Delay& delay, float T, int D, float rate) noexcept
{
    const auto& v = delayVoicings[juce::jlimit (0, 3, delay.mode)];
    const auto a = v.longTimeColour ? juce::jlimit (0.0f, 1.0f, (T - 180.0f) / 720.0f) : 0.0f;

    LoopConstants k {};
    k.o = juce::jlimit (0.0f, 1.0f, v.colour + 0.18f * a);
    k.t = juce::jlimit (0.0f, 1.0f, v.drive + 0.12f * a + delay.saturation);
    k.A = k.t * k.t * (3.0f - 2.0f * k.t);
    k.e = 1.0f + (5.0f + 3.0f * k.o) * k.t + (22.0f + 14.0f * k.o) * k.A;
    k.inverseDrive = 1.0f / k.e;
    k.bias = (0.065f + 0.045f * k.o) * k.A;
    k.biasTanh = dspcore::fastTanh (k.bias);
    k.softBlend = (0.22f + 0.18f * k.o) * k.A;
    k.softness = (7.0f + 5.0f * k.o) * k.A;
    k.outputTrim = 1.0f - (0.06f + 0.05f * k.o) * k.A;

    auto depth1 = v.lfo1Depth * (float) D, depth2 = v.lfo2Depth * (float) D, rate2 = v.lfo2Hz;
    if (k.o > 0.0f)
    {
        depth1 *= 1.0f + k.A * (0.55f + 0.45f * k.o);
        if (rate2 == 0.0f && k.A > 0.001f)
            rate2 = 3.2f;
        depth2 += k.A * (float) D * (0.00018f + 0.00065f * k.o);
    }
    k.modulated = depth1 > 0.0f || depth2 > 0.0f;
    k.lfo1Depth = depth1;
    k.lfo2Depth = depth2;
    k.lfo1Step = dspcore::twoPi<float> * v.lfo1Hz / rate;
    k.lfo2Step = dspcore::twoPi<float> * rate2 / rate;

    const auto tone = delay.tone;
    const auto lowPassHz = v.lowPassHz * juce::jlimit (0.34f, 1.18f, 0.46f + 0.82f * tone) * (1.0f - (0.18f + 0.12f * k.o) * k.A)
                           * (1.0f - 0.34f * a);
    const auto lowCutHz = v.lowCutHz * juce::jlimit (0.75f, 1.6f, 1.25f - 0.5f * tone) * (1.0f + (0.14f + 0.16f * k.o) * k.A)
                          * (1.0f + 0.16f * a);
    k.kLP = (float) dspcore::poleForFrequency (lowPassHz, rate);
    k.kHP = (float) dspcore::poleForFrequency (lowCutHz, rate);
    auto& g = k.gains;
    g.ao = juce::jlimit (0.72f, 0.96f, 0.76f + 0.18f * k.o + 0.05f * k.A);
    const auto tilt = juce::jlimit (-1.25f, 1.15f, 2.0f * (tone - 0.5f) + v.tilt);
    g.highGain = 1.0f - 0.85f * std::max (-tilt, 0.0f);
    g.lowGain = 1.0f - 0.85f * std::max (tilt, 0.0f);
    k.kT = (float) dspcore::poleForFrequency (1000.0, rate);

    const auto feedback = delay.mode == slapbackMode ? std::min (delay.feedback, 0.2f) : delay.feedback;
    g.feedback = feedback * (1.0f - 0.16f * k.t - (0.05f + 0.1f * k.o) * k.A - 0.045f * a);
    g.blend = juce::jlimit (0.0f, 0.46f, (1.0f - 0.35f * delay.width) * ((0.24f + 0.18f * k.A) * k.o + 0.12f * a));
    g.trim = 1.0f - 0.035f * k.o - 0.035f * k.o * k.A - 0.025f * a;
    g.width = delay.width;
    k.hissAmplitude = (0.00001f + 0.00003f * k.A) * k.o * (1.0f + 1.8f * a);
    k.hissSmoothing = 0.045f + 0.035f * k.o;
    k.ducking = delay.duck > 0.001f;
    return k;
}

float nextHiss (uint32_t& seed, float& state, float smoothing) noexcept
{
    seed = seed * 1664525u + 0x3C6EF35Fu;
    state += ((float) (seed >> 8) * (1.0f / 8388608.0f) - 1.0f - state) * smoothing;
    return state;
}

// Samples per pass of the block: the per-sample delay and return gain of a
// chunk are worked out first, into arrays this long, then the loop runs.
constexpr int delayChunkLength = 64;

// The one-pole step sizes of the smoothers and the duck follower.
struct Steps
{
    float time, mix, attack, release, rise, fall;
};

// The tilt, saturator and loop filters of both channels as lanes 0 and 1.
struct LoopLanes
{
    dspcore::Float4 tiltLow, saturatorState, loopLowPass, loopHighPass;

    template <typename Channels>
    static LoopLanes load (const Channels& c) noexcept
    {
        return { { c[0].tiltLow, c[1].tiltLow, 0.0f, 0.0f },
                 { c[0].saturatorState, c[1].saturatorState, 0.0f, 0.0f },
                 { c[0].loopLowPass, c[1].loopLowPass, 0.0f, 0.0f },
                 { c[0].loopHighPass, c[1].loopHighPass, 0.0f, 0.0f } };
    }

    template <typename Channels>
    void store (Channels& c, int lines) const noexcept
    {
        for (int ch = 0; ch < lines; ++ch)
        {
            c[(size_t) ch].tiltLow = tiltLow.get (ch);
            c[(size_t) ch].saturatorState = saturatorState.get (ch);
            c[(size_t) ch].loopLowPass = loopLowPass.get (ch);
            c[(size_t) ch].loopHighPass = loopHighPass.get (ch);
        }
    }

    // The wet sample of each lane from the delayed sample y of its line.
    dspcore::Float4 wet (dspcore::Float4 y, const LoopConstants& k, const LoopGains& g) noexcept
    {
        tiltLow += (y - tiltLow) * (1.0f - k.kT);
        auto x = (y - tiltLow) * g.highGain + tiltLow * g.lowGain;
        x = saturateLoop (x, saturatorState, k);
        loopLowPass += (x - loopLowPass) * (1.0f - k.kLP);
        loopHighPass += (loopLowPass - loopHighPass) * (1.0f - k.kHP);
        return loopLowPass - g.ao * loopHighPass;
    }
};

// The delay in samples for each sample of a chunk: the smoothed time plus the
// two LFOs when the voicing modulates.
template <typename State>
void delayTimes (State& s, float target, float step, const LoopConstants& k, float* delays, int count) noexcept
{
    for (int i = 0; i < count; ++i)
    {
        s.smoothedDelay += (target - s.smoothedDelay) * step;
        auto delaySamples = s.smoothedDelay;
        if (k.modulated)
        {
            s.lfoPhase1 += k.lfo1Step;
            if (s.lfoPhase1 > dspcore::twoPi<float>)
                s.lfoPhase1 -= dspcore::twoPi<float>;
            s.lfoPhase2 += k.lfo2Step;
            if (s.lfoPhase2 > dspcore::twoPi<float>)
                s.lfoPhase2 -= dspcore::twoPi<float>;
            delaySamples += k.lfo1Depth * std::sin (s.lfoPhase1) + k.lfo2Depth * std::sin (s.lfoPhase2);
        }
        delays[i] = delaySamples;
    }
}

// The return gain for each sample of a chunk: the smoothed mix, ducked by the
// input's envelope when ducking is on, by an amount moving from duckFrom to
// delay.duck over the chunk.
template <typename State>
void returnGains (State& s, const EffectsCore::Delay& delay, float duckFrom, const Steps& steps, bool ducking,
                  const float* left, const float* right, float* gains, int count) noexcept
{
    if (ducking)
    {
        for (int i = 0; i < count; ++i)
        {
            const auto level = right != nullptr ? (std::abs (left[i]) + std::abs (right[i])) * 0.5f : std::abs (left[i]);
            s.duckEnvelope += (level - s.duckEnvelope) * (level > s.duckEnvelope ? steps.attack : steps.release);
            gains[i] = s.duckEnvelope;
        }
        duckGains (gains, count, duckFrom, 16.0f, s.duckFollowerDb, steps.rise, steps.fall, delay.duck);
    }

    for (int i = 0; i < count; ++i)
    {
        s.smoothedMix += (delay.mix - s.smoothedMix) * steps.mix;
        gains[i] = ducking ? s.smoothedMix * gains[i] : s.smoothedMix;
    }
}

// Where a gliding stretch's loop gains and duck amount start (the last
// stretch's), to step to the stretch's own sample by sample. A gliding
// stretch is one chunk long at most.
static_assert (dspcore::maxGlideSubBlock <= delayChunkLength);
struct StretchStart
{
    LoopGains from;
    float duckFrom;
};

// The echo loop over samples [first, last) of the block, in place, with one
// set of loop constants: the settings delay holds for the stretch. Moving:
// the gains step from start's (held settings run the loop without that).
template <bool moving, typename State>
void runEchoes (State& s, LoopLanes& lanes, const EffectsCore::Delay& delay, const LoopConstants& k,
                const StretchStart& start, const Steps& steps, float target, float* left, float* right, int first,
                int last) noexcept
{
    const bool stereo = right != nullptr;
    const int lines = stereo ? 2 : 1;
    const auto stretchLength = (float) (last - first);
    const bool ducking = k.ducking || (moving && start.duckFrom > 0.001f);

    for (int chunk = first; chunk < last; chunk += delayChunkLength)
    {
        const auto count = std::min (delayChunkLength, last - chunk);
        float delays[delayChunkLength], gains[delayChunkLength];
        delayTimes (s, target, steps.time, k, delays, count);
        returnGains (s, delay, moving ? start.duckFrom : delay.duck, steps, ducking, left + chunk,
                     stereo ? right + chunk : nullptr, gains, count);

        for (int i = chunk; i < chunk + count; ++i)
        {
            const LoopGains* gainsNow = &k.gains;
            LoopGains stepped;
            if constexpr (moving)
            {
                stepped = start.from.towards (k.gains, (float) (i - first + 1) / stretchLength);
                gainsNow = &stepped;
            }
            const auto& g = *gainsNow;
            const float inputs[2] { left[i], stereo ? right[i] : 0.0f };
            float delayed[2] {};
            for (int ch = 0; ch < lines; ++ch)
            {
                s.lines[(size_t) ch].setDelay (delays[i - chunk]);
                delayed[ch] = s.lines[(size_t) ch].popSample (0);
            }

            const auto wetLanes = lanes.wet ({ delayed[0], delayed[1], 0.0f, 0.0f }, k, g);
            float wet[2] { wetLanes.get (0), wetLanes.get (1) };
            if (k.o > 0.001f)
                for (int ch = 0; ch < lines; ++ch)
                {
                    auto& c = s.channels[(size_t) ch];
                    wet[ch] += k.hissAmplitude * nextHiss (c.hissSeed, c.hissState, k.hissSmoothing)
                               * juce::jlimit (0.0f, 1.0f, 3.0f * (std::abs (wet[ch]) + std::abs (inputs[ch])));
                }

            if (stereo)
            {
                if (g.blend > 0.001f)
                {
                    const auto mid = (wet[0] + wet[1]) * 0.5f;
                    wet[0] += (mid - wet[0]) * g.blend;
                    wet[1] += (mid - wet[1]) * g.blend;
                }
                wet[0] *= g.trim;
                wet[1] *= g.trim;
                s.lines[0].pushSample (0, inputs[0] + g.feedback * ((1.0f - g.width) * wet[0] + g.width * wet[1]));
                s.lines[1].pushSample (0, inputs[1] + g.feedback * ((1.0f - g.width) * wet[1] + g.width * wet[0]));
                right[i] = inputs[1] + gains[i - chunk] * wet[1];
            }
            else
            {
                wet[0] *= g.trim;
                s.lines[0].pushSample (0, inputs[0] + g.feedback * wet[0]);
            }
            left[i] = inputs[0] + gains[i - chunk] * wet[0];
        }
    }
}
} // namespace

int EffectsCore::getDelayTargetSamples() const noexcept
{
    const auto samples = (int) std::round ((double) delayTimeMs (delay, tempoBpm) * 0.001 * sampleRate);
    return std::max (1, std::min (samples, (int) (sampleRate * 1.9)));
}

void EffectsCore::resetDelay()
{
    auto& s = delayState;
    for (int ch = 0; ch < s.lineCount; ++ch)
        s.lines[(size_t) ch].reset();
    s.smoothedDelay = s.lfoPhase1 = s.lfoPhase2 = s.duckEnvelope = 0.0f;
    s.channels = {};
    s.channels[0].hissSeed = 0x13579BDFu;
    s.channels[1].hissSeed = 0x2468ACE1u;
    s.fresh = true;
}

void EffectsCore::processDelay (juce::AudioBuffer<float>& buffer)
{
    auto& s = delayState;
    const auto channels = buffer.getNumChannels();
    const auto length = buffer.getNumSamples();
    if (channels < 1 || s.lineCount < channels)
        return;

    const auto rate = (float) sampleRate;
    const auto D = getDelayTargetSamples();
    if (s.smoothedDelay <= 1.0f)
        s.smoothedDelay = (float) D;

    const GlidedField<Delay> glided[] { { &Delay::feedback, s.feedback }, { &Delay::tone, s.tone },
                                        { &Delay::saturation, s.saturation }, { &Delay::duck, s.duck },
                                        { &Delay::width, s.width } };
    const bool gliding = followSettings (delay, glided, s.fresh);
    s.fresh = false;

    const auto timeMs = delayTimeMs (delay, tempoBpm);
    const Steps steps { smoothingStep (0.04), smoothingStep (0.012), smoothingStep (0.008),
                        smoothingStep (0.3),  smoothingStep (0.2),   smoothingStep (4.0) };
    const bool stereo = channels >= 2 && s.lineCount >= 2;

    auto* left = buffer.getWritePointer (0);
    auto* right = stereo ? buffer.getWritePointer (1) : nullptr;
    auto lanes = LoopLanes::load (s.channels);

    // While a setting glides, the loop constants are worked out again for
    // every short stretch, from the settings as they stand at its end, and the
    // gains step there from the last stretch's sample by sample.
    StretchStart start { {}, s.duck.getCurrent() };
    if (gliding)
        start.from = loopConstants (advanceSettings (delay, glided, 0), timeMs, D, rate).gains;

    dspcore::forEachGlideStretch (length, gliding, [&] (int offset, int count) {
        const auto settings = advanceSettings (delay, glided, count);
        const auto k = loopConstants (settings, timeMs, D, rate);
        if (gliding)
            runEchoes<true> (s, lanes, settings, k, start, steps, (float) D, left, right, offset, offset + count);
        else
            runEchoes<false> (s, lanes, settings, k, start, steps, (float) D, left, right, offset, offset + count);
        start.from = k.gains;
        start.duckFrom = settings.duck;
    });

    lanes.store (s.channels, stereo ? 2 : 1);
}
