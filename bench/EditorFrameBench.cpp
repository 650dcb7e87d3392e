#include "gui/editor/KestrelDuneAudioProcessorEditor.h"
#include "gui/foundation/GuiClock.h"
#include "gui/scope/ScopePanel.h"
#include "processor/KestrelDuneAudioProcessor.h"

#include <benchmark/benchmark.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>

// What the editor costs with every section on and audio playing: one tick
// of the editor's timers (editor, scope, meters) followed by a paint of the
// whole window at the device scale, and one tick with nothing changed.
// Divide by the tick period (33 ms) for the share of one core.

namespace editorframebench
{
namespace
{
const char* const sectionSwitches[] = { "inputEnabled", "cleanOn", "cleanGateAuto", "micPreOn", "eqOn", "deesserOn",
                                        "dynamicsOn", "tapeOn", "outputOn", "limiterOn" };

struct EditorRig
{
    juce::ScopedJuceInitialiser_GUI gui;
    KestrelDuneAudioProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    juce::AudioBuffer<float> block { 2, 512 };
    juce::MidiBuffer midi;
    double phase = 0.0;

    EditorRig()
    {
        processor.prepareToPlay (48000.0, 512);
        for (auto* id : sectionSwitches)
            if (auto* p = processor.getParameters().getParameter (id))
                p->setValueNotifyingHost (1.0f);
        for (const auto& [id, value] : { std::pair { "peak", 0.4f }, std::pair { "level", 0.3f }, std::pair { "micPreDrive", 0.2f } })
            if (auto* p = processor.getParameters().getParameter (id))
                p->setValueNotifyingHost (value);
        editor.reset (processor.createEditor());
    }

    // A voiced block: a 180 Hz tone with harmonics and a slow level swell.
    void playBlock()
    {
        for (int i = 0; i < block.getNumSamples(); ++i)
        {
            phase += juce::MathConstants<double>::twoPi * 180.0 / 48000.0;
            float v = 0.0f;
            for (int h = 1; h <= 8; ++h)
                v += (float) std::sin (phase * h) / (float) h;
            const auto swell = 0.15f + 0.1f * (float) std::sin (phase * 0.002);
            block.setSample (0, i, swell * v);
            block.setSample (1, i, swell * v);
        }
        processor.processBlock (block, midi);
    }

    // Paints the window's region (in editor pixels; all of it when empty)
    // into image at the device scale, as the window does on a repaint. A
    // window paints with the renderer its top-level component's
    // look-and-feel makes; in a host that component carries the editor's.
    void paintWindow (const juce::Image& image, float scale, const juce::RectangleList<int>& region = {})
    {
        auto renderer = editor->getLookAndFeel().createGraphicsContext (image, {}, image.getBounds());
        juce::Graphics g (*renderer);
        g.addTransform (juce::AffineTransform::scale (scale));
        if (! region.isEmpty())
            g.reduceClipRegion (region);
        editor->paintEntireComponent (g, true);
    }

    void tick()
    {
        auto& shell = dynamic_cast<KestrelDuneAudioProcessorEditor&> (*editor);
        shell.timerCallback();
        shell.getScopePanel().runTimerStep();
    }
};

void BM_EditorFrameEverySectionOn (benchmark::State& state)
{
    EditorRig rig;
    const auto scale = (float) state.range (0);
    juce::Image image (juce::Image::ARGB, rig.editor->getWidth() * (int) scale, rig.editor->getHeight() * (int) scale, true);
    // Past the scope's settling time, so its layers are drawn.
    for (int i = 0; i < 160; ++i)
        rig.playBlock();
    juce::Thread::sleep (1600);

    for (auto _ : state)
    {
        for (int i = 0; i < 3; ++i)
            rig.playBlock();
        rig.tick();
        rig.paintWindow (image, scale);
        benchmark::DoNotOptimize (image.getPixelAt (10, 10));
    }
}
BENCHMARK (BM_EditorFrameEverySectionOn)->Arg (1)->Arg (2)->Unit (benchmark::kMicrosecond)->Iterations (60);

// One step of the scope's 16 ms timer with every section on: the scope's
// timer step and the window's repaint of the scope's plot at the device
// scale (the editor beneath and the scope's screen). The scope's dimmed
// layers are redrawn once per group of steps, so the figure is an average
// over many steps. Divide by 16 ms for the share of one core.
void BM_ScopeFrameEverySectionOn (benchmark::State& state)
{
    EditorRig rig;
    const auto scale = (float) state.range (0);
    auto& scope = dynamic_cast<KestrelDuneAudioProcessorEditor&> (*rig.editor).getScopePanel();
    juce::Image image (juce::Image::ARGB, rig.editor->getWidth() * (int) scale, rig.editor->getHeight() * (int) scale, true);
    for (int i = 0; i < 160; ++i)
        rig.playBlock();
    juce::Thread::sleep (1600);
    const auto plot = scope.getPlotArea() + scope.getPosition();

    int step = 0;
    for (auto _ : state)
    {
        // 16 ms of audio is 1.5 blocks of 512 at 48 kHz; the audio thread's
        // work is not the frame's.
        state.PauseTiming();
        for (int i = 0; i < 1 + (step & 1); ++i)
            rig.playBlock();
        state.ResumeTiming();
        if (++step % 2 == 0)
            dynamic_cast<KestrelDuneAudioProcessorEditor&> (*rig.editor).timerCallback();
        scope.runTimerStep();
        rig.paintWindow (image, scale, plot);
        benchmark::DoNotOptimize (image.getPixelAt (plot.getCentreX(), plot.getCentreY()));
    }
}
BENCHMARK (BM_ScopeFrameEverySectionOn)->Arg (1)->Arg (2)->Unit (benchmark::kMicrosecond)->Iterations (480);

// One repaint of the header during a beat at the device scale: the rocking
// logo and the beat wave, each in the area the header's pulse step repaints
// (with the editor's background beneath), as the window paints them in one
// pass. A fresh 120 bpm transport is stored every 33 ms tick, so the pulse
// runs through whole beats: the figure is an average over their levels.
// Divide by 33 ms for the share of one core.
void BM_HeaderBeatRepaint (benchmark::State& state)
{
    EditorRig rig;
    const auto scale = (float) state.range (0);
    auto& header = *dynamic_cast<KestrelDuneAudioProcessorEditor&> (*rig.editor).getHeaderBar();
    juce::Image image (juce::Image::ARGB, rig.editor->getWidth() * (int) scale, rig.editor->getHeight() * (int) scale, true);
    juce::uint32 now = 1000;
    double ppq = 0.0;
    header.millisecondCounter = [&now] { return now; };
    header.beatProvider = [&now, &ppq]
    {
        HeaderBar::BeatInfo info;
        info.bpm = 120.0;
        info.ppq = ppq;
        info.isPlaying = true;
        info.timeMs = now;
        return info;
    };
    juce::RectangleList<int> repainted;
    for (const auto& moving : { header.logoBounds, header.waveArea })
        repainted.add (moving.expanded (6) + header.getPosition());

    for (auto _ : state)
    {
        now += 33;
        ppq += 0.066;
        header.updateBeatPulse();
        rig.paintWindow (image, scale, repainted);
        benchmark::DoNotOptimize (image.getPixelAt (10, 10));
    }
}
BENCHMARK (BM_HeaderBeatRepaint)->Arg (1)->Arg (2)->Unit (benchmark::kMicrosecond)->Iterations (600);

// One repaint of the level bars' well while the levels move, as the meter
// strip's tick asks for it: a voice's levels swinging between -30 and
// -3 dB, a new pair on every iteration, and the well's area of the window
// (the bars' component right of its 60 px scale) painted at the device
// scale, everything beneath it included. Divide by
// 33 ms for the share of one core while a voice plays.
void BM_MeterWellRepaint (benchmark::State& state)
{
    EditorRig rig;
    const auto scale = (float) state.range (0);
    auto& bars = dynamic_cast<KestrelDuneAudioProcessorEditor&> (*rig.editor).getMeterStrip().levelBars;
    juce::Image image (juce::Image::ARGB, rig.editor->getWidth() * (int) scale, rig.editor->getHeight() * (int) scale, true);
    const auto area = rig.editor->getLocalArea (&bars, bars.getLocalBounds().withTrimmedLeft (69).withTrimmedRight (19).reduced (0, 5));
    int step = 0;
    for (auto _ : state)
    {
        const auto swing = (float) std::sin (0.37 * ++step);
        bars.left = { -16.5f + 13.5f * swing, -3.0f, 0.0f, -18.0f + 12.0f * swing };
        bars.right = { -18.0f + 12.0f * swing, -4.0f, 0.0f, -20.0f + 12.0f * swing };
        rig.paintWindow (image, scale, area);
        benchmark::DoNotOptimize (image.getPixelAt (10, 10));
    }
}
BENCHMARK (BM_MeterWellRepaint)->Arg (1)->Arg (2)->Unit (benchmark::kMicrosecond)->Iterations (300);

// The dynamics layer's picture, drawn again once per group of four timer
// steps while nobody touched a card: a scope of the editor's size on its
// own clock, the compressor at work on a swelling voice, four steps and a
// repaint of the plot at the device scale per iteration. With the second
// argument 0 the compressor is idle and the layer draws nothing: the rest
// of the frame, to subtract.
void BM_ScopeDynamicsPicture (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI gui;
    double ms = 1000.0;
    GuiClock::ScopedSource clock ([&ms] { return ms; });
    const auto scale = (float) state.range (0);
    const auto working = state.range (1) != 0;

    juce::Rectangle<int> bounds;
    {
        EditorRig rig;
        bounds = dynamic_cast<KestrelDuneAudioProcessorEditor&> (*rig.editor).getScopePanel().getBounds();
    }
    ScopePanel scope;
    scope.setSize (bounds.getWidth(), bounds.getHeight());
    scope.lastSectionTime = -100.0;
    scope.dynamicsView.peak = working ? 0.4f : 0.0f;
    scope.dynamicsView.level = working ? 0.3f : 0.0f;
    scope.dynamicsOn = working;

    int step = 0;
    auto advance = [&] (int steps) {
        for (int i = 0; i < steps; ++i, ++step)
        {
            // A syllable every 40 steps, the reductions following the level.
            const auto swell = 0.5f + 0.5f * (float) std::sin (step * 0.157);
            scope.inputLevelDb = -42.0f + 36.0f * swell;
            scope.peakReductionDb = working ? 9.0f * swell * swell : 0.0f;
            scope.levelReductionDb = working ? 4.0f * swell : 0.0f;
            scope.thirdReductionDb = scope.peakReductionDb + scope.levelReductionDb;
            ms += 16.0;
            scope.runTimerStep();
        }
    };
    advance (400); // past the settling time, the histories full

    const auto plot = scope.getPlotArea();
    juce::Image image (juce::Image::ARGB, scope.getWidth() * (int) scale, scope.getHeight() * (int) scale, true);
    for (auto _ : state)
    {
        advance (4);
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        g.reduceClipRegion (plot);
        scope.paintEntireComponent (g, true);
        benchmark::DoNotOptimize (image.getPixelAt (plot.getCentreX(), plot.getCentreY()));
    }
}
BENCHMARK (BM_ScopeDynamicsPicture)->ArgsProduct ({ { 1, 2 }, { 1, 0 } })->Unit (benchmark::kMicrosecond)->Iterations (400);

void BM_EditorIdleTick (benchmark::State& state)
{
    EditorRig rig;
    for (int i = 0; i < 40; ++i)
        rig.playBlock();
    juce::Thread::sleep (1600);
    rig.tick();
    for (auto _ : state)
        rig.tick();
}
BENCHMARK (BM_EditorIdleTick)->Unit (benchmark::kMicrosecond)->Iterations (300);
} // namespace
} // namespace editorframebench
