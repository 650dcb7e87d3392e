#pragma once

#include "vocoder/CheapTrick.h"
#include "vocoder/D4C.h"
#include "vocoder/Dio.h"
#include "vocoder/VocoderSynthesizer.h"

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

// Shifts the pitch and the formants of a mono voice with the speech vocoder:
// every `step` samples it analyses the last `windowSize` input samples (DIO and
// StoneMask for F0, CheapTrick for the envelope, D4C for aperiodicity), warps
// and fills the envelope, and resynthesises the new frames at the shifted F0.
//
// The analysis is far too costly for the audio callback, so it runs on this
// thread; the audio thread only exchanges samples through single-producer
// single-consumer rings. While the host renders offline (background mode off)
// the audio thread does the work itself, so a render never depends on the
// thread's timing. The output lags the input by exactly `windowSize` samples:
// a synthesized sample that arrives after the audio thread has played its
// place is dropped (that place was played as 0), and a reset restores the lag
// and discards what was synthesized before it.
class WorldPitchShifter : public juce::Thread
{
public:
    static constexpr int slotCount = 3;        // voice slots built; only slot 0 is used
    static constexpr int synthBufferSize = 64; // samples per synthesizer buffer
    static constexpr int synthQueueCapacity = 100;
    static constexpr int stopTimeoutMs = 2000;

    WorldPitchShifter();
    ~WorldPitchShifter() override;

    // Message thread: stops the thread, sizes and clears everything, starts it again.
    void prepare (double sampleRate);

    // Audio thread: pushes `count` input samples, lets the processing happen
    // (on the thread, or inline in offline mode) and reads `count` samples into
    // outputs[0] (one array per active voice).
    void exchangeAudio (const float* input, float* const* outputs, int count) noexcept;

    // Audio thread: drop pending input and restart the analysis; the lag stays `windowSize`.
    void requestReset() noexcept;

    // True: the thread processes (real-time playback); false: exchangeAudio does.
    void setBackgroundMode (bool background) noexcept { backgroundMode.store (background, std::memory_order_relaxed); }
    void setVoiceRatios (int slot, float pitchRatio, float formantRatio) noexcept;

    int getLatency() const noexcept { return latency; }
    int getWindowSize() const noexcept { return windowSize; }
    int getStep() const noexcept { return step; }
    int getHop() const noexcept { return hop; }
    int getFftSize() const noexcept { return fftSize; }

    void run() override;

private:
    // Queued frames of one voice: rows the synthesizer reads until it releases the
    // frame's block, in storage the next analysis step cannot overwrite.
    struct FrameStore
    {
        static constexpr int frames = 128; // more than the synthesizer's 100-block queue

        std::vector<double> envelopes, aperiodicities;          // frames x bins
        std::array<const double*, frames> envelopeRow {}, aperiodicityRow {}; // one-entry row-pointer arrays
        int64_t next = 0;                                       // frames accepted so far

        void allocate (int bins);
        double* envelope (int bins) noexcept { return envelopes.data() + (size_t) (next % frames) * (size_t) bins; }
        double* aperiodicity (int bins) noexcept { return aperiodicities.data() + (size_t) (next % frames) * (size_t) bins; }
    };

    struct VoiceSlot
    {
        vocoder::VocoderSynthesizer synth;
        bool synthReady = false;
        std::vector<float> fifo;
        std::atomic<int64_t> fifoRead { 0 }, fifoWrite { 0 };
        std::atomic<int64_t> validFrom { 0 }; // FIFO samples below this came before the last reset: never played
        int64_t nextOutputIndex = 0; // FIFO index the next synthesized sample belongs at
        std::atomic<float> pitchRatio { 1.0f }, formantRatio { 1.0f };
        double fillLevel = 0.0;
        bool realignPending = true; // the synthesizer was reset: place its output by the next frame
        FrameStore store;
    };

    void processInline() noexcept;
    // Consumes the input ring; the worker also stops between analyses when asked to exit.
    bool processPendingInput (bool onWorkerThread);
    void applyReset();
    void clearAnalysis() noexcept;
    void analyseAndResynthesise();
    int selectFrames();
    void conditionF0 (int frameCount);
    void shapeEnvelope (VoiceSlot& slot, const double* envelope, double f0, double* shaped);
    void synthesizeFrame (VoiceSlot& slot, int frame);
    void drainVoiceOutput (VoiceSlot& slot);
    void placeOutput (VoiceSlot& slot, float sample) noexcept;
    void restartSlot (VoiceSlot& slot);

    int fs = 44100, fftSize = 2048, bins = 1025, hop = 221;
    double framePeriodMs = 5.0;
    vocoder::DioSettings dioOption;
    vocoder::CheapTrickSettings cheapTrickOption;
    vocoder::D4CSettings d4cOption;
    vocoder::DioWorkspace dioWorkspace; // plans and fixed spectra kept from one analysis to the next
    int windowSize = 8192, step = 1105, rightMargin = 2048, dioFrames = 0, maxFramesPerStep = 0;
    int latency = 8192;

    std::vector<double> analysisRing, analysisFrame;
    std::vector<double> dioTimes, dioF0;
    std::vector<double> selectedTimes, selectedF0, frameF0, selectedPositions;
    std::vector<double> envelopeRows, aperiodicityRows, logEnvelope;
    std::vector<double*> envelopeRowPointers, aperiodicityRowPointers;
    int ringPos = 0, sinceStep = 0;
    int64_t consumed = 0, nextFrameSample = 0;
    int64_t clockOrigin = 0; // index in the audio thread's input stream of consumed sample 0
    double trackedF0 = 0.0, lastVoicedF0 = 0.0;
    int unvoicedHold = 0;

    std::vector<float> inputRing;
    int64_t inputMask = 0;
    std::atomic<int64_t> inputWrite { 0 }, inputRead { 0 };
    std::atomic<int64_t> inputDropped { 0 }; // input samples the full ring refused
    int64_t fifoMask = 0;

    // Resets asked for by the audio thread and carried out by the processing side;
    // while they differ the output is silent, so no audio from before a reset plays.
    std::atomic<int64_t> resetsRequested { 0 }, resetsApplied { 0 };
    std::atomic<bool> backgroundMode { true }, busy { false };
    int activeVoices = 1;
    std::array<VoiceSlot, slotCount> voiceSlots;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WorldPitchShifter)
};
