#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A component's periodic tick, with juce::Timer's interface. While the
// component is on screen its ticks ride on the window's display refresh (the
// framework's vertical-blank callback, after which the window paints what
// was asked to repaint), so a tick and the paint it asks for take one wake
// of the message thread instead of two, and the paint follows the tick at
// once instead of on a later refresh. Each tick comes on the refresh nearest
// its due time, and the ticks keep the interval on average (on a 60 Hz
// display a 16 ms tick comes on every refresh). A tick due soon joins a
// refresh that another timer of the same window takes, up to half an
// interval early, so the window's slower ticks fall on its faster ones'
// refreshes and do not wake a paint of their own. Off screen, or while the
// refreshes stop, a framework timer ticks instead. Message thread only.
class FrameTimer
{
public:
    explicit FrameTimer (juce::Component* owner);
    virtual ~FrameTimer();

    virtual void timerCallback() = 0;

    void startTimer (int intervalMs);
    void startTimerHz (int timesPerSecond);
    void stopTimer();
    bool isTimerRunning() const noexcept { return schedule.intervalMs > 0; }
    int getTimerInterval() const noexcept { return schedule.intervalMs; }

    // Whether the ticks come from the display refresh now.
    bool isRidingRefresh() const noexcept { return isTimerRunning() && ! fallbackTimer.isTimerRunning(); }

    // When the ticks fall due (times in ms). Of the refreshes, the one
    // nearest a tick's due time takes it (at most one tick per refresh), or
    // an earlier one that another timer takes (`joinsAnother`), if the tick
    // is due within half an interval; a framework timer's tick is taken at
    // its due time, less a little for the timer's own rounding. The next
    // tick is due an interval after this one was, or an interval from now
    // after a stall longer than an interval.
    struct Schedule
    {
        int intervalMs = 0;
        double dueMs = 0.0;
        double lastRefreshMs = -1.0e9;
        double lastTickMs = -1.0e9;
        double refreshPeriodMs = 1000.0 / 60.0; // followed from the refreshes' spacing

        void start (int interval, double nowMs);
        bool takeOnRefresh (double nowMs, bool joinsAnother = false);
        bool takeOnTimer (double nowMs);
        bool refreshesFlowing (double nowMs) const noexcept;

        // Whether this schedule takes (or, called a moment later, took) the
        // refresh at nowMs by its own due time, as the other timers of its
        // window ask before joining it.
        bool takesRefreshAt (double nowMs) const noexcept;

    private:
        bool take (double nowMs, double earlyMs);
        double refreshEarlyMs() const noexcept;
    };

    FrameTimer (const FrameTimer&) = delete;
    FrameTimer& operator= (const FrameTimer&) = delete;

private:
    struct Fallback : juce::Timer
    {
        std::function<void()> onTick;
        void timerCallback() override { onTick(); }
    };
    class Watchdog;

    void onRefresh();
    void onFallbackTick();
    bool anotherTimerTakesRefresh (double nowMs) const;

    juce::Component* timerOwner;
    Schedule schedule;
    Fallback fallbackTimer;
    juce::VBlankAttachment refreshAttachment;
};
