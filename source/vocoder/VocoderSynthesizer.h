#pragma once

#include "vocoder/FftWorkRecords.h"
#include "vocoder/NoiseState.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <vector>

namespace vocoder
{
// Real-time synthesizer state: turns queued frames (F0, envelope row, aperiodicity row)
// into audio, bufferSize samples per synthesizeNextBuffer call. Blocks of frames sit in a
// ring of queueCapacity slots until synthesis has moved past them. Block numbers, frame
// numbers, sample counters and pulse positions are 64-bit, so streams of any practical
// length never overflow. Everything the per-buffer call needs is sized by
// initSynthesizer or by queueSynthesisFrames, so synthesizeNextBuffer never allocates.
struct VocoderSynthesizer
{
    VocoderSynthesizer() = default;

    int32_t fs = 0;
    double framePeriodMs = 0.0; // the frame period in seconds
    int32_t bufferSize = 0;
    int32_t queueCapacity = 0;
    int32_t fftSize = 0;

    std::vector<double> buffer; // output buffer followed by the overlap-add area
    int64_t writeBlock = 0;
    int64_t i = 0; // next pulse to render within writeBlock
    std::vector<double> dcRemover;

    std::vector<int32_t> frameCount;
    std::vector<int64_t> f0Origin;
    std::vector<const double* const*> envelopeQueue;
    std::vector<const double* const*> aperiodicityQueue;

    int64_t seekBlock = 0;
    int64_t headBlock = 0;
    int64_t synthesizedSamples = 0;
    int32_t carrySamples = 0;
    double carryPhase = 0.0;
    double carryF0 = 0.0;
    int64_t lastPulse = 0;
    int64_t cumulativeFrame = -1;

    std::vector<std::vector<double>> interpolatedVoicing;
    std::vector<std::vector<double>> pulseTimes;
    std::vector<std::vector<int64_t>> pulseIndices;
    std::vector<int32_t> pulseCount;

    std::vector<double> impulseResponse;
    NoiseState noiseState;
    MinimumPhaseWork minimumPhase;
    InverseRealTransform inverseTransform;
    ForwardRealTransform forwardTransform;

    // Per-pulse scratch of fftSize values each.
    std::vector<double> envelope;
    std::vector<double> aperiodicRatio;
    std::vector<double> periodicResponse;
    std::vector<double> aperiodicResponse;

    // Per-block scratch of the pulse computation, grown by queueSynthesisFrames.
    std::vector<double> coarseTime;
    std::vector<double> coarseF0;
    std::vector<double> coarseVoicing;
    std::vector<double> timeAxis;
    std::vector<double> interpolatedF0;
    std::vector<double> phase;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VocoderSynthesizer)
};

// Stores the settings (framePeriodMs in milliseconds), allocates, resets and makes the
// FFT records of length fftSize.
void initSynthesizer (int32_t fs, double framePeriodMs, int32_t fftSize, int32_t bufferSize, int32_t queueCapacity,
                      VocoderSynthesizer& synth);

// Queues one block of frameCount >= 1 frames. The row-pointer arrays and their rows are
// read later and must stay valid and unchanged until the block is released; f0 is read
// only here. Returns 1, or 0 with nothing changed when the ring is full (or frameCount < 1).
int queueSynthesisFrames (const double* f0, int32_t frameCount, const double* const* spectrogram,
                          const double* const* aperiodicity, VocoderSynthesizer& synth);

// Renders the next bufferSize samples into buffer[0 .. bufferSize-1] and returns 1, or
// returns 0 with nothing changed when the queued pulses do not reach past that buffer.
int synthesizeNextBuffer (VocoderSynthesizer& synth);

// 1 when the ring is full and no buffer can be produced: only a reset leaves this state.
int isSynthesizerLocked (const VocoderSynthesizer& synth);

// Releases every block and returns to the state right after initialisation.
void resetSynthesizer (VocoderSynthesizer& synth);

// Resets, then frees every array and the FFT records.
void releaseSynthesizer (VocoderSynthesizer& synth);
} // namespace vocoder
