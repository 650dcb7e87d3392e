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

    // Whoever reads a finished result as a whole (a state save) or changes the
    // state to start, publish, restore or drop a result holds this lock for that
    // step, so a save, a restore and a new run never cross. The audio thread
    // never takes it.
    std::mutex resultLock;

    // Drops every result: idle, no progress, nothing found.
    void clear() noexcept
    {
        state.store (idle);
        progress.store (0.0f);
        found.store (0);
    }
};

// Ends a run that published nothing: the analyzer is idle again.
inline void returnToIdle (AnalysisStatus& status) noexcept
{
    status.state.store (AnalysisStatus::idle, std::memory_order_release);
}
