/*
 * Checks the streaming vocoder synthesizer through its plain-function interface. Each test builds
 * a steady synthetic voice with Frames and sets up a synthesizer with a 5 ms frame period, a
 * 2048-point FFT, 64-sample buffers and a queue capacity. It then hands over frames with
 * queueSynthesisFrames and drains output with synthesizeNextBuffer. The tests cover deterministic
 * output, pulse placement, the full-queue and locked rules, very low F0, 64-bit sample counters
 * and allocation-free rendering. Each test ends with releaseSynthesizer.
 */
#include "vocoder/VocoderSynthesizer.h"

#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace vocodersynthesizertest
{
using namespace vocoder;

namespace
{
static constexpr int fs = 44100;
static constexpr int fftSize = 2048;
// One-sided spectrum length: 2048 / 2 + 1 = 1025 bins, one value per bin in every envelope and
// aperiodicity row.
static constexpr int bins = fftSize / 2 + 1;
static constexpr int bufferSize = 64;

// Frames of a steady vowel-like voice: a formant envelope, aperiodicity rising with frequency.
struct Frames
{
    explicit Frames (int count, double f0Value = 120.0) : f0 ((size_t) count, f0Value), envelope ((size_t) bins), aperiodicity ((size_t) bins)
    {
        for (int k = 0; k < bins; ++k)
        {
            // Bin centre frequency, e.g. bin 1 is 44100 / 2048 ≈ 21.5 Hz and bin 1024 is 22050 Hz.
            const double hz = (double) k * fs / fftSize;
            // A Gaussian bump centred at 700 Hz with a 200 Hz spread, over a floor of 0.05, scaled
            // by 1e-4. Near bin 32.5 (700 Hz) the value is about 1.05e-4, and far from it the
            // value falls to 5e-6.
            envelope[(size_t) k] = 1.0e-4 * (0.05 + std::exp (-0.5 * std::pow ((hz - 700.0) / 200.0, 2.0)));
            // Rises linearly from 0.05 at 0 Hz and reaches the 0.95 cap at 10800 Hz.
            aperiodicity[(size_t) k] = std::min (0.95, 0.05 + hz / 12000.0);
        }

        // Every row points at the same envelope, so all frames share one spectrum. The pointers
        // refer to this object's vectors, so a Frames must outlive any use of its rows, and a copy
        // would still point at the original.
        envelopeRows.assign ((size_t) count, envelope.data());
        aperiodicityRows.assign ((size_t) count, aperiodicity.data());
    }

    std::vector<double> f0;
    std::vector<double> envelope;
    std::vector<double> aperiodicity;
    std::vector<const double*> envelopeRows;
    std::vector<const double*> aperiodicityRows;
};

// Queues the frames in blocks of `block` and renders after each block; returns the output.
std::vector<double> render (VocoderSynthesizer& synth, const Frames& frames, int block)
{
    std::vector<double> out;

    for (size_t i = 0; i < frames.f0.size(); i += (size_t) block)
    {
        // The last block may be shorter: 120 frames in blocks of 7 give 17 full blocks and a final
        // block of 1.
        const int count = (int) std::min ((size_t) block, frames.f0.size() - i);
        EXPECT_EQ (queueSynthesisFrames (frames.f0.data() + i, count, frames.envelopeRows.data() + i,
                                         frames.aperiodicityRows.data() + i, synth),
                   1);

        // Drains every buffer that the frames queued so far allow before queueing the next block,
        // so a small ring capacity is never exceeded.
        while (synthesizeNextBuffer (synth) == 1)
            out.insert (out.end(), synth.buffer.begin(), synth.buffer.begin() + bufferSize);
    }

    return out;
}

double peakOf (const std::vector<double>& x)
{
    double peak = 0.0;

    for (double v : x)
        peak = std::max (peak, std::abs (v));

    return peak;
}

bool allFinite (const std::vector<double>& x)
{
    for (double v : x)
        if (! std::isfinite (v))
            return false;

    return true;
}
} // namespace

TEST (VocoderSynthesizer, SynthesizersFedTheSameFramesAgreeExactly)
{
    Frames frames (120);

    for (int i = 40; i < 60; ++i)
        frames.f0[(size_t) i] = 0.0; // an unvoiced stretch

    VocoderSynthesizer a, b;
    initSynthesizer (fs, 5.0, fftSize, bufferSize, 100, a);
    initSynthesizer (fs, 5.0, fftSize, bufferSize, 100, b);

    for (int block : { 1, 7 })
    {
        // The second pass reuses a and b after the resets at the end of the first pass. Each block
        // size therefore starts from a fresh stream.
        SCOPED_TRACE (block);
        const auto first = render (a, frames, block);
        const auto second = render (b, frames, block);
        // 120 frames at 5 ms is 0.6 s, or 26460 samples, well above the 6400 required.
        ASSERT_GT (first.size(), 100u * bufferSize);
        EXPECT_EQ (first, second);
        EXPECT_GT (peakOf (first), 1.0e-4);
        EXPECT_TRUE (allFinite (first));

        // A reset restarts the noise and the pulse train: the same output again.
        resetSynthesizer (a);
        EXPECT_EQ (render (a, frames, block), first);
        resetSynthesizer (a);
        // Resets both synthesizers so the next block size begins from the same state on each.
        resetSynthesizer (b);
    }

    releaseSynthesizer (a);
    releaseSynthesizer (b);
}

TEST (VocoderSynthesizer, FirstOneFrameBlockGivesNoPulse)
{
    Frames frames (3);
    VocoderSynthesizer synth;
    initSynthesizer (fs, 5.0, fftSize, bufferSize, 100, synth);

    ASSERT_EQ (queueSynthesisFrames (frames.f0.data(), 1, frames.envelopeRows.data(), frames.aperiodicityRows.data(), synth), 1);
    // A first block of a single frame gives slot 0 no pulses. That is why the following call has
    // nothing to render.
    EXPECT_EQ (synth.pulseCount[0], 0);
    EXPECT_EQ (synthesizeNextBuffer (synth), 0);

    ASSERT_EQ (queueSynthesisFrames (frames.f0.data() + 1, 2, frames.envelopeRows.data() + 1, frames.aperiodicityRows.data() + 1, synth), 1);
    // Once the second block arrives, the stream spans more than one frame and pulses are placed.
    EXPECT_GT (synth.pulseCount[1], 0);
    EXPECT_EQ (synthesizeNextBuffer (synth), 1);
    releaseSynthesizer (synth);
}

TEST (VocoderSynthesizer, UnvoicedFramesPulseAt500Hz)
{
    Frames frames (20, 0.0);
    VocoderSynthesizer synth;
    initSynthesizer (fs, 5.0, fftSize, bufferSize, 100, synth);
    ASSERT_EQ (queueSynthesisFrames (frames.f0.data(), 20, frames.envelopeRows.data(), frames.aperiodicityRows.data(), synth), 1);

    const auto& pulses = synth.pulseIndices[0];
    ASSERT_GT (pulses.size(), 40u);

    for (size_t p = 1; p < pulses.size(); ++p)
        EXPECT_NEAR ((double) (pulses[p] - pulses[p - 1]), fs / 500.0, 1.0);

    std::vector<double> out;

    while (synthesizeNextBuffer (synth) == 1)
        out.insert (out.end(), synth.buffer.begin(), synth.buffer.begin() + bufferSize);

    EXPECT_GT (peakOf (out), 0.0); // noise only, but not silent
    EXPECT_TRUE (allFinite (out));
    releaseSynthesizer (synth);
}

TEST (VocoderSynthesizer, FullQueueRefusesWithoutSideEffectsAndAcceptsAfterRendering)
{
    const int capacity = 4;
    Frames frames (40);
    VocoderSynthesizer synth;
    initSynthesizer (fs, 5.0, fftSize, bufferSize, capacity, synth);

    int queued = 0;

    // Queues one frame per call until the first refusal, which should come after exactly capacity
    // (4) calls.
    while (queueSynthesisFrames (frames.f0.data() + queued, 1, frames.envelopeRows.data() + queued,
                                 frames.aperiodicityRows.data() + queued, synth) == 1)
        ++queued;

    ASSERT_EQ (queued, capacity);
    EXPECT_EQ (isSynthesizerLocked (synth), 0); // full, but buffers can still be rendered

    // Snapshot of the queue and pulse state. The refused call below must leave every field equal
    // to this snapshot.
    const auto head = synth.headBlock;
    const auto frame = synth.cumulativeFrame;
    const auto phase = synth.carryPhase;
    const auto lastPulse = synth.lastPulse;
    const auto origins = synth.f0Origin;
    const auto counts = synth.pulseCount;

    EXPECT_EQ (queueSynthesisFrames (frames.f0.data() + queued, 1, frames.envelopeRows.data() + queued,
                                     frames.aperiodicityRows.data() + queued, synth),
               0);
    EXPECT_EQ (synth.headBlock, head);
    EXPECT_EQ (synth.cumulativeFrame, frame);
    EXPECT_EQ (synth.carryPhase, phase);
    EXPECT_EQ (synth.lastPulse, lastPulse);
    EXPECT_EQ (synth.f0Origin, origins);
    EXPECT_EQ (synth.pulseCount, counts);

    int rendered = 0;

    // Rendering releases consumed blocks, which frees ring slots so the next queue call succeeds.
    while (synthesizeNextBuffer (synth) == 1)
        ++rendered;

    EXPECT_GT (rendered, 0);
    EXPECT_EQ (queueSynthesisFrames (frames.f0.data() + queued, 1, frames.envelopeRows.data() + queued,
                                     frames.aperiodicityRows.data() + queued, synth),
               1);
    releaseSynthesizer (synth);
}

TEST (VocoderSynthesizer, LockedOnlyWhenFullAndStarved)
{
    Frames frames (4);
    VocoderSynthesizer synth;
    initSynthesizer (fs, 5.0, fftSize, bufferSize, 1, synth);
    // With an empty queue nothing can render, but the queue can still accept frames, so the
    // synthesizer is not locked.
    EXPECT_EQ (isSynthesizerLocked (synth), 0); // starved but not full

    // A one-frame first block has no pulses and fills a one-slot ring: nothing can be
    // rendered and nothing more queued.
    ASSERT_EQ (queueSynthesisFrames (frames.f0.data(), 1, frames.envelopeRows.data(), frames.aperiodicityRows.data(), synth), 1);
    EXPECT_EQ (isSynthesizerLocked (synth), 1);
    EXPECT_EQ (queueSynthesisFrames (frames.f0.data() + 1, 1, frames.envelopeRows.data() + 1, frames.aperiodicityRows.data() + 1, synth), 0);

    resetSynthesizer (synth);
    EXPECT_EQ (isSynthesizerLocked (synth), 0);
    // Four frames in one block give pulses, so the single full slot can still render.
    EXPECT_EQ (queueSynthesisFrames (frames.f0.data(), 4, frames.envelopeRows.data(), frames.aperiodicityRows.data(), synth), 1);
    EXPECT_EQ (isSynthesizerLocked (synth), 0); // full, but producing
    releaseSynthesizer (synth);
}

// Pulses further apart than the FFT length (a very low F0, as a deep pitch shift gives):
// the noise segment stays within the FFT buffer and the output stays finite.
TEST (VocoderSynthesizer, VeryLowF0KeepsNoiseSegmentsInsideTheFftBuffer)
{
    // At 10 Hz pulses are 4410 samples apart, and at 3 Hz they are 14700 apart; both exceed the
    // 2048-sample FFT.
    for (double f0Value : { 10.0, 3.0 })
    {
        SCOPED_TRACE (f0Value);
        Frames frames (400, f0Value);
        VocoderSynthesizer synth;
        initSynthesizer (fs, 5.0, fftSize, bufferSize, 100, synth);
        const auto out = render (synth, frames, 1);
        // 400 frames are 2 s, or 88200 samples; the check requires more than 12800.
        EXPECT_GT (out.size(), 200u * bufferSize);
        EXPECT_TRUE (allFinite (out));
        EXPECT_GT (peakOf (out), 0.0);
        // The FFT waveform buffer must keep its length after these long pulse gaps.
        EXPECT_EQ (synth.forwardTransform.waveform.size(), (size_t) fftSize);
        releaseSynthesizer (synth);
    }
}

// A stream that has run for about 14 hours: sample positions beyond 2^31 still render.
TEST (VocoderSynthesizer, LongStreamCountersDoNotOverflow)
{
    Frames frames (60);
    VocoderSynthesizer synth;
    initSynthesizer (fs, 5.0, fftSize, bufferSize, 100, synth);

    // Continue as if 10,000,000 frames (50,000 s) had been queued and rendered already.
    const int64_t framesSoFar = 10'000'000;
    // Start of the last frame already rendered: 9,999,999 × 0.005 × 44100 = 2,204,999,779.5,
    // rounded up to 2,204,999,780. That exceeds the int32 maximum of 2,147,483,647.
    const auto samplesSoFar = (int64_t) std::ceil ((double) (framesSoFar - 1) * 0.005 * fs);
    // The fields are set by hand so the stream resumes as if that many frames had passed: one
    // carried sample at 120 Hz, a pulse just before the boundary, and output one buffer short of
    // it.
    synth.cumulativeFrame = framesSoFar - 1;
    synth.carrySamples = 1;
    synth.carryF0 = 120.0;
    synth.synthesizedSamples = samplesSoFar - bufferSize;
    synth.lastPulse = samplesSoFar - 1;
    ASSERT_GT (samplesSoFar, (int64_t) std::numeric_limits<int32_t>::max());

    const auto out = render (synth, frames, 1);
    EXPECT_GT (out.size(), 40u * bufferSize);
    EXPECT_TRUE (allFinite (out));
    EXPECT_GT (peakOf (out), 1.0e-4);
    // Both counters must move past the starting position, which shows they kept counting beyond
    // the 32-bit range.
    EXPECT_GT (synth.synthesizedSamples, samplesSoFar);
    EXPECT_GT (synth.lastPulse, samplesSoFar);
    releaseSynthesizer (synth);
}

// Rendering happens on a real-time path: every per-buffer call, including the ones that
// release consumed blocks, runs without touching the heap.
TEST (VocoderSynthesizer, RenderingABufferNeverAllocates)
{
    if (! testsupport::allocationCounting)
        GTEST_SKIP() << "allocation counting is off in the sanitizer build";

    Frames frames (300);

    // An unvoiced stretch in the middle also exercises the switch between voiced and unvoiced
    // pulse placement.
    for (int i = 100; i < 140; ++i)
        frames.f0[(size_t) i] = 0.0;

    VocoderSynthesizer synth;
    initSynthesizer (fs, 5.0, fftSize, bufferSize, 100, synth);
    long allocations = 0;
    int buffers = 0;

    for (size_t i = 0; i < frames.f0.size(); ++i)
    {
        ASSERT_EQ (queueSynthesisFrames (frames.f0.data() + i, 1, frames.envelopeRows.data() + i, frames.aperiodicityRows.data() + i, synth), 1);

        for (;;)
        {
            // The counter wraps each call, including the final call that returns 0, so the work
            // that releases consumed blocks is counted too.
            testsupport::ScopedAllocationCounter counter;
            const int produced = synthesizeNextBuffer (synth);
            allocations += counter.count();

            if (produced == 0)
                break;

            ++buffers;
        }
    }

    // 300 frames are 1.5 s, or 66150 samples, which is about 1033 buffers of 64.
    EXPECT_GT (buffers, 1000);
    EXPECT_EQ (allocations, 0);
    releaseSynthesizer (synth);
}
} // namespace vocodersynthesizertest
