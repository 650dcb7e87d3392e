/*
 * Implements the vocoder pitch shifter around two ring buffers. exchangeAudio writes input into
 * inputRing and reads each voice's output FIFO. processPendingInput moves the input into
 * analysisRing, and every step samples analyseAndResynthesise estimates F0, picks the frames not
 * yet synthesized, conditions their F0, estimates envelope and aperiodicity, and queues each frame
 * to every active voice's synthesizer. drainVoiceOutput and placeOutput write synthesized samples
 * at absolute FIFO indices. The busy flag lets only one of the audio thread and the worker process
 * at a time. Resets are counted on the audio side and applied only on the processing side.
 */
#include "effects/WorldPitchShifter.h"

#include "vocoder/SignalRoutines.h"
#include "vocoder/StoneMask.h"

#include <algorithm>
#include <cmath>

namespace
{
// Hz limits for the DIO search and for clamping voiced F0 in conditionF0.
constexpr double f0Floor = 71.0, f0Ceiling = 800.0;
constexpr double aperiodicityFloor = 0.12;
// At most this many unvoiced frames in a row get the last voiced F0.
constexpr int maxBridgedFrames = 4;
// One queueing attempt plus up to 16 retries, each after draining the synthesizer.
constexpr int maxQueueAttempts = 17;

// Smallest power of two not below value, or 1 for value ≤ 1; for example 3000 gives 4096. The
// rings rely on this for their index masks.
int nextPowerOfTwo (int64_t value)
{
    int result = 1;
    while (result < value)
        result <<= 1;
    return result;
}
} // namespace

// Both tables are single blocks of frames × rowLength. Each row pointer is fixed once here, so
// queued frames can refer to &envelopeRow[record] without the pointers moving.
void WorldPitchShifter::FrameStore::allocate (int rowLength)
{
    envelopes.assign ((size_t) frames * (size_t) rowLength, 0.0);
    aperiodicities.assign ((size_t) frames * (size_t) rowLength, 0.0);
    for (int i = 0; i < frames; ++i)
    {
        envelopeRow[(size_t) i] = envelopes.data() + (size_t) i * (size_t) rowLength;
        aperiodicityRow[(size_t) i] = aperiodicities.data() + (size_t) i * (size_t) rowLength;
    }
    next = 0;
}

WorldPitchShifter::WorldPitchShifter() : juce::Thread ("WorldPitchShifter") {}

WorldPitchShifter::~WorldPitchShifter()
{
    stopThread (stopTimeoutMs);
    for (auto& slot : voiceSlots)
        if (slot.synthReady)
            vocoder::releaseSynthesizer (slot.synth);
}

void WorldPitchShifter::prepare (double sampleRate)
{
    stopThread (stopTimeoutMs);

    // The rate is truncated to int, and a non-positive rate falls back to 44100.
    fs = sampleRate > 0.0 ? (int) sampleRate : 44100;
    activeVoices = 1;
    framePeriodMs = 5.0;
    // Five milliseconds in samples: 44100 × 0.005 = 220.5, which rounds half away from zero to
    // 221.
    hop = std::max (1, vocoder::roundHalfAway (fs * 5.0 / 1000.0));

    vocoder::initDioSettings (dioOption);
    dioOption.f0Floor = f0Floor;
    dioOption.f0Ceiling = f0Ceiling;
    dioOption.framePeriodMs = framePeriodMs;
    dioOption.speed = 1;
    vocoder::initCheapTrickSettings (fs, cheapTrickOption);
    cheapTrickOption.f0Floor = f0Floor;
    fftSize = vocoder::cheapTrickFftSize (fs, cheapTrickOption);
    cheapTrickOption.fftSize = fftSize;
    vocoder::initD4CSettings (d4cOption);
    d4cOption.threshold = 0.85;

    bins = fftSize / 2 + 1;
    // At 44100 with fftSize 2048: 2048 + 442 = 2490, and 93 ms is 4101 samples, so the window is
    // the power of two 8192.
    windowSize = nextPowerOfTwo (std::max (fftSize + 2 * hop, (int) ((int64_t) fs * 93 / 1000)));
    // The step is a whole number of hops near 23 ms: 0.023 × 44100 / 221 ≈ 4.59, which rounds to
    // 5, so the step is 1105.
    step = std::max (1, vocoder::roundHalfAway (fs * 0.023 / hop)) * hop;
    // Frames in the window's last quarter are left for a later window (see selectFrames).
    rightMargin = windowSize / 4;
    latency = windowSize;
    dioFrames = vocoder::dioFrameCount (fs, windowSize, framePeriodMs);
    // A step yields about step/hop frames; the 8 extra frames cover rounding of the DIO frame
    // times.
    maxFramesPerStep = step / hop + 8;

    analysisRing.assign ((size_t) windowSize, 0.0);
    analysisFrame.assign ((size_t) windowSize, 0.0);
    dioTimes.assign ((size_t) dioFrames + 8, 0.0);
    dioF0.assign ((size_t) dioFrames + 8, 0.0);
    for (auto* v : { &selectedTimes, &selectedF0, &frameF0, &selectedPositions })
        v->assign ((size_t) maxFramesPerStep, 0.0);
    envelopeRows.assign ((size_t) maxFramesPerStep * (size_t) bins, 0.0);
    aperiodicityRows.assign ((size_t) maxFramesPerStep * (size_t) bins, 0.0);
    envelopeRowPointers.resize ((size_t) maxFramesPerStep);
    aperiodicityRowPointers.resize ((size_t) maxFramesPerStep);
    for (size_t i = 0; i < (size_t) maxFramesPerStep; ++i)
    {
        envelopeRowPointers[i] = envelopeRows.data() + i * (size_t) bins;
        aperiodicityRowPointers[i] = aperiodicityRows.data() + i * (size_t) bins;
    }
    logEnvelope.assign ((size_t) bins, 0.0);

    // At least four windows or sixteen steps of input: 4 × max(8192, 4420) = 32768.
    const auto inputLength = nextPowerOfTwo (4 * std::max (windowSize, 4 * step));
    inputRing.assign ((size_t) inputLength, 0.0f);
    inputMask = inputLength - 1;
    const auto fifoLength = nextPowerOfTwo (4 * (int64_t) windowSize);
    fifoMask = fifoLength - 1;

    // Every slot's old synthesizer is released; only the first activeVoices slots get a new
    // synthesizer, FIFO and frame store.
    for (int s = 0; s < slotCount; ++s)
    {
        auto& slot = voiceSlots[(size_t) s];
        if (slot.synthReady)
            vocoder::releaseSynthesizer (slot.synth);
        slot.synthReady = false;
        if (s >= activeVoices)
            continue;
        vocoder::initSynthesizer (fs, framePeriodMs, fftSize, synthBufferSize, synthQueueCapacity, slot.synth);
        slot.synthReady = true;
        slot.fifo.assign ((size_t) fifoLength, 0.0f);
        slot.store.allocate (bins);
    }

    // Positions and counters are cleared while the thread is stopped, so no other thread sees a
    // half-reset state.
    inputWrite.exchange (0);
    inputRead.exchange (0);
    inputDropped.exchange (0);
    resetsRequested.exchange (0);
    resetsApplied.exchange (0);
    clearAnalysis();
    clockOrigin = 0;
    for (int s = 0; s < activeVoices; ++s)
    {
        auto& slot = voiceSlots[(size_t) s];
        slot.fifoRead.exchange (0);
        slot.fifoWrite.exchange (0);
        slot.validFrom.exchange (0);
        restartSlot (slot);
    }

    if (! isThreadRunning())
        startThread (juce::Thread::Priority::high);
}

void WorldPitchShifter::clearAnalysis() noexcept
{
    std::fill (analysisRing.begin(), analysisRing.end(), 0.0);
    ringPos = sinceStep = 0;
    consumed = nextFrameSample = 0;
    trackedF0 = lastVoicedF0 = 0.0;
    unvoicedHold = 0;
}

void WorldPitchShifter::restartSlot (VoiceSlot& slot)
{
    slot.fillLevel = 0.0;
    vocoder::resetSynthesizer (slot.synth);
    slot.realignPending = true;
}

void WorldPitchShifter::setVoiceRatios (int slot, float pitchRatio, float formantRatio) noexcept
{
    if (slot < 0 || slot >= slotCount)
        return;
    voiceSlots[(size_t) slot].pitchRatio.store (pitchRatio, std::memory_order_relaxed);
    voiceSlots[(size_t) slot].formantRatio.store (formantRatio, std::memory_order_relaxed);
}

void WorldPitchShifter::requestReset() noexcept
{
    resetsRequested.fetch_add (1, std::memory_order_release);
    notify();
}

void WorldPitchShifter::exchangeAudio (const float* input, float* const* outputs, int count) noexcept
{
    // Before prepare the input ring is empty, and the call then leaves the outputs unwritten.
    if (count <= 0 || inputRing.empty())
        return;

    const auto write = inputWrite.load (std::memory_order_relaxed);
    // Free space is the ring size minus the samples written but not yet consumed.
    const auto free = (int64_t) inputRing.size() - (write - inputRead.load (std::memory_order_acquire));
    const auto accepted = (int) std::clamp<int64_t> (free, 0, count);
    for (int i = 0; i < accepted; ++i)
        inputRing[(size_t) ((write + i) & inputMask)] = input[i];
    if (accepted < count)
    {
        // The processing side fell too far behind: what is dropped here breaks the
        // analysis, so it restarts, aligned to where the dropped input ends.
        inputDropped.fetch_add (count - accepted, std::memory_order_relaxed);
        resetsRequested.fetch_add (1, std::memory_order_relaxed);
    }
    inputWrite.store (write + accepted, std::memory_order_release);

    if (backgroundMode.load (std::memory_order_relaxed))
        notify();
    else
        processInline();

    // While a reset is outstanding, available equals read, so every output sample of this call is
    // 0.
    const bool resetPending = resetsApplied.load (std::memory_order_acquire) != resetsRequested.load (std::memory_order_relaxed);
    for (int s = 0; s < activeVoices; ++s)
    {
        auto& slot = voiceSlots[(size_t) s];
        const auto read = slot.fifoRead.load (std::memory_order_relaxed);
        const auto available = resetPending ? read : slot.fifoWrite.load (std::memory_order_acquire);
        const auto valid = slot.validFrom.load (std::memory_order_relaxed);
        auto* out = outputs[s];
        for (int i = 0; i < count; ++i)
        {
            const auto index = read + i;
            // Only indices written since the last reset (≥ valid) and already synthesized (<
            // available) play; all others play 0.
            out[i] = index >= valid && index < available ? slot.fifo[(size_t) (index & fifoMask)] : 0.0f;
        }
        // Samples not yet there were played as 0; the read position moves on
        // regardless, so late samples are dropped and the lag never drifts.
        slot.fifoRead.store (read + count, std::memory_order_release);
    }
}

// Offline the audio thread must not return until its input has been taken. If the worker holds
// busy, this call yields and retries until it processes input itself or the ring has been
// consumed.
void WorldPitchShifter::processInline() noexcept
{
    for (;;)
    {
        if (! busy.exchange (true, std::memory_order_acquire))
        {
            const bool didConsume = processPendingInput (false);
            busy.store (false, std::memory_order_release);
            if (didConsume)
                return;
        }
        if (inputRead.load (std::memory_order_acquire) >= inputWrite.load (std::memory_order_relaxed))
            return;
        juce::Thread::yield();
    }
}

// With background mode off the thread polls every 20 ms and does no work. With it on, the thread
// sleeps 3 ms only when no input was pending; notify wakes it earlier.
void WorldPitchShifter::run()
{
    while (! threadShouldExit())
    {
        if (! backgroundMode.load (std::memory_order_relaxed))
        {
            wait (20);
            continue;
        }

        bool didConsume = false;
        if (! busy.exchange (true, std::memory_order_acquire))
        {
            didConsume = processPendingInput (true);
            busy.store (false, std::memory_order_release);
        }
        if (! didConsume)
            wait (3);
    }
}

bool WorldPitchShifter::processPendingInput (bool onWorkerThread)
{
    // Any outstanding reset is applied before new input is read, so input from before the reset is
    // never analysed.
    const auto requested = resetsRequested.load (std::memory_order_acquire);
    if (requested != resetsApplied.load (std::memory_order_relaxed))
    {
        applyReset();
        resetsApplied.store (requested, std::memory_order_release);
    }

    auto read = inputRead.load (std::memory_order_relaxed);
    const auto write = inputWrite.load (std::memory_order_acquire);
    if (read >= write)
        return false;

    for (; read < write; ++read)
    {
        analysisRing[(size_t) ringPos] = (double) inputRing[(size_t) (read & inputMask)];
        ringPos = (ringPos + 1) % windowSize;
        ++sinceStep;
        ++consumed;
        // The first analysis needs a full window of samples, and after that one runs every step
        // samples. With 8192 and 1105 the analyses fall at consumed 8192, 9297, and so on.
        if (sinceStep >= step && consumed >= windowSize)
        {
            sinceStep = 0;
            // The read position is published before the slow analysis so that the audio thread can
            // keep writing into the freed space meanwhile.
            inputRead.store (read + 1, std::memory_order_release);
            analyseAndResynthesise();
            if (onWorkerThread && threadShouldExit())
            {
                // The break skips the loop's ++read, so it is done here to count the sample just
                // stored.
                ++read;
                break;
            }
        }
    }

    inputRead.store (read, std::memory_order_release);
    return true;
}

// All unread input is discarded by moving the read position up to the write position.
void WorldPitchShifter::applyReset()
{
    clearAnalysis();
    const auto write = inputWrite.load (std::memory_order_acquire);
    inputRead.store (write, std::memory_order_release);
    // The next input sample to be consumed is this far into the audio thread's stream.
    clockOrigin = write + inputDropped.load (std::memory_order_relaxed);
    for (int s = 0; s < activeVoices; ++s)
    {
        auto& slot = voiceSlots[(size_t) s];
        // Everything already in the FIFO lies before validFrom and so is never played.
        slot.validFrom.store (slot.fifoWrite.load (std::memory_order_relaxed), std::memory_order_relaxed);
        restartSlot (slot);
    }
}

void WorldPitchShifter::analyseAndResynthesise()
{
    // The ring is unrolled oldest first: ringPos is the oldest slot, because it is the next one to
    // be overwritten.
    std::copy (analysisRing.begin() + ringPos, analysisRing.end(), analysisFrame.begin());
    std::copy (analysisRing.begin(), analysisRing.begin() + ringPos, analysisFrame.begin() + (windowSize - ringPos));

    vocoder::estimateF0Dio (analysisFrame.data(), windowSize, fs, dioOption, dioTimes.data(), dioF0.data(), &dioWorkspace);

    const auto frameCount = selectFrames();
    if (frameCount == 0)
        return;

    vocoder::refineF0StoneMask (analysisFrame.data(), windowSize, fs, selectedTimes.data(), selectedF0.data(), frameCount,
                                selectedF0.data());
    conditionF0 (frameCount);

    vocoder::estimateEnvelopeCheapTrick (analysisFrame.data(), windowSize, fs, selectedTimes.data(), frameF0.data(), frameCount,
                                         cheapTrickOption, envelopeRowPointers.data());
    vocoder::estimateAperiodicityD4C (analysisFrame.data(), windowSize, fs, selectedTimes.data(), frameF0.data(), frameCount,
                                      fftSize, d4cOption, aperiodicityRowPointers.data());
    // Aperiodicity below 0.12 is raised to 0.12 in every bin.
    for (int f = 0; f < frameCount; ++f)
        for (int m = 0; m < bins; ++m)
            aperiodicityRowPointers[(size_t) f][m] = std::max (aperiodicityRowPointers[(size_t) f][m], aperiodicityFloor);

    // Frames form the outer loop, so each voice gets its frames in time order.
    for (int f = 0; f < frameCount; ++f)
        for (int s = 0; s < activeVoices; ++s)
            synthesizeFrame (voiceSlots[(size_t) s], f);
}

int WorldPitchShifter::selectFrames()
{
    // origin is the consumed-sample index of analysisFrame[0], and frames later than limit fall in
    // the excluded last quarter.
    const auto origin = consumed - windowSize;
    const auto limit = consumed - rightMargin;
    int chosen = 0;
    for (int i = 0; i < dioFrames && chosen < maxFramesPerStep; ++i)
    {
        const auto position = origin + vocoder::roundHalfAway (fs * dioTimes[(size_t) i]);
        if (position < nextFrameSample || position > limit)
            continue;
        selectedTimes[(size_t) chosen] = dioTimes[(size_t) i];
        selectedF0[(size_t) chosen] = dioF0[(size_t) i];
        selectedPositions[(size_t) chosen] = (double) position;
        ++chosen;
        // Windows move by step, a multiple of hop, so the same frame reappears at the same
        // position. Requiring hop/2 beyond it skips the repeat but accepts the next hop: a frame
        // at 10000 with hop 221 needs 10110, and 10221 passes.
        nextFrameSample = position + hop / 2;
    }
    return chosen;
}

void WorldPitchShifter::conditionF0 (int frameCount)
{
    for (int f = 0; f < frameCount; ++f)
    {
        auto p = selectedF0[(size_t) f];
        // Unvoiced frames that are not bridged get F0 0.
        if (p <= 0.0)
        {
            // Short unvoiced gaps are bridged with the last voiced F0.
            if (lastVoicedF0 > 0.0 && unvoicedHold < maxBridgedFrames)
            {
                ++unvoicedHold;
                p = lastVoicedF0;
            }
            frameF0[(size_t) f] = std::max (p, 0.0);
            continue;
        }

        unvoicedHold = 0;
        lastVoicedF0 = p;
        const auto c = std::clamp (p, f0Floor, f0Ceiling);
        if (trackedF0 <= 0.0)
        {
            trackedF0 = c;
            frameF0[(size_t) f] = c;
            continue;
        }

        // Octave errors are folded back towards the slow track.
        auto e = c;
        // Folding by octaves puts e inside 0.65–1.55 of the track: with a track of 200, 410 folds
        // to 205.
        while (e > 1.55 * trackedF0)
            e *= 0.5;
        while (e < 0.65 * trackedF0)
            e *= 2.0;
        frameF0[(size_t) f] = e;
        // A folded frame moves the track only 6% towards the raw value (200 → 212.6 for 410); an
        // unfolded frame moves it 35%.
        if (std::abs (e - c) > 1e-9)
            trackedF0 += 0.06 * (c - trackedF0);
        else
            trackedF0 += 0.35 * (e - trackedF0);
    }
}

void WorldPitchShifter::shapeEnvelope (VoiceSlot& slot, const double* envelope, double f0, double* shaped)
{
    const auto r = (double) slot.pitchRatio.load (std::memory_order_relaxed);
    const auto k = (double) slot.formantRatio.load (std::memory_order_relaxed);
    const bool deep = r < 0.95 && f0 > 0.0;

    // Formant warp: bin m takes the log envelope at bin m/k, interpolated linearly. With k = 1.2,
    // bin 120 reads bin 100. Reads beyond the last bin take the last bin.
    if (k != 1.0)
    {
        for (int m = 0; m < bins; ++m)
            logEnvelope[(size_t) m] = std::log (envelope[m] + 1e-12);
        for (int m = 0; m < bins; ++m)
        {
            const auto h = m / k;
            const auto j = (int) h;
            const auto value = j >= bins - 1 ? logEnvelope[(size_t) bins - 1]
                                             : logEnvelope[(size_t) j] + (logEnvelope[(size_t) j + 1] - logEnvelope[(size_t) j]) * (h - j);
            shaped[m] = std::exp (value);
        }
    }
    else
    {
        std::copy (envelope, envelope + bins, shaped);
    }

    if (! deep)
        return;

    // The lowered fundamental and its first harmonics fall below the analysed F0:
    // give them energy to work with.
    const auto b = (int) (fftSize * f0 / fs);
    if (b <= 1 || b >= bins)
        return;
    // The fill level starts at the F0 bin's value and then moves 12% towards it per frame.
    slot.fillLevel = slot.fillLevel <= 0.0 ? shaped[b] : slot.fillLevel + 0.12 * (shaped[b] - slot.fillLevel);
    for (int m = 1; m < b; ++m)
    {
        const auto ratio = (double) b / m;
        // Bins below F0 are raised to at least the fill level × (b/m)², capped at 16×. With b = 9,
        // bin 3 gets 9× and bin 1 gets 16×.
        shaped[m] = std::max (shaped[m], slot.fillLevel * std::min (ratio * ratio, 16.0));
    }
}

void WorldPitchShifter::synthesizeFrame (VoiceSlot& slot, int frame)
{
    const auto f = frameF0[(size_t) frame];
    const double shiftedF0 = (double) slot.pitchRatio.load (std::memory_order_relaxed) * f;

    // The shaped envelope and the aperiodicity go into the store row at next % frames, which is
    // also the record queued below.
    shapeEnvelope (slot, envelopeRowPointers[(size_t) frame], f, slot.store.envelope (bins));
    std::copy (aperiodicityRowPointers[(size_t) frame], aperiodicityRowPointers[(size_t) frame] + bins, slot.store.aperiodicity (bins));
    const auto record = (size_t) (slot.store.next % FrameStore::frames);

    for (int attempt = 0; attempt < maxQueueAttempts; ++attempt)
    {
        if (attempt > 0)
        {
            drainVoiceOutput (slot);
            // When the synthesizer still cannot accept the frame after draining and reports itself
            // locked, it is restarted and the frame is dropped.
            if (vocoder::isSynthesizerLocked (slot.synth) == 1)
            {
                restartSlot (slot);
                return;
            }
        }

        if (vocoder::queueSynthesisFrames (&shiftedF0, 1, &slot.store.envelopeRow[record], &slot.store.aperiodicityRow[record],
                                           slot.synth)
            == 1)
        {
            ++slot.store.next;
            if (slot.realignPending)
            {
                // A fresh synthesizer starts its output at this frame's time.
                slot.nextOutputIndex = clockOrigin + (int64_t) selectedPositions[(size_t) frame] + latency;
                slot.realignPending = false;
            }
            drainVoiceOutput (slot);
            return;
        }
    }
}

void WorldPitchShifter::drainVoiceOutput (VoiceSlot& slot)
{
    // Each buffer the synthesizer produces holds synthBufferSize samples, and each sample is
    // placed in order.
    while (vocoder::synthesizeNextBuffer (slot.synth) == 1)
        for (int i = 0; i < synthBufferSize; ++i)
            placeOutput (slot, (float) slot.synth.buffer[(size_t) i]);
}

void WorldPitchShifter::placeOutput (VoiceSlot& slot, float sample) noexcept
{
    // The index advances even when the sample is dropped, so later samples keep their places.
    const auto index = slot.nextOutputIndex++;
    const auto read = slot.fifoRead.load (std::memory_order_acquire);
    auto write = slot.fifoWrite.load (std::memory_order_relaxed);

    // Too late: the audio thread has already played this place as 0.
    if (index < read || index < write)
        return;
    // No room yet: dropped.
    if (index - read >= (int64_t) slot.fifo.size())
        return;

    // Any gap between the written part and this index is filled with zeros. The gap starts no
    // earlier than read, because places before read have already been played.
    for (write = std::max (write, read); write < index; ++write)
        slot.fifo[(size_t) (write & fifoMask)] = 0.0f;
    slot.fifo[(size_t) (index & fifoMask)] = sample;
    slot.fifoWrite.store (index + 1, std::memory_order_release);
}
