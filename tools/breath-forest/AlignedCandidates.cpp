/*
 * Labels every candidate window that the breath analyzer's search finds in a synthetic capture. It
 * runs that search with the same ordered steps as the analyzer, then measures each window's
 * features. For each window it builds the region that the window alone would make and compares
 * that region's ends with the capture's known breaths. searchCandidates returns the frames and
 * levels together with the candidates so that labelCandidates can build a second search context
 * over them.
 */
#include "AlignedCandidates.h"

#include "analysis/BreathCandidateSearch.h"
#include "analysis/BreathFrameAnalysis.h"

#include <algorithm>
#include <cstdlib>

namespace
{
// In seconds: 100 ms for the nearlyAligned label, against 30 ms for the exact label.
constexpr double nearTolerance = 0.1;

struct Search
{
    BreathFrameAnalysis::Frames frames;
    BreathFrameAnalysis::Levels levels;
    std::vector<BreathCandidate> candidates;
};

// The same steps, in the same order, as a breath analysis with the model on.
Search searchCandidates (AnalysisCapture& capture, float sensitivity)
{
    using namespace BreathFrameAnalysis;
    BreathAnalyzer::compactCapture (capture);
    // Chunks are ordered by transport position before their capture offsets are collected, so the
    // offsets list follows that order.
    std::sort (capture.chunks.begin(), capture.chunks.end(), [] (const CaptureChunk& a, const CaptureChunk& b) { return a.transportPos < b.transportPos; });
    std::vector<int64_t> offsets;
    for (const auto& chunk : capture.chunks)
        offsets.push_back (chunk.captureOffset);

    Search s;
    // The empty lambda is a progress callback whose reports are ignored.
    s.frames = analyseFrames (capture.samples.data(), capture.writtenCount, offsets, capture.captureRate, [] (float) {});
    s.levels = measureLevels (s.frames, sensitivity);
    computeStability (s.frames);
    detectGaps (s.frames, s.levels, capture.captureRate);
    gateScores (s.frames, s.levels, sensitivity);

    const BreathCandidateSearch::Context context { s.frames, s.levels, capture.captureRate, sensitivity };
    s.candidates = BreathCandidateSearch::findEnergyCandidates (context);
    BreathCandidateSearch::addLowEnergyCandidates (context, s.candidates);
    BreathCandidateSearch::addProbeWindows (context, s.candidates);
    BreathCandidateSearch::addDenseProbes (context, s.candidates);
    return s;
}

// The breath whose ends the single region meets within the tolerance, or -1.
int matchingBreath (const std::vector<BreathRegion>& regions, const SyntheticCapture& capture, double toleranceSeconds)
{
    // The tolerance in seconds is converted to samples at the synthetic capture's rate.
    const auto tolerance = static_cast<int64_t> (toleranceSeconds * SyntheticCapture::rate);
    // Only a single region can match. With zero regions or several, the loop never runs and the
    // result is -1. When several breaths match, the lowest index wins.
    for (size_t i = 0; i < capture.breaths.size() && regions.size() == 1; ++i)
        if (std::abs (regions[0].start - capture.breaths[i].first) <= tolerance && std::abs (regions[0].end - capture.breaths[i].second) <= tolerance)
            return static_cast<int> (i);
    return -1;
}
} // namespace

std::vector<AlignedCandidate> labelCandidates (const SyntheticCapture& synthetic, float sensitivity)
{
    BreathAnalyzer analyzer;
    synthetic.loadInto (analyzer);
    auto& capture = analyzer.capture;
    const auto search = searchCandidates (capture, sensitivity);
    // The context is built again over the returned search's frames and levels, rather than using
    // the one that referred to the local inside searchCandidates.
    const BreathCandidateSearch::Context context { search.frames, search.levels, capture.captureRate, sensitivity };

    std::vector<AlignedCandidate> out;
    out.reserve (search.candidates.size());
    for (auto cand : search.candidates)
    {
        // Candidate frames are multiplied by 256 to give sample positions, clamped to the written
        // part of the capture. Windows that end up empty or reversed are skipped.
        const auto start = std::clamp<int64_t> (cand.startFrame * 256, 0, capture.writtenCount);
        const auto end = std::clamp<int64_t> (cand.endFrame * 256, 0, capture.writtenCount);
        if (end <= start)
            continue;
        const auto f = extractBreathFeatures (capture.samples.data() + start, static_cast<int32_t> (end - start), capture.captureRate);
        // Windows that yield the wrong number of features are left out, so the output can be
        // shorter than the candidate list.
        if (f.size() != BreathFeatures::count)
            continue;

        AlignedCandidate row;
        std::copy (f.begin(), f.end(), row.features.begin());
        row.isProbe = cand.isProbe;
        // cand is a copy, so setting its probability to 1 before building its region leaves
        // search.candidates unchanged.
        cand.probability = 1.0f;
        const auto regions = BreathCandidateSearch::buildRegions (context, capture, { cand });
        row.startFrame = cand.startFrame;
        row.endFrame = cand.endFrame;
        if (regions.size() == 1)
        {
            row.regionStart = regions[0].start;
            row.regionEnd = regions[0].end;
        }
        row.breath = matchingBreath (regions, synthetic, 0.03);
        row.aligned = row.breath >= 0;
        row.nearlyAligned = matchingBreath (regions, synthetic, nearTolerance) >= 0;
        // Half-open overlap test: a window covering samples 1000–2000 does not overlap a breath at
        // 2000–3000, because 2000 < 2000 is false.
        row.overlapsBreath = std::any_of (synthetic.breaths.begin(), synthetic.breaths.end(), [&] (const auto& b) {
            return start < b.second && b.first < end;
        });
        out.push_back (row);
    }
    return out;
}
