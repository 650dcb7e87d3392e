#include "processor/PathOversampler.h"

#if defined(__SSE2__) || defined(_M_X64)
 #include <emmintrin.h>
 #define KD_HALF_BAND_SSE2 1
#else
 #define KD_HALF_BAND_SSE2 0
#endif

namespace
{
constexpr int lanes = 4; // left direct, left delayed, right direct, right delayed

// The transition widths and stopband levels of the two directions.
constexpr float upTransition = 0.05f, upStopbandDb = -90.0f;
constexpr float downTransition = 0.06f, downStopbandDb = -75.0f;

// The allpass coefficients of one direction, split into the branches as the
// library's stage splits them: the first half (rounded up) is the direct branch.
void designBranches (HalfBandOversampler::Branches& branches, float transition, float stopbandDb)
{
    auto structure = juce::dsp::FilterDesign<float>::designIIRLowpassHalfBandPolyphaseAllpassMethod (transition, stopbandDb);
    std::vector<float> coefficients;

    for (int i = 0; i < structure.directPath.size(); ++i)
        coefficients.push_back (structure.directPath.getObjectPointer (i)->coefficients[0]);

    for (int i = 1; i < structure.delayedPath.size(); ++i)
        coefficients.push_back (structure.delayedPath.getObjectPointer (i)->coefficients[0]);

    const auto numStages = coefficients.size();
    const auto directStages = numStages - numStages / 2;
    branches.direct.assign (coefficients.begin(), coefficients.begin() + (std::ptrdiff_t) directStages);
    branches.delayed.assign (coefficients.begin() + (std::ptrdiff_t) directStages, coefficients.end());
}

// The library flushes tiny allpass states to zero after every block.
void snapStatesToZero (std::vector<float>& states) noexcept
{
    for (auto& s : states)
        if (! (s < -1.0e-8f || s > 1.0e-8f))
            s = 0.0f;
}

#if KD_HALF_BAND_SSE2
// Per-stage coefficient vectors for the four lanes, and the lanes a stage
// changes (the delayed branch can have one stage fewer than the direct one).
struct LaneStages
{
    static constexpr int maxStages = 16;
    __m128 alpha[maxStages];
    __m128 active;
    int count = 0, shared = 0;

    explicit LaneStages (const HalfBandOversampler::Branches& branches) noexcept
    {
        jassert ((int) branches.direct.size() <= maxStages);
        count = juce::jmin ((int) branches.direct.size(), maxStages);
        shared = juce::jmin ((int) branches.delayed.size(), count);

        for (int k = 0; k < count; ++k)
        {
            const auto d = branches.direct[(size_t) k];
            const auto e = k < shared ? branches.delayed[(size_t) k] : 0.0f;
            alpha[k] = _mm_setr_ps (d, e, d, e);
        }

        // The direct lanes only, for the stages the delayed branch lacks.
        active = _mm_castsi128_ps (_mm_setr_epi32 (-1, 0, -1, 0));
    }

    // One sample through the cascades: out = a x + s, s = x - a out, as the library's stage computes it.
    inline __m128 run (__m128 x, __m128* states) const noexcept
    {
        for (int k = 0; k < shared; ++k)
            x = section (x, states[k], alpha[k]);

        for (int k = shared; k < count; ++k)
            x = _mm_or_ps (_mm_and_ps (active, section (x, states[k], alpha[k])), _mm_andnot_ps (active, x));

        return x;
    }

    static inline __m128 section (__m128 x, __m128& state, __m128 a) noexcept
    {
        const auto out = _mm_add_ps (_mm_mul_ps (a, x), state);
        state = _mm_sub_ps (x, _mm_mul_ps (a, out));
        return out;
    }
};
#else
// One branch lane through its cascade, as the library's stage computes it.
inline float runLane (const std::vector<float>& alpha, float* states, float x) noexcept
{
    for (size_t k = 0; k < alpha.size(); ++k)
    {
        const auto out = alpha[k] * x + states[k * lanes];
        states[k * lanes] = x - alpha[k] * out;
        x = out;
    }

    return x;
}
#endif
} // namespace

void HalfBandOversampler::prepare (int numChannels)
{
    channels = juce::jmax (1, numChannels);
    designBranches (up, upTransition, upStopbandDb);
    designBranches (down, downTransition, downStopbandDb);

    const auto pairs = (size_t) (channels + 1) / 2;
    up.states.assign (pairs * up.direct.size() * lanes, 0.0f);
    down.states.assign (pairs * down.direct.size() * lanes, 0.0f);
    delayDown.assign ((size_t) channels, 0.0f);
}

void HalfBandOversampler::reset() noexcept
{
    std::fill (up.states.begin(), up.states.end(), 0.0f);
    std::fill (down.states.begin(), down.states.end(), 0.0f);
    std::fill (delayDown.begin(), delayDown.end(), 0.0f);
}

void HalfBandOversampler::processUp (const float* const* input, float* const* output, int numChannels, int numSamples) noexcept
{
    numChannels = juce::jmin (numChannels, channels);
    const auto stages = up.direct.size();

    for (int ch = 0; ch < numChannels; ch += 2)
    {
        // A lone last channel runs in the right lanes too; its right output is
        // written first and then overwritten by the left one.
        const auto* inL = input[ch];
        const auto* inR = ch + 1 < numChannels ? input[ch + 1] : inL;
        auto* outL = output[ch];
        auto* outR = ch + 1 < numChannels ? output[ch + 1] : outL;
        auto* states = up.states.data() + (size_t) (ch / 2) * stages * lanes;

#if KD_HALF_BAND_SSE2
        const LaneStages cascade (up);
        __m128 s[LaneStages::maxStages];
        for (int k = 0; k < cascade.count; ++k)
            s[k] = _mm_loadu_ps (states + k * lanes);

        for (int i = 0; i < numSamples; ++i)
        {
            const auto pair = _mm_unpacklo_ps (_mm_set_ss (inL[i]), _mm_set_ss (inR[i]));
            const auto y = cascade.run (_mm_unpacklo_ps (pair, pair), s);
            _mm_storeh_pi (reinterpret_cast<__m64*> (outR + 2 * i), y);
            _mm_storel_pi (reinterpret_cast<__m64*> (outL + 2 * i), y);
        }

        for (int k = 0; k < cascade.count; ++k)
            _mm_storeu_ps (states + k * lanes, s[k]);
#else
        for (int i = 0; i < numSamples; ++i)
        {
            outR[2 * i] = runLane (up.direct, states + 2, inR[i]);
            outR[2 * i + 1] = runLane (up.delayed, states + 3, inR[i]);
            outL[2 * i] = runLane (up.direct, states, inL[i]);
            outL[2 * i + 1] = runLane (up.delayed, states + 1, inL[i]);
        }
#endif
    }

    snapStatesToZero (up.states);
}

void HalfBandOversampler::processDown (const float* const* input, float* const* output, int numChannels, int numSamples) noexcept
{
    numChannels = juce::jmin (numChannels, channels);
    const auto stages = down.direct.size();

    for (int ch = 0; ch < numChannels; ch += 2)
    {
        const bool pair = ch + 1 < numChannels;
        const auto* inL = input[ch];
        const auto* inR = pair ? input[ch + 1] : inL;
        auto* outL = output[ch];
        auto* outR = pair ? output[ch + 1] : outL;
        auto* states = down.states.data() + (size_t) (ch / 2) * stages * lanes;
        auto delayL = delayDown[(size_t) ch];
        auto delayR = pair ? delayDown[(size_t) ch + 1] : delayL;

#if KD_HALF_BAND_SSE2
        const LaneStages cascade (down);
        __m128 s[LaneStages::maxStages];
        for (int k = 0; k < cascade.count; ++k)
            s[k] = _mm_loadu_ps (states + k * lanes);

        // The delayed branch's previous output, in lanes 0 and 2.
        auto delayed = _mm_setr_ps (delayL, 0.0f, delayR, 0.0f);
        const auto half = _mm_set1_ps (0.5f);

        for (int i = 0; i < numSamples; ++i)
        {
            auto x = _mm_loadl_pi (_mm_setzero_ps(), reinterpret_cast<const __m64*> (inL + 2 * i));
            x = _mm_loadh_pi (x, reinterpret_cast<const __m64*> (inR + 2 * i));
            const auto y = cascade.run (x, s);
            const auto out = _mm_mul_ps (_mm_add_ps (delayed, y), half);
            outR[i] = _mm_cvtss_f32 (_mm_movehl_ps (out, out));
            outL[i] = _mm_cvtss_f32 (out);
            delayed = _mm_shuffle_ps (y, y, _MM_SHUFFLE (3, 3, 1, 1));
        }

        for (int k = 0; k < cascade.count; ++k)
            _mm_storeu_ps (states + k * lanes, s[k]);

        delayL = _mm_cvtss_f32 (delayed);
        delayR = _mm_cvtss_f32 (_mm_movehl_ps (delayed, delayed));
#else
        for (int i = 0; i < numSamples; ++i)
        {
            const auto directR = runLane (down.direct, states + 2, inR[2 * i]);
            const auto delayedR = runLane (down.delayed, states + 3, inR[2 * i + 1]);
            const auto directL = runLane (down.direct, states, inL[2 * i]);
            const auto delayedL = runLane (down.delayed, states + 1, inL[2 * i + 1]);
            outR[i] = (delayR + directR) * 0.5f;
            outL[i] = (delayL + directL) * 0.5f;
            delayR = delayedR;
            delayL = delayedL;
        }
#endif

        delayDown[(size_t) ch] = delayL;
        if (pair)
            delayDown[(size_t) ch + 1] = delayR;
    }

    snapStatesToZero (down.states);
}

void setupOversampling (PathOversampler& oversampler, double sampleRate, int maximumBlockSize, int numChannels)
{
    oversampler.sampleRate = sampleRate;
    oversampler.channels = std::max (1, numChannels);
    oversampler.resampler.prepare (oversampler.channels);

    // The latency is the library stage's own figure for the same design.
    juce::dsp::Oversampling<float> reference ((size_t) oversampler.channels);
    reference.addOversamplingStage (juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR,
                                    upTransition, upStopbandDb, downTransition, downStopbandDb);
    reference.setUsingIntegerLatency (false);
    reference.initProcessing ((size_t) std::max (1, maximumBlockSize));
    oversampler.latencySamples = (int) reference.getLatencyInSamples();
}
