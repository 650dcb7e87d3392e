/*
 * For each output sample, the stretcher maps a position in the input block scaled by numIn /
 * numOut. Every hop output samples, it writes the input up to that position into the STFT ring,
 * copies the ring aside and runs a block. A block analyses the copy, and may also analyse it one
 * hop earlier. It then advances phases, maps bins for transposition, optionally corrects formants,
 * predicts each bin's phase and magnitude, locks phases across bins, and synthesises. After more
 * than two blocks of silence the input is passed straight through. configure sizes every buffer
 * and must come before process.
 */
#include "effects/SpectralStretcher.h"
#include "dsp/core/Constants.h"

#include "platform/Platform.h"

#include <algorithm>
#include <cmath>

namespace
{
float squaredMagnitude (std::complex<float> z) noexcept
{
    return z.real() * z.real() + z.imag() * z.imag();
}

std::complex<float> times (std::complex<float> a, std::complex<float> b) noexcept
{
    return { a.real() * b.real() - a.imag() * b.imag(), a.real() * b.imag() + a.imag() * b.real() };
}

// Linear interpolation between floor(p) and floor(p) + 1; entries outside the
// array count as zero.
template <typename Value, typename Read>
Value interpolate (float position, int size, Read read) noexcept
{
    // Casting truncates toward zero, so negative positions are moved down: -0.5 gives lower -1 and
    // fraction 0.5.
    auto lower = (int) position;
    if ((float) lower > position)
        --lower;
    const auto fraction = position - (float) lower;
    // When both taps are inside the array, the bounds-checking lambda is skipped.
    if (lower >= 0 && lower + 1 < size)
        return read (lower) * (1.0f - fraction) + read (lower + 1) * fraction;

    const auto at = [&] (int index) { return index >= 0 && index < size ? read (index) : Value {}; };
    return at (lower) * (1.0f - fraction) + at (lower + 1) * fraction;
}
} // namespace

SpectralStretcher::SpectralStretcher() : jitterSource (platform::getRandomSeed()) {}

void SpectralStretcher::configure (int block, int hopLength)
{
    stft.configure (1, 1, block, hopLength + 1);
    stft.setHop (hopLength);
    stft.reset (0.1f);
    channels = 1;
    bands = (int32_t) stft.binCount;
    bins.assign ((size_t) bands, {});
    spectralPeaks.clear();
    // findPeaksAndMap stops adding peaks at this capacity, so a block keeps at least bands / 2
    // peaks.
    spectralPeaks.reserve ((size_t) bands / 2);
    binEnergy.assign ((size_t) bands, 0.0f);
    smoothedBinEnergy.assign ((size_t) bands, 0.0f);
    binMap.assign ((size_t) bands, {});
    predictions.assign ((size_t) bands, {});
    // Two zero entries past the top bin let formant interpolation at position bands read zeros.
    envelope.assign ((size_t) bands + 2, 0.0f);
    neighbourSteps.assign ((size_t) bands, {});
    farSteps.assign ((size_t) bands, {});
    inputScratch.assign ((size_t) (block + hopLength), 0.0f);
    stashedInputRing.assign (stft.inputRing.size(), 0.0f);
    clearBlockState();
    takeStash();
}

void SpectralStretcher::reset() noexcept
{
    stft.reset (0.1f);
    takeStash();
    lastBlockInputOffset = -1;
    std::fill (bins.begin(), bins.end(), StretchBin {});
    silentSamples = 0;
    baseEstimateSum = baseWeightSum = 0.0f;
    clearBlockState();
}

void SpectralStretcher::setTransposeFactor (float ratio, float limit) noexcept
{
    transposeRatio = ratio;
    // Dividing the limit by sqrt(ratio) makes the mapping switch from scaling to shifting at a
    // point that depends on the ratio. A non-positive limit becomes 1.
    tonalityLimit = limit > 0.0f ? limit / std::sqrt (ratio) : 1.0f;
}

float SpectralStretcher::mapFrequency (float f) const noexcept
{
    // Above the limit, frequencies are shifted by a constant that makes both branches meet at the
    // limit. With limit 0.1 and ratio 2, 0.05 maps to 0.1 and 0.2 maps to 0.3.
    return f <= tonalityLimit ? f * transposeRatio : f + tonalityLimit * (transposeRatio - 1.0f);
}

void SpectralStretcher::clearBlockState() noexcept
{
    blockAge = noBlock;
    hasNewSpectrum = needsPreviousAnalysis = isShifting = doFormants = false;
}

void SpectralStretcher::takeStash() noexcept
{
    stashedInputWriteIndex = stft.inputWriteIndex;
    std::copy (stft.inputRing.begin(), stft.inputRing.end(), stashedInputRing.begin());
}

// Writes the input samples not yet written up to upTo (at most a block and a
// hop of them) into the STFT's input ring.
void SpectralStretcher::writeInput (const float* input, int upTo, int& written) noexcept
{
    // Only the last count samples before upTo are copied, where count is capped at inputScratch's
    // size. written always advances to upTo.
    const auto count = std::min (upTo - written, (int) inputScratch.size());
    if (count > 0)
    {
        std::copy (input + upTo - count, input + upTo, inputScratch.begin());
        stft.pushInput (0, count, inputScratch.data());
        stft.inputWriteIndex = (stft.inputWriteIndex + (uint64_t) count) % stft.inputRingLength;
    }
    written = std::max (written, upTo);
}

void SpectralStretcher::analyseFromStash (int samplesInPast) noexcept
{
    // Swapping the vectors and indices in and out lets the STFT analyse the ring as it stood when
    // the block started, even after later input has been written to it.
    std::swap (stft.inputRing, stashedInputRing);
    std::swap (stft.inputWriteIndex, stashedInputWriteIndex);
    stft.analyse (0, samplesInPast);
    std::swap (stft.inputRing, stashedInputRing);
    std::swap (stft.inputWriteIndex, stashedInputWriteIndex);
}

void SpectralStretcher::process (const float* const* input, int numIn, float* const* output, int numOut) noexcept
{
    const auto* in = input[0];
    auto* out = output[0];
    float energy = 0.0f;
    for (int i = 0; i < numIn; ++i)
        energy += in[i] * in[i];

    // Silence is counted in input samples and turns into bypass after two block lengths.
    // Non-silent input re-arms bypassPending, so bin state is cleared once at the start of each
    // bypass.
    const auto silentLimit = 2 * (uint64_t) blockLength();
    if (energy < 1.0e-15f)
    {
        if (silentSamples >= silentLimit)
        {
            // Long silence: pass the input through and keep the ring current.
            if (bypassPending)
            {
                bypassPending = false;
                clearBlockState();
                std::fill (bins.begin(), bins.end(), StretchBin {});
            }
            for (int i = 0; i < numOut; ++i)
                out[i] = numIn > 0 ? in[i % numIn] : 0.0f;
            int written = 0;
            writeInput (in, numIn, written);
            return;
        }
        silentSamples += (uint64_t) std::max (0, numIn);
    }
    else
    {
        bypassPending = true;
        silentSamples = 0;
    }

    int written = 0;
    for (int i = 0; i < numOut; ++i)
    {
        if (blockAge >= (uint64_t) hop())
        {
            blockAge = 0;
            // An output index is scaled to the input, so with 512 in, 1024 out and i = 300, the
            // block reads up to input sample 150.
            const auto offset = (int32_t) std::round ((float) i * (float) numIn / (float) numOut);
            const auto advance = offset - lastBlockInputOffset;
            lastBlockInputOffset = offset;
            writeInput (in, offset, written);
            takeStash();
            hasNewSpectrum = advance > 0;
            isShifting = transposeRatio != 1.0f;
            if (hasNewSpectrum)
                needsPreviousAnalysis = std::abs (advance - hop()) > 1;
            doFormants = formantFactor != 1.0f || (keepFormants && isShifting);
            // hopRatio is output hop over input advance: a hop of 256 with an advance of 128 gives
            // 2.
            hopRatio = (float) hop() / (float) std::max (1, advance);
            runBlock();
        }

        ++blockAge;
        out[i] = stft.outputSample (0);
        stft.advanceOutput (1);
    }

    writeInput (in, numIn, written);
    // This makes the offset relative to the start of the next call's input.
    lastBlockInputOffset -= numIn;
}

void SpectralStretcher::runBlock() noexcept
{
    if (hasNewSpectrum)
    {
        if (needsPreviousAnalysis)
        {
            // Analysing hop samples in the past gives the spectrum one hop before the current one.
            analyseFromStash (hop());
            for (int b = 0; b < bands; ++b)
                bins[(size_t) b].previousInput = stft.spectra[(size_t) b];
        }
        analyseFromStash (0);
        for (int b = 0; b < bands; ++b)
            bins[(size_t) b].input = stft.spectra[(size_t) b];
    }

    processSpectrum();

    for (int b = 0; b < bands; ++b)
        stft.spectra[(size_t) b] = bins[(size_t) b].output;
    stft.synthesise (0);
}

void SpectralStretcher::processSpectrum() noexcept
{
    if (hasNewSpectrum)
        advancePhases();

    if (isShifting)
    {
        findPeaksAndMap();
    }
    else
    {
        for (int b = 0; b < bands; ++b)
        {
            bins[(size_t) b].energy = squaredMagnitude (bins[(size_t) b].input);
            // Without a transpose, every bin maps to itself with slope 1.
            binMap[(size_t) b] = { (float) b, 1.0f };
        }
    }

    if (doFormants)
        correctFormants();

    predict();
    rebuildVerticalPhases();

    if (hasNewSpectrum)
        for (auto& bin : bins)
            bin.previousInput = bin.input;
}

// Rotates last block's output and input phases by one hop of each bin's
// centre frequency.
void SpectralStretcher::advancePhases() noexcept
{
    // Bin b is rotated by step x (b + 0.5), where step = 2 pi x hop / fftLength. With hop =
    // fftLength / 4, bin 0 turns by pi / 4 and bin 1 by 3 pi / 4.
    const auto step = dspcore::twoPi<double> * (double) hop() / (double) stft.fftLength;
    const auto stepRotation = std::complex<double> (std::cos (step), std::sin (step));
    auto rotation = std::polar (1.0, 0.5 * step);
    for (auto& bin : bins)
    {
        const auto r = std::complex<float> ((float) rotation.real(), (float) rotation.imag());
        bin.output = times (bin.output, r);
        bin.previousInput = times (bin.previousInput, r);
        rotation *= stepRotation;
    }
}

void SpectralStretcher::findPeaksAndMap() noexcept
{
    for (int b = 0; b < bands; ++b)
    {
        auto& bin = bins[(size_t) b];
        bin.energy = squaredMagnitude (bin.input);
        binEnergy[(size_t) b] = bin.energy;
    }
    smoothedBinEnergy = binEnergy;
    // The carry restarts at zero for each block.
    smoothingCarry = 0.0f;
    smoothBinEnergy();

    // A run of bins above their smoothed energy is one peak at the run's
    // energy centroid; the bin that ended the run is skipped.
    spectralPeaks.clear();
    for (int b = 0; b < bands;)
    {
        if (! (binEnergy[(size_t) b] > smoothedBinEnergy[(size_t) b]))
        {
            ++b;
            continue;
        }
        float weighted = 0.0f, total = 0.0f;
        for (; b < bands && binEnergy[(size_t) b] > smoothedBinEnergy[(size_t) b]; ++b)
        {
            weighted += (float) b * binEnergy[(size_t) b];
            total += binEnergy[(size_t) b];
        }
        // Every bin in a run exceeds a non-negative smoothed value, so total is positive. The
        // peak's target is its mapped frequency expressed as a bin position.
        const auto source = weighted / total;
        if (spectralPeaks.size() < spectralPeaks.capacity())
            spectralPeaks.push_back ({ source, mapFrequency (frequencyOfBin (source)) * fftLength() - 0.5f });
        ++b;
    }

    buildBinMap();
}

void SpectralStretcher::smoothBinEnergy() noexcept
{
    // With fftLength = 4 x hop, k is 1/3. Two backward-and-forward passes of this one-pole smooth
    // the energies without shifting them toward either end.
    const auto k = 1.0f / (0.5f * fftLength() / (float) hop() + 1.0f);
    auto v = smoothingCarry;
    for (int pass = 0; pass < 2; ++pass)
    {
        for (int b = bands - 1; b >= 0; --b)
            smoothedBinEnergy[(size_t) b] = v += (smoothedBinEnergy[(size_t) b] - v) * k;
        for (int b = 0; b < bands; ++b)
            smoothedBinEnergy[(size_t) b] = v += (smoothedBinEnergy[(size_t) b] - v) * k;
    }
    smoothingCarry = v;
}

// Bins between two peaks follow a smooth step from the offset of the lower
// peak to that of the upper; bins outside take the nearest peak's offset.
void SpectralStretcher::buildBinMap() noexcept
{
    if (spectralPeaks.empty())
    {
        for (int b = 0; b < bands; ++b)
            binMap[(size_t) b] = { (float) b, 1.0f };
        return;
    }

    const auto& first = spectralPeaks.front();
    for (int b = 0; b < std::min ((int) std::ceil (first.targetBin), bands); ++b)
        binMap[(size_t) b] = { (float) b + first.sourceBin - first.targetBin, 1.0f };

    for (size_t j = 1; j < spectralPeaks.size(); ++j)
    {
        const auto& lower = spectralPeaks[j - 1];
        const auto& upper = spectralPeaks[j];
        const auto span = upper.targetBin - lower.targetBin;
        const auto s = upper.sourceBin - upper.targetBin - lower.sourceBin + lower.targetBin;
        for (int b = std::max (0, (int) std::ceil (lower.targetBin)); b < std::min ((int) std::ceil (upper.targetBin), bands); ++b)
        {
            // A smoothstep carries the source offset from the lower peak's to the upper's. slope
            // is its derivative plus 1, and predict scales energy by it.
            const auto r = ((float) b - lower.targetBin) / span;
            binMap[(size_t) b] = { (float) b + lower.sourceBin - lower.targetBin + r * r * (3.0f - 2.0f * r) * s,
                                   1.0f + 6.0f * r * (1.0f - r) * s / span };
        }
    }

    const auto& last = spectralPeaks.back();
    // The start of this range is truncated rather than ceiled.
    for (int b = std::max (0, (int) last.targetBin); b < bands; ++b)
        binMap[(size_t) b] = { (float) b + last.sourceBin - last.targetBin, 1.0f };
}

// Scales each source bin's energy so that, once moved to its target, it
// carries the envelope found there (formants kept) or the envelope moved by
// the formant factor.
void SpectralStretcher::correctFormants() noexcept
{
    for (int b = 0; b < bands; ++b)
        envelope[(size_t) b] = bins[(size_t) b].energy;
    // envelopeBaseBin must be known before smoothing, since the smoothing decay depends on it.
    envelope[(size_t) bands] = envelope[(size_t) bands + 1] = 0.0f;
    envelopeBaseBin = estimateEnvelopeBase();
    smoothEnvelope();

    const auto size = (int) envelope.size();
    for (int b = 0; b < bands; ++b)
    {
        const auto f = frequencyOfBin ((float) b);
        const auto fo = keepFormants ? mapFrequency (f) : f;
        const auto fs = fo * formantFactorInverse > tonalityLimit ? fo + (1.0f - formantFactor) * tonalityLimit : fo * formantFactorInverse;
        const auto p = fs * fftLength() - 0.5f;
        // The envelope is looked up where the target frequency would have come from, clamped to
        // position bands, where the padding is zero. Dividing by the bin's own envelope value
        // swaps one envelope for the other.
        const auto target = p < 0.0f ? 0.0f
                                     : interpolate<float> (std::min (p, (float) bands), size, [this] (int i) { return envelope[(size_t) i]; });
        bins[(size_t) b].energy *= target / (envelope[(size_t) b] + 1.0e-30f);
    }
}

// Peak-hold sweeps spread maxima over about half a harmonic spacing, then
// valley-hold sweeps pull the result down onto the envelope.
void SpectralStretcher::smoothEnvelope() noexcept
{
    // A base spacing of 10 bins gives d = 5/6: peaks decay by d per bin, and valleys rise by 1/d.
    // v carries on between passes and between the two sweeps.
    const auto d = 1.0f - 1.0f / (envelopeBaseBin * 0.5f + 1.0f);
    float v = 0.0f;
    const auto sweeps = [&] (auto&& step)
    {
        for (int pass = 0; pass < 2; ++pass)
        {
            for (int b = bands - 1; b >= 0; --b)
                envelope[(size_t) b] = v = step (envelope[(size_t) b], v);
            for (int b = 0; b < bands; ++b)
                envelope[(size_t) b] = v = step (envelope[(size_t) b], v);
        }
    };
    sweeps ([d] (float e, float carry) { return std::max (e, carry * d); });
    const auto inverse = 1.0f / d;
    sweeps ([inverse] (float e, float carry) { return std::min (e, carry * inverse); });
}

// The spacing of the harmonics in bins, from the three strongest local
// maxima, smoothed over blocks by the strongest one's weight.
float SpectralStretcher::estimateEnvelopeBase() noexcept
{
    // All three start at bin 0, so a maximum is only ranked if it beats e[0].
    int first = 0, second = 0, third = 0;
    const auto& e = envelope;
    for (int b = 1; b < bands - 1; ++b)
    {
        if (! (e[(size_t) b] >= e[(size_t) b - 1] && e[(size_t) b] > e[(size_t) b + 1]))
            continue;
        if (e[(size_t) b] > e[(size_t) first])
        {
            third = second;
            second = first;
            first = b;
        }
        else if (e[(size_t) b] > e[(size_t) second])
        {
            third = second;
            second = b;
        }
        else if (e[(size_t) b] > e[(size_t) third])
        {
            third = b;
        }
    }

    int estimate = first;
    const auto harmonic = [&estimate] (int x)
    {
        const auto d = std::abs (x - estimate);
        // A strong second or third maximum whose distance from the estimate lies between 1/8 and
        // 7/8 of it replaces the estimate with the remainder of the estimate divided by that
        // distance.
        if (estimate / 8 < d && d < estimate * 7 / 8)
            estimate %= d;
    };
    if ((double) e[(size_t) second] > 0.1 * (double) e[(size_t) first])
    {
        harmonic (second);
        if ((double) e[(size_t) third] > 0.01 * (double) e[(size_t) first])
            harmonic (third);
    }

    const auto weight = e[(size_t) first];
    // Estimates are averaged with the strongest maximum's energy as weight, each block moving a
    // quarter of the way.
    baseEstimateSum += ((float) estimate * weight - baseEstimateSum) * 0.25f;
    baseWeightSum += (weight - baseWeightSum) * 0.25f;
    return baseEstimateSum / (baseWeightSum + 1.0e-30f);
}

SpectralStretcher::Complex SpectralStretcher::inputAt (float position) const noexcept
{
    return interpolate<Complex> (position, bands, [this] (int i) { return bins[(size_t) i].input; });
}

// Each output bin continues its own phase by the source bin's phase advance.
void SpectralStretcher::predict() noexcept
{
    for (int b = 0; b < bands; ++b)
    {
        const auto q = binMap[(size_t) b].sourceBin;
        const auto newEnergy = interpolate<float> (q, bands, [this] (int i) { return bins[(size_t) i].energy; })
                               * std::max (binMap[(size_t) b].slope, 0.0f);
        auto& prediction = predictions[(size_t) b];
        prediction.input = inputAt (q);
        const auto previous = interpolate<Complex> (q, bands, [this] (int i) { return bins[(size_t) i].previousInput; });
        auto& output = bins[(size_t) b].output;
        // The output's phase advances by the source's phase change between blocks. Its magnitude
        // is rescaled later by setLockedOutput. prediction.energy still holds the previous block's
        // energy here.
        output = times (output, times (prediction.input, std::conj (previous))) / (std::max (prediction.energy, newEnergy) + 1.0e-15f);
        prediction.energy = newEnergy;
    }
}

// Locks each bin's phase to its neighbours' (one and K bins away) by the
// input's phase differences at the mapped source positions, so partials
// moved together stay coherent.
void SpectralStretcher::rebuildVerticalPhases() noexcept
{
    // k is the distant neighbour's offset in bins, for example 4 when fftLength is four hops.
    const auto k = (int) std::round (fftLength() / (float) hop());
    const auto fixedFactor = std::max (hopRatio, 0.5f);
    if (fixedFactor <= 2.0f)
    {
        rebuildVerticalPhasesWithFixedFactor (fixedFactor, k);
        return;
    }

    const auto source = [this] (int b) { return binMap[(size_t) b].sourceBin; };

    for (int b = 0; b < bands; ++b)
    {
        const auto& prediction = predictions[(size_t) b];
        Complex phase {};
        if (b >= 1)
        {
            const auto t = verticalFactor();
            // Bins are rewritten in place, so lower neighbours are already locked while upper ones
            // still hold this block's prediction.
            phase += times (bins[(size_t) b - 1].output, times (prediction.input, std::conj (inputAt (source (b) - t))));
            if (b >= k)
                phase += times (bins[(size_t) (b - k)].output, times (prediction.input, std::conj (inputAt (source (b) - (float) k * t))));
        }
        if (b < bands - 1)
        {
            const auto t = verticalFactor();
            const auto& above = predictions[(size_t) b + 1];
            phase += times (bins[(size_t) b + 1].output, std::conj (times (above.input, std::conj (inputAt (source (b + 1) - t)))));
            if (b < bands - k)
            {
                const auto& far = predictions[(size_t) (b + k)];
                phase += times (bins[(size_t) (b + k)].output,
                                std::conj (times (far.input, std::conj (inputAt (source (b + k) - (float) k * t)))));
            }
        }
        setLockedOutput (b, phase);
    }
}

// The same locking when every vertical factor of the block is the hop ratio:
// each bin's phase steps are found once and shared by its two neighbours.
void SpectralStretcher::rebuildVerticalPhasesWithFixedFactor (float factor, int k) noexcept
{
    for (int b = 0; b < bands; ++b)
    {
        const auto q = binMap[(size_t) b].sourceBin;
        const auto& input = predictions[(size_t) b].input;
        // Each step is computed once, used forward by its own bin and conjugated by the neighbour
        // below.
        neighbourSteps[(size_t) b] = times (input, std::conj (inputAt (q - factor)));
        farSteps[(size_t) b] = times (input, std::conj (inputAt (q - (float) k * factor)));
    }

    for (int b = 0; b < bands; ++b)
    {
        Complex phase {};
        if (b >= 1)
        {
            phase += times (bins[(size_t) b - 1].output, neighbourSteps[(size_t) b]);
            if (b >= k)
                phase += times (bins[(size_t) (b - k)].output, farSteps[(size_t) b]);
        }
        if (b < bands - 1)
        {
            phase += times (bins[(size_t) b + 1].output, std::conj (neighbourSteps[(size_t) b + 1]));
            if (b < bands - k)
                phase += times (bins[(size_t) (b + k)].output, std::conj (farSteps[(size_t) (b + k)]));
        }
        setLockedOutput (b, phase);
    }
}

// A phase estimate of (almost) no magnitude falls back to the input's phase.
void SpectralStretcher::setLockedOutput (int b, Complex phase) noexcept
{
    const auto& prediction = predictions[(size_t) b];
    float norm = squaredMagnitude (phase);
    if (norm <= 1.0e-15f)
    {
        phase = prediction.input;
        norm = squaredMagnitude (prediction.input) + 1.0e-15f;
    }
    // The phase is scaled so that the bin's squared magnitude equals prediction.energy.
    bins[(size_t) b].output = phase * std::sqrt (prediction.energy / norm);
}

// The hop ratio itself for ordinary hops; for long jumps a random factor
// around 2 so the phase locking does not build a regular pattern.
float SpectralStretcher::verticalFactor() noexcept
{
    const auto t = std::max (hopRatio, 0.5f);
    if (t <= 2.0f)
        return t;
    // The offset from (jitterSource() >> 8) scaled by 2^-24 spreads the factor over [4 - t, t): t
    // = 3 gives values from 1 to 3.
    return (4.0f - t) + (2.0f * t - 4.0f) * (float) (jitterSource() >> 8) * (1.0f / 16777216.0f);
}
