#include "dsp/MicPre.h"
#include "dsp/FastTanh.h"

#include "processor/ScopeFifo.h"

#include <cmath>

namespace
{
float clamp01 (float v) noexcept { return juce::jlimit (0.0f, 1.0f, v); }

// 1 - exp (-omega / rate): one-pole coefficient for an angular corner frequency.
float onePole (double omega, double rate) noexcept { return (float) (1.0 - std::exp (-omega / rate)); }
} // namespace

void MicPre::prepare (double chainRate) noexcept
{
    sampleRate = chainRate;
    states = {};
    states[0].noiseSeed = seedLeft;
    states[1].noiseSeed = seedRight;
}

void MicPre::setParameters (int newType, int newMode, float newDrive, float newMix) noexcept
{
    type = newType;
    mode = newMode;
    drive = juce::jlimit (0.0f, 1.0f, newDrive);
    mix = juce::jlimit (0.0f, 1.0f, newMix);
}

void MicPre::setScopeFifos (ScopeFifo* before, ScopeFifo* after) noexcept
{
    fifoBefore = before;
    fifoAfter = after;
}

void MicPre::pushInputScope (const juce::AudioBuffer<float>& buffer) const noexcept
{
    pushStageScopeSamples (fifoBefore, buffer);
}

void MicPre::pushOutputScope (const juce::AudioBuffer<float>& buffer) const noexcept
{
    pushStageScopeSamples (fifoAfter, buffer);
}

MicPre::Shaper MicPre::makeShaper (float h, float g, double rate) noexcept
{
    Shaper s;
    s.kT = onePole (125.664, 2.0 * rate); // 20 Hz on the doubled (half-sample) rate
    s.kX = onePole (628.32, 2.0 * rate);  // 100 Hz on the doubled rate

    const auto tubeBias = clamp01 (0.55f - 0.55f * g) * 0.1f * h;
    s.tubeBias = tubeBias;
    s.tubeBiasReturn = 0.3f * tubeBias;
    s.tubeDrive = 14.0f * h + 1.0f;
    s.tubeGain = 5.5f * h + 1.0f;
    s.tubeOutputDrive = 2.0f * h + 1.0f;
    s.tubeLevel = 2.5f * h * h + h + 1.0f;

    s.solidEven = clamp01 (0.5f - 0.5f * g);
    s.solidH = h;
    s.solidDrive = (0.4f * g + 1.0f) * (16.0f * h + 1.0f);
    s.solidCeiling = (1.0f - 0.2f * g) * (5.0f * h + 1.0f);
    s.solidOutputDrive = 2.0f * h + 1.0f;
    s.solidLevel = 3.0f * h * h + 1.2f * h + 1.0f;

    s.transformerOffset = 0.09f * h * clamp01 (0.55f - 0.55f * g);
    s.transformerBiasAmount = 0.12f * h + 0.15f;
    s.transformerDrive = 13.0f * h + 1.0f;
    s.transformerWarmth = 0.18f * h;
    s.transformerSecondDrive = 6.0f * h + 1.0f;
    s.transformerOutputDrive = 2.5f * h + 1.0f;
    s.transformerLevel = 2.2f * h * h + 0.9f * h + 1.0f;
    return s;
}

template <int model>
void MicPre::shapeChunk (const Shaper& s, States& st, std::array<ShaperLane, 2>& values, int count) noexcept
{
    if constexpr (model == typeTube)
    {
        // The divisions sit in loops of their own, away from the two
        // trackers' recursions, so that they vectorise.
        for (auto& lane : values)
        {
            for (int k = 0; k < count; ++k)
            {
                const auto s1 = (s.tubeBias + lane[(size_t) k]) * s.tubeDrive;
                lane[(size_t) k] = (s1 >= 0.0f ? 1.12f : 0.9f) * s1;
            }
            fastTanhBlock (lane.data(), count);
            for (int k = 0; k < count; ++k)
                lane[(size_t) k] = lane[(size_t) k] / s.tubeDrive;
        }

        // Each tracker is a recursion bound by its latency: the two channels'
        // run side by side in one loop so that their chains overlap.
        // The constants sit in locals: the loops' stores could otherwise alias them.
        const auto kT = s.kT, biasReturn = s.tubeBiasReturn, gain = s.tubeGain, outputDrive = s.tubeOutputDrive;
        float track[2] { st[0].tubeTrack1, st[1].tubeTrack1 };
        for (int k = 0; k < count; ++k)
        {
            for (size_t c = 0; c < 2; ++c)
            {
                const auto u = values[c][(size_t) k];
                track[c] += kT * (u - track[c]);
                values[c][(size_t) k] = (u - track[c] + biasReturn) * gain * 0.82f;
            }
        }

        for (size_t c = 0; c < 2; ++c)
        {
            st[c].tubeTrack1 = track[c];
            fastTanhBlock (values[c].data(), count);
            for (int k = 0; k < count; ++k)
                values[c][(size_t) k] = values[c][(size_t) k] / gain;
            track[c] = st[c].tubeTrack2;
        }

        for (int k = 0; k < count; ++k)
        {
            for (size_t c = 0; c < 2; ++c)
            {
                auto& v = values[c][(size_t) k];
                track[c] += kT * (v - track[c]);
                v = (v - track[c]) * outputDrive;
            }
        }

        for (size_t c = 0; c < 2; ++c)
        {
            st[c].tubeTrack2 = track[c];
            auto& lane = values[c];
            for (int k = 0; k < count; ++k)
            {
                const auto w = lane[(size_t) k];
                lane[(size_t) k] = w / (0.25f * std::abs (w) + 1.0f) / outputDrive * s.tubeLevel;
            }
        }
    }
    else if constexpr (model == typeSolidState)
    {
        for (auto& lane : values)
        {
            for (int k = 0; k < count; ++k)
            {
                const auto x = lane[(size_t) k];
                lane[(size_t) k] = (std::abs (x) * x * s.solidH * s.solidEven * 0.25f + x) * s.solidDrive;
            }
            fastTanhBlock (lane.data(), count);

            for (int k = 0; k < count; ++k)
            {
                auto y = lane[(size_t) k] / s.solidDrive * s.solidCeiling;
                y = y / std::sqrt (y * y + 1.0f) / s.solidCeiling * s.solidOutputDrive;
                lane[(size_t) k] = y / (0.35f * std::abs (y) + 1.0f) / s.solidOutputDrive * s.solidLevel;
            }
        }
    }
    else
    {
        // A recursion through divisions: the two channels go side by side so their chains overlap.
        for (int k = 0; k < count; ++k)
        {
            for (size_t c = 0; c < 2; ++c)
            {
                const auto b = st[c].transformerBias;
                auto y = (s.transformerOffset + values[c][(size_t) k] + s.transformerBiasAmount * b) * s.transformerDrive;
                y = y / (0.55f * std::abs (y) + 1.0f) / s.transformerDrive;
                st[c].transformerBias = 0.03f * y + 0.97f * b;
                st[c].transformerLowPass += s.kX * (y - st[c].transformerLowPass);
                auto f = (s.transformerWarmth * st[c].transformerLowPass + y) * s.transformerSecondDrive;
                f = f / (0.75f * std::abs (f) + 1.0f) / s.transformerSecondDrive * s.transformerOutputDrive;
                values[c][(size_t) k] = f / (0.85f * std::abs (f) + 1.0f) / s.transformerOutputDrive * s.transformerLevel;
            }
        }
    }
}

template <int model>
void MicPre::processModel (juce::AudioBuffer<float>& buffer, int channels, const BlockSettings& b) noexcept
{
    const auto n = buffer.getNumSamples();
    // With one channel the second lane runs on a copy of the first and its state is never stored.
    std::array<float*, 2> data { buffer.getWritePointer (0), buffer.getWritePointer (channels - 1) };
    auto st = states;

    std::array<ShaperLane, 2> shaper;
    std::array<std::array<float, chunkSize>, 2> top;

    for (int start = 0; start < n; start += chunkSize)
    {
        const auto count = std::min (chunkSize, n - start);

        // The split's low-pass is a recursion bound by its latency: the two
        // channels run side by side, on locals the buffer stores cannot alias.
        const auto splitPole = b.splitPole;
        float splitLowPass[2] { st[0].splitLowPass, st[1].splitLowPass };
        float previousSplit[2] { st[0].previousSplit, st[1].previousSplit };
        for (int i = 0; i < count; ++i)
        {
            for (size_t c = 0; c < 2; ++c)
            {
                const auto x = data[c][start + i];
                splitLowPass[c] += splitPole * (x - splitLowPass[c]);
                const auto low = splitLowPass[c];
                top[c][(size_t) i] = x - low;
                shaper[c][(size_t) (2 * i)] = 0.5f * (low + previousSplit[c]);
                shaper[c][(size_t) (2 * i + 1)] = low;
                previousSplit[c] = low;
            }
        }
        for (size_t c = 0; c < 2; ++c)
        {
            st[c].splitLowPass = splitLowPass[c];
            st[c].previousSplit = previousSplit[c];
        }

        shapeChunk<model> (b.shaper, st, shaper, 2 * count);

        for (size_t c = 0; c < (size_t) channels; ++c)
        {
            auto& s = st[c];
            for (int i = 0; i < count; ++i)
            {
                const auto x = data[c][start + i];
                auto shaped = 0.5f * (shaper[c][(size_t) (2 * i)] + shaper[c][(size_t) (2 * i + 1)]);

                if constexpr (model == typeSolidState)
                {
                    s.solidTiltLow += b.tiltLowPole * (shaped - s.solidTiltLow);
                    s.solidTiltHigh += b.tiltHighPole * (shaped - s.solidTiltHigh);
                    if (b.voicing == voicingLow)
                        shaped = shaped + 0.49f * s.solidTiltLow - 0.2f * (shaped - s.solidTiltHigh);
                    else if (b.voicing == voicingHigh)
                        shaped = shaped + 0.41f * (shaped - s.solidTiltHigh);
                }

                s.outputLowPass1 += b.outputPole * (shaped - s.outputLowPass1);
                s.outputLowPass2 += b.outputPole * (s.outputLowPass1 - s.outputLowPass2);
                auto j = s.outputLowPass2;

                const auto y = j - s.dcPreviousInput + 0.9995f * s.dcPreviousOutput;
                s.dcPreviousInput = j;
                s.dcPreviousOutput = y;
                j = y;

                s.bodyLowPass += b.bodyPole * (j - s.bodyLowPass);
                const auto body = j + b.body * s.bodyLowPass;

                s.envelope += b.envelopePole * (std::abs (body) - s.envelope);
                const auto squeeze = juce::jlimit (0.0f, 0.12f, s.envelope * b.depth);

                const auto out = ((1.0f + b.top) * top[c][(size_t) i] + body) * b.level * (1.0f - squeeze);

                s.noiseSeed = s.noiseSeed * 1664525u + 1013904223u;
                const auto r = (float) (s.noiseSeed >> 8) * 1.192093e-7f - 1.0f;
                s.noise += 0.04f * (r - s.noise);
                const auto noiseLevel = b.noiseScale * juce::jlimit (0.0f, 1.0f, 4.0f * std::abs (out));

                data[c][start + i] = (out + noiseLevel * s.noise) * b.wet + x * b.dry;
            }
        }
    }

    for (size_t c = 0; c < (size_t) channels; ++c)
        states[c] = st[c];
}

void MicPre::process (juce::AudioBuffer<float>& buffer) noexcept
{
    const auto n = buffer.getNumSamples();
    const auto channels = std::min (2, buffer.getNumChannels());

    if (channels <= 0 || n <= 0 || drive < 0.001f)
        return;

    const auto rate = sampleRate > 0.0 ? sampleRate : 44100.0;
    const auto d = drive;
    const auto h = d * d;
    const auto halfPi = juce::MathConstants<float>::halfPi;

    const auto modelType = (type == typeTube || type == typeSolidState) ? type : (int) typeTransformer;
    const auto voicing = (mode == voicingLow || mode == voicingHigh) ? mode : (int) voicingFull;

    BlockSettings b;
    b.shaper = makeShaper (h, voicing == voicingLow ? -1.0f : (voicing == voicingHigh ? 1.0f : 0.0f), rate);
    b.voicing = voicing;
    b.wet = std::sin (mix * halfPi);
    b.dry = std::cos (mix * halfPi);

    const auto outputCorner = modelType == typeSolidState ? 22000.0 : 10000.0 - 2500.0 * d;
    b.outputPole = onePole (6.2832 * outputCorner, rate);
    b.bodyPole = onePole (1382.304, rate);  // 220 Hz body
    b.splitPole = onePole (28274.398, rate); // 4.5 kHz split

    const auto v = voicing == voicingLow ? 1.0f : (voicing == voicingHigh ? 0.25f : 0.55f);
    const auto u = voicing == voicingLow ? 0.25f : (voicing == voicingHigh ? 1.0f : 0.55f);
    auto w = (0.18f * v + 0.12f) * d;
    auto a = (0.65f * u + 0.25f) * d;

    float compression = 0.05f, makeUp = 1.4f, outputCurve = 0.9f;
    auto kE = (float) (1.0 - std::exp (-1.0 / (rate * 0.055)));

    if (modelType == typeTube)
    {
        a *= 1.15f;
    }
    else if (modelType == typeTransformer)
    {
        compression = 0.064f;
        w *= 1.15f;
        a *= 1.22f;
        makeUp = 1.46f;
        outputCurve = 0.8f;
    }
    else
    {
        compression = 0.024f;
        w *= 0.8f;
        a *= 0.9f;
        kE = (float) (1.0 - std::exp (-1.0 / (rate * 0.03)));
        makeUp = 1.15f;
        outputCurve = 1.15f;
    }

    b.body = w;
    b.top = a;
    b.envelopePole = kE;
    b.depth = compression * h * (voicing == voicingHigh ? 0.7f : 1.0f);
    b.level = makeUp * (1.0f - 0.06f * d) / (outputCurve * h + 1.0f);
    b.noiseScale = (modelType == typeSolidState ? 4.0e-6f : 8.0e-6f) * h;

    const auto tiltRate = sampleRate > 0.0 ? sampleRate : 44100.0;
    b.tiltLowPole = onePole (1130.976, tiltRate);   // 180 Hz
    b.tiltHighPole = onePole (31415.998, tiltRate); // 5 kHz

    if (modelType == typeTube)
        processModel<typeTube> (buffer, channels, b);
    else if (modelType == typeSolidState)
        processModel<typeSolidState> (buffer, channels, b);
    else
        processModel<typeTransformer> (buffer, channels, b);
}
