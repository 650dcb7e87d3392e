#include "gui/scope/ScopePanel.h"
#include "gui/scope/ScopeProcessorLink.h"
#include "gui/support/GuiTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace scopesectionlayerspainttest
{
// The section layers and the focus read-out as the screen shows them: a
// settled 568 x 250 scope (plot 20, 44, 528 x 186) on a real processor.

namespace
{
constexpr int plotX = 20, plotY = 44, plotW = 528, plotH = 186;

struct LayerRig
{
    guitest::ManualClock clock;
    guitest::GuiFixture fixture;
    ScopePanel panel;

    LayerRig()
    {
        fixture.processor.prepareToPlay (48000.0, 512);
        panel.setSize (568, 250);
        panel.setLookAndFeel (&fixture.lookAndFeel);
        connectScopeToProcessor (panel, fixture.processor);
        clock.advanceMs (1600.0);
    }
    ~LayerRig() { panel.setLookAndFeel (nullptr); }

    // The card of this section was touched just now: its layer at full emphasis.
    void touchSection (int section)
    {
        panel.lastSectionId = section;
        panel.lastSectionTime = clock.getMs() * 0.001;
    }

    void ticks (int n)
    {
        for (int i = 0; i < n; ++i)
        {
            clock.advanceMs (16.0);
            panel.runTimerStep();
        }
    }

    juce::Image shot (const juce::String& name)
    {
        auto image = guitest::snapshot (panel);
        guitest::saveSnapshot (image, name);
        return image;
    }

    // Paints every 40 ms for the given time, as the screen repaints.
    juce::Image paintFor (double ms, const juce::String& name)
    {
        juce::Image image;
        for (double t = 0.0; t < ms; t += 40.0)
        {
            clock.advanceMs (40.0);
            image = guitest::snapshot (panel);
        }
        guitest::saveSnapshot (image, name);
        return image;
    }
};

int columnOf (float hz) { return plotX + (int) std::lround ((plotW - 1) * std::log10 (hz / 20.0f) / 3.0f); }

bool isOrange (juce::Colour c) { return c.getRed() > c.getBlue() + 60 && c.getRed() > c.getGreen(); }
bool isTeal (juce::Colour c) { return c.getGreen() > c.getRed() + 50 && c.getBlue() > c.getRed() + 40; }

double fractionWhere (const juce::Image& image, juce::Rectangle<int> r, const std::function<bool (juce::Colour)>& test)
{
    int count = 0;
    for (int y = r.getY(); y < r.getBottom(); ++y)
        for (int x = r.getX(); x < r.getRight(); ++x)
            count += test (image.getPixelAt (x, y)) ? 1 : 0;
    return (double) count / (double) (r.getWidth() * r.getHeight());
}

ScopeTelemetry cleanRecord (int tool)
{
    ScopeTelemetry t;
    t.view = tool;
    t.cleanOn = true;
    return t;
}

//==============================================================================
TEST (ScopeSectionLayers, GateOpenMeterTurnsGreenAboveNinetyPercent)
{
    struct Case
    {
        float gain;
        bool green;
    };
    for (const auto c : { Case { 0.95f, true }, Case { 0.9f, false } })
    {
        LayerRig rig;
        rig.touchSection (1);
        auto t = cleanRecord (1);
        t.gateThresholdDb = -40.0f;
        t.gateGain = c.gain;
        rig.panel.pushTelemetry (t);
        rig.ticks (80);
        const auto image = rig.shot ("scope-clean-gate-" + juce::String (c.gain, 2));

        // The meter track (28..34) fills from the bottom of its 162 px.
        const auto meter = guitest::measureRegion (image, { 29, 180, 4, 30 }).mean;
        EXPECT_GT (meter.getGreen(), 120) << c.gain;
        if (c.green)
            EXPECT_GT (meter.getRed(), 45) << "0xff4ade80";
        else
            EXPECT_LT (meter.getRed(), 25) << "teal";

        // The threshold line at -40 dB: halfway between y + 12 and bottom - 12.
        EXPECT_GT (fractionWhere (image, { 200, 136, 100, 3 }, isTeal), 0.5);
        EXPECT_LT (fractionWhere (image, { 200, 110, 100, 3 }, isTeal), 0.05);
    }
}

TEST (ScopeSectionLayers, ReductionToolHistoryWorkMeterAndPostOnly)
{
    LayerRig rig;
    rig.touchSection (1);
    auto t = cleanRecord (3);
    t.denoiseReduction = -12.0f;
    rig.panel.pushTelemetry (t);
    rig.ticks (300);
    const auto image = rig.shot ("scope-clean-denoise");

    // The WORK meter (534..542, 58..220) fills its lower half; the upper
    // half stays dark.
    const auto right = plotX + plotW;
    EXPECT_GT (fractionWhere (image, { right - 12, 150, 4, 60 }, isTeal), 0.8);
    EXPECT_LT (fractionWhere (image, { right - 12, 70, 4, 50 }, isTeal), 0.05);
    // The history sits at -12 dB (mid-height) and ends in a bright dot.
    EXPECT_GT (fractionWhere (image, { 200, plotY + plotH / 2 - 1, 100, 3 }, isTeal), 0.6);
    EXPECT_GT (guitest::measureRegion (image, { right - 21, plotY + plotH / 2 - 1, 2, 2 }).lightest.getPerceivedBrightness(), 0.6f);
    // Below the curve the glass stays dark.
    EXPECT_LT (guitest::measureRegion (image, { 200, 190, 100, 20 }).mean.getPerceivedBrightness(), 0.2f);

    // POST ONLY is written across the plot's middle when flagged.
    const auto middle = juce::Rectangle<int> (plotX + plotW / 2 - 30, plotY + plotH / 2 - 20, 60, 14);
    const auto before = guitest::measureRegion (image, middle).lightest.getPerceivedBrightness();
    t.postOnlyNotice = true;
    rig.panel.pushTelemetry (t);
    rig.ticks (1);
    const auto flagged = rig.shot ("scope-clean-post-only");
    EXPECT_GT (guitest::measureRegion (flagged, middle.translated (0, 14)).lightest.getPerceivedBrightness(), before + 0.05f);
}

TEST (ScopeSectionLayers, UnknownToolDrawsOnlyAnEmptyWorkMeter)
{
    LayerRig rig;
    rig.touchSection (1);
    const auto off = rig.shot ("scope-clean-off");
    auto t = cleanRecord (9);
    t.denoiseReduction = -12.0f;
    rig.panel.pushTelemetry (t);
    rig.ticks (100);
    const auto image = rig.shot ("scope-clean-unknown");
    const auto right = plotX + plotW;
    EXPECT_LT (fractionWhere (image, { right - 12, 150, 4, 60 }, isTeal), 0.05) << "empty";
    EXPECT_LT (guitest::measureRegion (image, { right - 14, 58, 8, 160 }).mean.getPerceivedBrightness(),
               guitest::measureRegion (off, { right - 14, 58, 8, 160 }).mean.getPerceivedBrightness())
        << "the dark track";
    EXPECT_LT (fractionWhere (image, { 200, plotY + plotH / 2 - 1, 100, 3 }, isTeal), 0.05) << "no history curve";
}

// Both compressor stages at the given amount, 6 dB of peak and the given
// level reduction, 9 dB in all, as the editor's tick hands them over.
void showCompressorAtWork (LayerRig& rig, float amount, float levelReductionDb, float inputLevelDb)
{
    auto& view = rig.panel.dynamicsView;
    view.active = true;
    view.peak = view.level = amount;
    rig.panel.dynamicsOn = true;
    rig.panel.peakReductionDb = 6.0f;
    rig.panel.levelReductionDb = levelReductionDb;
    rig.panel.thirdReductionDb = 9.0f;
    rig.panel.inputLevelDb = inputLevelDb;
}

//==============================================================================
ScopeFocusEvent focusEvent (int kind, const juce::String& text)
{
    ScopeFocusEvent e;
    e.section = "TEST";
    e.kind = kind;
    e.text = text;
    return e;
}

TEST (ScopeSectionLayers, DynamicsReadoutStripeTakesItsColourFromTheText)
{
    struct Case
    {
        const char* text;
        juce::Colour colour;
    };
    for (const auto& c : { Case { "P 3.2 dB", juce::Colour (0xfff08530) }, Case { "level -4 dB", juce::Colour (0xff00a896) },
                           Case { "mix 40%", juce::Colour (0xff789663) } })
    {
        LayerRig rig;
        rig.panel.setFocus (focusEvent (6, c.text));
        const auto image = rig.paintFor (500.0, "scope-focus-dynamics");
        ASSERT_GT (rig.panel.getFocusAlpha(), 0.95f);

        // The stripe at the box's left edge (box 342, 50, 200 x 24).
        const auto stripe = guitest::measureRegion (image, { 342, 54, 2, 16 }).mean;
        const auto glass = guitest::measureRegion (image, { 300, 54, 2, 16 }).mean;
        const auto expected = guitest::over (c.colour.withAlpha (0.65f), guitest::over (juce::Colours::black.withAlpha (0.38f), glass));
        EXPECT_LT (guitest::colourDistance (stripe.withAlpha (1.0f), expected), 24) << c.text;
        EXPECT_GT (guitest::measureRegion (image, { 354, 54, 80, 16 }).lightest.getPerceivedBrightness(), 0.45f) << "the text";
    }
}

TEST (ScopeSectionLayers, HighPassReadoutRisesHoldsAndIsCleared)
{
    LayerRig rig;
    const auto before = rig.shot ("scope-focus-none");
    auto e = focusEvent (1, "LOW CUT");
    e.bandHighHz = 200.0f;
    e.norm = 0.5f;
    rig.panel.setFocus (e);
    const auto shown = rig.paintFor (400.0, "scope-focus-hpf");

    // The node at the cutoff on the curve level (cy - 18), light orange.
    const auto x = columnOf (200.0f);
    EXPECT_GT (fractionWhere (shown, { x - 2, 117, 5, 5 }, isOrange), 0.5);
    // The wash left of the cutoff is warmer than the glass right of it.
    const auto left = guitest::measureRegion (shown, { plotX + 40, plotY + 4, 60, 20 }).mean;
    const auto leftBefore = guitest::measureRegion (before, { plotX + 40, plotY + 4, 60, 20 }).mean;
    EXPECT_GT (left.getRed() - leftBefore.getRed(), 2);
    // The chip up and to the right of the node.
    EXPECT_GT (guitest::measureRegion (shown, { x + 22, 90, 60, 14 }).lightest.getPerceivedBrightness(), 0.8f);

    rig.paintFor (1800.0, "scope-focus-hpf-gone");
    const auto settled = rig.panel.getFocusAlpha();
    EXPECT_LT (settled, 0.01f);
    const auto gone = rig.shot ("scope-focus-hpf-gone");
    EXPECT_EQ (rig.panel.getFocusAlpha(), settled) << "the cleared event no longer eases";
    EXPECT_LT (fractionWhere (gone, { x - 2, 117, 5, 5 }, isOrange), 0.05);
}

TEST (ScopeSectionLayers, GateReadoutShadesTheBottomBand)
{
    LayerRig rig;
    const auto before = rig.shot ("scope-focus-none");
    rig.panel.setFocus (focusEvent (8, ""));
    const auto image = rig.paintFor (400.0, "scope-focus-gate");

    // The bottom max(18, 24 %) = 45 px turn teal; above them nothing changes.
    const auto band = guitest::measureRegion (image, { 100, plotY + plotH - 40, 300, 30 }).mean;
    const auto bandBefore = guitest::measureRegion (before, { 100, plotY + plotH - 40, 300, 30 }).mean;
    EXPECT_GT (band.getGreen() - bandBefore.getGreen(), 5);
    EXPECT_LE (std::abs (band.getRed() - bandBefore.getRed()), 3);
    EXPECT_LE (guitest::colourDistance (guitest::measureRegion (image, { 100, 120, 300, 30 }).mean,
                                        guitest::measureRegion (before, { 100, 120, 300, 30 }).mean),
               2);
    // The "GATE" chip at the top right.
    EXPECT_GT (guitest::measureRegion (image, { plotX + plotW - 70, plotY + 10, 50, 18 }).lightest.getPerceivedBrightness(), 0.45f);
}

TEST (ScopeSectionLayers, FocusEventLongGoneIsClearedWithoutDrawing)
{
    LayerRig rig;
    const auto before = rig.shot ("scope-focus-none");
    rig.panel.setFocus (focusEvent (9, "GAIN +3.5 dB"));
    rig.clock.advanceMs (1600.0);
    const auto late = rig.shot ("scope-focus-late");
    EXPECT_EQ (rig.panel.getFocusAlpha(), 0.0f);
    const juce::Rectangle<int> box (plotX + plotW - 246, plotY + 6, 240, 22);
    EXPECT_LE (guitest::colourDistance (guitest::measureRegion (late, box).lightest, guitest::measureRegion (before, box).lightest), 2);

    // The plain read-out of the same event shows when it is fresh, also when
    // the screen paints in the very instant it arrives.
    rig.panel.setFocus (focusEvent (9, "GAIN +3.5 dB"));
    rig.shot ("scope-focus-arrival");
    const auto fresh = rig.paintFor (400.0, "scope-focus-text");
    EXPECT_GT (guitest::measureRegion (fresh, box).lightest.getPerceivedBrightness(), 0.45f);
}

//==============================================================================
TEST (ScopeSectionLayers, TapeChipsCurveAndPushInset)
{
    for (const auto push : { 9.0f, 0.04f })
    {
        LayerRig rig;
        rig.touchSection (6);
        rig.panel.tapeState.on = true;
        rig.panel.tapeState.saturation = 0.5f;
        rig.panel.tapeState.push = push;
        rig.panel.tapeState.bump = 2.0f;
        rig.panel.tapeState.modeIndex = 0;
        rig.ticks (80);
        const auto image = rig.shot ("scope-tape-" + juce::String (push));

        const auto isAmber = [] (juce::Colour c) { return c.getRed() > c.getBlue() + 50 && c.getGreen() > c.getBlue() + 20; };
        EXPECT_GT (fractionWhere (image, { plotX + 6, plotY + 6, 120, 14 }, isAmber), 0.04) << "chips";
        // The response line: the bump lifts it above mid-height near 55 Hz,
        // while at 1 kHz it runs along the middle.
        const auto bumpX = plotX + 4 + (int) ((plotW - 8) * std::log10 (55.0f / 20.0f) / 3.0f);
        EXPECT_GT (fractionWhere (image, { bumpX - 2, plotY + plotH / 2 - 24, 5, 20 }, isAmber), 0.02);
        const auto midX = plotX + 4 + (int) ((plotW - 8) * 2.0f / 3.0f);
        EXPECT_GT (fractionWhere (image, { midX - 2, plotY + plotH / 2 - 2, 5, 5 }, isAmber), 0.1);

        // The drive curve crosses the inset's middle (box 486, 182, 54 x 40).
        const auto inset = fractionWhere (image, { plotX + plotW - 53, plotY + plotH - 40, 30, 20 }, isAmber);
        if (push > 1.0f)
            EXPECT_GT (inset, 0.03) << "the drive curve";
        else
            EXPECT_LT (inset, 0.005) << "no inset below 0.05 dB of push";
    }
}

//==============================================================================
TEST (ScopeSectionLayers, DeEsserBellAndReductionBar)
{
    for (const auto reduction : { -6.0f, -0.05f })
    {
        LayerRig rig;
        rig.touchSection (4);
        rig.panel.deesserView.on = true;
        rig.panel.deesserView.freqHz = 6500.0f;
        rig.panel.deesserView.width = 0.45f;
        rig.panel.deesserView.reductionDb = reduction;
        rig.ticks (80);
        const auto image = rig.shot ("scope-deesser-" + juce::String (reduction));

        const auto xc = (int) (plotX + plotW * std::log10 (6500.0f / 20.0f) / 3.0f);
        // The bell stands over the band: teal below its crest at the centre.
        const auto tinted = [] (juce::Colour c) { return c.getGreen() > c.getRed() + 6; };
        EXPECT_GT (fractionWhere (image, { xc - 4, 130, 3, 40 }, tinted), 0.8);
        EXPECT_LT (fractionWhere (image, { xc - 60, 130, 10, 40 }, tinted), 0.05);
        // The bar right of the centre line, filled down to half its height
        // at -6 dB; no bar while inactive.
        const auto bar = fractionWhere (image, { xc + 7, 90, 2, 40 }, isTeal);
        if (reduction < -1.0f)
            EXPECT_GT (bar, 0.9);
        else
            EXPECT_LT (bar, 0.1);
    }
}

TEST (ScopeSectionLayers, MicPreBandFollowsTheVoicing)
{
    struct Case
    {
        int mode;
        float lo, hi;
        bool orange;
    };
    for (const auto c : { Case { 0, 40.0f, 500.0f, true }, Case { 2, 1500.0f, 18000.0f, false } })
    {
        LayerRig rig;
        rig.touchSection (2);
        rig.panel.micPreView.on = true;
        rig.panel.micPreView.mode = c.mode;
        rig.panel.micPreView.drive = 0.6f;
        rig.ticks (60);
        const auto image = rig.shot ("scope-micpre-" + juce::String (c.mode));

        const auto lo = (int) (plotX + plotW * std::log10 (c.lo / 20.0f) / 3.0f), hi = (int) (plotX + plotW * std::log10 (c.hi / 20.0f) / 3.0f);
        const auto mid = (lo + hi) / 2;
        const auto band = guitest::measureRegion (image, { mid - 60, plotY + 2, 30, 8 }).mean;
        if (c.orange)
            EXPECT_GT (band.getRed(), band.getBlue() + 12) << c.mode;
        else
            EXPECT_GT (band.getGreen(), band.getRed() + 12) << c.mode;
        // The pill with its label at the band's middle.
        EXPECT_GT (guitest::measureRegion (image, { mid - 40, plotY + 10, 80, 10 }).lightest.getPerceivedBrightness(), 0.3f);
        // Outside the band's range the top stays dark.
        const auto outside = c.orange ? hi + 30 : lo - 60;
        EXPECT_LT (guitest::measureRegion (image, { outside, plotY + 2, 20, 8 }).mean.getPerceivedBrightness(), 0.15f);
    }
}

//==============================================================================
TEST (ScopeSectionLayers, DynamicsOperatingDotsMetersAndGlow)
{
    LayerRig rig;
    rig.touchSection (5);
    auto& view = rig.panel.dynamicsView;
    view.peakThresholdDb = -18.0f;
    view.peakRatio = 4.0f;
    view.peakKneeDb = 2.0f;
    showCompressorAtWork (rig, 0.5f, 3.0f, -20.0f);
    rig.ticks (120);
    const auto image = rig.shot ("scope-dynamics");

    // The peak dot: 6 dB of reduction at -18 dB, 4:1 sits at in -10, out -16.
    const auto tw = 0.35f * (plotW - 23.0f);
    const auto dotX = (int) (plotX + 2.0f + 38.0f / 48.0f * (tw - 4.0f));
    const auto dotY = (int) (plotY + plotH - 2.0f - 32.0f / 48.0f * (plotH - 4.0f));
    EXPECT_GT (fractionWhere (image, { dotX - 2, dotY - 2, 5, 5 }, isOrange), 0.6);

    // The peak meter (527..532) hangs a quarter of its 168 px from the top.
    const auto x1 = plotX + plotW - 21;
    EXPECT_GT (fractionWhere (image, { x1 + 1, plotY + 10, 3, 25 }, isOrange), 0.8);
    EXPECT_LT (fractionWhere (image, { x1 + 1, plotY + 100, 3, 40 }, isOrange), 0.05);

    // The top glow in hot orange while the total reduction exceeds 0.12 dB,
    // seen between the meters where no history reaches.
    const juce::Rectangle<int> glowSpot (x1 + 6, plotY + 2, 2, 3);
    const auto warmth = [&glowSpot] (const juce::Image& i) {
        const auto c = guitest::measureRegion (i, glowSpot).mean;
        return c.getRed() - c.getBlue();
    };

    // The level stage alone: no orange dot, the teal stage still drawn.
    view.peak = 0.0f;
    rig.panel.peakReductionDb = 0.0f;
    rig.panel.thirdReductionDb = 0.0f;
    rig.ticks (120);
    const auto levelOnly = rig.shot ("scope-dynamics-level");
    EXPECT_LT (fractionWhere (levelOnly, { dotX - 2, dotY - 2, 5, 5 }, isOrange), 0.05);
    EXPECT_GT (fractionWhere (levelOnly, { x1 + 9, plotY + 6, 3, 8 }, isTeal), 0.5) << "the level meter";
    EXPECT_GT (warmth (image), warmth (levelOnly) + 5) << "the glow is gone";
}
} // namespace

namespace
{
// The largest difference of any channel between two pictures in a region:
// what appeared there, or moved.
int largestChange (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> region)
{
    auto largest = 0;
    for (int y = region.getY(); y < region.getBottom(); ++y)
        for (int x = region.getX(); x < region.getRight(); ++x)
            largest = juce::jmax (largest, guitest::colourDistance (a.getPixelAt (x, y), b.getPixelAt (x, y)));
    return largest;
}

// The Clean gate at work, a compressor at work: both layers settled at the
// emphasis of a screen nobody touched lately.
void showCleanGateAndDynamics (LayerRig& rig, bool dynamics)
{
    auto t = cleanRecord (1);
    t.gateThresholdDb = -40.0f;
    t.gateGainDb = -12.0f;
    t.gateGain = 0.4f;
    rig.panel.pushTelemetry (t);
    if (dynamics)
        showCompressorAtWork (rig, 0.6f, 4.0f, -18.0f);
    rig.ticks (300);
}

constexpr int plotRight = plotX + plotW;
} // namespace

// What stays at the plot's right side keeps its pixels when something else
// appears beside it: the Clean status chip when a focus chip comes, the
// dynamics read-out rows when their focus box comes, the Clean WORK meter
// and its "GR" when the limiter starts working.
TEST (ScopeSectionLayers, RightSideItemsNeverCoverOneAnother)
{
    {
        LayerRig rig;
        showCleanGateAndDynamics (rig, false);
        const auto before = rig.paintFor (200.0, "scope-clean-chip");
        rig.panel.setFocus (focusEvent (8, "THRESH 40%"));
        const auto after = rig.paintFor (400.0, "scope-clean-chip-and-gate-focus");
        ASSERT_GT (rig.panel.getFocusAlpha(), 0.9f);
        const juce::Rectangle<int> chipRow (plotX + 200, plotY + 6, plotW - 200, 22);
        EXPECT_LE (largestChange (before, after, chipRow), 6) << "the gate focus chip keeps below the status chip";
        EXPECT_GT (largestChange (before, after, chipRow.translated (0, 24)), 40) << "and shows right under it";
    }
    {
        LayerRig rig;
        showCleanGateAndDynamics (rig, true);
        const auto before = rig.paintFor (200.0, "scope-dynamics-rows");
        rig.panel.setFocus (focusEvent (6, "PEAK INPUT 60%"));
        const auto after = rig.paintFor (400.0, "scope-dynamics-rows-and-focus");
        // The rows start under the Clean chip, right of centre, three of them.
        const juce::Rectangle<int> rows (plotX + plotW / 2, plotY + 27, plotW / 2, 47);
        EXPECT_LE (largestChange (before, after, rows), 6) << "the focus box keeps below the P, L and GR rows";
        EXPECT_GT (largestChange (before, after, rows.translated (0, 48).withHeight (26)), 40) << "and shows right under them";
    }
    {
        LayerRig rig;
        showCleanGateAndDynamics (rig, false);
        const auto before = rig.paintFor (200.0, "scope-clean-work-meter");
        rig.panel.limiterView = { true, 6.0f };
        rig.ticks (100);
        const auto after = rig.paintFor (200.0, "scope-clean-work-meter-and-limiter");
        const juce::Rectangle<int> workMeter (plotRight - 19, plotY, 15, plotH);
        EXPECT_LE (largestChange (before, after, workMeter), 6) << "the limiter bar keeps left of the WORK meter and its GR";
        EXPECT_GT (largestChange (before, after, workMeter.translated (-24, 0)), 40) << "and stands right beside it";
    }
}

// A dimmed section layer keeps its picture while what it shows stands still,
// and shows a change once its setting moves: the same pixels as a screen
// that had the new setting from the start.
TEST (ScopeSectionLayers, DimmedLayerShowsEveryChangeOfItsSetting)
{
    using Setting = std::function<void (ScopePanel&)>;
    struct Case
    {
        const char* name;
        int layer;
        Setting setUp, change;
    };
    const Setting tape = [] (ScopePanel& p) {
        p.tapeState = {};
        p.tapeState.on = true;
        p.tapeState.saturation = 0.5f;
        p.tapeState.push = 9.0f;
        p.tapeState.bump = 2.0f;
        p.tapeState.modeIndex = 0;
    };
    const Setting deesser = [] (ScopePanel& p) { p.deesserView = { true, 6500.0f, 0.45f, -0.05f, 0.0f, false }; };
    const Setting micPre = [] (ScopePanel& p) {
        p.micPreView.on = true;
        p.micPreView.mode = 0;
        p.micPreView.drive = 0.6f;
    };
    const Setting dynamics = [] (ScopePanel& p) {
        p.dynamicsView.active = p.dynamicsOn = true;
        p.dynamicsView.peak = p.dynamicsView.level = 0.6f;
        p.peakReductionDb = 6.0f;
        p.levelReductionDb = 4.0f;
        p.thirdReductionDb = 9.0f;
        p.inputLevelDb = -18.0f;
    };
    // The gate's view is kept while its readings stand still.
    const auto gateWith = [] (float thresholdDb, float gainDb) {
        return [thresholdDb, gainDb] (ScopePanel& p) {
            auto t = cleanRecord (1);
            t.gateThresholdDb = thresholdDb;
            t.gateGainDb = gainDb;
            t.gateGain = juce::Decibels::decibelsToGain (gainDb);
            p.pushTelemetry (t);
        };
    };
    const Case cases[] {
        { "gate threshold", 5, gateWith (-40.0f, -6.0f), gateWith (-20.0f, -6.0f) },
        { "gate reduction", 5, gateWith (-40.0f, -6.0f), gateWith (-40.0f, -18.0f) },
        { "gate opening", 5, gateWith (-40.0f, -6.0f), gateWith (-40.0f, 0.0f) },
        { "tape push", 3, tape, [] (ScopePanel& p) { p.tapeState.push = 3.0f; } },
        { "tape speed", 3, tape, [] (ScopePanel& p) { p.tapeState.modeIndex = 2; } },
        { "tape tone", 3, tape, [] (ScopePanel& p) { p.tapeState.tone = 0.8f; } },
        { "de-esser frequency", 1, deesser, [] (ScopePanel& p) { p.deesserView.freqHz = 3000.0f; } },
        { "de-esser reduction", 1, deesser, [] (ScopePanel& p) { p.deesserView.reductionDb = -6.0f; } },
        { "mic pre voicing", 4, micPre, [] (ScopePanel& p) { p.micPreView.mode = 2; } },
        { "mic pre drive", 4, micPre, [] (ScopePanel& p) { p.micPreView.drive = 0.15f; } },
        { "peak threshold", 2, dynamics, [] (ScopePanel& p) { p.dynamicsView.peakThresholdDb = -30.0f; } },
        { "peak ratio", 2, dynamics, [] (ScopePanel& p) { p.dynamicsView.peakRatio = 10.0f; } },
        { "peak knee", 2, dynamics, [] (ScopePanel& p) { p.dynamicsView.peakKneeDb = 12.0f; } },
        { "level threshold", 2, dynamics, [] (ScopePanel& p) { p.dynamicsView.levelThresholdDb = -8.0f; } },
        { "level ratio", 2, dynamics, [] (ScopePanel& p) { p.dynamicsView.levelRatio = 1.5f; } },
        { "level knee", 2, dynamics, [] (ScopePanel& p) { p.dynamicsView.levelKneeDb = 1.0f; } },
        { "level stage off", 2, dynamics, [] (ScopePanel& p) { p.dynamicsView.level = 0.0f; } },
    };
    const juce::Rectangle<int> plot (plotX, plotY, plotW, plotH);
    for (const auto& c : cases)
    {
        // One rig at a time: each owns the clock while it lives.
        auto settle = [&c] (LayerRig& rig) {
            rig.panel.lastSectionTime = -100.0; // nobody touched a card lately: every layer dimmed
            c.setUp (rig.panel);
            rig.ticks (150);
        };
        juce::Image expected;
        {
            LayerRig direct;
            settle (direct);
            c.change (direct.panel);
            direct.ticks (150);
            expected = direct.shot ("scope-dimmed-changed-from-start");
        }
        LayerRig moved;
        settle (moved);
        const auto before = moved.shot ("scope-dimmed-before-change");
        c.change (moved.panel);
        moved.ticks (150);
        const auto after = moved.shot ("scope-dimmed-after-change");

        ASSERT_LT (moved.panel.getLayerEmphasis()[(size_t) c.layer], 0.5f) << c.name;
        EXPECT_GT (largestChange (before, expected, plot), 12) << c.name << ": the change shows";
        EXPECT_LE (largestChange (after, expected, plot), 2) << c.name;
    }
}
} // namespace scopesectionlayerspainttest
