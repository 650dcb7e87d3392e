#include "analysis/BreathAnalyzer.h"
#include "analysis/BreathCandidateSearch.h"
#include "analysis/BreathForest.h"

#include <algorithm>
#include <thread>

namespace
{
void returnToIdle (AnalysisStatus& status)
{
    status.state.store (AnalysisStatus::idle, std::memory_order_release);
}

int taskCount (int requested)
{
    if (requested > 0)
        return std::min (requested, 8);
    return std::clamp (static_cast<int> (std::thread::hardware_concurrency()), 1, 8);
}

// The model's say over the candidates; unscored probes never become regions.
void runModelPass (const BreathCandidateSearch::Context& context, const AnalysisCapture& capture,
                   std::vector<BreathCandidate>& candidates, int scoringTasks)
{
    const auto dropProbes = [&candidates] {
        candidates.erase (std::remove_if (candidates.begin(), candidates.end(), [] (const BreathCandidate& c) { return c.isProbe; }),
                          candidates.end());
    };
    if (! selfTestBreathForest() || candidates.empty())
        return dropProbes();

    const auto probabilities = BreathCandidateSearch::scoreCandidates (candidates, capture, taskCount (scoringTasks));
    if (std::none_of (probabilities.begin(), probabilities.end(), [] (float p) { return p >= 0.0f; }))
        return dropProbes();
    BreathCandidateSearch::applyModelDecisions (context, capture, candidates, probabilities);
}
} // namespace

void BreathAnalyzer::compactCapture (AnalysisCapture& capture)
{
    auto& chunks = capture.chunks;
    if (chunks.size() < 2)
        return;

    for (size_t i = 1; i < chunks.size(); ++i)
        for (size_t j = 0; j < i; ++j)
            if (chunks[j].numSamples != 0 && chunks[i].transportPos < chunks[j].transportPos + chunks[j].numSamples
                && chunks[j].transportPos < chunks[i].transportPos + chunks[i].numSamples)
                chunks[j].numSamples = 0;

    std::vector<float> samples;
    std::vector<CaptureChunk> kept;
    samples.reserve (capture.samples.capacity());
    kept.reserve (chunks.capacity());
    for (const auto& chunk : chunks)
    {
        if (chunk.numSamples <= 0)
            continue;
        kept.push_back ({ static_cast<int64_t> (samples.size()), chunk.transportPos, chunk.numSamples });
        const auto from = capture.samples.begin() + chunk.captureOffset;
        samples.insert (samples.end(), from, from + chunk.numSamples);
    }
    capture.writtenCount = static_cast<int64_t> (samples.size());
    capture.samples = std::move (samples);
    capture.chunks = std::move (kept);
}

void BreathAnalyzer::runAnalysis (float sensitivity, int scoringTasks, const std::function<bool()>& shouldStop)
{
    using namespace BreathFrameAnalysis;
    if (status.state.load() != AnalysisStatus::running)
        return;
    const auto stop = [&] { return shouldStop && shouldStop(); };
    status.progress.store (0.0f);

    const auto rate = capture.captureRate;
    if (capture.writtenCount < static_cast<int64_t> (rate * 0.2))
        return returnToIdle (status);

    const auto s = std::clamp (sensitivity, 0.0f, 1.0f);
    compactCapture (capture);
    std::sort (capture.chunks.begin(), capture.chunks.end(), [] (const CaptureChunk& a, const CaptureChunk& b) { return a.transportPos < b.transportPos; });
    status.progress.store (0.05f);
    if (capture.writtenCount / frameSize < 4 || stop())
        return returnToIdle (status);

    std::vector<int64_t> offsets;
    for (const auto& chunk : capture.chunks)
        offsets.push_back (chunk.captureOffset);
    auto frames = analyseFrames (capture.samples.data(), capture.writtenCount, offsets, rate, [this] (float p) { status.progress.store (p); });
    status.progress.store (0.6f);

    auto levels = measureLevels (frames, s);
    noiseFloor = levels.noiseFloor;
    speechLevel = levels.speechLevel;
    status.progress.store (0.62f);
    computeStability (frames);
    status.progress.store (0.65f);
    detectGaps (frames, levels, rate);
    gapAmbient = levels.gapAmbient;
    gateScores (frames, levels, s);
    status.progress.store (0.72f);
    if (stop())
        return returnToIdle (status);

    const BreathCandidateSearch::Context context { frames, levels, rate, s };
    auto candidates = BreathCandidateSearch::findEnergyCandidates (context);
    status.progress.store (0.78f);
    if (useModel.load())
    {
        BreathCandidateSearch::addLowEnergyCandidates (context, candidates);
        BreathCandidateSearch::addProbeWindows (context, candidates);
        BreathCandidateSearch::addDenseProbes (context, candidates);
        if (stop())
            return returnToIdle (status);
        runModelPass (context, capture, candidates, scoringTasks);
    }
    if (stop())
        return returnToIdle (status);

    status.progress.store (0.85f);
    publishResult (BreathCandidateSearch::buildRegions (context, capture, candidates), rate);
    lookupCount.store (checkRegionLookup());
}
