#pragma once

#include "analysis/BreathCandidate.h"
#include "analysis/BreathFrameAnalysis.h"
#include "analysis/BreathRegion.h"

#include <functional>
#include <vector>

struct AnalysisCapture;

// The second half of a breath analysis: candidates from the gated frames (and,
// with the model, probes it alone can judge), the model pass and the regions.
namespace BreathCandidateSearch
{
struct Context
{
    const BreathFrameAnalysis::Frames& frames;
    const BreathFrameAnalysis::Levels& levels;
    double rate;
    float sensitivity;
};

// Energy candidates from the gated gap stretches, extended over their decays.
std::vector<BreathCandidate> findEnergyCandidates (const Context& context);

// The three probe sources: low-energy recall, ranked probe windows, dense probes.
int addLowEnergyCandidates (const Context& context, std::vector<BreathCandidate>& candidates);
int addProbeWindows (const Context& context, std::vector<BreathCandidate>& candidates, int* qualifying = nullptr);
int addDenseProbes (const Context& context, std::vector<BreathCandidate>& candidates);

// Scores every candidate with the model on up to numTasks threads and returns
// the probabilities (-1 where a window could not be scored).
std::vector<float> scoreCandidates (const std::vector<BreathCandidate>& candidates, const AnalysisCapture& capture,
                                    int numTasks);

struct ModelPassSummary
{
    int accepted = 0, rejected = 0, probesBefore = 0, probesAfter = 0;
};

// Called for every scored candidate once its decision is made, with its index
// in the array as it was before the rejected were removed.
using DecisionObserver = std::function<void (size_t index, const BreathCandidate& candidate, bool accepted)>;

// Applies the model's decisions, removes the rejected and thins the probes.
ModelPassSummary applyModelDecisions (const Context& context, const AnalysisCapture& capture,
                          std::vector<BreathCandidate>& candidates, const std::vector<float>& probabilities,
                          const DecisionObserver& onDecision = {});

// Regions on the host timeline: confidence test, cores and tails, merging,
// trimming at a speech onset and the length cap.
std::vector<BreathRegion> buildRegions (const Context& context, const AnalysisCapture& capture,
                                        const std::vector<BreathCandidate>& candidates);
} // namespace BreathCandidateSearch

bool isBreathCandidateRejected (const BreathCandidate& candidate) noexcept;

// Highest rank first: probability less a penalty for lengths far from 0.42 s.
void sortBreathCandidates (std::vector<BreathCandidate>& probes, double rate);
