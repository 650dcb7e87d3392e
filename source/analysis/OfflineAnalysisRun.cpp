/*
 * Runs one offline analysis pass for one analyzer target. run sets up a state guard and, for
 * breath and room, a log; runLogged then tries the media path. readAndAnalyse reads every item
 * into one mono buffer with its timeline chunks, and loadAndAnalyze moves both into the target's
 * capture, marks it running and calls analyse. When the media list is empty or yields no audio,
 * analyseLiveCapture analyses the existing capture instead. Exceptions stop at run and go to
 * handleFailure.
 */
#include "analysis/OfflineAnalysisRun.h"

#include "analysis/AnalysisThreadLog.h"
#include "analysis/MediaSegmentReader.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace
{
// Noise and click captures keep their chunks this short.
constexpr int32_t shortChunk = 4096;
// Timeline positions beyond this many seconds are no real item's.
constexpr double maxPositionSeconds = 1.0e7;

// Returns a run's analyzer to idle on every way out while it is still marked running.
struct RunningGuard
{
    AnalysisStatus& status;
    // The compare-exchange only moves running to idle, so any other state the analysis left behind
    // is kept.
    ~RunningGuard()
    {
        auto running = AnalysisStatus::running;
        status.state.compare_exchange_strong (running, AnalysisStatus::idle);
    }
};

juce::String mediaFileName (const juce::String& path)
{
    // Strips the folder with either separator, so both Windows and POSIX paths give the bare file
    // name.
    return path.fromLastOccurrenceOf ("\\", false, false).fromLastOccurrenceOf ("/", false, false);
}
} // namespace

// A rate that is not positive or not finite becomes 0, and workingRate then falls back to the
// first file's rate.
OfflineAnalysisRun::OfflineAnalysisRun (const juce::Thread& workerThread, Target analysisTarget, double rate)
    : thread (workerThread), target (std::move (analysisTarget)), projectRate (rate > 0.0 && std::isfinite (rate) ? rate : 0.0)
{
}

const char* OfflineAnalysisRun::logPrefix() const noexcept
{
    return target.kind == Kind::room ? "Room " : "";
}

void OfflineAnalysisRun::run (std::vector<TrackMediaInfo>& media)
{
    // Declared first so it is destroyed last, after any exception has been handled below.
    const RunningGuard guard { target.status };
    std::optional<AnalysisThreadLog> log;
    // Noise and click runs keep no log, and a null pointer is passed down for them.
    if (target.kind == Kind::breath)
        log.emplace ("\n=== BreathOfflineThread ");
    else if (target.kind == Kind::room)
        log.emplace ("\n=== RoomOfflineThread ");

    try
    {
        runLogged (media, log ? &*log : nullptr);
    }
    catch (const std::exception& e)
    {
        handleFailure (juce::String ("EXCEPTION: ") + e.what(), log ? &*log : nullptr);
    }
    catch (...)
    {
        handleFailure ("UNKNOWN EXCEPTION", log ? &*log : nullptr);
    }
}

void OfflineAnalysisRun::handleFailure (const juce::String& message, AnalysisThreadLog* log)
{
    if (log != nullptr)
    {
        *log << (target.kind == Kind::room ? "ROOM " : "") << message << "\n";
        log->write();
    }
    // The breath run leaves its state to the guard, with the same outcome.
    if (target.kind != Kind::breath)
        target.status.state.exchange (AnalysisStatus::idle);
}

void OfflineAnalysisRun::runLogged (std::vector<TrackMediaInfo>& media, AnalysisThreadLog* log)
{
    if (! media.empty())
    {
        if (log != nullptr)
            *log << "Priority1: " << juce::String ((int) media.size()) << (target.kind == Kind::room ? " room" : "") << " media segments\n";

        const auto outcome = readAndAnalyse (media, log);
        // Only noMedia falls through to the live capture; a stopped run returns at once and leaves
        // the state to the guard.
        if (outcome != Outcome::noMedia)
            return;
    }
    analyseLiveCapture (log);
}

OfflineAnalysisRun::Outcome OfflineAnalysisRun::readAndAnalyse (std::vector<TrackMediaInfo>& media, AnalysisThreadLog* log)
{
    juce::AudioFormatManager formats;
    mediasegment::registerAnalysisFormats (formats);
    Loaded loaded;

    const auto count = media.size();
    for (size_t i = 0; i < count; ++i)
    {
        if (thread.threadShouldExit())
            return Outcome::stopped;
        if (target.kind != Kind::breath)
            target.status.progress.exchange ((float) i * 0.03f / (float) std::max<size_t> (count, 1) + 0.01f);
        readItem (formats, media[i], loaded, log);
    }
    // An exit request during the last item: its partial read is not analysed.
    if (thread.threadShouldExit())
        return Outcome::stopped;

    // The list is emptied only after every item was read without an exit request.
    media.clear();
    if (target.kind == Kind::breath && log != nullptr)
        *log << "FileRead done: allMono=" << juce::String ((juce::int64) loaded.mono.size()) << " positions=" << juce::String ((juce::int64) loaded.chunks.size())
             << " commonSR=" << AnalysisThreadLog::rateText (loaded.firstRate) << " projectSR=" << AnalysisThreadLog::rateText (projectRate) << "\n";

    // Without samples or a known file rate there is nothing to load, so the caller falls back to
    // the live capture.
    if (loaded.mono.empty() || loaded.firstRate <= 0.0)
        return Outcome::noMedia;

    const auto rate = workingRate (loaded.firstRate);
    if (log != nullptr)
    {
        *log << logPrefix() << (target.kind == Kind::room ? "calling" : "Calling") << " loadAndAnalyze with " << juce::String ((juce::int64) loaded.mono.size())
             << " samples, SR=" << AnalysisThreadLog::rateText (rate) << "\n";
        log->write();
    }
    loadAndAnalyze (loaded, rate);
    if (log != nullptr)
    {
        *log << logPrefix() << "loadAndAnalyze returned " << juce::String (juce::CharPointer_UTF8 ("\xe2\x80\x94")) << " state="
             << juce::String (target.status.state.load()) << " regions=" << juce::String (target.status.found.load()) << "\n";
        log->write();
    }
    return Outcome::analysed;
}

void OfflineAnalysisRun::readItem (juce::AudioFormatManager& formats, const TrackMediaInfo& item, Loaded& loaded, AnalysisThreadLog* log)
{
    const bool breath = target.kind == Kind::breath;
    // Items whose position is not finite or lies beyond 1e7 s are skipped without a log line.
    if (! std::isfinite (item.position) || std::abs (item.position) > maxPositionSeconds)
        return;

    // The offset in mono where this item's samples will begin, used as the chunk's start in the
    // capture.
    const auto before = (int64_t) loaded.mono.size();
    mediasegment::ReadReport report;
    const auto got = mediasegment::readMediaSegment (formats, item, workingRate (loaded.firstRate), loaded.mono, &thread, &report,
                                                     breath ? mediasegment::Rounding::towardZero : mediasegment::Rounding::nearest);
    // The first item that reports a file rate fixes it for the rest of the run.
    if (loaded.firstRate <= 0.0 && report.fileRate > 0.0)
        loaded.firstRate = report.fileRate;

    if (log != nullptr && report.refusal.isNotEmpty())
        *log << "  SKIP: refused " << item.file << ": " << report.refusal << "\n";
    else if (log != nullptr && breath && ! report.opened)
        *log << "  SKIP: can't read " << item.file << "\n";
    else if (log != nullptr && breath)
        *log << "  seg: " << mediaFileName (item.file) << " SR=" << AnalysisThreadLog::rateText (report.fileRate) << " len=" << juce::String (report.fileLength)
             << " ch=" << juce::String (report.channels) << " soffs=" << juce::String (item.sourceOffset, 2) << " srcOff=" << juce::String (report.startSample)
             << " toRead=" << juce::String (report.wantedCount) << "\n";
    if (log != nullptr && report.readError)
        *log << "  READ ERROR: " << item.file << " (reading stopped at the failed block)\n";

    if (got <= 0)
        return;

    // Before the host gave a rate, positions are counted at the rate the audio is loaded at.
    const auto timeline = workingRate (loaded.firstRate) * item.position;
    // Breath truncates and the others round. A timeline value of 100.6 gives 100 for breath and
    // 101 for the rest.
    const auto position = breath ? (int64_t) timeline : (int64_t) std::llround (timeline);
    addChunks (loaded, before, position, got);
}

void OfflineAnalysisRun::addChunks (Loaded& loaded, int64_t before, int64_t position, int32_t count) const
{
    // Breath and room keep one chunk per item.
    if (target.kind == Kind::breath || target.kind == Kind::room)
        return loaded.chunks.push_back ({ before, position, count });

    // Noise and click split an item into 4096-sample chunks. For 10000 samples that is 4096, 4096
    // and 1808, with positions advancing alongside.
    for (int32_t offset = 0; offset < count; offset += shortChunk)
        loaded.chunks.push_back ({ before + offset, position + offset, std::min (shortChunk, count - offset) });
}

void OfflineAnalysisRun::loadAndAnalyze (Loaded& loaded, double rate)
{
    // clearResults is optional and is skipped when the target left it empty.
    if (target.clearResults)
        target.clearResults();
    target.status.found.exchange (0);

    auto& capture = target.capture;
    capture.captureRate = rate;
    capture.channelCount = 1;
    // The capacity follows the working rate, while writtenCount is the loaded length.
    capture.capacity = (int64_t) (rate * AnalysisCapture::seconds);
    capture.writtenCount = (int64_t) loaded.mono.size();
    capture.samples = std::move (loaded.mono);
    capture.chunks = std::move (loaded.chunks);

    // The state is set to running just before the target's analysis, so the guard can return it to
    // idle if the analysis leaves it running.
    target.status.state.exchange (AnalysisStatus::running);
    target.analyse();
}

void OfflineAnalysisRun::analyseLiveCapture (AnalysisThreadLog* log)
{
    const auto& capture = target.capture;
    // Requires a known rate and at least 0.5 s of written audio; 22050 samples at 44100 Hz just
    // qualifies.
    if (capture.captureRate > 0.0 && (float) capture.writtenCount / (float) capture.captureRate >= 0.5f)
        target.analyse();
    else
        target.status.state.exchange (AnalysisStatus::idle);

    if (log != nullptr && target.kind == Kind::room)
    {
        *log << "Room thread exiting normally\n";
        log->write();
    }
}
