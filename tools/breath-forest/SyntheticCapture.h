#pragma once

#include "analysis/BreathAnalyzer.h"

#include <cstdint>
#include <utility>
#include <vector>

// A mono capture at 44100 Hz of espeak-ng lines, each followed by a pause, a
// synthesised breath and another pause, over faint room tone; it knows where
// its breaths are.
struct SyntheticCapture
{
    static constexpr double rate = 44100.0;

    std::vector<float> samples;
    std::vector<std::pair<int64_t, int64_t>> breaths; // [start, end) in samples

    struct Recipe
    {
        const char* voice = "en";
        std::vector<const char*> lines;
        unsigned seed = 1;
        float speechGain = 0.5f;
        double pauseSeconds = 0.3;

        // Held out: breaths from the held-out synthesiser, 16-40 dB below the
        // speech peak, with pauses of 0.12-0.45 s drawn for each side.
        bool heldOut = false;
    };

    static SyntheticCapture make (const Recipe& recipe);

    // An analyzer prepared at 44100 Hz, mono, holding the capture in 4096-sample blocks.
    void loadInto (BreathAnalyzer& analyzer) const;
};
