#pragma once

#include "analysis/AnalysisCapture.h"
#include "analysis/AnalysisStatus.h"
#include "analysis/TrackMediaInfo.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <functional>
#include <vector>

class AnalysisThreadLog;

// The work of one offline analysis thread: reads the host track's media items
// into one mono signal at the project rate, loads it into the analyzer's
// capture with its timeline chunks, and runs the analysis; without usable
// media it analyses what the live capture holds (at least 0.5 s). On every way
// out a run still marked running returns the analyzer to idle. The thread's
// exit request is honoured between items and between blocks of an item.
class OfflineAnalysisRun
{
public:
    enum class Kind
    {
        breath,
        room,
        noise,
        click
    };

    // One analyzer as the run sees it: its status and capture, the step that
    // empties its results before a load, and its analysis.
    struct Target
    {
        Kind kind;
        AnalysisStatus& status;
        AnalysisCapture& capture;
        std::function<void()> clearResults;
        std::function<void()> analyse;
    };

    // projectRate: the rate the host prepared the processor with, 0 before any.
    OfflineAnalysisRun (const juce::Thread& thread, Target target, double projectRate);

    // Runs over the media list, which the run empties once it has read it (a
    // stopped run leaves it as it was).
    void run (std::vector<TrackMediaInfo>& media);

private:
    enum class Outcome
    {
        analysed,
        noMedia,
        stopped
    };

    struct Loaded
    {
        std::vector<float> mono;
        std::vector<CaptureChunk> chunks;
        double firstRate = 0.0;
    };

    void runLogged (std::vector<TrackMediaInfo>& media, AnalysisThreadLog* log);
    Outcome readAndAnalyse (std::vector<TrackMediaInfo>& media, AnalysisThreadLog* log);
    void readItem (juce::AudioFormatManager& formats, const TrackMediaInfo& item, Loaded& loaded, AnalysisThreadLog* log);
    void addChunks (Loaded& loaded, int64_t before, int64_t position, int32_t count) const;
    void loadAndAnalyze (Loaded& loaded, double rate);
    void analyseLiveCapture (AnalysisThreadLog* log);
    void handleFailure (const juce::String& message, AnalysisThreadLog* log);
    double workingRate (double firstRate) const noexcept { return projectRate > 0.0 ? projectRate : firstRate; }
    const char* logPrefix() const noexcept;

    const juce::Thread& thread;
    Target target;
    double projectRate;
};
