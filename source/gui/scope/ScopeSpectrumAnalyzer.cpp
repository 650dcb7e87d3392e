#include "gui/scope/ScopeSpectrumAnalyzer.h"

#include "dsp/core/Decibels.h"
#include "dsp/core/OnePole.h"
#include "processor/Diagnostics.h"
#include "processor/ScopeFifo.h"

#include <atomic>
#include <algorithm>
#include <cmath>
#include <limits>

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

// Appends samples to a ring of maxFftSize, counting the fill up to the size:
// copied in at most two pieces, up to the ring's end and on from its start.
void appendToRing (std::vector<float>& ring, int& writePos, int& fill, const float* samples, int count)
{
    const auto size = (int) ring.size();
    auto remaining = count;
    while (remaining > 0)
    {
        const auto piece = juce::jmin (remaining, size - writePos);
        std::copy (samples, samples + piece, ring.begin() + writePos);
        samples += piece;
        remaining -= piece;
        writePos = (writePos + piece) % size;
    }
    fill = juce::jmin (fill + count, size);
}

// Columns of the curves: one per pixel of the plot's width, at least 64.
int columnCount (juce::Rectangle<int> plot) { return juce::jlimit (64, ScopeSpectrumAnalyzer::maxColumns, plot.getWidth()); }

// True when every column strictly between anchor and next lies within
// tolerance of the straight segment joining those two columns' points; four
// columns are checked at a time, with the same float steps per column.
bool cornerSegmentFits (const float* heights, int anchor, int next, float tolerance) noexcept
{
    using dspcore::Float4;
    const auto slope = (heights[next] - heights[anchor]) / (float) (next - anchor);
    const Float4 start (heights[anchor]), step (slope), limit (tolerance), laneOffsets (0.0f, 1.0f, 2.0f, 3.0f);
    int i = anchor + 1;
    for (; i + 4 <= next; i += 4)
    {
        const auto offsets = Float4 ((float) (i - anchor)) + laneOffsets;
        const auto distance = dspcore::abs (start + step * offsets - Float4::loadUnaligned (heights + i));
        if (! (distance <= limit).all())
            return false;
    }
    for (; i < next; ++i)
        if (! (std::abs (heights[anchor] + slope * (float) (i - anchor) - heights[i]) <= tolerance))
            return false;
    return true;
}

// The slopes from the anchor's point for which every column between it and
// the candidate corner lies within the tolerance, narrowed column by column
// as the candidate moves right. Two ranges, in double: one a margin inside
// (every column surely passes the float check) and one a margin outside
// (some column surely fails it). The margin covers the float check's
// rounding on heights of this size; a slope between the two ranges is
// decided by the float check itself, so the corners are those of a check
// of every column.
struct CornerSlopeRange
{
    double surelyLow, surelyHigh, possiblyLow, possiblyHigh;

    CornerSlopeRange() noexcept { reset(); }

    void reset() noexcept
    {
        constexpr auto unbounded = std::numeric_limits<double>::infinity();
        surelyLow = possiblyLow = -unbounded;
        surelyHigh = possiblyHigh = unbounded;
    }

    void include (double rise, double run, double tolerance, double margin) noexcept
    {
        surelyLow = std::max (surelyLow, (rise - tolerance + margin) / run);
        surelyHigh = std::min (surelyHigh, (rise + tolerance - margin) / run);
        possiblyLow = std::max (possiblyLow, (rise - tolerance - margin) / run);
        possiblyHigh = std::min (possiblyHigh, (rise + tolerance + margin) / run);
    }
};

// The polyline through one height per column, left to right, keeping only
// the corners: a column is left out when the straight segment between the
// points kept around it passes within a quarter pixel of it. Flat and gently
// sloping stretches (the floor, the smooth low end) shrink to a few points,
// so the several strokes of the trace handle a fraction of the columns.
void appendCorners (juce::Path& path, const float* heights, int count, float x0, float dx)
{
    constexpr float tolerance = 0.25f;
    constexpr int longestRun = 48; // bounds the run of columns one segment may stand for

    // A few float roundings of values up to twice the largest height, with room to spare.
    float largestHeight = 1.0f;
    for (int i = 0; i < count; ++i)
        largestHeight = std::max (largestHeight, std::abs (heights[i]));
    const auto margin = 4.0e-6 * (double) largestHeight;

    path.startNewSubPath (x0, heights[0]);
    int anchor = 0;
    CornerSlopeRange range;
    for (int next = 2; next < count; ++next)
    {
        range.include ((double) heights[next - 1] - (double) heights[anchor], (double) (next - 1 - anchor), tolerance, margin);
        auto fits = next - anchor <= longestRun;
        if (fits)
        {
            const auto slope = (double) ((heights[next] - heights[anchor]) / (float) (next - anchor));
            if (slope < range.possiblyLow || slope > range.possiblyHigh)
                fits = false;
            else if (slope < range.surelyLow || slope > range.surelyHigh)
                fits = cornerSegmentFits (heights, anchor, next, tolerance);
        }
        if (! fits)
        {
            anchor = next - 1;
            range.reset();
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
      columnLevels ((size_t) maxColumns),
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
    harmonicsRawCurrent = false;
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
// The easing runs four bins at a time (numBins is a multiple of four).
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

    using dspcore::Float4;
    const auto a = (float) dspcore::stepForInterval (dt, spectrumTimeConstant);
    const Float4 toward (a), keep (1.0f - a), lowestShown (displayFloor), silence (0.0f);
    for (int i = 0; i < numBins; i += 4)
    {
        auto* d = displaySpectrum.data() + i;
        const auto eased = toward * Float4::loadUnaligned (smoothedSpectrum.data() + i) + keep * Float4::loadUnaligned (d);
        dspcore::select (eased < lowestShown, silence, eased).storeUnaligned (d);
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

ScopeSpectrumAnalyzer::ColumnLookup::ColumnLookup()
    : lower ((size_t) maxColumns), upper ((size_t) maxColumns), fraction ((size_t) maxColumns)
{
}

// Column i sits at 20 (fMax / 20)^t Hz, t = i / (count - 1), read at bin
// max(f binPerHz, 1) by linear interpolation between its neighbours.
void ScopeSpectrumAnalyzer::ColumnLookup::update (int newCount, float newFMax, float newBinPerHz, int newNumBins)
{
    if (newCount == count && newFMax == fMax && newBinPerHz == binPerHz && newNumBins == numBins)
        return;
    count = newCount;
    fMax = newFMax;
    binPerHz = newBinPerHz;
    numBins = newNumBins;

    const auto top = numBins - 1;
    for (int i = 0; i < count; ++i)
    {
        const auto t = (float) i / (float) (count - 1);
        const auto f = 20.0f * std::pow (fMax / 20.0f, t);
        const auto bin = juce::jmax (f * binPerHz, 1.0f);
        const auto below = juce::jlimit (0, top, (int) std::floor (bin));
        lower[(size_t) i] = below;
        upper[(size_t) i] = juce::jlimit (0, top, below + 1);
        fraction[(size_t) i] = bin - (float) below;
    }
}

void ScopeSpectrumAnalyzer::buildCurve (juce::Path& path, const ColumnLookup& lookup, const float* spectrum,
                                        juce::Rectangle<int> plot, float floorDb, float rangeDb)
{
    using dspcore::Float4;
    const auto count = lookup.count;
    for (int i = 0; i < count; ++i)
    {
        const auto a = spectrum[lookup.lower[(size_t) i]];
        const auto b = spectrum[lookup.upper[(size_t) i]];
        columnLevels[(size_t) i] = a + (b - a) * lookup.fraction[(size_t) i];
    }

    // Whole groups of four: the storage holds maxColumns, a multiple of four,
    // and columns past count are computed but never read.
    const Float4 bottom ((float) plot.getBottom()), height ((float) plot.getHeight());
    const Float4 lowest (floorDb), highest (floorDb + rangeDb), range (rangeDb);
    for (int i = 0; i < count; i += 4)
    {
        const auto level = dspcore::fastGainToDecibels (Float4::loadUnaligned (columnLevels.data() + i), floorDb);
        const auto shown = dspcore::min (dspcore::max (level, lowest), highest);
        (bottom - (shown - lowest) / range * height).storeUnaligned (columnHeights.data() + i);
    }
    appendCorners (path, columnHeights.data(), count, (float) plot.getX(),
                   (float) (plot.getWidth() - 1) / (float) (count - 1));
}

void ScopeSpectrumAnalyzer::buildSpectrumPath (const Context& context)
{
    const auto plot = context.plot;
    const auto fMax = plotTopFrequency (context.sampleRate, plot);
    if (fMax <= 0.0f)
        return;

    spectrumPath.clear();
    spectrumColumns.update (columnCount (plot), fMax, (float) fftSize / (float) context.sampleRate, numBins);
    buildCurve (spectrumPath, spectrumColumns, displaySpectrum.data(), plot, -80.0f, 80.0f);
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
        harmonicsRawCurrent = false;
    }

    if (micPreInFill < fftSize || micPreOutFill < fftSize)
        return;

    // With no new samples the rings' transforms are the ones made last time:
    // the display keeps easing toward the ratio already found.
    if (! harmonicsRawCurrent)
        measureAddedLevel();
    const auto weight = liveMode ? 0.3f : 0.2f;
    for (int j = 0; j < numBins; ++j)
        harmonicsSpectrum[(size_t) j] += (harmonicsRaw[(size_t) j] - harmonicsSpectrum[(size_t) j]) * weight;

    buildDifferencePath (context);
}

// The level the stage adds per bin, from the newest fftSize samples of the
// Mic Pre rings, into harmonicsRaw.
void ScopeSpectrumAnalyzer::measureAddedLevel()
{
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
    // Four bins at a time (numBins is a multiple of four); max and the
    // selects keep the scalar rules, a NaN included.
    using dspcore::Float4;
    const Float4 size (n), offset (1.0e-9f), lowest (floorMagnitude), unity (1.0f), highest (largestGain);
    for (int j = 0; j < numBins; j += 4)
    {
        const auto out = dspcore::max (Float4::loadUnaligned (harmonicsWork.data() + j) / size + offset, lowest);
        const auto in = dspcore::max (Float4::loadUnaligned (micPreInMagnitude.data() + j) + offset, lowest);
        const auto ratio = out / in;
        const auto capped = dspcore::select (highest < ratio, highest, ratio);
        dspcore::select (ratio < unity, unity, capped).storeUnaligned (harmonicsRaw.data() + j);
    }
    harmonicsRawCurrent = true;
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
    harmonicsColumns.update (columnCount (plot), fMax, (float) fftSize / (float) chainRate, numBins);
    buildCurve (harmonicsPath, harmonicsColumns, harmonicsSpectrum.data(), plot, 0.0f, 12.0f);
}
