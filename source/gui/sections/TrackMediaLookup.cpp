/*
 * Runs queued track-media lookups in order on one worker thread, started by the first request, and
 * posts each result back to the message thread. A shared alive flag goes with every posted answer,
 * so answers that arrive after destruction are dropped. The destructor empties the queue and joins
 * the worker.
 */
#include "gui/sections/TrackMediaLookup.h"

#include "analysis/ReaperProjectLookup.h"

// An empty lookup falls back to the REAPER project lookup.
TrackMediaLookup::TrackMediaLookup (Lookup lookupToUse)
    : lookup (lookupToUse ? std::move (lookupToUse) : Lookup (&reaperlookup::lookupReaperTrackMedia))
{
}

TrackMediaLookup::~TrackMediaLookup()
{
    // The alive flag is cleared first so that answers already posted to the message queue do
    // nothing; clearing jobs under the lock makes the worker exit instead of starting another
    // lookup.
    alive->store (false);
    {
        const std::lock_guard<std::mutex> guard (queueLock);
        exitRequested = true;
        jobs.clear();
    }
    wake.notify_all();
    if (worker.joinable())
        worker.join();
}

void TrackMediaLookup::request (const juce::String& trackName, Answer answer)
{
    {
        const std::lock_guard<std::mutex> guard (queueLock);
        jobs.push_back ({ trackName, std::move (answer) });
    }
    // The pending count is only touched on the message thread and drops only when an answer is
    // delivered.
    ++pending;
    // The worker starts with the first request: an editor whose Clean tools
    // never look for media keeps no thread.
    if (! worker.joinable())
        worker = std::thread ([this] { work(); });
    wake.notify_one();
}

void TrackMediaLookup::work()
{
    for (;;)
    {
        Job job;
        {
            std::unique_lock<std::mutex> guard (queueLock);
            // The predicate covers spurious wakeups and a notify sent before the worker starts
            // waiting.
            wake.wait (guard, [this] { return exitRequested || ! jobs.empty(); });
            if (exitRequested)
                return;
            job = std::move (jobs.front());
            jobs.pop_front();
        }

        // The lookup runs outside the lock, so new requests can be queued meanwhile.
        auto media = lookup (job.trackName);
        juce::MessageManager::callAsync ([this, token = alive, answer = std::move (job.answer), found = std::move (media)]() mutable
        {
            if (! token->load())
                return;
            --pending;
            if (answer)
                answer (std::move (found));
        });
    }
}
