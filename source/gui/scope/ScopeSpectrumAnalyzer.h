#pragma once

#include "gui/scope/ScopeMagnitudeFft.h"

#include <juce_dsp/juce_dsp.h>
#include <juce_graphics/juce_graphics.h>

#include <vector>

class ScopeFifo;

// The scope's analyzer: drains the processor's sample FIFOs on the message
// thread (from the scope's timer), transforms the newest samples and leaves
// log-frequency curves in plot coordinates. Two displays: the spectrum of
// the selected input or output FIFO (-80..0 dB), and the level the Mic Pre
// stage adds per bin (its output over its input, 0..12 dB). Nothing here
// allocates after construction except the paths' point storage.
class ScopeSpectrumAnalyzer
{
public:
    static constexpr int maxFftSize = 4096;
    static constexpr int maxBins = maxFftSize / 2;
    static constexpr int maxColumns = 4096; // the widest plot the curves follow pixel by pixel

    struct Fifos
    {
        ScopeFifo* input = nullptr;
        ScopeFifo* output = nullptr;
        ScopeFifo* micPreInput = nullptr;
        ScopeFifo* micPreOutput = nullptr;
    };

    // What the scope hands over on each step.
    struct Context
    {
        double nowSeconds = 0.0;
        int source = 1;                 // 0 IN, 1 OUT
        bool hold = false;
        bool safeMode = false;
        double sampleRate = 48000.0;    // rate of the input and output FIFOs
        double micPreSampleRate = 48000.0; // rate of the chain that fills the Mic Pre FIFOs
        juce::Rectangle<int> plot;
    };

    ScopeSpectrumAnalyzer();

    void setFifos (const Fifos& newFifos) noexcept { fifos = newFifos; }
    const Fifos& getFifos() const noexcept { return fifos; }

    // LIVE uses a 2048-point transform, POST 4096. Keeps the ring's newest
    // samples (fill trimmed to the new size) and restarts the time smoothing.
    void setLiveMode (bool live) noexcept;
    bool isLiveMode() const noexcept { return liveMode; }
    int getFftSize() const noexcept { return fftSize; }
    int getNumBins() const noexcept { return numBins; }

    // Empties the sample ring and the three analyzer spectra.
    void reset() noexcept;

    // Drains the selected FIFO, transforms, smooths and rebuilds the path.
    void updateAnalyzerSpectrum (const Context& context);
    // Drains the Mic Pre FIFO pair and rebuilds the harmonics path while the
    // Mic Pre drives (harmonicsLevel fades in and out).
    void updateDifferenceSpectrum (const Context& context, bool micPreOn, float micPreDrive);

    // Linear interpolation in the displayed spectrum at a fractional bin.
    float spectrumValueAt (float bin) const noexcept;

    const juce::Path& getSpectrumPath() const noexcept { return spectrumPath; }
    const juce::Path& getHarmonicsPath() const noexcept { return harmonicsPath; }
    float getHarmonicsLevel() const noexcept { return harmonicsLevel; }
    int getRingFill() const noexcept { return ringFill; }
    const float* getDisplaySpectrum() const noexcept { return displaySpectrum.data(); }
    const float* getHarmonicsSpectrum() const noexcept { return harmonicsSpectrum.data(); }

    // The transforms need 16-byte aligned work buffers; a misaligned one
    // turns both off (the first analyzer skip per process is logged).
    bool isAligned() const noexcept;

private:
    ScopeMagnitudeFft& activeFft() noexcept { return liveMode ? fftSmall : fftLarge; }
    const std::vector<float>& activeWindow() const noexcept { return liveMode ? windowSmall : windowLarge; }
    bool drainSelectedFifo (ScopeFifo& fifo);
    void transformNewest (const std::vector<float>& ring, int writePos, std::vector<float>& work);
    void smoothSpectrum (double nowSeconds);
    void buildSpectrumPath (const Context& context);
    void buildDifferencePath (const Context& context);
    void measureAddedLevel();

    // Where each column of a curve reads the spectrum: the two bins it lies
    // between and its fraction of the way. Made again only when the plot's
    // width, its top frequency, the bins per hertz or the bin count change.
    struct ColumnLookup
    {
        int count = 0, numBins = 0;
        float fMax = 0.0f, binPerHz = 0.0f;
        std::vector<int> lower, upper;
        std::vector<float> fraction;

        ColumnLookup();
        void update (int newCount, float newFMax, float newBinPerHz, int newNumBins);
    };

    // The curve through the spectrum's level in dB at each column, from
    // floorDb at the plot's bottom to floorDb + rangeDb at its top.
    void buildCurve (juce::Path& path, const ColumnLookup& lookup, const float* spectrum, juce::Rectangle<int> plot,
                     float floorDb, float rangeDb);

    ScopeMagnitudeFft fftSmall { 11 }, fftLarge { 12 };
    std::vector<float> windowSmall, windowLarge;

    std::vector<float> inputRing, fftData, rawSpectrum, smoothedSpectrum, displaySpectrum;
    std::vector<float> micPreInRing, micPreOutRing, harmonicsWork, micPreInMagnitude, harmonicsRaw,
        harmonicsSpectrum;
    std::vector<float> drainBuffer, pairBufferIn, pairBufferOut;
    std::vector<float> columnLevels, columnHeights; // one curve level and height per plot column
    ColumnLookup spectrumColumns, harmonicsColumns;
    bool harmonicsRawCurrent = false; // harmonicsRaw holds the Mic Pre rings' newest samples
    int ringWritePos = 0, ringFill = 0;
    int micPreInWritePos = 0, micPreInFill = 0, micPreOutWritePos = 0, micPreOutFill = 0;

    juce::Path spectrumPath, harmonicsPath;
    float harmonicsLevel = 0.0f;

    int fftOrder = 12, fftSize = 4096, numBins = 2048;
    bool liveMode = false;
    double lastAnalyzerTime = 0.0;

    Fifos fifos;

    JUCE_DECLARE_NON_COPYABLE (ScopeSpectrumAnalyzer)
};
