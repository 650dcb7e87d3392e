#include "dsp/LookaheadLimiter.h"

#include <cmath>
#include <limits>

#if defined(__SSE2__) || defined(_M_X64)
 #include <emmintrin.h>
 #define KD_LIMITER_SSE2 1
#else
 #define KD_LIMITER_SSE2 0
#endif

namespace
{
constexpr double attackSeconds = 0.0002;
constexpr double holdSeconds = 0.002;
constexpr double ceilingRampSeconds = 0.015;
constexpr double limitingUnitSeconds = 0.02;  // after this much limiting the release is at its slowest
constexpr float kneeHalfWidthDb = 1.5f;       // 3 dB soft knee around the ceiling
constexpr float detectorFloorDb = -120.0f;

// Relative margin of the knee bounds below: 0.0087 dB, far wider than the
// rounding of the float dB conversion, so a peak outside the bounds is
// certainly outside the knee and needs no logarithm.
constexpr double kneeBoundMargin = 1.0e-3;

inline int nextIndex (int index, int capacity) noexcept
{
    return index + 1 == capacity ? 0 : index + 1;
}

// index + offset modulo capacity, for 0 <= offset < capacity.
inline int wrappedIndex (int index, int offset, int capacity) noexcept
{
    const auto sum = index + offset;
    return sum >= capacity ? sum - capacity : sum;
}

inline float sanitised (float x) noexcept
{
    return std::isfinite (x) ? x : 0.0f;
}
// The true-peak estimate of one channel from its last four samples (x0 newest):
// the largest magnitude of the newest sample and of the three points between
// x2 and x1.
inline float channelPeak (float x0, float x1, float x2, float x3) noexcept
{
    const auto quarter = std::abs (0.8203125f * x2 - 0.0546875f * x3 + 0.2734375f * x1 - 0.0390625f * x0);
    const auto half = std::abs (0.5625f * x2 - 0.0625f * x3 + 0.5625f * x1 - 0.0625f * x0);
    const auto threeQuarters = std::abs (0.2734375f * x2 - 0.0390625f * x3 + 0.8203125f * x1 - 0.0546875f * x0);
    return juce::jmax (quarter, half, juce::jmax (threeQuarters, std::abs (x0)));
}

#if KD_LIMITER_SSE2
// The same estimate for up to four channels at once, channel c in lane c and
// unused lanes at 0: the same products, sums and maxima in the same order, so
// the peak is identical. The histories stay in registers over the block.
class PeakLanes
{
public:
    static constexpr int maxChannels = 4;

    PeakLanes (const std::vector<std::array<float, 4>>& histories, int numChannels) noexcept
    {
        alignas (16) float ages[4][maxChannels] {};
        for (int ch = 0; ch < numChannels; ++ch)
            for (size_t age = 0; age < 4; ++age)
                ages[age][ch] = histories[(size_t) ch][age];

        x0 = _mm_load_ps (ages[0]);
        x1 = _mm_load_ps (ages[1]);
        x2 = _mm_load_ps (ages[2]);
        x3 = _mm_load_ps (ages[3]);
    }

    void save (std::vector<std::array<float, 4>>& histories, int numChannels) const noexcept
    {
        alignas (16) float ages[4][maxChannels];
        _mm_store_ps (ages[0], x0);
        _mm_store_ps (ages[1], x1);
        _mm_store_ps (ages[2], x2);
        _mm_store_ps (ages[3], x3);

        for (int ch = 0; ch < numChannels; ++ch)
            for (size_t age = 0; age < 4; ++age)
                histories[(size_t) ch][age] = ages[age][ch];
    }

    // Takes sample i of every channel (non-finite ones as 0) and returns the
    // peak over the channels; newest then holds the samples taken.
    float next (const float* const* data, int numChannels, int i) noexcept
    {
        const auto sign = _mm_set1_ps (-0.0f);
        auto x = gather (data, numChannels, i);
        x = _mm_and_ps (x, _mm_cmple_ps (_mm_andnot_ps (sign, x), _mm_set1_ps (std::numeric_limits<float>::max())));
        _mm_store_ps (newest, x);

        x3 = x2;
        x2 = x1;
        x1 = x0;
        x0 = x;

        const auto quarter = interpolated (0.8203125f, 0.0546875f, 0.2734375f, 0.0390625f);
        const auto half = interpolated (0.5625f, 0.0625f, 0.5625f, 0.0625f);
        const auto threeQuarters = interpolated (0.2734375f, 0.0390625f, 0.8203125f, 0.0546875f);
        auto peak = _mm_max_ps (_mm_max_ps (quarter, half), _mm_max_ps (threeQuarters, _mm_andnot_ps (sign, x0)));
        peak = _mm_max_ps (peak, _mm_movehl_ps (peak, peak));
        peak = _mm_max_ps (peak, _mm_shuffle_ps (peak, peak, _MM_SHUFFLE (1, 1, 1, 1)));
        return _mm_cvtss_f32 (peak);
    }

    alignas (16) float newest[maxChannels] {};

private:
    // Sample i of each channel in its lane, built in registers (going through
    // memory would stall on the narrow stores feeding a wide load).
    static __m128 gather (const float* const* data, int numChannels, int i) noexcept
    {
        const auto first = _mm_set_ss (data[0][i]);

        if (numChannels == 1)
            return first;

        const auto low = _mm_unpacklo_ps (first, _mm_set_ss (data[1][i]));

        if (numChannels == 2)
            return low;

        const auto third = _mm_set_ss (data[2][i]);
        const auto high = numChannels == 4 ? _mm_unpacklo_ps (third, _mm_set_ss (data[3][i])) : third;
        return _mm_movelh_ps (low, high);
    }

    // |a x2 - b x3 + c x1 - d x0|, evaluated left to right as in channelPeak.
    __m128 interpolated (float a, float b, float c, float d) const noexcept
    {
        auto sum = _mm_sub_ps (_mm_mul_ps (_mm_set1_ps (a), x2), _mm_mul_ps (_mm_set1_ps (b), x3));
        sum = _mm_add_ps (sum, _mm_mul_ps (_mm_set1_ps (c), x1));
        sum = _mm_sub_ps (sum, _mm_mul_ps (_mm_set1_ps (d), x0));
        return _mm_andnot_ps (_mm_set1_ps (-0.0f), sum);
    }

    __m128 x0, x1, x2, x3;
};
#endif
} // namespace

LookaheadLimiter::LookaheadLimiter()
{
    ceiling.setCurrentAndTargetValue (-1.0f);
}

void LookaheadLimiter::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate > 1.0 && std::isfinite (spec.sampleRate) ? spec.sampleRate : 44100.0;
    channels = juce::jmax (1, (int) spec.numChannels);
    maximumLookahead = (int) std::ceil (maximumLookaheadSeconds * sampleRate);
    ringLength = maximumLookahead + 1;

    delayLines.setSize (channels, ringLength);
    window.assign ((size_t) maximumLookahead + 2, {});
    peakHistories.assign ((size_t) channels, {});

    ceiling.reset ((int) std::floor (ceilingRampSeconds * sampleRate));
    ceiling.setCurrentAndTargetValue (-1.0f);
    clearRunningState();
}

void LookaheadLimiter::clearRunningState() noexcept
{
    delayLines.clear();
    writeIndex = 0;
    sampleCounter = 0;
    windowHead = 0;
    windowLength = 0;

    for (auto& history : peakHistories)
        history.fill (0.0f);

    gain = 1.0f;
    hold = 0;
    limitingTime = 0;
    blockMinimum = 0.0f;
    needsClear = false;
}

void LookaheadLimiter::setOn (bool shouldBeOn) noexcept
{
    // While off nothing passes the delay, so what it holds is stale: start from
    // silence when switched on again.
    if (shouldBeOn && ! on)
        needsClear = true;

    on = shouldBeOn;
}

void LookaheadLimiter::setCeilingDb (float ceilingDb) noexcept
{
    ceiling.setTargetValue (juce::jlimit (-12.0f, 0.0f, ceilingDb));
}

void LookaheadLimiter::setReleaseMs (float newReleaseMs) noexcept
{
    releaseMs = juce::jlimit (20.0f, 500.0f, newReleaseMs);
}

void LookaheadLimiter::setLookaheadMs (float newLookaheadMs) noexcept
{
    lookaheadMs = juce::jlimit (0.0f, 5.0f, newLookaheadMs);
}

int LookaheadLimiter::computeLookaheadSamples() const noexcept
{
    if (live)
        return 0;

    const auto samples = (int) std::round ((double) lookaheadMs * 0.001 * sampleRate);
    return juce::jlimit (0, maximumLookahead, samples);
}

int LookaheadLimiter::getLatencySamples() const noexcept
{
    return on ? computeLookaheadSamples() : 0;
}

float LookaheadLimiter::targetGainFor (float peak, float ceilingDb, float ceilingLevel) const noexcept
{
    const auto levelDb = peak > 0.0f ? juce::jmax (detectorFloorDb, 20.0f * std::log10 (peak)) : detectorFloorDb;

    if (levelDb <= ceilingDb - kneeHalfWidthDb)
        return 1.0f;

    if (levelDb >= ceilingDb + kneeHalfWidthDb)
        return peak > 0.0f ? ceilingLevel / peak : 1.0f; // exactly the ceiling over the peak

    const auto over = levelDb - ceilingDb + kneeHalfWidthDb;
    const auto reductionDb = -(over * over) / 6.0f; // meets the straight line at the knee's top
    return reductionDb <= -100.0f ? 0.0f : std::pow (10.0f, reductionDb / 20.0f);
}

LookaheadLimiter::KneeBounds LookaheadLimiter::kneeBoundsFor (float ceilingDb) noexcept
{
    return { (float) (std::pow (10.0, (double) (ceilingDb - kneeHalfWidthDb) / 20.0) * (1.0 - kneeBoundMargin)),
             (float) (std::pow (10.0, (double) (ceilingDb + kneeHalfWidthDb) / 20.0) * (1.0 + kneeBoundMargin)) };
}

float LookaheadLimiter::pushWindow (float newGain, int lookaheadSamples) noexcept
{
    const auto capacity = (int) window.size();

    // Keep the gains of the sample leaving the delay and every later one:
    // times counter - lookahead .. counter.
    while (windowLength > 0 && sampleCounter - window[(size_t) windowHead].time > (uint32_t) lookaheadSamples)
    {
        windowHead = nextIndex (windowHead, capacity);
        --windowLength;
    }

    while (windowLength > 0)
    {
        const auto back = wrappedIndex (windowHead, windowLength - 1, capacity);

        if (window[(size_t) back].gain < newGain)
            break;

        --windowLength;
    }

    if (windowLength == capacity)
    {
        windowHead = nextIndex (windowHead, capacity);
        --windowLength;
    }

    window[(size_t) wrappedIndex (windowHead, windowLength, capacity)] = { sampleCounter, newGain };
    ++windowLength;

    return window[(size_t) windowHead].gain;
}

void LookaheadLimiter::process (const juce::dsp::AudioBlock<float>& block) noexcept
{
    if (! on)
    {
        blockMinimum = 0.0f;
        reportedReduction = 0.0f;
        return;
    }

    const auto numSamples = (int) block.getNumSamples();
    const auto numChannels = juce::jmin ((int) block.getNumChannels(), channels, (int) peakHistories.size());

    if (numSamples == 0 || numChannels == 0 || window.empty())
        return;

    if (needsClear)
        clearRunningState();

    lookahead = computeLookaheadSamples();

    const auto attack = (float) std::exp (-1.0 / (attackSeconds * sampleRate));
    const auto fastRelease = (float) std::exp (-1.0 / (juce::jmax (0.5 * releaseMs, 30.0) * 0.001 * sampleRate));
    const auto slowRelease = (float) std::exp (-1.0 / (3.0 * releaseMs * 0.001 * sampleRate));
    const auto limitingUnit = (int) (limitingUnitSeconds * sampleRate);
    const auto limitingMaximum = 4 * limitingUnit;
    const auto holdSamples = (int) (holdSeconds * sampleRate);

    float lowestWindowGain = 1.0f;
    float ceilingDb = ceiling.getCurrentValue();
    float ceilingLevel = ceilingDb <= -100.0f ? 0.0f : std::pow (10.0f, ceilingDb / 20.0f);
    auto bounds = ceiling.isSmoothing() ? KneeBounds {} : kneeBoundsFor (ceilingDb);

    auto* const* rings = delayLines.getArrayOfWritePointers();

#if KD_LIMITER_SSE2
    const bool useLanes = numChannels <= PeakLanes::maxChannels;
    PeakLanes lanes (peakHistories, useLanes ? numChannels : 0);
    const float* laneData[PeakLanes::maxChannels] {};
    for (int ch = 0; ch < (useLanes ? numChannels : 0); ++ch)
        laneData[ch] = block.getChannelPointer ((size_t) ch);
#endif

    // The running values live in locals over the block: the sample stores
    // below could otherwise alias them and force a reload every sample.
    auto runningGain = gain;
    auto holdRemaining = hold;
    auto limiting = limitingTime;
    auto write = writeIndex;

    for (int i = 0; i < numSamples; ++i)
    {
        if (ceiling.isSmoothing())
        {
            ceilingDb = ceiling.getNextValue();
            ceilingLevel = ceilingDb <= -100.0f ? 0.0f : std::pow (10.0f, ceilingDb / 20.0f);
            bounds = ceiling.isSmoothing() ? KneeBounds {} : kneeBoundsFor (ceilingDb);
        }

        // True-peak estimate over the channels.
        float peak = 0.0f;

#if KD_LIMITER_SSE2
        if (useLanes)
        {
            peak = lanes.next (laneData, numChannels, i);
        }
        else
#endif
        {
            for (int ch = 0; ch < numChannels; ++ch)
            {
                auto& h = peakHistories[(size_t) ch];
                h[3] = h[2];
                h[2] = h[1];
                h[1] = h[0];
                h[0] = sanitised (block.getSample (ch, i));
                peak = juce::jmax (peak, channelPeak (h[0], h[1], h[2], h[3]));
            }
        }

        // Outside the knee bounds the gain curve gives unity or exactly
        // ceiling over peak; only peaks near the knee need the dB form.
        const auto target = peak < bounds.belowKnee ? 1.0f
                          : peak > bounds.aboveKnee ? ceilingLevel / peak
                                                    : targetGainFor (peak, ceilingDb, ceilingLevel);

        if (target < runningGain)
        {
            holdRemaining = holdSamples;
            limiting = juce::jmin (limiting + 1, limitingMaximum);
            runningGain = (1.0f - attack) * target + attack * runningGain;
        }
        else if (holdRemaining > 0)
        {
            --holdRemaining;
            limiting = juce::jmin (limiting + 1, limitingMaximum);
        }
        else
        {
            const auto t = juce::jlimit (0.0f, 1.0f, (float) limiting / (float) juce::jmax (1, limitingUnit));
            const auto q = fastRelease + (slowRelease - fastRelease) * t;
            runningGain = q * runningGain + (1.0f - q);
            limiting = juce::jmax (0, limiting - 1);
        }

        runningGain = juce::jlimit (minimumGain, 1.0f, runningGain);

        // The attack is smooth, so on its own it would lag a sudden peak: the
        // window also sees the target of the newest sample, which is the gain
        // that sample needs when it leaves the delay.
        const auto needed = juce::jlimit (minimumGain, 1.0f, juce::jmin (runningGain, target));
        const auto windowGain = lookahead == 0 ? needed : pushWindow (needed, lookahead);

        ++sampleCounter;

        auto readIndex = write - lookahead;
        if (readIndex < 0)
            readIndex += ringLength;

        for (int ch = 0; ch < numChannels; ++ch)
        {
#if KD_LIMITER_SSE2
            rings[ch][write] = useLanes ? lanes.newest[ch] : peakHistories[(size_t) ch][0];
#else
            rings[ch][write] = peakHistories[(size_t) ch][0];
#endif
            const auto delayed = rings[ch][readIndex];
            block.setSample (ch, i, juce::jlimit (-ceilingLevel, ceilingLevel, windowGain * delayed));
        }

        if (++write == ringLength)
            write = 0;

        lowestWindowGain = juce::jmin (lowestWindowGain, windowGain);
    }

    gain = runningGain;
    hold = holdRemaining;
    limitingTime = limiting;
    writeIndex = write;

#if KD_LIMITER_SSE2
    if (useLanes)
        lanes.save (peakHistories, numChannels);
#endif

    // log10 is monotonic: the lowest gain of the block gives the lowest dB value.
    blockMinimum = juce::jmax (minimumReportedDb, 20.0f * std::log10 (lowestWindowGain));
    reportedReduction = blockMinimum;
}
