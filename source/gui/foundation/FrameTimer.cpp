#include "gui/foundation/FrameTimer.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
// The real clock, as the framework's timers keep, not GuiClock: a test that
// stops GuiClock to step timed behaviour still gets its ticks.
double nowMs() { return juce::Time::getMillisecondCounterHiRes(); }

// Refreshes come at the display's rate (17 ms apart at 60 Hz, 10 ms where
// the display reports none). A gap longer than this means they stopped.
constexpr double refreshGapMs = 100.0;
} // namespace

void FrameTimer::Schedule::start (int interval, double now)
{
    intervalMs = interval;
    dueMs = now + interval;
}

bool FrameTimer::Schedule::takeOnRefresh (double now, bool joinsAnother)
{
    const auto gap = now - lastRefreshMs;
    if (gap > 0.0 && gap < refreshGapMs)
        refreshPeriodMs += (gap - refreshPeriodMs) * 0.125;
    lastRefreshMs = now;
    return take (now, joinsAnother ? std::max (refreshEarlyMs(), 0.5 * intervalMs) : refreshEarlyMs());
}

double FrameTimer::Schedule::refreshEarlyMs() const noexcept { return 0.5 * std::min (refreshPeriodMs, (double) intervalMs); }

bool FrameTimer::Schedule::takesRefreshAt (double now) const noexcept
{
    // The timers of one window are called one after another on a refresh:
    // one that took it did so less than half a refresh ago.
    if (std::abs (now - lastTickMs) < 0.5 * refreshPeriodMs)
        return true;
    return intervalMs > 0 && now >= dueMs - refreshEarlyMs();
}

bool FrameTimer::Schedule::takeOnTimer (double now) { return take (now, std::min (2.0, intervalMs * 0.25)); }

bool FrameTimer::Schedule::refreshesFlowing (double now) const noexcept { return now - lastRefreshMs < refreshGapMs; }

bool FrameTimer::Schedule::take (double now, double earlyMs)
{
    if (intervalMs <= 0 || now < dueMs - earlyMs)
        return false;
    lastTickMs = now;
    dueMs += intervalMs;
    if (dueMs <= now)
        dueMs = now + intervalMs;
    return true;
}

// One framework timer for all frame timers: four times a second it hands
// any whose refreshes have stopped (the window went away, or the system
// paused its refreshes) back to their own framework timer.
class FrameTimer::Watchdog : private juce::Timer
{
public:
    static void watch (FrameTimer& t)
    {
        auto& list = timers();
        if (std::find (list.begin(), list.end(), &t) == list.end())
            list.push_back (&t);
        if (! instance().isTimerRunning())
            instance().startTimer (250);
    }

    static const std::vector<FrameTimer*>& all() { return timers(); }

    static void forget (FrameTimer& t)
    {
        auto& list = timers();
        list.erase (std::remove (list.begin(), list.end(), &t), list.end());
        if (list.empty())
            instance().stopTimer();
    }

private:
    static std::vector<FrameTimer*>& timers()
    {
        static std::vector<FrameTimer*> list;
        return list;
    }

    static Watchdog& instance()
    {
        static Watchdog w;
        return w;
    }

    void timerCallback() override
    {
        const auto now = nowMs();
        for (auto* t : timers())
            if (t->isRidingRefresh() && ! t->schedule.refreshesFlowing (now))
                t->fallbackTimer.startTimer (t->schedule.intervalMs);
    }
};

FrameTimer::FrameTimer (juce::Component* ownerIn) : timerOwner (ownerIn), refreshAttachment (ownerIn, [this] { onRefresh(); })
{
    fallbackTimer.onTick = [this] { onFallbackTick(); };
}

FrameTimer::~FrameTimer() { stopTimer(); }

void FrameTimer::startTimer (int intervalMs)
{
    if (intervalMs <= 0)
    {
        stopTimer();
        return;
    }
    const auto now = nowMs();
    schedule.start (intervalMs, now);
    Watchdog::watch (*this);
    if (schedule.refreshesFlowing (now))
        fallbackTimer.stopTimer();
    else
        fallbackTimer.startTimer (intervalMs);
}

void FrameTimer::startTimerHz (int timesPerSecond)
{
    if (timesPerSecond > 0)
        startTimer (1000 / timesPerSecond);
    else
        stopTimer();
}

void FrameTimer::stopTimer()
{
    schedule.intervalMs = 0;
    fallbackTimer.stopTimer();
    Watchdog::forget (*this);
}

void FrameTimer::onRefresh()
{
    fallbackTimer.stopTimer(); // the refreshes drive the ticks while they come
    const auto now = nowMs();
    if (schedule.takeOnRefresh (now, isTimerRunning() && anotherTimerTakesRefresh (now)))
        timerCallback();
}

bool FrameTimer::anotherTimerTakesRefresh (double now) const
{
    auto* peer = timerOwner->getPeer();
    for (const auto* t : Watchdog::all())
        if (t != this && t->isRidingRefresh() && t->schedule.takesRefreshAt (now) && t->timerOwner->getPeer() == peer)
            return true;
    return false;
}

void FrameTimer::onFallbackTick()
{
    const auto now = nowMs();
    if (schedule.refreshesFlowing (now))
        fallbackTimer.stopTimer(); // the refreshes have come back and take over
    if (schedule.takeOnTimer (now))
        timerCallback();
}
