#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>

// A single-writer, single-reader ring of mono samples that carries audio from
// the audio thread to an editor display. Both sides take the busy flag with a
// compare-and-swap; the writer never waits (a piece it cannot hand over is
// dropped) and the reader gets nothing while the writer holds the flag.
class ScopeFifo
{
public:
    static constexpr int capacity = 32768;

    ScopeFifo() = default;

    // Audio thread: appends the block's mono mix ((L + R) / 2, or channel 0).
    void push (const juce::AudioBuffer<float>& buffer) noexcept;

    // Message thread: copies at most maxSamples into destination; returns the count.
    int pop (float* destination, int maxSamples) noexcept;

    // Empties the ring unless a reader or writer holds it right now.
    void reset() noexcept;

    // Samples currently held (for displays and tests).
    int getNumReady() const noexcept;

private:
    bool tryAcquire() noexcept;
    void release() noexcept { busy.store (0, std::memory_order_release); }

    static constexpr int pieceLength = 256; // the stack scratch of one push step

    std::atomic<int> busy { 0 };
    std::atomic<int> readIndex { 0 };
    std::atomic<int> writeIndex { 0 };
    std::array<float, capacity> data {};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScopeFifo)
};

// Pushes into a stage's scope FIFO when it has one; a null FIFO does nothing.
inline void pushStageScopeSamples (ScopeFifo* fifo, const juce::AudioBuffer<float>& buffer) noexcept
{
    if (fifo != nullptr)
        fifo->push (buffer);
}
