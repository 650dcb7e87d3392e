#include "dsp/LoudnessIntegrator.h"

#include <cmath>

namespace
{
// The K-weighting stages, given by their analogue prototypes and mapped to the
// rate with the bilinear transform. At 48 kHz these give the published
// coefficients of the standard; the shelf's mid-band gain exponent belongs to
// that design (a plain cookbook shelf with the same corner, Q and gain reads
// about 0.26 dB low at 1 kHz).
constexpr double shelfFrequency = 1681.974450955533;
constexpr double shelfGainDb = 3.999843853973347;
constexpr double shelfQ = 0.7071752369554196;
constexpr double shelfMidExponent = 0.4996667741545416;
constexpr double highPassFrequency = 38.13547087602444;
constexpr double highPassQ = 0.5003270373238773;

double meanSquareToLufs (double meanSquare) noexcept
{
    return 10.0 * std::log10 (meanSquare) + LoudnessIntegrator::loudnessOffset;
}
} // namespace

LoudnessIntegrator::LoudnessIntegrator()
    : binEnergy ((size_t) numBins, 0.0),
      binCount ((size_t) numBins, 0.0)
{
}

void LoudnessIntegrator::prepare (double newSampleRate)
{
    prepared = false;
    sampleRate = std::isfinite (newSampleRate) && newSampleRate > 1.0 ? newSampleRate : 44100.0;

    {
        const auto k = std::tan (juce::MathConstants<double>::pi * shelfFrequency / sampleRate);
        const auto vh = std::pow (10.0, shelfGainDb / 20.0);
        const auto vb = std::pow (vh, shelfMidExponent);
        const auto a0 = 1.0 + k / shelfQ + k * k;
        shelf = { (float) ((vh + vb * k / shelfQ + k * k) / a0),
                  (float) (2.0 * (k * k - vh) / a0),
                  (float) ((vh - vb * k / shelfQ + k * k) / a0),
                  (float) (2.0 * (k * k - 1.0) / a0),
                  (float) ((1.0 - k / shelfQ + k * k) / a0) };
    }

    {
        const auto k = std::tan (juce::MathConstants<double>::pi * highPassFrequency / sampleRate);
        const auto a0 = 1.0 + k / highPassQ + k * k;
        highPass = { 1.0f, -2.0f, 1.0f,
                     (float) (2.0 * (k * k - 1.0) / a0),
                     (float) ((1.0 - k / highPassQ + k * k) / a0) };
    }

    subBlockLength = juce::jmax (1, (int) std::lround (0.1 * sampleRate));
    reset();
    prepared = true;
}

void LoudnessIntegrator::resetFilters() noexcept
{
    leftState = {};
    rightState = {};
}

void LoudnessIntegrator::reset() noexcept
{
    resetFilters();

    subBlockCount = 0;
    subBlockSum = 0.0;
    subBlocks.fill (0.0);
    subBlockIndex = 0;
    subBlocksFilled = 0;

    std::fill (binEnergy.begin(), binEnergy.end(), 0.0);
    std::fill (binCount.begin(), binCount.end(), 0.0);
    absoluteEnergy = 0.0;
    absoluteCount = 0.0;
    integrated = -1000.0;
}

void LoudnessIntegrator::process (const float* left, const float* right, int numSamples) noexcept
{
    if (! prepared || left == nullptr || numSamples <= 0)
        return;

    int i = 0;

    while (i < numSamples)
    {
        const auto run = juce::jmin (numSamples - i, subBlockLength - subBlockCount);
        const auto sum = weightedSquareSum (left + i, right != nullptr ? right + i : nullptr, run);

        i += run;
        subBlockCount += run;
        subBlockSum += sum;

        if (! std::isfinite (subBlockSum))
        {
            // A non-finite sample would stay in the filter states for good:
            // drop the running block and start the filters again.
            resetFilters();
            subBlockSum = 0.0;
            subBlockCount = 0;
            subBlocksFilled = 0;
            continue;
        }

        if (subBlockCount == subBlockLength)
        {
            subBlocks[(size_t) subBlockIndex] = subBlockSum;
            subBlockIndex = (subBlockIndex + 1) % subBlocksPerBlock;
            subBlocksFilled = juce::jmin (subBlocksFilled + 1, subBlocksPerBlock);
            subBlockSum = 0.0;
            subBlockCount = 0;

            if (subBlocksFilled == subBlocksPerBlock)
            {
                double blockSum = 0.0;
                for (auto s : subBlocks)
                    blockSum += s;

                addBlock (blockSum / (double) (subBlocksPerBlock * subBlockLength));
            }
        }
    }
}

double LoudnessIntegrator::weightedSquareSum (const float* left, const float* right, int numSamples) noexcept
{
    const auto sh = shelf, hp = highPass;
    auto ls = leftState, rs = rightState;
    double sum = 0.0;

    if (right != nullptr)
    {
        for (int j = 0; j < numSamples; ++j)
        {
            const auto l = (double) runBiquad (hp, ls.highPass.s1, ls.highPass.s2,
                                               runBiquad (sh, ls.shelf.s1, ls.shelf.s2, left[j]));
            const auto r = (double) runBiquad (hp, rs.highPass.s1, rs.highPass.s2,
                                               runBiquad (sh, rs.shelf.s1, rs.shelf.s2, right[j]));
            sum += l * l + r * r;
        }
    }
    else
    {
        for (int j = 0; j < numSamples; ++j)
        {
            const auto l = (double) runBiquad (hp, ls.highPass.s1, ls.highPass.s2,
                                               runBiquad (sh, ls.shelf.s1, ls.shelf.s2, left[j]));
            sum += l * l;
        }
    }

    leftState = ls;
    rightState = rs;
    return sum;
}

void LoudnessIntegrator::addBlock (double meanSquare) noexcept
{
    if (! (meanSquare > 0.0) || ! std::isfinite (meanSquare))
        return;

    const auto loudness = meanSquareToLufs (meanSquare);

    if (! (loudness > absoluteGateLufs))
        return;

    const auto bin = juce::jlimit (0, numBins - 1, (int) ((loudness - absoluteGateLufs) * binsPerLu));
    binEnergy[(size_t) bin] += meanSquare;
    binCount[(size_t) bin] += 1.0;
    absoluteEnergy += meanSquare;
    absoluteCount += 1.0;

    updateIntegrated();
}

void LoudnessIntegrator::updateIntegrated() noexcept
{
    if (absoluteCount <= 0.0 || ! (absoluteEnergy > 0.0))
        return;

    const auto ungated = meanSquareToLufs (absoluteEnergy / absoluteCount);
    const auto threshold = juce::jmax (ungated + relativeGateLu, absoluteGateLufs);

    // Bins wholly above the threshold count in full; the bin that holds the
    // threshold counts when its blocks' mean loudness lies above it.
    const auto thresholdBin = (int) std::floor ((threshold - absoluteGateLufs) * binsPerLu);
    double energy = 0.0, count = 0.0;

    for (int bin = juce::jmax (0, thresholdBin); bin < numBins; ++bin)
    {
        const auto n = binCount[(size_t) bin];

        if (n <= 0.0)
            continue;

        if (bin == thresholdBin && ! (meanSquareToLufs (binEnergy[(size_t) bin] / n) > threshold))
            continue;

        energy += binEnergy[(size_t) bin];
        count += n;
    }

    integrated = count > 0.0 && energy > 0.0 ? meanSquareToLufs (energy / count) : ungated;
}
