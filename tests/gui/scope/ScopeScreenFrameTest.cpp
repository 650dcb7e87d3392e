#include "gui/editor/KestrelDuneAudioProcessorEditor.h"
#include "gui/support/GuiTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace scopescreenframetest
{
namespace
{
using Editor = KestrelDuneAudioProcessorEditor;

struct FrameCase
{
    bool micPre;      // its harmonics glow shows under the grid
    int scale;
    bool cornerOnly;  // a repaint of the plot's top-left quarter alone
};

// Every section on with a voice-like tone playing, past the scope's
// settling time, so that every layer draws and the untouched ones are
// dimmed.
struct SceneRig
{
    guitest::ScopedEnvironmentVariable noBoot { "KD_SCREEN_BOOT", "0" };
    guitest::ManualClock clock;
    guitest::GuiFixture fixture;
    std::unique_ptr<Editor> editor;
    juce::AudioBuffer<float> block { 2, 512 };
    juce::MidiBuffer midi;
    double phase = 0.0;

    explicit SceneRig (bool micPre)
    {
        fixture.processor.prepareToPlay (48000.0, 512);
        for (const auto* id : { "inputEnabled", "cleanOn", "cleanGateAuto", "eqOn", "deesserOn", "dynamicsOn", "tapeOn", "outputOn", "limiterOn" })
            setNormalised (id, 1.0f);
        setNormalised ("micPreOn", micPre ? 1.0f : 0.0f);
        setNormalised ("peak", 0.4f);
        setNormalised ("level", 0.3f);
        setNormalised ("micPreDrive", 0.2f);
        editor.reset (dynamic_cast<Editor*> (fixture.processor.createEditor()));
    }

    void setNormalised (const char* id, float value)
    {
        if (auto* p = fixture.processor.getParameters().getParameter (id))
            p->setValueNotifyingHost (value);
    }

    void playBlock()
    {
        for (int i = 0; i < block.getNumSamples(); ++i)
        {
            phase += juce::MathConstants<double>::twoPi * 180.0 / 48000.0;
            float v = 0.0f;
            for (int h = 1; h <= 8; ++h)
                v += (float) std::sin (phase * h) / (float) h;
            block.setSample (0, i, 0.2f * v);
            block.setSample (1, i, 0.2f * v);
        }
        fixture.processor.processBlock (block, midi);
    }

    // Past the scope's settling time, a group of timer steps in.
    void settle()
    {
        for (int i = 0; i < 160; ++i)
            playBlock();
        clock.advanceMs (2000.0);
        for (int i = 0; i < 4; ++i)
            step();
    }

    // A timer step of the editor and of the scope, 16 ms later.
    void step()
    {
        playBlock();
        playBlock();
        clock.advanceMs (16.0);
        editor->timerCallback();
        editor->getScopePanel().runTimerStep();
    }

    juce::Image paint (int scale, juce::Rectangle<int> region, bool throughFrame)
    {
        auto& scope = editor->getScopePanel();
        scope.setScreenFrameEnabled (throughFrame);
        juce::Image image (juce::Image::ARGB, editor->getWidth() * scale, editor->getHeight() * scale, true);
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale ((float) scale));
        g.reduceClipRegion (region);
        editor->paintEntireComponent (g, true);
        scope.setScreenFrameEnabled (true);
        return image;
    }
};

// The pixels of an image of the given size that the glass's rounded outline
// covers only in part (its anti-aliased edge, which shows only in the
// corners), one flag a pixel, row after row.
std::vector<bool> glassEdgePixels (juce::Rectangle<int> plot, int scale, int width, int height)
{
    juce::Path outline;
    outline.addRoundedRectangle (plot.toFloat(), ScopePanel::glassCorner);
    const juce::EdgeTable coverage ({ width, height }, outline, juce::AffineTransform::scale ((float) scale));
    struct Collector
    {
        std::vector<bool>& pixels;
        int width, y = 0;
        void setEdgeTableYPos (int row) { y = row; }
        void handleEdgeTablePixel (int x, int level) { if (level < 255) pixels[(size_t) (y * width + x)] = true; }
        void handleEdgeTablePixelFull (int) {}
        void handleEdgeTableLine (int x, int count, int level) { for (int i = 0; i < count; ++i) handleEdgeTablePixel (x + i, level); }
        void handleEdgeTableLineFull (int, int) {}
    };
    std::vector<bool> pixels ((size_t) (width * height), false);
    Collector collector { pixels, width };
    coverage.iterate (collector);
    return pixels;
}

int largestChannelStep (juce::Colour a, juce::Colour b)
{
    return juce::jmax (std::abs (a.getAlpha() - b.getAlpha()), std::abs (a.getRed() - b.getRed()),
                       std::abs (a.getGreen() - b.getGreen()), std::abs (a.getBlue() - b.getBlue()));
}

// The plot painted through its frame against the same plot painted straight
// onto the context, over the real scene: every section on, the harmonics
// glow shown and not, at scale 1 and 2, for a repaint of the whole plot and
// of its top-left quarter (the glass's rounded corner in it), over a group
// of timer steps (the dimmed pictures drawn again and kept). The live layers
// are rasterised with the frame's corner as the device origin, and the
// framework's gradients and edges round a few pixels a level apart when the
// origin moves (the direct paint does the same when the window's image
// starts elsewhere). The frame's content is clipped to the plot's rectangle,
// the direct paint's to the glass's outline, and where the harmonics glow
// meets the plot's right side the framework rounds the glow cut by the
// outline up to three levels apart from the glow cut by the rectangle. So:
// at most three levels of 256, on at most one pixel in four hundred; a fault
// of the blend or the clip would show far more. On the glass's anti-aliased
// edge in the corners the frame lays the finished content over the surface
// by the glass's coverage once, where the direct paint weighs each layer by
// it: those pixels lie within a few tens of levels of each other (both are
// the glass's edge over the content).
TEST (ScopeScreenFrame, PaintsThePixelsOfTheDirectPaint)
{
    const FrameCase cases[] = { { true, 1, false }, { true, 2, false }, { false, 1, false },
                                { false, 2, false }, { true, 2, true },  { false, 1, true } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.micPre ? "glow " : "no glow ") + juce::String (c.scale) + "x"
                      + (c.cornerOnly ? " corner" : " plot"));
        SceneRig rig (c.micPre);
        rig.settle();
        auto& scope = rig.editor->getScopePanel();
        const auto plot = scope.getPlotArea() + scope.getPosition();
        const auto region = c.cornerOnly ? plot.withSize (plot.getWidth() / 2, plot.getHeight() / 2) : plot;
        ASSERT_LT (scope.getLayerEmphasis()[1], 0.99f) << "the scene's layers are not dimmed";
        const auto glowShown = ! scope.getAnalyzer().getHarmonicsPath().isEmpty() && scope.getAnalyzer().getHarmonicsLevel() > 0.01f;
        ASSERT_EQ (glowShown, c.micPre);

        const auto width = rig.editor->getWidth() * c.scale;
        const auto edge = glassEdgePixels (plot, c.scale, width, rig.editor->getHeight() * c.scale);
        for (int i = 0; i < 6; ++i)
        {
            rig.step();
            const auto direct = rig.paint (c.scale, region, false);
            const auto framed = rig.paint (c.scale, region, true);
            int worst = 0, differing = 0, worstOnEdge = 0;
            for (int y = 0; y < direct.getHeight(); ++y)
                for (int x = 0; x < direct.getWidth(); ++x)
                {
                    const auto d = largestChannelStep (direct.getPixelAt (x, y), framed.getPixelAt (x, y));
                    if (edge[(size_t) (y * width + x)])
                    {
                        worstOnEdge = juce::jmax (worstOnEdge, d);
                        continue;
                    }
                    worst = juce::jmax (worst, d);
                    differing += d > 0 ? 1 : 0;
                }
            EXPECT_LE (worst, 3) << "step " << i;
            EXPECT_LE (worstOnEdge, 40) << "step " << i;
            EXPECT_LE (differing, plot.getWidth() * plot.getHeight() * c.scale * c.scale / 400) << "step " << i;
        }
    }
}
// The glow takes the analyzer's harmonics on every second step of the
// running timer, and on every paint while the timer stops; the frame keeps
// its underlay between takings (the test above holds its pixels to the
// direct paint's on those steps too). The harmonics move on every step here,
// so a glow that took them on every paint, or never again, shows.
TEST (ScopeScreenFrame, GlowTakesTheHarmonicsEverySecondStep)
{
    SceneRig rig (true);
    rig.settle();
    auto& scope = rig.editor->getScopePanel();
    ASSERT_TRUE (scope.isTimerRunning());
    const auto plot = scope.getPlotArea() + scope.getPosition();
    const auto takesOnPaint = [&] {
        const auto before = scope.getGlowHarmonics();
        rig.paint (1, plot, true);
        const auto& shown = scope.getGlowHarmonics();
        EXPECT_FALSE (before == scope.getAnalyzer().getHarmonicsPath()) << "the harmonics moved with the step";
        return shown == scope.getAnalyzer().getHarmonicsPath();
    };

    // The first paint takes them, whichever step it follows.
    rig.step();
    EXPECT_TRUE (takesOnPaint());
    int takings = 0;
    for (int i = 0; i < 8; ++i)
    {
        rig.step();
        const auto before = scope.getGlowHarmonics();
        const auto took = takesOnPaint();
        takings += took ? 1 : 0;
        if (! took)
        {
            EXPECT_TRUE (scope.getGlowHarmonics() == before) << "a step between takings keeps the glow, step " << i;
        }
    }
    EXPECT_EQ (takings, 4);

    scope.stopTimer();
    for (int i = 0; i < 3; ++i)
    {
        rig.step();
        EXPECT_TRUE (takesOnPaint()) << "a stopped timer's paint takes them, step " << i;
    }
}

// A window painted by our renderer, where the plot lands on whole pixels of
// its image and nothing covers the part painted, has the frame painted in
// place on its own pixels; anywhere else the frame is painted apart and
// copied in. Both give every pixel the same: the scene with and without the
// glow, at scale 1 and 2, for the whole plot, its top-left quarter, a
// region with a hole over the plot (the copy) and an image that starts half
// a pixel off (the copy), each against the frame painted apart and copied
// by the framework's renderer.
TEST (ScopeScreenFrame, PaintedInPlaceAsThroughItsCopy)
{
    struct Case
    {
        bool micPre;
        int scale;
        bool quarter, hole;
        float originX;
    };
    const Case cases[] = { { true, 1, false, false, 0.0f }, { true, 2, false, false, 0.0f }, { false, 2, true, false, 0.0f },
                           { false, 1, false, true, 0.0f }, { true, 2, false, false, 0.5f } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.micPre ? "glow " : "no glow ") + juce::String (c.scale) + "x" + (c.quarter ? " quarter" : "")
                      + (c.hole ? " hole" : "") + (c.originX != 0.0f ? " half a pixel off" : ""));
        SceneRig rig (c.micPre);
        rig.settle();
        auto& scope = rig.editor->getScopePanel();
        const auto plot = scope.getPlotArea() + scope.getPosition();
        juce::RectangleList<int> region (c.quarter ? plot.withSize (plot.getWidth() / 2, plot.getHeight() / 2) : plot);
        if (c.hole)
            region.subtract (plot.withSizeKeepingCentre (40, 20));

        const auto paintEditor = [&] (juce::Graphics& g) {
            g.addTransform (juce::AffineTransform::scale ((float) c.scale).translated (-c.originX, 0.0f));
            g.reduceClipRegion (region);
            rig.editor->paintEntireComponent (g, true);
        };
        for (int i = 0; i < 3; ++i)
        {
            rig.step();
            juce::Image copied (juce::Image::ARGB, rig.editor->getWidth() * c.scale, rig.editor->getHeight() * c.scale, true);
            {
                juce::Graphics g (copied);
                paintEditor (g);
            }
            juce::Image inPlace (juce::Image::ARGB, copied.getWidth(), copied.getHeight(), true);
            {
                auto renderer = rig.editor->getLookAndFeel().createGraphicsContext (inPlace, {}, inPlace.getBounds());
                juce::Graphics g (*renderer);
                paintEditor (g);
            }
            int differing = 0;
            for (int y = 0; y < copied.getHeight(); ++y)
                for (int x = 0; x < copied.getWidth(); ++x)
                    differing += copied.getPixelAt (x, y) != inPlace.getPixelAt (x, y) ? 1 : 0;
            EXPECT_EQ (differing, 0) << "step " << i;
        }
    }
}
} // namespace
} // namespace scopescreenframetest
