#include "HeldOutEvaluation.h"

#include "AlignedCandidates.h"
#include "SyntheticCapture.h"
#include "analysis/BreathAnalyzer.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace
{
constexpr double rate = SyntheticCapture::rate;

using Capture = SyntheticCapture;

Capture makeCapture (const char* voice, unsigned seed)
{
    // Lines, voices and seeds that training never uses.
    SyntheticCapture::Recipe recipe;
    recipe.voice = voice;
    recipe.lines = { "Morning light drifted over the harbour as the boats came home.",
                     "Nobody could explain why the lantern kept flickering all evening.",
                     "We walked along the ridge until the valley opened below us.",
                     "Remember to water the garden before the heat of the afternoon." };
    recipe.seed = seed;
    return SyntheticCapture::make (recipe);
}

std::vector<BreathRegion> analyse (const Capture& c)
{
    BreathAnalyzer analyzer;
    c.loadInto (analyzer);
    analyzer.useModel.store (true);
    analyzer.beginRun();
    analyzer.runAnalysis (0.5f, 3);
    const auto map = analyzer.readMap();
    return map ? map->regions : std::vector<BreathRegion> {};
}
// True when two candidates whose windows overlap by less than half the shorter
// (so probe thinning keeps both) make regions that merge into one matching the
// breath: one meets its start, the other its end, neither reaches past either.
// Trimming at speech onsets and the length cap are left out.
bool mergedPairMatches (const std::vector<AlignedCandidate>& rows, std::pair<int64_t, int64_t> breath, int64_t tolerance)
{
    const auto inside = [&] (const AlignedCandidate& r) {
        return r.regionStart >= breath.first - tolerance && r.regionEnd <= breath.second + tolerance;
    };
    for (const auto& a : rows)
    {
        if (a.regionStart < 0 || ! inside (a) || std::abs (a.regionStart - breath.first) > tolerance)
            continue;
        for (const auto& b : rows)
        {
            if (b.regionStart < 0 || ! inside (b) || std::abs (b.regionEnd - breath.second) > tolerance || b.regionStart > a.regionEnd + 4096)
                continue;
            const auto overlap = std::min (a.endFrame, b.endFrame) - std::max (a.startFrame, b.startFrame);
            const auto shorter = std::min (a.endFrame - a.startFrame, b.endFrame - b.startFrame);
            if (overlap < shorter / 2)
                return true;
        }
    }
    return false;
}
} // namespace

void evaluateOnHeldOutCaptures()
{
    const auto tolerance = static_cast<int64_t> (0.03 * rate);
    int matchable = 0, pairMatchable = 0, breaths = 0, matchedBreaths = 0, regions = 0, matchedRegions = 0, covered = 0, startsWithin = 0;
    const char* const voices[] = { "en-us+f4", "en+m7", "en-gb-x-rp", "en-029" };
    unsigned seed = 9001;
    for (auto* voice : voices)
    {
        const auto capture = makeCapture (voice, seed++);
        const auto found = analyse (capture);
        // Breaths that at least one candidate could match with the region it makes alone.
        std::vector<bool> reachable (capture.breaths.size());
        const auto rows = labelCandidates (capture, 0.5f);
        for (const auto& row : rows)
            if (row.breath >= 0)
                reachable[static_cast<size_t> (row.breath)] = true;
        matchable += static_cast<int> (std::count (reachable.begin(), reachable.end(), true));
        for (size_t b = 0; b < capture.breaths.size(); ++b)
            pairMatchable += reachable[b] || mergedPairMatches (rows, capture.breaths[b], tolerance);
        regions += static_cast<int> (found.size());
        for (const auto& r : found)
            matchedRegions += std::any_of (capture.breaths.begin(), capture.breaths.end(), [&] (const auto& b) {
                return std::abs (r.start - b.first) <= tolerance && std::abs (r.end - b.second) <= tolerance;
            });
        for (const auto& b : capture.breaths)
            for (const auto& r : found)
                if (r.start < b.second && b.first < r.end && std::getenv ("KD_EVAL_VERBOSE") != nullptr)
                    std::printf ("  breath %.3f-%.3f s, region %.3f-%.3f s\n", b.first / rate, b.second / rate, r.start / rate, r.end / rate);
        for (const auto& b : capture.breaths)
        {
            ++breaths;
            matchedBreaths += std::any_of (found.begin(), found.end(), [&] (const BreathRegion& r) {
                return std::abs (r.start - b.first) <= tolerance && std::abs (r.end - b.second) <= tolerance;
            });
            startsWithin += std::any_of (found.begin(), found.end(), [&] (const BreathRegion& r) { return std::abs (r.start - b.first) <= tolerance; });
            covered += std::any_of (found.begin(), found.end(), [&] (const BreathRegion& r) { return r.start < b.second && b.first < r.end; });
        }
    }
    std::printf ("held-out: %d breaths, %d regions; within 30 ms: precision %.3f recall %.3f; overlapping a region: %d; start within 30 ms: %d; matchable by one candidate: %d, by two merged: %d\n", breaths, regions,
                 regions > 0 ? (double) matchedRegions / regions : 0.0, breaths > 0 ? (double) matchedBreaths / breaths : 0.0, covered, startsWithin, matchable, pairMatchable);
}
