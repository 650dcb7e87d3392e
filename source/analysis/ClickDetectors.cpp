/*
 * Holds the two detectors that runAnalysis calls. detectTransients follows one-pole envelopes of
 * energy, absolute first difference and absolute second difference, each rising fast and falling
 * slowly. It opens a run while the difference stands out against both the level and slope
 * envelopes, and records the run's centre when the run ends short and sharp enough. It walks
 * forward or backward and restarts at timeline jumps. detectSpectralFlux slides a 256-sample
 * Hann-windowed FFT in hops of 64 and reports frames whose high-band rise in magnitude exceeds a
 * running mean. Higher sensitivity lowers the thresholds of both.
 */
#include "analysis/ClickAnalyzer.h"
#include "analysis/TimelineJumps.h"
#include "dsp/core/OnePole.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>

namespace
{
// Gives the per-sample smoothing step that dspcore derives for a time constant at this rate.
float rise (double seconds, double rate) { return (float) dspcore::stepForTime (seconds, rate); }

// Replaces a NaN or infinite envelope with the floor value, so one bad sample cannot poison later
// comparisons.
float settled (float value) noexcept { return std::isfinite (value) ? value : 1e-6f; }

// The detector's running state: envelopes of level, slope and curvature, and the open run.
struct TransientState
{
    float level = 1e-6f, slope = 1e-6f, curvature = 1e-6f;
    float previous = 0.0f, previousDifference = 0.0f;
    int run = 0, holdOff = 0;
    int64_t runStart = 0;
    float runPeak = 0.0f, runSharpness = 0.0f;

    // Drops any open run without recording it; the run fields are set afresh when the next run
    // opens.
    void restart() noexcept
    {
        level = slope = curvature = 1e-6f;
        previous = previousDifference = 0.0f;
        run = holdOff = 0;
    }
};
} // namespace

std::vector<ClickCandidate> ClickAnalyzer::detectTransients (const std::vector<float>& signal, int64_t count, Direction direction)
{
    const auto rate = capture.captureRate;
    const float levelAttack = rise (0.002, rate), levelRelease = rise (0.2, rate);
    const float slopeAttack = rise (0.008, rate), slopeRelease = rise (0.12, rate);
    const float curveAttack = rise (0.012, rate), curveRelease = rise (0.12, rate);
    // Sensitivity 1 gives h=0, with thresholds 4 and 3; sensitivity 0 gives h=1, with thresholds
    // 16 and 11.
    const auto h = 1.0f - std::clamp (sensitivityInUse, 0.0f, 1.0f);
    const bool forward = direction == Direction::forward;
    // Compares addresses, so only the pass over the mono capture reports progress and checks for
    // cancel.
    const bool isMono = &signal == &capture.samples;

    // Restart where the timeline jumps: forward at the first sample after the
    // jump, backward at the first sample before it, so no difference spans it.
    auto restarts = timelineJumpOffsets (capture.chunks);
    // Walking backward, a jump at offset 1000 restarts at 999, the first sample reached before the
    // jump. The list is reversed so nextRestart still moves only forward in walk order.
    if (! forward)
    {
        for (auto& at : restarts)
            at -= 1;
        std::reverse (restarts.begin(), restarts.end());
    }
    size_t nextRestart = 0;

    std::vector<ClickCandidate> found;
    TransientState st;
    for (int64_t step = 0; step < count; ++step)
    {
        const auto k = forward ? step : count - 1 - step;
        while (nextRestart < restarts.size() && (forward ? restarts[nextRestart] < k : restarts[nextRestart] > k))
            ++nextRestart;
        // No restart at the first step, because the state is fresh there anyway.
        if (nextRestart < restarts.size() && restarts[nextRestart] == k && step > 0)
            st.restart();

        const auto x = signal[(size_t) k];
        const auto d = x - st.previous;
        const auto a = std::abs (d);
        const auto c = std::abs (d - st.previousDifference);
        const auto energy = x * x;
        st.level = settled (st.level + (energy - st.level) * (energy > st.level ? levelAttack : levelRelease));
        st.slope = settled (st.slope + (a - st.slope) * (a > st.slope ? slopeAttack : slopeRelease));
        st.curvature = settled (st.curvature + (c - st.curvature) * (c > st.curvature ? curveAttack : curveRelease));
        const auto reference = std::sqrt (std::max (st.level, 0.0f)) + 1e-8f;

        // During hold-off nothing is detected, but the envelopes and previous values keep
        // updating.
        if (st.holdOff > 0)
        {
            --st.holdOff;
        }
        else
        {
            const auto levelRatio = a / reference;
            const auto slopeRatio = a / (st.slope + 1e-8f);
            const auto sharpness = c / (st.curvature + 1e-8f);
            // Lowers the thresholds in quiet passages: a reference of 0.016 gives 1.25 and 0.01
            // gives 1.4, the cap. A reference above 0.02, or at most 0.001, gives 1.
            const auto quietGain = reference > 0.001f && 0.02f / reference >= 1.0f ? std::min (1.4f, 0.02f / reference) : 1.0f;

            if (levelRatio > (12.0f * h + 4.0f) / quietGain && slopeRatio > (8.0f * h + 3.0f) / quietGain)
            {
                if (st.run == 0)
                {
                    st.runStart = k;
                    st.runPeak = a;
                    st.runSharpness = sharpness;
                    st.run = 1;
                }
                else
                {
                    st.runPeak = std::max (st.runPeak, a);
                    st.runSharpness = std::max (st.runSharpness, sharpness);
                    ++st.run;
                }
            }
            else if (st.run > 0)
            {
                // The run continues while the difference stays above 20% of the run's peak, up to
                // 14 samples.
                if (a > 0.2f * st.runPeak && st.run < 14)
                {
                    st.runSharpness = std::max (st.runSharpness, sharpness);
                    ++st.run;
                }
                else
                {
                    // Only runs of at most 10 samples that are sharp enough are recorded. A
                    // forward run starting at 500 with length 4 gives centre 502, a backward one
                    // gives 498, and the hold-off is 4*4+24 = 40 samples.
                    if (st.run <= 10 && st.runSharpness > (6.0f * h + 2.5f) / quietGain)
                    {
                        const auto centre = forward ? st.runStart + st.run / 2 : st.runStart - st.run / 2;
                        found.push_back ({ std::clamp<int64_t> (centre, 0, count - 1), st.run, st.runPeak, st.runSharpness });
                        st.holdOff = 4 * st.run + 24;
                    }
                    // A failed run is discarded without any hold-off.
                    st.run = 0;
                    st.runPeak = st.runSharpness = 0.0f;
                }
            }

            // Every 65536th index. Forward progress runs from 0.05 to 0.30 and backward from 0.35
            // to 0.53. A cancel returns the finds so far, and runAnalysis checks the request again
            // afterwards.
            if (isMono && k % 65536 == 0)
            {
                if (cancelRequest.load())
                    break;
                status.progress.store (forward ? (float) (0.05 + 0.25 * (double) k / (double) count)
                                               : (float) (0.35 + 0.18 * (double) (count - 1 - k) / (double) count));
            }
        }
        // Updated on every sample, hold-off included, so the next difference is always between
        // neighbouring samples.
        st.previous = x;
        st.previousDifference = d;
    }
    return found;
}

std::vector<ClickCandidate> ClickAnalyzer::detectSpectralFlux (float sensitivity) const
{
    // Order 8 of the FFT below is 2^8 = 256 points. The buffer is twice that size, as JUCE's
    // real-only transform needs.
    static constexpr int size = 256;
    const auto count = capture.writtenCount;
    std::vector<ClickCandidate> found;
    if (count < 512)
        return found;

    juce::dsp::FFT fft (8);
    std::vector<float> buffer (2 * size), magnitudes (size / 2), previous (size / 2);
    float mean = 1e-6f;
    int holdOff = 0;
    // Ranges from 3 at sensitivity 1 to 9 at sensitivity 0.
    const auto threshold = (1.0f - std::clamp (sensitivity, 0.0f, 1.0f)) * 6.0f + 3.0f;

    // Frames end at 256, 320, 384 and so on, up to count; samples after the last full hop are
    // never a frame's end.
    for (int64_t end = size; end <= count; end += 64)
    {
        std::fill (buffer.begin(), buffer.end(), 0.0f);
        for (int i = 0; i < size; ++i)
            buffer[(size_t) i] = capture.samples[(size_t) (end - size + i)]
                                 * (float) (0.5 - 0.5 * std::cos (juce::MathConstants<double>::twoPi * i / size));
        // Passing true computes only the non-negative frequencies, as interleaved real and
        // imaginary pairs.
        fft.performRealOnlyForwardTransform (buffer.data(), true);

        float flux = 0.0f;
        // Flux adds only rises in bins 32 to 127, which lie above an eighth of the rate. In the
        // first frame previous is all zero, so the flux is the summed magnitude.
        for (size_t k = 1; k < magnitudes.size(); ++k)
        {
            magnitudes[k] = std::hypot (buffer[2 * k], buffer[2 * k + 1]);
            if (k >= 32)
                flux += std::max (0.0f, magnitudes[k] - previous[k]);
        }
        // The mean follows a rise at 0.15 and a fall at 0.005, so it lags behind bursts.
        mean = settled (mean + (flux - mean) * (flux > mean ? 0.15f : 0.005f));
        const auto ratio = flux / (mean + 1e-8f);

        if (holdOff > 0)
            --holdOff;
        else if (ratio > threshold)
        {
            // end-128 is the frame's centre. The sharpness holds the ratio, and the hold-off of 5
            // frames spans 320 samples.
            found.push_back ({ end - 128, 2, 0.1f * flux, ratio });
            holdOff = 5;
        }
        // After the swap, magnitudes holds old values, which the next frame overwrites from bin 1
        // up.
        previous.swap (magnitudes);
    }
    return found;
}
