/*
 * Turns a recorded capture into a list of clicks sorted by timeline position. After beginRun has
 * set the state to running, runAnalysis compacts the capture's chunks and runs the time-domain
 * detector forward and backward over the mono signal. It then adds channel-only and spectral-flux
 * finds that lie away from both passes, pairs and clusters the finds, maps them to the timeline
 * with a confidence, and suggests a sensitivity. Progress is stored between steps, and a cancel
 * check returns the state to idle; only a finished run publishes the clicks and sets the state to
 * ready. prepare sizes the buffers on the message thread and leaves them alone while a run is
 * going on.
 */
#include "analysis/ClickAnalyzer.h"

#include <algorithm>
#include <cmath>

namespace
{
// pairDistance decides when a forward find and a backward find count as the same click;
// clusterDistance decides when merged finds collapse into the stronger one.
constexpr int64_t pairDistance = 32;
constexpr int64_t clusterDistance = 64;

// Inclusive on both sides: 100 and 132 are near, but 100 and 133 are not.
bool near (int64_t a, int64_t b) noexcept { return std::abs (a - b) <= pairDistance; }

bool nearAny (const std::vector<ClickCandidate>& list, int64_t position)
{
    return std::any_of (list.begin(), list.end(), [position] (const ClickCandidate& c) { return near (c.position, position); });
}

void sortByPosition (std::vector<ClickCandidate>& list)
{
    // Stable, so finds at equal positions keep their input order; after pairing, the forward finds
    // come first, and clustering keeps the first of equal peaks.
    std::stable_sort (list.begin(), list.end(), [] (const ClickCandidate& a, const ClickCandidate& b) { return a.position < b.position; });
}

void trimOverlaps (std::vector<CaptureChunk>& chunks);
std::vector<float> gather (const std::vector<float>& from, const std::vector<CaptureChunk>& chunks);
} // namespace

// Forward finds joined with the backward finds within 32 samples, then the
// backward finds nobody joined.
std::vector<ClickCandidate> ClickAnalyzer::pairCandidates (const std::vector<ClickCandidate>& forward, const std::vector<ClickCandidate>& backward)
{
    std::vector<ClickCandidate> merged;
    // Marks backward finds that are already joined, so each one joins at most one forward find.
    std::vector<bool> paired (backward.size());
    for (const auto& a : forward)
    {
        auto joined = a;
        // The first unpaired match in list order wins, not the closest: with backward finds at 970
        // and 1001, a forward find at 1000 joins 970.
        for (size_t j = 0; j < backward.size(); ++j)
        {
            if (paired[j] || ! near (backward[j].position, a.position))
                continue;
            // The joined find keeps the forward position and takes the larger width, peak and
            // sharpness of the two.
            joined.width = std::max (a.width, backward[j].width);
            joined.peak = std::max (a.peak, backward[j].peak);
            joined.sharpness = std::max (a.sharpness, backward[j].sharpness);
            paired[j] = true;
            break;
        }
        merged.push_back (joined);
    }
    // Backward finds that no forward find took are passed on unchanged.
    for (size_t j = 0; j < backward.size(); ++j)
        if (! paired[j])
            merged.push_back (backward[j]);
    return merged;
}

std::vector<ClickCandidate> ClickAnalyzer::clusterCandidates (std::vector<ClickCandidate> merged)
{
    // The merged list holds the forward finds and then the leftover backward finds, so it must be
    // sorted before the distance test.
    sortByPosition (merged);
    std::vector<ClickCandidate> kept;
    for (const auto& m : merged)
    {
        // The distance is measured to the last kept find, which can be replaced, so a chain
        // drifts: finds at 0, 40 and 100 with rising peaks end as one find at 100. On an equal
        // peak the earlier find stays.
        if (kept.empty() || std::abs (m.position - kept.back().position) >= clusterDistance)
            kept.push_back (m);
        else if (m.peak > kept.back().peak)
            kept.back() = m;
    }
    return kept;
}

float ClickAnalyzer::clickConfidence (const ClickCandidate& click, const std::vector<ClickCandidate>& forward, const std::vector<ClickCandidate>& backward)
{
    // Sharpness 4 gives 0.5 + 0.3 * 0.5 = 0.65, and any sharpness of 8 or more gives 0.8.
    return nearAny (forward, click.position) && nearAny (backward, click.position) ? 1.0f
                                                                                     : 0.5f + 0.3f * std::clamp (click.sharpness * 0.125f, 0.0f, 1.0f);
}

namespace
{
// Keeps, of every chunk, what no later chunk covers on the timeline.
void trimOverlaps (std::vector<CaptureChunk>& chunks)
{
    // Each chunk is tested against every earlier one, so the later recording of a stretch of
    // timeline always wins.
    for (size_t i = 1; i < chunks.size(); ++i)
    {
        const auto a = chunks[i].transportPos;
        const auto e = a + chunks[i].numSamples;
        for (size_t j = 0; j < i; ++j)
        {
            auto& earlier = chunks[j];
            const auto c = earlier.transportPos;
            const auto n = (int64_t) earlier.numSamples;
            // Skips chunks that are already emptied, and chunks whose half-open range [c, c+n)
            // does not overlap [a, e).
            if (n <= 0 || ! (a < c + n && e > c))
                continue;
            // The later chunk starts inside the earlier one, so the earlier one keeps only its
            // samples before a.
            if (a > c)
                earlier.numSamples = (int32_t) (a - c);
            else if (e >= c + n)
                earlier.numSamples = 0;
            else
            {
                // The later chunk covers the start of the earlier one. With c=100, n=50 and a
                // later chunk spanning 80..120, the earlier chunk moves to transport 120, its
                // offset grows by 20, and it keeps 30 samples.
                earlier.captureOffset += e - c;
                earlier.transportPos = e;
                earlier.numSamples -= (int32_t) (e - c);
            }
        }
    }
}

std::vector<float> gather (const std::vector<float>& from, const std::vector<CaptureChunk>& chunks)
{
    std::vector<float> to;
    // Reserving from the capacity keeps the full preallocated room, so captureBlock's capacity
    // checks still fit blocks after compaction.
    to.reserve (from.capacity());
    for (const auto& chunk : chunks)
        if (chunk.numSamples > 0)
            to.insert (to.end(), from.begin() + chunk.captureOffset, from.begin() + chunk.captureOffset + chunk.numSamples);
    return to;
}
} // namespace

void ClickAnalyzer::prepare (double rate, int numChannels)
{
    // Read before setFormat overwrites it, because the keep test below compares the old rate with
    // the new one.
    const auto previousRate = capture.captureRate;
    capture.setFormat (rate, numChannels);
    if (status.state.load() == AnalysisStatus::running)
        return;

    capture.reserveAndEmpty();
    // Written once in full so appending never takes a page fault.
    for (auto& channel : channelCapture)
    {
        channel.clear();
        // Mono input gets channel buffers with no capacity, so captureBlock drops any two-channel
        // block whole.
        const auto size = numChannels >= 2 ? (size_t) capture.capacity : 0;
        channel.reserve (size);
        channel.resize (size);
        // clear keeps the capacity, so the buffer is empty but its memory has already been
        // written.
        channel.clear();
    }
    // Stays false until captureBlock records a two-channel block.
    stereo = false;

    // A ready result is kept only at the same rate, within 0.1 Hz; any other case drops the clicks
    // and resets the status.
    const bool keep = status.state.load() == AnalysisStatus::ready && std::abs (previousRate - rate) < 0.1;
    if (! keep)
    {
        clicks.clear();
        status.clear();
    }
}

bool ClickAnalyzer::beginRun()
{
    auto expected = status.state.load();
    // Only one caller can win the exchange to running, and the exchange also fails if the state
    // changed after the load. Both idle and ready can start a run.
    if (expected == AnalysisStatus::running || ! status.state.compare_exchange_strong (expected, AnalysisStatus::running))
        return false;
    status.progress.store (0.0f);
    return true;
}

void ClickAnalyzer::clearResult()
{
    // Raising the cancel request makes any detector loop that checks it stop early.
    cancelRequest.store (true);
    status.state.store (AnalysisStatus::idle);
    status.found.store (0);
    status.progress.store (0.0f);
    clicks.clear();
}

void ClickAnalyzer::compactCapture()
{
    auto& chunks = capture.chunks;
    // With fewer than two chunks nothing can overlap, so the capture is left as it is.
    if (chunks.size() < 2)
        return;

    // Measured before trimming: the channels are compacted only when both hold exactly the mono
    // sample count. Otherwise they are emptied, which makes mergeChannelPasses skip them.
    const bool channelsAligned = stereo && channelCapture[0].size() == (size_t) capture.writtenCount
                                 && channelCapture[1].size() == (size_t) capture.writtenCount;
    trimOverlaps (chunks);
    capture.samples = gather (capture.samples, chunks);
    for (auto& channel : channelCapture)
        channel = channelsAligned ? gather (channel, chunks) : std::vector<float> {};

    // Offsets are renumbered to match the packing done by gather: chunks of 40 and 30 samples get
    // offsets 0 and 40, and writtenCount becomes 70.
    std::vector<CaptureChunk> kept;
    int64_t offset = 0;
    for (const auto& chunk : chunks)
    {
        if (chunk.numSamples <= 0)
            continue;
        kept.push_back ({ offset, chunk.transportPos, chunk.numSamples });
        offset += chunk.numSamples;
    }
    chunks = std::move (kept);
    capture.writtenCount = offset;
}

void ClickAnalyzer::mergeChannelPasses (std::vector<ClickCandidate>& forward, const std::vector<ClickCandidate>& backward)
{
    const auto count = capture.writtenCount;
    // The channel passes need a stereo capture with at least count samples in each channel.
    if (! stereo || channelCapture[0].size() < (size_t) count || channelCapture[1].size() < (size_t) count)
        return;

    const auto left = detectTransients (channelCapture[0], count, Direction::forward);
    const auto right = detectTransients (channelCapture[1], count, Direction::forward);
    status.progress.store (0.6f);
    // Left finds are pushed into forward as the loop goes, so a right find near an added left find
    // is skipped. An added find is scaled to 0.8 of its peak and can still pair with a backward
    // find later.
    for (const auto* pass : { &left, &right })
        for (auto c : *pass)
            if (! nearAny (forward, c.position) && ! nearAny (backward, c.position))
            {
                c.peak *= 0.8f;
                forward.push_back (c);
            }
}

std::vector<DetectedClick> ClickAnalyzer::placeOnTimeline (const std::vector<ClickCandidate>& clustered, const std::vector<ClickCandidate>& forward,
                                                           const std::vector<ClickCandidate>& backward) const
{
    std::vector<DetectedClick> placed;
    // Without chunks there is no way to map a capture index to the timeline, so the result is
    // empty.
    if (capture.chunks.empty())
        return placed;

    for (const auto& c : clustered)
    {
        const auto confidence = clickConfidence (c, forward, backward);
        const auto position = capture.captureToTransport (c.position);
        // A capture index that maps to a negative timeline position is dropped.
        if (position >= 0)
            placed.push_back ({ position, c.width, confidence, c.peak, false });
    }

    // The de-click stage looks clicks up by timeline position.
    std::stable_sort (placed.begin(), placed.end(), [] (const DetectedClick& a, const DetectedClick& b) { return a.position < b.position; });
    return placed;
}

float ClickAnalyzer::suggestSensitivity (std::vector<DetectedClick>& found, double rate, int64_t count)
{
    if (rate > 0.0)
    {
        // The window is 0.1 s, which is 4800 samples at 48 kHz. The neighbour scans rely on found
        // being sorted by position and stop at the first click outside the window.
        const auto window = (int64_t) (rate * 0.1);
        for (size_t j = 0; j < found.size(); ++j)
        {
            int neighbours = 0;
            for (auto i = j; i > 0 && found[i - 1].position >= found[j].position - window; --i)
                ++neighbours;
            for (auto i = j + 1; i < found.size() && found[i].position <= found[j].position + window; ++i)
                ++neighbours;
            found[j].dense = neighbours >= 4;
        }
    }

    const auto seconds = rate > 0.0 ? (double) count / rate : 0.0;
    const auto n = (double) found.size();
    double confidenceSum = 0.0, dense = 0.0;
    for (const auto& click : found)
    {
        confidenceSum += std::clamp (click.confidence, 0.0f, 1.0f);
        dense += click.dense ? 1.0 : 0.0;
    }
    // Below 0.1 s of capture both rates are 0, which selects the lowest band.
    const auto clickRate = seconds > 0.1 ? n / seconds : 0.0;
    const auto weightedRate = seconds > 0.1 ? confidenceSum / seconds : 0.0;
    const auto meanConfidence = n > 0 ? confidenceSum / n : 0.0;
    const auto denseShare = n > 0 ? dense / n : 0.0;

    // For example, 30 clicks over 60 s with mean confidence 0.9 give weightedRate 0.45, which
    // selects 0.27. A dense share of 0.4 adds 0.07, for 0.34, and a mean of 0.9 changes nothing.
    double amount = weightedRate < 0.08 ? 0.10 : weightedRate < 0.35 ? 0.17 : weightedRate < 1.5 ? 0.27 : weightedRate < 4.0 ? 0.38 : weightedRate < 9.0 ? 0.48 : 0.56;
    if (denseShare > 0.6)
        amount += 0.12;
    else if (denseShare > 0.3)
        amount += 0.07;
    if (meanConfidence < 0.65)
        amount -= 0.05;
    else if (meanConfidence > 0.92 && clickRate > 0.5)
        amount += 0.03;
    return (float) std::clamp (amount, 0.08, 0.65);
}

void ClickAnalyzer::runAnalysis (float sensitivity)
{
    // Runs only after beginRun has claimed the record.
    if (status.state.load() != AnalysisStatus::running)
        return;
    cancelRequest.store (false);
    clicks.clear(); // keeps its storage: nothing is freed while the audio thread may still be leaving the list
    const auto toIdle = [this] { status.state.store (AnalysisStatus::idle, std::memory_order_release); };
    // Less than half a second of samples, which is 24000 at 48 kHz, returns to idle with no
    // result.
    if (capture.writtenCount < (int64_t) (capture.captureRate * 0.5))
        return toIdle();

    // Stored in a member because detectTransients reads the sensitivity from there.
    sensitivityInUse = std::clamp (sensitivity, 0.0f, 1.0f);
    compactCapture();
    // Puts the chunk list in timeline order after trimming, which used list order; the capture
    // offsets keep the packed order.
    std::sort (capture.chunks.begin(), capture.chunks.end(), [] (const CaptureChunk& a, const CaptureChunk& b) { return a.transportPos < b.transportPos; });
    status.progress.store (0.05f);

    const auto count = capture.writtenCount;
    auto forward = detectTransients (capture.samples, count, Direction::forward);
    if (cancelRequest.load())
        return toIdle();
    status.progress.store (0.35f);
    auto backward = detectTransients (capture.samples, count, Direction::backward);
    if (cancelRequest.load())
        return toIdle();
    status.progress.store (0.55f);
    mergeChannelPasses (forward, backward);
    if (cancelRequest.load())
        return toIdle();

    status.progress.store (0.62f);
    // Flux finds join forward only when no find from either pass lies within 32 samples.
    const auto flux = detectSpectralFlux (sensitivityInUse);
    status.progress.store (0.68f);
    for (const auto& c : flux)
        if (! nearAny (forward, c.position) && ! nearAny (backward, c.position))
            forward.push_back (c);

    // Sorting first makes the rule of the first unpaired backward find pick the earliest one.
    sortByPosition (forward);
    sortByPosition (backward);
    const auto clustered = clusterCandidates (pairCandidates (forward, backward));
    status.progress.store (0.8f);
    // Channel and flux finds sit in forward but were kept only away from backward finds, so on
    // their own they score 0.5 to 0.8.
    auto found = placeOnTimeline (clustered, forward, backward);
    status.progress.store (0.9f);
    suggestedSensitivity.store (suggestSensitivity (found, capture.captureRate, capture.writtenCount));

    // The list, count and progress are written before the release store of ready, so an audio
    // thread that acquires ready sees the finished list.
    clicks = std::move (found);
    status.found.store ((int32_t) clicks.size());
    status.progress.store (1.0f);
    status.state.store (AnalysisStatus::ready, std::memory_order_release);
}
