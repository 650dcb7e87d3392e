#include "analysis/BreathScoringTask.h"

#include "analysis/AnalysisCapture.h"
#include "analysis/BreathFeatures.h"
#include "analysis/BreathForest.h"

#include "dsp/core/LagrangeResampler.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
struct Window
{
    int64_t start = 0;
    int32_t length = 0;
};

Window windowOf (const BreathCandidate& c, const AnalysisCapture& capture)
{
    const auto start = std::clamp<int64_t> (c.startFrame * 256, 0, capture.writtenCount);
    const auto end = std::clamp<int64_t> (c.endFrame * 256, 0, capture.writtenCount);
    return { start, static_cast<int32_t> (end - start) };
}

// The capture at 44100 Hz from one start sample on. The resampler runs
// forward from silence and a window of count = floor (length / ratio) outputs
// never reads past its own length, so the resampled samples of a
// shorter window from the same start are exactly the first ones of a longer
// window's: windows that share a start (the probe lengths and the dense
// probes start on one grid) are resampled once, for the longest of them.
class ResampledRun
{
public:
    explicit ResampledRun (double speed) : ratio (speed), resampler (speed) {}

    static int32_t countFor (int32_t length, double speed) { return static_cast<int32_t> (std::floor (length / speed)); }

    bool holds (int64_t start, int32_t count) const noexcept { return start == runStart && count <= runCount; }

    // Resamples `length` input samples from `start`.
    void resample (const AnalysisCapture& capture, int64_t start, int32_t length)
    {
        runStart = start;
        runCount = countFor (length, ratio);
        samples.resize (static_cast<size_t> (runCount));
        resampler.process (capture.samples.data() + start, length, samples.data(), runCount);
    }

    const float* data() const noexcept { return samples.data(); }

private:
    double ratio;
    dspcore::LagrangeResampler resampler;
    int64_t runStart = -1;
    int32_t runCount = 0;
    std::vector<float> samples;
};

// The longest of the windows from `start` that follow one another in the task's range from `from` on.
int32_t longestFrom (const BreathScoringTask& task, int32_t from, int64_t start)
{
    int32_t longest = 0;
    for (auto j = from; j < task.last; ++j)
    {
        const auto w = windowOf ((*task.candidates)[static_cast<size_t> (j)], *task.capture);
        if (w.start != start)
            break;
        longest = std::max (longest, w.length);
    }
    return longest;
}
} // namespace

void scoreBreathCandidates (const BreathScoringTask& task)
{
    const auto& capture = *task.capture;
    const auto ratio = capture.captureRate / 44100.0;
    ResampledRun resampled (ratio);

    for (auto i = task.first; i < task.last; ++i)
    {
        const auto w = windowOf ((*task.candidates)[static_cast<size_t> (i)], capture);
        if (w.length < 1)
            continue;

        const float* window = capture.samples.data() + w.start;
        auto count = w.length;
        if (*task.resample)
        {
            count = ResampledRun::countFor (w.length, ratio);
            if (count < 8)
                continue;
            if (! resampled.holds (w.start, count))
                resampled.resample (capture, w.start, longestFrom (task, i, w.start));
            window = resampled.data();
        }

        const auto features = extractBreathFeatures (window, count, 44100.0);
        if (features.size() == BreathFeatures::count)
            (*task.scores)[static_cast<size_t> (i)] = evaluateBreathForest (features.data());
    }
}
