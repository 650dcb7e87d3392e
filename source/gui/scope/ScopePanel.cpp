/*
 * Sets up and lays out ScopePanel and holds the setters through which the editor feeds it. The
 * constructor builds the top-bar controls and the plot surface, wires their clicks to the panel's
 * state or to the editor's callbacks, and picks a timer period from environment flags. resized
 * divides the panel into bar, screen and plot, and places the controls in the bar. The setters
 * store what the editor pushes, then repaint or mark a cache dirty. They also keep the
 * click-marker list and the Master AUTO start time that painting reads.
 */
#include "gui/scope/ScopePanel.h"
#include "dsp/core/OnePole.h"

#include "gui/foundation/EnvironmentSettings.h"
#include "gui/foundation/GuiClock.h"
#include "gui/foundation/ThemeColours.h"
#include "gui/scope/ScopePanelButtons.h"
#include "gui/scope/ScopePanelPlotSurface.h"
#include <cmath>

namespace
{
// Timer periods: about 60 ticks a second for a live screen, about 15 in safe mode.
constexpr int liveTimerMs = 16;
constexpr int safeTimerMs = 66;
// Click markers older than this are pruned.
constexpr double clickMarkerLifeSeconds = 1.2;

// The share of the way to a target that a glide at `rate` per second covers in dt.
float easeFactor (double rate, double dt) { return (float) dspcore::stepForInterval (dt, 1.0 / rate); }

// One generator per thread, made on its first use there, supplies the markers' jitter.
juce::Random& markerRandom()
{
    thread_local juce::Random random;
    return random;
}
} // namespace

// A higher reading takes over at once and holds for holdSeconds. After that, the value falls
// linearly at decayPerSecond and stops at 0 (1.0 with a decay of 2 per second and dt = 0.1 gives
// 0.8). A reading equal to the value does not renew the hold.
void ScopePanel::HoldPeak::feed (float x, double now, double holdSeconds, float decayPerSecond, double dt)
{
    if (x > value)
    {
        value = x;
        holdUntil = now + holdSeconds;
    }
    else if (now > holdUntil)
    {
        value = juce::jmax (0.0f, value - decayPerSecond * (float) dt);
    }
}

ScopePanel::ScopePanel() : FrameTimer (this)
{
    // The construction time, kept in milliseconds and in seconds.
    createdAtMs = GuiClock::nowMs();
    createdAt = createdAtMs * 0.001;
    safeMode = envFlag ("KD_SAFE_MODE");

    setOpaque (false);
    setInterceptsMouseClicks (true, true);

    inPill = std::make_unique<PillToggle> ("IN", ThemeColours::teal);
    outPill = std::make_unique<PillToggle> ("OUT", ThemeColours::orange);
    holdPill = std::make_unique<PillToggle> ("HOLD", ThemeColours::orange);
    masterAutoButton = std::make_unique<MasterAutoButton>();
    plotSurface = std::make_unique<PlotSurface> (*this);
    addAndMakeVisible (*plotSurface);

    // The shared radio group keeps IN and OUT exclusive. OUT starts on, without notification, to
    // match analyzerSource's starting value of 1.
    inPill->setRadioGroupId (9001);
    outPill->setRadioGroupId (9001);
    outPill->setToggleState (true, juce::dontSendNotification);
    // Source 0 is the input and 1 the output.
    inPill->onClick = [this] { setAnalyzerSource (0); };
    outPill->onClick = [this] { setAnalyzerSource (1); };

    for (auto* child : { (juce::Component*) inPill.get(), (juce::Component*) outPill.get(),
                         (juce::Component*) holdPill.get(), (juce::Component*) masterAutoButton.get() })
        addAndMakeVisible (child);

    inPill->setTooltip ("IN - show input spectrum (before processing)");
    outPill->setTooltip ("OUT - show output spectrum (after processing)");
    holdPill->setTooltip ("HOLD - freeze the analyzer display for closer inspection");

    holdPill->onClick = [this] {
        hold = holdPill->getToggleState();
        repaint();
    };
    // The one button reverts or runs a pass, depending on its mode. Each callback is called only
    // when set.
    masterAutoButton->onClick = [this] {
        if (masterAutoButton->isRevertMode())
        {
            if (onRevertAuto)
                onRevertAuto();
        }
        else if (onMasterAuto)
        {
            onMasterAuto();
        }
    };

    // The UI is live unless KESTRELDUNE_SAFE_UI is "1", and the boot animation runs unless
    // KD_SCREEN_BOOT is "0".
    liveUi = envText ("KESTRELDUNE_SAFE_UI", "0") != "1";
    bootActive = envText ("KD_SCREEN_BOOT", "1") != "0";

    // Safe mode wins: no boot and the slow timer. Otherwise the timer starts only for a live UI or
    // a boot. With both off it does not start here, and setLiveMode does not start it either,
    // since that needs liveUi.
    if (safeMode)
    {
        bootActive = false;
        startTimer (safeTimerMs);
    }
    else if (liveUi || bootActive)
    {
        startTimer (liveTimerMs);
    }
}

// Stops the timer before the members it reads are destroyed.
ScopePanel::~ScopePanel() { stopTimer(); }

ScopePanel::MasterAutoButton& ScopePanel::getMasterAutoButton() noexcept { return *masterAutoButton; }
ScopePanel::PillToggle& ScopePanel::getInPill() noexcept { return *inPill; }
ScopePanel::PillToggle& ScopePanel::getOutPill() noexcept { return *outPill; }
ScopePanel::PillToggle& ScopePanel::getHoldPill() noexcept { return *holdPill; }

//==============================================================================
void ScopePanel::resized()
{
    // At zero size the areas from the last layout are kept.
    const auto w = getWidth(), h = getHeight();
    if (w <= 0 || h <= 0)
        return;

    // The bar has an 8 px margin and is at most 24 px tall. The screen sits under it with 10 px
    // sides, and the plot is inset 10 px within the screen. For 600 × 300: bar (8, 8, 584, 24),
    // screen (10, 34, 580, 256), plot (20, 44, 560, 236).
    topBarArea = { 8, 8, juce::jmax (0, w - 16), juce::jmin (24, juce::jmax (0, h - 16)) };
    const auto barHeight = topBarArea.getHeight();
    screenArea = { 10, barHeight + 10, juce::jmax (0, w - 20), juce::jmax (0, h - 16 - barHeight - 4) };
    plotArea = { screenArea.getX() + 10, screenArea.getY() + 10, juce::jmax (0, screenArea.getWidth() - 20),
                 juce::jmax (0, screenArea.getHeight() - 20) };
    plotSurface->setBounds (plotArea);

    const auto x0 = topBarArea.getX() + 6;
    const auto usableWidth = juce::jmax (0, topBarArea.getWidth() - 12);
    const auto usableHeight = juce::jmax (0, barHeight - 6);
    // 18 px pills, centred in the bar's height below a 3 px pad. A 24 px bar gives rowY = bar top
    // + 3.
    const auto rowY = topBarArea.getY() + 3 + (usableHeight - 18) / 2;
    const auto groupWidth = juce::jmin (82, usableWidth);

    // A slot narrower than a pill keeps the 38 px pill centred on it.
    auto placePill = [rowY] (juce::Component& pill, int slotX, int slotWidth) {
        pill.setBounds (slotX + (slotWidth - 38) / 2, rowY, 38, 18);
    };
    // 82 px fits two 38 px pills with a 6 px gap. A narrower group gives each pill half of what
    // remains after the gap: 60 gives 27 px slots.
    const auto slotWidth = juce::jmin (38, (groupWidth - 6) / 2 > 0 ? (groupWidth - 6) / 2 : 0);
    placePill (*inPill, x0, groupWidth >= 82 ? 38 : slotWidth);
    placePill (*outPill, groupWidth >= 82 ? x0 + 44 : x0 + slotWidth + 6, groupWidth >= 82 ? 38 : slotWidth);
    const auto holdX = x0 + usableWidth - 38;
    // HOLD sits flush with the right end of the usable width, or at x0 in a slot of usableWidth
    // when fewer than 38 px are usable.
    placePill (*holdPill, usableWidth >= 38 ? holdX : x0, usableWidth >= 38 ? 38 : usableWidth);

    // The 132 px button is centred in the bar. It moves right to clear the IN/OUT group, or else
    // left to end at HOLD. The group test comes first, and the HOLD test is made only when it
    // passes.
    auto buttonX = topBarArea.getX() + topBarArea.getWidth() / 2 - 66;
    const auto buttonY = topBarArea.getY() + barHeight / 2 - 9;
    if (buttonX < x0 + groupWidth)
        buttonX = x0 + groupWidth;
    else if (buttonX + 132 > holdX)
        buttonX = holdX - 132;
    masterAutoButton->setBounds (buttonX, buttonY, 132, 18);
}

//==============================================================================
void ScopePanel::setSampleRate (double sr)
{
    // Rates of zero or less are ignored.
    if (sr > 0.0)
        sampleRate = sr;
}

void ScopePanel::setMicPreSampleRate (double sr)
{
    if (sr > 0.0)
        micPreSampleRate = sr;
}

// Stamps the event with the time it arrives, so the read-out's age counts from then. Only the plot
// is repainted once it is laid out.
void ScopePanel::setFocus (const FocusEvent& e)
{
    const auto now = GuiClock::nowSeconds();
    focus = e;
    focus->timeSec = now;
    focusShownAt = now;
    if (! plotArea.isEmpty())
        repaint (plotArea);
    else
        repaint();
}

void ScopePanel::pushTelemetry (const ScopeTelemetry& t)
{
    // clickHitCount takes each push's count as it is; it does not add them up.
    telemetry = t;
    clickHitCount = t.clickEvents;

    // Markers are added only when Clean is on, view is 4 and this push reports clicks: at most 8
    // per push, each with this push's rate clamped to 0..1 as its level and a random jitter in [0,
    // 1).
    if (t.cleanOn && t.view == 4 && t.clickEvents > 0)
    {
        const auto now = GuiClock::nowSeconds();
        // Pruned as they are added, so a closed or frozen timer cannot let them grow.
        clickMarkers.erase (std::remove_if (clickMarkers.begin(), clickMarkers.end(),
                                            [now] (const ClickMarker& m) { return now - m.time > clickMarkerLifeSeconds; }),
                            clickMarkers.end());
        const auto level = juce::jlimit (0.0f, 1.0f, t.clickRate);
        for (int i = 0; i < juce::jmin (t.clickEvents, 8); ++i)
            clickMarkers.push_back ({ now, level, markerRandom().nextFloat() });
    }
}

// Choosing the current source does nothing, so the analyzer is not reset. The pills are set
// without notification, so their onClick does not run again.
void ScopePanel::setAnalyzerSource (int source)
{
    if (source == analyzerSource)
        return;
    analyzerSource = source;
    resetAnalyzer();
    inPill->setToggleState (source == 0, juce::dontSendNotification);
    outPill->setToggleState (source == 1, juce::dontSendNotification);
    repaint();
}

void ScopePanel::resetAnalyzer() { analyzer.reset(); }

void ScopePanel::setLiveMode (bool live)
{
    analyzer.setLiveMode (live);
    if (liveUi && ! safeMode)
        startTimer (liveTimerMs);
}

void ScopePanel::setMasterAutoProgress (bool active, float progress)
{
    // The progress is clamped to 0..1. The button shows progress only strictly between 0.001 and
    // 0.999, and shows 0 while inactive.
    const auto wasActive = masterAutoActive;
    masterAutoActive = active;
    masterAutoProgress = juce::jlimit (0.0f, 1.0f, progress);

    const auto shown = active ? masterAutoProgress : 0.0f;
    masterAutoButton->progress = shown;
    masterAutoButton->showProgress = shown > 0.001f && shown < 0.999f;
    masterAutoButton->repaint();

    if (active)
    {
        // While active, the button leaves revert mode. The start time is stamped only when
        // inactive turns active, so progress updates do not restart the animation. Inactive resets
        // it to 0, which the overlay reads as t = 0.
        masterAutoButton->setRevertMode (false);
        if (! wasActive)
            masterAutoStartTime = GuiClock::nowSeconds();
    }
    else
    {
        masterAutoStartTime = 0.0;
    }

    if (! plotArea.isEmpty())
        repaint (plotArea);
}

namespace
{
// Strictly greater: a change equal to the tolerance does not count.
bool differs (float a, float b, float tolerance) { return std::abs (a - b) > tolerance; }

// True when any input that shapes the curve moved by more than its tolerance: 0.1 Hz for the
// filters, 1 Hz for centre frequencies, 0.01 for gains and amounts, 0.005 for Q. On/off, types and
// modes compare exactly.
bool curveInputsDiffer (const EqCurveState& a, const EqCurveState& b)
{
    if (a.on != b.on || differs (a.hpfHz, b.hpfHz, 0.1f) || differs (a.lpfHz, b.lpfHz, 0.1f))
        return true;
    if (differs (a.bodyGainDb, b.bodyGainDb, 0.01f) || differs (a.clarityGainDb, b.clarityGainDb, 0.01f)
        || differs (a.airGainDb, b.airGainDb, 0.01f))
        return true;
    if (differs (a.bodyHz, b.bodyHz, 1.0f) || differs (a.clarityHz, b.clarityHz, 1.0f) || differs (a.airHz, b.airHz, 1.0f))
        return true;
    if (differs (a.bodyQ, b.bodyQ, 0.005f) || differs (a.clarityQ, b.clarityQ, 0.005f) || differs (a.airQ, b.airQ, 0.005f))
        return true;
    if (a.bodyType != b.bodyType || a.clarityType != b.clarityType || a.airType != b.airType)
        return true;
    if (a.cleanupMode != b.cleanupMode || differs (a.mudAmount, b.mudAmount, 0.01f) || differs (a.boxAmount, b.boxAmount, 0.01f))
        return true;
    if (a.colourMode != b.colourMode || differs (a.warmth, b.warmth, 0.01f) || differs (a.honey, b.honey, 0.01f)
        || differs (a.bite, b.bite, 0.01f) || differs (a.silk, b.silk, 0.01f))
        return true;
    if (differs (a.voiceRange, b.voiceRange, 0.01f) || differs (a.cleanupTune, b.cleanupTune, 0.01f)
        || differs (a.mudHz, b.mudHz, 1.0f) || differs (a.boxHz, b.boxHz, 1.0f))
        return true;

    for (size_t i = 0; i < a.bands.size(); ++i)
    {
        const auto& x = a.bands[i];
        const auto& y = b.bands[i];
        if (x.on != y.on || x.type != y.type || differs (x.freqHz, y.freqHz, 1.0f) || differs (x.gainDb, y.gainDb, 0.01f)
            || differs (x.q, y.q, 0.005f))
            return true;
    }
    return false;
}
} // namespace

// eqState always takes s. The dirty flag is only ever set here, never cleared.
void ScopePanel::setEqCurveState (const EqCurveState& s)
{
    const auto changed = curveInputsDiffer (eqState, s);
    eqState = s;
    if (changed)
        eqCurveDirty = true;
}

//==============================================================================
float ScopePanel::focusTargetAt (double age)
{
    // 0 outside (0, 1.5] s. It rises quadratically to 1 at 0.12 s, holds there, then falls
    // quadratically to 0 between 1.15 and 1.5 s. Age 0.06 gives 0.25, and age 1.325 gives 0.75.
    if (age <= 0.0 || age > 1.5)
        return 0.0f;
    const auto riseLinear = juce::jlimit (0.0, 1.0, age / 0.12);
    const auto rise = riseLinear * riseLinear;
    auto fall = 0.0;
    if (age > 1.15)
    {
        const auto f = juce::jlimit (0.0, 1.0, (age - 1.15) / 0.35);
        fall = f * f;
    }
    return (float) ((1.0 - fall) * rise);
}

void ScopePanel::updateFocusEnvelope (double now)
{
    if (! focus.has_value())
        return;
    // The age counts from focusShownAt, or from the event's own time when that is unset.
    const auto shownAt = focusShownAt > 0.0 ? focusShownAt : focus->timeSec;
    const auto target = focusTargetAt (now - shownAt);
    // The step is clamped to between 1/240 and 0.05 s, so a stalled timer cannot make alpha jump.
    // The first step assumes 1/60 s.
    const auto dt = focusAlphaTime > 0.0 ? juce::jlimit (1.0 / 240.0, 0.05, now - focusAlphaTime) : 1.0 / 60.0;
    focusAlpha += (target - focusAlpha) * easeFactor (14.0, dt);
    focusAlphaTime = now;
}
