#include "gui/foundation/FastFillRenderer.h"
#include "gui/foundation/UiFonts.h"

#include <benchmark/benchmark.h>

#include <cmath>

// Solid and gradient fills of a scope-sized plot under its rounded glass clip, at
// device scale 1 and 2: the framework's renderer (arg 0) against the one
// that blends runs four pixels at a time (arg 1). The scene: 90 translucent
// two-row stripes, a translucent area under a curve and a 4 px stroke of it,
// then the same in a horizontal gradient (a 6.2 px stroke).

namespace
{
constexpr int plotWidth = 528;
constexpr int plotHeight = 186;

juce::Path curveAcrossThePlot()
{
    juce::Path curve;
    curve.startNewSubPath (0.0f, 120.0f);
    for (int x = 1; x < plotWidth; ++x)
        curve.lineTo ((float) x, 110.0f - 50.0f * std::sin ((float) x * 0.02f) * std::exp (-(float) x * 0.002f));
    return curve;
}

void drawSolidScene (juce::Graphics& g, const juce::Path& curve, const juce::Path& underCurve)
{
    juce::Path glass;
    glass.addRoundedRectangle (0.0f, 0.0f, (float) plotWidth, (float) plotHeight, 14.0f);
    g.reduceClipRegion (glass);
    for (int y = 0; y < 180; y += 2)
    {
        g.setColour (juce::Colours::teal.withAlpha (0.015f + (float) y * 0.0002f));
        g.fillRect (1.0f, (float) y, (float) plotWidth - 2.0f, 2.0f);
    }
    g.setColour (juce::Colours::orange.withAlpha (0.08f));
    g.fillPath (underCurve);
    g.strokePath (curve, juce::PathStrokeType (4.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    g.setGradientFill (juce::ColourGradient (juce::Colours::teal, 0.0f, 90.0f, juce::Colours::orange, (float) plotWidth, 90.0f, false));
    g.setOpacity (0.13f);
    g.strokePath (curve, juce::PathStrokeType (6.2f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    g.setOpacity (0.042f);
    g.fillPath (underCurve);
}

void BM_FastFillScene (benchmark::State& state)
{
    const auto ours = state.range (0) != 0;
    const auto scale = (int) state.range (1);
    juce::Image image (juce::Image::ARGB, plotWidth * scale, plotHeight * scale, true);
    image.clear (image.getBounds(), juce::Colour (0xff101418));
    const auto curve = curveAcrossThePlot();
    auto underCurve = curve;
    underCurve.lineTo ((float) plotWidth, (float) plotHeight);
    underCurve.lineTo (0.0f, (float) plotHeight);
    underCurve.closeSubPath();

    for (auto _ : state)
    {
        auto paint = [&] (juce::Graphics& g) {
            g.addTransform (juce::AffineTransform::scale ((float) scale));
            drawSolidScene (g, curve, underCurve);
        };
        if (ours)
        {
            FastFillRenderer renderer (image);
            juce::Graphics g (renderer);
            paint (g);
        }
        else
        {
            juce::Graphics g (image);
            paint (g);
        }
        benchmark::ClobberMemory();
    }
}

// The coverage table of a curve of spikes a column apart across the plot (the
// scope's harmonics), stroked 4 px with curved joints, built and walked at
// device scale 1 and 2: the framework's edge table (arg 0) against the
// renderer's kept path table (arg 1). The walk only counts the runs, so the
// figure is the table's own cost, not the pixels'.
struct RunCounter
{
    long runs = 0;
    void setEdgeTableYPos (int) noexcept {}
    void handleEdgeTablePixel (int, int) noexcept { ++runs; }
    void handleEdgeTablePixelFull (int) noexcept { ++runs; }
    void handleEdgeTableLine (int, int, int) noexcept { ++runs; }
    void handleEdgeTableLineFull (int, int) noexcept { ++runs; }
};

void BM_SpikyCurveTable (benchmark::State& state)
{
    const auto ours = state.range (0) != 0;
    const auto scale = (float) state.range (1);
    juce::Path spikes, outline;
    spikes.startNewSubPath (0.0f, (float) plotHeight);
    for (int x = 1; x < plotWidth; ++x)
        spikes.lineTo ((float) x, (x * 37) % 11 < 4 ? 20.0f + (float) ((x * 13) % 50) : (float) plotHeight - 4.0f);
    juce::PathStrokeType (4.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded)
        .createStrokedPath (outline, spikes, juce::AffineTransform::scale (scale), scale);
    const juce::Rectangle<int> area (0, 0, (int) ((float) plotWidth * scale), (int) ((float) plotHeight * scale));

    FastFillRenderer::PathTable table;
    for (auto _ : state)
    {
        RunCounter counter;
        if (ours)
        {
            table.build (area, outline, {});
            table.iterate (counter);
        }
        else
        {
            juce::EdgeTable (area, outline, {}).iterate (counter);
        }
        benchmark::DoNotOptimize (counter.runs);
    }
}

// The scope's text of one frame at device scale 1 and 2, drawn through the
// renderer with its glyph cache kept from one frame to the next: a status
// chip's line in the bold face, three readout rows in the mono face and a
// row of scale labels, grey, dark and bright (the bright ones with their
// coverage made denser), at fractional places.
void BM_ScopeTextFrame (benchmark::State& state)
{
    const auto scale = (int) state.range (0);
    juce::Image image (juce::Image::ARGB, plotWidth * scale, plotHeight * scale, true);
    image.clear (image.getBounds(), juce::Colour (0xff101418));
    FastFillRenderer::GlyphCache glyphs;
    const auto chipFont = makeUiFont (11.0f, juce::Font::bold);
    const auto monoFont = makeMonoFont (9.0f, true);

    for (auto _ : state)
    {
        FastFillRenderer renderer (image);
        renderer.setGlyphCache (&glyphs);
        juce::Graphics g (renderer);
        g.addTransform (juce::AffineTransform::scale ((float) scale));
        g.setColour (juce::Colour (0xff808285).withAlpha (0.95f));
        g.setFont (chipFont);
        g.drawText ("GATE -42.0 dB  GR 3.1 dB", juce::Rectangle<float> (300.4f, 8.0f, 200.0f, 18.0f), juce::Justification::centredLeft, true);
        g.setFont (monoFont);
        const char* rows[] { "P -3.5 dB", "L -1.2 dB", "GR -4.7 dB" };
        for (int i = 0; i < 3; ++i)
        {
            g.setColour (i == 1 ? juce::Colour (0xff2dd4bf) : juce::Colour (0xfff59e0b));
            g.drawText (rows[i], juce::Rectangle<int> (420, 30 + 15 * i, 74, 13), juce::Justification::centred, false);
        }
        g.setColour (juce::Colours::white.withAlpha (0.3f));
        for (int i = 0; i < 8; ++i)
            g.drawText (juce::String (-6 * i) + " dB", juce::Rectangle<float> (4.3f, 12.7f + 21.0f * (float) i, 40.0f, 10.0f),
                        juce::Justification::centredRight, false);
        benchmark::ClobberMemory();
    }
}
} // namespace

BENCHMARK (BM_ScopeTextFrame)->Arg (1)->Arg (2)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_SpikyCurveTable)->ArgsProduct ({ { 0, 1 }, { 1, 2 } })->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_FastFillScene)->ArgsProduct ({ { 0, 1 }, { 1, 2 } })->Unit (benchmark::kMicrosecond);
