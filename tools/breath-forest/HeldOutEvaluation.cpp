/*
 * Builds six held-out synthetic captures, one per voice with consecutive seeds, and runs the whole
 * breath analysis on each twice: once with the model and once energy-only. tallyCapture adds each
 * run into a shared Tally. Regions are counted as matched when some breath fits them, and breaths
 * when some region fits them, at the tolerance and at twice it. It also counts upper bounds taken
 * from the labelled candidates. printTally turns the counts into shares. Setting KD_EVAL_VERBOSE
 * prints every breath of the model-on runs through printBreath.
 */
#include "HeldOutEvaluation.h"

#include "AlignedCandidates.h"
#include "SyntheticCapture.h"
#include "analysis/BreathAnalyzer.h"
#include "analysis/BreathForest.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace
{
// Spans, tolerances and candidate regions below are all in samples at this rate.
constexpr double rate = SyntheticCapture::rate;

using Capture = SyntheticCapture;
using Span = std::pair<int64_t, int64_t>; // a breath: first sample, one past its last

Capture makeCapture (const char* voice, unsigned seed)
{
    // Lines, voices, seeds, breath shapes, levels and pauses that training never uses.
    SyntheticCapture::Recipe recipe;
    recipe.voice = voice;
    recipe.lines = { "Morning light drifted over the harbour as the boats came home.",
                     "Nobody could explain why the lantern kept flickering all evening.",
                     "We walked along the ridge until the valley opened below us.",
                     "Remember to water the garden before the heat of the afternoon.",
                     "The baker counted seven loaves and wrapped them in paper.",
                     "Thunder rolled across the plain long after the storm had passed." };
    recipe.seed = seed;
    // Levels cycle with the seed: 9001 % 5 = 1 gives 0.35, and seeds 9001-9006 give 0.35, 0.45,
    // 0.55, 0.65, 0.25, 0.35.
    recipe.speechGain = 0.25f + 0.1f * static_cast<float> (seed % 5);
    recipe.heldOut = true;
    return SyntheticCapture::make (recipe);
}

std::vector<BreathRegion> analyse (const Capture& c, bool useModel)
{
    // A fresh analyzer per call, so the two runs on one capture share no state.
    BreathAnalyzer analyzer;
    c.loadInto (analyzer);
    analyzer.useModel.store (useModel);
    analyzer.beginRun();
    analyzer.runAnalysis (0.5f, 3);
    const auto map = analyzer.readMap();
    // A null map counts as zero regions.
    return map ? map->regions : std::vector<BreathRegion> {};
}
// True when some choice of the candidates, each kept or refused, can make a
// region that meets the breath at both ends: the regions the candidates make
// alone that lie within the breath (widened by the tolerance) fall into groups
// that merge (each starts at most 4096 samples after the group's end so far),
// and the whole of a group is the widest region it can make. Thinning, trims
// and the length cap can only take from that, so this is an upper bound.
bool someChoiceMatches (std::vector<AlignedCandidate> rows, Span breath, int64_t tolerance)
{
    // Drops rows with no region and rows whose region strays outside the breath widened by the
    // tolerance. For example, with tolerance 1000 and breath 10000-20000, a region 8600-15000 is
    // dropped because 8600 < 9000.
    rows.erase (std::remove_if (rows.begin(), rows.end(), [&] (const AlignedCandidate& r) {
                    return r.regionStart < 0 || r.regionStart < breath.first - tolerance || r.regionEnd > breath.second + tolerance;
                }),
                rows.end());
    // Sorting by start lets groups be swept left to right in one pass.
    std::sort (rows.begin(), rows.end(), [] (const auto& a, const auto& b) { return a.regionStart < b.regionStart; });
    for (size_t i = 0; i < rows.size();)
    {
        auto groupEnd = rows[i].regionEnd;
        auto j = i + 1;
        // groupEnd takes the maximum because an earlier, longer region can end after the later
        // ones.
        for (; j < rows.size() && rows[j].regionStart <= groupEnd + 4096; ++j)
            groupEnd = std::max (groupEnd, rows[j].regionEnd);
        // Only the group's earliest start and furthest end are tested. For example, with breath
        // 10000-20000 and tolerance 1000, rows 9500-12000 and 15000-19800 merge (15000 <= 16096)
        // into 9500-19800, which matches.
        if (std::abs (rows[i].regionStart - breath.first) <= tolerance && std::abs (groupEnd - breath.second) <= tolerance)
            return true;
        // Jumping to j puts each row in exactly one group.
        i = j;
    }
    return false;
}

struct Tally
{
    // Summed over all captures of one mode, so the shares printed are pooled rather than averaged
    // per capture.
    int breaths = 0, regions = 0;
    int matchedRegions = 0, matchedBreaths = 0;         // outer bounds within the tolerance at both ends
    int coreMatchedRegions = 0, coreMatchedBreaths = 0; // the core (full reduction) within it
    int wideMatchedRegions = 0, wideMatchedBreaths = 0; // outer bounds within twice it
    // covered: some region overlaps the breath. startsWithin: some region starts within the
    // tolerance. endOvershoot: such a region also ends more than the tolerance late. boundOne:
    // some candidate is labelled with the breath's index. boundAny: someChoiceMatches holds.
    int covered = 0, startsWithin = 0, endOvershoot = 0, boundOne = 0, boundAny = 0;
};

// Spans are half-open, so regions that only touch a breath do not overlap it.
bool overlaps (const BreathRegion& r, Span breath) { return r.start < breath.second && breath.first < r.end; }

// One breath in detail: its level against the capture's loudest sample, the
// best scores among the candidates lying mostly on it, and the regions over it.
void printBreath (const Capture& capture, Span b, float loudest, const std::vector<AlignedCandidate>& rows, const std::vector<BreathRegion>& found)
{
    float peak = 0.0f;
    for (auto k = b.first; k < b.second; ++k)
        peak = std::max (peak, std::abs (capture.samples[static_cast<size_t> (k)]));
    const auto covered = std::any_of (found.begin(), found.end(), [&] (const BreathRegion& r) { return overlaps (r, b); });
    // The gap is 20·log10(loudest/peak); for example, loudest 0.5 and peak 0.05 give 20 dB.
    std::printf ("breath %.3f-%.3f s (%.2f s) at %.1f dBFS, %.1f dB under the loudest speech%s\n", b.first / rate, b.second / rate,
                 (b.second - b.first) / rate, 20.0 * std::log10 (peak), 20.0 * std::log10 (loudest / peak), covered ? "" : ": NO REGION");
    // Index 0 holds energy candidates and index 1 probes, selected by isProbe; -1 remains when
    // none qualify.
    float best[2] = { -1.0f, -1.0f };
    int count[2] = {};
    for (const auto& row : rows)
    {
        // Frame bounds become samples at 256 per frame. A candidate counts only when at least half
        // of it lies on the breath: frames 40-50 give samples 10240-12800, which need 1280 samples
        // of overlap.
        const auto s0 = row.startFrame * 256, e0 = row.endFrame * 256;
        const auto overlap = std::min (e0, b.second) - std::max (s0, b.first);
        if (overlap * 2 < e0 - s0)
            continue;
        const auto p = evaluateBreathForest (row.features.data());
        best[row.isProbe] = std::max (best[row.isProbe], p);
        ++count[row.isProbe];
    }
    std::printf ("    mostly-on-breath candidates: %d energy (best %.3f), %d probes (best %.3f)\n", count[0], best[0], count[1], best[1]);
    for (const auto& r : found)
        if (overlaps (r, b))
            std::printf ("  breath %.3f-%.3f s, region %.3f-%.3f s, core %.3f-%.3f s\n", b.first / rate, b.second / rate, r.start / rate,
                         r.end / rate, r.coreStart / rate, r.coreEnd / rate);
}

void tallyCapture (const Capture& capture, const std::vector<BreathRegion>& found, int64_t tolerance, Tally& t, bool verbose)
{
    const auto meets = [] (int64_t s, int64_t e, Span b, int64_t tol) {
        return std::abs (s - b.first) <= tol && std::abs (e - b.second) <= tol;
    };
    const auto anyBreath = [&] (auto&& test) { return std::any_of (capture.breaths.begin(), capture.breaths.end(), test); };
    // Every region joins the precision denominator, matched or not.
    t.regions += static_cast<int> (found.size());
    for (const auto& r : found)
    {
        // Each any_of result adds 0 or 1.
        t.matchedRegions += anyBreath ([&] (const auto& b) { return meets (r.start, r.end, b, tolerance); });
        t.coreMatchedRegions += anyBreath ([&] (const auto& b) { return meets (r.coreStart, r.coreEnd, b, tolerance); });
        t.wideMatchedRegions += anyBreath ([&] (const auto& b) { return meets (r.start, r.end, b, 2 * tolerance); });
    }

    // The loudest sample is only needed for printBreath's level, so it is scanned only when
    // verbose.
    float loudest = 0.0f;
    if (verbose)
        for (auto v : capture.samples)
            loudest = std::max (loudest, std::abs (v));
    const auto rows = labelCandidates (capture, 0.5f);
    const auto anyRegion = [&] (auto&& test) { return std::any_of (found.begin(), found.end(), test); };
    for (size_t i = 0; i < capture.breaths.size(); ++i)
    {
        const auto b = capture.breaths[i];
        ++t.breaths;
        t.matchedBreaths += anyRegion ([&] (const BreathRegion& r) { return meets (r.start, r.end, b, tolerance); });
        t.coreMatchedBreaths += anyRegion ([&] (const BreathRegion& r) { return meets (r.coreStart, r.coreEnd, b, tolerance); });
        t.wideMatchedBreaths += anyRegion ([&] (const BreathRegion& r) { return meets (r.start, r.end, b, 2 * tolerance); });
        t.startsWithin += anyRegion ([&] (const BreathRegion& r) { return std::abs (r.start - b.first) <= tolerance; });
        t.covered += anyRegion ([&] (const BreathRegion& r) { return overlaps (r, b); });
        t.endOvershoot += anyRegion ([&] (const BreathRegion& r) { return std::abs (r.start - b.first) <= tolerance && r.end > b.second + tolerance; });
        // Counts the breath when any candidate's label names its index i.
        t.boundOne += std::any_of (rows.begin(), rows.end(), [&] (const AlignedCandidate& r) { return r.breath == static_cast<int> (i); });
        // rows is copied into someChoiceMatches, which filters its own copy, so every breath sees
        // the full candidate list.
        t.boundAny += someChoiceMatches (rows, b, tolerance);
        if (verbose)
            printBreath (capture, b, loudest, rows, found);
    }
}

void printTally (const Tally& t, const char* title)
{
    // An empty denominator gives 0 instead of dividing by zero.
    const auto share = [] (int n, int of) { return of > 0 ? static_cast<double> (n) / of : 0.0; };
    std::printf ("%s: %d breaths, %d regions\n", title, t.breaths, t.regions);
    // The 30 ms and 60 ms in the labels describe the tolerance set in evaluateOnHeldOutCaptures
    // and twice it.
    std::printf ("  region within 30 ms at both ends: precision %.3f recall %.3f\n", share (t.matchedRegions, t.regions), share (t.matchedBreaths, t.breaths));
    std::printf ("  core within 30 ms at both ends:   precision %.3f recall %.3f\n", share (t.coreMatchedRegions, t.regions), share (t.coreMatchedBreaths, t.breaths));
    std::printf ("  region within 60 ms at both ends: precision %.3f recall %.3f\n", share (t.wideMatchedRegions, t.regions), share (t.wideMatchedBreaths, t.breaths));
    std::printf ("  breaths overlapped by a region: %d; start within 30 ms: %d, of them ending more than 30 ms late: %d\n", t.covered, t.startsWithin, t.endOvershoot);
}
} // namespace

void evaluateOnHeldOutCaptures()
{
    // 30 ms in samples, truncated; at 44100 Hz this is 1323.
    const auto tolerance = static_cast<int64_t> (0.03 * rate);
    const char* const voices[] = { "en-us+f4", "en+m7", "en-gb-x-rp", "en-029", "en-us+m5", "en+f3" };
    Tally withModel, energyOnly;
    // Consecutive seeds give each voice its own capture and keep runs repeatable.
    unsigned seed = 9001;
    for (auto* voice : voices)
    {
        const auto capture = makeCapture (voice, seed++);
        // The same capture feeds both modes, so the model-on and model-off tallies compare like
        // with like.
        tallyCapture (capture, analyse (capture, true), tolerance, withModel, std::getenv ("KD_EVAL_VERBOSE") != nullptr);
        tallyCapture (capture, analyse (capture, false), tolerance, energyOnly, false);
    }
    printTally (withModel, "held-out, model on");
    printTally (energyOnly, "held-out, model off");
    // boundOne and boundAny depend only on the capture's candidates, not on the regions found, so
    // the model-on tally holds the same counts as the model-off one.
    std::printf ("  most breaths any model could match within 30 ms: %d by one candidate alone, %d by any choice of candidates\n",
                 withModel.boundOne, withModel.boundAny);
}
