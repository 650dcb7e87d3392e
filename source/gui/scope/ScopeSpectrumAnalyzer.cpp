#include "gui/scope/ScopeSpectrumAnalyzer.h"

#include "dsp/core/Decibels.h"
#include "dsp/core/OnePole.h"
#include "processor/Diagnostics.h"
#include "processor/ScopeFifo.h"

#include <atomic>
#include <cmath>

namespace
{
constexpr float minimumMagnitude = 1.0e-9f;
constexpr float displayFloor = 1.0e-5f;
constexpr double spectrumTimeConstant = 0.18;

std::vector<float> makeHannWindow (int size)
{
    std::vector<float> window ((size_t) size);
    for (int i = 0; i < size; ++i)
        window[(size_t) i] = 0.5f - 0.5f * std::cos (2.0f * juce::MathConstants<float>::pi * (float) i / (float) (size - 1));
    return window;
}

// Appends samples to a ring of maxFftSize, counting the fill up to the size.
void appendToRing (std::vector<float>& ring, int& writePos, int& fill, const float* samples, int count)
{
    const auto size = (int) ring.size();
    for (int i = 0; i < count; ++i)
    {
        ring[(size_t) writePos] = samples[i];
        writePos = (writePos + 1) % size;
    }
    fill = juce::jmin (fill + count, size);
}

// Columns of the curves: one per pixel of the plot's width, at least 64.
int columnCount (juce::Rectangle<int> plot) { return juce::jlimit (64, ScopeSpectrumAnalyzer::maxColumns, plot.getWidth()); }

// The polyline through one height per column, left to right, keeping only
// the corners: a column is left out when the straight segment between the
// points kept around it passes within a quarter pixel of it. Flat and gently
// sloping stretches (the floor, the smooth low end) shrink to a few points,
// so the several strokes of the trace handle a fraction of the columns.
void appendCorners (juce::Path& path, const float* heights, int count, float x0, float dx)
{
    constexpr float tolerance = 0.25f;
    constexpr int longestRun = 48; // bounds the check's cost per column

    path.startNewSubPath (x0, heights[0]);
    int anchor = 0;
    for (int next = 2; next < count; ++next)
    {
        const auto span = (float) (next - anchor);
        const auto slope = (heights[next] - heights[anchor]) / span;
        auto fits = next - anchor <= longestRun;
        for (int i = anchor + 1; i < next && fits; ++i)
            fits = std::abs (heights[anchor] + slope * (float) (i - anchor) - heights[i]) <= tolerance;
        if (! fits)
        {
            anchor = next - 1;
            path.lineTo (x0 + dx * (float) anchor, heights[anchor]);
        }
    }
    path.lineTo (x0 + dx * (float) (count - 1), heights[count - 1]);
}

// The log-frequency plot axis: 20 Hz .. min(rate / 2, 20 kHz); 0 when the
// rate or the plot cannot carry a curve.
float plotTopFrequency (double sampleRate, juce::Rectangle<int> plot)
{
    if (plot.getWidth() < 5 || plot.getHeight() < 5 || sampleRate <= 0.0)
        return 0.0f;
    const auto fMax = (float) juce::jmin (sampleRate * 0.5, 20000.0);
    return fMax > 20.0f ? fMax : 0.0f;
}

void logMisalignedOnce()
{
    static std::atomic<bool> logged { false };
    if (! logged.exchange (true))
        writeLoadLog ("ScopePanel: fftData not SIMD-aligned; skipping FFT");
}
} // namespace

ScopeSpectrumAnalyzer::ScopeSpectrumAnalyzer()
    : windowSmall (makeHannWindow (2048)), windowLarge (makeHannWindow (maxFftSize)),
      inputRing (maxFftSize), fftData (2 * maxFftSize), rawSpectrum (maxBins), smoothedSpectrum (maxBins),
      displaySpectrum (maxBins), micPreInRing (maxFftSize), micPreOutRing (maxFftSize),
      harmonicsWork (2 * maxFftSize), micPreInMagnitude (maxBins), harmonicsRaw (maxBins),
      harmonicsSpectrum (maxBins), drainBuffer (maxFftSize), pairBufferIn (256), pairBufferOut (256),
      columnHeights ((size_t) maxColumns)
{
    spectrumPath.preallocateSpace (3 * maxColumns);
    harmonicsPath.preallocateSpace (3 * maxColumns);
}

bool ScopeSpectrumAnalyzer::isAligned() const noexcept
{
    return (reinterpret_cast<uintptr_t> (fftData.data()) % 16) == 0
           && (reinterpret_cast<uintptr_t> (harmonicsWork.data()) % 16) == 0;
}

void ScopeSpectrumAnalyzer::setLiveMode (bool live) noexcept
{
    liveMode = live;
    fftOrder = live ? 11 : 12;
    fftSize = 1 << fftOrder;
    numBins = fftSize / 2;
    ringFill = juce::jmin (ringFill, fftSize);
    lastAnalyzerTime = 0.0;
}

void ScopeSpectrumAnalyzer::reset() noexcept
{
    std::fill (inputRing.begin(), inputRing.end(), 0.0f);
    std::fill (rawSpectrum.begin(), rawSpectrum.end(), 0.0f);
    std::fill (smoothedSpectrum.begin(), smoothedSpectrum.end(), 0.0f);
    std::fill (displaySpectrum.begin(), displaySpectrum.end(), 0.0f);
    ringWritePos = 0;
    ringFill = 0;
    lastAnalyzerTime = 0.0;
}

bool ScopeSpectrumAnalyzer::drainSelectedFifo (ScopeFifo& fifo)
{
    bool readAny = false;
    for (;;)
    {
        const auto count = fifo.pop (drainBuffer.data(), maxFftSize);
        if (count <= 0)
            return readAny;
        appendToRing (inputRing, ringWritePos, ringFill, drainBuffer.data(), count);
        readAny = true;
    }
}

// The newest fftSize samples of the ring, windowed, into the work buffer;
// the magnitudes come back in its first numBins entries.
void ScopeSpectrumAnalyzer::transformNewest (const std::vector<float>& ring, int writePos, std::vector<float>& work)
{
    const auto ringSize = (int) ring.size();
    const auto start = ((writePos - fftSize) % ringSize + ringSize) % ringSize;
    const auto firstPart = juce::jmin (fftSize, ringSize - start);
    std::copy (ring.begin() + start, ring.begin() + start + firstPart, work.begin());
    std::copy (ring.begin(), ring.begin() + (fftSize - firstPart), work.begin() + firstPart);

    juce::FloatVectorOperations::multiply (work.data(), activeWindow().data(), fftSize);
    activeFft().performMagnitudes (work.data());
}

void ScopeSpectrumAnalyzer::updateAnalyzerSpectrum (const Context& context)
{
    auto* fifo = context.source == 0 ? fifos.input : fifos.output;
    if (context.safeMode || context.hold || fifo == nullptr)
        return;

    if (! isAligned())
    {
        logMisalignedOnce();
        return;
    }

    if (! drainSelectedFifo (*fifo) || ringFill < fftSize)
        return;

    transformNewest (inputRing, ringWritePos, fftData);

    const auto scale = 4.0f / (float) fftSize;
    for (int i = 0; i < numBins; ++i)
    {
        const auto m = scale * fftData[(size_t) i];
        rawSpectrum[(size_t) i] = m < minimumMagnitude ? 0.0f : m;
    }

    smoothSpectrum (context.nowSeconds);
    buildSpectrumPath (context);
}

// Averages each bin over its neighbours (half-width max(2, 0.2 i), from a
// running sum), then eases the display toward it with a 0.18 s time constant.
void ScopeSpectrumAnalyzer::smoothSpectrum (double nowSeconds)
{
    const auto top = numBins - 1;
    smoothedSpectrum[0] = 0.0f;
    double runningSum = 0.0;
    int lo = 1, hi = 0; // the window currently summed is [lo, hi]
    for (int i = 1; i <= top; ++i)
    {
        const auto halfWidth = juce::jmax (2, (int) (0.2 * i));
        const auto newLo = juce::jmax (1, i - halfWidth);
        const auto newHi = juce::jmin (top, i + halfWidth);
        while (hi < newHi)
            runningSum += rawSpectrum[(size_t) ++hi];
        while (lo < newLo)
            runningSum -= rawSpectrum[(size_t) lo++];
        smoothedSpectrum[(size_t) i] = (float) (runningSum / (double) (hi - lo + 1));
    }

    auto dt = 1.0 / 60.0;
    if (lastAnalyzerTime > 0.0)
        dt = juce::jlimit (1.0 / 240.0, 1.0 / 15.0, nowSeconds - lastAnalyzerTime);
    lastAnalyzerTime = nowSeconds;

    const auto a = (float) dspcore::stepForInterval (dt, spectrumTimeConstant);
    for (int i = 0; i < numBins; ++i)
    {
        auto& d = displaySpectrum[(size_t) i];
        d = a * smoothedSpectrum[(size_t) i] + (1.0f - a) * d;
        if (d < displayFloor)
            d = 0.0f;
    }
}

float ScopeSpectrumAnalyzer::spectrumValueAt (float bin) const noexcept
{
    const auto top = numBins - 1;
    const auto k = (int) std::floor (bin);
    int lower = 0, upper = 0;
    if (k < 0)
    {
        lower = 0;
        upper = juce::jmin (top, 1);
    }
    else
    {
        lower = juce::jmin (top, k);
        upper = juce::jlimit (0, top, lower + 1);
    }
    const auto a = displaySpectrum[(size_t) lower];
    const auto b = displaySpectrum[(size_t) upper];
    return a + (b - a) * (bin - (float) lower);
}

float ScopeSpectrumAnalyzer::harmonicsValueAt (float bin) const noexcept
{
    const auto top = numBins - 1;
    const auto lower = juce::jlimit (0, top, (int) std::floor (bin));
    const auto upper = juce::jlimit (0, top, lower + 1);
    const auto a = harmonicsSpectrum[(size_t) lower];
    const auto b = harmonicsSpectrum[(size_t) upper];
    return a + (b - a) * (bin - (float) lower);
}

void ScopeSpectrumAnalyzer::buildSpectrumPath (const Context& context)
{
    const auto plot = context.plot;
    const auto fMax = plotTopFrequency (context.sampleRate, plot);
    if (fMax <= 0.0f)
        return;

    spectrumPath.clear();
    const auto count = columnCount (plot);
    const auto binPerHz = (float) fftSize / (float) context.sampleRate;
    const auto height = (float) plot.getHeight();
    const auto bottom = (float) plot.getBottom();

    for (int i = 0; i < count; ++i)
    {
        const auto t = (float) i / (float) (count - 1);
        const auto f = 20.0f * std::pow (fMax / 20.0f, t);
        const auto v = spectrumValueAt (juce::jmax (f * binPerHz, 1.0f));
        const auto db = v > 0.0f ? dspcore::gainToDecibels (v, -80.0f) : -80.0f;
        columnHeights[(size_t) i] = bottom - (juce::jlimit (-80.0f, 0.0f, db) + 80.0f) / 80.0f * height;
    }
    appendCorners (spectrumPath, columnHeights.data(), count, (float) plot.getX(),
                   (float) (plot.getWidth() - 1) / (float) (count - 1));
}

void ScopeSpectrumAnalyzer::updateDifferenceSpectrum (const Context& context, bool micPreOn, float micPreDrive)
{
    if (context.safeMode)
        return;

    if (micPreOn && micPreDrive > 0.02f)
    {
        harmonicsLevel += (juce::jlimit (0.0f, 1.0f, (micPreDrive - 0.02f) * 3.0f) - harmonicsLevel) * 0.12f;
    }
    else
    {
        harmonicsLevel += (0.0f - harmonicsLevel) * 0.12f;
        if (harmonicsLevel < 0.005f)
            return;
    }

    if (fifos.micPreInput == nullptr || fifos.micPreOutput == nullptr || ! isAligned())
        return;

    for (;;)
    {
        const auto b = fifos.micPreInput->pop (pairBufferIn.data(), 256);
        const auto a = fifos.micPreOutput->pop (pairBufferOut.data(), 256);
        const auto c = juce::jmin (a, b);
        if (c <= 0)
            break;
        appendToRing (micPreInRing, micPreInWritePos, micPreInFill, pairBufferIn.data(), c);
        appendToRing (micPreOutRing, micPreOutWritePos, micPreOutFill, pairBufferOut.data(), c);
    }

    if (micPreInFill < fftSize || micPreOutFill < fftSize)
        return;

    const auto n = (float) fftSize;
    transformNewest (micPreInRing, micPreInWritePos, harmonicsWork);
    for (int j = 0; j < numBins; ++j)
        micPreInMagnitude[(size_t) j] = harmonicsWork[(size_t) j] / n;

    transformNewest (micPreOutRing, micPreOutWritePos, harmonicsWork);
    // The level the stage adds, out / in with each side floored at -100 dB,
    // as a gain between 1 (nothing added, or less out than in) and +12 dB:
    // the ratio of magnitudes itself, no decibels needed.
    constexpr float floorMagnitude = 1.0e-5f;  // -100 dB
    constexpr float largestGain = 3.98107171f; // +12 dB
    const auto weight = liveMode ? 0.3f : 0.2f;
    for (int j = 0; j < numBins; ++j)
    {
        const auto out = juce::jmax (floorMagnitude, harmonicsWork[(size_t) j] / n + 1.0e-9f);
        const auto in = juce::jmax (floorMagnitude, micPreInMagnitude[(size_t) j] + 1.0e-9f);
        const auto ratio = out / in;
        harmonicsRaw[(size_t) j] = ratio < 1.0f ? 1.0f : juce::jmin (ratio, largestGain);
        harmonicsSpectrum[(size_t) j] += (harmonicsRaw[(size_t) j] - harmonicsSpectrum[(size_t) j]) * weight;
    }

    buildDifferencePath (context);
}

// Same columns as the analyzer curve; the bins are looked up at the Mic Pre
// chain's own rate (twice the base rate while POST runs oversampled). The
// added level, 0..12 dB, spans the plot's height.
void ScopeSpectrumAnalyzer::buildDifferencePath (const Context& context)
{
    const auto plot = context.plot;
    const auto fMax = plotTopFrequency (context.sampleRate, plot);
    const auto chainRate = context.micPreSampleRate > 0.0 ? context.micPreSampleRate : context.sampleRate;
    if (fMax <= 0.0f)
        return;

    harmonicsPath.clear();
    const auto count = columnCount (plot);
    const auto binPerHz = (float) fftSize / (float) chainRate;
    const auto height = (float) plot.getHeight();
    const auto bottom = (float) plot.getBottom();

    for (int i = 0; i < count; ++i)
    {
        const auto t = (float) i / (float) (count - 1);
        const auto f = 20.0f * std::pow (fMax / 20.0f, t);
        const auto v = harmonicsValueAt (juce::jmax (f * binPerHz, 1.0f));
        const auto level = v > 0.0f ? dspcore::gainToDecibels (v, 0.0f) : 0.0f;
        columnHeights[(size_t) i] = bottom - juce::jlimit (0.0f, 12.0f, level) / 12.0f * height;
    }
    appendCorners (harmonicsPath, columnHeights.data(), count, (float) plot.getX(),
                   (float) (plot.getWidth() - 1) / (float) (count - 1));
}
