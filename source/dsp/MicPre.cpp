#include "dsp/MicPre.h"
#include "dsp/FloatTanh.h"

#include "processor/ScopeFifo.h"

#include <cmath>
#include <utility>

namespace
{
float clamp01 (float v) noexcept { return juce::jlimit (0.0f, 1.0f, v); }

// 1 - exp (-omega / rate): one-pole coefficient for an angular corner frequency.
float onePole (double omega, double rate) noexcept { return (float) (1.0 - std::exp (-omega / rate)); }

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
    const double k = pole, a = 1.0 - k, a2 = a * a;
#if KD_FLOAT_TANH_SSE2
    const auto kv = _mm_set1_pd (k), av = _mm_set1_pd (a), a2v = _mm_set1_pd (a2);
    auto track = _mm_setr_pd (trackFirst, trackSecond);

    // Two steps of both channels (one per double lane): the differences from the tracker.
    const auto stepPair = [&] (__m128d u1, __m128d u2, __m128d& d1, __m128d& d2)
    {
        const auto ku1 = _mm_mul_pd (kv, u1);
        const auto inputs = _mm_add_pd (_mm_mul_pd (av, ku1), _mm_mul_pd (kv, u2));
        const auto t1 = _mm_add_pd (_mm_mul_pd (av, track), ku1);
        track = _mm_add_pd (_mm_mul_pd (a2v, track), inputs);
        d1 = _mm_sub_pd (u1, t1);
        d2 = _mm_sub_pd (u2, track);
    };

    int i = 0;
    for (; i + 4 <= count; i += 4)
    {
        const auto f = _mm_loadu_ps (first + i), s = _mm_loadu_ps (second + i);
        const auto low = _mm_unpacklo_ps (f, s), high = _mm_unpackhi_ps (f, s); // f0 s0 f1 s1, f2 s2 f3 s3
        __m128d d0, d1, d2, d3;
        stepPair (_mm_cvtps_pd (low), _mm_cvtps_pd (_mm_movehl_ps (low, low)), d0, d1);
        stepPair (_mm_cvtps_pd (high), _mm_cvtps_pd (_mm_movehl_ps (high, high)), d2, d3);
        const auto lowOut = _mm_movelh_ps (_mm_cvtpd_ps (d0), _mm_cvtpd_ps (d1));
        const auto highOut = _mm_movelh_ps (_mm_cvtpd_ps (d2), _mm_cvtpd_ps (d3));
        _mm_storeu_ps (first + i, _mm_shuffle_ps (lowOut, highOut, _MM_SHUFFLE (2, 0, 2, 0)));
        _mm_storeu_ps (second + i, _mm_shuffle_ps (lowOut, highOut, _MM_SHUFFLE (3, 1, 3, 1)));
    }

    for (; i + 2 <= count; i += 2)
    {
        __m128d d1, d2;
        stepPair (_mm_setr_pd (first[i], second[i]), _mm_setr_pd (first[i + 1], second[i + 1]), d1, d2);
        first[i] = (float) _mm_cvtsd_f64 (d1);
        second[i] = (float) _mm_cvtsd_f64 (_mm_unpackhi_pd (d1, d1));
        first[i + 1] = (float) _mm_cvtsd_f64 (d2);
        second[i + 1] = (float) _mm_cvtsd_f64 (_mm_unpackhi_pd (d2, d2));
    }

    trackFirst = _mm_cvtsd_f64 (track);
    trackSecond = _mm_cvtsd_f64 (_mm_unpackhi_pd (track, track));
#else
    for (auto [lane, track] : { std::pair<float*, double*> { first, &trackFirst }, { second, &trackSecond } })
    {
        for (int i = 0; i + 2 <= count; i += 2)
        {
            const double u1 = lane[i], u2 = lane[i + 1];
            const auto ku1 = k * u1;
            const auto inputs = a * ku1 + k * u2;
            const auto t1 = a * *track + ku1;
            *track = a2 * *track + inputs;
            lane[i] = (float) (u1 - t1);
            lane[i + 1] = (float) (u2 - *track);
        }
    }
#endif
}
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

void MicPre::solidCeilingStages (const Shaper& s, float* values, int count) noexcept
{
    // The stages' gains and their undoing fold into the next stage:
    //     y = t c / d,  y / sqrt (y^2 + 1) / c = m,  (m o) / (0.35 |m o| + 1) / o = m / (0.35 o |m| + 1),
    // with t the tanh, d the drive, c the ceiling and o the output drive.
    const auto toCeiling = s.solidCeiling / s.solidDrive, inverseCeiling = 1.0f / s.solidCeiling,
               softness = 0.35f * s.solidOutputDrive, level = s.solidLevel;
    int k = 0;
#if KD_FLOAT_TANH_SSE2
    // sqrtps rounds as sqrtss does: the same floats as the scalar steps.
    const auto set = [] (float v) { return _mm_set1_ps (v); };
    const auto absMask = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));
    for (; k + 4 <= count; k += 4)
    {
        const auto y = _mm_mul_ps (_mm_loadu_ps (values + k), set (toCeiling));
        const auto m = _mm_mul_ps (_mm_div_ps (y, _mm_sqrt_ps (_mm_add_ps (_mm_mul_ps (y, y), set (1.0f)))), set (inverseCeiling));
        const auto knee = _mm_add_ps (_mm_mul_ps (set (softness), _mm_and_ps (m, absMask)), set (1.0f));
        _mm_storeu_ps (values + k, _mm_mul_ps (_mm_div_ps (m, knee), set (level)));
    }
#endif
    for (; k < count; ++k)
    {
        const auto y = values[k] * toCeiling;
        const auto m = y / std::sqrt (y * y + 1.0f) * inverseCeiling;
        values[k] = m / (softness * std::abs (m) + 1.0f) * level;
    }
}

template <int model>
void MicPre::shapeChunk (const Shaper& s, States& st, std::array<ShaperLane, 2>& values, int count) noexcept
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
            floatTanhBlock (lane.data(), count, inverseDrive);
        }

        subtractTrackers (values[0].data(), values[1].data(), count, s.kT, st[0].tubeTrack1, st[1].tubeTrack1);

        // (w / (0.25 |w| + 1)) / outputDrive with w = d outputDrive, in one division.
        const auto softness = 0.25f * s.tubeOutputDrive;
        for (auto& lane : values)
        {
            for (int k = 0; k < count; ++k)
                lane[(size_t) k] = (lane[(size_t) k] + s.tubeBiasReturn) * s.tubeGain * 0.82f;
            floatTanhBlock (lane.data(), count, inverseGain);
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
            floatTanhBlock (lane.data(), count);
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

template <int model>
void MicPre::processModel (juce::AudioBuffer<float>& buffer, int channels, const BlockSettings& b) noexcept
{
    const auto n = buffer.getNumSamples();
    // With one channel the second lane runs on a copy of the first and its state is never stored.
    std::array<float*, 2> data { buffer.getWritePointer (0), buffer.getWritePointer (channels - 1) };
    auto st = states;

    std::array<ShaperLane, 2> shaper;
    // The sample loop's inputs and output for a chunk, the two channels interleaved.
    ChannelPairs top, shaped, wetOut;

    for (int start = 0; start < n; start += chunkSize)
    {
        const auto count = std::min (chunkSize, n - start);

        // The split's low-pass is a recursion bound by its latency: the two
        // channels run side by side, on locals the buffer stores cannot alias.
        // In the form keep s + pole x, whose recursion waits on one multiply and one add.
        const auto splitPole = b.splitPole, splitKeep = 1.0f - splitPole;
        float splitLowPass[2] { st[0].splitLowPass, st[1].splitLowPass };
        float previousSplit[2] { st[0].previousSplit, st[1].previousSplit };
        for (int i = 0; i < count; ++i)
        {
            for (size_t c = 0; c < 2; ++c)
            {
                const auto x = data[c][start + i];
                splitLowPass[c] = splitKeep * splitLowPass[c] + splitPole * x;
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
            for (int i = 0; i < count; ++i)
                data[c][start + i] = wetOut[(size_t) (2 * i) + c] * b.wet + data[c][start + i] * b.dry;
    }

    for (size_t c = 0; c < (size_t) channels; ++c)
        states[c] = st[c];
}

#if KD_FLOAT_TANH_SSE2
namespace
{
// Both channels of one sample in the low two lanes of a register, the high two zero.
__m128 loadChannelPair (const float* pair) noexcept
{
    return _mm_castsi128_ps (_mm_loadl_epi64 (reinterpret_cast<const __m128i*> (pair)));
}

void storeChannelPair (float* pair, __m128 v) noexcept
{
    _mm_storel_epi64 (reinterpret_cast<__m128i*> (pair), _mm_castps_si128 (v));
}
} // namespace

template <int model>
void MicPre::colourChunk (const BlockSettings& b, States& st, const ChannelPairs& shapedIn, const ChannelPairs& topIn,
                          ChannelPairs& wetOut, int count) noexcept
{
    // Every step below is the scalar one of the #else branch, on both channels
    // at once: each lane computes exactly what the scalar code computes.
    const auto set = [] (float v) { return _mm_set1_ps (v); };
    const auto pairOf = [&st] (float ChannelState::*member) { return _mm_setr_ps (st[0].*member, st[1].*member, 0.0f, 0.0f); };
    const auto storePair = [&st] (float ChannelState::*member, __m128 v)
    {
        st[0].*member = _mm_cvtss_f32 (v);
        st[1].*member = _mm_cvtss_f32 (_mm_shuffle_ps (v, v, _MM_SHUFFLE (1, 1, 1, 1)));
    };
    // state + pole (input - state) as keep state + pole input with keep = 1 - pole:
    // the state's recursion then waits on one multiply and one add, not three steps.
    const auto onePoleStep = [] (__m128 state, __m128 keep, __m128 pole, __m128 input)
    { return _mm_add_ps (_mm_mul_ps (keep, state), _mm_mul_ps (pole, input)); };
    const auto keepOf = [&set] (float pole) { return set (1.0f - pole); };
    const auto absMask = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));

    auto tiltLow = pairOf (&ChannelState::solidTiltLow), tiltHigh = pairOf (&ChannelState::solidTiltHigh);
    auto lowPass1 = pairOf (&ChannelState::outputLowPass1), lowPass2 = pairOf (&ChannelState::outputLowPass2);
    auto dcInput = pairOf (&ChannelState::dcPreviousInput), dcOutput = pairOf (&ChannelState::dcPreviousOutput);
    auto bodyLowPass = pairOf (&ChannelState::bodyLowPass), envelope = pairOf (&ChannelState::envelope);
    auto noise = pairOf (&ChannelState::noise);
    // The noise seeds in the 32-bit lanes 0 and 2, where the unsigned multiply reads them.
    auto seeds = _mm_setr_epi32 ((int) st[0].noiseSeed, 0, (int) st[1].noiseSeed, 0);

    const auto tiltLowPole = set (b.tiltLowPole), tiltHighPole = set (b.tiltHighPole);
    const auto outputPole = set (b.outputPole), bodyPole = set (b.bodyPole), envelopePole = set (b.envelopePole);
    const auto tiltLowKeep = keepOf (b.tiltLowPole), tiltHighKeep = keepOf (b.tiltHighPole), outputKeep = keepOf (b.outputPole),
               bodyKeep = keepOf (b.bodyPole), envelopeKeep = keepOf (b.envelopePole), noiseKeep = keepOf (0.04f);
    const auto body = set (b.body), depth = set (b.depth), topGain = set (1.0f + b.top), level = set (b.level);
    const auto noiseScale = set (b.noiseScale);
    const auto one = set (1.0f), zero = _mm_setzero_ps();
    const auto seedMultiplier = _mm_set1_epi32 ((int) 1664525u), seedIncrement = _mm_set1_epi32 ((int) 1013904223u);

    for (int i = 0; i < count; ++i)
    {
        auto shaped = loadChannelPair (shapedIn.data() + 2 * i);

        if constexpr (model == typeSolidState)
        {
            tiltLow = onePoleStep (tiltLow, tiltLowKeep, tiltLowPole, shaped);
            tiltHigh = onePoleStep (tiltHigh, tiltHighKeep, tiltHighPole, shaped);
            if (b.voicing == voicingLow)
                shaped = _mm_sub_ps (_mm_add_ps (shaped, _mm_mul_ps (set (0.49f), tiltLow)),
                                     _mm_mul_ps (set (0.2f), _mm_sub_ps (shaped, tiltHigh)));
            else if (b.voicing == voicingHigh)
                shaped = _mm_add_ps (shaped, _mm_mul_ps (set (0.41f), _mm_sub_ps (shaped, tiltHigh)));
        }

        lowPass1 = onePoleStep (lowPass1, outputKeep, outputPole, shaped);
        lowPass2 = onePoleStep (lowPass2, outputKeep, outputPole, lowPass1);

        const auto j = _mm_add_ps (_mm_sub_ps (lowPass2, dcInput), _mm_mul_ps (set (0.9995f), dcOutput));
        dcInput = lowPass2;
        dcOutput = j;

        bodyLowPass = onePoleStep (bodyLowPass, bodyKeep, bodyPole, j);
        const auto withBody = _mm_add_ps (j, _mm_mul_ps (body, bodyLowPass));

        envelope = onePoleStep (envelope, envelopeKeep, envelopePole, _mm_and_ps (withBody, absMask));
        const auto squeeze = _mm_min_ps (_mm_max_ps (_mm_mul_ps (envelope, depth), zero), set (0.12f));

        const auto topPart = _mm_mul_ps (topGain, loadChannelPair (topIn.data() + 2 * i));
        const auto out = _mm_mul_ps (_mm_mul_ps (_mm_add_ps (topPart, withBody), level), _mm_sub_ps (one, squeeze));

        seeds = _mm_add_epi32 (_mm_mul_epu32 (seeds, seedMultiplier), seedIncrement);
        const auto seedBits = _mm_shuffle_epi32 (_mm_srli_epi32 (seeds, 8), _MM_SHUFFLE (3, 3, 2, 0));
        const auto r = _mm_sub_ps (_mm_mul_ps (_mm_cvtepi32_ps (seedBits), set (1.192093e-7f)), one);
        noise = onePoleStep (noise, noiseKeep, set (0.04f), r);
        const auto noiseLevel = _mm_mul_ps (noiseScale, _mm_min_ps (_mm_max_ps (_mm_mul_ps (set (4.0f), _mm_and_ps (out, absMask)), zero), one));

        storeChannelPair (wetOut.data() + 2 * i, _mm_add_ps (out, _mm_mul_ps (noiseLevel, noise)));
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
    st[0].noiseSeed = (std::uint32_t) _mm_cvtsi128_si32 (seeds);
    st[1].noiseSeed = (std::uint32_t) _mm_cvtsi128_si32 (_mm_shuffle_epi32 (seeds, _MM_SHUFFLE (2, 2, 2, 2)));
}
#else
template <int model>
void MicPre::colourChunk (const BlockSettings& b, States& st, const ChannelPairs& shapedIn, const ChannelPairs& topIn,
                          ChannelPairs& wetOut, int count) noexcept
{
    for (size_t c = 0; c < 2; ++c)
    {
        auto& s = st[c];
        for (int i = 0; i < count; ++i)
        {
            auto shaped = shapedIn[(size_t) (2 * i) + c];

            if constexpr (model == typeSolidState)
            {
                s.solidTiltLow = (1.0f - b.tiltLowPole) * s.solidTiltLow + b.tiltLowPole * shaped;
                s.solidTiltHigh = (1.0f - b.tiltHighPole) * s.solidTiltHigh + b.tiltHighPole * shaped;
                if (b.voicing == voicingLow)
                    shaped = shaped + 0.49f * s.solidTiltLow - 0.2f * (shaped - s.solidTiltHigh);
                else if (b.voicing == voicingHigh)
                    shaped = shaped + 0.41f * (shaped - s.solidTiltHigh);
            }

            s.outputLowPass1 = (1.0f - b.outputPole) * s.outputLowPass1 + b.outputPole * shaped;
            s.outputLowPass2 = (1.0f - b.outputPole) * s.outputLowPass2 + b.outputPole * s.outputLowPass1;
            auto j = s.outputLowPass2;

            const auto y = j - s.dcPreviousInput + 0.9995f * s.dcPreviousOutput;
            s.dcPreviousInput = j;
            s.dcPreviousOutput = y;
            j = y;

            s.bodyLowPass = (1.0f - b.bodyPole) * s.bodyLowPass + b.bodyPole * j;
            const auto body = j + b.body * s.bodyLowPass;

            s.envelope = (1.0f - b.envelopePole) * s.envelope + b.envelopePole * std::abs (body);
            const auto squeeze = juce::jlimit (0.0f, 0.12f, s.envelope * b.depth);

            const auto out = ((1.0f + b.top) * topIn[(size_t) (2 * i) + c] + body) * b.level * (1.0f - squeeze);

            s.noiseSeed = s.noiseSeed * 1664525u + 1013904223u;
            const auto r = (float) (s.noiseSeed >> 8) * 1.192093e-7f - 1.0f;
            s.noise = (1.0f - 0.04f) * s.noise + 0.04f * r;
            const auto noiseLevel = b.noiseScale * juce::jlimit (0.0f, 1.0f, 4.0f * std::abs (out));

            wetOut[(size_t) (2 * i) + c] = out + noiseLevel * s.noise;
        }
    }
}
#endif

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
