#include "gui/foundation/DesktopPointer.h"
#include "gui/scope/ScopePanelButtons.h"
#include "gui/scope/ScopeProcessorLink.h"
#include "gui/support/GuiTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace scopepanelpainttest
{
namespace
{
const juce::Colour teal { 0xff00a896 };
const juce::Colour orange { 0xfff08530 };

// A settled scope on a real processor at 48 kHz, showing a 1 kHz sine.
struct PaintRig
{
    guitest::ManualClock clock;
    guitest::GuiFixture fixture;
    ScopePanel panel;

    PaintRig()
    {
        fixture.processor.prepareToPlay (48000.0, 512);
        panel.setSize (568, 250);
        panel.setLookAndFeel (&fixture.lookAndFeel);
        connectScopeToProcessor (panel, fixture.processor);
        clock.advanceMs (1600.0);
    }
    ~PaintRig() { panel.setLookAndFeel (nullptr); }

    void feedSine (float hz, int ticks)
    {
        juce::AudioBuffer<float> buffer (1, 768);
        for (int t = 0; t < ticks; ++t)
        {
            for (int n = 0; n < 768; ++n, phase += juce::MathConstants<double>::twoPi * hz / 48000.0)
                buffer.setSample (0, n, 0.5f * (float) std::sin (phase));
            auto& fifo = panel.getAnalyzerSource() == 0 ? fixture.processor.getScopeFifoIn() : fixture.processor.getScopeFifoOut();
            fifo.push (buffer);
            if (t >= 5)
            {
                clock.advanceMs (16.0);
                panel.runTimerStep();
            }
        }
    }

    juce::Image shot (const juce::String& name)
    {
        auto image = guitest::snapshot (panel);
        guitest::saveSnapshot (image, name);
        return image;
    }

    double phase = 0.0;
};

float columnOf (float hz) { return 20.0f + std::log10 (hz / 20.0f) / 3.0f * 527.0f; }

TEST (ScopePanelPaint, ScreenGridLabelsAndTrace)
{
    PaintRig rig;
    rig.feedSine (1000.0f, 80);
    const auto image = rig.shot ("scope-out");

    // The card is light grey, the glass dark.
    EXPECT_GT (guitest::measureRegion (image, { 2, 240, 60, 6 }).mean.getPerceivedBrightness(), 0.6f);
    const auto glass = guitest::measureRegion (image, { 380, 60, 40, 30 });
    EXPECT_LT (glass.mean.getPerceivedBrightness(), 0.2f);

    // The major 100 Hz grid line is an orange tint on the glass (OUT); the
    // column beside it is not.
    const auto line = image.getPixelAt ((int) std::round (columnOf (100.0f)), 120);
    const auto beside = image.getPixelAt ((int) std::round (columnOf (100.0f)) + 4, 120);
    EXPECT_GT (line.getRed() - line.getBlue(), beside.getRed() - beside.getBlue());

    // Frequency labels along the bottom and dB labels at the left: orange ink.
    const auto labels = guitest::measureRegion (image, { (int) columnOf (1000.0f) - 12, 206, 24, 14 });
    EXPECT_GT (labels.lightest.getRed(), 200);
    EXPECT_GT (labels.lightest.getRed(), labels.lightest.getBlue() + 60);
    EXPECT_GT (guitest::fractionAway (image, { 30, 48, 30, 14 }, glass.mean, 40), 0.03) << "the 0 dB label";

    // The trace: bright orange above the 1 kHz bump, dark glass well above it.
    const auto x = (int) columnOf (900.0f);
    const auto traceColumn = guitest::measureRegion (image, { x - 2, 60, 5, 160 });
    EXPECT_GT (traceColumn.lightest.getRed(), 180);
    EXPECT_LT (guitest::measureRegion (image, { x - 2, 50, 5, 10 }).lightest.getPerceivedBrightness(), 0.4f);
}

TEST (ScopePanelPaint, InputSourceRepaintsInTeal)
{
    PaintRig rig;
    guitest::click (rig.panel.getInPill(), { 5.0f, 5.0f });
    rig.feedSine (1000.0f, 80);
    const auto image = rig.shot ("scope-in");

    const auto labels = guitest::measureRegion (image, { (int) columnOf (1000.0f) - 12, 206, 24, 14 });
    EXPECT_GT (labels.lightest.getGreen(), labels.lightest.getRed() + 40) << "teal labels";
    const auto traceColumn = guitest::measureRegion (image, { (int) columnOf (900.0f) - 2, 60, 5, 160 });
    EXPECT_GT (traceColumn.lightest.getGreen(), traceColumn.lightest.getRed());

    // The pills: IN lit teal, OUT grey.
    const auto in = guitest::measureRegion (image, { 18, 13, 30, 14 });
    const auto out = guitest::measureRegion (image, { 62, 13, 30, 14 });
    EXPECT_GT (in.mean.getGreen(), in.mean.getRed() + 30);
    EXPECT_LT (guitest::colourDistance (out.mean.withAlpha (1.0f), out.mean.withAlpha (1.0f).withSaturation (0.0f)), 30);
}

float gainRow (float db) { return 44.0f + 186.0f - (db + 18.0f) / 36.0f * 186.0f; }

bool isBluish (juce::Colour c) { return c.getBlue() > c.getRed() + 40; }
bool isYellowish (juce::Colour c) { return c.getRed() > c.getBlue() + 60 && c.getGreen() > c.getBlue() + 30; }

double fractionWhere (const juce::Image& image, juce::Rectangle<int> r, std::function<bool (juce::Colour)> test)
{
    int count = 0;
    for (int y = r.getY(); y < r.getBottom(); ++y)
        for (int x = r.getX(); x < r.getRight(); ++x)
            count += test (image.getPixelAt (x, y)) ? 1 : 0;
    return (double) count / (double) (r.getWidth() * r.getHeight());
}

TEST (ScopePanelPaint, EqCurveFilterCurveAndNodes)
{
    PaintRig rig;
    EqCurveState s;
    s.on = true;
    s.hpfHz = 100.0f;
    s.bodyGainDb = 6.0f;
    s.bands[0] = { true, 2000.0f, 8.0f, 1.0f, 0 };
    s.bands[1] = { true, 6000.0f, 0.3f, 1.0f, 0 };
    rig.panel.setEqCurveState (s);
    const auto image = rig.shot ("scope-eq");

    // The EQ curve peaks over the band at +8 dB (amber ink there).
    const auto bandX = (int) columnOf (2000.0f);
    EXPECT_GT (fractionWhere (image, { bandX + 10, (int) gainRow (7.5f) - 4, 6, 8 }, isYellowish), 0.1);
    // The band node is blue and the Body node amber, each where its gain puts it.
    EXPECT_GT (fractionWhere (image, { bandX - 3, (int) gainRow (8.0f) - 3, 6, 6 }, isBluish), 0.3);
    EXPECT_GT (fractionWhere (image, { (int) columnOf (105.0f) - 3, (int) gainRow (6.0f) - 3, 6, 6 }, isYellowish), 0.3);
    // A band that is on but flat draws no node: the plot stays dark there.
    EXPECT_LT (guitest::measureRegion (image, { (int) columnOf (6000.0f) - 2, (int) gainRow (0.3f) - 8, 4, 4 }).lightest.getPerceivedBrightness(), 0.4f);
    // The high-pass node glows blue at its -3 dB corner.
    EXPECT_GT (fractionWhere (image, { (int) columnOf (100.0f) - 3, (int) gainRow (-3.0f) - 3, 6, 6 }, isBluish), 0.3);
    // The EQ scale's "+12" label is drawn in orange.
    const auto label = guitest::measureRegion (image, { 30, (int) gainRow (12.0f) - 8, 30, 16 });
    EXPECT_GT (label.lightest.getRed(), label.lightest.getBlue() + 60);

    // Dragging the band shows its read-out card: a dark box with light text
    // up and to the right of the node.
    const auto node = rig.panel.nodePosition ((ScopePanel::DraggedNode) (ScopePanel::band1));
    rig.panel.mouseDown (guitest::mouseEventAt (rig.panel, node, juce::ModifierKeys::leftButtonModifier));
    const auto dragging = rig.shot ("scope-eq-drag");
    const auto card = guitest::measureRegion (dragging, { (int) node.x + 18, (int) node.y - 50, 60, 30 });
    EXPECT_LT (card.darkest.getPerceivedBrightness(), 0.2f);
    EXPECT_GT (card.lightest.getPerceivedBrightness(), 0.8f);
    rig.panel.mouseUp (guitest::mouseEventAt (rig.panel, node));
}

// The screen surface and the EQ layer are cached between paints: a change of
// what they show must reach the next paint of the same panel.
TEST (ScopePanelPaint, CachedLayersFollowTheirInputs)
{
    PaintRig rig;
    EqCurveState s;
    s.on = true;
    s.bands[0] = { true, 2000.0f, 8.0f, 1.0f, 0 };
    rig.panel.setEqCurveState (s);
    const auto bandX = (int) columnOf (2000.0f);
    const juce::Rectangle<int> up { bandX - 3, (int) gainRow (8.0f) - 3, 6, 6 }, down { bandX - 3, (int) gainRow (-8.0f) - 3, 6, 6 };

    const auto first = rig.shot ("scope-cache-up");
    EXPECT_GT (fractionWhere (first, up, isBluish), 0.3);
    EXPECT_LT (fractionWhere (first, down, isBluish), 0.05);

    s.bands[0].gainDb = -8.0f;
    rig.panel.setEqCurveState (s);
    const auto second = rig.shot ("scope-cache-down");
    EXPECT_LT (fractionWhere (second, up, isBluish), 0.05) << "the node left its old place";
    EXPECT_GT (fractionWhere (second, down, isBluish), 0.3);

    // The labels of the surface: orange dB labels on the EQ scale, teal
    // frequency labels after the switch to IN, without a new panel.
    const juce::Rectangle<int> frequencyLabel { (int) columnOf (1000.0f) - 12, 206, 24, 14 };
    EXPECT_GT (guitest::measureRegion (second, frequencyLabel).lightest.getRed(),
               guitest::measureRegion (second, frequencyLabel).lightest.getGreen() + 40);
    guitest::click (rig.panel.getInPill(), { 5.0f, 5.0f });
    const auto third = rig.shot ("scope-cache-in");
    const auto inLabel = guitest::measureRegion (third, frequencyLabel).lightest;
    EXPECT_GT (inLabel.getGreen(), inLabel.getRed() + 40);

    // The EQ off: the EQ scale's "+12" gives way to the analyzer's "-20" row.
    s.on = false;
    rig.panel.setEqCurveState (s);
    const auto fourth = rig.shot ("scope-cache-eq-off");
    EXPECT_LT (fractionWhere (fourth, down, isBluish), 0.05) << "no EQ node with the EQ off";
}

TEST (ScopePanelPaint, LimiterBarGrowsWithReduction)
{
    PaintRig rig;
    rig.panel.limiterView = { true, 6.0f };
    rig.panel.lastSectionId = 7; // the Output card was touched: its layer at full emphasis
    rig.panel.lastSectionTime = rig.clock.getMs() * 0.001;
    for (int i = 0; i < 60; ++i)
    {
        rig.clock.advanceMs (16.0);
        rig.panel.runTimerStep();
    }
    ASSERT_NEAR (rig.panel.getLimiterReductionSmoothed(), 6.0f, 0.05f);
    const auto image = rig.shot ("scope-limiter");

    // The bar (inner x 533..539) fills its lowest quarter in orange-red.
    const auto innerTop = 44 + 18 + 3, innerBottom = 44 + 186 - 16 - 3;
    const auto quarter = innerBottom - (innerBottom - innerTop) / 4;
    const auto fill = guitest::measureRegion (image, { 534, quarter + 6, 4, innerBottom - quarter - 10 });
    EXPECT_GT (fill.mean.getRed(), fill.mean.getBlue() + 80);
    const auto empty = guitest::measureRegion (image, { 534, innerTop + 20, 4, 40 });
    EXPECT_LT (empty.mean.getRed(), 60);
    // "LIM" over the bar.
    EXPECT_GT (guitest::measureRegion (image, { 523, 48, 24, 12 }).lightest.getPerceivedBrightness(), 0.4f);

    rig.panel.limiterView = { false, 6.0f };
    for (int i = 0; i < 120; ++i)
    {
        rig.clock.advanceMs (16.0);
        rig.panel.runTimerStep();
    }
    const auto off = rig.shot ("scope-limiter-off");
    EXPECT_LT (guitest::measureRegion (off, { 534, quarter + 6, 4, innerBottom - quarter - 10 }).mean.getRed(), 60);
}

TEST (ScopePanelPaint, MasterAutoOverlayAndRevertButton)
{
    PaintRig rig;
    const auto before = rig.shot ("scope-before-auto");
    rig.panel.setMasterAutoProgress (true, 0.5f);
    rig.clock.advanceMs (500.0);
    const auto during = rig.shot ("scope-master-auto");

    // The screen dims, the AUTO wordmark glows teal in the middle.
    const auto corner = juce::Rectangle<int> (30, 190, 60, 30);
    EXPECT_LT (guitest::measureRegion (during, corner).mean.getPerceivedBrightness(),
               guitest::measureRegion (before, corner).mean.getPerceivedBrightness());
    const auto word = guitest::measureRegion (during, { 200, 70, 170, 70 });
    EXPECT_GT (word.lightest.getGreen(), 90);
    EXPECT_GT (word.lightest.getGreen(), word.lightest.getRed() + 30);
    // The button shows the sweep: teal-tinted on its left half.
    const auto button = guitest::measureRegion (during, { 224, 14, 50, 10 });
    EXPECT_GT (button.mean.getGreen(), button.mean.getRed());

    rig.panel.setMasterAutoProgress (false, 1.0f);
    rig.panel.getMasterAutoButton().setRevertMode (true);
    const auto revert = rig.shot ("scope-revert");
    const auto revertButton = guitest::measureRegion (revert, { 224, 14, 120, 10 });
    const auto idleButton = guitest::measureRegion (before, { 224, 14, 120, 10 });
    EXPECT_GT (revertButton.mean.getRed() - revertButton.mean.getBlue(), idleButton.mean.getRed() - idleButton.mean.getBlue() + 4)
        << "an orange tint in revert mode";
    EXPECT_NEAR (guitest::measureRegion (revert, corner).mean.getPerceivedBrightness(),
                 guitest::measureRegion (before, corner).mean.getPerceivedBrightness(), 0.02f) << "the overlay is gone";
}

TEST (ScopePanelPaint, CursorReadoutFollowsThePointer)
{
    PaintRig rig;
    rig.feedSine (1000.0f, 80);
    // The pointer's events reach the panel through its own window, at a
    // place of this process's own on the display the tests share.
    DesktopPointer pointer (rig.panel);
    const juce::Point<int> inside (20 + 527 / 2, 120);
    pointer.moveTo (inside.toFloat());

    // Painted while the card fades in, too: a picture kept of its body must
    // follow the fade.
    for (int i = 0; i < 20; ++i)
    {
        rig.clock.advanceMs (16.0);
        rig.panel.runTimerStep();
        if (i == 2)
            rig.shot ("scope-cursor-fading");
    }
    EXPECT_GT (rig.panel.getHoverFade(), 0.9f);
    const auto image = rig.shot ("scope-cursor");

    // The crosshair: a bright accent column from the plot's top to bottom,
    // brighter than its neighbours; the card beside the pointer.
    const auto line = guitest::measureRegion (image, { inside.x, 150, 1, 50 });
    const auto beside = guitest::measureRegion (image, { inside.x + 6, 150, 1, 50 });
    EXPECT_GT (line.mean.getRed(), beside.mean.getRed() + 40);
    const auto card = guitest::measureRegion (image, { inside.x + 20, inside.y - 64, 60, 24 });
    EXPECT_GT (card.lightest.getPerceivedBrightness(), 0.8f);

    // Dragging a node hides the cursor read-out.
    EqCurveState s;
    s.hpfHz = 300.0f;
    rig.panel.setEqCurveState (s);
    const auto corner = rig.panel.nodePosition (ScopePanel::highPass);
    rig.panel.mouseDown (guitest::mouseEventAt (rig.panel, corner, juce::ModifierKeys::leftButtonModifier));
    const auto dragging = rig.shot ("scope-cursor-drag");
    EXPECT_LT (guitest::measureRegion (dragging, { inside.x, 150, 1, 50 }).mean.getRed(), line.mean.getRed() - 40);
    rig.panel.mouseUp (guitest::mouseEventAt (rig.panel, corner));
}

TEST (ScopePanelPaint, FilterViewWithTheEqOff)
{
    struct Case
    {
        const char* name;
        float hpf, lpf;
        bool hpNode, lpNode;
    };
    for (const auto& c : { Case { "filters at their ends: nothing", 20.0f, 20000.0f, false, false },
                           Case { "high-pass at 21.5 Hz", 21.5f, 20000.0f, true, false },
                           Case { "both", 200.0f, 4000.0f, true, true } })
    {
        SCOPED_TRACE (c.name);
        PaintRig rig;
        EqCurveState s;
        s.hpfHz = c.hpf;
        s.lpfHz = c.lpf;
        rig.panel.setEqCurveState (s);
        const auto image = rig.shot (juce::String ("scope-filter-") + juce::String (c.hpf, 1));

        // Nodes on the -3 dB row of the -18..+18 scale: blue for the high-pass, coral for the low-pass.
        const juce::Rectangle<int> hp ((int) columnOf (c.hpf) - 3, (int) gainRow (-3.0f) - 3, 6, 6);
        const juce::Rectangle<int> lp ((int) columnOf (c.lpf) - 3, (int) gainRow (-3.0f) - 3, 6, 6);
        EXPECT_EQ (fractionWhere (image, hp, isBluish) > 0.3, c.hpNode);
        const auto coral = [] (juce::Colour col) { return col.getRed() > 180 && col.getRed() > col.getBlue() + 40 && col.getGreen() > 80; };
        EXPECT_EQ (fractionWhere (image, lp, coral) > 0.3, c.lpNode);
        // The curve runs along 0 dB between the corners; with no filter there is none.
        const auto curve = guitest::measureRegion (image, { (int) columnOf (1000.0f) - 3, (int) gainRow (0.0f) - 3, 6, 6 });
        EXPECT_EQ (curve.lightest.getPerceivedBrightness() > 0.4f, c.hpNode || c.lpNode);
    }
}

TEST (ScopePanelPaint, CleanupNodesAndAutoMarkers)
{
    PaintRig rig;
    EqCurveState s;
    s.on = true;
    s.cleanupMode = true;
    s.mudAmount = 0.6f;
    s.boxAmount = 0.3f;
    s.autoFlash = 1.0f;
    s.autoMudHz = 30.0f;
    s.autoBoxHz = 800.0f;
    rig.panel.setEqCurveState (s);
    const auto image = rig.shot ("scope-cleanup");

    // The MUD disc: dark, ringed in orange; the BOX disc ringed in teal.
    const auto mud = rig.panel.nodePosition (ScopePanel::mud);
    const auto box = rig.panel.nodePosition (ScopePanel::box);
    EXPECT_LT (image.getPixelAt ((int) mud.x + 8, (int) mud.y + 8).getPerceivedBrightness(), 0.25f);
    const auto mudRim = guitest::measureRegion (image, { (int) mud.x + 17, (int) mud.y - 2, 3, 4 });
    EXPECT_GT (mudRim.lightest.getRed(), mudRim.lightest.getBlue() + 80);
    const auto boxRim = guitest::measureRegion (image, { (int) box.x + 17, (int) box.y - 2, 3, 4 });
    EXPECT_GT (boxRim.lightest.getGreen(), boxRim.lightest.getRed() + 40);

    // The AUTO chip at 30 Hz is pulled inside the plot's left edge; its text is cyan.
    const auto chip = guitest::measureRegion (image, { 22, 50, 48, 16 });
    EXPECT_GT (chip.lightest.getBlue(), 180);
    EXPECT_GT (chip.lightest.getGreen(), chip.lightest.getRed() + 40);

    s.autoFlash = 0.01f;
    rig.panel.setEqCurveState (s);
    const auto faded = rig.shot ("scope-cleanup-faded");
    EXPECT_LT (guitest::measureRegion (faded, { 22, 50, 48, 16 }).lightest.getBlue(), 150) << "no markers at 0.01";
}

TEST (ScopePanelPaint, ColourOverlayNeedsARealBoost)
{
    for (const auto boost : { 0.04f, 5.8f })
    {
        SCOPED_TRACE (boost);
        PaintRig rig;
        EqCurveState s;
        s.on = true;
        s.colourMode = true;
        s.colourBoostDb = boost;
        s.silkBoostDb = boost;
        rig.panel.setEqCurveState (s);
        rig.panel.lastSectionId = 3; // the EQ card was just touched: its layer at full strength
        rig.panel.lastSectionTime = rig.clock.getMs() * 0.001;
        for (int i = 0; i < 40; ++i)
        {
            rig.clock.advanceMs (16.0);
            rig.panel.runTimerStep();
        }
        const auto image = rig.shot ("scope-colour");
        // At 16 kHz the silk shelf lifts the overlay to about +4.6 dB: warm glow there.
        const auto region = juce::Rectangle<int> ((int) columnOf (16000.0f) - 10, (int) gainRow (4.6f) - 8, 20, 16);
        const auto warm = [] (juce::Colour c) { return c.getRed() > 110 && c.getRed() > c.getBlue() + 50; };
        EXPECT_EQ (fractionWhere (image, region, warm) > 0.08, boost > 1.0f) << fractionWhere (image, region, warm);
    }
}

TEST (ScopePanelPaint, AxisEndsAtTheRatesNyquist)
{
    PaintRig rig;
    rig.panel.setSampleRate (32000.0);
    const auto image = rig.shot ("scope-32k");
    // No "20k" label: the bottom right corner of the plot carries no label ink
    // (the 5k label is further left).
    const auto glass = guitest::measureRegion (image, { 380, 60, 40, 30 }).mean;
    EXPECT_LT (guitest::fractionAway (image, { 500, 212, 44, 14 }, glass, 60), 0.01);

    rig.panel.setSampleRate (48000.0);
    const auto full = rig.shot ("scope-48k");
    EXPECT_GT (guitest::fractionAway (full, { 500, 212, 44, 14 }, glass, 60), 0.03);
}
} // namespace
} // namespace scopepanelpainttest
