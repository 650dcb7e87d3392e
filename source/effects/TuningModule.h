#pragma once

#include "effects/SpectralStretcher.h"
#include "dsp/core/StockhamFft.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>
#include <complex>
#include <memory>
#include <vector>

// Pitch correction of the voice, run once per chunk after Clean and before the
// path chain at the base rate. It keeps a mono copy of the input, estimates the
// pitch every analysis hop, learns the key from the sung notes, chooses a
// target note and smooths a correction toward it. In LIVE a zero-latency
// two-tap delay-line shifter applies the correction to each channel; in POST
// the spectral stretcher shifts the mid signal while the side signal is
// delayed by the stretcher's latency. With tuning off the module only
// analyses, so the pitch and key read-outs keep working, and leaves the audio
// untouched.
struct TuningModule
{
    // One channel of the LIVE shifter: a ring of past input read by two taps
    // half a cycle apart, each faded by a raised cosine so their gains sum to 1.
    struct LiveShifterChannel
    {
        std::vector<float> ring;
        int writeIndex = 0;
        float phase = 0.0f;
        float window = 2646.0f;

        void reset (double sampleRate);
        void write (const float* input, int numSamples) noexcept;
        void shift (float* data, int numSamples, float startSemitones, float endSemitones, float oldMix, float newMix,
                    float pitchHz, double sampleRate) noexcept;
    };

    double sampleRate = 44100.0;
    int maxBlockSize = 0;
    int frameSize = 2048;
    int ringWriteIndex = 0;
    int hopCountdown = 0;
    bool enabled = false;
    bool liveMode = false;
    int targetMode = 0;
    int manualKey = 0;
    int manualScale = 0;
    bool autoKey = true;
    std::array<float, 12> keyHistogram {};
    int detectedKey = 0;
    int detectedScale = 0;
    int notesSinceKeyScan = 0;
    float histogramWeight = 0.0f;
    bool keyValid = false;
    int keyStableCount = 0;
    std::array<float, 12> heldNoteHistogram {};
    float heldNoteCount = 0.0f;
    int noteRunLength = 0;
    int noteRunClass = -1;

    // Set by the Vocal Tools window's Find Key action, taken by the next chunk.
    std::shared_ptr<std::atomic<bool>> findKeyRequest = std::make_shared<std::atomic<bool>> (false);
    // How many Find Key requests the audio thread has taken: a key result
    // published with a higher count was formed after the request.
    uint32_t findKeyRequestsTaken = 0;

    float amount = 0.6f;
    float attack = 0.25f;
    float smoothing = 0.35f;
    float humanize = 0.2f;
    float formant = 0.5f;
    float rangeSemitones = 12.0f;
    float autoRelease = 0.4f;

    float pitchHz = 0.0f;
    float confidence = 0.0f;
    float correction = 0.0f;
    float appliedCorrection = 0.0f;
    float liveStrength = 0.0f;
    float strengthReadout = 0.0f;
    float heldTarget = -1.0f;
    float pendingTarget = -1.0f;
    float referencePitch = -1.0f;
    float lastTarget = -1.0f;
    float notePitch = -1.0f;
    float heldCorrection = 0.0f;
    float unvoicedSeconds = 0.0f;
    // How long (seconds) the pending candidate has stood nearer than the held
    // target while the sung pitch was still.
    float pendingSeconds = 0.0f;
    // A 30 ms follower of the sung pitch: the pitch is still while close to it.
    float stillPitch = -1.0f;
    // False from a new note until the sung pitch first stands still: the
    // reference follows the pitch exactly meanwhile.
    bool referenceArrived = false;
    float targetReadout = -1.0f;
    int framesOnTarget = 0;

    std::vector<float> analysisRing;
    std::vector<float> analysisFrame;
    std::vector<float> differenceBuffer;
    // The difference function through the FFT (set at every rate by prepare;
    // false runs the direct time-domain sum, which the FFT route matches).
    // fftSize is the length of the real autocorrelation transform, at least
    // frameSize + the longest lag; fft holds its tables and runs the complex
    // transforms of fftSize / 2 points on the packed frame in the two
    // buffers of fftSize / 2 values each.
    bool useFftDifference = false;
    int fftSize = 0;
    dspcore::StockhamFft fft;
    std::vector<std::complex<double>> fftBufferA, fftBufferB;
    std::vector<double> cumulativeEnergy;

    std::array<LiveShifterChannel, 2> liveShifters;

    // POST path.
    SpectralStretcher stretcher;
    std::vector<float> midBuffer;
    std::vector<float> stretchOutput;
    std::vector<float> sideDelayRing;
    int sideDelay = 0;
    int sideWriteIndex = 0;
    // Whether the previous chunk ran the POST path: when it engages again the
    // stretcher and the side ring start empty, so no old audio is replayed.
    bool postEngaged = false;

    void prepare (const juce::dsp::ProcessSpec& spec);
    void resetAnalysis();
    void process (juce::AudioBuffer<float>& buffer);

    // The one test of a usable detected key, shared by the target choice, the
    // read-outs and harmony.
    bool isKeyEstablished() const noexcept
    {
        return keyValid && histogramWeight > 220.0f && keyStableCount > 4;
    }

    // The side delay while POST tuning runs, else 0.
    int getStretchLatency() const { return enabled && ! liveMode ? sideDelay : 0; }
    // The side delay POST tuning has at the prepared rate, whether it runs or not.
    int getPostLatency() const noexcept { return sideDelay; }

    // Pitch detector: reads the ring, updates pitchHz and confidence.
    void detectPitch();

    // The periods the detector may choose, in samples: about 900 Hz down to 70 Hz.
    struct LagRange
    {
        int minLag = 2, maxLag = 3;
    };
    static LagRange lagRangeFor (double rate, int size) noexcept;

    // Key detection.
    void addNoteToKeyHistogram (float pitch, float noteConfidence);
    void closeNoteRun();
    void detectKey();

    // Per-chunk steps, public so tests can drive them alone.
    void capture (const juce::AudioBuffer<float>& buffer);
    void takeFindKeyRequest();
    void runHop (int numSamples);
    void trackPitchOnly (int numSamples);
    void updateCorrection (int numSamples);
    float chooseCandidate() const;
    void holdTarget (float candidate, float raw, float seconds);

private:
    void passThrough (const juce::AudioBuffer<float>& buffer);
    void processLive (juce::AudioBuffer<float>& buffer);
    void preparePost();
    void resetPost();
    void processPost (juce::AudioBuffer<float>& buffer);
    void splitMidSide (juce::AudioBuffer<float>& buffer, int numSamples) noexcept;
    void buildDifference (int maxLag);
    void setUnvoiced (float decay) noexcept;
};
