#include "ProcessorFixture.h"
#include "kd-host/HostTransport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace clickanalysisthroughprocessortest
{
// The click analysis of what the processor captured while the host played
// steers the de-click stage when the same stretch plays again.

namespace
{
constexpr double rate = 48000.0;
constexpr int length = 3 * 48000;
const int clickAt[] { 30011, 61000, 90517, 120001 };


// A soft voiced tone with short buzzing clicks of five samples.
juce::AudioBuffer<float> voice (bool withClicks)
{
    auto buffer = ProcessorFixture::makeSignal (2, length, [] (int, int i)
    {
        const auto t = i / rate;
        double x = 0.0;
        for (int h = 1; h <= 8; ++h)
            x += std::sin (2.0 * M_PI * 160.0 * h * t) / h;
        return (float) (0.005 * std::min (1.0, t / 0.05) * x);
    });
    if (withClicks)
        for (const auto at : clickAt)
            for (int k = 0; k < 5; ++k)
                for (int ch = 0; ch < 2; ++ch)
                    buffer.addSample (ch, at + k, k % 2 == 0 ? 0.1f : -0.1f);
    return buffer;
}

struct Rig
{
    ProcessorFixture f;
    HostTransport transport;

    Rig()
    {
        f.set ("mode", 1.0f);
        f.set ("oversampling", 0.0f);
        f.set ("limiterOn", 0.0f);
        f.set ("cleanOn", 1.0f);
        f.set ("cleanGateAmount", 0.0f);
        f.set ("cleanClickSensitivity", 0.05f);
        f.prepare (rate, 512);
        f.processor.setPlayHead (&transport);
    }

    juce::AudioBuffer<float> play (const juce::AudioBuffer<float>& input)
    {
        juce::AudioBuffer<float> output (input);
        for (int start = 0; start < length; start += 256)
        {
            transport.moveTo (start);
            juce::AudioBuffer<float> view (output.getArrayOfWritePointers(), 2, start, std::min (256, length - start));
            f.processor.processBlock (view, f.midi);
        }
        return output;
    }
};

// Largest difference from the clean render around the clicks, where they
// leave the processor its latency later.
float residual (const juce::AudioBuffer<float>& output, const juce::AudioBuffer<float>& clean, int latency)
{
    float worst = 0.0f;
    for (const auto at : clickAt)
        for (int n = at + latency - 200; n < at + latency + 400; ++n)
            worst = std::max (worst, std::abs (output.getSample (0, n) - clean.getSample (0, n)));
    return worst;
}
} // namespace

// Clicks are not part of the saved state, so this runs in-process: capture
// during one pass, analyse, then play the same stretch again.
TEST (ClickAnalysisThroughProcessor, foundClicksAreRepairedOnTheNextPass)
{
    const auto clicked = voice (true);
    Rig reference;
    const auto clean = reference.play (voice (false));

    Rig rig;
    const auto firstPass = rig.play (clicked);
    auto& analyzer = rig.f.processor.getClickAnalyzer();
    EXPECT_EQ (analyzer.capture.writtenCount, length);
    ASSERT_TRUE (analyzer.beginRun());
    analyzer.runAnalysis (0.5f);
    ASSERT_EQ (analyzer.status.state.load(), AnalysisStatus::ready);
    ASSERT_GE (analyzer.status.found.load(), (int) std::size (clickAt));

    const auto secondPass = rig.play (clicked);
    const auto latency = rig.f.processor.getLatencySamples();
    const auto before = residual (firstPass, clean, latency);
    const auto after = residual (secondPass, clean, latency);
    std::printf ("de-click residual around the clicks: %.4f without the analysis, %.4f with it\n", before, after);
    EXPECT_LT (after, 0.3f * before);
}
} // namespace clickanalysisthroughprocessortest
