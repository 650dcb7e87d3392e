// Tape AUTO on the card: a listen started by the chip (or Master AUTO), fed
// by the editor's ticks, and decided by tapeauto when the listener is done.

#include "gui/sections/TapeSection.h"

#include "gui/foundation/GuiClock.h"
#include "gui/sections/TapeAuto.h"

#include <utility>

void TapeSection::startTapeAuto()
{
    if (listening)
        return;

    stats = {};
    listening = true;
    listener.begin (GuiClock::nowSeconds());
    listener.noiseFloorDb = -120.0f;
    listener.ringWrite = 0;
    listener.ringCount = 0;
    autoChip.setProgress (0.01f);
    autoChip.repaint();

    if (onAutoStarted)
        onAutoStarted();
    postFocusEvent (7, "AUTO LISTEN", 0.0f, 0.0f, 0.35f);
}

void TapeSection::feedTapeAuto (float level, float peak, double nowSeconds)
{
    if (! listening)
        return;

    const auto tick = listener.feed (level, peak, nowSeconds);
    stats.add (tick, tapeauto::tickWeight (tick.levelNorm));
    autoChip.setProgress (juce::jlimit (0.01f, 0.999f, (float) (listener.voicedTotalSec / listener.minVoicedSec)));
    autoChip.repaint();

    if (tick.done)
        finishTapeAuto();
}

void TapeSection::finishTapeAuto()
{
    listening = false;
    autoChip.stopProgress();

    const auto result = tapeauto::decide (stats, parameters);
    if (! result.has_value())
    {
        if (onAutoFinished)
            onAutoFinished (false);
        postFocusEvent (7, "AUTO NEEDS VOICE", 0.0f, 0.0f, 0.0f);
        return;
    }

    // The result's writes move the linked knobs, but never copy across.
    const auto previous = std::exchange (linkGuard, true);
    tapeauto::apply (*result, parameters);
    linkGuard = previous;

    postFocusEvent (7, "AUTO TAPE", 0.0f, 0.0f, juce::jlimit (0.0f, 1.0f, result->saturation));
    changed();
    if (onAutoFinished)
        onAutoFinished (true);
}
