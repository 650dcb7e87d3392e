#pragma once

#include "analysis/AnalysisCapture.h"
#include "analysis/AnalysisStatus.h"

#include <atomic>
#include <cstdint>
#include <vector>

// One click found by the click analysis, at a timeline sample of the capture rate.
struct DetectedClick
{
    int64_t position = 0;
    int32_t width = 0;        // samples of the detected run (2 for a spectral-flux find)
    float confidence = 0.0f;  // 1 when the forward and backward passes agree, else 0.5..0.8
    float peak = 0.0f;
    bool dense = false;       // at least four other clicks within 0.1 s
};

// A detector's working find: an index into the analysed signal.
struct ClickCandidate
{
    int64_t position = 0;
    int32_t width = 0;
    float peak = 0.0f;
    float sharpness = 0.0f;
};

// The click analysis record: a mono capture plus, for a stereo input, the two
// channels, and the clicks of the last finished run in timeline order. The
// audio thread reads the clicks only while the state is ready; a run rebuilds
// them only while the state is running.
struct ClickAnalyzer
{
    enum class Direction { forward, backward };

    AnalysisStatus status;
    std::atomic<bool> cancelRequest { false };
    std::atomic<float> suggestedSensitivity { 0.5f }; // detection amount, 0.08..0.65
    AnalysisCapture capture;
    std::vector<float> channelCapture[2];
    bool stereo = false;
    std::vector<DetectedClick> clicks;

    // Audio thread: records the block's mono mix and, for two or more
    // channels, channels 0 and 1, while the analyzer is idle. A block that
    // does not fit is dropped whole.
    template <typename Buffer>
    void captureBlock (const Buffer& block, int64_t position) noexcept
    {
        if (status.state.load (std::memory_order_acquire) != AnalysisStatus::idle)
            return;

        const auto n = block.getNumSamples();
        const bool twoChannels = block.getNumChannels() >= 2;
        if (twoChannels && (channelCapture[0].size() + (size_t) n > channelCapture[0].capacity()
                            || channelCapture[1].size() + (size_t) n > channelCapture[1].capacity()))
            return;

        if (! capture.append (block, position) || ! twoChannels)
            return;

        for (int ch = 0; ch < 2; ++ch)
        {
            const auto* data = block.getReadPointer (ch);
            channelCapture[ch].insert (channelCapture[ch].end(), data, data + n);
        }
        stereo = true;
    }

    // Message thread: sizes and empties the capture for the rate, unless a run
    // goes on. A ready result at the same rate (within 0.1 Hz) stays.
    void prepare (double rate, int numChannels);

    // Claims the record for a run (refused while one runs).
    bool beginRun();

    // Worker thread, once the state is running: finds the clicks, or returns to
    // idle when the capture is too short or the cancel request is raised.
    void runAnalysis (float sensitivity);

    // Keeps only the latest recording of any stretch of timeline, trimming
    // earlier chunks to what a later one does not cover; the channel captures
    // stay aligned with the mono capture.
    void compactCapture();

    // The time-domain detector over count samples of signal, in one direction.
    std::vector<ClickCandidate> detectTransients (const std::vector<float>& signal, int64_t count, Direction direction);

    // The spectral-flux detector over the mono capture.
    std::vector<ClickCandidate> detectSpectralFlux (float sensitivity) const;

    // The owner's reset, with the worker stopped: cancels, drops the clicks, idle.
    void clearResult();

    // The steps between the detectors and the click list. Forward finds join
    // the first unpaired backward find within 32 samples; then finds closer than
    // 64 samples to the last kept one keep only the stronger.
    static std::vector<ClickCandidate> pairCandidates (const std::vector<ClickCandidate>& forward, const std::vector<ClickCandidate>& backward);
    static std::vector<ClickCandidate> clusterCandidates (std::vector<ClickCandidate> merged);

    // 1 when both passes found the click, else 0.5..0.8 from its sharpness.
    static float clickConfidence (const ClickCandidate& click, const std::vector<ClickCandidate>& forward, const std::vector<ClickCandidate>& backward);

    // Marks the clicks with four or more others within 0.1 s as dense and
    // returns the detection amount suggested for them over count samples.
    static float suggestSensitivity (std::vector<DetectedClick>& found, double rate, int64_t count);

private:
    float sensitivityInUse = 0.5f; // the running analysis's sensitivity, read by the detectors

    void mergeChannelPasses (std::vector<ClickCandidate>& forward, const std::vector<ClickCandidate>& backward);
    std::vector<DetectedClick> placeOnTimeline (const std::vector<ClickCandidate>& clustered, const std::vector<ClickCandidate>& forward,
                                                const std::vector<ClickCandidate>& backward) const;
};
