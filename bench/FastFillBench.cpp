#include "gui/foundation/FastFillRenderer.h"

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
} // namespace

BENCHMARK (BM_FastFillScene)->ArgsProduct ({ { 0, 1 }, { 1, 2 } })->Unit (benchmark::kMicrosecond);
