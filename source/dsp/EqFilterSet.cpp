#include "dsp/EqFilterSet.h"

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
            case 2:  processLanes<2> (sets, numSets, first, data, numSamples); break;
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
