/*
 * Drives the scope's spectrum analyzer through the processor's scope FIFOs and a manual clock. It
 * checks where and how high a sine's bump lands, when the first curve appears, how hold and the
 * source switch behave, how the analyzer follows the processor's rates and modes, and that the
 * spectrum and Mic Pre harmonics paths equal a column-by-column reference reading. Several tests
 * first push one 4096-sample block, which fills a whole POST transform. They then feed the sine at
 * the audio thread's pace of 768 samples per 16 ms tick. The last two tests drive a bare
 * ScopeSpectrumAnalyzer with FIFOs and a Context of their own instead of a panel.
 */
#include "dsp/core/Decibels.h"
#include "gui/scope/ScopePanelButtons.h"
#include "gui/scope/ScopeProcessorLink.h"
#include "gui/support/GuiTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace scopespectrumanalyzertest
{
namespace
{
// Sample rate the processor is prepared at and every sine is generated for, so 768 samples span
// exactly one 16 ms tick.
constexpr double rate = 48000.0;

// A sine written into a FIFO as the audio thread would, phase kept across calls.
struct SineSource
{
    float frequency, amplitude;
    // Phase in radians carried between push calls, so consecutive blocks join without a jump that
    // would spread energy into other bins.
    double phase = 0.0;

    // Writes the sine as one mono block; each sample steps the phase by 2 pi frequency / rate, so
    // 1 kHz advances about 0.131 rad per sample.
    void push (ScopeFifo& fifo, int samples)
    {
        juce::AudioBuffer<float> buffer (1, samples);
        for (int i = 0; i < samples; ++i)
        {
            buffer.setSample (0, i, amplitude * (float) std::sin (phase));
            phase += juce::MathConstants<double>::twoPi * frequency / rate;
        }
        fifo.push (buffer);
    }
};

// A scope on a real processor's FIFOs, past its 1.5 s settling time, with a
// clock the test moves one 16 ms tick at a time.
struct AnalyzerRig
{
    // Declared before the fixture and the panel, so by C++ member order it is built before them
    // and destroyed after them.
    guitest::ManualClock clock;
    guitest::GuiFixture fixture;
    ScopePanel panel;

    AnalyzerRig()
    {
        // The processor is prepared before the link is made, and
        // FollowsTheProcessorsRateAndPathOnEveryTick checks that the panel then reports 48 kHz.
        fixture.processor.prepareToPlay (rate, 512);
        // CurveEndsAtTheRatesAxisTop assumes that the plot inside this size is 528 px wide.
        panel.setSize (568, 250);
        connectScopeToProcessor (panel, fixture.processor);
        clock.advanceMs (1600.0);
    }

    void tick()
    {
        // One timer step, 16 ms later; with 768 samples pushed per tick, this keeps pace with 48
        // kHz in real time.
        clock.advanceMs (16.0);
        panel.runTimerStep();
    }

    const ScopeSpectrumAnalyzer& analyzer() const { return panel.getAnalyzer(); }

};

// The expected settled display level at a sine's bin: the Hann window's main
// lobe (0.5, 1, 0.5 of the amplitude) averaged over 2 max(2, 0.2 i) + 1 bins.
float settledLevelDb (float amplitude, int bin)
{
    // Example: 1 kHz at amplitude 0.5 sits near bin 85 of 4096, so halfWidth = max(2, 17) = 17 and
    // 35 bins share 2 x 0.5 = 1, giving 20 log10(1 / 35), about -30.9 dB.
    const auto halfWidth = std::max (2, (int) (0.2 * bin));
    return 20.0f * std::log10 (2.0f * amplitude / (float) (2 * halfWidth + 1));
}

// Every bin is the mean of its neighbours within 20 % of its index, so a sine
// at bin k shows as a bump over k / 1.2 .. k / 0.8 whose top (the narrowest
// mean that still holds the sine) sits at its low edge.
void expectBumpAt (const ScopeSpectrumAnalyzer& analyzer, float hz, float amplitude, double sampleRate)
{
    // Fractional bin of the sine: 1 kHz with 4096 points at 48 kHz gives k = 85.33; in LIVE mode
    // (2048 points), 1.5 kHz gives 64.
    const auto k = hz * (float) analyzer.getFftSize() / (float) sampleRate;
    const auto* d = analyzer.getDisplaySpectrum();
    const auto peak = (int) (std::max_element (d, d + analyzer.getNumBins()) - d);
    // The peak may lie from a little below the bump's low edge up to k itself, with 2 bins of
    // slack; for k = 85.33 that is bins 66.3 to 87.3.
    EXPECT_GE (peak, k / 1.25f - 2.0f);
    EXPECT_LE (peak, k + 2.0f);
    // Level at the sine's own rounded bin: it must match the settled mean within 1.5 dB and lie
    // within 3 dB of the peak.
    const auto atSine = 20.0f * std::log10 (d[(int) std::round (k)]);
    EXPECT_NEAR (atSine, settledLevelDb (amplitude, (int) std::round (k)), 1.5f);
    EXPECT_GT (atSine, 20.0f * std::log10 (d[peak]) - 3.0f) << "the sine's own bin is on the bump's top";
}

TEST (ScopeSpectrumAnalyzer, SinePeaksAtItsFrequencyAndLevel)
{
    struct Case { float hz; float amplitude; };
    // Low, middle and high sines: 250 Hz gives k = 21.33 with a half width of 4 bins, and 6 kHz
    // gives k = 512 with a half width of 102.
    for (const auto c : { Case { 1000.0f, 0.5f }, Case { 250.0f, 0.25f }, Case { 6000.0f, 0.8f } })
    {
        SCOPED_TRACE (c.hz);
        // A fresh rig per case, so no smoothing carries over from the previous sine.
        AnalyzerRig rig;
        SineSource sine { c.hz, c.amplitude };
        // One full transform first, then 120 ticks (about 1.9 s) of real-time input to let the
        // display settle.
        sine.push (rig.fixture.processor.getScopeFifoOut(), 4096);
        for (int i = 0; i < 120; ++i)
        {
            sine.push (rig.fixture.processor.getScopeFifoOut(), 768);
            rig.tick();
        }

        expectBumpAt (rig.analyzer(), c.hz, c.amplitude, rate);
        EXPECT_FALSE (rig.analyzer().getSpectrumPath().isEmpty());
    }
}

TEST (ScopeSpectrumAnalyzer, TracePeakSitsAtTheSineColumnAndHeight)
{
    AnalyzerRig rig;
    SineSource sine { 1000.0f, 1.0f };
    sine.push (rig.fixture.processor.getScopeFifoOut(), 4096);
    for (int i = 0; i < 120; ++i)
    {
        sine.push (rig.fixture.processor.getScopeFifoOut(), 768);
        rig.tick();
    }

    // The path's highest point lies on the bump just below x(1 kHz), at the
    // bump's level on the -80..0 dB scale.
    const auto plot = rig.panel.getPlotArea().toFloat();
    // Starts below any reachable point; screen y grows downward, so the smallest y found is the
    // curve's highest point.
    juce::Point<float> top { 0.0f, 1.0e9f };
    for (juce::Path::Iterator it (rig.analyzer().getSpectrumPath()); it.next();)
        if (it.y1 < top.y)
            top = { it.x1, it.y1 };

    // Log axis from 20 Hz at the left edge across three decades to 20 kHz at the right, which is
    // the axis top at 48 kHz.
    auto columnOf = [&] (float hz) { return plot.getX() + std::log10 (hz / 20.0f) / 3.0f * (plot.getWidth() - 1); };
    // The top may sit from the bump's low edge, taken as 1 kHz / 1.25, up to the sine's own
    // column, with 2 px of slack.
    EXPECT_GE (top.x, columnOf (1000.0f / 1.25f) - 2.0f);
    EXPECT_LE (top.x, columnOf (1000.0f) + 2.0f);
    // Bin 72 is about where the bump's top sits (85.33 / 1.2); halfWidth 14 gives 20 log10(2 /
    // 29), about -23.2 dB.
    const auto db = settledLevelDb (1.0f, 72);
    // Maps dB onto the plot with -80 dB at the bottom edge and 0 dB at the top.
    EXPECT_NEAR (top.y, plot.getBottom() - (db + 80.0f) / 80.0f * plot.getHeight(), 3.0f);
}

TEST (ScopeSpectrumAnalyzer, NeedsAFullTransformOfSamplesBeforeACurve)
{
    AnalyzerRig rig;
    auto& fifo = rig.fixture.processor.getScopeFifoOut();
    SineSource sine { 1000.0f, 0.5f };
    // 3000 samples reach the ring on the next tick but fall short of a 4096-point transform, so no
    // path is drawn yet.
    sine.push (fifo, 3000);
    rig.tick();
    EXPECT_EQ (rig.analyzer().getRingFill(), 3000);
    EXPECT_TRUE (rig.analyzer().getSpectrumPath().isEmpty());

    sine.push (fifo, 1095);
    rig.tick();
    EXPECT_TRUE (rig.analyzer().getSpectrumPath().isEmpty()) << "one sample short of 4096";

    // The 4096th sample completes the first transform, and the curve appears on that same tick.
    sine.push (fifo, 1);
    rig.tick();
    EXPECT_FALSE (rig.analyzer().getSpectrumPath().isEmpty());
}

TEST (ScopeSpectrumAnalyzer, HoldFreezesAndReleaseResumes)
{
    AnalyzerRig rig;
    auto& fifo = rig.fixture.processor.getScopeFifoOut();
    SineSource sine { 1000.0f, 0.5f };
    sine.push (fifo, 4096);
    // Twenty ticks give a curve to freeze; it need not have settled.
    for (int i = 0; i < 20; ++i)
    {
        sine.push (fifo, 768);
        rig.tick();
    }

    // A click at (5, 5) inside the pill turns hold on.
    guitest::click (rig.panel.getHoldPill(), { 5.0f, 5.0f });
    ASSERT_TRUE (rig.panel.isHoldOn());
    const auto frozen = rig.analyzer().getSpectrumPath();
    // A louder sine at another frequency, so any update made while held would change the path.
    SineSource other { 5000.0f, 0.9f };
    for (int i = 0; i < 20; ++i)
    {
        other.push (fifo, 768);
        rig.tick();
    }
    EXPECT_EQ (rig.analyzer().getSpectrumPath(), frozen);
    EXPECT_GT (fifo.getNumReady(), 0) << "the FIFO keeps what the audio thread left";

    // A second click releases hold; a single tick with new samples is then enough to change the
    // path.
    guitest::click (rig.panel.getHoldPill(), { 5.0f, 5.0f });
    other.push (fifo, 768);
    rig.tick();
    EXPECT_NE (rig.analyzer().getSpectrumPath(), frozen);
}

TEST (ScopeSpectrumAnalyzer, SourceSwitchEmptiesAndReadsTheOtherFifo)
{
    AnalyzerRig rig;
    auto& out = rig.fixture.processor.getScopeFifoOut();
    auto& in = rig.fixture.processor.getScopeFifoIn();
    SineSource outSine { 1000.0f, 0.5f }, inSine { 4000.0f, 0.5f };
    // One transform plus one tick's worth; two ticks drain it all into the ring.
    outSine.push (out, 4096 + 768);
    rig.tick();
    rig.tick();
    ASSERT_GT (rig.analyzer().getRingFill(), 0);

    // Source 0 is the input side; switching empties the ring and clears the display, checked here
    // at the 1 kHz bin 85.
    guitest::click (rig.panel.getInPill(), { 5.0f, 5.0f });
    EXPECT_EQ (rig.panel.getAnalyzerSource(), 0);
    EXPECT_TRUE (rig.panel.getInPill().getToggleState());
    EXPECT_FALSE (rig.panel.getOutPill().getToggleState());
    EXPECT_EQ (rig.analyzer().getRingFill(), 0);
    EXPECT_EQ (rig.analyzer().getDisplaySpectrum()[85], 0.0f);

    // The 4 kHz sine goes only into the input FIFO, so its bump can only come from the newly
    // chosen source.
    inSine.push (in, 4096);
    for (int i = 0; i < 60; ++i)
    {
        inSine.push (in, 768);
        rig.tick();
    }
    expectBumpAt (rig.analyzer(), 4000.0f, 0.5f, rate);
}

TEST (ScopeSpectrumAnalyzer, ProcessorInputReachesTheInputTrace)
{
    AnalyzerRig rig;
    // Selects the input source directly rather than through the pill.
    rig.panel.setAnalyzerSource (0);
    juce::AudioBuffer<float> block (2, 512);
    juce::MidiBuffer midi;
    double phase = 0.0;
    // 80 stereo blocks of 512 samples with a continuous 2 kHz phase; ticking after every second
    // block gives 40 ticks of 1024 samples each.
    for (int i = 0; i < 80; ++i)
    {
        for (int n = 0; n < 512; ++n, phase += juce::MathConstants<double>::twoPi * 2000.0 / rate)
            for (int ch = 0; ch < 2; ++ch)
                block.setSample (ch, n, 0.5f * (float) std::sin (phase));
        // Only processBlock feeds the FIFOs here, so a bump at 2 kHz shows that the processor
        // hands its input to the scope.
        rig.fixture.processor.processBlock (block, midi);
        if (i % 2 == 1)
            rig.tick();
    }
    expectBumpAt (rig.analyzer(), 2000.0f, 0.5f, rate);
}

TEST (ScopeSpectrumAnalyzer, FollowsTheProcessorsRateAndPathOnEveryTick)
{
    AnalyzerRig rig;
    EXPECT_EQ (rig.panel.getSampleRate(), rate);
    EXPECT_EQ (rig.panel.getMicPreSampleRate(), 2.0 * rate) << "POST at 2X runs the Mic Pre at twice the rate";

    rig.fixture.processor.setRateAndBufferSizeDetails (96000.0, 256); // as a host does before prepare
    rig.fixture.processor.prepareToPlay (96000.0, 256);
    // Resyncs the panel with the processor's new rate and parameters.
    syncScopeWithProcessor (rig.panel, rig.fixture.processor);
    EXPECT_EQ (rig.panel.getSampleRate(), 96000.0) << "a new rate after the editor opened";
    EXPECT_EQ (rig.panel.getMicPreSampleRate(), 192000.0);

    // Oversampling 0 turns the 2X stage off, so the Mic Pre runs at the base 96 kHz.
    rig.fixture.setParameter ("oversampling", 0.0f);
    syncScopeWithProcessor (rig.panel, rig.fixture.processor);
    EXPECT_EQ (rig.panel.getMicPreSampleRate(), 96000.0);

    rig.fixture.setParameter ("oversampling", 1.0f);
    // Mode 0 is LIVE: even with oversampling back on, the Mic Pre rate drops to the base rate and
    // the analyzer switches to LIVE.
    rig.fixture.setParameter ("mode", 0.0f);
    syncScopeWithProcessor (rig.panel, rig.fixture.processor);
    EXPECT_EQ (rig.panel.getMicPreSampleRate(), 96000.0) << "LIVE runs at the base rate";
    EXPECT_TRUE (rig.analyzer().isLiveMode());
}

TEST (ScopeSpectrumAnalyzer, LiveModeUsesTheSmallTransform)
{
    AnalyzerRig rig;
    rig.fixture.setParameter ("mode", 0.0f);
    syncScopeWithProcessor (rig.panel, rig.fixture.processor);
    EXPECT_TRUE (rig.analyzer().isLiveMode());
    EXPECT_EQ (rig.analyzer().getFftSize(), 2048);
    EXPECT_EQ (rig.analyzer().getNumBins(), 1024);

    SineSource sine { 1500.0f, 0.5f };
    // Exactly one LIVE transform's worth of samples.
    sine.push (rig.fixture.processor.getScopeFifoOut(), 2048);
    rig.tick();
    EXPECT_FALSE (rig.analyzer().getSpectrumPath().isEmpty()) << "2048 samples make a LIVE frame";
    for (int i = 0; i < 60; ++i)
    {
        sine.push (rig.fixture.processor.getScopeFifoOut(), 768);
        rig.tick();
    }
    expectBumpAt (rig.analyzer(), 1500.0f, 0.5f, rate);
}

TEST (ScopeSpectrumAnalyzer, CurveEndsAtTheRatesAxisTop)
{
    // The axis runs to min(rate / 2, 20 kHz): the same 5 kHz bump sits further
    // right at 32 kHz (axis to 16 kHz) than at 44.1 kHz (axis to 20 kHz).
    auto topColumn = [] (double sampleRate) {
        AnalyzerRig rig;
        // Overrides only the panel's rate; the sine is generated for this same rate, so it is
        // always 5 kHz on the axis.
        rig.panel.setSampleRate (sampleRate);
        juce::AudioBuffer<float> buffer (1, 8192);
        for (int n = 0; n < 8192; ++n)
            buffer.setSample (0, n, 0.5f * (float) std::sin (juce::MathConstants<double>::twoPi * 5000.0 * n / sampleRate));
        // 8192 samples in one push fill a transform in either mode, so a single tick draws the
        // curve.
        rig.fixture.processor.getScopeFifoOut().push (buffer);
        rig.tick();

        juce::Point<float> top { 0.0f, 1.0e9f };
        for (juce::Path::Iterator it (rig.analyzer().getSpectrumPath()); it.next();)
            if (it.y1 < top.y)
                top = { it.x1, it.y1 };
        return top.x;
    };

    // Plot width minus one is the pixel span from 20 Hz to the axis top.
    const auto width = 528.0f - 1.0f;
    const auto peakHz = 5000.0f / 1.2f;
    // At 32 kHz the axis spans log10(800) = 2.90 decades instead of 3, so the column at 4167 Hz
    // moves from 2.319 / 3 to 2.319 / 2.903 of the width, about 13.6 px further right.
    const auto expectedShift = width * (std::log10 (peakHz / 20.0f) / std::log10 (800.0f) - std::log10 (peakHz / 20.0f) / 3.0f);
    EXPECT_NEAR (topColumn (32000.0) - topColumn (44100.0), expectedShift, 4.0f);
}

TEST (ScopeSpectrumAnalyzer, HarmonicsUseTheMicPreChainRate)
{
    // Mic Pre output at 2x its input level everywhere (+6 dB): the harmonics
    // curve rises; the fade follows the drive.
    AnalyzerRig rig;
    // Mic Pre input and output FIFOs, fed in pairs so the output-to-input ratio is 2 at every
    // frequency.
    auto& before = rig.fixture.processor.getMicPreFifoBefore();
    auto& after = rig.fixture.processor.getMicPreFifoAfter();
    rig.panel.micPreOn = true;
    rig.panel.micPreDrive = 0.5f;

    // Seeded noise, so every run sees the same samples.
    juce::Random random (3);
    auto pushPair = [&] (int samples) {
        juce::AudioBuffer<float> in (1, samples), out (1, samples);
        for (int n = 0; n < samples; ++n)
        {
            const auto v = random.nextFloat() - 0.5f;
            in.setSample (0, n, v);
            out.setSample (0, n, 2.0f * v);
        }
        before.push (in);
        after.push (out);
    };
    // 40 ticks, each carrying 512 pairs of samples.
    for (int i = 0; i < 40; ++i)
    {
        pushPair (256);
        pushPair (256);
        rig.tick();
    }
    EXPECT_GT (rig.analyzer().getHarmonicsLevel(), 0.9f);
    // Bin 200 reads the output-to-input ratio as a gain, so 2.0 rather than +6 dB.
    EXPECT_NEAR (rig.analyzer().getHarmonicsSpectrum()[200], 2.0f, 0.05f);
    EXPECT_FALSE (rig.analyzer().getHarmonicsPath().isEmpty());

    // Drive 0 fades the layer out; 60 idle ticks let its level fall below 0.005 before the last
    // pair is pushed.
    rig.panel.micPreDrive = 0.0f;
    for (int i = 0; i < 60; ++i)
        rig.tick();
    pushPair (256);
    rig.tick();
    EXPECT_LT (rig.analyzer().getHarmonicsLevel(), 0.005f);
    EXPECT_EQ (before.getNumReady(), 256) << "a faded-out layer stops draining the Mic Pre FIFOs";
}
TEST (ScopeSpectrumAnalyzer, HarmonicsKeepEasingWhenNoNewSamplesArrive)
{
    // One full transform's worth of Mic Pre pairs at 2x, then steps with
    // nothing new: the curve eases toward the ratio found on every step
    // (weight 0.2 in POST), as it does while samples flow.
    ScopeFifo before, after;
    ScopeSpectrumAnalyzer analyzer;
    // The first two slots stay null, since only updateDifferenceSpectrum is called here.
    analyzer.setFifos ({ nullptr, nullptr, &before, &after });
    ScopeSpectrumAnalyzer::Context context;
    context.plot = { 20, 44, 528, 186 };

    juce::Random random (11);
    // maxFftSize samples, so one push holds a full transform in any mode.
    juce::AudioBuffer<float> in (1, ScopeSpectrumAnalyzer::maxFftSize), out (1, ScopeSpectrumAnalyzer::maxFftSize);
    for (int n = 0; n < in.getNumSamples(); ++n)
    {
        const auto v = random.nextFloat() - 0.5f;
        in.setSample (0, n, v);
        out.setSample (0, n, 2.0f * v);
    }
    before.push (in);
    after.push (out);

    for (int step = 1; step <= 12; ++step)
    {
        analyzer.updateDifferenceSpectrum (context, true, 0.5f);
        // The first step drains every sample, so each later step gets nothing new.
        ASSERT_EQ (before.getNumReady(), 0);
        // Easing toward 2 with weight 0.2 leaves 0.8^step of the gap: 0.4 after step 1, 0.72 after
        // step 2 and 0.976 after step 3.
        const auto expected = 2.0f * (1.0f - std::pow (0.8f, (float) step));
        ASSERT_NEAR (analyzer.getHarmonicsSpectrum()[200], expected, 2.0e-3f) << "step " << step;
        ASSERT_FALSE (analyzer.getHarmonicsPath().isEmpty());
    }
}
// The curve a column-by-column reading gives: column i of the plot at
// 20 (fMax / 20)^(i / (count - 1)) Hz, the spectrum read there by linear
// interpolation, its level in dB (floorDb .. floorDb + rangeDb over the
// plot's height), and the polyline kept to its corners: a column is left out
// while the segment between the points kept around it passes within a
// quarter pixel of it (at most 48 columns per segment).
std::vector<juce::Point<float>> referenceCurve (const float* spectrum, int numBins, float binPerHz,
                                                juce::Rectangle<int> plot, float floorDb, float rangeDb)
{
    // One curve point per pixel column of the plot.
    const auto count = plot.getWidth();
    // The axis top is fixed at 20 kHz, which is the top for both 48 kHz and the 96 kHz Mic Pre
    // rate used here.
    const auto fMax = 20000.0f;
    std::vector<float> heights ((size_t) count);
    for (int i = 0; i < count; ++i)
    {
        const auto f = 20.0f * std::pow (fMax / 20.0f, (float) i / (float) (count - 1));
        // Never below bin 1, so the DC bin is never read; with 4096 points at 48 kHz, column 0 (20
        // Hz) reads bin 1.71, which is 71 % of the way from bin 1 to bin 2.
        const auto bin = std::max (f * binPerHz, 1.0f);
        const auto lower = std::min (numBins - 1, (int) std::floor (bin));
        // Both indices clamp to the last bin, so the top columns never read past the spectrum.
        const auto upper = std::min (numBins - 1, lower + 1);
        const auto v = spectrum[lower] + (spectrum[upper] - spectrum[lower]) * (bin - (float) lower);
        const auto db = dspcore::fastGainToDecibels (v, floorDb);
        // Levels above floor + range clamp to the plot's top edge, and the floor maps to its
        // bottom edge.
        heights[(size_t) i] = (float) plot.getBottom() - (std::min (db, floorDb + rangeDb) - floorDb) / rangeDb * (float) plot.getHeight();
    }

    // Since count equals the width, this is plot.getX() + i.
    const auto x = [&] (int i) { return (float) plot.getX() + (float) (plot.getWidth() - 1) / (float) (count - 1) * (float) i; };
    std::vector<juce::Point<float>> corners { { x (0), heights[0] } };
    // Start of the current segment; column 0 is always the first corner.
    int anchor = 0;
    for (int next = 2; next < count; ++next)
    {
        // Slope of the straight line from the anchor to the candidate end column.
        const auto slope = (heights[(size_t) next] - heights[(size_t) anchor]) / (float) (next - anchor);
        // Spans of more than 48 columns break even when the curve is straight.
        auto fits = next - anchor <= 48;
        for (int i = anchor + 1; i < next && fits; ++i)
            fits = std::abs (heights[(size_t) anchor] + slope * (float) (i - anchor) - heights[(size_t) i]) <= 0.25f;
        if (! fits)
        {
            // The segment ending at next - 1 still fitted, so that column becomes a corner and the
            // new anchor.
            anchor = next - 1;
            corners.push_back ({ x (anchor), heights[(size_t) anchor] });
        }
    }
    // The last column always closes the curve, whether or not it bends.
    corners.push_back ({ x (count - 1), heights[(size_t) (count - 1)] });
    return corners;
}

// Requires the path's points to match the corners in count, with x exactly equal and y within 1e-4
// px.
void expectPathThrough (const juce::Path& path, const std::vector<juce::Point<float>>& corners)
{
    std::vector<juce::Point<float>> points;
    for (juce::Path::Iterator it (path); it.next();)
        points.push_back ({ it.x1, it.y1 });
    // A count mismatch stops the check before any indexing.
    ASSERT_EQ (points.size(), corners.size());
    for (size_t i = 0; i < points.size(); ++i)
    {
        ASSERT_EQ (points[i].x, corners[i].x) << "corner " << i;
        ASSERT_NEAR (points[i].y, corners[i].y, 1.0e-4f) << "corner " << i;
    }
}

TEST (ScopeSpectrumAnalyzer, CurvesAreTheCornersOfTheColumnByColumnReading)
{
    // A voice-like tone gliding up with its level swelling, and its Mic Pre
    // output saturated, in LIVE and POST, on every step of several seconds.
    for (const auto live : { false, true })
    {
        SCOPED_TRACE (live ? "LIVE" : "POST");
        ScopeFifo output, before, after;
        ScopeSpectrumAnalyzer analyzer;
        analyzer.setFifos ({ nullptr, &output, &before, &after });
        analyzer.setLiveMode (live);
        ScopeSpectrumAnalyzer::Context context;
        context.plot = { 20, 44, 528, 186 };
        // POST runs the Mic Pre at twice the rate and LIVE at the base rate, as in
        // FollowsTheProcessorsRateAndPathOnEveryTick.
        context.micPreSampleRate = live ? rate : 2.0 * rate;

        juce::Random random (5);
        double phase = 0.0;
        for (int step = 0; step < 300; ++step)
        {
            juce::AudioBuffer<float> dry (1, 768), driven (1, 768);
            for (int n = 0; n < 768; ++n)
            {
                // The fundamental glides up 1 Hz per step, starting from 120 Hz.
                phase += juce::MathConstants<double>::twoPi * (120.0 + step) / rate;
                float v = 0.0f;
                for (int h = 1; h <= 12; ++h)
                    v += (float) std::sin (phase * h) / (float) h;
                // Harmonics fall as 1/h, are scaled by 0.2 and by a swell between 0 and 1, and get
                // a little noise.
                v = 0.2f * v * (float) (0.5 + 0.5 * std::sin (step * 0.05)) + 0.01f * (random.nextFloat() - 0.5f);
                dry.setSample (0, n, v);
                // tanh saturation gives the driven signal a harmonic content that differs from the
                // dry one.
                driven.setSample (0, n, 0.5f * std::tanh (3.0f * v));
            }
            output.push (dry);
            before.push (dry);
            after.push (driven);
            // 16 ms per step, starting at 10 s.
            context.nowSeconds = 10.0 + 0.016 * step;
            analyzer.updateAnalyzerSpectrum (context);
            analyzer.updateDifferenceSpectrum (context, true, 0.6f);
            // Skips the steps before the first full transform, while no curve exists yet.
            if (analyzer.getSpectrumPath().isEmpty())
                continue;

            SCOPED_TRACE (step);
            const auto bins = analyzer.getNumBins();
            const auto size = (float) analyzer.getFftSize();
            expectPathThrough (analyzer.getSpectrumPath(),
                               referenceCurve (analyzer.getDisplaySpectrum(), bins, size / (float) rate, context.plot, -80.0f, 80.0f));
            expectPathThrough (analyzer.getHarmonicsPath(),
                               referenceCurve (analyzer.getHarmonicsSpectrum(), bins, size / (float) context.micPreSampleRate,
                                               context.plot, 0.0f, 12.0f));
        }
    }
}
} // namespace
} // namespace scopespectrumanalyzertest
