#pragma once

#include <array>

// Weights of sibilance centre frequencies on a logarithmic axis from 3400 to
// 12000 Hz in 56 bins, and the summary of its main peak.
class SibilanceHistogram
{
public:
    static constexpr int binCount = 56;
    static constexpr float lowHz = 3400.0f;
    static constexpr float highHz = 12000.0f;

    struct Summary
    {
        float centroidHz = 0.0f;
        float totalWeight = 0.0f;
        float peakWeight = 0.0f;
        float secondWeight = 0.0f;
        float peakShare = 0.0f;
        float secondRatio = 1.0f;
        float spreadOctaves = 0.0f;
        float confidence = 0.0f;
    };

    void clear() { bins.fill (0.0f); }

    // Spreads a weight over the two bins around a frequency (3400 Hz maps to
    // bin 0, 12000 Hz to bin 55).
    void add (float hz, float weight);

    Summary summarize() const;

    // The frequency a bin is read at: the centre of its log-spaced slot.
    static float centreHz (int bin);

    const std::array<float, binCount>& values() const { return bins; }

private:
    std::array<float, binCount> bins {};
};
