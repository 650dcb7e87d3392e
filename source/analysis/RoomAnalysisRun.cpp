/*
 * Turns the captured samples into room-tail regions on the host timeline. A per-sample follower
 * splits each sample into four band envelopes and stores readings every 256 samples. From these
 * frame readings the code derives percentile levels, a speech mask with hangover, windows after
 * the level falls away, and median per-band decay times. Each quiet frame inside a tail window is
 * scored from eight cues. Runs of scored frames become regions that merge when close, and
 * runAnalysis maps them to transport positions, derives the suggestions, and stores progress from
 * 0.05 to 0.85 along the way.
 */
#include "analysis/AnalysisBandSplit.h"
#include "analysis/BreathAnalyzer.h"
#include "analysis/RoomAnalyzer.h"
#include "analysis/RoomMapDump.h"
#include "analysis/TimelineJumps.h"

#include "dsp/core/Decibels.h"
#include "dsp/core/OnePole.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace
{
// Frame l covers capture samples 256*l up to 256*(l+1), so a frame count becomes seconds as
// frames*256/rate.
constexpr int roomFrameSize = 256;
constexpr int roomBandCount = 4;
using RoomBandValues = std::array<float, roomBandCount>;

float clampToFloat01 (double v) noexcept { return (float) std::clamp (v, 0.0, 1.0); }


// Per-frame readings of the sample pass.
struct RoomFrames
{
    int64_t count = 0;
    // The four band envelopes as they stood at the frame's last sample; level is their sum.
    std::vector<RoomBandValues> env;
    // decay and flatness are clamped to 0..1 by storeFrame; flux stays 0 at frame 0, which has no
    // previous frame.
    std::vector<float> level, decay, flatness, flux;

    explicit RoomFrames (int64_t n)
        : count (n), env ((size_t) n), level ((size_t) n), decay ((size_t) n), flatness ((size_t) n), flux ((size_t) n) {}
};

// Three cascaded low-passes split each sample into four bands with an envelope
// each, plus a fast and a slow energy; all restart where the timeline jumps.
class RoomSampleFollower
{
public:
    // Attack 5 ms, release 30 ms, fast energy 8 ms and slow energy 200 ms, each turned into a pole
    // at the capture rate.
    explicit RoomSampleFollower (double rate)
        : attack ((float) dspcore::poleForTime (0.005, rate)), release ((float) dspcore::poleForTime (0.03, rate)),
          fastPole ((float) dspcore::poleForTime (0.008, rate)), slowPole ((float) dspcore::poleForTime (0.2, rate))
    {
        static constexpr float cutoffs[3] = { 250.0f, 1000.0f, 4000.0f };
        analysisbands::prepareLowPasses (filters, cutoffs, rate, roomFrameSize);
        restart();
    }

    void restart()
    {
        analysisbands::resetLowPasses (filters);
        // The same 1e-10 floor that push keeps, so the flatness product and the ratios never start
        // from zero.
        env.fill (1e-10f);
        fast = slow = 0.0f;
    }

    void push (float x)
    {
        RoomBandValues bands;
        analysisbands::splitSample (filters, x, bands.data());
        for (size_t b = 0; b < roomBandCount; ++b)
            env[b] = std::max (dspcore::followAttackRelease (env[b], std::abs (bands[b]), attack, release), 1e-10f);
        const auto energy = x * x;
        // One-pole smoothers of x squared: the new value is (1 - pole) * energy + pole * old
        // value.
        fast = (1.0f - fastPole) * energy + fastPole * fast;
        slow = (1.0f - slowPole) * energy + slowPole * slow;
    }

    // Calls must come with l in rising order, because flux reads frame l - 1 from the previous
    // call.
    void storeFrame (RoomFrames& frames, size_t l) const
    {
        frames.env[l] = env;
        const double level = (double) env[0] + env[1] + env[2] + env[3];
        frames.level[l] = (float) level;

        const auto f = std::sqrt (std::max (fast, 0.0f)) + 1e-8f;
        const auto s = std::sqrt (std::max (slow, 0.0f)) + 1e-8f;
        // (slow RMS - fast RMS) / slow RMS is positive only when energy is falling; for example, s
        // = 0.1 and f = 0.04 give 0.6.
        frames.decay[l] = clampToFloat01 ((s - f) / (s + 1e-8f));

        // Flatness is the geometric mean of the bands over their arithmetic mean. Envelopes
        // 1,1,1,1 give 1; envelopes 4,1,1,1 give 1.414 / 1.75, about 0.81. The 1e-40 floor keeps
        // pow finite.
        const auto product = std::max ((double) env[0] * env[1] * env[2] * env[3], 1e-40);
        frames.flatness[l] = level / 4.0 <= 1e-10 ? 0.0f : clampToFloat01 (std::pow (product, 0.25) / (level / 4.0));

        if (l == 0)
            return;
        double change = 0.0, power = 0.0;
        for (size_t b = 0; b < roomBandCount; ++b)
        {
            const double d = (double) env[b] - frames.env[l - 1][b];
            change += d * d;
            power += (double) env[b] * env[b];
        }
        // Length of the envelope change vector relative to the envelope vector; this value is not
        // clamped.
        frames.flux[l] = power <= 1e-20 ? 0.0f : (float) std::sqrt (change / power);
    }

private:
    analysisbands::LowPasses<roomBandCount - 1> filters;
    RoomBandValues env {};
    float attack, release, fastPole, slowPole;
    float fast = 0.0f, slow = 0.0f;
};

// Restarts the follower at each jump offset so envelopes do not carry across a break in the
// timeline. Offsets are matched one at a time with equality, so they must be ascending capture
// offsets.
RoomFrames measureRoomFrames (const AnalysisCapture& capture, int64_t n, AnalysisStatus& status)
{
    RoomFrames frames (n);
    RoomSampleFollower follower (capture.captureRate);
    const auto jumps = timelineJumpOffsets (capture.chunks);
    size_t nextJump = 0;
    size_t l = 0;

    for (int64_t i = 0; i < capture.writtenCount; ++i)
    {
        if (nextJump < jumps.size() && jumps[nextJump] == i)
        {
            follower.restart();
            ++nextJump;
        }
        follower.push (capture.samples[(size_t) i]);

        // A frame is stored after each full 256 samples; trailing samples short of a frame are
        // pushed but never stored.
        if ((i + 1) % roomFrameSize == 0 && (int64_t) l < n)
        {
            follower.storeFrame (frames, l);
            if (l % 256 == 0)
                status.progress.store ((float) (0.05 + 0.4 * (double) l / (double) n));
            ++l;
        }
    }
    return frames;
}

// Sorts a copy and takes index floor(share * size); for example, 100 values at 0.9 give index 90.
// The caller must pass at least one value, which runAnalysis's frame check ensures.
float valueAtShare (std::vector<float> values, double share)
{
    std::sort (values.begin(), values.end());
    return values[(size_t) (share * (double) values.size())];
}

struct RoomLevels
{
    // speechFlatness keeps 0.3 when no frame is loud enough to measure it; floor holds each band's
    // 10th percentile envelope.
    float p10 = 0.0f, p90 = 0.0f, speechFlatness = 0.3f;
    RoomBandValues floor {};
};

RoomLevels measureLevels (const RoomFrames& frames)
{
    RoomLevels levels;
    levels.p10 = valueAtShare (frames.level, 0.1);
    levels.p90 = valueAtShare (frames.level, 0.9);

    std::vector<float> band ((size_t) frames.count);
    for (size_t b = 0; b < roomBandCount; ++b)
    {
        for (size_t l = 0; l < band.size(); ++l)
            band[l] = frames.env[l][b];
        levels.floor[b] = valueAtShare (band, 0.1);
    }

    // Mean flatness of frames above 30% of p90, the reference against which scoreFrames judges how
    // flat a tail frame is.
    double sum = 0.0;
    int count = 0;
    for (size_t l = 0; l < band.size(); ++l)
        if (frames.level[l] > 0.3f * levels.p90)
        {
            sum += frames.flatness[l];
            ++count;
        }
    if (count > 0)
        levels.speechFlatness = (float) (sum / count);
    return levels;
}

// min / max of the level within seven frames either side.
std::vector<float> steadiness (const RoomFrames& frames)
{
    const auto n = (int64_t) frames.count;
    std::vector<float> result ((size_t) n);
    for (int64_t m = 0; m < n; ++m)
    {
        // The window runs from m - 7 to m + 7, clipped to the frames, and gives 1 for a silent
        // window; a low of 0.2 and a high of 0.8 give 0.25.
        const auto from = frames.level.begin() + std::max<int64_t> (0, m - 7);
        const auto to = frames.level.begin() + std::min<int64_t> (n, m + 8);
        const auto [low, high] = std::minmax_element (from, to);
        result[(size_t) m] = *high <= 1e-10f ? 1.0f : *low / *high;
    }
    return result;
}

// How evenly the bands changed since the previous frame.
std::vector<float> uniformity (const RoomFrames& frames)
{
    std::vector<float> result ((size_t) frames.count);
    for (size_t m = 1; m < result.size(); ++m)
    {
        double d[roomBandCount], mean = 0.0, total = 0.0;
        for (size_t b = 0; b < roomBandCount; ++b)
        {
            d[b] = (double) frames.env[m][b] - frames.env[m - 1][b];
            mean += d[b] / roomBandCount;
            total += d[b] * d[b];
        }
        if (total <= 1e-20)
            continue;
        double spread = 0.0;
        for (const auto v : d)
            spread += (v - mean) * (v - mean);
        // One minus the spread of the band changes over their squared sum. Changes 1,1,1,1 give 1;
        // changes 1,-1,1,-1 have mean 0, so the result is 0. Frame 0 and unchanged frames stay 0.
        result[m] = clampToFloat01 (1.0 - spread / total);
    }
    return result;
}

std::vector<uint8_t> speechMask (const RoomFrames& frames, const RoomLevels& levels, float s, double rate)
{
    // The threshold falls from 12% of p90 at sensitivity 0 to 8% at 1.
    const auto threshold = (0.12f - 0.04f * s) * levels.p90;
    // The hangover is 40 ms in frames, with at least 1; at 48 kHz, 0.04*48000/256 = 7.5, so 7
    // frames stay marked after the last loud one.
    const auto hangOver = std::max (1, (int) (0.04 * rate / roomFrameSize));
    std::vector<uint8_t> speech ((size_t) frames.count);
    int held = 0;
    for (size_t l = 0; l < speech.size(); ++l)
    {
        if (frames.level[l] > threshold)
        {
            speech[l] = 1;
            held = hangOver;
        }
        else if (held > 0)
        {
            speech[l] = 1;
            --held;
        }
    }
    return speech;
}

// Frames within the window that follows a level falling away from its peak.
std::vector<uint8_t> tailWindows (const RoomFrames& frames, const RoomLevels& levels, float s, double rate)
{
    // At 48 kHz, q = 2 frames (12 ms) of qualifying frames open a window of w = 168 frames (0.9
    // s).
    const auto q = std::max (1, (int) (0.012 * rate / roomFrameSize));
    const auto w = std::max (1, (int) (0.9 * rate / roomFrameSize));
    const auto quiet = (0.12f + 0.13f * s) * levels.p90;
    std::vector<uint8_t> inTail ((size_t) frames.count);
    float peak = 0.0f;
    int belowRun = 0, decayRun = 0, countdown = 0;

    for (size_t l = 0; l < inTail.size(); ++l)
    {
        const auto level = frames.level[l];
        // The peak follows a rising level at once and otherwise shrinks by 0.997 per frame.
        peak = level > peak ? level : 0.997f * peak;
        // A frame counts as decaying when the peak is at least 4 times the noise floor and the
        // level is over 10 dB below it.
        const bool decaying = peak > 4.0f * levels.p10 && level < peak * dspcore::decibelsToGain (-10.0f);
        bool test = true;
        if (level < quiet)
        {
            ++belowRun;
            decayRun = decaying ? decayRun + 1 : 0;
        }
        else if (decaying)
        {
            belowRun = 0;
            ++decayRun;
        }
        else
        {
            // A loud, non-decaying frame clears both runs and cannot reopen a window; above half
            // of p90 it also closes the open one.
            belowRun = decayRun = 0;
            if (level > 0.5f * levels.p90)
                countdown = 0;
            test = false;
        }

        if (test && (belowRun >= q || decayRun >= q))
            countdown = w;
        if (countdown > 0)
        {
            inTail[l] = 1;
            --countdown;
        }
    }
    return inTail;
}

RoomBandValues bandReverbTimes (const RoomFrames& frames, const RoomLevels& levels, const std::vector<uint8_t>& speech, double rate)
{
    const auto n = frames.count;
    const auto longest = std::max<int64_t> (1, (int64_t) (0.5 * rate / roomFrameSize));
    std::array<std::vector<float>, roomBandCount> times;

    // Stopping at n - longest keeps k + i inside the frames.
    for (int64_t k = 1; k < n - longest; ++k)
    {
        // Only the first non-speech frame after speech qualifies, and only when its level is above
        // twice the noise floor.
        if (speech[(size_t) k] || ! speech[(size_t) k - 1] || frames.level[(size_t) k] <= 2.0f * levels.p10)
            continue;
        for (size_t b = 0; b < roomBandCount; ++b)
        {
            const auto y0 = frames.env[(size_t) k][b];
            if (y0 < 1e-8f)
                continue;
            auto previous = y0;
            for (int64_t i = 1; i < longest; ++i)
            {
                const auto y = frames.env[(size_t) (k + i)][b];
                // A jump of more than 2.5 times the previous frame means new sound, so this band's
                // measurement is dropped.
                if (y > 2.5f * previous)
                    break;
                if (y < 0.368f * y0 || y < 1.5f * levels.floor[b])
                {
                    // The fall to 1/e on the scale the suggestions are tuned to
                    // (RoomAnalyzer::physicalRT60 gives the 60 dB time).
                    const auto time = (roomFrameSize * (double) i / rate) * RoomAnalyzer::bandTimeScale;
                    if (time > 0.03 && time < 5.0)
                        times[b].push_back ((float) time);
                    break;
                }
                previous = y;
            }
        }
    }

    RoomBandValues result {};
    for (size_t b = 0; b < roomBandCount; ++b)
    {
        auto& t = times[b];
        std::sort (t.begin(), t.end());
        // Each band takes the median of its measured times, or 0.3 when none was measured.
        result[b] = t.empty() ? 0.3f : t[t.size() / 2];
    }
    return result;
}

struct FrameScores
{
    std::vector<float> confidence;
    std::vector<RoomBandValues> strength;
};

// A decay fit 0..1 of value against start decaying for t seconds at the given time.
float decayFit (double value, double start, double t, double reverbTime, double lowest)
{
    // The expected value is start * exp(-6.908 t / T), an amplitude 60 dB down when t reaches T. A
    // ratio of e^0.8, about 2.23, scores 0.5; ratios outside 0.1..5 score 0.
    const auto x = std::exp (-6.908 * t / reverbTime);
    if (x * start <= lowest)
        return 0.0f;
    const auto ratio = value / (x * start + 1e-10);
    return ratio > 0.1 && ratio < 5.0 ? clampToFloat01 (1.0 - std::abs (std::log (ratio)) / 1.6) : 0.0f;
}

struct ScoreContext
{
    // These references must outlive the context; steady and even are moved in.
    const RoomFrames& frames;
    const RoomLevels& levels;
    const std::vector<uint8_t>& speech;
    const std::vector<uint8_t>& inTail;
    std::vector<float> steady, even;
    RoomBandValues reverbTimes;
    float s;
    double rate;
};

FrameScores scoreFrames (const ScoreContext& c)
{
    const auto n = (size_t) c.frames.count;
    FrameScores scores { std::vector<float> (n), std::vector<RoomBandValues> (n) };
    const double meanTime = (c.reverbTimes[0] + c.reverbTimes[1] + c.reverbTimes[2] + c.reverbTimes[3]) / 4.0;
    const auto rtm = std::max (0.05, meanTime);
    // Frames are scored only between (2 - s) * p10 and 80% of p90, inside a tail window, and after
    // some speech.
    const double floorLevel = (2.0 - c.s) * c.levels.p10;
    const auto sf = c.levels.speechFlatness;
    int64_t lastSpeech = -1;
    float lastLevel = 0.0f, peak = 0.0f;
    RoomBandValues lastEnv {}, peakEnv {};

    for (size_t l = 0; l < n; ++l)
    {
        const auto level = c.frames.level[l];
        const auto& env = c.frames.env[l];
        // Speech frames update the last speech frame, its level and envelopes, and the peak, which
        // never falls within this pass.
        if (c.speech[l])
        {
            lastSpeech = (int64_t) l;
            lastLevel = level;
            lastEnv = env;
            if (level > peak)
            {
                peak = level;
                peakEnv = env;
            }
            continue;
        }
        if (! c.inTail[l] || level < floorLevel || level > 0.8f * c.levels.p90 || lastSpeech < 0)
            continue;

        const auto t = (double) ((int64_t) l - lastSpeech) * roomFrameSize / c.rate;
        const float d = lastLevel > floorLevel && t > 0.001 ? decayFit (level, lastLevel, t, rtm, 0.5 * floorLevel) : 0.0f;
        const float u = clampToFloat01 (c.even[l]);
        // Maps steadiness 0.08..0.55 onto 0..1.
        const float steadyScore = clampToFloat01 ((c.steady[l] - 0.08) / (0.55 - 0.08));
        // Nearness to the last speech, falling to 0 at 2.5 mean band times.
        const float p = 2.5 * rtm > t && 2.5 * rtm > 0.01 ? clampToFloat01 (1.0 - t / (2.5 * rtm)) : 0.0f;
        // Gives 0 at 0.8 times the speech flatness and 1 at 0.85.
        const float f = clampToFloat01 ((c.frames.flatness[l] - 0.8 * sf) / (0.85 - 0.8 * sf + 1e-6));
        const float k = clampToFloat01 (1.0 - 2.5 * c.frames.flux[l]);
        const float g = peak > floorLevel ? clampToFloat01 ((peak - level) / (peak - floorLevel)) : 0.0f;
        const float r = clampToFloat01 (2.0 * c.frames.decay[l]);
        // The eight weights sum to 1.0, so q stays within 0..1.
        const float q = 0.20f * u + 0.25f * d + 0.15f * steadyScore + 0.12f * p + 0.10f * f + 0.10f * k + 0.05f * g + 0.03f * r;
        // A frame still near the peak keeps only 35% of q; g brings the rest in as the level drops
        // toward the floor.
        scores.confidence[l] = clampToFloat01 ((0.35 + 0.65 * g) * q);

        for (size_t b = 0; b < roomBandCount; ++b)
        {
            if (peakEnv[b] <= 1e-10f)
                continue;
            const float depth = clampToFloat01 ((peakEnv[b] - env[b]) / (peakEnv[b] + 1e-10));
            const float a = lastEnv[b] > 1e-10f && t > 0.001 ? decayFit (env[b], lastEnv[b], t, c.reverbTimes[b], 1e-10) : 0.0f;
            // Depth below the peak envelope, scaled by a mix of the band's own decay fit and q.
            scores.strength[l][b] = (0.4f * a + 0.6f * q) * depth;
        }
    }
    return scores;
}

struct FrameRegion
{
    int64_t first = 0, end = 0;
    float confidence = 0.0f;
    RoomBandValues band {};
};

std::vector<FrameRegion> frameRegions (const FrameScores& scores)
{
    const auto n = (int64_t) scores.confidence.size();
    std::vector<FrameRegion> runs;
    int64_t first = -1;
    // Going up to l == n closes a run that reaches the last frame.
    for (int64_t l = 0; l <= n; ++l)
    {
        const bool on = l < n && scores.confidence[(size_t) l] > 0.0f;
        if (on && first < 0)
            first = l;
        if (on || first < 0)
            continue;
        // Runs shorter than 5 frames are dropped. A kept run takes its highest confidence and its
        // mean band strength.
        if (l - first >= 5)
        {
            FrameRegion run { first, l, 0.0f, {} };
            for (auto m = first; m < l; ++m)
            {
                run.confidence = std::max (run.confidence, scores.confidence[(size_t) m]);
                for (size_t b = 0; b < roomBandCount; ++b)
                    run.band[b] += scores.strength[(size_t) m][b] / (float) (l - first);
            }
            runs.push_back (run);
        }
        first = -1;
    }

    std::vector<FrameRegion> kept;
    for (const auto& run : runs)
    {
        // A run starting within 12 frames of the last kept end joins it, taking the maxima.
        if (! kept.empty() && run.first <= kept.back().end + 12)
        {
            auto& last = kept.back();
            last.end = run.end;
            last.confidence = std::max (last.confidence, run.confidence);
            for (size_t b = 0; b < roomBandCount; ++b)
                last.band[b] = std::max (last.band[b], run.band[b]);
            continue;
        }
        kept.push_back (run);
    }
    return kept;
}

std::vector<RoomRegion> timelineRegions (const std::vector<FrameRegion>& frameRuns, const AnalysisCapture& capture)
{
    std::vector<RoomRegion> regions;
    for (const auto& run : frameRuns)
    {
        const auto a = capture.captureToTransport (roomFrameSize * run.first);
        const auto b = capture.captureToTransport (roomFrameSize * run.end);
        // A negative transport position skips the run.
        if (capture.chunks.empty() || a < 0 || b < 0)
            continue;
        // The region is padded 5120 samples before (clamped at 0) and 7680 after, while the core
        // keeps the unpadded bounds.
        RoomRegion region { std::max<int64_t> (0, a - 5120), b + 7680, a, b, clampToFloat01 (run.confidence), {} };
        std::copy (run.band.begin(), run.band.end(), region.band);
        regions.push_back (region);
    }

    std::sort (regions.begin(), regions.end(), [] (const RoomRegion& x, const RoomRegion& y) { return x.start < y.start; });
    std::vector<RoomRegion> joined;
    for (const auto& region : regions)
    {
        // After sorting by start, regions whose start is within 12288 samples of the previous end
        // merge, widening the core and taking the maxima.
        if (! joined.empty() && region.start <= joined.back().end + 12288)
        {
            auto& last = joined.back();
            last.end = std::max (last.end, region.end);
            last.coreEnd = std::max (last.coreEnd, region.coreEnd);
            last.coreStart = std::min (last.coreStart, region.coreStart);
            last.confidence = std::max (last.confidence, region.confidence);
            for (size_t b = 0; b < roomBandCount; ++b)
                last.band[b] = std::max (last.band[b], region.band[b]);
            continue;
        }
        joined.push_back (region);
    }
    return joined;
}

float suggestAmount (const std::vector<RoomRegion>& regions, float averageTime, int64_t count)
{
    if (regions.empty())
        return 0.0f;
    // Base is 0 up to 0.08 and rises 1.2 per unit after; for example, 0.5 gives 0.504.
    const double base = averageTime > 0.08f ? clampToFloat01 ((averageTime - 0.08) * 1.2) : 0.0;
    double confidence = 0.0, covered = 0.0;
    for (const auto& region : regions)
    {
        confidence += clampToFloat01 (region.confidence) / (double) regions.size();
        if (region.end - region.start >= 1)
            covered += (double) (region.end - region.start);
    }
    // Covered length is measured in transport samples against the capture's sample count.
    const double coverage = count < 1 ? 0.0 : clampToFloat01 (covered / (double) count);
    // Mean confidence sets a factor of 0.72..1.0, which is cut when regions cover under 1.5% or 5%
    // of the capture and raised 8% for wide, confident cover; the result is capped at 0.88.
    auto factor = 0.72 + 0.28 * confidence;
    if (coverage < 0.015)
        factor *= 0.55;
    else if (coverage < 0.05)
        factor *= 0.78;
    else if (coverage > 0.3 && confidence > 0.72)
        factor *= 1.08;
    return (float) std::clamp (base * factor, 0.0, 0.88);
}

} // namespace

void RoomAnalyzer::runAnalysis (float sensitivity)
{
    if (status.state.load() != AnalysisStatus::running)
        return;
    const auto rate = capture.captureRate;
    // Less than half a second of capture, or 3 frames or fewer, ends the run in idle.
    if (capture.writtenCount < (int64_t) (0.5 * rate))
        return returnToIdle (status);

    const auto s = std::clamp (sensitivity, 0.0f, 1.0f);
    BreathAnalyzer::compactCapture (capture);
    // The chunks are ordered by transport position before the jump offsets and the transport
    // mapping read them.
    std::sort (capture.chunks.begin(), capture.chunks.end(), [] (const CaptureChunk& a, const CaptureChunk& b) { return a.transportPos < b.transportPos; });
    status.progress.store (0.05f);

    const auto n = capture.writtenCount / roomFrameSize;
    if (n <= 3)
        return returnToIdle (status);

    const auto frames = measureRoomFrames (capture, n, status);
    status.progress.store (0.45f);
    const auto levels = measureLevels (frames);
    noiseFloor = levels.p10;
    speechLevel = levels.p90;
    status.progress.store (0.5f);
    auto steady = steadiness (frames);
    auto even = uniformity (frames);
    status.progress.store (0.55f);
    const auto speech = speechMask (frames, levels, s, rate);
    const auto inTail = tailWindows (frames, levels, s, rate);
    status.progress.store (0.6f);
    const auto times = bandReverbTimes (frames, levels, speech, rate);
    status.progress.store (0.65f);

    auto scores = scoreFrames ({ frames, levels, speech, inTail, std::move (steady), std::move (even), times, s, rate });
    status.progress.store (0.75f);
    // Sensitivity scales scores by 0.65..1.0 and lowers the cutoff from 0.12 to 0.05. A frame that
    // falls to zero breaks its run in frameRegions.
    const auto scale = 0.65f + 0.35f * s;
    for (size_t l = 0; l < scores.confidence.size(); ++l)
    {
        scores.confidence[l] *= scale;
        if (scores.confidence[l] < 0.12f - 0.07f * s)
            scores.confidence[l] = 0.0f;
        for (auto& band : scores.strength[l])
            band *= scale;
    }
    status.progress.store (0.8f);
    const auto runs = frameRegions (scores);
    status.progress.store (0.85f);
    auto regions = timelineRegions (runs, capture);

    const auto average = (times[0] + times[1] + times[2] + times[3]) / 4.0f;
    avgRT60.store (average);
    suggestedAmount.store (suggestAmount (regions, average, capture.writtenCount));
    // Allows 500 ms per unit of mean band time, clamped to 60..350 ms; for example, 0.3 gives 150
    // ms.
    suggestedTailMs.store (std::clamp (500.0f * average, 60.0f, 350.0f));
    publishResult (std::move (regions), rate);
    dumpRoomMap (*this);
}
