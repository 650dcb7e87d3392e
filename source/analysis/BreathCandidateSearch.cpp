/*
 * Finds, scores and shapes breath candidates over 256-sample frames, then turns the survivors into
 * regions in transport samples. findEnergyCandidates starts from stretches of gap frames above a
 * contrast floor. With the model on, addLowEnergyCandidates, addProbeWindows and addDenseProbes
 * then add candidates flagged isProbe, in that order, and the first two skip windows already
 * covered by candidates added before them. scoreCandidates scores each distinct window on up to 8
 * threads. applyModelDecisions keeps, reweights or drops candidates and thins overlapping probes.
 * buildRegions converts, merges, trims and caps what is left.
 */
#include "analysis/BreathCandidateSearch.h"

#include "analysis/AnalysisCapture.h"
#include "analysis/BreathScoringTask.h"
#include "dsp/core/Clamp.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>
#include <future>
#include <limits>
#include <thread>

namespace BreathCandidateSearch
{
namespace
{
using dspcore::clamp01;

int64_t nearestInt64 (double x) noexcept { return static_cast<int64_t> (std::llround (x)); }

// Converts seconds to a fractional frame count; 0.09 s at 44100 Hz is 15.5 frames.
double framesIn (double seconds, double rate) noexcept { return seconds * rate / 256.0; }

struct Span
{
    int64_t start, end;
};

// Walks hot stretches of gap frames, bridging up to maxBridge cooler gap frames;
// a non-gap frame or a longer bridge closes a stretch at the frame before the bridge.
template <typename IsHot, typename OnFrame>
std::vector<Span> walkStretches (const BreathFrameAnalysis::Frames& frames, int maxBridge, IsHot isHot, OnFrame onHot)
{
    // bridge counts the cool gap frames since the last hot one. A stretch needs a hot gap frame to
    // open. A non-gap frame closes it at that frame: hot frames 10..12 followed by a non-gap frame
    // at 13 give the span [10, 13).
    std::vector<Span> spans;
    bool open = false;
    int64_t start = 0, bridge = 0;
    for (int64_t m = 0; m < frames.count; ++m)
    {
        const auto gap = frames.gap[static_cast<size_t> (m)] != 0;
        if (! open)
        {
            if (gap && isHot (m))
            {
                open = true;
                start = m;
                bridge = 0;
                // onHot gets opened=true on the frame that opens a stretch and false on later hot
                // frames; cool bridge frames are never reported.
                onHot (m, true);
            }
            continue;
        }
        if (gap)
        {
            if (isHot (m))
            {
                bridge = 0;
                onHot (m, false);
            }
            else
                ++bridge;
            if (bridge <= maxBridge)
                continue;
        }
        // A stretch whose end would not pass its start is dropped. For example, with maxBridge 3,
        // a single hot frame at 10 followed by cool gap frames 11..14 closes at 14 - 4 = 10, which
        // gives no span.
        if (m - bridge > start)
            spans.push_back ({ start, m - bridge });
        open = false;
    }
    // A stretch still open at the last frame closes at frames.count minus any trailing bridge.
    if (open && frames.count - bridge > start)
        spans.push_back ({ start, frames.count - bridge });
    return spans;
}

struct Stats
{
    float peak = 0.0f;
    int64_t peakFrame = 0;
    // These fields hold per-frame means over the range; peak is the highest energy and gapFrames
    // is a count.
    double mean = 0, meanSquares = 0, score = 0, zcr = 0, flux = 0;
    int64_t gapFrames = 0;
};

Stats statsOver (const BreathFrameAnalysis::Frames& f, int64_t start, int64_t end)
{
    Stats s;
    for (auto m = start; m < end; ++m)
    {
        const auto i = static_cast<size_t> (m);
        const auto e = f.energy[i];
        if (e > s.peak)
        {
            s.peak = e;
            s.peakFrame = m;
        }
        s.mean += e;
        s.meanSquares += static_cast<double> (e) * e;
        s.score += f.score[i];
        s.zcr += f.zcr[i];
        s.flux += f.flux[i];
        s.gapFrames += f.gap[i];
    }
    // An empty range divides by 1, so all means stay 0, and peak stays 0 at frame 0.
    const auto n = static_cast<double> (std::max<int64_t> (1, end - start));
    s.mean /= n;
    s.meanSquares /= n;
    s.score /= n;
    s.zcr /= n;
    s.flux /= n;
    return s;
}

// True when the overlap covers at least num/den of the shorter span, in integer arithmetic. For
// spans of 10 and 20 frames overlapping by 8 with 4/5, the need is 10*4/5 = 8, so it passes.
// Touching or empty spans never count.
bool overlapsByShare (int64_t aStart, int64_t aEnd, int64_t bStart, int64_t bEnd, int64_t num, int64_t den)
{
    const auto overlap = std::min (aEnd, bEnd) - std::max (aStart, bStart);
    const auto shorter = std::min (aEnd - aStart, bEnd - bStart);
    return overlap > 0 && shorter > 0 && overlap >= shorter * num / den;
}

float energyCandidateTotal (const Context& c, const Span& seg, int64_t peakFrame, float peakEnergy)
{
    const auto& f = c.frames;
    const auto length = seg.end - seg.start;
    // pos is the peak's place in the stretch, 0 at the first frame and 1 at the last; a one-frame
    // stretch counts as centred at 0.5.
    const auto pos = length > 1 ? static_cast<float> (peakFrame - seg.start) / static_cast<float> (length - 1) : 0.5f;
    // head and tail are mean energies over the first and last quarter of the stretch, each at
    // least 2 frames long.
    const auto k = std::max<int64_t> (2, length / 4);
    const auto head = statsOver (f, seg.start, std::min (seg.end, seg.start + k)).mean;
    const auto tail = statsOver (f, std::max (seg.start, seg.end - k), seg.end).mean;

    // The shape factor penalises peaks near either edge. It ramps up from 0 below pos 0.15 and
    // down above 0.9, so pos 0.075 gives 0.5 and pos 0.95 gives 0.5.
    float shape = 1.0f;
    if (pos < 0.15f)
        shape = pos / 0.15f;
    if (pos > 0.9f)
        shape *= (1.0f - pos) / 0.1f;
    const auto loudPeak = peakEnergy > 1e-10f;
    const auto headRatio = loudPeak ? static_cast<float> (head) / peakEnergy : 1.0f;
    const auto tailRatio = loudPeak ? static_cast<float> (tail) / peakEnergy : 1.0f;
    // An opening already above 70 % of the peak (or a near-silent peak) combined with an early
    // peak keeps only a quarter of the shape.
    if ((headRatio > 0.7f || ! loudPeak) && pos < 0.3f)
        shape *= 0.25f;
    // Quiet ends on both sides, with the peak away from the start, earn a 20 % bonus, capped at 1.
    if (headRatio < 0.5f && tailRatio < 0.5f && pos >= 0.15f)
        shape = std::min (1.0f, shape * 1.2f);
    if (shape < 0.0f)
        return -1.0f;
    const auto sc = std::min (1.0f, shape);
    // Below 0.1, the shape alone rules the stretch out.
    if (sc < 0.1f)
        return -1.0f;

    const auto stats = statsOver (f, seg.start, seg.end);
    // cv is the standard deviation of frame energy over its mean. Above 0.85 the energy is too
    // uneven and the stretch is dropped.
    const auto cv = stats.mean > 1e-10 ? static_cast<float> (std::sqrt (std::max (0.0, stats.meanSquares - stats.mean * stats.mean)) / stats.mean)
                                       : 0.0f;
    if (cv > 0.85f)
        return -1.0f;
    const auto& lv = c.levels;
    // contrast maps the ratio of peak to gap ambient linearly, from 0 at breathContrastMin to 1 at
    // 30.
    const auto contrast = clamp01 ((peakEnergy / (lv.gapAmbient + 1e-10f) - lv.breathContrastMin) / (30.0f - lv.breathContrastMin));
    const auto cvTerm = clamp01 ((cv - 0.2f) * 2.0f);
    // The weights sum to 1, and the bar falls with sensitivity: 0.5 at 0, 0.36 at 0.5, 0.22 at 1.
    // For example, sc 1, mean score 0.4, contrast 0.5 and cvTerm 0.2 give 0.45 + 0.14 + 0.05 +
    // 0.08 = 0.72.
    const auto total = 0.45f * sc + 0.35f * static_cast<float> (stats.score) + 0.1f * contrast + 0.1f * (1.0f - cvTerm);
    return total < 0.5f - 0.28f * c.sensitivity ? -1.0f : total;
}

// Grows the end over up to 25 further gap frames. Energy must stay between the floor and 28 % of
// the speech level, and must not jump past five times the lowest energy seen so far, which prev
// tracks. lengthFrames is reset even when nothing was added; weight is left alone, so the mean
// score falls for an extended candidate.
void extend (const Context& c, BreathCandidate& cand)
{
    const auto& f = c.frames;
    const auto peak = statsOver (f, cand.startFrame, cand.endFrame).peak;
    // The floor is the noise floor, but at least 0.1 % of the candidate's peak.
    const auto floor = std::max (c.levels.noiseFloor, 0.001f * peak);
    const auto limit = std::min (f.count, cand.endFrame + 25);
    auto prev = cand.endFrame > 0 ? f.energy[static_cast<size_t> (cand.endFrame - 1)] : 0.0f;
    while (cand.endFrame < limit && f.gap[static_cast<size_t> (cand.endFrame)] != 0)
    {
        const auto e = f.energy[static_cast<size_t> (cand.endFrame)];
        if (e < floor || e > 0.28f * c.levels.speechLevel || (prev > 1e-10f && e > 5.0f * prev))
            break;
        prev = std::min (prev, e);
        ++cand.endFrame;
    }
    cand.lengthFrames = static_cast<int32_t> (cand.endFrame - cand.startFrame);
}
} // namespace

std::vector<BreathCandidate> findEnergyCandidates (const Context& c)
{
    const auto& f = c.frames;
    // A gap frame is hot when its energy reaches breathContrastMin times the gap ambient; up to 3
    // cooler gap frames are bridged.
    const auto breathFloor = c.levels.breathContrastMin * c.levels.gapAmbient;
    // peakFrame carries across frames. peaks gets one entry per opened stretch, rewritten with the
    // loudest hot frame seen so far.
    int64_t peakFrame = 0;
    std::vector<std::pair<int64_t, float>> peaks;
    const auto spans = walkStretches (
        f, 3, [&] (int64_t m) { return f.energy[static_cast<size_t> (m)] >= breathFloor; },
        [&] (int64_t m, bool opened) {
            if (opened || f.energy[static_cast<size_t> (m)] > f.energy[static_cast<size_t> (peakFrame)])
                peakFrame = m;
            if (opened)
                peaks.push_back ({ m, 0.0f });
            peaks.back() = { peakFrame, f.energy[static_cast<size_t> (peakFrame)] };
        });

    // The length window widens with sensitivity. At 44100 Hz it is 27 to 103 frames (0.16 s to 0.6
    // s) at sensitivity 0, and 13 to 258 frames at sensitivity 1.
    const auto minLen = std::max<int64_t> (1, static_cast<int64_t> ((0.16 - 0.08 * c.sensitivity) * c.rate / 256.0));
    const auto maxLen = static_cast<int64_t> ((0.6 + 0.9 * c.sensitivity) * c.rate / 256.0);
    std::vector<BreathCandidate> candidates;
    for (size_t p = 0; p < spans.size(); ++p) // every opened stretch closes as one span
    {
        const auto& seg = spans[p];
        const auto length = seg.end - seg.start;
        if (length < minLen || length > maxLen)
            continue;
        const auto total = energyCandidateTotal (c, seg, peaks[p].first, peaks[p].second);
        // weight holds total times length, so weight / lengthFrames gives back the mean score.
        if (total >= 0.0f)
            candidates.push_back ({ seg.start, seg.end, total * static_cast<float> (length), static_cast<int32_t> (length), -1.0f, false });
    }
    for (auto& cand : candidates)
        extend (c, cand);
    return candidates;
}

int addLowEnergyCandidates (const Context& c, std::vector<BreathCandidate>& candidates)
{
    const auto& f = c.frames;
    const auto& lv = c.levels;
    // At 44100 Hz lengths run from 16 to 207 frames (0.09 s to 1.2 s); maxL is kept above minL
    // even at very low rates.
    const auto minL = std::max<int64_t> (1, nearestInt64 (framesIn (0.09, c.rate)));
    const auto maxL = std::max (minL + 1, nearestInt64 (framesIn (1.2, c.rate)));
    // A frame is hot when it sits above both 1.08 times the gap ambient and 1.12 times the noise
    // floor, and at most at 58 % of the speech level; up to 4 cooler gap frames are bridged.
    const auto low = std::max (1.08f * lv.gapAmbient, 1.12f * lv.noiseFloor);
    const auto spans = walkStretches (
        f, 4, [&] (int64_t m) { const auto e = f.energy[static_cast<size_t> (m)]; return low <= e && e <= 0.58f * lv.speechLevel; },
        [] (int64_t, bool) {});

    int added = 0;
    for (const auto& span : spans)
    {
        const auto length = span.end - span.start;
        if (length < minL || length > maxL)
            continue;
        const auto st = statsOver (f, span.start, span.end);
        const auto meanE = static_cast<float> (st.mean);
        // Stretches whose peak or mean energy reaches speech-like loudness are rejected.
        if (st.peak > 0.58f * lv.speechLevel || meanE > 0.3f * lv.speechLevel)
            continue;
        // Skipped when it overlaps any candidate already present by 80 % of the shorter span,
        // including low-energy candidates added earlier in this loop.
        const auto covered = std::any_of (candidates.begin(), candidates.end(), [&] (const BreathCandidate& o) {
            return overlapsByShare (span.start, span.end, o.startFrame, o.endFrame, 4, 5);
        });
        if (covered)
            continue;
        // A peak 19 times the gap ambient or more earns the full 0.35. The other terms are the
        // mean gated score and quietness relative to 30 % of the speech level.
        const auto score = 0.35f * clamp01 ((st.peak / (lv.gapAmbient + 1e-10f) - 1.0f) / 18.0f)
                         + 0.45f * clamp01 (static_cast<float> (st.score))
                         + 0.2f * clamp01 (1.0f - meanE / (0.3f * lv.speechLevel + 1e-10f));
        // Marked as a probe, so it is removed if the model cannot score, and it faces the stricter
        // 0.92 threshold.
        candidates.push_back ({ span.start, span.end, score * static_cast<float> (length), static_cast<int32_t> (length), -1.0f, true });
        ++added;
    }
    return added;
}

int addProbeWindows (const Context& c, std::vector<BreathCandidate>& candidates, int* qualifying)
{
    struct Window
    {
        float score;
        int64_t start, end;
    };
    const auto& f = c.frames;
    const auto& lv = c.levels;
    // At 44100 Hz the hop is 7 frames and the six lengths are 38, 52, 72, 103, 124 and 155 frames;
    // the max() floors matter only at low rates.
    const auto hop = std::max<int64_t> (3, nearestInt64 (framesIn (0.04, c.rate)));
    const int64_t lengths[] = { std::max<int64_t> (10, nearestInt64 (framesIn (0.22, c.rate))), std::max<int64_t> (14, nearestInt64 (framesIn (0.3, c.rate))),
                                std::max<int64_t> (18, nearestInt64 (framesIn (0.42, c.rate))), std::max<int64_t> (24, nearestInt64 (framesIn (0.6, c.rate))),
                                std::max<int64_t> (28, nearestInt64 (framesIn (0.72, c.rate))), std::max<int64_t> (34, nearestInt64 (framesIn (0.9, c.rate))) };
    std::vector<Window> windows;
    for (const auto w : lengths)
    {
        // Lengths not shorter than the capture are skipped, and every window ends before the last
        // frame.
        if (w >= f.count)
            continue;
        for (int64_t a = 0; a + w < f.count; a += hop)
        {
            const auto st = statsOver (f, a, a + w);
            const auto meanE = static_cast<float> (st.mean);
            // A window is rejected when its peak is under 80 % of the noise floor or above 1.25
            // times the speech level, its mean energy exceeds 60 % of the speech level, its mean
            // zcr exceeds 0.8, or its mean flux exceeds 4.
            if (st.peak < 0.8f * lv.noiseFloor || st.peak > 1.25f * lv.speechLevel || meanE > 0.6f * lv.speechLevel || st.zcr > 0.8 || st.flux > 4.0)
                continue;
            // The weights sum to 1: quietness, contrast, gated score, zero-crossing rate up to
            // 0.22, and the share of gap frames in the window.
            const auto score = 0.24f * clamp01 (1.0f - meanE / (0.46f * lv.speechLevel + 1e-10f))
                             + 0.22f * clamp01 ((st.peak / (lv.gapAmbient + 1e-10f) - 1.0f) / 24.0f)
                             + 0.32f * clamp01 (static_cast<float> (st.score)) + 0.12f * clamp01 (static_cast<float> (st.zcr) / 0.22f)
                             + 0.1f * static_cast<float> (st.gapFrames) / static_cast<float> (w);
            windows.push_back ({ score, a, a + w });
        }
    }
    // qualifying counts every window that passed the filters, before the cap and the overlap
    // check.
    if (qualifying != nullptr)
        *qualifying = static_cast<int> (windows.size());
    // Stable, so equal scores keep their order and every run ranks alike.
    std::stable_sort (windows.begin(), windows.end(), [] (const Window& a, const Window& b) { return a.score > b.score; });

    const auto energyCount = candidates.size();
    int added = 0;
    for (const auto& w : windows)
    {
        // At most 3500 windows are added, best first.
        if (added >= 3500)
            break;
        // Only candidates present on entry are checked, and only the non-probes among them.
        // Covering means 90 % of the shorter span, so new windows may overlap each other and the
        // low-energy probes freely.
        const auto covered = std::any_of (candidates.begin(), candidates.begin() + static_cast<std::ptrdiff_t> (energyCount), [&] (const BreathCandidate& o) {
            return ! o.isProbe && overlapsByShare (w.start, w.end, o.startFrame, o.endFrame, 9, 10);
        });
        if (covered)
            continue;
        candidates.push_back ({ w.start, w.end, static_cast<float> (w.end - w.start) * w.score, static_cast<int32_t> (w.end - w.start), -1.0f, true });
        ++added;
    }
    return added;
}

// Adds a 0.72 s window every 0.02 s (124 frames every 3 at 44100 Hz) across the whole capture,
// with no filtering. Each is weighted as if its score were 0.72.
int addDenseProbes (const Context& c, std::vector<BreathCandidate>& candidates)
{
    const auto w = std::max<int64_t> (28, nearestInt64 (framesIn (0.72, c.rate)));
    const auto hop = std::max<int64_t> (2, nearestInt64 (framesIn (0.02, c.rate)));
    int added = 0;
    for (int64_t a = 0; a + w < c.frames.count; a += hop, ++added)
        candidates.push_back ({ a, a + w, 0.72f * static_cast<float> (w), static_cast<int32_t> (w), -1.0f, true });
    return added;
}

namespace
{
// The distinct windows among the candidates, and for each candidate the index
// of its window: a score depends on the window alone, and the probe sources
// overlap (every probe window of the dense probes' length on their grid is also
// a dense probe), so each window is scored once.
std::vector<BreathCandidate> distinctWindows (const std::vector<BreathCandidate>& candidates, std::vector<size_t>& windowOf)
{
    // A stable sort of indices by (start, end) puts equal windows next to each other. The first of
    // each run becomes the distinct window, and windowOf points every candidate at it.
    std::vector<size_t> order (candidates.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    const auto key = [&candidates] (size_t i) { return std::make_pair (candidates[i].startFrame, candidates[i].endFrame); };
    std::stable_sort (order.begin(), order.end(), [&] (size_t a, size_t b) { return key (a) < key (b); });

    std::vector<BreathCandidate> windows;
    windowOf.assign (candidates.size(), 0);
    for (size_t n = 0; n < order.size(); ++n)
    {
        if (n == 0 || key (order[n]) != key (order[n - 1]))
            windows.push_back (candidates[order[n]]);
        windowOf[order[n]] = windows.size() - 1;
    }
    return windows;
}
} // namespace

std::vector<float> scoreCandidates (const std::vector<BreathCandidate>& candidates, const AnalysisCapture& capture, int numTasks)
{
    std::vector<size_t> windowOf;
    const auto windows = distinctWindows (candidates, windowOf);
    std::vector<float> windowScores (windows.size(), -1.0f);
    const bool resample = std::abs (capture.captureRate - 44100.0) >= 1.0;
    const auto count = static_cast<int32_t> (windows.size());
    // Splits the windows into up to tasks contiguous blocks. 1000 windows on 8 tasks gives 125
    // each; 3 windows on 8 tasks gives 1 each, and the loop stops after 3 tasks.
    const auto tasks = std::clamp (numTasks, 1, 8);
    const auto per = std::max (1, (count + tasks - 1) / tasks);

    std::vector<std::future<void>> running;
    for (int32_t i = 0; i < tasks; ++i)
    {
        const auto first = i * per, end = std::min (first + per, count);
        if (first >= end)
            break;
        // Each task writes only its own range [first, end) of windowScores. The vectors, the
        // capture and resample are passed by address and stay alive until every future below has
        // been waited on.
        const BreathScoringTask task { first, end, &windows, &capture, &resample, &windowScores };
        running.push_back (std::async (std::launch::async, [task] { scoreBreathCandidates (task); }));
    }
    // get waits for each task and rethrows any exception it raised.
    for (auto& r : running)
        r.get();

    // Candidates that share a window share its score; windows left unscored stay -1.
    std::vector<float> probabilities (candidates.size());
    for (size_t i = 0; i < candidates.size(); ++i)
        probabilities[i] = windowScores[windowOf[i]];
    return probabilities;
}

namespace
{
// Too quiet to be a breath: a short probe far below the speech level.
bool isForcedOut (const Context& c, const AnalysisCapture& capture, const BreathCandidate& cand, float duration)
{
    // Only probes of at most 0.26 s are checked, and only when the speech level is valid.
    if (! cand.isProbe || duration > 0.26f || ! c.levels.speechValid)
        return false;
    // Frame bounds become sample bounds, clamped to the written samples.
    const auto start = std::clamp<int64_t> (cand.startFrame * 256, 0, capture.writtenCount);
    const auto end = std::clamp<int64_t> (cand.endFrame * 256, 0, capture.writtenCount);
    float peak = 0.0f;
    double squares = 0.0;
    for (auto i = start; i < end; ++i)
    {
        const auto x = capture.samples[static_cast<size_t> (i)];
        peak = std::max (peak, std::abs (x));
        squares += static_cast<double> (x) * x;
    }
    const auto rms = end > start ? static_cast<float> (std::sqrt (squares / static_cast<double> (end - start))) : 0.0f;
    const auto p = c.levels.speechLevel;
    // Forced out when both peak and RMS sit far below the speech level; with a speech level of
    // 0.2, that means a peak under 0.002 and an RMS under 0.0003.
    return peak < 0.01f * p && rms < 0.0015f * p;
}

// Every non-probe is kept. Probes are then taken best first, and each is kept only when it
// overlaps no kept candidate by half the shorter span, so a kept probe also blocks later ones.
void thinProbes (std::vector<BreathCandidate>& candidates, double rate)
{
    std::vector<BreathCandidate> kept, probes;
    for (const auto& cand : candidates)
        (cand.isProbe ? probes : kept).push_back (cand);
    // Ranked by probability minus 0.08 for each second the duration lies away from 0.42 s.
    sortBreathCandidates (probes, rate);

    for (const auto& probe : probes)
    {
        const auto clash = std::any_of (kept.begin(), kept.end(), [&] (const BreathCandidate& o) {
            return overlapsByShare (probe.startFrame, probe.endFrame, o.startFrame, o.endFrame, 1, 2);
        });
        if (! clash)
            kept.push_back (probe);
    }
    candidates = std::move (kept);
}
} // namespace

ModelPassSummary applyModelDecisions (const Context& c, const AnalysisCapture& capture, std::vector<BreathCandidate>& candidates,
                                      const std::vector<float>& probabilities, const DecisionObserver& onDecision)
{
    ModelPassSummary summary;
    // Candidates are walked in list order, so onDecision sees indices into the list as it was
    // before any erasing.
    for (size_t i = 0; i < candidates.size(); ++i)
    {
        auto& cand = candidates[i];
        // The negated >= skips NaN as well as -1, so unscored candidates are neither changed nor
        // reported.
        if (! (probabilities[i] >= 0.0f))
            continue;
        const auto p = clamp01 (probabilities[i]);
        cand.probability = p;
        // The duration is in seconds; 124 frames at 44100 Hz is 0.72 s.
        const auto duration = static_cast<float> (cand.endFrame - cand.startFrame) * 256.0f / static_cast<float> (c.rate);
        const auto threshold = cand.isProbe ? 0.92f : 0.85f;
        const auto accepted = p >= threshold && ! isForcedOut (c, capture, cand, duration);
        // An accepted weight is scaled from 0.9 at the threshold up to 1.18 at probability 1; a
        // non-probe at 0.925 gets 0.9 + 0.28*0.5 = 1.04. Rejected probes get zero weight, which
        // addRegion's confidence floor then drops.
        if (accepted)
            cand.weight *= 0.9f + 0.28f * (p - threshold) / (1.0f - threshold);
        else
            cand.weight = cand.isProbe ? 0.0f : cand.weight * 0.5f;
        ++(accepted ? summary.accepted : summary.rejected);
        if (onDecision)
            onDecision (i, cand, accepted);
    }
    // Erases candidates scored below their threshold; unscored candidates with probability -1
    // stay.
    candidates.erase (std::remove_if (candidates.begin(), candidates.end(), isBreathCandidateRejected), candidates.end());
    const auto countProbes = [&candidates] { return static_cast<int> (std::count_if (candidates.begin(), candidates.end(), [] (const BreathCandidate& x) { return x.isProbe; })); };
    summary.probesBefore = countProbes();
    thinProbes (candidates, c.rate);
    summary.probesAfter = countProbes();
    return summary;
}
} // namespace BreathCandidateSearch

bool isBreathCandidateRejected (const BreathCandidate& c) noexcept
{
    // A candidate that was never scored is never rejected.
    return c.probability >= 0.0f && c.probability < (c.isProbe ? 0.92f : 0.85f);
}

void sortBreathCandidates (std::vector<BreathCandidate>& probes, double rate)
{
    const auto r = static_cast<float> (rate);
    const auto rank = [r] (const BreathCandidate& c) {
        // A probability of 0.95 at 0.72 s ranks 0.95 - 0.08*0.3 = 0.926.
        return c.probability - 0.08f * std::abs (static_cast<float> (c.endFrame - c.startFrame) * 256.0f / r - 0.42f);
    };
    std::stable_sort (probes.begin(), probes.end(), [&] (const BreathCandidate& a, const BreathCandidate& b) { return rank (a) > rank (b); });
}

namespace BreathCandidateSearch
{
namespace
{
int64_t coreEndFrame (const Context& c, const BreathCandidate& cand, bool isLong)
{
    const auto& f = c.frames;
    const auto minCore = std::max<int64_t> (1, nearestInt64 (framesIn (0.18, c.rate)));
    const auto length = cand.endFrame - cand.startFrame;
    if (cand.isProbe)
    {
        const auto tail = length >= nearestInt64 (framesIn (0.65, c.rate)) ? 0.12 : (length > nearestInt64 (framesIn (0.34, c.rate)) ? 0.07 : 0.105);
        // At 44100 Hz a 124-frame probe drops round(20.67) = 21 frames, so its core ends at start
        // + 103, well past the 31-frame minimum.
        return std::max (cand.startFrame + minCore, cand.endFrame - std::max<int64_t> (1, nearestInt64 (tail * c.rate / 256.0)));
    }
    if (! isLong)
        return cand.endFrame;

    int64_t peakFrame = cand.startFrame;
    float peak = 0.0f;
    for (auto m = cand.startFrame; m < cand.endFrame; ++m)
        if (f.energy[static_cast<size_t> (m)] > peak)
        {
            peak = f.energy[static_cast<size_t> (m)];
            peakFrame = m;
        }
    // The cut is 45 % of the peak, never below three times the noise floor. The search starts
    // after both the peak and the minimum core.
    const auto cut = std::max (3.0f * c.levels.noiseFloor, 0.45f * peak);
    for (auto m = std::max (peakFrame + 1, cand.startFrame + minCore); m + 1 < cand.endFrame; ++m)
        if (f.energy[static_cast<size_t> (m)] <= cut && f.energy[static_cast<size_t> (m + 1)] <= cut)
            return m;
    return cand.endFrame;
}

void addRegion (const Context& c, const AnalysisCapture& capture, const BreathCandidate& cand, std::vector<BreathRegion>& regions)
{
    // A probe starting within the first 0.25 s of the capture never becomes a region.
    if (cand.isProbe && cand.startFrame * 256 < nearestInt64 (0.25 * c.rate))
        return;
    // avg is the mean score and c0 doubles it, so a mean below 0.11 gives no region. Confidence
    // then runs from 0.96 up to 1.0, which avg 0.5 reaches.
    const auto avg = cand.weight / static_cast<float> (cand.lengthFrames);
    const auto c0 = clamp01 (2.0f * avg);
    if (! (c0 >= 0.22f))
        return;
    const auto confidence = 0.96f + 0.04f * (c0 - 0.22f) / 0.78f;
    const auto ts = capture.captureToTransport (cand.startFrame * 256);
    const auto te = capture.captureToTransport (cand.endFrame * 256);
    // A negative transport position for either end drops the candidate.
    if (ts < 0 || te < 0)
        return;

    // Long means a non-probe of at least 0.5 s (86 frames at 44100 Hz).
    const auto isLong = ! cand.isProbe && cand.endFrame - cand.startFrame >= nearestInt64 (framesIn (0.5, c.rate));
    const auto tce = capture.captureToTransport (coreEndFrame (c, cand, isLong) * 256);
    if (tce < 0)
        return;

    // after counts the gap frames following the candidate, up to 40. A non-probe takes one of them
    // into the core and up to 8 more (3 when long) as a tail past the core. With after 5 and a
    // short candidate, that is extra 1 and post 4, so the end lies 1280 samples past the core end;
    // probes take none.
    int64_t after = 0;
    for (auto m = cand.endFrame; m < c.frames.count && after < 40 && c.frames.gap[static_cast<size_t> (m)] != 0; ++m)
        ++after;
    const int64_t extra = cand.isProbe ? 0 : std::min<int64_t> (1, after);
    const int64_t maxPost = cand.isProbe ? 0 : (isLong ? 3 : 8);
    const auto post = std::min (maxPost, std::max<int64_t> (0, after - extra));
    regions.push_back ({ ts, tce + 256 * (extra + post), ts, tce + 256 * extra, confidence, avg });
}

std::vector<BreathRegion> merged (std::vector<BreathRegion> regions)
{
    // Regions are sorted by start. A region starting within 4096 samples of the previous end joins
    // it, taking the widest bounds and the highest confidence and mean. A region ending at 10000
    // absorbs one starting at 14096, but not one at 14097.
    std::stable_sort (regions.begin(), regions.end(), [] (const BreathRegion& a, const BreathRegion& b) { return a.start < b.start; });
    std::vector<BreathRegion> out;
    for (const auto& r : regions)
    {
        if (out.empty() || r.start > out.back().end + 4096)
        {
            out.push_back (r);
            continue;
        }
        auto& o = out.back();
        o.end = std::max (o.end, r.end);
        o.coreStart = std::min (o.coreStart, r.coreStart);
        o.coreEnd = std::max (o.coreEnd, r.coreEnd);
        o.confidence = std::max (o.confidence, r.confidence);
        o.avg = std::max (o.avg, r.avg);
    }
    return out;
}

// Ends a region before speech that starts in its second half.
void trimAtSpeechOnset (const Context& c, const AnalysisCapture& capture, BreathRegion& region)
{
    const auto& f = c.frames;
    const auto& lv = c.levels;
    // f0 is the frame holding the region's start and f1 is the frame after its end, rounded up,
    // both kept inside the frames.
    const auto cs = capture.transportToCapture (region.start), ce = capture.transportToCapture (region.end);
    if (cs < 0 || ce <= cs || f.count <= 0)
        return;
    const auto f0 = std::clamp<int64_t> (cs / 256, 0, f.count - 1);
    const auto f1 = std::clamp<int64_t> ((ce + 255) / 256, f0 + 1, f.count);
    const auto length = f1 - f0;
    // Regions shorter than 0.24 s (41 frames at 44100 Hz) are left alone.
    if (length < nearestInt64 (framesIn (0.24, c.rate)))
        return;

    // The search begins at 54 % of the length, so 100 frames start at f0 + 54, and an onset counts
    // only after mid + 2.
    const auto mid = f0 + length * 54 / 100;
    const auto minKeep = f0 + std::max<int64_t> (1, nearestInt64 (framesIn (0.18, c.rate)));
    const auto back = std::max<int64_t> (2, nearestInt64 (framesIn (0.08, c.rate)));
    // An onset is a three-frame mean that is at least 2.4 % of the speech level, at least 5.5
    // times each ambient level and 1.4 % of the speech level, and at least four times the lowest
    // frame seen since mid.
    const auto level = std::max ({ 5.5f * lv.gapAmbient, 5.5f * lv.noiseFloor, 0.014f * lv.speechLevel });
    auto runMin = std::numeric_limits<float>::max();
    for (auto m = std::max (f0, mid); m + 2 < f1; ++m)
    {
        const auto e = [&] (int64_t k) { return f.energy[static_cast<size_t> (k)]; };
        const auto avg3 = (e (m) + e (m + 1) + e (m + 2)) * 0.33333334f;
        runMin = std::min (runMin, e (m));
        const auto onset = avg3 >= 0.024f * lv.speechLevel && avg3 >= level && runMin < std::numeric_limits<float>::max() && avg3 >= 4.0f * runMin;
        if (! onset || m <= mid + 2)
            continue;
        // The cut lies 0.08 s before the onset but keeps at least 0.18 s of the region. It applies
        // only when it removes no more than 0.18 s from the region's end.
        const auto cut = std::max (minKeep, m - back);
        if (cut >= 0)
        {
            const auto ne = capture.captureToTransport (cut * 256);
            if (region.start < ne && ne < region.end && region.end - ne <= nearestInt64 (0.18 * c.rate))
            {
                region.end = ne;
                region.coreEnd = std::min (region.coreEnd, ne);
                region.coreStart = std::min (region.coreStart, region.coreEnd);
            }
        }
        // Only the first onset past mid + 2 is considered, whether or not it cut anything.
        return;
    }
}
} // namespace

std::vector<BreathRegion> buildRegions (const Context& c, const AnalysisCapture& capture, const std::vector<BreathCandidate>& candidates)
{
    std::vector<BreathRegion> regions;
    for (const auto& cand : candidates)
        addRegion (c, capture, cand, regions);
    // Merging comes before trimming and capping, so those apply to the merged spans.
    regions = merged (std::move (regions));

    // Regions are capped at 0.86 s (37926 samples at 44100 Hz) after trimming, and the core is
    // pulled in to stay inside the region.
    const auto cap = nearestInt64 (0.86 * c.rate);
    for (auto& r : regions)
    {
        trimAtSpeechOnset (c, capture, r);
        if (r.end - r.start > cap)
        {
            r.end = r.start + cap;
            r.coreEnd = std::min (r.coreEnd, r.end);
            r.coreStart = std::min (r.coreStart, r.coreEnd);
        }
    }
    return regions;
}
} // namespace BreathCandidateSearch
