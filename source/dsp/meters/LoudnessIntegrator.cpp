#include "dsp/meters/LoudnessIntegrator.h"
#include "dsp/core/Decibels.h"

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
    return dspcore::powerToDecibels (meanSquare) + LoudnessIntegrator::loudnessOffset;
}
using dspcore::Float4;

dspcore::BiquadCoefficients shelfDesign (double sampleRate) noexcept
{
    const auto k = std::tan (juce::MathConstants<double>::pi * shelfFrequency / sampleRate);
    const auto vh = dspcore::decibelsToGain (shelfGainDb);
    const auto vb = std::pow (vh, shelfMidExponent);
    const auto a0 = 1.0 + k / shelfQ + k * k;
    return { (vh + vb * k / shelfQ + k * k) / a0, 2.0 * (k * k - vh) / a0, (vh - vb * k / shelfQ + k * k) / a0,
             2.0 * (k * k - 1.0) / a0, (1.0 - k / shelfQ + k * k) / a0 };
}

// The standard's high-pass keeps the numerator 1, -2, 1 (not normalised to unity at Nyquist).
dspcore::BiquadCoefficients highPassDesign (double sampleRate) noexcept
{
    const auto k = std::tan (juce::MathConstants<double>::pi * highPassFrequency / sampleRate);
    const auto a0 = 1.0 + k / highPassQ + k * k;
    return { 1.0, -2.0, 1.0, 2.0 * (k * k - 1.0) / a0, (1.0 - k / highPassQ + k * k) / a0 };
}

// The sum of the squares of a Float4's lanes 0 and 1 (or 2 and 3), each squared in double.
double lowLanesSquared (Float4 x) noexcept
{
    const auto wide = dspcore::lowHalfToDouble (x);
    return dspcore::sumOfLanes (wide * wide);
}
double highLanesSquared (Float4 x) noexcept
{
    const auto wide = dspcore::highHalfToDouble (x);
    return dspcore::sumOfLanes (wide * wide);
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

    weighting.section (0).setCoefficients (shelfDesign (sampleRate));
    weighting.section (1).setCoefficients (highPassDesign (sampleRate));

    subBlockLength = juce::jmax (1, (int) std::lround (0.1 * sampleRate));
    reset();
    prepared = true;
}

void LoudnessIntegrator::resetFilters() noexcept
{
    weighting.reset();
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
        addRun (sum, run);
    }
}

double LoudnessIntegrator::weightedSquareSum (const float* left, const float* right, int numSamples) noexcept
{
    // A mono signal runs in lane 0 only; lane 1 stays silent and adds nothing.
    auto filters = weighting;
    double sum = 0.0;

    for (int j = 0; j < numSamples; ++j)
        sum += lowLanesSquared (filters.processSample (Float4 (left[j], right != nullptr ? right[j] : 0.0f, 0.0f, 0.0f)));

    filters.flushTinyState();
    weighting = filters;
    return sum;
}

void LoudnessIntegrator::processPair (LoudnessIntegrator& a, const float* aLeft, const float* aRight,
                                      LoudnessIntegrator& b, const float* bLeft, const float* bRight, int numSamples) noexcept
{
    // In step, both split the chunk into the same runs as they would alone.
    const bool inStep = a.prepared && b.prepared && a.subBlockLength == b.subBlockLength && a.subBlockCount == b.subBlockCount;

    if (inStep && numSamples > 0 && aLeft != nullptr && aRight != nullptr && bLeft != nullptr && bRight != nullptr)
    {
        for (int i = 0; i < numSamples;)
        {
            const auto run = juce::jmin (numSamples - i, a.subBlockLength - a.subBlockCount);
            double sumA = 0.0, sumB = 0.0;
            weightedSquareSums (a, aLeft + i, aRight + i, b, bLeft + i, bRight + i, run, sumA, sumB);

            i += run;
            a.addRun (sumA, run);
            b.addRun (sumB, run);
        }

        return;
    }

    a.process (aLeft, aRight, numSamples);
    b.process (bLeft, bRight, numSamples);
}

void LoudnessIntegrator::weightedSquareSums (LoudnessIntegrator& a, const float* aLeft, const float* aRight,
                                             LoudnessIntegrator& b, const float* bLeft, const float* bRight,
                                             int numSamples, double& sumA, double& sumB) noexcept
{
    // Lanes: a left, a right, b left, b right; a's sections in lanes 0 and 1, b's in 2 and 3.
    decltype (weighting) filters;
    for (int k = 0; k < 2; ++k)
    {
        const auto& x = a.weighting.section (k);
        const auto& y = b.weighting.section (k);
        auto& joined = filters.section (k);
        for (auto member : { &dspcore::BiquadSection<Float4>::b0, &dspcore::BiquadSection<Float4>::b1,
                             &dspcore::BiquadSection<Float4>::b2, &dspcore::BiquadSection<Float4>::a1,
                             &dspcore::BiquadSection<Float4>::a2, &dspcore::BiquadSection<Float4>::s1,
                             &dspcore::BiquadSection<Float4>::s2 })
            joined.*member = dspcore::joinLowHalves (x.*member, y.*member);
    }

    sumA = sumB = 0.0;
    for (int j = 0; j < numSamples; ++j)
    {
        const auto weighted = filters.processSample (Float4 (aLeft[j], aRight[j], bLeft[j], bRight[j]));
        sumA += lowLanesSquared (weighted);
        sumB += highLanesSquared (weighted);
    }

    filters.flushTinyState();
    for (int k = 0; k < 2; ++k)
    {
        const auto& joined = filters.section (k);
        a.weighting.section (k).s1 = dspcore::joinLowHalves (joined.s1, 0.0f);
        a.weighting.section (k).s2 = dspcore::joinLowHalves (joined.s2, 0.0f);
        b.weighting.section (k).s1 = dspcore::joinHighHalves (joined.s1, 0.0f);
        b.weighting.section (k).s2 = dspcore::joinHighHalves (joined.s2, 0.0f);
    }
}

void LoudnessIntegrator::addRun (double sum, int run) noexcept
{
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
        return;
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
