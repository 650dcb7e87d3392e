#pragma once

#include "analysis/MediaSegmentReader.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>
#include <vector>

// The files of tests/data/media, the formats the analyses read them with, the
// swept tone they were made from and a measure of how well a reading matches
// it. Needs nothing of the test support library, so the Windows build's
// platform tests use it too.
namespace mediatest
{
// The formats an analysis reads, registered once.
inline juce::AudioFormatManager& analysisFormats()
{
    static juce::AudioFormatManager formats;
    if (formats.getNumKnownFormats() == 0)
        mediasegment::registerAnalysisFormats (formats);
    return formats;
}

// A file of tests/data/media (its README tells how each was made).
inline juce::File mediaFixture (const juce::String& name)
{
    return juce::File (KD_TEST_DATA_DIR).getChildFile ("media").getChildFile (name);
}

// 1.5 s of a sine swept linearly from 200 to 2000 Hz at half of full scale,
// 48 kHz mono, as a 64 kbit/s MP3. The FLAC and Ogg Vorbis fixtures hold its
// first half second.
inline juce::File sweepMp3()
{
    return mediaFixture ("sweep-48k-mono.mp3");
}

inline constexpr double sweepRate = 48000.0;
inline constexpr int sweepSamples = 72000;

// Sample i of the tone the fixtures were made from, as sox computed it.
inline float sweepSample (int i)
{
    const auto t = (double) i / sweepRate;
    return (float) (0.5 * std::sin (2.0 * juce::MathConstants<double>::pi * (200.0 * t + 1800.0 * t * t / 3.0)));
}

struct SweepMatch
{
    int lag = 0;
    double correlation = 0.0;
    double errorDb = 0.0; // the difference from the tone at that lag, in dB below the tone
};

// The lag, up to maxLag, at which the decoded samples best match `count`
// samples of the sweep from sample `first` on, their normalised correlation
// there, and how far they are from it.
inline SweepMatch bestSweepMatch (const std::vector<float>& decoded, int first, int count, int maxLag)
{
    std::vector<double> sweep ((size_t) count);
    double sweepEnergy = 0.0;
    for (int i = 0; i < count; ++i)
    {
        sweep[(size_t) i] = sweepSample (first + i);
        sweepEnergy += sweep[(size_t) i] * sweep[(size_t) i];
    }

    SweepMatch best;
    for (int lag = 0; lag <= maxLag && lag + count <= (int) decoded.size(); ++lag)
    {
        double product = 0.0, decodedEnergy = 0.0;
        for (int i = 0; i < count; ++i)
        {
            const double d = decoded[(size_t) (lag + i)];
            product += d * sweep[(size_t) i];
            decodedEnergy += d * d;
        }
        const auto correlation = product / std::sqrt (std::max (decodedEnergy * sweepEnergy, 1.0e-30));
        if (correlation > best.correlation)
            best = { lag, correlation, 0.0 };
    }

    double errorEnergy = 0.0;
    for (int i = 0; i < count && best.lag + i < (int) decoded.size(); ++i)
    {
        const auto difference = decoded[(size_t) (best.lag + i)] - sweep[(size_t) i];
        errorEnergy += difference * difference;
    }
    best.errorDb = 10.0 * std::log10 (std::max (errorEnergy, 1.0e-30) / std::max (sweepEnergy, 1.0e-30));
    return best;
}
} // namespace mediatest
