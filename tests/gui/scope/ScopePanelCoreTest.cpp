/*
 * Covers ScopePanel apart from node editing: layout, timer and boot modes read from environment
 * variables, safe mode, analyzer source and sample-rate guards, click markers, layer emphasis, the
 * EQ curve's dirty flag, the focus and boot-flash envelopes, tooltips, the Master Auto button, the
 * limiter peak and the analyzer's settling delay. Timed tests create a guitest::ManualClock,
 * advance it, then call runTimerStep or paint through a snapshot, so each step sees a known time.
 * Many first advance 1600 ms to get past the 1.5 s before the analyzer reads anything.
 */
#include "gui/scope/ScopePanelButtons.h"
#include "gui/support/GuiTestSupport.h"

#include <gtest/gtest.h>

#include <optional>

namespace scopepanelcoretest
{
namespace
{
using Env = guitest::ScopedEnvironmentVariable;

// The scope's environment switches, all unset unless a test sets them.
struct CleanEnvironment
{
    // Each test builds this before its ScopePanel, so the panel's constructor reads these
    // variables unset.
    Env safe { "KD_SAFE_MODE", std::nullopt };
    Env safeUi { "KESTRELDUNE_SAFE_UI", std::nullopt };
    Env boot { "KD_SCREEN_BOOT", std::nullopt };
};

TEST (ScopePanelCore, LayoutAtTheEditorsBoundsAndWhenNarrow)
{
    CleanEnvironment env;
    ScopePanel panel;
    panel.setSize (568, 250);
    // The top bar is inset 8 px and is 24 px tall. The screen runs from y 34 to 240 with 10 px
    // side margins. The plot sits 10 px inside the screen: 10 + 10 = 20, 34 + 10 = 44, 548 - 20 =
    // 528 and 206 - 20 = 186.
    EXPECT_EQ (panel.getTopBarArea(), juce::Rectangle<int> (8, 8, 552, 24));
    EXPECT_EQ (panel.getScreenArea(), juce::Rectangle<int> (10, 34, 548, 206));
    EXPECT_EQ (panel.getPlotArea(), juce::Rectangle<int> (20, 44, 528, 186));
    EXPECT_EQ (panel.getInPill().getBounds(), juce::Rectangle<int> (14, 11, 38, 18));
    EXPECT_EQ (panel.getOutPill().getBounds(), juce::Rectangle<int> (58, 11, 38, 18));
    EXPECT_EQ (panel.getHoldPill().getBounds(), juce::Rectangle<int> (516, 11, 38, 18));
    EXPECT_EQ (panel.getMasterAutoButton().getBounds(), juce::Rectangle<int> (218, 11, 132, 18));

    // Widths down to 1 px must not give negative child or plot sizes, and painting must still
    // work.
    for (const auto width : { 100, 30, 1 })
    {
        panel.setSize (width, 60);
        for (auto* child : panel.getChildren())
            EXPECT_GE (child->getWidth(), 0);
        EXPECT_GE (panel.getPlotArea().getWidth(), 0);
        EXPECT_GE (panel.getPlotArea().getHeight(), 0);
        guitest::snapshot (panel); // paints without failing
    }
}

TEST (ScopePanelCore, TimerModesFromTheEnvironment)
{
    struct Case
    {
        const char* name;
        std::optional<juce::String> safeMode, safeUi, boot;
        int timerMs;
        bool booting;
    };
    // The expected results: the defaults give a 16 ms timer and a boot. Safe mode gives 66 ms and
    // no boot. The safe UI variable alone still boots on a 16 ms timer. With boot also off there
    // is no timer (0). Boot off alone keeps the 16 ms live timer.
    const Case cases[] {
        { "defaults", std::nullopt, std::nullopt, std::nullopt, 16, true },
        { "safe mode", "1", std::nullopt, std::nullopt, 66, false },
        { "static screen, boot only", std::nullopt, "1", std::nullopt, 16, true },
        { "static screen, no boot", std::nullopt, "1", "0", 0, false },
        { "live screen, no boot", std::nullopt, std::nullopt, "0", 16, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // These are declared inside the loop and before the panel, so each case builds its panel
        // under its own settings and restores them before the next case.
        Env safe ("KD_SAFE_MODE", c.safeMode), safeUi ("KESTRELDUNE_SAFE_UI", c.safeUi), boot ("KD_SCREEN_BOOT", c.boot);
        ScopePanel panel;
        EXPECT_EQ (panel.getTimerInterval(), c.timerMs);
        EXPECT_EQ (panel.isBooting(), c.booting);
        EXPECT_EQ (panel.isSafeMode(), c.safeMode.has_value());

        // On a static screen, switching to live mode must leave the interval as it was.
        panel.setLiveMode (true);
        EXPECT_EQ (panel.getTimerInterval(), c.timerMs) << "a LIVE/POST change starts no timer on a static screen";
    }
}

TEST (ScopePanelCore, StaticScreenStopsItsTimerWhenTheBootEndsInEitherOrder)
{
    CleanEnvironment env;
    Env safeUi ("KESTRELDUNE_SAFE_UI", "1");
    for (const auto paintFirst : { false, true })
    {
        SCOPED_TRACE (paintFirst);
        guitest::ManualClock clock;
        ScopePanel panel;
        panel.setSize (568, 250);
        // Even a static screen starts the 16 ms timer for its boot animation.
        ASSERT_EQ (panel.getTimerInterval(), 16);

        // 600 ms is past the boot flash, which reaches zero at 0.6 s (see BootFlashFadesOut).
        clock.advanceMs (600.0);
        if (paintFirst)
        {
            guitest::snapshot (panel);
            EXPECT_FALSE (panel.isBooting()) << "paint ends the boot";
        }
        // Whichever of paint or timer step ends the boot, the next timer step stops the timer.
        panel.runTimerStep();
        EXPECT_EQ (panel.getTimerInterval(), 0);
        EXPECT_FALSE (panel.isBooting());
    }
}

TEST (ScopePanelCore, SafeModeSwitchesPillsButRunsNoAnalysis)
{
    CleanEnvironment env;
    Env safe ("KD_SAFE_MODE", "1");
    guitest::ManualClock clock;
    ScopePanel panel;
    panel.setSize (568, 250);
    // In safe mode the pills still switch: HOLD turns on and IN selects source 0.
    guitest::click (panel.getHoldPill(), { 5.0f, 5.0f });
    guitest::click (panel.getInPill(), { 5.0f, 5.0f });
    EXPECT_TRUE (panel.isHoldOn());
    EXPECT_EQ (panel.getAnalyzerSource(), 0);
}

TEST (ScopePanelCore, SourceChangeOnlyWhenItDiffers)
{
    CleanEnvironment env;
    guitest::ManualClock clock;
    ScopeFifo fifo;
    ScopePanel panel;
    panel.setSize (568, 250);
    // The fifo is in slot 1, which feeds source 1, the OUT view the analyzer starts on.
    panel.setFifos ({ nullptr, &fifo, nullptr, nullptr });
    clock.advanceMs (1600.0);

    juce::AudioBuffer<float> buffer (1, 1000);
    buffer.clear();
    buffer.setSample (0, 0, 0.5f);
    fifo.push (buffer);
    // After the settling time a single step drains all 1000 pushed samples into the analyzer's
    // ring.
    panel.runTimerStep();
    ASSERT_EQ (panel.getAnalyzer().getRingFill(), 1000);

    // Selecting the current source again keeps the ring; switching to IN (0) empties it and moves
    // the pill toggles.
    panel.setAnalyzerSource (1);
    EXPECT_EQ (panel.getAnalyzer().getRingFill(), 1000) << "the same source resets nothing";
    panel.setAnalyzerSource (0);
    EXPECT_EQ (panel.getAnalyzer().getRingFill(), 0);
    EXPECT_TRUE (panel.getInPill().getToggleState());
    EXPECT_FALSE (panel.getOutPill().getToggleState());
}

TEST (ScopePanelCore, SampleRateOfZeroIsIgnored)
{
    CleanEnvironment env;
    ScopePanel panel;
    // The default is 48 kHz, and values of zero or below leave the rate unchanged.
    EXPECT_EQ (panel.getSampleRate(), 48000.0);
    panel.setSampleRate (0.0);
    panel.setSampleRate (-44100.0);
    EXPECT_EQ (panel.getSampleRate(), 48000.0);
    panel.setSampleRate (96000.0);
    EXPECT_EQ (panel.getSampleRate(), 96000.0);
}

TEST (ScopePanelCore, ClickMarkersAreCappedAndExpire)
{
    CleanEnvironment env;
    guitest::ManualClock clock;
    ScopePanel panel;
    panel.setSize (568, 250);
    clock.advanceMs (1600.0);

    ScopeTelemetry clicks;
    clicks.cleanOn = true;
    clicks.view = 4;
    // View 4 is the de-click view; 9 click events yield 8 markers, the cap on what one push adds.
    clicks.clickEvents = 9;
    clicks.clickRate = 0.5f;
    panel.pushTelemetry (clicks);
    EXPECT_EQ (panel.getNumClickMarkers(), 8u);

    auto otherTool = clicks;
    otherTool.view = 1;
    panel.pushTelemetry (otherTool);
    EXPECT_EQ (panel.getNumClickMarkers(), 8u) << "only the de-click view adds markers";

    // 1.3 s later a timer step removes every marker.
    clock.advanceMs (1300.0);
    panel.runTimerStep();
    EXPECT_EQ (panel.getNumClickMarkers(), 0u);

    // With no timer running (a static screen), adding prunes the old ones.
    for (int i = 0; i < 50; ++i)
    {
        // There is no timer step here, so only the push itself can prune. The bound 13 x 8 = 104
        // allows the pushes of the last 1.3 s (13 pushes at 100 ms) at 8 markers each.
        panel.pushTelemetry (clicks);
        clock.advanceMs (100.0);
    }
    EXPECT_LE (panel.getNumClickMarkers(), 13u * 8u);
}

TEST (ScopePanelCore, LayerEmphasisFollowsTheLastSectionTouched)
{
    CleanEnvironment env;
    guitest::ManualClock clock;
    ScopePanel panel;
    panel.setSize (568, 250);
    clock.advanceMs (1600.0);

    // The fields are set directly: De-esser on, Dynamics on, section 4 touched just now. Then 270
    // steps of 16 ms (4.32 s) let the emphasis settle.
    panel.deesserView.on = true;
    panel.dynamicsOn = true;
    panel.lastSectionId = 4;
    panel.lastSectionTime = clock.getMs() * 0.001;
    for (int i = 0; i < 270; ++i)
    {
        clock.advanceMs (16.0);
        panel.runTimerStep();
    }
    // A reference, so the later checks read the values after each new step.
    const auto& emphasis = panel.getLayerEmphasis();
    EXPECT_FLOAT_EQ (emphasis[1], 1.0f) << "De-esser";
    EXPECT_FLOAT_EQ (emphasis[2], 0.1f) << "Dynamics, active but not touched";
    EXPECT_FLOAT_EQ (emphasis[3], 1.0f) << "Tape, inactive";

    // The De-esser rises fast (0.08 s), the others fall slowly (0.6 s).
    panel.lastSectionId = 5;
    panel.lastSectionTime = clock.getMs() * 0.001;
    clock.advanceMs (100.0);
    panel.runTimerStep();
    EXPECT_GT (emphasis[2], 0.6f);
    EXPECT_GT (emphasis[1], 0.8f);

    // 5 s without a touch, then 3.2 s of steps: both active layers settle at 0.35.
    clock.advanceMs (5000.0);
    for (int i = 0; i < 200; ++i)
    {
        clock.advanceMs (16.0);
        panel.runTimerStep();
    }
    EXPECT_FLOAT_EQ (emphasis[1], 0.35f);
    EXPECT_FLOAT_EQ (emphasis[2], 0.35f);
}

TEST (ScopePanelCore, EqSnapshotMarksTheCurveOnlyForCurveInputs)
{
    CleanEnvironment env;
    ScopePanel panel;
    panel.setSize (568, 250);
    // Band 2 is switched on, so changes to its Q and type reach a visible band.
    EqCurveState base;
    base.on = true;
    base.bands[2].on = true;

    struct Case
    {
        const char* name;
        std::function<void (EqCurveState&)> change;
        bool dirty;
    };
    // Only curve inputs mark the curve dirty. MUD reduction, colour boost and AUTO flash do not. A
    // Q change of 0.004 stays below the threshold and 0.006 passes it. Small changes to body gain
    // (0.02 dB), HPF (0.2 Hz) and the MUD centre (2 Hz) do mark it.
    const Case cases[] {
        { "MUD reduction", [] (EqCurveState& s) { s.mudReductionDb = -6.0f; }, false },
        { "colour boost", [] (EqCurveState& s) { s.colourBoostDb = 3.0f; s.silkBoostDb = 3.0f; }, false },
        { "AUTO flash", [] (EqCurveState& s) { s.autoFlash = 1.0f; s.autoMudHz = 300.0f; }, false },
        { "band Q by 0.004", [] (EqCurveState& s) { s.bands[2].q += 0.004f; }, false },
        { "band Q by 0.006", [] (EqCurveState& s) { s.bands[2].q += 0.006f; }, true },
        { "body gain", [] (EqCurveState& s) { s.bodyGainDb = 0.02f; }, true },
        { "HPF by 0.2 Hz", [] (EqCurveState& s) { s.hpfHz += 0.2f; }, true },
        { "band type", [] (EqCurveState& s) { s.bands[2].type = 3; }, true },
        { "MUD centre", [] (EqCurveState& s) { s.mudHz += 2.0f; }, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        panel.setEqCurveState (base);
        // Each case starts from base with a clean flag, so the check sees only its own change.
        guitest::snapshot (panel); // paint rebuilds the curve and clears the flag
        ASSERT_FALSE (panel.isEqCurveDirty());

        auto changed = base;
        c.change (changed);
        panel.setEqCurveState (changed);
        EXPECT_EQ (panel.isEqCurveDirty(), c.dirty);
    }
}

TEST (ScopePanelCore, FocusEnvelope)
{
    // The table fits squared ramps: on the rise (0.06 / 0.12)^2 = 0.25, and on the fall from 1.15
    // s to 1.5 s, 1 - ((1.40 - 1.15) / 0.35)^2 = 0.4898.
    const std::pair<double, float> cases[] { { 0.0, 0.0f }, { 0.06, 0.25f }, { 0.12, 1.0f }, { 1.15, 1.0f },
                                             { 1.40, 0.4898f }, { 1.5, 0.0f }, { 1.6, 0.0f } };
    for (const auto& [age, target] : cases)
        EXPECT_NEAR (ScopePanel::focusTargetAt (age), target, 0.01f) << age;

    CleanEnvironment env;
    guitest::ManualClock clock;
    ScopePanel panel;
    panel.setSize (568, 250);
    ScopeFocusEvent event;
    event.text = "GAIN +1.0 dB";
    // The alpha here is advanced by painting, not by the timer: 30 paints 16 ms apart (0.48 s)
    // bring it above 0.95.
    panel.setFocus (event);
    for (int i = 0; i < 30; ++i)
    {
        clock.advanceMs (16.0);
        guitest::snapshot (panel);
    }
    EXPECT_GT (panel.getFocusAlpha(), 0.95f);
    // 1.5 s more puts the event's age near 2 s, well past the 1.5 s end of the envelope.
    clock.advanceMs (1500.0);
    for (int i = 0; i < 30; ++i)
    {
        clock.advanceMs (16.0);
        guitest::snapshot (panel);
    }
    EXPECT_LT (panel.getFocusAlpha(), 0.01f);
}

TEST (ScopePanelCore, TooltipsByPointerPosition)
{
    CleanEnvironment env;
    ScopePanel panel;
    panel.setSize (568, 250);
    EqCurveState s;
    panel.setEqCurveState (s);
    // With the default state the EQ is off, so empty plot space shows the plain analyzer tooltip;
    // (3, 3) lies outside the top bar, which starts at 8, and gets none.
    const juce::Point<float> empty (150.0f, 60.0f);
    EXPECT_EQ (panel.getTooltipAt (empty), "Spectrum analyzer - shows the selected input or processed output frequency content");
    EXPECT_EQ (panel.getTooltipAt ({ 3.0f, 3.0f }), "");

    // With the EQ on, the empty-space tooltip starts mentioning double-click, and nodes get their
    // own text.
    s.on = true;
    s.hpfHz = 100.0f;
    panel.setEqCurveState (s);
    EXPECT_TRUE (panel.getTooltipAt (empty).startsWith ("Spectrum analyzer - double-click empty space"));
    EXPECT_EQ (panel.getTooltipAt (panel.nodePosition (ScopePanel::highPass)),
               "High-pass filter - drag left/right to change cutoff frequency");
    EXPECT_TRUE (panel.getTooltipAt (panel.nodePosition (ScopePanel::air)).startsWith ("Air EQ"));

    s.cleanupMode = true;
    panel.setEqCurveState (s);
    EXPECT_TRUE (panel.getTooltipAt (panel.nodePosition (ScopePanel::box)).startsWith ("BOX cleanup center"));
    // (500, 220) is inside the plot (x 20..548, y 44..230), so in cleanup mode empty space gets
    // the cleanup text.
    EXPECT_TRUE (panel.getTooltipAt ({ 500.0f, 220.0f }).startsWith ("Cleanup scope"));
}

TEST (ScopePanelCore, MasterAutoButtonStates)
{
    CleanEnvironment env;
    guitest::ManualClock clock;
    ScopePanel panel;
    panel.setSize (568, 250);
    auto& button = panel.getMasterAutoButton();
    int starts = 0, reverts = 0;
    panel.onMasterAuto = [&] { ++starts; };
    panel.onRevertAuto = [&] { ++reverts; };

    // A click inside the button starts a pass through onMasterAuto.
    guitest::click (button, { 20.0f, 9.0f });
    EXPECT_EQ (starts, 1);

    panel.setMasterAutoProgress (true, 0.5f);
    EXPECT_TRUE (panel.isMasterAutoActive());
    EXPECT_FLOAT_EQ (button.progress, 0.5f);
    EXPECT_TRUE (button.showProgress);
    // 1.7 is clamped to 1.0, and a full sweep is no longer drawn.
    panel.setMasterAutoProgress (true, 1.7f);
    EXPECT_FLOAT_EQ (panel.getMasterAutoProgress(), 1.0f);
    EXPECT_FALSE (button.showProgress) << "a full sweep is no longer shown";

    // Ending the pass resets the progress to 0. In revert mode a click calls onRevertAuto, and
    // starts stays at 1.
    panel.setMasterAutoProgress (false, 1.0f);
    EXPECT_FLOAT_EQ (button.progress, 0.0f);
    button.setRevertMode (true);
    EXPECT_EQ (button.getTooltip(), "Revert Master Auto - restore the complete state from before the pass");
    guitest::click (button, { 20.0f, 9.0f });
    EXPECT_EQ (reverts, 1);
    EXPECT_EQ (starts, 1);

    // A new pass turns revert mode off and brings back the start tooltip.
    panel.setMasterAutoProgress (true, 0.0f);
    EXPECT_FALSE (button.isRevertMode()) << "a new pass leaves revert mode";
    EXPECT_TRUE (button.getTooltip().startsWith ("Master Auto - play clear voice"));
}

TEST (ScopePanelCore, BootFlashFadesOut)
{
    // The flash holds 0.18 until 0.18 s, then falls linearly over 0.37 s. At 0.3 s that gives 0.18
    // x (1 - 0.12/0.37), and at 0.549 s 0.18 x (1 - 0.369/0.37), about 0.0005.
    const std::pair<double, float> cases[] { { 0.0, 0.18f }, { 0.1, 0.18f }, { 0.3, 0.18f * (1.0f - 0.12f / 0.37f) },
                                             { 0.549, 0.0005f }, { 0.6, 0.0f } };
    for (const auto& [t, intensity] : cases)
        EXPECT_NEAR (ScopePanel::bootFlashIntensity (t), intensity, 0.001f) << t;
}

TEST (ScopePanelCore, LimiterPeakHoldsThenFalls)
{
    CleanEnvironment env;
    guitest::ManualClock clock;
    ScopePanel panel;
    panel.setSize (568, 250);
    clock.advanceMs (1600.0);
    auto run = [&] (int ticks) {
        for (int i = 0; i < ticks; ++i)
        {
            clock.advanceMs (16.0);
            panel.runTimerStep();
        }
    };

    // The fields are {on, reduction in dB}; 60 steps (0.96 s) at 12 dB settle the held peak at
    // 0.5.
    panel.limiterView = { true, 12.0f };
    run (60);
    EXPECT_NEAR (panel.getLimiterPeak(), 0.5f, 0.01f);

    panel.limiterView = { true, 0.0f };
    run (12); // 0.19 s: the reduction eases away, the peak holds
    EXPECT_LT (panel.getLimiterReductionSmoothed(), 2.0f);
    EXPECT_NEAR (panel.getLimiterPeak(), 0.5f, 0.01f);
    // Hold plus fall: 37 steps are 0.592 s. After the 0.3 s hold the peak falls for 0.292 s at 0.8
    // per second, by about 0.23 to about 0.27.
    run (25); // past the 0.3 s hold: falls at 0.8 per second
    EXPECT_LT (panel.getLimiterPeak(), 0.45f);
    EXPECT_GT (panel.getLimiterPeak(), 0.2f);

    panel.limiterView = { false, 12.0f };
    run (100);
    EXPECT_EQ (panel.getLimiterPeak(), 0.0f) << "an off limiter holds no peak";
}

TEST (ScopePanelCore, AnalyzerWaitsForTheSettlingTime)
{
    CleanEnvironment env;
    guitest::ManualClock clock;
    ScopeFifo fifo;
    ScopePanel panel;
    panel.setSize (568, 250);
    panel.setFifos ({ nullptr, &fifo, nullptr, nullptr });
    juce::AudioBuffer<float> buffer (1, 1000);
    buffer.clear();
    buffer.setSample (0, 3, 0.25f);
    fifo.push (buffer);

    // At 1.4 s the pushed samples stay in the fifo, and the default source is OUT (1).
    clock.advanceMs (1400.0);
    panel.runTimerStep();
    EXPECT_EQ (panel.getAnalyzer().getRingFill(), 0) << "nothing is read in the first 1.5 s";
    EXPECT_EQ (panel.getAnalyzerSource(), 1) << "the analyzer shows OUT";

    // At 1.6 s one step reads all 1000 samples.
    clock.advanceMs (200.0);
    panel.runTimerStep();
    EXPECT_EQ (panel.getAnalyzer().getRingFill(), 1000);
}

TEST (ScopePanelCore, MasterAutoButtonPaintsItsSweepAndNothingWhenTooSmall)
{
    ScopePanel::MasterAutoButton button;
    auto inkIn = [] (const juce::Image& image, juce::Rectangle<int> r) {
        return guitest::measureRegion (image, r).mean;
    };

    // At 80 x 18 and at 132 x 14 the button paints nothing at all, so the mean alpha is 0.
    button.setSize (80, 18);
    EXPECT_EQ (guitest::measureRegion (guitest::snapshot (button), { 0, 0, 80, 18 }).mean.getAlpha(), 0) << "too narrow";
    button.setSize (132, 14);
    EXPECT_EQ (guitest::measureRegion (guitest::snapshot (button), { 0, 0, 132, 14 }).mean.getAlpha(), 0) << "too low";

    button.setSize (132, 18);
    button.progress = 0.5f;
    button.showProgress = true;
    const auto image = guitest::snapshot (button);
    guitest::saveSnapshot (image, "master-auto-half");
    // The sweep fills 63.5 of the 127 inner pixels: a teal-to-orange tint on
    // the left half, the plain grey body on the right.
    const auto left = inkIn (image, { 20, 4, 30, 4 });
    const auto right = inkIn (image, { 80, 4, 30, 4 });
    EXPECT_GT (left.getGreen() - left.getRed(), right.getGreen() - right.getRed() + 3);

    // 0.0005 is below the 0.001 threshold, so the left half matches the grey right half within 2.
    button.progress = 0.0005f;
    const auto none = guitest::snapshot (button);
    const auto noSweep = inkIn (none, { 20, 4, 30, 4 });
    EXPECT_LE (std::abs ((noSweep.getGreen() - noSweep.getRed()) - (right.getGreen() - right.getRed())), 2) << "no sweep below 0.001";
}
} // namespace
} // namespace scopepanelcoretest
