#include "dsp/tone/MicPre.h"
#include "dsp/core/Clamp.h"
#include "dsp/core/Double2.h"
#include "dsp/core/OnePole.h"
#include "dsp/core/Tanh.h"

#include "processor/ScopeFifo.h"

#include <cmath>
#include <utility>

namespace
{
using dspcore::clamp01;

// The step 1 - pole of a one-pole low-pass whose corner is given as an angular frequency.
float stepForCorner (double omega, double rate) noexcept
{
    return (float) dspcore::stepForFrequency (omega / (2.0 * 3.14159265358979323846), rate);
}

// Each value of two lanes less a one-pole low-pass of it, the tracker
// track += pole (value - track), for an even count of steps. The recursion
// is bound by its latency, so it runs in double two steps at a time:
//     t1 = a t0 + k u1,   t2 = a^2 t0 + (a k u1 + k u2),   a = 1 - k,
// which waits on one multiply and one add per two steps. a is exact in
// double (k is a float), and double keeps the result far inside a float
// unit of the stepwise float recursion. Pairs of steps are whole samples,
// so the result does not depend on how the audio is split into blocks.
void subtractTrackers (float* first, float* second, int count, float pole, double& trackFirst,
                       double& trackSecond) noexcept
{
    using dspcore::Double2, dspcore::Float4;
    const Double2 k ((double) pole), a (1.0 - (double) pole), a2 (a.get (0) * a.get (0));
    Double2 track (trackFirst, trackSecond);

    // Two steps of both channels (one per double lane): the differences from the tracker.
    const auto stepPair = [&] (Double2 u1, Double2 u2, Double2& d1, Double2& d2)
    {
        const auto ku1 = k * u1;
        const auto inputs = a * ku1 + k * u2;
        const auto t1 = a * track + ku1;
        track = a2 * track + inputs;
        d1 = u1 - t1;
        d2 = u2 - track;
    };

    int i = 0;
    for (; i + 4 <= count; i += 4)
    {
        using dspcore::interleaveLow, dspcore::interleaveHigh;
        const auto f = Float4::loadUnaligned (first + i), s = Float4::loadUnaligned (second + i);
        const auto low = interleaveLow (f, s), high = interleaveHigh (f, s); // f0 s0 f1 s1, f2 s2 f3 s3
        Double2 d0, d1, d2, d3;
        stepPair (dspcore::lowHalfToDouble (low), dspcore::highHalfToDouble (low), d0, d1);
        stepPair (dspcore::lowHalfToDouble (high), dspcore::highHalfToDouble (high), d2, d3);
        const auto lowOut = dspcore::toFloat4 (d0, d1), highOut = dspcore::toFloat4 (d2, d3);
        const auto evenSteps = interleaveLow (lowOut, highOut), oddSteps = interleaveHigh (lowOut, highOut); // f0 f2 s0 s2, f1 f3 s1 s3
        interleaveLow (evenSteps, oddSteps).storeUnaligned (first + i);
        interleaveHigh (evenSteps, oddSteps).storeUnaligned (second + i);
    }

    for (; i + 2 <= count; i += 2)
    {
        Double2 d1, d2;
        stepPair ({ (double) first[i], (double) second[i] }, { (double) first[i + 1], (double) second[i + 1] }, d1, d2);
        first[i] = (float) d1.get (0);
        second[i] = (float) d1.get (1);
        first[i + 1] = (float) d2.get (0);
        second[i + 1] = (float) d2.get (1);
    }

    trackFirst = track.get (0);
    trackSecond = track.get (1);
}
} // namespace

namespace
{
constexpr float driveThreshold = 0.001f; // below it the stage passes the block untouched
} // namespace

void MicPre::prepare (double chainRate) noexcept
{
    sampleRate = chainRate;
    states = {};
    states[0].noiseSeed = seedLeft;
    states[1].noiseSeed = seedRight;

    const auto rate = chainRate > 0.0 ? chainRate : 44100.0;
    for (auto* glide : { &driveGlide, &mixGlide, &presence })
        glide->setLength (glideSeconds, rate);
    parametersSet = false;
}

void MicPre::setParameters (int newType, int newMode, float newDrive, float newMix) noexcept
{
    type = newType;
    mode = newMode;
    drive = juce::jlimit (0.0f, 1.0f, newDrive);
    mix = juce::jlimit (0.0f, 1.0f, newMix);
    const auto present = drive < driveThreshold ? 0.0f : 1.0f;

    if (! parametersSet)
    {
        driveGlide.snapTo (drive);
        mixGlide.snapTo (mix);
        presence.snapTo (present);
        parametersSet = true;
        return;
    }

    driveGlide.setTarget (drive);
    mixGlide.setTarget (mix);
    presence.setTarget (present);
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
    s.kT = stepForCorner (125.664, 2.0 * rate); // 20 Hz on the doubled (half-sample) rate
    s.kX = stepForCorner (628.32, 2.0 * rate);  // 100 Hz on the doubled rate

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

void MicPre::solidCeilingStages (const Shaper& s, float* values, int count) noexcept
{
    // The stages' gains and their undoing fold into the next stage:
    //     y = t c / d,  y / sqrt (y^2 + 1) / c = m,  (m o) / (0.35 |m o| + 1) / o = m / (0.35 o |m| + 1),
    // with t the tanh, d the drive, c the ceiling and o the output drive.
    const auto toCeiling = s.solidCeiling / s.solidDrive, inverseCeiling = 1.0f / s.solidCeiling,
               softness = 0.35f * s.solidOutputDrive, level = s.solidLevel;
    const auto stage = [&] (auto x)
    {
        using T = decltype (x);
        using dspcore::abs, dspcore::sqrt;
        const auto y = x * T (toCeiling);
        const auto m = y / sqrt (y * y + T (1.0f)) * T (inverseCeiling);
        return m / (T (softness) * abs (m) + T (1.0f)) * T (level);
    };

    int k = 0;
    for (; k + 4 <= count; k += 4)
        stage (dspcore::Float4::loadUnaligned (values + k)).storeUnaligned (values + k);
    for (; k < count; ++k)
        values[k] = stage (values[k]);
}

template <int model>
forcedinline void MicPre::shapeChunk (const Shaper& s, States& st, std::array<ShaperLane, 2>& values, int count) noexcept
{
    if constexpr (model == typeTube)
    {
        // Divisions by block constants are multiplications by their reciprocals.
        const auto inverseDrive = 1.0f / s.tubeDrive, inverseGain = 1.0f / s.tubeGain;
        for (auto& lane : values)
        {
            for (int k = 0; k < count; ++k)
            {
                const auto s1 = (s.tubeBias + lane[(size_t) k]) * s.tubeDrive;
                lane[(size_t) k] = (s1 >= 0.0f ? 1.12f : 0.9f) * s1;
            }
            dspcore::fastTanhBlock (lane.data(), count, inverseDrive);
        }

        subtractTrackers (values[0].data(), values[1].data(), count, s.kT, st[0].tubeTrack1, st[1].tubeTrack1);

        // (w / (0.25 |w| + 1)) / outputDrive with w = d outputDrive, in one division.
        const auto softness = 0.25f * s.tubeOutputDrive;
        for (auto& lane : values)
        {
            for (int k = 0; k < count; ++k)
                lane[(size_t) k] = (lane[(size_t) k] + s.tubeBiasReturn) * s.tubeGain * 0.82f;
            dspcore::fastTanhBlock (lane.data(), count, inverseGain);
        }

        subtractTrackers (values[0].data(), values[1].data(), count, s.kT, st[0].tubeTrack2, st[1].tubeTrack2);

        for (auto& lane : values)
        {
            for (int k = 0; k < count; ++k)
            {
                const auto d = lane[(size_t) k];
                lane[(size_t) k] = d / (softness * std::abs (d) + 1.0f) * s.tubeLevel;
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
            dspcore::fastTanhBlock (lane.data(), count);
            solidCeilingStages (s, lane.data(), count);
        }
    }
    else
    {
        // The bias feedback is a recursion through a division: the two
        // channels run side by side, on locals the lane stores cannot alias.
        // Each stage's drive and its undoing fold into the stage's division,
        //     (x d) / (a |x d| + 1) / d = x / (a d |x| + 1),
        // which leaves one division per stage, and only the first in the recursion.
        const auto offset = s.transformerOffset, biasAmount = s.transformerBiasAmount, kX = s.kX,
                   warmth = s.transformerWarmth, biasSoftness = 0.55f * s.transformerDrive;
        float bias[2] { st[0].transformerBias, st[1].transformerBias };
        float lowPass[2] { st[0].transformerLowPass, st[1].transformerLowPass };
        for (int k = 0; k < count; ++k)
        {
            for (size_t c = 0; c < 2; ++c)
            {
                const auto u = offset + values[c][(size_t) k] + biasAmount * bias[c];
                const auto y = u / (biasSoftness * std::abs (u) + 1.0f);
                bias[c] = 0.03f * y + 0.97f * bias[c];
                lowPass[c] += kX * (y - lowPass[c]);
                values[c][(size_t) k] = warmth * lowPass[c] + y;
            }
        }
        for (size_t c = 0; c < 2; ++c)
        {
            st[c].transformerBias = bias[c];
            st[c].transformerLowPass = lowPass[c];
        }

        const auto secondSoftness = 0.75f * s.transformerSecondDrive, outputSoftness = 0.85f * s.transformerOutputDrive;
        for (auto& lane : values)
        {
            for (int k = 0; k < count; ++k)
            {
                const auto q = lane[(size_t) k];
                const auto m = q / (secondSoftness * std::abs (q) + 1.0f);
                lane[(size_t) k] = m / (outputSoftness * std::abs (m) + 1.0f) * s.transformerLevel;
            }
        }
    }
}

template <int model, bool gliding>
void MicPre::processModel (juce::AudioBuffer<float>& buffer, int channels, BlockSettings b) noexcept
{
    const auto n = buffer.getNumSamples();
    // With one channel the second lane runs on a copy of the first and its state is never stored.
    std::array<float*, 2> data { buffer.getWritePointer (0), buffer.getWritePointer (channels - 1) };
    auto st = states;

    std::array<ShaperLane, 2> shaper;
    // The sample loop's inputs and output for a chunk, the two channels interleaved.
    ChannelPairs top, shaped, wetOut;

    // While gliding: the settings follow the glides chunk by chunk, the dry
    // and wet gains and the stage's presence sample by sample (the gains in
    // straight lines from one chunk's settings to the next).
    [[maybe_unused]] auto wetFrom = b.wet, dryFrom = b.dry;
    [[maybe_unused]] std::array<float, chunkSize> wetGains, dryGains, presences;

    for (int start = 0; start < n; start += chunkSize)
    {
        const auto count = std::min (chunkSize, n - start);

        if constexpr (gliding)
        {
            b = settingsFor (model, b.voicing, driveGlide.advance (count), mixGlide.advance (count));
            for (int i = 0; i < count; ++i)
            {
                const auto along = (float) (i + 1) / (float) count;
                wetGains[(size_t) i] = wetFrom + (b.wet - wetFrom) * along;
                dryGains[(size_t) i] = dryFrom + (b.dry - dryFrom) * along;
                presences[(size_t) i] = presence.next();
            }
            wetFrom = b.wet;
            dryFrom = b.dry;
        }

        // The split's low-pass is a recursion bound by its latency: the two
        // channels run side by side, on locals the buffer stores cannot alias.
        // In the form keep s + pole x, whose recursion waits on one multiply and one add.
        const auto splitStep = b.splitStep, splitKeep = 1.0f - splitStep;
        float splitLowPass[2] { st[0].splitLowPass, st[1].splitLowPass };
        float previousSplit[2] { st[0].previousSplit, st[1].previousSplit };
        for (int i = 0; i < count; ++i)
        {
            for (size_t c = 0; c < 2; ++c)
            {
                const auto x = data[c][start + i];
                splitLowPass[c] = splitKeep * splitLowPass[c] + splitStep * x;
                const auto low = splitLowPass[c];
                top[(size_t) (2 * i) + c] = x - low;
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

        for (int i = 0; i < count; ++i)
            for (size_t c = 0; c < 2; ++c)
                shaped[(size_t) (2 * i) + c] = 0.5f * (shaper[c][(size_t) (2 * i)] + shaper[c][(size_t) (2 * i + 1)]);

        colourChunk<model> (b, st, shaped, top, wetOut, count);

        for (size_t c = 0; c < (size_t) channels; ++c)
        {
            if constexpr (gliding)
            {
                for (int i = 0; i < count; ++i)
                {
                    const auto x = data[c][start + i];
                    const auto coloured = wetOut[(size_t) (2 * i) + c] * wetGains[(size_t) i] + x * dryGains[(size_t) i];
                    data[c][start + i] = x + (coloured - x) * presences[(size_t) i];
                }
            }
            else
            {
                for (int i = 0; i < count; ++i)
                    data[c][start + i] = wetOut[(size_t) (2 * i) + c] * b.wet + data[c][start + i] * b.dry;
            }
        }
    }

    for (size_t c = 0; c < (size_t) channels; ++c)
        states[c] = st[c];
}

namespace
{
// Both channels of one sample in lanes 0 and 1, lanes 2 and 3 zero.
dspcore::Float4 loadChannelPair (const float* pair) noexcept { return { pair[0], pair[1], 0.0f, 0.0f }; }

void storeChannelPair (float* pair, dspcore::Float4 v) noexcept
{
    pair[0] = v.get (0);
    pair[1] = v.get (1);
}

// The next value of a channel's noise generator in [-1, 1).
float nextNoise (std::uint32_t& seed) noexcept
{
    seed = seed * 1664525u + 1013904223u;
    return (float) (int) (seed >> 8) * 1.192093e-7f - 1.0f;
}
} // namespace

template <int model>
forcedinline void MicPre::colourChunk (const BlockSettings& b, States& st, const ChannelPairs& shapedIn, const ChannelPairs& topIn,
                          ChannelPairs& wetOut, int count) noexcept
{
    // Both channels at once, one per lane.
    using dspcore::Float4, dspcore::abs, dspcore::min, dspcore::max;
    const auto pairOf = [&st] (float ChannelState::*member) { return Float4 (st[0].*member, st[1].*member, 0.0f, 0.0f); };
    const auto storePair = [&st] (float ChannelState::*member, Float4 v)
    {
        st[0].*member = v.get (0);
        st[1].*member = v.get (1);
    };
    // state + pole (input - state) as keep state + pole input with keep = 1 - pole:
    // the state's recursion then waits on one multiply and one add, not three steps.
    const auto onePoleStep = [] (Float4 state, float step, Float4 input) { return Float4 (1.0f - step) * state + Float4 (step) * input; };

    auto tiltLow = pairOf (&ChannelState::solidTiltLow), tiltHigh = pairOf (&ChannelState::solidTiltHigh);
    auto lowPass1 = pairOf (&ChannelState::outputLowPass1), lowPass2 = pairOf (&ChannelState::outputLowPass2);
    auto dcInput = pairOf (&ChannelState::dcPreviousInput), dcOutput = pairOf (&ChannelState::dcPreviousOutput);
    auto bodyLowPass = pairOf (&ChannelState::bodyLowPass), envelope = pairOf (&ChannelState::envelope);
    auto noise = pairOf (&ChannelState::noise);
    auto seedLeft = st[0].noiseSeed, seedRight = st[1].noiseSeed;
    const Float4 topGain (1.0f + b.top);

    for (int i = 0; i < count; ++i)
    {
        auto shaped = loadChannelPair (shapedIn.data() + 2 * i);

        if constexpr (model == typeSolidState)
        {
            tiltLow = onePoleStep (tiltLow, b.tiltLowStep, shaped);
            tiltHigh = onePoleStep (tiltHigh, b.tiltHighStep, shaped);
            if (b.voicing == voicingLow)
                shaped = (shaped + 0.49f * tiltLow) - 0.2f * (shaped - tiltHigh);
            else if (b.voicing == voicingHigh)
                shaped = shaped + 0.41f * (shaped - tiltHigh);
        }

        lowPass1 = onePoleStep (lowPass1, b.outputStep, shaped);
        lowPass2 = onePoleStep (lowPass2, b.outputStep, lowPass1);

        // DC blocker.
        const auto j = (lowPass2 - dcInput) + 0.9995f * dcOutput;
        dcInput = lowPass2;
        dcOutput = j;

        bodyLowPass = onePoleStep (bodyLowPass, b.bodyStep, j);
        const auto withBody = j + b.body * bodyLowPass;

        envelope = onePoleStep (envelope, b.envelopeStep, abs (withBody));
        const auto squeeze = min (max (envelope * b.depth, Float4 (0.0f)), Float4 (0.12f));

        const auto topPart = topGain * loadChannelPair (topIn.data() + 2 * i);
        const auto out = ((topPart + withBody) * b.level) * (1.0f - squeeze);

        noise = onePoleStep (noise, 0.04f, Float4 (nextNoise (seedLeft), nextNoise (seedRight), 0.0f, 0.0f));
        const auto noiseLevel = b.noiseScale * min (max (4.0f * abs (out), Float4 (0.0f)), Float4 (1.0f));

        storeChannelPair (wetOut.data() + 2 * i, out + noiseLevel * noise);
    }

    storePair (&ChannelState::solidTiltLow, tiltLow);
    storePair (&ChannelState::solidTiltHigh, tiltHigh);
    storePair (&ChannelState::outputLowPass1, lowPass1);
    storePair (&ChannelState::outputLowPass2, lowPass2);
    storePair (&ChannelState::dcPreviousInput, dcInput);
    storePair (&ChannelState::dcPreviousOutput, dcOutput);
    storePair (&ChannelState::bodyLowPass, bodyLowPass);
    storePair (&ChannelState::envelope, envelope);
    storePair (&ChannelState::noise, noise);
    st[0].noiseSeed = seedLeft;
    st[1].noiseSeed = seedRight;
}

MicPre::BlockSettings MicPre::settingsFor (int modelType, int voicing, float d, float m) const noexcept
{
    const auto rate = sampleRate > 0.0 ? sampleRate : 44100.0;
    const auto h = d * d;
    const auto halfPi = juce::MathConstants<float>::halfPi;

    BlockSettings b;
    b.shaper = makeShaper (h, voicing == voicingLow ? -1.0f : (voicing == voicingHigh ? 1.0f : 0.0f), rate);
    b.voicing = voicing;
    b.wet = std::sin (m * halfPi);
    b.dry = std::cos (m * halfPi);

    const auto outputCorner = modelType == typeSolidState ? 22000.0 : 10000.0 - 2500.0 * d;
    b.outputStep = stepForCorner (6.2832 * outputCorner, rate);
    b.bodyStep = stepForCorner (1382.304, rate);  // 220 Hz body
    b.splitStep = stepForCorner (28274.398, rate); // 4.5 kHz split

    const auto v = voicing == voicingLow ? 1.0f : (voicing == voicingHigh ? 0.25f : 0.55f);
    const auto u = voicing == voicingLow ? 0.25f : (voicing == voicingHigh ? 1.0f : 0.55f);
    auto w = (0.18f * v + 0.12f) * d;
    auto a = (0.65f * u + 0.25f) * d;

    float compression = 0.05f, makeUp = 1.4f, outputCurve = 0.9f;
    auto kE = (float) dspcore::stepForTime (0.055, rate);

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
        kE = (float) dspcore::stepForTime (0.03, rate);
        makeUp = 1.15f;
        outputCurve = 1.15f;
    }

    b.body = w;
    b.top = a;
    b.envelopeStep = kE;
    b.depth = compression * h * (voicing == voicingHigh ? 0.7f : 1.0f);
    b.level = makeUp * (1.0f - 0.06f * d) / (outputCurve * h + 1.0f);
    b.noiseScale = (modelType == typeSolidState ? 4.0e-6f : 8.0e-6f) * h;

    const auto tiltRate = sampleRate > 0.0 ? sampleRate : 44100.0;
    b.tiltLowStep = stepForCorner (1130.976, tiltRate);   // 180 Hz
    b.tiltHighStep = stepForCorner (31415.998, tiltRate); // 5 kHz
    return b;
}

void MicPre::process (juce::AudioBuffer<float>& buffer) noexcept
{
    const auto n = buffer.getNumSamples();
    const auto channels = std::min (2, buffer.getNumChannels());
    const auto gliding = driveGlide.isGliding() || mixGlide.isGliding() || presence.isGliding();

    if (channels <= 0 || n <= 0 || (! gliding && drive < driveThreshold))
        return;

    const auto modelType = (type == typeTube || type == typeSolidState) ? type : (int) typeTransformer;
    const auto voicing = (mode == voicingLow || mode == voicingHigh) ? mode : (int) voicingFull;

    // While gliding the settings start from where the glides are.
    const auto b = gliding ? settingsFor (modelType, voicing, driveGlide.getCurrent(), mixGlide.getCurrent())
                           : settingsFor (modelType, voicing, drive, mix);

    if (gliding)
        processModelOfType<true> (buffer, channels, modelType, b);
    else
        processModelOfType<false> (buffer, channels, modelType, b);
}

template <bool gliding>
void MicPre::processModelOfType (juce::AudioBuffer<float>& buffer, int channels, int modelType, const BlockSettings& b) noexcept
{
    if (modelType == typeTube)
        processModel<typeTube, gliding> (buffer, channels, b);
    else if (modelType == typeSolidState)
        processModel<typeSolidState, gliding> (buffer, channels, b);
    else
        processModel<typeTransformer, gliding> (buffer, channels, b);
}
