#pragma once

#include "dsp/meters/LoudnessIntegrator.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <vector>

// The processor's meter block. Each chunk the audio thread hands it the input
// (after the input stage) and the metered signal; it posts block peaks, peak
// holds, 300 ms windowed RMS, block RMS, a smoothed input RMS and the integrated
// loudness (LUFS) of both as atomics that the editor reads without locks.
// Channel 0 is the left signal, channel 1 (when present) the right; a mono
// signal reads as a right channel equal to the left for the RMS values and as
// one channel for the loudness.
class LevelLoudnessMeter
{
public:
    static constexpr double windowSeconds = 0.3;
    static constexpr double holdSeconds = 0.3;       // hold decay time constant
    static constexpr double smoothUpSeconds = 0.3;   // smoothed input RMS rising
    static constexpr double smoothDownSeconds = 0.6; // smoothed input RMS falling
    static constexpr float loudnessFloor = -100.0f;  // read-out while no loudness is known

    LevelLoudnessMeter();

    // Message thread, while the audio thread does not run the meter: sizes the
    // windows for the base rate (44100 when not finite or at most 1), designs
    // the loudness filters and clears everything. The holds and the smoothed
    // RMS decay at fixed rates in time, so the chunk size plays no part.
    void prepare (double sampleRate);

    // Audio thread, in this order for every chunk.
    void measureInput (const juce::AudioBuffer<float>& input) noexcept;
    void measureOutput (const juce::AudioBuffer<float>& metered) noexcept;

    // Audio thread: the same as measureInput (input) and then measureOutput
    // (metered), with the loudness of both measured in one pass.
    void measureInputAndOutput (const juce::AudioBuffer<float>& input, const juce::AudioBuffer<float>& metered) noexcept;

    // Audio thread: clears every value (served by measureInput when requested).
    void reset() noexcept;

    // Clears the integrated loudness of both signals.
    void resetLoudness() noexcept;

    // Message thread: asks the audio thread to reset at the start of its next chunk.
    void requestReset() noexcept { resetRequest.store (true); }

    // Message thread: the highest input block peak since the last call (then 0).
    float takeInputPeakMaximum() noexcept { return inputPeakMaximum.exchange (0.0f); }

    // Read-outs of the input side.
    float getInputPeakLeft() const noexcept { return input.peakLeft.load(); }
    float getInputPeakRight() const noexcept { return input.peakRight.load(); }
    float getInputHoldLeft() const noexcept { return input.holdLeft.load(); }
    float getInputHoldRight() const noexcept { return input.holdRight.load(); }
    float getInputPeakHold() const noexcept { return input.peakHold.load(); }
    float getInputMidRms() const noexcept { return input.midRms.load(); }
    float getInputRmsLeft() const noexcept { return input.rmsLeft.load(); }
    float getInputRmsRight() const noexcept { return input.rmsRight.load(); }
    float getInputBlockRmsLeft() const noexcept { return input.blockRmsLeft.load(); }
    float getInputBlockRmsRight() const noexcept { return input.blockRmsRight.load(); }
    float getInputSmoothedRms() const noexcept { return inputSmoothedRms.load(); }
    float getInputLoudness() const noexcept { return input.loudness.load(); }
    bool isInputLoudnessValid() const noexcept { return input.loudnessValid.load(); }

    // Read-outs of the metered side.
    float getOutputPeakLeft() const noexcept { return output.peakLeft.load(); }
    float getOutputPeakRight() const noexcept { return output.peakRight.load(); }
    float getOutputHoldLeft() const noexcept { return output.holdLeft.load(); }
    float getOutputHoldRight() const noexcept { return output.holdRight.load(); }
    float getOutputPeakHold() const noexcept { return output.peakHold.load(); }
    float getOutputMidRms() const noexcept { return output.midRms.load(); }
    float getOutputRmsLeft() const noexcept { return output.rmsLeft.load(); }
    float getOutputRmsRight() const noexcept { return output.rmsRight.load(); }
    float getOutputBlockRmsLeft() const noexcept { return output.blockRmsLeft.load(); }
    float getOutputBlockRmsRight() const noexcept { return output.blockRmsRight.load(); }
    float getOutputLoudness() const noexcept { return output.loudness.load(); }
    bool isOutputLoudnessValid() const noexcept { return output.loudnessValid.load(); }

private:
    // Everything one of the two measured signals keeps.
    struct Side
    {
        void resize (int windowLength);
        void clearLevels() noexcept;

        int position = 0, count = 0;
        double midSum = 0.0, leftSum = 0.0, rightSum = 0.0;
        // The ring values written since position 0, summed in the order written.
        double freshMid = 0.0, freshLeft = 0.0, freshRight = 0.0;
        std::vector<float> midRing, leftRing, rightRing;
        float holdStateLeft = 0.0f, holdStateRight = 0.0f;
        LoudnessIntegrator loudnessIntegrator;

        std::atomic<float> peakHold { 0.0f }, holdLeft { 0.0f }, holdRight { 0.0f };
        std::atomic<float> peakLeft { 0.0f }, peakRight { 0.0f };
        std::atomic<float> midRms { 0.0f }, rmsLeft { 0.0f }, rmsRight { 0.0f };
        std::atomic<float> blockRmsLeft { 0.0f }, blockRmsRight { 0.0f };
        std::atomic<float> loudness { loudnessFloor };
        std::atomic<bool> loudnessValid { false };
    };

    // Measures one chunk; returns the mean of the block's mid square (for the smoothed RMS).
    double measure (Side& side, const juce::AudioBuffer<float>& buffer) noexcept;
    // The peaks, holds and RMS values of one chunk; false when the chunk
    // cannot be measured (then no loudness is measured either).
    bool measureLevels (Side& side, const juce::AudioBuffer<float>& buffer, double& midMeanSquare) noexcept;
    void publishLoudness (Side& side) noexcept;
    void updateInputSmoothedRms (const juce::AudioBuffer<float>& buffer, double midMeanSquare) noexcept;
    // Adds a run that ends at or before the end of the rings to the window and block sums.
    template <bool stereo>
    static void accumulateWindow (Side& side, const float* left, const float* right, int numSamples,
                                  double& blockMid, double& blockLeft, double& blockRight) noexcept;
    void raiseInputPeakMaximum (float peak) noexcept;

    int windowLength = 1;
    double sampleRate = 44100.0;
    bool filtersReady = false;
    float inputSmoothedState = 0.0f;

    Side input, output;
    std::atomic<float> inputPeakMaximum { 0.0f };
    std::atomic<float> inputSmoothedRms { 0.0f };
    std::atomic<bool> resetRequest { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LevelLoudnessMeter)
};
