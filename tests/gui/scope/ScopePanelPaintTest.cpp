#include "gui/scope/ScopePanelButtons.h"
#include "gui/scope/ScopeProcessorLink.h"
#include "gui/support/GuiTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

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
} // namespace
