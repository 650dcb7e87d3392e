/*
 * Runs the panel's periodic step: it reads the clock, lets safe mode, the boot, the settle period
 * or a static screen cut the step short, and otherwise eases each section's shown values toward
 * its latest inputs. The step also feeds the peak holds and history rings, runs the analyzer on
 * the results and repaints the plot surface. Most step methods keep their own last-time field, so
 * their dt comes from their own previous call and is clamped by stepDt. stepEmphasis runs after
 * stepTape because it reads the tapeFade that stepTape has just updated.
 */
#include "gui/scope/ScopePanel.h"
#include "dsp/core/OnePole.h"

#include "gui/foundation/GuiClock.h"
#include "gui/scope/ScopePanelPlotSurface.h"
#include "processor/Diagnostics.h"

#include <atomic>
#include <cmath>

// The panel's timer: eases every layer value toward what the editor last
// handed over, runs the analyzer and repaints the plot.

namespace
{
constexpr double bootSeconds = 0.55;
constexpr double settleMs = 1500.0;
constexpr double clickMarkerSeconds = 1.2;

// Returns the time since last, clamped to 1/240..1/15 s, so a stalled half second counts as only
// 1/15 s; when last is still 0 (never stepped), it returns unsetDt.
double stepDt (double now, double last, double unsetDt)
{
    return last > 0.0 ? juce::jlimit (1.0 / 240.0, 1.0 / 15.0, now - last) : unsetDt;
}

// The share of the way to a target that a glide at `rate` per second covers in dt.
float ease (double rate, double dt) { return (float) dspcore::stepForInterval (dt, 1.0 / rate); }

// Subtracts a single turn, so the phase stays within one turn only while each step adds less than
// a turn.
void wrapPhase (float& phase)
{
    constexpr auto twoPi = juce::MathConstants<float>::twoPi;
    if (phase > twoPi)
        phase -= twoPi;
}

// This counter lives at namespace scope, so it counts the steps of every panel instance together.
std::atomic<int> timerLogCounter { 0 };
} // namespace

void ScopePanel::timerCallback()
{
    const auto nowMs = GuiClock::nowMs();
    const auto now = nowMs * 0.001;

    if (plotArea.isEmpty())
        return;
    // Safe mode only repaints: nothing is eased and the analyzer does not run.
    if (safeMode)
    {
        repaint (plotArea);
        return;
    }

    // timerDt drives the eases that have no clock of their own: harmonicsFade, hoverFade and
    // colourPhase.
    timerDt = stepDt (now, lastTimerTime, 1.0 / 60.0);
    lastTimerTime = now;

    // The boot ends here or in paint, whichever comes first; a static screen
    // stops its timer either way.
    const auto booting = bootActive && now - createdAt < bootSeconds;
    // Once the boot is over, or when the UI is not live, bootActive is cleared; a panel that is
    // not live then stops its timer and paints one last frame.
    if (! booting && (bootActive || ! liveUi))
    {
        bootActive = false;
        if (! liveUi)
        {
            stopTimer();
            repaint (plotArea);
            return;
        }
    }

    // For the first 1.5 s nothing is stepped; while the boot runs, the plot is only repainted.
    if (nowMs - createdAtMs < settleMs)
    {
        if (booting)
            repaint (plotArea);
        return;
    }

    ++timerSteps;
    stepCleanLayer (now);
    stepDynamics (now);
    stepLimiter (now);
    stepTape (now);
    stepEqReadouts();
    stepDeEsser (now);
    // Fades toward 1 while the mic pre drives above 0.02, with a 0.08 s time constant.
    harmonicsFade += ((micPreView.on && micPreView.drive > 0.02f ? 1.0f : 0.0f) - harmonicsFade)
                     * (float) dspcore::stepForInterval (timerDt, 0.08);
    stepHover (now);
    writeTimerLogLine();
    stepEmphasis (now);

    const auto context = analyzerContext (now);
    analyzer.updateAnalyzerSpectrum (context);
    analyzer.updateDifferenceSpectrum (context, micPreOn, micPreDrive);

    // The plot's own opaque child: nothing behind it is painted again.
    plotSurface->repaint();
}

ScopeSpectrumAnalyzer::Context ScopePanel::analyzerContext (double now) const
{
    ScopeSpectrumAnalyzer::Context context;
    context.nowSeconds = now;
    context.source = analyzerSource;
    context.hold = hold;
    context.safeMode = safeMode;
    context.sampleRate = sampleRate;
    // An unset (non-positive) mic pre rate falls back to the main sample rate.
    context.micPreSampleRate = micPreSampleRate > 0.0 ? micPreSampleRate : sampleRate;
    context.plot = plotArea;
    return context;
}

void ScopePanel::stepCleanLayer (double now)
{
    const auto dt = stepDt (now, cleanSmoothTime, 1.0 / 30.0);
    const auto k = ease (12.0, dt);
    const auto fadeTarget = telemetry.cleanOn && telemetry.view != 0 ? 1.0f : 0.0f;
    cleanFade += (fadeTarget - cleanFade) * k;
    gateReductionDb += (telemetry.gateGainDb - gateReductionDb) * k;
    gateGain += (telemetry.gateGain - gateGain) * k;
    denoiseReductionDb += (telemetry.denoiseReduction - denoiseReductionDb) * k;
    deroomReductionDb += (telemetry.deroomReduction - deroomReductionDb) * k;
    debreathReductionDb += (telemetry.debreathDepth - debreathReductionDb) * k;
    clickActivity += (telemetry.clickRate - clickActivity) * k;
    // The activity is taken as it comes, without easing.
    cleanActivityDb = telemetry.cleanActivity;
    cleanSmoothTime = now;

    // dtp is the time since the previous peak feed; on the first call it falls back to dt.
    const auto dtp = cleanPeakTime > 0.0 ? now - cleanPeakTime : dt;
    cleanPeakTime = now;

    // Outside view 1, the gate peak falls at 24 dB per second, so 12 dB reaches 0 in 0.5 s, and it
    // never goes below 0.
    if (telemetry.cleanOn && telemetry.view == 1)
        gateWorkPeak.feed (juce::jlimit (0.0f, 24.0f, -gateReductionDb), now, 0.35, 40.0f, dtp);
    else
        gateWorkPeak.value = juce::jmax (0.0f, gateWorkPeak.value - 24.0f * (float) dtp);

    auto& h = cleanHistory;
    // The five rows share one write index into a 256-slot ring, which wraps after the write.
    const auto i = (size_t) cleanHistoryIndex;
    // Reductions are normalised so that 24 dB fills the row: −12 dB gives 0.5.
    h[0][i] = juce::jlimit (0.0f, 1.0f, -denoiseReductionDb / 24.0f);
    h[1][i] = juce::jlimit (0.0f, 1.0f, -deroomReductionDb / 24.0f);
    h[2][i] = juce::jlimit (0.0f, 1.0f, cleanActivityDb / 24.0f);
    h[3][i] = juce::jlimit (0.0f, 1.0f, clickActivity);
    h[4][i] = juce::jlimit (0.0f, 1.0f, -debreathReductionDb / 24.0f);
    cleanHistoryIndex = (cleanHistoryIndex + 1) % 256;

    denoisePeak.feed (juce::jlimit (0.0f, 24.0f, -denoiseReductionDb), now, 0.35, 40.0f, dtp);
    deroomPeak.feed (juce::jlimit (0.0f, 24.0f, -deroomReductionDb), now, 0.35, 40.0f, dtp);
    debreathPeak.feed (juce::jlimit (0.0f, 24.0f, -debreathReductionDb), now, 0.35, 40.0f, dtp);

    // Click markers older than 1.2 s are dropped.
    clickMarkers.erase (std::remove_if (clickMarkers.begin(), clickMarkers.end(),
                                        [now] (const ClickMarker& m) { return now - m.time > clickMarkerSeconds; }),
                        clickMarkers.end());
}

void ScopePanel::stepDynamics (double now)
{
    const auto dt = stepDt (now, dynamicsSmoothTime, 1.0 / 30.0);
    const auto k = ease (10.0, dt);
    peakReductionSmoothed += (peakReductionDb - peakReductionSmoothed) * k;
    levelReductionSmoothed += (levelReductionDb - levelReductionSmoothed) * k;
    thirdReductionSmoothed += (thirdReductionDb - thirdReductionSmoothed) * k;
    inputLevelSmoothed += (inputLevelDb - inputLevelSmoothed) * ease (18.0, dt);
    dynamicsSmoothTime = now;

    // With dynamics off every value stays 0, so the peaks decay and the history records zeros.
    float values[4] {};
    if (dynamicsOn)
    {
        values[0] = juce::jlimit (0.0f, 1.0f, peakReductionSmoothed / 24.0f);
        values[1] = juce::jlimit (0.0f, 1.0f, levelReductionSmoothed / 24.0f);
        values[2] = juce::jlimit (0.0f, 1.0f, thirdReductionSmoothed / 24.0f);
        // Input from −60 to 0 dB maps to 0..1, so −30 dB gives 0.5.
        values[3] = juce::jlimit (0.0f, 1.0f, (inputLevelSmoothed + 60.0f) / 60.0f);
    }
    // Only the three reductions get peak holds; the input level goes to the history alone.
    for (int i = 0; i < 3; ++i)
        dynamicsPeaks[i].feed (values[i], now, 0.3, 0.8f, dt);
    for (size_t r = 0; r < 4; ++r)
        dynamicsHistory[r][(size_t) dynamicsHistoryIndex] = values[r];
    dynamicsHistoryIndex = (dynamicsHistoryIndex + 1) % 256;
}

void ScopePanel::stepLimiter (double now)
{
    const auto dt = stepDt (now, limiterSmoothTime, 1.0 / 30.0);
    limiterReductionSmoothed += (limiterView.reductionDb - limiterReductionSmoothed) * ease (14.0, dt);
    limiterSmoothTime = now;
    // While the limiter is off, 0 is fed, so its hold decays.
    const auto level = limiterView.on ? juce::jlimit (0.0f, 1.0f, limiterReductionSmoothed / 24.0f) : 0.0f;
    limiterPeakHold.feed (level, now, 0.3, 0.8f, dt);
}

void ScopePanel::stepTape (double now)
{
    const auto dt = stepDt (now, tapeSmoothTime, 1.0 / 30.0);
    const auto target = tapeState.on ? 1.0f : 0.0f;
    // The fade rises quicker (rate 18) than it falls (rate 8).
    tapeFade += (target - tapeFade) * ease (target > tapeFade ? 18.0 : 8.0, dt);

    const float knobs[4] { tapeState.saturation, tapeState.push, tapeState.bump, tapeState.tone };
    const auto k = ease (18.0, dt);
    for (size_t i = 0; i < 4; ++i)
        tapeKnobsSmoothed[i] += (knobs[i] - tapeKnobsSmoothed[i]) * k;
    tapeMotionSmoothed += (tapeState.wowFlutter - tapeMotionSmoothed) * k;

    // The reels turn 2.5 times per second, plus 3 turns per second for each unit of motion.
    tapeReelPhase += (2.5f + 3.0f * tapeMotionSmoothed) * (float) dt * juce::MathConstants<float>::twoPi;
    wrapPhase (tapeReelPhase);
    tapeSmoothTime = now;
}

void ScopePanel::stepEqReadouts()
{
    // k is a fixed share per step, not derived from dt, so how fast these glide follows the
    // timer's rate.
    constexpr float k = 0.25f;
    const auto previousMud = mudCutSmoothedDb, previousBox = boxCutSmoothedDb;

    auto easeCut = [k] (float& value, float target) {
        value += (target - value) * k;
        // When both the value and the target are near zero, the value snaps to 0 so that a tiny
        // remainder does not linger.
        if (std::abs (value) < 0.1f && std::abs (target) < 0.05f)
            value = 0.0f;
    };
    easeCut (mudCutSmoothedDb, eqState.cleanupMode ? eqState.mudReductionDb : 0.0f);
    easeCut (boxCutSmoothedDb, eqState.cleanupMode ? eqState.boxReductionDb : 0.0f);

    auto easeBoost = [k] (float& value, float target) {
        value += (target - value) * k;
        if (value < 0.05f && target < 0.03f)
            value = 0.0f;
    };
    const auto colour = eqState.colourMode;
    easeBoost (colourBoostSmoothedDb, colour ? eqState.colourBoostDb : 0.0f);
    easeBoost (colourBandBoostSmoothedDb[0], colour ? eqState.warmthBoostDb : 0.0f);
    easeBoost (colourBandBoostSmoothedDb[1], colour ? eqState.honeyBoostDb : 0.0f);
    easeBoost (colourBandBoostSmoothedDb[2], colour ? eqState.biteBoostDb : 0.0f);
    easeBoost (colourBandBoostSmoothedDb[3], colour ? eqState.silkBoostDb : 0.0f);

    // The phase turns 1.8 times per second, rising to 4.2 at a boost of 5 dB or more.
    colourPhase += (float) timerDt * (1.8f + 2.4f * juce::jlimit (0.0f, 1.0f, colourBoostSmoothedDb / 5.0f))
                   * juce::MathConstants<float>::twoPi;
    wrapPhase (colourPhase);

    // The EQ curve is redrawn only when a cut has moved by more than 0.05 dB in this step.
    if (std::abs (mudCutSmoothedDb - previousMud) > 0.05f || std::abs (boxCutSmoothedDb - previousBox) > 0.05f)
        eqCurveDirty = true;
}

void ScopePanel::stepDeEsser (double now)
{
    const auto dt = stepDt (now, deesserSmoothTime, 1.0 / 30.0);
    const auto on = deesserView.on;
    deesserReductionSmoothed += ((on ? deesserView.reductionDb : 0.0f) - deesserReductionSmoothed) * ease (18.0, dt);
    deesserActivitySmoothed += ((on ? deesserView.activity : 0.0f) - deesserActivitySmoothed) * ease (14.0, dt);
    // The reduction is in negative dB, so −12 dB fills the peak to 1 and −6 dB to 0.5.
    deesserPeak.feed (on ? juce::jlimit (0.0f, 1.0f, -deesserReductionSmoothed / 12.0f) : 0.0f, now, 0.25, 1.0f, dt);
}

void ScopePanel::stepHover (double now)
{
    // On the desktop and visible: isShowing would also ask the window
    // system whether the window is minimised, a round trip every step. The
    // pointer's place comes from the last mouse event, for the same reason.
    if (isVisible() && getPeer() != nullptr && draggedNode == none && pointerOverPlot)
        hoverTime = now;
    // Hovering stays true for 0.15 s after the pointer was last seen over the plot.
    hovering = now - hoverTime < 0.15;
    hoverFade += ((hovering ? 1.0f : 0.0f) - hoverFade) * (float) dspcore::stepForInterval (timerDt, 0.06);
}

void ScopePanel::writeTimerLogLine()
{
    if (! isLoadLogEnabled() || isDemoMode())
        return;
    // Logs the first eight steps, then every 360th.
    const auto n = timerLogCounter.fetch_add (1);
    if (n < 8 || n % 360 == 0)
        writeLoadLog ("ScopePanel::timerCallback i=" + juce::String (n));
}

void ScopePanel::stepEmphasis (double now)
{
    // A section counts as recent for 5 s after lastSectionTime.
    const auto recent = now - lastSectionTime < 5.0;
    const bool active[7] {
        eqState.hpfHz > 21.0f || eqState.lpfHz < 19900.0f || eqState.on,
        deesserView.on,
        dynamicsOn,
        tapeFade > 0.01f,
        micPreView.on && micPreView.drive > 0.02f,
        telemetry.cleanOn,
        limiterView.on,
    };
    // sectionOf maps each entry of active to the section id compared with lastSectionId.
    constexpr int sectionOf[7] { 3, 4, 5, 6, 2, 1, 7 };

    // This dt may stretch to 0.1 s, unlike stepDt's cap of 1/15 s.
    const auto dt = emphasisTime > 0.0 ? juce::jlimit (1.0 / 240.0, 0.1, now - emphasisTime) : 1.0 / 30.0;
    emphasisTime = now;

    for (size_t i = 0; i < 7; ++i)
    {
        auto target = 1.0f;
        // Inactive layers stay at 1; active ones go to 1 for the recently touched section, 0.1 for
        // the others within those 5 s, and 0.35 for all of them afterwards.
        if (active[i])
            target = recent ? (lastSectionId == sectionOf[i] ? 1.0f : 0.1f) : 0.35f;
        auto& value = layerEmphasis[i];
        // Emphasis falls slowly (0.6 s) and rises quickly (0.08 s).
        const auto tau = target < value ? 0.6 : 0.08;
        value += (target - value) * (float) dspcore::stepForInterval (dt, tau);
        // Snaps to the target once within 0.005, so the value settles exactly.
        if (std::abs (target - value) < 0.005f)
            value = target;
    }
}
