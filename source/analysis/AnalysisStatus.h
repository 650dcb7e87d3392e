#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

// Head of every analyzer record, shared between the analysis thread, the audio
// thread and the editor. The audio thread uses an analyzer's results only while
// state is ready; an analysis sets ready only after its results are complete.
struct AnalysisStatus
{
    static constexpr int32_t idle = 0;
    static constexpr int32_t running = 2;
    static constexpr int32_t ready = 3;

    std::atomic<int32_t> state { idle };
    std::atomic<float> progress { 0.0f };
    std::atomic<int32_t> found { 0 };

    // True while the ready result came from a saved state restored when no sample
    // rate was known: its positions are still at the stored rate and move to the
    // rate of the next prepare. Anything that replaces or drops the result clears it.
    std::atomic<bool> resultAwaitsRate { false };

    // Whoever reads a finished result as a whole (a state save) or leaves ready to
    // replace it (a new run, a state restore, a prepare that drops it) holds this
    // lock for that step, so a save never copies a list that a new run is already
    // rewriting. The audio thread never takes it.
    std::mutex resultLock;

    // Drops every result: idle, no progress, nothing found.
    void clear() noexcept
    {
        state.store (idle);
        progress.store (0.0f);
        found.store (0);
        resultAwaitsRate.store (false);
    }

    // Marks the start of a new analysis run. An analysis thread calls this before
    // it touches the result fields; refused while another run is going.
    bool beginRun()
    {
        const std::lock_guard<std::mutex> lock (resultLock);
        if (state.load() == running)
            return false;

        state.store (running);
        progress.store (0.0f);
        resultAwaitsRate.store (false);
        return true;
    }
};
