#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <vector>

// The audio side of Cleanup AUTO: a ring with the last 5 s of the chain's input
// as mono, and a 4 s recording that starts when a listen begins, with the
// ring's last 2.75 s kept as pre-roll.
//
// One spin flag guards both. The audio thread tries it once per block and
// skips the block when it is busy; the message thread spins for it, yielding
// its time slice after 20 quick retries, and holds it only for short copies.
class CleanupAutoCapture
{
public:
    CleanupAutoCapture() = default;

    // Message thread, processing stopped: sizes ring and recording for the rate
    // and returns to idle.
    void prepare (double sampleRate);

    // Audio thread: records the block's mono mix; never waits.
    void captureBlock (const juce::AudioBuffer<float>& buffer) noexcept;

    // Message thread: copies the pre-roll and starts a new recording.
    void beginListen();

    // Message thread: when a recording is complete, fills `destination` with the
    // pre-roll followed by the recording, ends the listen and returns true.
    bool takeCompletedRecording (std::vector<float>& destination);

    // Message thread: stops any listen.
    void stopListening() noexcept;

    bool isListening() const noexcept;
    bool isCaptureFull() const noexcept;
    int getRingFilled() const noexcept;
    int getCapturedCount() const noexcept;
    int getCaptureSize() const noexcept { return (int) capture.size(); }
    int getPreRollLength() const noexcept { return (int) preRoll.size(); } // message thread

    static constexpr double ringSeconds = 5.0;
    static constexpr double captureSeconds = 4.0;
    static constexpr double preRollSeconds = 2.75;
    static constexpr int minCaptureSamples = 16384;
    static constexpr int minPreRollSamples = 8192;

private:
    bool tryLock() const noexcept;
    void lockSpinning() const noexcept;
    void unlock() const noexcept { lock.store (0, std::memory_order_release); }

    double sampleRate = 44100.0;
    std::vector<float> ring;
    int ringCapacity = 0;
    int ringWriteIndex = 0;
    int ringFilled = 0;
    mutable std::atomic<int> lock { 0 }; // 0 free, 1 held
    std::vector<float> capture;
    std::vector<float> preRoll;
    int capturedCount = 0;
    int captureWritePos = 0;
    bool listening = false;
    bool captureFull = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CleanupAutoCapture)
};
