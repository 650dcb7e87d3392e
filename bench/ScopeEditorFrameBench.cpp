#include "gui/editor/KestrelDuneAudioProcessorEditor.h"
#include "processor/KestrelDuneAudioProcessor.h"

#include <benchmark/benchmark.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>

// What one frame of the scope's 16 ms timer costs inside the editor: the
// window repaints the scope's plot, and everything the editor draws under
// and over that rectangle is painted again. Divide by 16 ms for the share of
// one core.

namespace
{
void BM_ScopeFrameInEditor (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI gui;
    KestrelDuneAudioProcessor processor;
    processor.prepareToPlay (48000.0, 512);
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    auto& scope = dynamic_cast<KestrelDuneAudioProcessorEditor&> (*editor).getScopePanel();

    // A voice-like spectrum on the output trace, past the scope's settling time.
    juce::AudioBuffer<float> block (1, 8192);
    double phase = 0.0;
    for (int i = 0; i < block.getNumSamples(); ++i)
    {
        phase += juce::MathConstants<double>::twoPi * 180.0 / 48000.0;
        float v = 0.0f;
        for (int h = 1; h <= 12; ++h)
            v += (float) std::sin (phase * h) / (float) h;
        block.setSample (0, i, 0.2f * v);
    }
    processor.getScopeFifoOut().push (block);
    juce::Thread::sleep (1600);
    scope.runTimerStep();

    const auto plot = scope.getPlotArea() + scope.getPosition();
    juce::Image image (juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true);
    {
        juce::Graphics g (image);
        editor->paintEntireComponent (g, true);
    }

    for (auto _ : state)
    {
        juce::Graphics g (image);
        g.reduceClipRegion (plot);
        editor->paintEntireComponent (g, true);
        benchmark::DoNotOptimize (image.getPixelAt (plot.getCentreX(), plot.getCentreY()));
    }
}
BENCHMARK (BM_ScopeFrameInEditor)->Unit (benchmark::kMicrosecond)->Iterations (300);
} // namespace
