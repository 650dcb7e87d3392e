#include "dsp/EqFilterSet.h"

#include <algorithm>

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
 #define KD_EQ_CASCADE_SSE2 1
 #include <emmintrin.h>
#else
 #define KD_EQ_CASCADE_SSE2 0
#endif

namespace
{
// The largest cascade run in one pass: 3 tone bands and 8 parametric bands.
constexpr int maxCascade = 16;

// The flush juce::dsp::IIR::Filter applies to its state after every block.
void snapState (float& v) noexcept
{
    if (! (v < -1.0e-8f || v > 1.0e-8f))
        v = 0.0f;
}
} // namespace

void EqFilterSet::prepare (int numChannels, const EqBandCoefficients::Array& coefficients)
{
    states.assign ((size_t) juce::jmax (0, numChannels), { 0.0f, 0.0f });
    setCoefficients (coefficients);
}

void EqFilterSet::reset() noexcept
{
    for (auto& s : states)
        s = { 0.0f, 0.0f };
}

void EqFilterSet::setCoefficients (const EqBandCoefficients::Array& v) noexcept
{
    // Normalised like juce::dsp::IIR::Coefficients: each term times 1 / a0.
    const auto a0Inv = v[3] != 0.0f ? 1.0f / v[3] : 0.0f;
    c = { v[0] * a0Inv, v[1] * a0Inv, v[2] * a0Inv, v[4] * a0Inv, v[5] * a0Inv };
}

void EqFilterSet::process (juce::AudioBuffer<float>& buffer, int numSamples) noexcept
{
    EqFilterSet* self[] { this };
    processCascade (self, 1, buffer, numSamples);
}

void EqFilterSet::snapToZero() noexcept
{
    for (auto& s : states)
    {
        snapState (s[0]);
        snapState (s[1]);
    }
}

//==============================================================================
#if KD_EQ_CASCADE_SSE2
// Channels firstChannel .. firstChannel + lanes - 1, one per register lane,
// through the sets in series; unused lanes carry zeros.
template <int lanes>
void EqFilterSet::processLanes (EqFilterSet* const* sets, int numSets, int firstChannel,
                                float* const* data, int numSamples) noexcept
{
    __m128 b0[maxCascade], b1[maxCascade], b2[maxCascade], a1[maxCascade], a2[maxCascade];
    __m128 s1[maxCascade], s2[maxCascade];

    for (int k = 0; k < numSets; ++k)
    {
        const auto& set = *sets[k];
        b0[k] = _mm_set1_ps (set.c.b0);
        b1[k] = _mm_set1_ps (set.c.b1);
        b2[k] = _mm_set1_ps (set.c.b2);
        a1[k] = _mm_set1_ps (set.c.a1);
        a2[k] = _mm_set1_ps (set.c.a2);

        alignas (16) float v1[4] {}, v2[4] {};
        for (int l = 0; l < lanes; ++l)
        {
            v1[l] = set.states[(size_t) (firstChannel + l)][0];
            v2[l] = set.states[(size_t) (firstChannel + l)][1];
        }
        s1[k] = _mm_load_ps (v1);
        s2[k] = _mm_load_ps (v2);
    }

    for (int i = 0; i < numSamples; ++i)
    {
        __m128 x;

        if constexpr (lanes == 1)
            x = _mm_set_ss (data[0][i]);
        else if constexpr (lanes == 2)
            x = _mm_unpacklo_ps (_mm_set_ss (data[0][i]), _mm_set_ss (data[1][i]));
        else if constexpr (lanes == 3)
            x = _mm_set_ps (0.0f, data[2][i], data[1][i], data[0][i]);
        else
            x = _mm_set_ps (data[3][i], data[2][i], data[1][i], data[0][i]);

        for (int k = 0; k < numSets; ++k)
        {
            // y = b0 x + s1;  s1 = b1 x - a1 y + s2;  s2 = b2 x - a2 y
            const auto y = _mm_add_ps (_mm_mul_ps (x, b0[k]), s1[k]);
            s1[k] = _mm_add_ps (_mm_sub_ps (_mm_mul_ps (x, b1[k]), _mm_mul_ps (y, a1[k])), s2[k]);
            s2[k] = _mm_sub_ps (_mm_mul_ps (x, b2[k]), _mm_mul_ps (y, a2[k]));
            x = y;
        }

        data[0][i] = _mm_cvtss_f32 (x);
        if constexpr (lanes > 1) data[1][i] = _mm_cvtss_f32 (_mm_shuffle_ps (x, x, 1));
        if constexpr (lanes > 2) data[2][i] = _mm_cvtss_f32 (_mm_shuffle_ps (x, x, 2));
        if constexpr (lanes > 3) data[3][i] = _mm_cvtss_f32 (_mm_shuffle_ps (x, x, 3));
    }

    for (int k = 0; k < numSets; ++k)
    {
        alignas (16) float v1[4], v2[4];
        _mm_store_ps (v1, s1[k]);
        _mm_store_ps (v2, s2[k]);

        for (int l = 0; l < lanes; ++l)
        {
            snapState (v1[l]);
            snapState (v2[l]);
            sets[k]->states[(size_t) (firstChannel + l)] = { v1[l], v2[l] };
        }
    }
}
#endif

#if KD_EQ_CASCADE_SSE2
// Two channels with all four lanes busy: the cascade is cut in two halves, and
// while the low lanes run the first half on sample n, the high lanes run the
// second half on the first half's output for an earlier sample. Each lane
// still does exactly the arithmetic of its section, so the samples are the
// same as processLanes<2>; only half as many vector operations are needed. A
// half one section short is padded with an identity section (b0 = 1, the
// rest 0), which passes its input through unchanged.
template <int numPairs>
void EqFilterSet::processStereoPipelined (EqFilterSet* const* sets, int numSets, int firstChannel,
                                          float* const* data, int numSamples) noexcept
{
    // A fixed number of pairs lets the compiler keep the states in registers.
    constexpr int maxPairs = numPairs;
    constexpr int pipelineLag = 4; // samples between the two halves
    __m128 b0[maxPairs], b1[maxPairs], b2[maxPairs], a1[maxPairs], a2[maxPairs];
    __m128 s1[maxPairs], s2[maxPairs];
    const auto l = (size_t) firstChannel, r = l + 1;

    for (int j = 0; j < numPairs; ++j)
    {
        const auto& a = *sets[j];
        const auto* b = numPairs + j < numSets ? sets[numPairs + j] : nullptr;
        const Coefficients identity;
        const auto& bc = b != nullptr ? b->c : identity;

        b0[j] = _mm_set_ps (bc.b0, bc.b0, a.c.b0, a.c.b0);
        b1[j] = _mm_set_ps (bc.b1, bc.b1, a.c.b1, a.c.b1);
        b2[j] = _mm_set_ps (bc.b2, bc.b2, a.c.b2, a.c.b2);
        a1[j] = _mm_set_ps (bc.a1, bc.a1, a.c.a1, a.c.a1);
        a2[j] = _mm_set_ps (bc.a2, bc.a2, a.c.a2, a.c.a2);
        s1[j] = _mm_set_ps (b != nullptr ? b->states[r][0] : 0.0f, b != nullptr ? b->states[l][0] : 0.0f,
                            a.states[r][0], a.states[l][0]);
        s2[j] = _mm_set_ps (b != nullptr ? b->states[r][1] : 0.0f, b != nullptr ? b->states[l][1] : 0.0f,
                            a.states[r][1], a.states[l][1]);
    }

    // x holds (left, right) of sample n in the low lanes and the first half's
    // output for sample n - lag in the high lanes. The lag of a few samples
    // lets consecutive steps overlap instead of waiting for the whole chain.
    const auto step = [&] (__m128 x) noexcept
    {
        for (int j = 0; j < numPairs; ++j)
        {
            const auto y = _mm_add_ps (_mm_mul_ps (x, b0[j]), s1[j]);
            s1[j] = _mm_add_ps (_mm_sub_ps (_mm_mul_ps (x, b1[j]), _mm_mul_ps (y, a1[j])), s2[j]);
            s2[j] = _mm_sub_ps (_mm_mul_ps (x, b2[j]), _mm_mul_ps (y, a2[j]));
            x = y;
        }
        return x;
    };

    const auto input = [&] (int i) { return _mm_unpacklo_ps (_mm_set_ss (data[0][i]), _mm_set_ss (data[1][i])); };
    const auto lowLanes = _mm_castsi128_ps (_mm_set_epi32 (0, 0, -1, -1));
    const auto highLanes = _mm_castsi128_ps (_mm_set_epi32 (-1, -1, 0, 0));
    __m128 firstHalfOut[pipelineLag] {};
    __m128 saved1[maxPairs], saved2[maxPairs];

    // One step in which the half (or halves) in `idle` has no sample: its
    // lanes of the state are put back afterwards.
    const auto partialStep = [&] (__m128 x, __m128 idle) noexcept
    {
        std::copy (s1, s1 + numPairs, saved1);
        std::copy (s2, s2 + numPairs, saved2);
        const auto y = step (x);

        for (int j = 0; j < numPairs; ++j)
        {
            s1[j] = _mm_or_ps (_mm_and_ps (idle, saved1[j]), _mm_andnot_ps (idle, s1[j]));
            s2[j] = _mm_or_ps (_mm_and_ps (idle, saved2[j]), _mm_andnot_ps (idle, s2[j]));
        }

        return y;
    };

    const auto total = numSamples + pipelineLag;

    for (int n = 0; n < total; ++n)
    {
        auto& slot = firstHalfOut[n % pipelineLag];
        const auto hasInput = n < numSamples;
        const auto hasOutput = n >= pipelineLag;
        const auto x = _mm_movelh_ps (hasInput ? input (n) : _mm_setzero_ps(), slot);

        if (hasInput && hasOutput)
            slot = step (x);
        else
            slot = partialStep (x, _mm_or_ps (hasInput ? _mm_setzero_ps() : lowLanes, hasOutput ? _mm_setzero_ps() : highLanes));

        if (hasOutput)
        {
            data[0][n - pipelineLag] = _mm_cvtss_f32 (_mm_shuffle_ps (slot, slot, 2));
            data[1][n - pipelineLag] = _mm_cvtss_f32 (_mm_shuffle_ps (slot, slot, 3));
        }
    }

    for (int j = 0; j < numPairs; ++j)
    {
        alignas (16) float v1[4], v2[4];
        _mm_store_ps (v1, s1[j]);
        _mm_store_ps (v2, s2[j]);

        for (auto& v : v1) snapState (v);
        for (auto& v : v2) snapState (v);

        sets[j]->states[l] = { v1[0], v2[0] };
        sets[j]->states[r] = { v1[1], v2[1] };

        if (numPairs + j < numSets)
        {
            sets[numPairs + j]->states[l] = { v1[2], v2[2] };
            sets[numPairs + j]->states[r] = { v1[3], v2[3] };
        }
    }
}
#endif

void EqFilterSet::processCascade (EqFilterSet* const* sets, int numSets,
                                  juce::AudioBuffer<float>& buffer, int numSamples) noexcept
{
    jassert (numSets <= maxCascade);
    numSets = juce::jmin (numSets, maxCascade);

    if (numSamples <= 0 || numSets <= 0)
        return;

    auto channels = buffer.getNumChannels();
    for (int k = 0; k < numSets; ++k)
        channels = juce::jmin (channels, sets[k]->getNumChannels());

    for (int first = 0; first < channels; first += 4)
    {
        const auto lanes = juce::jmin (4, channels - first);
        float* data[4] {};
        for (int l = 0; l < lanes; ++l)
            data[l] = buffer.getWritePointer (first + l);

       #if KD_EQ_CASCADE_SSE2
        switch (lanes)
        {
            case 1:  processLanes<1> (sets, numSets, first, data, numSamples); break;
            case 2:
                switch ((numSets + 1) / 2)
                {
                    case 1:
                        // One set would leave two lanes idle; two fill all four.
                        if (numSets == 1)
                            processLanes<2> (sets, numSets, first, data, numSamples);
                        else
                            processStereoPipelined<1> (sets, numSets, first, data, numSamples);
                        break;
                    case 2:  processStereoPipelined<2> (sets, numSets, first, data, numSamples); break;
                    case 3:  processStereoPipelined<3> (sets, numSets, first, data, numSamples); break;
                    case 4:  processStereoPipelined<4> (sets, numSets, first, data, numSamples); break;
                    case 5:  processStereoPipelined<5> (sets, numSets, first, data, numSamples); break;
                    case 6:  processStereoPipelined<6> (sets, numSets, first, data, numSamples); break;
                    case 7:  processStereoPipelined<7> (sets, numSets, first, data, numSamples); break;
                    default: processStereoPipelined<8> (sets, numSets, first, data, numSamples); break;
                }
                break;
            case 3:  processLanes<3> (sets, numSets, first, data, numSamples); break;
            default: processLanes<4> (sets, numSets, first, data, numSamples); break;
        }
       #else
        for (int l = 0; l < lanes; ++l)
        {
            for (int k = 0; k < numSets; ++k)
            {
                auto& set = *sets[k];
                auto& s = set.states[(size_t) (first + l)];
                auto lv1 = s[0], lv2 = s[1];
                const auto cf = set.c;
                auto* d = data[l];

                for (int i = 0; i < numSamples; ++i)
                {
                    const auto input = d[i];
                    const auto output = (input * cf.b0) + lv1;
                    d[i] = output;
                    lv1 = (input * cf.b1) - (output * cf.a1) + lv2;
                    lv2 = (input * cf.b2) - (output * cf.a2);
                }

                snapState (lv1);
                snapState (lv2);
                s = { lv1, lv2 };
            }
        }
       #endif
    }
}
