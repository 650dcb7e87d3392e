#include "Commands.h"
#include "DesktopClick.h"
#include "HostSession.h"
#include "WindowSystemErrors.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <functional>
#include <ctime>
#include <iostream>
#include <optional>

// The framework's own blocking dispatch step (its message loop is built on
// it); with false it waits for the next event instead of polling.
namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace
{
// Feeds the plug-in a quiet sine in real time while its editor is open, the
// way a playing DAW track would.
class AudioFeeder : public juce::Thread
{
public:
    AudioFeeder (HostSession& s, double r, int b) : juce::Thread ("kd-host audio"), session (s), rate (r), block (b) {}

    void run() override
    {
        juce::AudioBuffer<float> buffer (2, block);
        double phase = 0.0;
        const auto increment = 2.0 * juce::MathConstants<double>::pi * 220.0 / rate;
        const auto blockMs = juce::jmax (1, (int) (1000.0 * block / rate));

        while (! threadShouldExit())
        {
            for (int i = 0; i < block; ++i)
            {
                const auto v = (float) (0.1 * std::sin (phase));
                phase += increment;
                buffer.setSample (0, i, v);
                buffer.setSample (1, i, v);
            }

            session.process (buffer);
            ++blocks;
            wait (blockMs);
        }
    }

    std::atomic<int> blocks { 0 };

private:
    HostSession& session;
    double rate;
    int block;
};
// CPU time the calling thread has used, in seconds.
double threadCpuSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + (double) t.tv_nsec * 1.0e-9;
}

struct EditorRun
{
    int width = 0, height = 0;
    double messageThreadCpu = 0.0, wallSeconds = 0.0, closeMs = 0.0;
};

// Opens the editor in a window, runs the message loop for the given time and
// closes it, measuring the message thread's CPU time while it is open and
// how long closing takes.
// Reads "X,Y" (editor pixels); nothing when absent or malformed.
std::optional<juce::Point<int>> parseClickPoint (const juce::String& text)
{
    const auto parts = juce::StringArray::fromTokens (text, ",", {});
    if (parts.size() != 2 || ! parts[0].trim().containsOnly ("0123456789") || ! parts[1].trim().containsOnly ("0123456789"))
        return std::nullopt;
    return juce::Point<int> (parts[0].getIntValue(), parts[1].getIntValue());
}

// How much audio has been fed since the editor opened, and how many whole
// seconds of it have been reported.
struct AudioClock
{
    const AudioFeeder& feeder;
    double secondsPerBlock;
    int blocksAtOpen = feeder.blocks.load();
    int reportedSeconds = 0;
};

// A timer that only wakes the message loop, so it looks at the clock at
// least every 10 ms however quiet the editor is.
struct LoopWaker : juce::Timer
{
    LoopWaker() { startTimer (10); }
    ~LoopWaker() override { stopTimer(); }
    void timerCallback() override {}
};

// Runs the message loop for a while, waiting for each event as a host's
// loop does (polling every millisecond would cost the message thread a
// share of its own), printing "editor_audio_seconds: N" each time the audio
// fed while the editor is open passes another whole second, so a script can
// wait for the audio rather than for the clock. Stops early when until()
// holds.
void runMessageLoop (int milliseconds, AudioClock& clock, const std::function<bool()>& until = nullptr)
{
    const LoopWaker waker;
    const auto end = juce::Time::getMillisecondCounterHiRes() + milliseconds;
    while (juce::Time::getMillisecondCounterHiRes() < end)
    {
        juce::dispatchNextMessageOnSystemQueue (false);
        const auto fed = (int) ((clock.feeder.blocks.load() - clock.blocksAtOpen) * clock.secondsPerBlock);
        auto& reportedSeconds = clock.reportedSeconds;
        for (; reportedSeconds < fed; ++reportedSeconds)
            std::cout << "editor_audio_seconds: " << reportedSeconds + 1 << std::endl;
        if (until != nullptr && until())
            return;
    }
}

bool openAndCloseEditor (juce::AudioPluginInstance& plugin, const AudioFeeder& feeder, double secondsPerBlock, double scale,
                         double seconds, std::optional<juce::Point<int>> click, EditorRun& run)
{
    ignoreWindowSystemErrors();
    auto window = std::make_unique<juce::DocumentWindow> ("kd-host editor", juce::Colours::black, 0);
    auto* editor = plugin.createEditorIfNeeded();
    if (editor == nullptr)
        return false;

    // A DAW on a high-density screen tells the plug-in's view its content
    // scale through the VST3 layer; this does the same.
    editor->setScaleFactor ((float) scale);
    window->setContentOwned (editor, true);
    window->setUsingNativeTitleBar (true);
    window->setVisible (true);
    run.width = editor->getWidth();
    run.height = editor->getHeight();

    const auto cpuStart = threadCpuSeconds();
    const auto wallStart = juce::Time::getMillisecondCounterHiRes();
    const auto totalMs = (int) (seconds * 1000.0);
    AudioClock clock { feeder, secondsPerBlock };
    if (click.has_value())
    {
        // A person's click on the editor once it shows on the screen: the
        // plug-in's view has painted (however long a loaded machine takes),
        // and a little more time has passed for it to settle.
        runMessageLoop (totalMs, clock, [editor] { return editor->isShowing() && screenAreaLooksPainted (editor->getScreenBounds()); });
        runMessageLoop (juce::jmin (500, totalMs), clock);
        const auto screenPoint = editor->localPointToGlobal (*click);
        std::cout << (clickOnDesktop (screenPoint) ? "editor_clicked: " : "editor_click_failed: ")
                  << click->x << "," << click->y << std::endl;
    }
    const auto elapsedMs = (int) (juce::Time::getMillisecondCounterHiRes() - wallStart);
    runMessageLoop (juce::jmax (0, totalMs - elapsedMs), clock);
    run.messageThreadCpu = threadCpuSeconds() - cpuStart;
    run.wallSeconds = (juce::Time::getMillisecondCounterHiRes() - wallStart) * 0.001;

    const auto closeStart = juce::Time::getMillisecondCounterHiRes();
    window.reset();
    run.closeMs = juce::Time::getMillisecondCounterHiRes() - closeStart;
    return true;
}
} // namespace

int runEditorCommand (const HostOptions& options)
{
    const auto seconds = options.getDouble ("seconds", 2.0);
    const auto scale = options.getDouble ("scale", 1.0);
    if (! (scale >= 0.25 && scale <= 8.0))
        return fail ("--scale must be between 0.25 and 8");
    if (options.getInt ("cycles", 1) < 1)
        return fail ("--cycles must be at least 1");
    const auto click = parseClickPoint (options.getValue ("click"));
    if (options.getValue ("click").isNotEmpty() && ! click.has_value())
        return fail ("--click takes X,Y in editor pixels");
    const double rate = 48000.0;
    const int block = 512;

    HostSession session;
    juce::String error;
    if (! session.open (options, rate, block, 2, error))
        return fail (error);

    session.prepare();
    auto& plugin = session.getInstance();

    if (! plugin.hasEditor())
        return fail ("the plug-in has no editor");

    AudioFeeder feeder (session, rate, block);
    feeder.startThread();

    const auto cycles = options.getInt ("cycles", 1);
    double cpu = 0.0, wall = 0.0, slowestCloseMs = 0.0;

    for (int cycle = 0; cycle < cycles; ++cycle)
    {
        EditorRun run;
        if (! openAndCloseEditor (plugin, feeder, block / rate, scale, seconds, cycle == 0 ? click : std::nullopt, run))
        {
            feeder.stopThread (2000);
            return fail ("the plug-in did not create an editor");
        }
        if (cycle == 0)
            std::cout << "editor_opened: " << run.width << "x" << run.height << std::endl;
        cpu += run.messageThreadCpu;
        wall += run.wallSeconds;
        slowestCloseMs = juce::jmax (slowestCloseMs, run.closeMs);
    }

    // The state as the editor left it: what a DAW saves after the user
    // closed the plug-in's window.
    const auto saved = session.saveStateIfAsked (options, error);
    feeder.stopThread (2000);
    session.release();
    if (! saved)
        return fail (error);

    std::cout << "editor_closed: " << cycles << "\n"
              << "blocks: " << feeder.blocks.load() << "\n"
              << "message_thread_cpu_percent: " << juce::String (wall > 0.0 ? 100.0 * cpu / wall : 0.0, 1) << "\n"
              << "slowest_close_ms: " << juce::String (slowestCloseMs, 1) << std::endl;
    return 0;
}
