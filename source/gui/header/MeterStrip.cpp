/*
 * Runs the meter column: a frame timer polls the processor's level and loudness meter and smooths
 * the peaks with a hold-and-fall. It then feeds the headroom panel, the level bars and the numeric
 * read-outs for whichever of IN or OUT is selected. Each tick measures the frame time, updates the
 * stored RMS and held peaks for both sources, then pushes the selected source's values to the
 * children, which decide for themselves whether to repaint. resized stacks the children top to
 * bottom and invalidates the cached panel. With no meter attached, every reading falls back to
 * zero or invalid.
 */
#include "gui/header/MeterStrip.h"

#include "dsp/meters/LevelLoudnessMeter.h"
#include "dsp/core/Decibels.h"
#include "gui/foundation/EnvironmentSettings.h"
#include "gui/foundation/GuiClock.h"
#include "processor/Diagnostics.h"

#include <atomic>
#include <cmath>

namespace
{
// Lives in this file's anonymous namespace, so the ticks of every strip instance share one count.
std::atomic<int> tickLogCounter { 0 };

// Replaces a non-finite or non-positive step with the timer period, then clamps to 1/240..0.25 s,
// so a long stall advances the hold by at most a quarter second.
float sanitiseFrameTime (double dt, double period)
{
    if (! std::isfinite (dt) || dt <= 0.0)
        dt = period;
    return (float) juce::jlimit (1.0 / 240.0, 0.25, dt);
}
} // namespace

MeterStrip::MeterStrip() : FrameTimer (this)
{
    setOpaque (false);
    // A per-instance seed from the object's address, with the low four bits dropped; it varies the
    // panel's brush stripes between instances.
    brushSeed = (juce::uint16) (reinterpret_cast<juce::pointer_sized_uint> (this) >> 4);
    sourceToggle.onSourceChanged = [this] (Source s) { selectSource (s); };
    addAndMakeVisible (sourceToggle);
    addAndMakeVisible (statusPanel);
    addAndMakeVisible (levelBars);
    addAndMakeVisible (readouts);
    statusPanel.setTooltip ("Headroom - remaining level before 0 dBFS on the selected IN or OUT meter source.");
    levelBars.setTooltip ("Level meters - left/right peak and RMS from -60 to +6 dBFS for the selected IN or OUT source.");
    readouts.setTooltip ("Meter readouts - RMS, Peak, and LUFS for the selected IN or OUT source.");
    // The timer, the column's only poll of the meter, runs unless KESTRELDUNE_SAFE_UI is set; safe
    // mode halves it to about 15 ticks per second.
    if (! envFlagExact ("KESTRELDUNE_SAFE_UI"))
        startTimer (envInt ("KD_SAFE_MODE", 0) != 0 ? 1000 / 15 : 1000 / 30);
}

MeterStrip::~MeterStrip() { stopTimer(); }

void MeterStrip::setSources (LevelLoudnessMeter* levelMeter, EngineTelemetry*) { meter = levelMeter; }

void MeterStrip::selectSource (Source s)
{
    // Re-selecting the shown source does nothing. Otherwise the read-outs are recomputed with a
    // zero step, which the peak hold replaces with 1/30 s. The children get the new source's
    // values on the next tick.
    if (s == source)
        return;
    source = s;
    sourceToggle.show (s);
    updateReadouts (0.0f);
    repaint();
}

void MeterStrip::resized()
{
    // Uses a 10 px margin all round. From the top come the toggle (up to 28 px), a gap, the
    // headroom panel and a gap; the bars follow, with the read-outs (at most 112 px) at the
    // bottom.
    const auto w = juce::jmax (0, getWidth() - 20), h = juce::jmax (0, getHeight() - 20);
    const auto gap = juce::jlimit (6, 12, envInt ("KD_STRIP_GAP", 8));
    auto statusH = juce::jlimit (62, 88, envInt ("KD_STATUS_H", 78));
    // The status panel shrinks, never below 62 px, when under 200 px would remain. For example,
    // with h = 300, gap 8 and status 78: room = 300 - 24 - 28 - 78 = 170, so the panel gives up
    // min(16, 30) and becomes 62.
    const auto room = juce::jmax (0, h - 3 * gap - 28) - statusH;
    if (room < 200 && statusH > 62)
        statusH -= juce::jmin (statusH - 62, 200 - room);

    const auto toggleH = juce::jmin (h, 28);
    sourceToggle.setBounds (10, 10, w, toggleH);
    auto rest = h - toggleH;
    const auto g1 = juce::jmin (rest, gap);
    rest -= g1;
    const auto sh = juce::jmin (rest, statusH);
    statusPanel.setBounds (10, 10 + toggleH + g1, w, sh);
    rest -= sh;
    const auto g2 = juce::jmin (rest, gap);
    rest -= g2;
    const auto barsTop = 10 + toggleH + g1 + sh + g2;
    // The read-outs are bottom-aligned; the bars get the space between the status panel and the
    // read-outs, less one gap beneath them.
    const auto readH = juce::jmin (rest, 112);
    const auto barsRoom = rest - readH;
    auto top = barsTop + barsRoom;
    // The read-outs extend 4 px below their nominal height but stop 5 px above the strip's bottom
    // edge; top is clamped so the height is never negative.
    const auto bottom = juce::jmin (top + readH + 4, getHeight() - 5);
    top = juce::jmin (top, bottom);
    readouts.setBounds (10, top, w, bottom - top);
    levelBars.setBounds (10, barsTop, w, barsRoom - juce::jmin (barsRoom, gap));
    // The dividers sit between the meters.
    panelArtwork.invalidate();
    // The bars and headroom panel take the strip's panel under their new position as their
    // backdrop, so each is told it changed.
    levelBars.backdropChanged();
    statusPanel.backdropChanged();
}

void MeterStrip::timerCallback()
{
    writeTickLog();
    tick (GuiClock::nowSeconds());
}

void MeterStrip::writeTickLog()
{
    // Logs only when load logging is on and not in demo mode: the first 8 ticks, then every 240th.
    if (! isLoadLogEnabled() || envInt ("KESTRELDUNE_DEMO", 0) != 0)
        return;
    const auto n = tickLogCounter.fetch_add (1);
    if (n < 8 || n % 240 == 0)
        writeLoadLog ("MeterStrip::timerCallback i=" + juce::String (n));
}

float MeterStrip::frameTime (double now)
{
    // The expected step is the running timer interval, or 33 ms when the timer is stopped, and
    // never under 1 ms.
    const auto period = juce::jmax (1, getTimerInterval() > 0 ? getTimerInterval() : 1000 / 30) / 1000.0;
    // The first tick, with no previous time, uses the period; later ticks use the real elapsed
    // time.
    const auto dt = sanitiseFrameTime (lastTickSeconds > 0.0 ? now - lastTickSeconds : period, period);
    lastTickSeconds = now;
    return dt;
}

void MeterStrip::tick (double now)
{
    const auto dt = frameTime (now);
    // Must run before feedChildren, which passes on the RMS and held peaks computed here.
    updateReadouts (dt);
    // Each meter repaints itself when what it shows moved; the panel
    // under them stays as it is.
    feedChildren (dt);
}

void MeterStrip::feedChildren (float dt)
{
    const auto out = source == Source::Out;
    // Without a meter, the bars and headroom panel get silence and loudness is invalid at -100.
    float left = 0.0f, right = 0.0f, loudness = -100.0f;
    bool loudnessValid = false;
    if (meter != nullptr)
    {
        left = out ? meter->getOutputPeakLeft() : meter->getInputPeakLeft();
        right = out ? meter->getOutputPeakRight() : meter->getInputPeakRight();
        loudness = out ? meter->getOutputLoudness() : meter->getInputLoudness();
        loudnessValid = out ? meter->isOutputLoudnessValid() : meter->isInputLoudnessValid();
    }
    // Headroom and bars follow the raw channel peaks, while the numeric PEAK row gets the held
    // peak.
    statusPanel.pushLevel (juce::jmax (left, right), dt);
    levelBars.setLevels (left, right, dt);
    // Both sources' values are sent each tick, clamped to 0..16 linear; the read-out picks the
    // pair matching the source.
    auto clampLinear = [] (float v) { return juce::jlimit (0.0f, 16.0f, v); };
    readouts.setValues (source, meter != nullptr, clampLinear (inputRms), clampLinear (inputPeak), clampLinear (outputRms),
                        clampLinear (outputPeak), loudnessValid, loudness);
}

void MeterStrip::updateReadouts (float dt)
{
    // With no meter, the values and both holds reset, so a later meter starts its holds from -100
    // dB.
    if (meter == nullptr)
    {
        inputRms = inputPeak = outputRms = outputPeak = 0.0f;
        inputHold = outputHold = PeakHold {};
        return;
    }
    // Combines left and right RMS as the root of their mean square; 0.5 and 0.0 give sqrt(0.125) ≈
    // 0.354.
    auto rms = [] (double l, double r) { return (float) std::sqrt (juce::jmax (0.0, (l * l + r * r) * 0.5)); };
    inputRms = rms (meter->getInputRmsLeft(), meter->getInputRmsRight());
    outputRms = rms (meter->getOutputRmsLeft(), meter->getOutputRmsRight());
    inputPeak = updateHeadroomPeakHold (inputHold, juce::jmax (meter->getInputPeakLeft(), meter->getInputPeakRight()), dt);
    outputPeak = updateHeadroomPeakHold (outputHold, juce::jmax (meter->getOutputPeakLeft(), meter->getOutputPeakRight()), dt);
}

// Keeps the highest dB reading for the hold time, then lets it fall at a fixed rate in dB per
// second, never below the current reading. It returns the held value as linear gain.
float MeterStrip::updateHeadroomPeakHold (PeakHold& hold, float level, float dt)
{
    dt = (! std::isfinite (dt) || dt <= 0.0f) ? 1.0f / 30.0f : juce::jlimit (1.0f / 240.0f, 0.25f, dt);
    const auto db = dspcore::gainToDecibels (juce::jmax (level, 1e-7f), -100.0f);
    // Hold time comes from KD_METER_PEAK_HOLD_MS when positive, otherwise from
    // KD_METER_PEAK_HOLD_SEC in seconds (default 450 ms).
    auto holdMs = envFloat ("KD_METER_PEAK_HOLD_MS", -1.0f);
    if (holdMs <= 0.0f)
        holdMs = envFloat ("KD_METER_PEAK_HOLD_SEC", 0.45f) * 1000.0f;
    const auto fall = envFloat ("KD_METER_PEAK_FALL_DBPS", envFloat ("KD_METER_PEAK_HOLD_DECAY_DBPS", 26.0f));
    // A reading at or above the held value replaces it and restarts the full hold.
    if (db >= hold.heldDb)
    {
        hold.heldDb = db;
        hold.holdRemainingMs = holdMs;
    }
    else
    {
        // For example, held at -6 dB with 450 ms left and dt 0.25 s: the first tick leaves 200 ms;
        // the second leaves -50, so the value falls 26 × 0.25 = 6.5 dB to -12.5 unless the reading
        // is higher.
        const auto remaining = hold.holdRemainingMs - dt * 1000.0f;
        if (remaining <= 0.0f)
            hold.heldDb = juce::jmax (hold.heldDb - fall * dt, db);
        hold.holdRemainingMs = juce::jmax (remaining, 0.0f);
    }
    // The held value always stays within -100..+18 dB.
    hold.heldDb = juce::jlimit (-100.0f, 18.0f, hold.heldDb);
    return dspcore::decibelsToGain (hold.heldDb);
}
