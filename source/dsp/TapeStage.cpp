/*
 * Colours up to two channels as tape: process takes the speed's constant table and smooths every
 * parameter per sample. Each sample then passes through drive, a saturator run on two points per
 * sample, push compression, a head-bump band-pass, top loss, a tilt tone, low-end correction, wow
 * and flutter read from a delay ring, and a DC blocker, and is crossfaded with the dry input by
 * the smoothed enable. setParameters only stores clamped targets; prepare copies those targets
 * into the smoothed state and clears the rings and phases. Both channels start each block from the
 * same smoothed values and phases.
 */
#include "dsp/TapeStage.h"
#include "dsp/FastTanh.h"

#include <cmath>

namespace
{
constexpr float twoPi = 6.2831855f;

// exp (-2 pi f / rate): the pole of a one-pole low-pass at corner f.
float poleFor (float hz, float rate) noexcept { return std::exp (-6.2832f * hz / rate); }

// v moves toward target by the part (1 - pole).
void follow (float& v, float target, float pole) noexcept { v = target + pole * (v - target); }
} // namespace

// The three tables are indexed by speed 0..2; an out-of-range speed is clamped to the nearest
// table.
const TapeStage::SpeedTable& TapeStage::tableFor (int speed) noexcept
{
    static constexpr SpeedTable tables[3] = {
        // 7.5 ips
        { 16500.0f, 55.0f, 0.75f, 13500.0f, 0.22f, 0.16f, 0.08f, 0.08f, 90.0f, 0.16f, 0.4f, 0.0014f, 5.2f, 0.00055f,
          7.3f, 0.00018f, 0.6f },
        // 15 ips
        { 24000.0f, 72.0f, 0.85f, 21000.0f, 0.17f, 0.1f, 0.045f, 0.04f, 75.0f, 0.2f, 0.45f, 0.0007f, 5.8f, 0.00028f,
          7.9f, 0.0001f, 0.4f },
        // 30 ips
        { 34000.0f, 95.0f, 0.95f, 30000.0f, 0.13f, 0.055f, 0.018f, 0.015f, 65.0f, 0.24f, 0.5f, 0.00032f, 6.4f,
          0.00013f, 8.6f, 0.00005f, 0.26f },
    };
    return tables[juce::jlimit (0, 2, speed)];
}

void TapeStage::setParameters (bool shouldBeOn, int speed, float newSaturation, float pushDb, float newTone,
                               float newBias, float newBump, float newFlutter, float newWow) noexcept
{
    on = shouldBeOn;
    mode = juce::jlimit (0, 2, speed);
    saturation = juce::jlimit (0.0f, 1.0f, newSaturation);
    push = juce::jlimit (0.0f, 18.0f, pushDb);
    tone = juce::jlimit (-1.0f, 1.0f, newTone);
    bias = juce::jlimit (-1.0f, 1.0f, newBias);
    bump = juce::jlimit (0.0f, 2.0f, newBump);
    flutter = juce::jlimit (0.0f, 1.0f, newFlutter);
    wow = juce::jlimit (0.0f, 1.0f, newWow);
}

void TapeStage::prepare (double chainRate) noexcept
{
    sampleRate = chainRate;
    channelStates = {};

    // The smoothed values start at their targets, so the first block after prepare does not glide
    // up from zero.
    smoothed.push = push;
    smoothed.saturation = saturation;
    smoothed.tone = tone;
    smoothed.bias = bias;
    smoothed.bump = bump;
    smoothed.flutter = flutter;
    smoothed.wow = wow;

    enable = on ? 1.0f : 0.0f;
    // Modulation starts fully on when either depth exceeds 0.001; the per-sample smoothing then
    // moves it to its actual target.
    modulation = (flutter > 0.001f || wow > 0.001f) ? 1.0f : 0.0f;

    flutterPhase = wowPhase = flutter2Phase = 0.0f;
    for (auto& channelRing : ring)
        channelRing.fill (0.0f);
    writeIndex = 0;
}

float TapeStage::readRing (int channel, float position) const noexcept
{
    // 4-point Catmull-Rom around a fractional ring position.
    const auto base = std::floor (position);
    const auto t = position - base;
    const auto i = (int) base;
    const auto& r = ring[(size_t) channel];
    // The mask wraps indices correctly only while ringSize is a power of two; it also wraps the
    // negative indices that delayed reads produce.
    const auto at = [&r] (int index) { return r[(size_t) (index & (ringSize - 1))]; };

    const auto p0 = at (i - 1), p1 = at (i), p2 = at (i + 1), p3 = at (i + 2);
    return p1
           + 0.5f * t
                 * (p2 - p0
                    + t * (2.0f * p0 - 5.0f * p1 + 4.0f * p2 - p3 + t * (3.0f * (p1 - p2) + p3 - p0)));
}

void TapeStage::process (juce::AudioBuffer<float>& buffer) noexcept
{
    const auto n = buffer.getNumSamples();
    const auto channels = std::min (2, buffer.getNumChannels());

    if (channels <= 0 || n <= 0)
        return;

    const auto targetEnable = on ? 1.0f : 0.0f;
    // Once switched off and faded below 1e-4, blocks pass untouched and the ring is not written,
    // so after switching back on it holds old samples until they are overwritten.
    if (! on && enable <= 1.0e-4f)
    {
        enable = 0.0f;
        modulation = 0.0f;
        return;
    }

    const auto rate = (float) (sampleRate > 0.0 ? sampleRate : 44100.0);
    const auto& table = tableFor (mode);

    // A 5 ms smoothing coefficient: at 48 kHz it is 1 - exp(-1/240), about 0.0042 per sample; kd
    // below is the same with 1.5 ms, for the delay glide.
    const auto k = 1.0f - std::exp (-1.0f / (rate * 0.005f));
    // Base delay of the modulation reads, 5 ms; kept inside the ring at very high rates.
    const auto baseDelay = std::min (0.005f * rate, (float) (ringSize - 8));
    const auto kd = 1.0f - std::exp (-1.0f / (rate * 0.0015f));
    const auto flutterStep = twoPi * table.flutter1Hz / rate;
    const auto wowStep = twoPi * table.wowHz / rate;
    const auto flutter2Step = twoPi * table.flutter2Hz / rate;

    const auto inputPole = poleFor (table.inputLowPassHz, rate);
    const auto topPole1 = poleFor (table.topLossHz, rate);
    const auto topPole2 = poleFor (0.85f * table.topLossHz, rate);
    const auto tonePole = std::exp (-5026.56f / rate); // 800 Hz
    const auto lowRefPole = poleFor (table.lowReferenceHz, rate);

    // A band-pass with peak gain 1 at bumpHz and quality bumpQ, with coefficients divided by a0 =
    // 1 + alpha (y0), run below in transposed direct form II.
    const auto omega = 6.2832f * table.bumpHz / rate;
    const auto alpha = std::sin (omega) / (2.0f * table.bumpQ);
    const auto y0 = 1.0f / (1.0f + alpha);
    const auto twoCos = 2.0f * std::cos (omega);

    // Every channel starts from these copies, so the channels run the same smoothing and phase
    // trajectories.
    const auto startSmoothed = smoothed;
    const auto startEnable = enable;
    const auto startModulation = modulation;

    for (int c = 0; c < channels; ++c)
    {
        auto sm = startSmoothed;
        auto en = startEnable;
        auto mod = startModulation;
        auto phaseFlutter = flutterPhase;
        auto phaseWow = wowPhase;
        auto phaseFlutter2 = flutter2Phase;
        auto& st = channelStates[(size_t) c];
        auto& channelRing = ring[(size_t) c];
        auto* data = buffer.getWritePointer (c);
        const auto channelOffset = (float) c;
        float gainForPush = -1.0f, driveGain = 1.0f; // the drive is recomputed only while the push moves

        for (int i = 0; i < n; ++i)
        {
            const auto x = data[i];
            const auto w = (writeIndex + i) & (ringSize - 1);

            sm.wow += k * (wow - sm.wow);
            sm.flutter += k * (flutter - sm.flutter);
            // The larger smoothed depth is mapped from 0.002..0.03 onto 0..1, and mod glides
            // toward its smoothstep: depth 0.017 gives d = 0.536 and a target of about 0.55.
            const auto depthControl = juce::jlimit (0.0f, 1.0f, (std::max (sm.wow, sm.flutter) - 0.002f) / 0.028f);
            en += k * (targetEnable - en);
            sm.push += k * (push - sm.push);
            sm.bump += k * (bump - sm.bump);
            mod += k * ((3.0f - 2.0f * depthControl) * depthControl * depthControl - mod);
            sm.tone += k * (tone - sm.tone);
            sm.saturation += k * (saturation - sm.saturation);
            sm.bias += k * (bias - sm.bias);

            // Near zero enable the dry sample still enters the ring, so the delayed reads have
            // history when the stage fades in.
            if (en < 1.0e-4f)
            {
                channelRing[(size_t) w] = x;
            }
            else
            {
                if (sm.push != gainForPush)
                {
                    gainForPush = sm.push;
                    // Push adds 0.3 dB of drive per dB, plus up to 3 dB more from 12 to 18 dB:
                    // push 15 gives overdrive 0.5, 5.25 dB, gain about 1.83.
                    const auto overdrive = juce::jlimit (0.0f, 1.0f, (sm.push - 12.0f) / 6.0f);
                    driveGain = std::pow (10.0f, (3.0f * overdrive * overdrive + 0.3f * sm.push) / 20.0f);
                }
                const auto g = driveGain;
                const auto p = juce::jlimit (0.0f, 1.15f, 0.95f * sm.saturation + table.saturationOffset);

                follow (st.inputLowPass, g * x, inputPole);
                auto q = st.inputLowPass;
                // half is the midpoint between this and the previous filtered input; the saturator
                // runs on both points and they are averaged afterwards.
                auto half = 0.5f * (q + st.previousInput);
                st.previousInput = q;

                const auto biasOffset = juce::jlimit (-0.22f, 0.3f, 0.18f * sm.bias + table.biasBase) * p * 0.018f
                                        * (0.65f * p + 1.0f);
                const auto feedback = 0.1f * p + 0.12f;
                const auto saturationDrive = 1.0f + 1.05f * p + 2.35f * p * p;
                const auto wetAmount = juce::jlimit (0.0f, 1.0f, 0.58f * p + 0.18f);

                if (p >= 5.0e-4f)
                {
                    // half is shaped before q, so the shared hysteresis state updates in sample
                    // order; the asymmetric tanh output is rescaled by 0.81 times the drive and
                    // blended in by wetAmount.
                    for (auto* v : { &half, &q })
                    {
                        const auto drivenX = saturationDrive * *v + biasOffset + feedback * st.hysteresis;
                        const auto y = fastTanh ((drivenX >= 0.0f ? 0.78f : 0.84f) * drivenX);
                        st.hysteresis += 0.09f * (y - st.hysteresis);
                        *v = *v + wetAmount * (y / (0.81f * saturationDrive) - *v);
                    }
                }

                // Dividing by the drive gain, which is at least 1, makes push deepen saturation
                // rather than raise the output level.
                auto wv = 0.5f * (half + q) / g;

                const auto pushAmount = sm.push / 18.0f;
                if (pushAmount > 1.0e-4f)
                {
                    const auto amount = std::min (pushAmount, 1.0f);
                    const auto curve = 3.0f * amount + 1.0f;
                    wv = (wv + 0.55f * amount * (fastTanh (curve * wv) / curve - wv)) * (1.0f + 0.1f * amount);
                }

                const auto band = y0 * alpha * wv + st.bumpState1;
                st.bumpState1 = st.bumpState2 + twoCos * y0 * band;
                st.bumpState2 = -y0 * alpha * wv - (1.0f - alpha) * y0 * band;

                // A bump above 1 adds a quadratic boost on top of the table depth.
                const auto bumpOver = std::max (sm.bump - 1.0f, 0.0f);
                const auto z = wv
                               + band
                                     * (juce::jlimit (0.0f, 1.0f, sm.bump) * table.bumpDepth * (0.55f * p + 0.6f)
                                        + (0.3f * p + 0.7f) * bumpOver * bumpOver);

                follow (st.topLowPass1, z, topPole1);
                follow (st.topLowPass2, st.topLowPass1, topPole2);
                // The top loss comes from two cascaded one-poles at the table's corner and 0.85 of
                // it, blended in more as p rises.
                const auto blend = (0.65f * p + 0.35f) * table.topLossBlend;
                auto out = (1.0f - blend) * z + blend * st.topLowPass2;

                if (std::abs (sm.tone) > 0.001f)
                {
                    follow (st.toneLowPass, out, tonePole);
                    // A positive tone lifts the part above 800 Hz by up to 22% and lowers the part
                    // below by the same amount; a negative tone does the reverse.
                    out = (1.0f + 0.22f * sm.tone) * (out - st.toneLowPass) + (1.0f - 0.22f * sm.tone) * st.toneLowPass;
                }

                follow (st.lowRefIn, x, lowRefPole);
                follow (st.lowRefOut, out, lowRefPole);
                // The dry input's low band minus the processed low band returns some of the low
                // end the chain changed, less as p grows.
                out += (1.0f - 0.25f * p) * table.lowReferenceAmount * (st.lowRefIn - st.lowRefOut);

                // The ring stores the processed sample before modulation, so the delayed reads see
                // this same stage output.
                channelRing[(size_t) w] = out;

                if (mod > 1.0e-4f)
                {
                    // Small per-channel phase offsets keep the two channels from wobbling
                    // identically.
                    const auto s = std::sin (0.15f * channelOffset + phaseWow) * table.wowDepth * (1.0f - 0.22f * sm.wow)
                                       * sm.wow
                                   + (std::sin (0.08f * channelOffset + phaseFlutter) * table.flutter1Depth
                                      + std::sin (0.05f * channelOffset + phaseFlutter2) * table.flutter2Depth)
                                         * (1.0f - 0.55f * sm.flutter) * sm.flutter;
                    const auto offset = juce::jlimit (-table.modulationLimit, table.modulationLimit, 2.0f * baseDelay * s);

                    // A delay at or below one sample means the state is fresh, so it jumps to the
                    // base delay instead of gliding up from zero.
                    if (st.delaySamples <= 1.0f)
                        st.delaySamples = baseDelay;
                    st.delaySamples += kd * (baseDelay + offset - st.delaySamples);

                    const auto moving = readRing (c, (float) w - st.delaySamples);
                    const auto fixed = readRing (c, (float) w - baseDelay);
                    // Only the moving read minus the fixed read is added, scaled by mod, so
                    // without wobble the two cancel and no delay is heard.
                    out += (moving - fixed) * mod;
                }
                else
                {
                    if (st.delaySamples <= 1.0f)
                        st.delaySamples = baseDelay;
                    // Without modulation the delay relaxes toward the base, so a later start
                    // begins without a jump.
                    st.delaySamples += 0.02f * (baseDelay - st.delaySamples);
                }

                const auto a = (1.0f + 0.06f * p * p) * out;
                // A DC blocker with a pole at 0.9998, fed a signal lifted by up to about 8% as p
                // rises.
                const auto y = a - st.dcPrevIn + 0.9998f * st.dcPrevOut;
                st.dcPrevIn = a;
                st.dcPrevOut = y;

                // The smoothed enable crossfades dry and processed samples, giving a click-free
                // switch on or off.
                data[i] = (1.0f - en) * x + en * y;
            }

            phaseFlutter += flutterStep;
            phaseWow += wowStep;
            phaseFlutter2 += flutter2Step;
        }

        // Only the last channel's smoothed values are stored; each channel ran the same
        // recurrences from the same start, so their values agree.
        if (c == channels - 1)
        {
            smoothed = sm;
            enable = en;
            modulation = mod;
        }
    }

    // The phases advance by n steps and wrap into 0..2 pi, which keeps their float precision from
    // decaying over long runs.
    flutterPhase = std::fmod (flutterPhase + (float) n * flutterStep, twoPi);
    wowPhase = std::fmod (wowPhase + (float) n * wowStep, twoPi);
    flutter2Phase = std::fmod (flutter2Phase + (float) n * flutter2Step, twoPi);
    writeIndex = (writeIndex + n) & (ringSize - 1);
}
