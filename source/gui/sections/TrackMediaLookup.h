#pragma once

#include "analysis/TrackMediaInfo.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// Looks up the host track's recorded media on a worker thread of its own, so
// reading REAPER's configuration and project files never holds up the message
// thread while the editor ticks. Each answer is delivered on the message
// thread, and never after this object is gone. Requests are answered in
// order; the worker sleeps while there are none.
class TrackMediaLookup
{
public:
    using Lookup = std::function<std::vector<TrackMediaInfo> (const juce::String& trackName)>;
    using Answer = std::function<void (std::vector<TrackMediaInfo> media)>;

    // The REAPER project lookup by default; tests may hand in another.
    explicit TrackMediaLookup (Lookup lookupToUse = {});
    ~TrackMediaLookup();

    // Message thread: queues a lookup of the track's media; answer runs on the
    // message thread with the result (empty when nothing was found).
    void request (const juce::String& trackName, Answer answer);

    // Requests not yet answered (message thread).
    int pendingCount() const noexcept { return pending; }

private:
    struct Job
    {
        juce::String trackName;
        Answer answer;
    };

    void work();

    Lookup lookup;
    std::shared_ptr<std::atomic<bool>> alive = std::make_shared<std::atomic<bool>> (true);
    std::mutex queueLock;
    std::condition_variable wake;
    std::deque<Job> jobs;
    bool exitRequested = false;
    int pending = 0;
    std::thread worker;

    JUCE_DECLARE_NON_COPYABLE (TrackMediaLookup)
};
