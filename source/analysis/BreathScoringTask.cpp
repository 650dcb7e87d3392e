#include "analysis/BreathScoringTask.h"

#include "analysis/AnalysisCapture.h"
#include "analysis/BreathFeatures.h"
#include "analysis/BreathForest.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>

void scoreBreathCandidates (const BreathScoringTask& task)
{
    const auto& capture = *task.capture;
    std::vector<float> scratch;

    for (auto i = task.first; i < task.last; ++i)
    {
        const auto& c = (*task.candidates)[static_cast<size_t> (i)];
        const auto start = std::clamp<int64_t> (c.startFrame * 256, 0, capture.writtenCount);
        const auto end = std::clamp<int64_t> (c.endFrame * 256, 0, capture.writtenCount);
        const auto length = static_cast<int32_t> (end - start);
        if (length < 1)
            continue;

        const float* window = capture.samples.data() + start;
        auto count = length;
        if (*task.resample)
        {
            const auto ratio = capture.captureRate / 44100.0;
            count = static_cast<int32_t> (std::floor (length / ratio));
            if (count < 8)
                continue;
            // The interpolator writes every one of the count samples.
            scratch.resize (static_cast<size_t> (count));
            juce::LagrangeInterpolator interpolator;
            interpolator.process (ratio, window, scratch.data(), count, length, 0);
            window = scratch.data();
        }

        const auto features = extractBreathFeatures (window, count, 44100.0);
        if (features.size() == BreathFeatures::count)
            (*task.scores)[static_cast<size_t> (i)] = evaluateBreathForest (features.data());
    }
}
