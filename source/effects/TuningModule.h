#pragma once

#include <juce_dsp/juce_dsp.h>

#include <atomic>
#include <memory>

// The pitch-correction module: holds the settings and read-outs the engine
// exchanges with it. Correction itself is not built yet, so the module passes
// audio through unchanged and its stretch latency is 0.
struct TuningModule
{
    double sampleRate = 44100.0;
    int maxBlockSize = 0;
    int analysisFrameLength = 2048;
    bool on = false;
    bool live = false;

    int targetNoteMode = 0;
    int key = 0;
    int scale = 0;
    bool automaticKey = true;
    float amount = 0.6f, attack = 0.25f, smoothing = 0.35f, humanize = 0.2f, formant = 0.5f;
    float range = 12.0f, autoRelease = 0.4f;

    float detectedPitchHz = 0.0f;
    float pitchConfidence = 0.0f;
    float correctionSemitones = 0.0f;
    float correctionStrength = 0.0f;
    float correctionTarget = -1.0f;
    int detectedKey = 0;
    int detectedScale = 0;
    bool keyValid = false;
    float histogramWeight = 0.0f;
    int keyDetections = 0;

    // Set by the editor's Find Key button, taken by the next block.
    std::shared_ptr<std::atomic<bool>> findKeyRequest = std::make_shared<std::atomic<bool>> (false);

    void prepare (const juce::dsp::ProcessSpec& spec)
    {
        sampleRate = spec.sampleRate;
        maxBlockSize = (int) spec.maximumBlockSize;
    }

    int getStretchLatency() const { return 0; }

    void process (juce::AudioBuffer<float>&)
    {
        findKeyRequest->exchange (false);
    }
};
