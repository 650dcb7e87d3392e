#pragma once

#include <atomic>
#include <cstdint>

// Results the audio thread hands to the editor each chunk. Every field is a
// lone word written by the audio thread and read by the editor's timer without
// locks (relaxed atomics, so a reader may see values of different chunks side
// by side). The editor takes clickRepairCount by an exchange with 0 so every
// counted click is taken once.
struct EngineTelemetry
{
    std::atomic<float> dynamicsMeters[4] { 0.0f, 0.0f, -100.0f, 0.0f };
    std::atomic<float> deEsserReductionDb { 0.0f };
    std::atomic<float> limiterGainReductionDb { 0.0f };
    std::atomic<float> gateReductionDb { 0.0f };
    std::atomic<float> gateGain { 0.0f };
    std::atomic<float> denoiseReductionDb { 0.0f };
    std::atomic<float> deroomReductionDb { 0.0f };
    std::atomic<float> debreathReductionDb { 0.0f };
    std::atomic<bool> debreathMapActive { false };
    std::atomic<int64_t> debreathPosition { -1 };
    std::atomic<int32_t> breathRegionCount { 0 };
    std::atomic<int64_t> breathFirstRegionStart { -1 };
    std::atomic<int64_t> breathLastRegionEnd { -1 };
    std::atomic<float> debreathPeakWeight { 0.0f };
    std::atomic<int32_t> breathSelfTest { -1 };
    std::atomic<float> cleanActivity { 0.0f };
    std::atomic<float> clickActivity { 0.0f };
    std::atomic<int32_t> clickRepairCount { 0 };
    std::atomic<float> tuningPitchHz { 0.0f };
    std::atomic<float> tuningTarget { -1.0f };
    std::atomic<float> tuningConfidence { 0.0f };
    std::atomic<float> tuningCorrection { 0.0f };
    std::atomic<float> tuningStrength { 0.0f };
    std::atomic<int32_t> detectedKey { 0 };
    std::atomic<int32_t> detectedScale { 0 };
    std::atomic<bool> tuningKeyValid { false };
    // Find Key requests the tuning module had taken when the key fields above
    // were written; stored last with release order, so a reader that loads it
    // first (acquire) sees key fields at least that new.
    std::atomic<uint32_t> keyRequestsServed { 0 };

    // The values prepare stores before the engine runs again; fields without a
    // reset value keep what they had.
    void resetForPrepare() noexcept
    {
        dynamicsMeters[0] = 0.0f;
        dynamicsMeters[1] = 0.0f;
        dynamicsMeters[2] = -100.0f;
        dynamicsMeters[3] = 0.0f;
        deEsserReductionDb = 0.0f;
        limiterGainReductionDb = 0.0f;
        gateReductionDb = 0.0f;
        gateGain = 0.0f;
        denoiseReductionDb = 0.0f;
        deroomReductionDb = 0.0f;
        debreathReductionDb = 0.0f;
        cleanActivity = 0.0f;
        clickActivity = 0.0f;
        clickRepairCount = 0;
        tuningPitchHz = 0.0f;
        tuningTarget = -1.0f;
        tuningConfidence = 0.0f;
        tuningCorrection = 0.0f;
        tuningStrength = 0.0f;
    }
};
