#pragma once

#include <atomic>
#include <cstdint>

// The host's tempo, position and playing state as last reported, written by
// the audio thread and read by the editor. Never reset: when the host stops
// reporting, updateTimeMs shows how old the values are.
struct HostTransportInfo
{
    std::atomic<float> bpm { 120.0f };
    std::atomic<double> ppqPosition { 0.0 };
    std::atomic<bool> isPlaying { false };
    std::atomic<uint32_t> updateTimeMs { 0 };
};
