/*
 * Turns queued blocks of frames into audio by placing one impulse response at each pitch pulse and
 * overlap-adding them. queueSynthesisFrames puts a block in a ring slot, interpolates its F0 and
 * voicing to the sample rate and finds the pulse sample indices by accumulating phase.
 * synthesizeNextBuffer shifts the output buffer, builds each pulse's response from the frame's
 * envelope and aperiodicity (a minimum-phase periodic part plus filtered noise) and adds it around
 * the pulse. seekBlock, writeBlock and headBlock order the ring: earlier blocks are released,
 * writeBlock holds the next pulse to render, headBlock is the next slot to fill. carryPhase,
 * carryF0 and carrySamples carry the phase and last F0 of one block into the next.
 */
#include "vocoder/VocoderSynthesizer.h"
#include "dsp/core/Constants.h"

#include "vocoder/SignalRoutines.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vocoder
{
namespace
{
static constexpr double unvoicedPulseF0 = 500.0;           // Hz, pulse rate of unvoiced stretches
static constexpr double lowestAperiodicity = 0.001;   // aperiodicity is clamped to this range
static constexpr double highestAperiodicity = 0.999999999999;
static constexpr double periodicCutoffRatio = 0.999;  // ratio at 0 Hz above which no periodic part is made
static constexpr double logFloor = 1.0e-12;           // keeps the log spectra finite

// Rounds half away from zero: 2.5 gives 3 and -2.5 gives -3.
int64_t roundHalfAway64 (double value)
{
    return value > 0.0 ? (int64_t) (value + 0.5) : (int64_t) (value - 0.5);
}

// Block numbers only grow, so block b and b + queueCapacity share a slot; queueSynthesisFrames
// refuses a block when queueCapacity blocks are unreleased, so no live slot is overwritten.
size_t slotOf (const VocoderSynthesizer& s, int64_t block)
{
    return (size_t) (block % s.queueCapacity);
}

// Fills a symmetric raised cosine of fftSize / 2 points and scales it to sum 1 (for an even
// length), so removeDcComponent takes away exactly the measured sum. Example: fftSize 8 gives
// 0.345, 0.905, 0.905, 0.345, total 2.5, so 0.138, 0.362, 0.362, 0.138.
void makeDcRemover (VocoderSynthesizer& s)
{
    const int length = s.fftSize / 2;
    double total = 0.0;

    for (int k = 0; k < length / 2; ++k)
    {
        const double w = 0.5 - 0.5 * std::cos (dspcore::twoPi<double> * (k + 1.0) / (length + 1.0));
        s.dcRemover[(size_t) k] = w;
        s.dcRemover[(size_t) (length - 1 - k)] = w;
        total += w;
    }

    total *= 2.0;

    for (int k = 0; k < length; ++k)
        s.dcRemover[(size_t) k] /= total;
}

// Forgets the pulses of blocks [from, to); their arrays keep their capacity so that
// releasing never frees memory on the rendering path.
void releaseConsumedBlocks (VocoderSynthesizer& s, int64_t from, int64_t to)
{
    for (int64_t b = from; b < to; ++b)
    {
        const auto slot = slotOf (s, b);
        s.pulseCount[slot] = 0;
        s.pulseTimes[slot].clear();
        s.interpolatedVoicing[slot].clear();
        s.pulseIndices[slot].clear();
    }
}

// position is in seconds; truncating it by the frame period gives the global frame number. The
// first block from seekBlock that holds that frame becomes seekBlock and the blocks before it are
// released; when no block holds it nothing changes.
void advanceSynthesizer (VocoderSynthesizer& s, double position)
{
    const auto frame = (int64_t) (position / s.framePeriodMs);

    for (int64_t b = s.seekBlock; b < s.headBlock; ++b)
    {
        const auto slot = slotOf (s, b);

        if (frame >= s.f0Origin[slot] && frame < s.f0Origin[slot] + s.frameCount[slot])
        {
            releaseConsumedBlocks (s, s.seekBlock, b);
            s.seekBlock = b;
            return;
        }
    }
}

// Phase grows by 2 pi f0 / fs per sample; with h = 1, entry 0 is the phase carried from the
// previous block, so f0 is read at j - h. Example: 100 Hz at 1000 Hz adds 0.628 rad per sample,
// one pulse about every 10 samples.
void synthPulseLocations (VocoderSynthesizer& s, size_t slot, int64_t n)
{
    const int h = s.carrySamples;
    const int64_t total = n + h;
    auto& phase = s.phase;
    phase.resize ((size_t) total);
    const auto& f0 = s.interpolatedF0;

    // The first block (h = 0) starts one step in, not at zero phase.
    phase[0] = h == 1 ? s.carryPhase : dspcore::twoPi<double> * f0[0] / s.fs;

    for (int64_t j = 1; j < total; ++j)
        phase[(size_t) j] = phase[(size_t) j - 1] + dspcore::twoPi<double> * f0[(size_t) (j - h)] / s.fs;

    // Kept unwrapped; the fmod below wraps it when read.
    s.carryPhase = phase[(size_t) total - 1];

    auto& times = s.pulseTimes[slot];
    auto& indices = s.pulseIndices[slot];
    times.clear();
    indices.clear();
    double wrapped = std::fmod (phase[0], dspcore::twoPi<double>);

    for (int64_t j = 0; j < total - 1; ++j)
    {
        const double nextWrapped = std::fmod (phase[(size_t) j + 1], dspcore::twoPi<double>);

        // Wrapped phase drops by nearly 2 pi when it passes a multiple of 2 pi; a jump over pi
        // marks that crossing as a pulse.
        if (std::abs (nextWrapped - wrapped) > dspcore::pi<double>)
        {
            const double time = s.timeAxis[(size_t) j] - (double) h / s.fs;
            times.push_back (time);
            indices.push_back (roundHalfAway64 (time * s.fs));
        }

        wrapped = nextWrapped;
    }

    // lastPulse is the latest pulse index queued; synthesizeNextBuffer renders only while its
    // buffer ends before it.
    s.pulseCount[slot] = (int32_t) indices.size();

    if (! indices.empty())
        s.lastPulse = indices.back();
}

// Builds a coarse frame grid, interpolates F0 and voicing onto the n sample times from start,
// rounds voicing to 0 or 1 and gives unvoiced samples a fixed pulse rate, then finds the pulses.
void synthTimeBase (VocoderSynthesizer& s, const double* f0, int32_t frameCount, int64_t start, int64_t n, size_t slot)
{
    const int h = s.carrySamples;
    const int m = frameCount + h;
    // cumulativeFrame already includes this block, so base is the frame just before it, where the
    // carried F0 sits; for the first block it is clamped to 0.
    const int64_t base = std::max<int64_t> (0, s.cumulativeFrame - frameCount);
    s.coarseTime.resize ((size_t) m);
    s.coarseF0.resize ((size_t) m);
    s.coarseVoicing.resize ((size_t) m);

    // With h = 0 the loop below overwrites this entry with f0[0].
    s.coarseTime[0] = (double) base * s.framePeriodMs;
    s.coarseF0[0] = s.carryF0;
    s.coarseVoicing[0] = s.carryF0 != 0.0 ? 1.0 : 0.0;

    for (int k = 0; k < frameCount; ++k)
    {
        s.coarseTime[(size_t) (k + h)] = (double) (base + k + h) * s.framePeriodMs;
        s.coarseF0[(size_t) (k + h)] = f0[k];
        s.coarseVoicing[(size_t) (k + h)] = f0[k] != 0.0 ? 1.0 : 0.0;
    }

    s.timeAxis.resize ((size_t) n);
    s.interpolatedF0.resize ((size_t) n);
    auto& voicing = s.interpolatedVoicing[slot];
    voicing.assign ((size_t) n + 1, 0.0);
    // A block cannot have more pulses than samples, so this capacity keeps later pushes from
    // reallocating.
    s.pulseTimes[slot].reserve ((size_t) n);
    s.pulseIndices[slot].reserve ((size_t) n);

    if (n <= 0)
    {
        s.pulseCount[slot] = 0;
        return;
    }

    for (int64_t j = 0; j < n; ++j)
        s.timeAxis[(size_t) j] = (double) (j + start) / s.fs;

    interpolateLinear (s.coarseTime.data(), s.coarseF0.data(), m, s.timeAxis.data(), (int32_t) n, s.interpolatedF0.data());
    interpolateLinear (s.coarseTime.data(), s.coarseVoicing.data(), m, s.timeAxis.data(), (int32_t) n, voicing.data());

    for (int64_t j = 0; j < n; ++j)
    {
        // A sample is voiced when the interpolated voicing is above one half.
        voicing[(size_t) j] = voicing[(size_t) j] > 0.5 ? 1.0 : 0.0;

        if (voicing[(size_t) j] == 0.0)
            s.interpolatedF0[(size_t) j] = unvoicedPulseF0;
    }

    synthPulseLocations (s, slot, n);
}

// Zeros the first half and subtracts dc times the unit-sum window from the second half, so the
// second half then sums to zero. Example: a sum of 0.2 removes 0.2 times each window value.
void removeDcComponent (VocoderSynthesizer& s, double* response)
{
    const int half = s.fftSize / 2;
    double dc = 0.0;

    for (int k = half; k < s.fftSize; ++k)
        dc += response[k];

    for (int k = 0; k < half; ++k)
        response[k] = 0.0;

    for (int k = half; k < s.fftSize; ++k)
        response[k] -= dc * s.dcRemover[(size_t) (k - half)];
}

// The envelope is treated as power: half its log is the log amplitude of the periodic share (1 -
// ratio). Unvoiced pulses, and pulses whose bin-0 ratio exceeds the cutoff, give silence.
void synthPeriodicResponse (VocoderSynthesizer& s, double voicing)
{
    const int n = s.fftSize;
    auto* response = s.periodicResponse.data();

    if (voicing <= 0.5 || s.aperiodicRatio[0] > periodicCutoffRatio)
    {
        std::fill (response, response + n, 0.0);
        return;
    }

    for (int k = 0; k <= n / 2; ++k)
        s.minimumPhase.logSpectrum[(size_t) k] = 0.5 * std::log ((1.0 - s.aperiodicRatio[(size_t) k]) * s.envelope[(size_t) k] + logFloor);

    computeMinimumPhase (s.minimumPhase);

    for (int k = 0; k <= n / 2; ++k)
        s.inverseTransform.spectrum[(size_t) k] = s.minimumPhase.minimumPhaseSpectrum[(size_t) k];

    executePlan (s.inverseTransform.inversePlan);
    swapHalves (s.inverseTransform.waveform.data(), n, response);
    removeDcComponent (s, response);
}

// Makes zero-mean Gaussian noise of noiseSize samples, zero-pads it to fftSize, and filters it in
// the frequency domain by the minimum-phase response of envelope times ratio, or of the whole
// envelope when unvoiced.
void synthNoiseResponse (VocoderSynthesizer& s, int noiseSize, double voicing)
{
    const int n = s.fftSize;
    auto& waveform = s.forwardTransform.waveform;
    double mean = 0.0;

    for (int k = 0; k < noiseSize; ++k)
    {
        waveform[(size_t) k] = gaussianNoise (s.noiseState);
        mean += waveform[(size_t) k];
    }

    if (noiseSize > 0)
    {
        mean /= noiseSize;

        for (int k = 0; k < noiseSize; ++k)
            waveform[(size_t) k] -= mean;
    }

    std::fill (waveform.begin() + noiseSize, waveform.end(), 0.0);
    executePlan (s.forwardTransform.forwardPlan);

    for (int k = 0; k <= n / 2; ++k)
        s.minimumPhase.logSpectrum[(size_t) k] = voicing != 0.0
                                                     ? 0.5 * std::log (s.envelope[(size_t) k] * s.aperiodicRatio[(size_t) k] + logFloor)
                                                     : 0.5 * std::log (s.envelope[(size_t) k]);

    computeMinimumPhase (s.minimumPhase);

    for (int k = 0; k <= n / 2; ++k)
    {
        const auto a = s.minimumPhase.minimumPhaseSpectrum[(size_t) k];
        const auto b = s.forwardTransform.spectrum[(size_t) k];
        // Complex product of filter and noise spectrum, i.e. filtering of the noise.
        s.inverseTransform.spectrum[(size_t) k] = { a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re };
    }

    executePlan (s.inverseTransform.inversePlan);
    swapHalves (s.inverseTransform.waveform.data(), n, s.aperiodicResponse.data());
}

// Builds the impulse response of the pulse at `location` into impulseResponse.
void synthFrameSegment (VocoderSynthesizer& s, int noiseSize, int64_t location)
{
    const int n = s.fftSize;
    // Example: t = 0.0125 s with a 0.005 s frame gives x = 2.5, frame 2, g = 0.5.
    const double t = (double) location / s.fs;
    advanceSynthesizer (s, t);

    const double x = t / s.framePeriodMs;
    const auto frame = (int64_t) x;
    const double g = x - (double) frame;
    const bool whole = x == (double) frame;

    const auto seekSlot = slotOf (s, s.seekBlock);
    const int64_t u = frame - s.f0Origin[seekSlot];
    const auto writeSlot = slotOf (s, s.writeBlock);
    // The same first sample the block was given when queued, since f0Origin - 1 equals
    // cumulativeFrame - frameCount at that time.
    const int64_t blockStart = std::max<int64_t> (0, (int64_t) std::ceil ((double) (s.f0Origin[writeSlot] - 1) * s.framePeriodMs * s.fs));
    const int64_t voicingIndex = location - blockStart + 1;
    const auto& voicingRow = s.interpolatedVoicing[writeSlot];

    // Outside the caller's contract (the frame or the pulse is not held): render silence.
    if (s.seekBlock >= s.headBlock || u < 0 || u >= s.frameCount[seekSlot] || voicingIndex < 0
        || voicingIndex >= (int64_t) voicingRow.size())
    {
        std::fill (s.impulseResponse.begin(), s.impulseResponse.end(), 0.0);
        return;
    }

    const double* frontEnvelope = s.envelopeQueue[seekSlot][u];
    const double* frontAperiodicity = s.aperiodicityQueue[seekSlot][u];
    // At the last held frame with no following block, both ends of the interpolation use the same
    // frame.
    const double* nextEnvelope = frontEnvelope;
    const double* nextAperiodicity = frontAperiodicity;

    if (u + 1 < s.frameCount[seekSlot])
    {
        nextEnvelope = s.envelopeQueue[seekSlot][u + 1];
        nextAperiodicity = s.aperiodicityQueue[seekSlot][u + 1];
    }
    else if (s.seekBlock + 1 < s.headBlock)
    {
        const auto following = slotOf (s, s.seekBlock + 1);
        nextEnvelope = s.envelopeQueue[following][0];
        nextAperiodicity = s.aperiodicityQueue[following][0];
    }

    for (int k = 0; k <= n / 2; ++k)
    {
        // Aperiodicity is interpolated as an amplitude and squared into a power ratio.
        const double a = std::clamp (frontAperiodicity[k], lowestAperiodicity, highestAperiodicity);

        if (whole)
        {
            s.envelope[(size_t) k] = std::abs (frontEnvelope[k]);
            s.aperiodicRatio[(size_t) k] = a * a;
        }
        else
        {
            const double b = std::clamp (nextAperiodicity[k], lowestAperiodicity, highestAperiodicity);
            const double mixed = (1.0 - g) * a + g * b;
            s.envelope[(size_t) k] = (1.0 - g) * std::abs (frontEnvelope[k]) + g * std::abs (nextEnvelope[k]);
            s.aperiodicRatio[(size_t) k] = mixed * mixed;
        }
    }

    const double voicing = voicingRow[(size_t) voicingIndex];
    synthPeriodicResponse (s, voicing);
    synthNoiseResponse (s, noiseSize, voicing);

    // Scales the periodic part by the square root of the noise length. Example: noiseSize 100
    // gives 10.
    const double gain = std::sqrt ((double) noiseSize);

    // The transforms are not normalised, so dividing by n undoes the factor n of an unnormalised
    // forward and inverse pair.
    for (int k = 0; k < n; ++k)
        s.impulseResponse[(size_t) k] = (gain * s.periodicResponse[(size_t) k] + s.aperiodicResponse[(size_t) k]) / n;
}

// The first block after writeBlock (at most queueCapacity - 1 ahead) that has pulses, or -1.
int64_t nextBlockWithPulses (const VocoderSynthesizer& s)
{
    // Searches at most queueCapacity - 1 blocks ahead and never past the last queued one.
    const int64_t last = std::min (s.headBlock - 1, s.writeBlock + s.queueCapacity - 1);

    for (int64_t b = s.writeBlock + 1; b <= last; ++b)
        if (s.pulseCount[slotOf (s, b)] > 0)
            return b;

    return -1;
}
} // namespace

void initSynthesizer (int32_t fs, double framePeriodMs, int32_t fftSize, int32_t bufferSize, int32_t queueCapacity,
                      VocoderSynthesizer& synth)
{
    synth.fs = fs;
    // Stored in seconds: 5 ms becomes 0.005.
    synth.framePeriodMs = framePeriodMs / 1000.0;
    synth.bufferSize = bufferSize;
    synth.queueCapacity = queueCapacity;
    synth.fftSize = fftSize;

    const auto slots = (size_t) queueCapacity;
    // bufferSize output samples, then room for the next buffer and one response length of overlap.
    synth.buffer.assign ((size_t) (2 * bufferSize + fftSize), 0.0);
    synth.dcRemover.assign ((size_t) fftSize / 2, 0.0);
    synth.frameCount.assign (slots, 0);
    synth.f0Origin.assign (slots, 0);
    synth.envelopeQueue.assign (slots, nullptr);
    synth.aperiodicityQueue.assign (slots, nullptr);
    synth.interpolatedVoicing.assign (slots, {});
    synth.pulseTimes.assign (slots, {});
    synth.pulseIndices.assign (slots, {});
    synth.pulseCount.assign (slots, 0);
    synth.impulseResponse.assign ((size_t) fftSize, 0.0);
    synth.envelope.assign ((size_t) fftSize, 0.0);
    synth.aperiodicRatio.assign ((size_t) fftSize, 0.0);
    synth.periodicResponse.assign ((size_t) fftSize, 0.0);
    synth.aperiodicResponse.assign ((size_t) fftSize, 0.0);

    // Runs after the arrays are sized, since it clears them and builds dcRemover.
    resetSynthesizer (synth);

    initMinimumPhaseWork (fftSize, synth.minimumPhase);
    initInverseRealTransform (fftSize, synth.inverseTransform);
    initForwardRealTransform (fftSize, synth.forwardTransform);
}

int queueSynthesisFrames (const double* f0, int32_t frameCount, const double* const* spectrogram,
                          const double* const* aperiodicity, VocoderSynthesizer& synth)
{
    // headBlock - seekBlock counts the blocks not yet released.
    if (synth.headBlock - synth.seekBlock >= synth.queueCapacity || frameCount < 1)
        return 0;

    const auto slot = slotOf (synth, synth.headBlock);
    synth.frameCount[slot] = frameCount;
    // Frames are numbered globally from 0, because cumulativeFrame starts at -1.
    synth.f0Origin[slot] = synth.cumulativeFrame + 1;
    synth.cumulativeFrame += frameCount;
    synth.envelopeQueue[slot] = spectrogram;
    synth.aperiodicityQueue[slot] = aperiodicity;

    // Only a first block of one frame reaches 0 here; such a block gets no pulses but still
    // supplies the carried F0.
    if (synth.cumulativeFrame < 1)
    {
        synth.pulseCount[slot] = 0;
        synth.interpolatedVoicing[slot].clear();
    }
    else
    {
        // Sample range of the block. Example: 48000 Hz, 0.005 s frames, cumulativeFrame 199 after
        // a 100-frame block: start ceil(99 * 240) = 23760, end 47760, so n = 24000.
        const auto start = std::max<int64_t> (0, (int64_t) std::ceil ((double) (synth.cumulativeFrame - frameCount) * synth.framePeriodMs * synth.fs));
        const auto end = (int64_t) std::ceil ((double) synth.cumulativeFrame * synth.framePeriodMs * synth.fs);
        synthTimeBase (synth, f0, frameCount, start, end - start, slot);
    }

    synth.carryF0 = f0[frameCount - 1];
    synth.headBlock += 1;
    synth.carrySamples = 1;
    return 1;
}

int synthesizeNextBuffer (VocoderSynthesizer& synth)
{
    auto& s = synth;

    // The next buffer needs a queued pulse beyond its end, else nothing is rendered.
    if (s.synthesizedSamples + s.bufferSize >= s.lastPulse)
        return 0;

    // Blocks without pulses are skipped and the pulse counter restarts.
    while (s.writeBlock < s.headBlock && s.pulseCount[slotOf (s, s.writeBlock)] == 0)
    {
        ++s.writeBlock;
        s.i = 0;
    }

    if (s.writeBlock >= s.headBlock)
        return 0;

    // Shifts the buffer left by bufferSize so buffer[0] becomes sample synthesizedSamples, and
    // clears the newly exposed tail.
    std::memmove (s.buffer.data(), s.buffer.data() + s.bufferSize, sizeof (double) * (size_t) (s.bufferSize + s.fftSize));
    std::fill (s.buffer.end() - s.bufferSize, s.buffer.end(), 0.0);

    auto slot = slotOf (s, s.writeBlock);
    int64_t location = s.pulseIndices[slot][(size_t) s.i];
    const auto bufferLength = (int64_t) s.buffer.size();

    // Renders every pulse that falls inside this buffer; responses reach past it into the overlap
    // area.
    while (location < s.synthesizedSamples + s.bufferSize)
    {
        const bool lastInBlock = s.i >= s.pulseCount[slot] - 1;
        const int64_t followingBlock = lastInBlock ? nextBlockWithPulses (s) : -1;

        // The pulse stays at i and is rendered on a later call, once its successor is known.
        if (lastInBlock && followingBlock < 0)
            break; // no later pulse is queued yet

        const int64_t next = lastInBlock ? s.pulseIndices[slotOf (s, followingBlock)][0] : s.pulseIndices[slot][(size_t) s.i + 1];

        // The noise segment spans the distance to the next pulse, never more than the FFT length.
        const auto noiseSize = (int) std::clamp<int64_t> (next - location, 0, s.fftSize);
        synthFrameSegment (s, noiseSize, location);

        // Puts response index fftSize / 2 - 1 on the pulse. Example: fftSize 1024,
        // synthesizedSamples 0, location 100 gives offset -411, so copying starts at k = 411 and
        // index 511 lands on 100.
        const int64_t offset = location - s.synthesizedSamples - s.fftSize / 2 + 1;
        const int64_t first = std::max<int64_t> (0, -offset);
        const int64_t last = std::min<int64_t> (s.fftSize, bufferLength - offset);

        for (int64_t k = first; k < last; ++k)
            s.buffer[(size_t) (k + offset)] += s.impulseResponse[(size_t) k];

        if (lastInBlock)
        {
            s.writeBlock = followingBlock;
            s.i = 0;
            slot = slotOf (s, s.writeBlock);
        }
        else
        {
            ++s.i;
        }

        location = next;
    }

    s.synthesizedSamples += s.bufferSize;
    // Releases the blocks whose frames lie wholly before the new position.
    advanceSynthesizer (s, (double) s.synthesizedSamples / s.fs);
    return 1;
}

int isSynthesizerLocked (const VocoderSynthesizer& synth)
{
    // Neither a new block can be queued nor a buffer rendered, so neither call can change the
    // state.
    const bool full = synth.headBlock - synth.seekBlock >= synth.queueCapacity;
    const bool starved = synth.synthesizedSamples + synth.bufferSize >= synth.lastPulse;
    return full && starved ? 1 : 0;
}

void resetSynthesizer (VocoderSynthesizer& synth)
{
    // Blocks 0 to queueCapacity - 1 map to every slot once, so every slot is cleared.
    releaseConsumedBlocks (synth, 0, synth.queueCapacity);
    synth.carryPhase = 0.0;
    synth.carryF0 = 0.0;
    synth.cumulativeFrame = -1;
    synth.lastPulse = 0;
    synth.writeBlock = 0;
    synth.seekBlock = 0;
    synth.headBlock = 0;
    synth.carrySamples = 0;
    synth.i = 0;
    synth.synthesizedSamples = 0;
    std::fill (synth.buffer.begin(), synth.buffer.end(), 0.0);
    makeDcRemover (synth);
    reseedNoise (synth.noiseState);
}

void releaseSynthesizer (VocoderSynthesizer& synth)
{
    // Resetting first clears every slot, so the arrays below are dropped from an emptied state.
    resetSynthesizer (synth);
    synth.buffer = {};
    synth.dcRemover = {};
    synth.frameCount = {};
    synth.f0Origin = {};
    synth.envelopeQueue = {};
    synth.aperiodicityQueue = {};
    synth.interpolatedVoicing = {};
    synth.pulseTimes = {};
    synth.pulseIndices = {};
    synth.pulseCount = {};
    synth.impulseResponse = {};
    synth.envelope = {};
    synth.aperiodicRatio = {};
    synth.periodicResponse = {};
    synth.aperiodicResponse = {};
    releaseMinimumPhaseWork (synth.minimumPhase);
    releaseInverseRealTransform (synth.inverseTransform);
    releaseForwardRealTransform (synth.forwardTransform);
}
} // namespace vocoder
