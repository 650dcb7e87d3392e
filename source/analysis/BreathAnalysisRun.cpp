/*
 * Drives one breath analysis from the recorded capture to published regions. runAnalysis compacts
 * and sorts the capture, then runs the frame steps in a fixed order: frames, levels, stability,
 * gaps, gated scores. It then finds energy candidates. With the model enabled it adds recall and
 * probe candidates, and runModelPass scores them and keeps or drops each one. buildRegions turns
 * the survivors into regions, which publishResult hands to the result slot. Progress climbs
 * through fixed values, shouldStop is checked between stages, and the log is written before
 * publishing.
 */
#include "analysis/BreathAnalyzer.h"
#include "analysis/BreathAnalysisDiagnostics.h"
#include "analysis/BreathAnalysisLog.h"
#include "analysis/BreathCandidateSearch.h"
#include "analysis/BreathMapDump.h"
#include "analysis/BreathForest.h"

#include "platform/Platform.h"
#include "processor/Diagnostics.h"

#include <algorithm>
#include <thread>

namespace
{
// A positive request is capped at 8. Zero or less uses the hardware thread count clamped to 1..8,
// so a platform that reports 0 threads still gets one task.
int taskCount (int requested)
{
    if (requested > 0)
        return std::min (requested, 8);
    return std::clamp (static_cast<int> (std::thread::hardware_concurrency()), 1, 8);
}

// Only while the analysis log is on. An empty path means nothing was written, and then nothing is
// logged.
void writeCaptureCopy (const AnalysisCapture& capture, BreathAnalysisLog& log)
{
    if (! isAnalysisLogEnabled())
        return;
    int64_t written = 0;
    const auto path = BreathAnalysisDiagnostics::writeCaptureWav (capture, &written);
    if (path.isNotEmpty())
        log.line ("Capture debug WAV written: " + path + " samples=" + juce::String (written));
}

// Replaces the frame dump on the Desktop and notes it in the log, only while the analysis log is
// on.
void writeFrameDump (const BreathFrameAnalysis::Frames& frames, const BreathFrameAnalysis::Levels& levels, double rate, BreathAnalysisLog& log)
{
    if (! isAnalysisLogEnabled())
        return;
    BreathAnalysisDiagnostics::replaceDesktopFile ("kestreldune_frame_dump.txt", BreathAnalysisDiagnostics::frameDumpText (frames, levels, rate));
    log.line ("Frame dump written to Desktop/kestreldune_frame_dump.txt");
}

// The model's say over the candidates; unscored probes never become regions.
void runModelPass (const BreathCandidateSearch::Context& context, const AnalysisCapture& capture,
                   std::vector<BreathCandidate>& candidates, int scoringTasks, BreathAnalysisLog& log)
{
    // Both low-energy recall candidates and probe windows carry isProbe. When scoring cannot
    // happen, dropping them leaves only the energy candidates, which keep probability -1.
    const auto dropProbes = [&candidates] {
        candidates.erase (std::remove_if (candidates.begin(), candidates.end(), [] (const BreathCandidate& c) { return c.isProbe; }),
                          candidates.end());
    };
    // A failed self-test skips scoring entirely, so the energy candidates pass to buildRegions
    // unscored.
    if (! selfTestBreathForest())
    {
        log.line ("ML forest skipped: embedded model self-test FAILED");
        return dropProbes();
    }
    if (candidates.empty())
        return;

    // The millisecond stamp names this run's WAV folder, so successive runs do not write into the
    // same folder.
    const auto stamp = juce::Time::getMillisecondCounterHiRes();
    // This is for the log only; scoreCandidates decides again whether to resample, using the same
    // 1 Hz tolerance.
    if (std::abs (capture.captureRate - 44100.0) >= 1.0)
        log.line ("ML forest: resampling candidate windows " + juce::String (capture.captureRate) + " -> 44100 Hz for feature extraction");

    const auto probabilities = BreathCandidateSearch::scoreCandidates (candidates, capture, taskCount (scoringTasks));
    // A negative probability marks a window the model could not score. If no window was scored,
    // the pass counts as skipped and the probes go.
    const auto scored = std::count_if (probabilities.begin(), probabilities.end(), [] (float p) { return p >= 0.0f; });
    if (scored == 0)
    {
        log.line ("ML forest skipped: no candidate feature rows");
        return dropProbes();
    }
    namespace diagnostics = BreathAnalysisDiagnostics;
    // written starts at 0 and limit comes from the environment. With a limit of 0 no folder is
    // created and the allowance is used up from the start.
    diagnostics::DebugContext wavs { 0, diagnostics::debugWavCount(), &capture,
                                     platform::getDesktopFolder().getChildFile ("kestreldune_ml_candidate_wavs").getChildFile ("run_" + juce::String (stamp)) };
    if (wavs.limit > 0)
        wavs.runFolder.createDirectory();
    // The audit gets one CSV line per scored candidate through the decision callback, in candidate
    // order, before rejected candidates are erased.
    juce::String audit (diagnostics::auditHeader);
    int auditLines = 0;
    const auto summary = BreathCandidateSearch::applyModelDecisions (context, capture, candidates, probabilities,
        [&] (size_t index, const BreathCandidate& cand, bool accepted) {
            const auto wav = diagnostics::writeCaptureDebugWav (wavs, juce::String (static_cast<int64_t> (index)), cand, accepted);
            audit << diagnostics::auditLine (index, cand, capture.captureRate, accepted, wav);
            ++auditLines;
        });
    if (isAnalysisLogEnabled())
        diagnostics::replaceDesktopFile ("kestreldune_ml_candidate_audit.csv", audit);

    // The 0.92 printed here is the probe threshold that applyModelDecisions applies.
    log.line ("ML probe NMS: before=" + juce::String (summary.probesBefore) + " after=" + juce::String (summary.probesAfter) + " threshold=0.92");
    // probsRead counts callback calls, which means scored candidates. remaining is the count after
    // rejections are erased and probes are thinned.
    log.line ("ML forest pass (in-process): candidates=" + juce::String ((int64_t) scored) + " probsRead=" + juce::String (auditLines)
              + " accepted=" + juce::String (summary.accepted) + " rejected=" + juce::String (summary.rejected)
              + " remaining=" + juce::String ((int64_t) candidates.size()) + " debugWavs=" + juce::String (wavs.written)
              + " debugDir=" + wavs.runFolder.getFullPathName());
}
} // namespace

// Drops earlier recordings of timeline stretches that were recorded again later, then packs the
// remaining samples densely. For each chunk i, every lower-index chunk j that overlaps it is
// zeroed, so the higher index wins. For example, j at 1000..1500 and i at 1200..1400 overlap, and
// all of j goes, including the part outside i.
void BreathAnalyzer::compactCapture (AnalysisCapture& capture)
{
    auto& chunks = capture.chunks;
    // With fewer than two chunks nothing can overlap, and the samples stay where they are.
    if (chunks.size() < 2)
        return;

    for (size_t i = 1; i < chunks.size(); ++i)
        for (size_t j = 0; j < i; ++j)
            if (chunks[j].numSamples != 0 && chunks[i].transportPos < chunks[j].transportPos + chunks[j].numSamples
                && chunks[j].transportPos < chunks[i].transportPos + chunks[i].numSamples)
                chunks[j].numSamples = 0;

    std::vector<float> samples;
    std::vector<CaptureChunk> kept;
    // The rebuilt vectors reserve the old capacities, so after the moves below the capture keeps
    // its full buffer size.
    samples.reserve (capture.samples.capacity());
    kept.reserve (chunks.capacity());
    for (const auto& chunk : chunks)
    {
        if (chunk.numSamples <= 0)
            continue;
        // A kept chunk's captureOffset becomes its new position in the packed buffer; its
        // transport position is unchanged.
        kept.push_back ({ static_cast<int64_t> (samples.size()), chunk.transportPos, chunk.numSamples });
        const auto from = capture.samples.begin() + chunk.captureOffset;
        samples.insert (samples.end(), from, from + chunk.numSamples);
    }
    // writtenCount shrinks to the packed total.
    capture.writtenCount = static_cast<int64_t> (samples.size());
    capture.samples = std::move (samples);
    capture.chunks = std::move (kept);
}

void BreathAnalyzer::runAnalysis (float sensitivity, int scoringTasks, const std::function<bool()>& shouldStop)
{
    using namespace BreathFrameAnalysis;
    // Only a run already set to running, as beginRun does, goes ahead.
    if (status.state.load() != AnalysisStatus::running)
        return;
    // An empty shouldStop never stops the run.
    const auto stop = [&] { return shouldStop && shouldStop(); };
    BreathAnalysisLog log;
    log.begin (useModel.load(), capture, sensitivity);
    status.progress.store (0.0f);

    const auto rate = capture.captureRate;
    // Less than 0.2 s of audio (8820 samples at 44100 Hz) ends the run before any work, and the
    // log is still written.
    if (capture.writtenCount < static_cast<int64_t> (rate * 0.2))
    {
        log.line (juce::CharPointer_UTF8 ("TOO SHORT \xe2\x80\x94 returning to Idle"));
        log.write();
        return returnToIdle (status);
    }

    const auto s = std::clamp (sensitivity, 0.0f, 1.0f);
    // Compaction removes overlapping takes first. Sorting by transport position then lists the
    // packed chunks in timeline order for the offsets passed below.
    compactCapture (capture);
    std::sort (capture.chunks.begin(), capture.chunks.end(), [] (const CaptureChunk& a, const CaptureChunk& b) { return a.transportPos < b.transportPos; });
    status.progress.store (0.05f);
    // Fewer than four frames of audio cannot be analysed.
    if (capture.writtenCount / frameSize < 4 || stop())
        return returnToIdle (status);

    std::vector<int64_t> offsets;
    for (const auto& chunk : capture.chunks)
        offsets.push_back (chunk.captureOffset);
    // analyseFrames reports its own progress through the callback until the 0.6 mark is set below.
    auto frames = analyseFrames (capture.samples.data(), capture.writtenCount, offsets, rate, [this] (float p) { status.progress.store (p); });
    log.frames (frames, capture);
    writeCaptureCopy (capture, log);
    status.progress.store (0.6f);

    auto levels = measureLevels (frames, s);
    log.levels (levels);
    // noiseFloor and speechLevel are copied out after measureLevels. gapAmbient is copied only
    // after detectGaps, which is where this code first reads it.
    noiseFloor = levels.noiseFloor;
    speechLevel = levels.speechLevel;
    status.progress.store (0.62f);
    computeStability (frames);
    status.progress.store (0.65f);
    detectGaps (frames, levels, rate);
    gapAmbient = levels.gapAmbient;
    gateScores (frames, levels, s);
    log.gates (frames, levels);
    writeFrameDump (frames, levels, rate, log);
    status.progress.store (0.72f);
    if (stop())
        return returnToIdle (status);

    // s is the sensitivity clamped to 0..1, shared by every search step below.
    const BreathCandidateSearch::Context context { frames, levels, rate, s };
    auto candidates = BreathCandidateSearch::findEnergyCandidates (context);
    status.progress.store (0.78f);
    // Without the model, only the unscored energy candidates reach buildRegions.
    if (useModel.load())
    {
        const auto recalled = BreathCandidateSearch::addLowEnergyCandidates (context, candidates);
        // The logged threshold is the same low bound that addLowEnergyCandidates uses for its hot
        // frames.
        log.line ("ML low-energy recall: added=" + juce::String (recalled) + " rawTotal=" + juce::String ((int64_t) candidates.size())
                  + " thresh=" + juce::String (std::max (1.08f * levels.gapAmbient, 1.12f * levels.noiseFloor), 6));
        int qualifying = 0;
        const auto probes = BreathCandidateSearch::addProbeWindows (context, candidates, &qualifying);
        log.line ("ML probe candidates: added=" + juce::String (probes) + " from=" + juce::String (qualifying)
                  + " totalRaw=" + juce::String ((int64_t) candidates.size()));
        const auto dense = BreathCandidateSearch::addDenseProbes (context, candidates);
        log.line ("ML dense 720ms recall probes: added=" + juce::String (dense) + " totalRaw=" + juce::String ((int64_t) candidates.size()));
        if (stop())
            return returnToIdle (status);
        runModelPass (context, capture, candidates, scoringTasks, log);
    }
    if (stop())
        return returnToIdle (status);

    status.progress.store (0.85f);
    auto regions = BreathCandidateSearch::buildRegions (context, capture, candidates);
    log.line ("DONE: " + juce::String ((int64_t) regions.size()) + " breath regions found");
    // The log is written before publishing, so it never includes the region lookup check made
    // afterwards.
    log.write();
    publishResult (std::move (regions), rate);
    // lookupCount records how many of the new regions answer a weight lookup at their midpoint, as
    // a check of the published map.
    lookupCount.store (checkRegionLookup());
    dumpBreathMap (*this);
}
