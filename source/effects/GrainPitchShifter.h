#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

// Shifts the pitch and, separately, the formants of a mono voice with
// pitch-synchronous grains. Analysis marks are placed on the input one period
// apart (guided by the caller's period hint); every output grain is a
// Hann-windowed cut around the nearest mark, read stretched by the formant
// factor, and the grains are spaced by period / ratio and overlap-added into a
// ring read a fixed latency behind the input. A slow follower keeps the output
// as loud as the input. Sample positions are 64-bit, so the arithmetic holds
// over any length of streaming. Sized in prepare; process does not allocate.
class GrainPitchShifter
{
public:
    // Written by the caller before process.
    float ratio = 1.0f;       // pitch ratio
    float formant = 1.0f;     // formant factor: how fast each grain reads its source
    float periodHint = 220.0f;  // period of the voice in samples, from a PitchTracker

    // A rate of 0 or less prepares for 44.1 kHz.
    void prepare (double sampleRate);

    // Silence and no marks; ratio and formant keep their values.
    void reset() noexcept;

    // Shifts a block in place; the output is delayed by getLatency() samples.
    void process (float* samples, int count) noexcept;

    int getMinPeriod() const noexcept { return minPeriod; }
    int getMaxPeriod() const noexcept { return maxPeriod; }
    int getLatency() const noexcept { return latency; }
    int getRingSize() const noexcept { return ringSize; }

private:
    static constexpr int markSlots = 128;

    float processSample (float x) noexcept;
    int64_t findNextMark() noexcept;
    int64_t searchMark (int64_t center, int radius) const noexcept;
    int64_t peakIndex (int64_t first, int64_t last) const noexcept;
    void storeMark (int64_t position) noexcept;
    int64_t closestMark (int64_t position) const noexcept;
    void placeGrains (int64_t mark) noexcept;
    void addGrain (int64_t centre, double fraction, int64_t source, int halfLength) noexcept;
    float input (int64_t index) const noexcept { return inputRing[(size_t) (index & ringMask)]; }
    const float* inputRun (int64_t first) const noexcept { return inputRing.data() + (first & ringMask); }

    double sampleRate = 44100.0;
    int maxPeriod = 588;
    int minPeriod = 40;
    int latency = 2940;
    int ringSize = 16384;
    int64_t ringMask = 16383;

    int64_t writeCount = 0;
    int64_t markPos = 0;
    double nextMark = 0.0;
    int markCount = 0;
    int markWrite = 0;
    bool tracking = false;
    bool synthesising = false;
    double synthTime = 0.0;
    float hintSmooth = 220.0f;
    float period = 220.0f;
    float inputEnergy = 0.0f;
    float outputEnergy = 0.0f;
    float energyCoefficient = 0.0f;

    // The input ring is followed by a copy of its first part, so a stretch that
    // crosses the end of the ring can still be read in one run.
    std::vector<float> inputRing, grainSum, weightSum;
    std::array<int64_t, markSlots> marks {};
};
