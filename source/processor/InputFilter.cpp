#include "processor/InputFilter.h"

#include <cmath>

#if defined(__SSE2__) || defined(_M_X64)
 #include <emmintrin.h>
 #define KD_INPUT_FILTER_SSE2 1
#else
 #define KD_INPUT_FILTER_SSE2 0
#endif

namespace
{
#if KD_INPUT_FILTER_SSE2
// One biquad on both channels at once, channel c in double lane c: the same
// products and sums as InputFilter::run, and the result rounded to float as
// run returns it, so each lane gives what run gives.
struct StereoBiquad
{
    __m128d b0, b1, b2, a1, a2, z1, z2;

    template <typename Biquad, typename State>
    StereoBiquad (const Biquad& c, const State& left, const State& right) noexcept
        : b0 (_mm_set1_pd (c.b0)), b1 (_mm_set1_pd (c.b1)), b2 (_mm_set1_pd (c.b2)),
          a1 (_mm_set1_pd (c.a1)), a2 (_mm_set1_pd (c.a2)),
          z1 (_mm_setr_pd (left.z1, right.z1)), z2 (_mm_setr_pd (left.z2, right.z2))
    {
    }

    template <typename State>
    void save (State& left, State& right) const noexcept
    {
        left.z1 = _mm_cvtsd_f64 (z1);
        right.z1 = _mm_cvtsd_f64 (_mm_unpackhi_pd (z1, z1));
        left.z2 = _mm_cvtsd_f64 (z2);
        right.z2 = _mm_cvtsd_f64 (_mm_unpackhi_pd (z2, z2));
    }

    // x holds the two float inputs widened to double; returns the float outputs widened again.
    __m128d run (__m128d x) noexcept
    {
        const auto y = _mm_add_pd (_mm_mul_pd (b0, x), z1);
        z1 = _mm_add_pd (_mm_sub_pd (_mm_mul_pd (b1, x), _mm_mul_pd (a1, y)), z2);
        z2 = _mm_sub_pd (_mm_mul_pd (b2, x), _mm_mul_pd (a2, y));
        return _mm_cvtps_pd (_mm_cvtpd_ps (y));
    }
};
#endif
} // namespace

InputFilter::Biquad InputFilter::designHighPass (double hz, double rate) noexcept
{
    const auto n = std::tan (juce::MathConstants<double>::pi * hz / rate);
    const auto n2 = n * n;
    const auto c = 1.0 / (1.0 + std::sqrt (2.0) * n + n2);
    return { c, -2.0 * c, c, 2.0 * c * (n2 - 1.0), c * (1.0 - std::sqrt (2.0) * n + n2) };
}

InputFilter::Biquad InputFilter::designLowPass (double hz, double rate) noexcept
{
    const auto n = 1.0 / std::tan (juce::MathConstants<double>::pi * hz / rate);
    const auto n2 = n * n;
    const auto c = 1.0 / (1.0 + std::sqrt (2.0) * n + n2);
    return { c, 2.0 * c, c, 2.0 * c * (1.0 - n2), c * (1.0 - std::sqrt (2.0) * n + n2) };
}

void InputFilter::prepare (double newSampleRate, int)
{
    sampleRate = newSampleRate;
    highPass = designHighPass (80.0, sampleRate);
    lowPass = designLowPass (16000.0, sampleRate);
    highPassState = {};
    lowPassState = {};
    highPassHz = 80.0f;
    lowPassHz = 16000.0f;
    highPassWasOn = lowPassWasOn = false;

    const auto steps = (int) (0.025 * sampleRate);
    highPassSmoother.reset (steps);
    lowPassSmoother.reset (steps);
    highPassSmoother.setCurrentAndTargetValue (80.0f);
    lowPassSmoother.setCurrentAndTargetValue (16000.0f);
}

double InputFilter::designFrequency (float u) const noexcept
{
    return u < 10.0f ? 10.0 : std::min ((double) u, 0.45 * sampleRate);
}

void InputFilter::process (juce::AudioBuffer<float>& buffer, bool invert, bool hpOn, float hpHz, bool lpOn, float lpHz) noexcept
{
    const auto ch = std::min (buffer.getNumChannels(), 2);
    const auto n = buffer.getNumSamples();
    if (ch <= 0 || n <= 0)
        return;

    auto lp = juce::jlimit (200.0f, 20000.0f, lpHz);
    auto hp = juce::jlimit (20.0f, 20000.0f, hpHz);
    if (hp >= lp - 50.0f)
        hp = juce::jlimit (20.0f, 20000.0f, lp - 50.0f);

    if (hpOn)
    {
        if (highPassWasOn)
        {
            highPassSmoother.setTargetValue (hp);
            if (highPassSmoother.isSmoothing())
            {
                highPassSmoother.skip (n);
                const auto w = designFrequency (highPassSmoother.getCurrentValue());
                highPass = designHighPass (w, sampleRate);
                highPassHz = (float) w;
            }
        }
        else
        {
            highPassSmoother.setCurrentAndTargetValue (hp);
            highPassState = {};
            const auto w = designFrequency (hp);
            highPass = designHighPass (w, sampleRate);
            highPassHz = (float) w;
        }
    }
    highPassWasOn = hpOn;

    if (lpOn)
    {
        if (lowPassWasOn)
        {
            lowPassSmoother.setTargetValue (lp);
            if (lowPassSmoother.isSmoothing())
            {
                lowPassSmoother.skip (n);
                const auto w = designFrequency (lowPassSmoother.getCurrentValue());
                lowPass = designLowPass (w, sampleRate);
                lowPassHz = (float) w;
            }
        }
        else
        {
            lowPassSmoother.setCurrentAndTargetValue (lp);
            lowPassState = {};
            const auto w = designFrequency (lp);
            lowPass = designLowPass (w, sampleRate);
            lowPassHz = (float) w;
        }
    }
    lowPassWasOn = lpOn;

    if (invert && ! buffer.hasBeenCleared())
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            juce::FloatVectorOperations::negate (buffer.getWritePointer (c), buffer.getReadPointer (c), n);

    if (! hpOn && ! lpOn)
        return;

#if KD_INPUT_FILTER_SSE2
    if (ch == 2)
    {
        auto* left = buffer.getWritePointer (0);
        auto* right = buffer.getWritePointer (1);
        StereoBiquad hpf (highPass, highPassState[0], highPassState[1]);
        StereoBiquad lpf (lowPass, lowPassState[0], lowPassState[1]);

        for (int i = 0; i < n; ++i)
        {
            auto x = _mm_cvtps_pd (_mm_unpacklo_ps (_mm_set_ss (left[i]), _mm_set_ss (right[i])));
            if (hpOn)
                x = hpf.run (x);
            if (lpOn)
                x = lpf.run (x);

            const auto y = _mm_cvtpd_ps (x);
            left[i] = _mm_cvtss_f32 (y);
            right[i] = _mm_cvtss_f32 (_mm_shuffle_ps (y, y, _MM_SHUFFLE (1, 1, 1, 1)));
        }

        hpf.save (highPassState[0], highPassState[1]);
        lpf.save (lowPassState[0], lowPassState[1]);
        return;
    }
#endif

    for (int c = 0; c < ch; ++c)
    {
        auto* data = buffer.getWritePointer (c);
        auto& hs = highPassState[(size_t) c];
        auto& ls = lowPassState[(size_t) c];

        for (int i = 0; i < n; ++i)
        {
            auto x = data[i];
            if (hpOn)
                x = run (highPass, hs, x);
            if (lpOn)
                x = run (lowPass, ls, x);
            data[i] = x;
        }
    }
}
