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

float MicPre::shape (const Shaper& s, ChannelState& st, float input) noexcept
{
    const auto h = s.h;
    const auto g = s.g;

    if (s.type == typeTube)
    {
        const auto q = clamp01 (0.55f - 0.55f * g) * 0.1f * h;
        const auto r = 14.0f * h + 1.0f;
        const auto nGain = 5.5f * h + 1.0f;
        const auto o = 2.0f * h + 1.0f;
        const auto s1 = (q + input) * r;
        const auto u = fastTanh ((s1 >= 0.0f ? 1.12f : 0.9f) * s1) / r;
        st.tubeTrack1 += s.kT * (u - st.tubeTrack1);
        auto v = fastTanh ((u - st.tubeTrack1 + 0.3f * q) * nGain * 0.82f) / nGain;
        st.tubeTrack2 += s.kT * (v - st.tubeTrack2);
        v = (v - st.tubeTrack2) * o;
        return v / (0.25f * std::abs (v) + 1.0f) / o * (2.5f * h * h + h + 1.0f);
    }

    if (s.type == typeSolidState)
    {
        const auto k = clamp01 (0.5f - 0.5f * g);
        const auto e = (0.4f * g + 1.0f) * (16.0f * h + 1.0f);
        const auto c = (1.0f - 0.2f * g) * (5.0f * h + 1.0f);
        auto f = fastTanh ((std::abs (input) * input * h * k * 0.25f + input) * e) / e * c;
        f = f / std::sqrt (f * f + 1.0f) / c * (2.0f * h + 1.0f);
        return f / (0.35f * std::abs (f) + 1.0f) / (2.0f * h + 1.0f) * (3.0f * h * h + 1.2f * h + 1.0f);
    }

    const auto k = clamp01 (0.55f - 0.55f * g);
    const auto b = st.transformerBias;
    auto y = (0.09f * h * k + input + (0.12f * h + 0.15f) * b) * (13.0f * h + 1.0f);
    y = y / (0.55f * std::abs (y) + 1.0f) / (13.0f * h + 1.0f);
    st.transformerBias = 0.03f * y + 0.97f * b;
    st.transformerLowPass += s.kX * (y - st.transformerLowPass);
    auto f = (0.18f * h * st.transformerLowPass + y) * (6.0f * h + 1.0f);
    f = f / (0.75f * std::abs (f) + 1.0f) / (6.0f * h + 1.0f) * (2.5f * h + 1.0f);
    return f / (0.85f * std::abs (f) + 1.0f) / (2.5f * h + 1.0f) * (2.2f * h * h + 0.9f * h + 1.0f);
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
    const auto wet = std::sin (mix * halfPi);
    const auto dry = std::cos (mix * halfPi);

    const auto modelType = (type == typeTube || type == typeSolidState) ? type : (int) typeTransformer;
    const auto voicing = (mode == voicingLow || mode == voicingHigh) ? mode : (int) voicingFull;

    Shaper shaper;
    shaper.type = modelType;
    shaper.h = h;
    shaper.g = voicing == voicingLow ? -1.0f : (voicing == voicingHigh ? 1.0f : 0.0f);
    shaper.kT = onePole (125.664, 2.0 * rate); // 20 Hz on the doubled (half-sample) rate
    shaper.kX = onePole (628.32, 2.0 * rate);  // 100 Hz on the doubled rate

    const auto outputCorner = modelType == typeSolidState ? 22000.0 : 10000.0 - 2500.0 * d;
    const auto t = onePole (6.2832 * outputCorner, rate);
    const auto kB = onePole (1382.304, rate);  // 220 Hz body
    const auto kS = onePole (28274.398, rate); // 4.5 kHz split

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

    const auto depth = compression * h * (voicing == voicingHigh ? 0.7f : 1.0f);
    const auto p = makeUp * (1.0f - 0.06f * d) / (outputCurve * h + 1.0f);
    const auto noiseScale = (modelType == typeSolidState ? 4.0e-6f : 8.0e-6f) * h;

    const auto tiltRate = sampleRate > 0.0 ? sampleRate : 44100.0;
    const auto tiltLow = onePole (1130.976, tiltRate);   // 180 Hz
    const auto tiltHigh = onePole (31415.998, tiltRate); // 5 kHz

    for (int ch = 0; ch < channels; ++ch)
    {
        auto& st = states[(size_t) ch];
        auto* data = buffer.getWritePointer (ch);

        for (int i = 0; i < n; ++i)
        {
            const auto x = data[i];

            st.splitLowPass += kS * (x - st.splitLowPass);
            const auto low = st.splitLowPass;
            const auto top = x - low;
            const auto halfPoint = 0.5f * (low + st.previousSplit);
            st.previousSplit = low;

            const auto first = shape (shaper, st, halfPoint);
            auto shaped = 0.5f * (first + shape (shaper, st, low));

            if (modelType == typeSolidState)
            {
                st.solidTiltLow += tiltLow * (shaped - st.solidTiltLow);
                st.solidTiltHigh += tiltHigh * (shaped - st.solidTiltHigh);
                if (voicing == voicingLow)
                    shaped = shaped + 0.49f * st.solidTiltLow - 0.2f * (shaped - st.solidTiltHigh);
                else if (voicing == voicingHigh)
                    shaped = shaped + 0.41f * (shaped - st.solidTiltHigh);
            }

            st.outputLowPass1 += t * (shaped - st.outputLowPass1);
            st.outputLowPass2 += t * (st.outputLowPass1 - st.outputLowPass2);
            auto j = st.outputLowPass2;

            const auto y = j - st.dcPreviousInput + 0.9995f * st.dcPreviousOutput;
            st.dcPreviousInput = j;
            st.dcPreviousOutput = y;
            j = y;

            st.bodyLowPass += kB * (j - st.bodyLowPass);
            const auto body = j + w * st.bodyLowPass;

            st.envelope += kE * (std::abs (body) - st.envelope);
            const auto squeeze = juce::jlimit (0.0f, 0.12f, st.envelope * depth);

            const auto out = ((1.0f + a) * top + body) * p * (1.0f - squeeze);

            st.noiseSeed = st.noiseSeed * 1664525u + 1013904223u;
            const auto r = (float) (st.noiseSeed >> 8) * 1.192093e-7f - 1.0f;
            st.noise += 0.04f * (r - st.noise);
            const auto level = noiseScale * juce::jlimit (0.0f, 1.0f, 4.0f * std::abs (out));

            data[i] = (out + level * st.noise) * wet + x * dry;
        }
    }
}
