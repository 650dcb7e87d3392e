#include "gui/foundation/FrameTimer.h"
#include "gui/support/GuiTestSupport.h"

#include <gtest/gtest.h>

namespace frametimertest
{
namespace
{
struct RateCase
{
    const char* name;
    double refreshMs;
    double jitterMs; // every other refresh comes this much early, the rest this much late
    int intervalMs;
    int ticksPerSecond;
};

// Over a second of refreshes the ticks keep the interval's rate, up to one
// tick per refresh, whatever the display's rate and its jitter.
TEST (FrameTimerSchedule, TicksKeepTheIntervalsRateOnTheRefreshes)
{
    const RateCase cases[] {
        { "100 Hz, 16 ms", 10.0, 0.0, 16, 62 },      { "60 Hz, 16 ms", 1000.0 / 60.0, 0.0, 16, 60 },
        { "144 Hz, 16 ms", 1000.0 / 144.0, 0.0, 16, 62 }, { "100 Hz, 33 ms", 10.0, 0.0, 33, 30 },
        { "60 Hz, 33 ms", 1000.0 / 60.0, 0.0, 33, 30 },  { "60 Hz jittered, 33 ms", 1000.0 / 60.0, 1.5, 33, 30 },
        { "60 Hz jittered, 16 ms", 1000.0 / 60.0, 1.5, 16, 60 },
    };
    for (const auto& c : cases)
    {
        FrameTimer::Schedule schedule;
        schedule.start (c.intervalMs, 0.0);
        int ticks = 0;
        for (int k = 1; k * c.refreshMs <= 1000.0; ++k)
            if (schedule.takeOnRefresh (k * c.refreshMs + (k % 2 == 0 ? -c.jitterMs : c.jitterMs)))
                ++ticks;
        EXPECT_NEAR (ticks, c.ticksPerSecond, 1) << c.name;
    }
}

TEST (FrameTimerSchedule, TheRefreshNearestTheDueTimeTakesTheTick)
{
    FrameTimer::Schedule schedule;
    schedule.refreshPeriodMs = 10.0; // as followed from refreshes 10 ms apart
    schedule.start (33, 0.0);
    for (const auto t : { 10.0, 20.0 })
        EXPECT_FALSE (schedule.takeOnRefresh (t)) << t;
    EXPECT_TRUE (schedule.takeOnRefresh (30.0)) << "3 ms before the due time, 7 ms nearer than the next refresh";
    EXPECT_FALSE (schedule.takeOnRefresh (40.0));
    EXPECT_FALSE (schedule.takeOnRefresh (50.0));
    EXPECT_FALSE (schedule.takeOnRefresh (60.0)) << "6 ms before the due time: the next refresh is nearer";
    EXPECT_TRUE (schedule.takeOnRefresh (70.0));
    EXPECT_DOUBLE_EQ (schedule.refreshPeriodMs, 10.0);

    FrameTimer::Schedule following;
    for (int k = 0; k < 60; ++k)
        following.takeOnRefresh (k * 7.0);
    EXPECT_NEAR (following.refreshPeriodMs, 7.0, 0.05) << "the refreshes' spacing is followed";
}

struct JoinCase
{
    const char* name;
    double refreshMs;
    double jitterMs;
    bool slowCalledFirst; // the order the window calls its timers in on a refresh
};

// Two timers of one window, 16 and 33 ms: every slow tick falls on a refresh
// the fast timer takes (so it asks no paint of its own), whichever of them the
// window calls first, and both keep their rates.
TEST (FrameTimerSchedule, ASlowTickJoinsARefreshAFasterTimerTakes)
{
    const JoinCase cases[] {
        { "100 Hz, slow first", 10.0, 0.0, true },          { "100 Hz, fast first", 10.0, 0.0, false },
        { "60 Hz jittered, slow first", 1000.0 / 60.0, 1.5, true },
        { "60 Hz jittered, fast first", 1000.0 / 60.0, 1.5, false },
        { "120 Hz, slow first", 1000.0 / 120.0, 0.0, true },
    };
    for (const auto& c : cases)
    {
        FrameTimer::Schedule fast, slow;
        fast.start (16, 0.0);
        slow.start (33, 0.0);
        int fastTicks = 0, slowTicks = 0, slowAlone = 0;
        for (int k = 1; k * c.refreshMs <= 2000.0; ++k)
        {
            const auto now = k * c.refreshMs + (k % 2 == 0 ? -c.jitterMs : c.jitterMs);
            bool fastTook = false, slowTook = false;
            if (c.slowCalledFirst)
            {
                slowTook = slow.takeOnRefresh (now, fast.takesRefreshAt (now));
                fastTook = fast.takeOnRefresh (now, slow.takesRefreshAt (now));
            }
            else
            {
                fastTook = fast.takeOnRefresh (now, slow.takesRefreshAt (now));
                slowTook = slow.takeOnRefresh (now, fast.takesRefreshAt (now));
            }
            fastTicks += fastTook ? 1 : 0;
            slowTicks += slowTook ? 1 : 0;
            slowAlone += slowTook && ! fastTook ? 1 : 0;
        }
        EXPECT_EQ (slowAlone, 0) << c.name;
        EXPECT_NEAR (slowTicks, 60, 1) << c.name;
        EXPECT_NEAR (fastTicks, c.refreshMs > 16.0 ? 120 : 125, 1) << c.name;
    }

    FrameTimer::Schedule alone;
    alone.refreshPeriodMs = 10.0;
    alone.start (33, 0.0);
    EXPECT_FALSE (alone.takeOnRefresh (10.0, true)) << "23 ms before its due time: more than half an interval";
    EXPECT_TRUE (alone.takeOnRefresh (20.0, true)) << "13 ms before its due time, joining another";
    EXPECT_FALSE (alone.takesRefreshAt (30.0)) << "the next is due at 66";
    EXPECT_TRUE (alone.takesRefreshAt (20.5)) << "it took the refresh at 20";
}

TEST (FrameTimerSchedule, TheFrameworksTimerTicksAtTheDueTimeAndAStallDoesNotBurst)
{
    FrameTimer::Schedule schedule;
    schedule.start (33, 0.0);
    EXPECT_FALSE (schedule.takeOnTimer (30.5)) << "2.5 ms early";
    EXPECT_TRUE (schedule.takeOnTimer (31.5)) << "1.5 ms early: the timer's own rounding";
    EXPECT_FALSE (schedule.takeOnTimer (40.0)) << "the next is due at 66";
    EXPECT_TRUE (schedule.takeOnTimer (600.0)) << "after a stall";
    EXPECT_FALSE (schedule.takeOnTimer (610.0)) << "one tick for the stall, then an interval from it";
    EXPECT_TRUE (schedule.takeOnTimer (633.0));

    schedule.intervalMs = 0;
    EXPECT_FALSE (schedule.takeOnTimer (10000.0)) << "stopped";
    EXPECT_FALSE (schedule.takeOnRefresh (10010.0)) << "stopped";
    EXPECT_TRUE (schedule.refreshesFlowing (10050.0));
    EXPECT_FALSE (schedule.refreshesFlowing (10200.0)) << "no refresh for longer than any display's period";
}

struct Ticker : juce::Component, FrameTimer
{
    Ticker() : FrameTimer (this) { setBounds (0, 0, 40, 30); }
    void timerCallback() override { ++ticks; }
    int ticks = 0;
};

// Off screen the framework's timer ticks; on screen the window's refreshes
// do (the framework's timer stops); when the window goes, the ticks go back
// to the framework's timer and never stop. (A stopped timer takes no tick
// from either: the schedule test above.)
TEST (FrameTimer, RidesTheWindowsRefreshesOnScreenAndTheFrameworksTimerOff)
{
    Ticker ticker;
    ticker.startTimer (16);
    EXPECT_TRUE (ticker.isTimerRunning());
    EXPECT_EQ (ticker.getTimerInterval(), 16);
    EXPECT_FALSE (ticker.isRidingRefresh());
    auto ticksAfter = [&ticker] (int count) {
        const auto target = ticker.ticks + count;
        return guitest::pumpUntil ([&] { return ticker.ticks >= target; });
    };
    EXPECT_TRUE (ticksAfter (3)) << "off screen";

    ticker.addToDesktop (0);
    ticker.setVisible (true);
    EXPECT_TRUE (guitest::pumpUntil ([&ticker] { return ticker.isRidingRefresh(); }));
    EXPECT_TRUE (ticksAfter (3)) << "on the refreshes";
    EXPECT_TRUE (ticker.isRidingRefresh());

    ticker.removeFromDesktop();
    EXPECT_TRUE (guitest::pumpUntil ([&ticker] { return ! ticker.isRidingRefresh(); }));
    EXPECT_TRUE (ticksAfter (3)) << "back on the framework's timer";

    ticker.stopTimer();
    EXPECT_FALSE (ticker.isTimerRunning());
    EXPECT_FALSE (ticker.isRidingRefresh());
}
} // namespace
} // namespace frametimertest
