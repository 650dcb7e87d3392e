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

    // Audio thread: records the block's mono mix and, for two or more
    // channels, channels 0 and 1, while the analyzer is idle.
    template <typename Buffer>
    void captureBlock (const Buffer& block, int64_t position)
    {
        if (status.state.load (std::memory_order_acquire) != AnalysisStatus::idle)
            return;

        const auto n = block.getNumSamples();
        const bool stereo = block.getNumChannels() >= 2;
        if (stereo && (channelCapture[0].size() + (size_t) n > channelCapture[0].capacity()
                       || channelCapture[1].size() + (size_t) n > channelCapture[1].capacity()))
            return;

        if (! capture.append (block, position) || ! stereo)
            return;

        for (int ch = 0; ch < 2; ++ch)
        {
            const auto* data = block.getReadPointer (ch);
            channelCapture[ch].insert (channelCapture[ch].end(), data, data + n);
        }
    }

    void prepare (double rate, int numChannels)
    {
        const auto previousRate = capture.captureRate;
        capture.setFormat (rate, numChannels);

        if (status.state.load() == AnalysisStatus::running)
            return;

        capture.reserveAndEmpty();
        // Written once in full so appending never takes a page fault.
        for (auto& channel : channelCapture)
        {
            channel.clear();
            channel.reserve ((size_t) capture.capacity);
            channel.resize ((size_t) capture.capacity);
            channel.clear();
        }

        const bool keep = status.state.load() == AnalysisStatus::ready && std::abs (previousRate - rate) < 0.1;
        if (! keep)
        {
            clicks.clear();
            status.clear();
        }
    }
};
