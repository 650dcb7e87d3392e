/*
 * Animates a meter value on a 16 ms timer. Each tick eases the shown value toward target, with tau
 * 0.03 s when rising and 0.12 s when falling. It also tracks a peak that holds for 0.65 s and then
 * falls by one full scale per 3 s. It repaints only when either value moves by more than 0.001.
 */
#include "gui/sections/GrMeterWell.h"
#include "dsp/core/OnePole.h"

#include "gui/foundation/GuiClock.h"

#include <cmath>

GrMeterWell::GrMeterWell (juce::Colour accentColour) : FrameTimer (this), accent (accentColour)
{
    setInterceptsMouseClicks (false, false);
    startTimer (16);
}

GrMeterWell::~GrMeterWell() { stopTimer(); }

void GrMeterWell::timerCallback() { tick (GuiClock::nowSeconds()); }

void GrMeterWell::tick (double nowSec)
{
    // dt is the real elapsed time clamped to 1/240..1/20 s; the first tick assumes 1/60 s.
    const auto dt = lastTickSec > 0.0 ? (float) juce::jlimit (1.0 / 240.0, 1.0 / 20.0, nowSec - lastTickSec) : 1.0f / 60.0f;
    lastTickSec = nowSec;
    // A non-finite target or shown value is reset to zero before it can spread.
    if (! std::isfinite (target))
        target = 0.0f;
    if (! std::isfinite (shown))
        shown = 0.0f;

    const auto tau = target > shown ? 0.03f : 0.12f;
    shown = juce::jlimit (0.0f, 1.0f, shown + (float) dspcore::stepForInterval (dt, tau) * (target - shown));
    if (shown > peak)
    {
        peak = shown;
        peakHold = 0.65f;
    }
    else
    {
        peakHold -= dt;
        if (peakHold <= 0.0f)
            peak -= dt / 3.0f;
    }
    peakHold = std::max (peakHold, 0.0f);
    peak = juce::jlimit (0.0f, 1.0f, std::isfinite (peak) ? peak : 0.0f);

    if (std::abs (shown - lastShown) > 0.001f || std::abs (peak - lastPeak) > 0.001f)
    {
        lastShown = shown;
        lastPeak = peak;
        repaint();
    }
}
