/*
 * Moves mono audio from push to pop through a fixed ring guarded by the busy flag. If the flag is
 * held, push drops that 256-sample piece, pop returns 0 and reset does nothing. One slot always
 * stays empty so that a full ring differs from an empty one.
 */
#include "processor/ScopeFifo.h"

bool ScopeFifo::tryAcquire() noexcept
{
    int expected = 0;
    // Succeeds only when busy goes from 0 to 1. The acquire ordering pairs with the release store
    // in release().
    return busy.compare_exchange_strong (expected, 1, std::memory_order_acquire);
}

void ScopeFifo::push (const juce::AudioBuffer<float>& buffer) noexcept
{
    const auto numSamples = buffer.getNumSamples();
    const auto numChannels = buffer.getNumChannels();

    if (numSamples <= 0 || numChannels <= 0)
        return;

    float scratch[pieceLength];

    for (int start = 0; start < numSamples; start += pieceLength)
    {
        const auto length = juce::jmin (pieceLength, numSamples - start);

        if (! tryAcquire())
            continue;

        const auto read = readIndex.load (std::memory_order_relaxed);
        const auto write = writeIndex.load (std::memory_order_relaxed);
        // Free space: read 10 and write 5 give 5, minus the kept slot, so 4. When read equals
        // write (empty), the result is 32768, so 32767 are free.
        auto difference = read - write;
        if (write >= read)
            difference += capacity;

        const auto free = difference - 1;
        const auto count = juce::jmin (free, length);

        // Only what fits is mixed: with nobody reading, the FIFO stays full
        // and nothing is.
        const auto* left = buffer.getReadPointer (0, start);

        if (numChannels >= 2)
        {
            const auto* right = buffer.getReadPointer (1, start);
            for (int i = 0; i < count; ++i)
                scratch[i] = (left[i] + right[i]) * 0.5f;
        }
        else
        {
            std::copy (left, left + count, scratch);
        }

        // Writes up to the array end, then wraps to the start. With write at 32760 and count 20,
        // it copies 8 and then 12.
        const auto firstPart = juce::jmin (count, capacity - write);
        std::copy (scratch, scratch + firstPart, data.begin() + write);
        std::copy (scratch + firstPart, scratch + count, data.begin());

        writeIndex.store ((write + count) % capacity, std::memory_order_release);
        release();
    }
}

int ScopeFifo::pop (float* destination, int maxSamples) noexcept
{
    if (destination == nullptr || maxSamples <= 0 || ! tryAcquire())
        return 0;

    const auto read = readIndex.load (std::memory_order_relaxed);
    const auto write = writeIndex.load (std::memory_order_relaxed);
    // Adding capacity before the modulo keeps the count non-negative once write has wrapped below
    // read.
    const auto available = (write - read + capacity) % capacity;
    const auto count = juce::jmin (available, maxSamples);
    const auto firstPart = juce::jmin (count, capacity - read);

    std::copy (data.begin() + read, data.begin() + read + firstPart, destination);
    std::copy (data.begin(), data.begin() + (count - firstPart), destination + firstPart);

    readIndex.store ((read + count) % capacity, std::memory_order_release);
    release();
    return count;
}

void ScopeFifo::reset() noexcept
{
    if (! tryAcquire())
        return;

    writeIndex.store (0);
    readIndex.store (0);
    release();
}

int ScopeFifo::getNumReady() const noexcept
{
    // Reads both indices without taking the flag, so the count is only a momentary value.
    return (writeIndex.load() - readIndex.load() + capacity) % capacity;
}
