/*
 * Builds a repeatable synthetic voice take at 48 kHz for breath tests: eight phrases of a 140 Hz
 * harmonic tone, each followed by a 0.9 s pause of faint hiss that holds one filtered-noise burst.
 * The sample bounds of each burst are recorded in breaths, so tests can compare detections against
 * them.
 */
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace breathtest
{
inline constexpr double takeRate = 48000.0;

struct Breath
{
    // Sample indices into samples, with end exclusive.
    int64_t start, end;
};

// Voiced "phrases" (a 140 Hz pulse-rich tone) separated by pauses that hold a
// soft-attack band-limited noise burst, all over faint room tone.
struct SyntheticTake
{
    std::vector<float> samples;
    std::vector<Breath> breaths;

    // The seed drives only the noise; the phrases come out the same for any seed.
    explicit SyntheticTake (unsigned seed)
    {
        std::mt19937 rng (seed);
        std::uniform_real_distribution<float> white (-1.0f, 1.0f);
        float low = 0.0f, band = 0.0f;
        for (int phrase = 0; phrase < 8; ++phrase)
        {
            // Phrase lengths cycle through 1.2, 1.3 and 1.4 s.
            const auto phraseLength = static_cast<size_t> (takeRate * (1.2 + 0.1 * (phrase % 3)));
            for (size_t i = 0; i < phraseLength; ++i)
            {
                const auto t = static_cast<double> (i) / takeRate;
                double v = 0;
                for (int h = 1; h <= 12; ++h)
                    v += std::sin (2 * M_PI * 140.0 * h * t) / h;
                // A 20 ms linear fade at both ends; at t = 10 ms, env is 0.5.
                const auto env = std::min (1.0, std::min (t, static_cast<double> (phraseLength) / takeRate - t) / 0.02);
                samples.push_back (static_cast<float> (0.25 * env * v));
            }
            const auto pause = static_cast<size_t> (takeRate * 0.9);
            const auto breathLength = static_cast<size_t> (takeRate * (0.3 + 0.05 * (phrase % 3)));
            // Each burst starts 0.25 s into the pause and lasts at most 0.4 s, so it ends by 0.65
            // s, inside the 0.9 s pause.
            const auto breathStart = samples.size() + static_cast<size_t> (takeRate * 0.25);
            breaths.push_back ({ static_cast<int64_t> (breathStart), static_cast<int64_t> (breathStart + breathLength) });
            for (size_t i = 0; i < pause; ++i)
            {
                const auto w = white (rng);
                // low is a one-pole low-pass; smoothing w minus low gives band-limited noise, and
                // both filter states carry over between pauses.
                low = 0.9f * low + 0.1f * w;
                band = 0.6f * band + 0.4f * (w - low);
                float x = 0.0003f * white (rng);
                const auto at = samples.size();
                if (at >= breathStart && at < breathStart + breathLength)
                {
                    const auto p = static_cast<float> (at - breathStart) / static_cast<float> (breathLength);
                    // A raised-cosine envelope rises over the first 40% of the burst to a peak of
                    // 1, then falls over the last 60%.
                    const auto env = p < 0.4f ? 0.5f - 0.5f * std::cos (3.14159265f * p / 0.4f)
                                              : 0.5f + 0.5f * std::cos (3.14159265f * (p - 0.4f) / 0.6f);
                    x += 0.03f * env * band;
                }
                samples.push_back (x);
            }
        }
    }
};

} // namespace breathtest
