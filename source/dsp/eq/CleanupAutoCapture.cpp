/*
 * Keeps a rolling mono copy of the incoming audio and, while a listen is on, a fixed-length
 * recording of it. The audio thread writes each block into the ring and, if recording, into the
 * capture. The message thread calls beginListen to copy the ring's recent tail as pre-roll and
 * restart the recording, then polls takeCompletedRecording. One atomic flag guards all shared
 * state: the audio thread tries it once per block and never waits, while the message thread spins
 * for it. prepare sizes every buffer and must run before any of the others.
 */
#include "dsp/eq/CleanupAutoCapture.h"

#include <algorithm>
#include <thread>

namespace
{
// Quick retries before the message thread starts yielding its time slice.
constexpr int quickLockRetries = 20;
} // namespace

bool CleanupAutoCapture::tryLock() const noexcept
{
    // expected is a fresh local, so each attempt asks for exactly the 0 to 1 change; a failed
    // exchange leaves the flag as it was.
    int expected = 0;
    return lock.compare_exchange_strong (expected, 1, std::memory_order_acquire);
}

void CleanupAutoCapture::lockSpinning() const noexcept
{
    if (tryLock())
        return;

    // One attempt and 20 quick retries come before any yield, so a short audio-thread hold costs
    // the message thread no context switch.
    for (int i = 0; i < quickLockRetries; ++i)
        if (tryLock())
            return;

    // No timeout: this waits for as long as the audio thread holds the flag.
    for (;;)
    {
        std::this_thread::yield();

        if (tryLock())
            return;
    }
}

void CleanupAutoCapture::prepare (double newSampleRate)
{
    // A rate of zero, a negative rate or NaN falls back to 44100.
    sampleRate = newSampleRate > 0.0 ? newSampleRate : 44100.0;

    // At 48 kHz the ring holds 5 x 48000 = 240000 samples.
    ringCapacity = juce::jmax (0, (int) (ringSeconds * sampleRate));
    ring.assign ((size_t) ringCapacity, 0.0f);
    ringWriteIndex = 0;
    ringFilled = 0;

    // At 48 kHz this is 192000 samples; at 2 kHz, 4 s would be only 8000, so the 16384 minimum is
    // used.
    capture.assign ((size_t) juce::jmax (minCaptureSamples, (int) (captureSeconds * sampleRate)), 0.0f);

    preRoll.clear();
    // beginListen never copies more than this capacity, so its push_back calls stay within the
    // reserved storage.
    preRoll.reserve ((size_t) juce::jmax (minPreRollSamples, (int) (preRollSeconds * sampleRate)));

    capturedCount = 0;
    captureWritePos = 0;
    listening = false;
    captureFull = false;
}

void CleanupAutoCapture::captureBlock (const juce::AudioBuffer<float>& buffer) noexcept
{
    const auto numSamples = buffer.getNumSamples();
    const auto numChannels = buffer.getNumChannels();

    // A block that finds the flag busy is dropped from both the ring and the recording; a zero
    // capacity means prepare has not run.
    if (ringCapacity < 1 || numChannels < 1 || ! tryLock())
        return;

    const auto* left = buffer.getReadPointer (0);
    const auto* right = numChannels >= 2 ? buffer.getReadPointer (1) : nullptr;
    const auto recording = listening && ! captureFull && ! capture.empty();
    // The recording takes only what still fits: with 200 samples left and a 512-sample block, 200
    // are recorded.
    const auto toRecord = recording ? juce::jmin ((int) capture.size() - capturedCount, numSamples) : 0;

    // The mono mix goes to the ring in contiguous runs up to its wrap point, and
    // to the recording in one run.
    auto mixInto = [left, right] (float* destination, int from, int count) noexcept
    {
        if (right != nullptr)
            for (int k = 0; k < count; ++k)
                destination[k] = 0.5f * (left[from + k] + right[from + k]);
        else
            std::copy (left + from, left + from + count, destination);
    };

    // With capacity 240000, write index 239800 and 512 samples, the first run writes 200 and
    // wraps, and the second writes the remaining 312.
    for (int done = 0; done < numSamples;)
    {
        const auto count = juce::jmin (numSamples - done, ringCapacity - ringWriteIndex);
        mixInto (ring.data() + ringWriteIndex, done, count);
        done += count;
        ringWriteIndex += count;

        if (ringWriteIndex >= ringCapacity)
            ringWriteIndex = 0;
    }

    if (toRecord > 0)
    {
        // captureWritePos and capturedCount are reset and advanced together, so the run lands
        // right after the samples already recorded.
        mixInto (capture.data() + captureWritePos, 0, toRecord);
        captureWritePos += toRecord;
    }

    ringFilled = juce::jmin (ringCapacity, ringFilled + numSamples);

    if (recording)
    {
        capturedCount += toRecord;

        // captureFull latches, and later blocks record nothing until beginListen resets it.
        if (capturedCount >= (int) capture.size())
            captureFull = true;
    }

    unlock();
}

void CleanupAutoCapture::beginListen()
{
    lockSpinning();

    // The pre-roll's storage was reserved at prepare, so this copy does not
    // allocate while the audio thread is shut out.
    preRoll.clear();
    // The pre-roll is the smallest of the samples the ring holds, 2.75 s worth, and the reserved
    // capacity.
    const auto m = juce::jmin (ringFilled, (int) (preRollSeconds * sampleRate), (int) preRoll.capacity());

    if (m > 0 && ringCapacity > 0)
    {
        // Adding the capacity keeps the sum non-negative: write index 1000, m 132000 and capacity
        // 240000 start the copy at 109000.
        auto index = (ringWriteIndex + ringCapacity - m) % ringCapacity;

        for (int i = 0; i < m; ++i)
        {
            preRoll.push_back (ring[(size_t) index]);
            if (++index >= ringCapacity)
                index = 0;
        }
    }

    listening = true;
    captureFull = false;
    capturedCount = 0;
    captureWritePos = 0;

    unlock();
}

bool CleanupAutoCapture::takeCompletedRecording (std::vector<float>& destination)
{
    lockSpinning();
    // listening is cleared under the lock, so no block writes to the recording once it has been
    // taken.
    const auto complete = listening && captureFull;

    if (complete)
        listening = false;

    unlock();

    // On false, destination is left untouched.
    if (! complete)
        return false;

    // With the listen ended the audio thread no longer writes the recording,
    // and the pre-roll changes only on this thread, so the copy runs unlocked.
    destination.clear();
    destination.reserve (preRoll.size() + (size_t) capturedCount);
    destination.insert (destination.end(), preRoll.begin(), preRoll.end());
    destination.insert (destination.end(), capture.begin(), capture.begin() + capturedCount);
    return true;
}

void CleanupAutoCapture::stopListening() noexcept
{
    lockSpinning();
    listening = false;
    // Clearing captureFull as well makes isCaptureFull report false once a listen is stopped.
    captureFull = false;
    unlock();
}

bool CleanupAutoCapture::isListening() const noexcept
{
    // These getters spin for the flag, unlike captureBlock, so each one waits for any block in
    // progress.
    lockSpinning();
    const auto value = listening;
    unlock();
    return value;
}

bool CleanupAutoCapture::isCaptureFull() const noexcept
{
    lockSpinning();
    const auto value = captureFull;
    unlock();
    return value;
}

int CleanupAutoCapture::getRingFilled() const noexcept
{
    lockSpinning();
    const auto value = ringFilled;
    unlock();
    return value;
}

int CleanupAutoCapture::getCapturedCount() const noexcept
{
    lockSpinning();
    const auto value = capturedCount;
    unlock();
    return value;
}
