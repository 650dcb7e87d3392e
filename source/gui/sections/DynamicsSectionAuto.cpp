/*
 * Runs the Dynamics card's AUTO listen. Start clears the accumulated stats, resets the listener
 * and shows progress on the chip. Each feed passes one level/peak reading to the listener and adds
 * the weighted tick to the stats. The tick that reports done calls finish, which asks
 * dynamicsauto::decide for settings and either applies them or reports failure. Feeds that arrive
 * while not listening are dropped, so start must come first.
 */
#include "gui/sections/DynamicsSection.h"

#include "gui/foundation/GuiClock.h"
#include "gui/sections/DynamicsAuto.h"

void DynamicsSection::startDynamicsAuto()
{
    if (listening)
        return;

    stats = {};
    listening = true;
    listener.reset();
    listener.begin (GuiClock::nowSeconds());
    autoChip.setProgress (0.01f);
    autoChip.repaint();
    if (onAutoStarted)
        onAutoStarted();
    postFocusEvent (6, "AUTO LISTEN", 0.0f, 0.0f, 0.35f);
}

void DynamicsSection::feedAutoListen (float level, float peak, double nowSec)
{
    if (! listening)
        return;

    const auto tick = listener.feed (level, peak, nowSec);
    stats.add (tick, dynamicsauto::tickWeight (tick.levelNorm, tick.crestDb));
    // Progress is voiced time against 4.4 s: 2.2 voiced seconds gives 0.5. It is held to
    // 0.01..0.999 while listening, and finish then resets it to 0.
    const auto progress = juce::jlimit (0.0, 1.0, listener.voicedTotalSec / 4.4);
    autoChip.setProgress ((float) juce::jlimit (0.01, 0.999, progress));
    autoChip.repaint();
    if (tick.done)
        finishDynamicsAuto();
}

void DynamicsSection::finishDynamicsAuto()
{
    listening = false;
    autoChip.stopProgress();
    autoChip.setProgress (0.0f);
    autoChip.repaint();

    const auto result = dynamicsauto::decide (stats, parameters);
    if (! result.has_value())
    {
        if (onAutoFinished)
            onAutoFinished (false);
        postFocusEvent (6, "AUTO NEEDS VOICE", 0.0f, 0.0f, 0.0f);
        return;
    }

    dynamicsauto::apply (*result, parameters);
    postFocusEvent (6, "AUTO DYNAMICS", 0.0f, 0.0f, juce::jlimit (0.0f, 1.0f, (result->level + result->peak) / 2.0f));
    if (onAutoFinished)
        onAutoFinished (true);
}
