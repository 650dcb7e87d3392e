#include "gui/scope/ScopePanel.h"
#include "processor/ScopeFifo.h"

#include <benchmark/benchmark.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>

// The scope's cost at its 16 ms timer: one analyzer step (drain 16 ms of
// audio, transform, smooth, rebuild the curve, plus the Mic Pre harmonics)
// and one full paint of the screen at the editor's size. Divide the time
// per iteration by 16 ms for the share of one core.

namespace
{
constexpr double scopeRate = 48000.0;
constexpr int samplesPerTick = 768; // 16 ms at 48 kHz

juce::AudioBuffer<float> makeVoiceBlock (int numSamples, double& phase)
{
    juce::AudioBuffer<float> block (1, numSamples);
    juce::Random random (5);
    for (int i = 0; i < numSamples; ++i)
    {
        phase += juce::MathConstants<double>::twoPi * 180.0 / scopeRate;
        float v = 0.0f;
        for (int h = 1; h <= 12; ++h)
            v += (float) std::sin (phase * h) / (float) h;
        block.setSample (0, i, 0.2f * v + 0.01f * (random.nextFloat() - 0.5f));
    }
    return block;
}

void BM_ScopeAnalyzerStep (benchmark::State& state)
{
    const auto live = state.range (0) != 0;
    ScopeFifo output, micIn, micOut;
    ScopeSpectrumAnalyzer analyzer;
    analyzer.setFifos ({ nullptr, &output, &micIn, &micOut });
    analyzer.setLiveMode (live);

    ScopeSpectrumAnalyzer::Context context;
    context.plot = { 20, 44, 528, 186 };
    context.sampleRate = scopeRate;
    context.micPreSampleRate = live ? scopeRate : 2.0 * scopeRate;

    double phase = 0.0;
    const auto block = makeVoiceBlock (samplesPerTick, phase);
    auto boosted = block;
    boosted.applyGain (1.6f);
    double now = 10.0;

    for (auto _ : state)
    {
        output.push (block);
        micIn.push (block);
        micOut.push (boosted);
        now += 0.016;
        context.nowSeconds = now;
        analyzer.updateAnalyzerSpectrum (context);
        analyzer.updateDifferenceSpectrum (context, true, 0.6f);
        benchmark::DoNotOptimize (analyzer.getSpectrumPath().getBounds());
    }

    // How many points the trace's strokes handle (the plot is 528 columns wide).
    int points = 0;
    for (juce::Path::Iterator it (analyzer.getSpectrumPath()); it.next();)
        ++points;
    state.counters["tracePoints"] = points;
}
BENCHMARK (BM_ScopeAnalyzerStep)->Arg (0)->Arg (1)->ArgName ("live")->Unit (benchmark::kMicrosecond);

void BM_ScopePaint (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI gui;
    ScopeFifo output;
    ScopePanel panel;
    panel.setSize (568, 250);
    panel.setFifos ({ nullptr, &output, nullptr, nullptr });

    EqCurveState eq;
    eq.on = state.range (0) != 0;
    eq.hpfHz = 90.0f;
    eq.bodyGainDb = 3.0f;
    eq.bands[0] = { true, 2500.0f, 4.0f, 1.2f, 0 };
    panel.setEqCurveState (eq);
    panel.limiterView = { true, 4.0f };

    // Fill the analyzer with a settled voice spectrum.
    double phase = 0.0;
    const auto block = makeVoiceBlock (8192, phase);
    output.push (block);
    juce::Thread::sleep (1600); // past the panel's settling time
    panel.runTimerStep();

    // Arg 2 set: the timer's repaint, clipped to the plot.
    const auto plotOnly = state.range (1) != 0;
    juce::Image image (juce::Image::ARGB, 568, 250, true);

    // One paint first: the fonts load and the caches fill once per editor,
    // not once per frame.
    {
        juce::Graphics g (image);
        panel.paintEntireComponent (g, true);
    }

    for (auto _ : state)
    {
        juce::Graphics g (image);
        if (plotOnly)
            g.reduceClipRegion (panel.getPlotArea());
        panel.paintEntireComponent (g, true);
        benchmark::DoNotOptimize (image.getPixelAt (300, 120));
    }
}
BENCHMARK (BM_ScopePaint)->Args ({ 0, 1 })->Args ({ 1, 1 })->Args ({ 1, 0 })->ArgNames ({ "eq", "plotOnly" })->Unit (benchmark::kMicrosecond)->Iterations (300);
} // namespace
