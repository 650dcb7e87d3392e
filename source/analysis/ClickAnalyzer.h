#pragma once

#include "analysis/AnalysisCapture.h"
#include "analysis/AnalysisStatus.h"

#include <cmath>
#include <cstdint>
#include <vector>

// One click found by the click analysis, at a timeline sample of the processing rate.
struct ClickEvent
{
    int64_t position = 0;
    int32_t length = 0;
    float confidence = 0.0f;
    float peak = 0.0f;
    float score = 0.0f;
};

// The click analysis record: a mono capture plus two channel captures.
struct ClickAnalyzer
{
    AnalysisStatus status;
    AnalysisCapture capture;
    std::vector<float> channelCapture[2];
    std::vector<ClickEvent> clicks;

    void prepare (double rate, int numChannels)
    {
        const auto previousRate = capture.sampleRate;
        capture.configure (rate, numChannels);

        if (status.state.load() == AnalysisStatus::running)
            return;

        capture.reserveAndEmpty();
        for (auto& channel : channelCapture)
        {
            channel.clear();
            channel.reserve ((size_t) capture.capacity);
        }

        const bool keep = status.state.load() == AnalysisStatus::ready && std::abs (previousRate - rate) < 0.1;
        if (! keep)
        {
            clicks.clear();
            status.clear();
        }
    }
};
