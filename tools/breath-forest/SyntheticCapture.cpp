/*
 * Builds a test capture by appending, for each recipe line, its gain-scaled speech, a pause, a
 * breath and a second pause, recording each breath's sample range as it goes, then adds faint
 * uniform noise to every sample; loadInto streams the result into an analyzer block by block.
 */
#include "SyntheticCapture.h"

#include "LabelledWindows.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>
#include <random>

SyntheticCapture SyntheticCapture::make (const Recipe& recipe)
{
    LabelledWindows windows (recipe.seed);
    // Seeded one above the window source and the noise generator, so pause lengths and breath
    // levels come from their own sequence; the per-line draw order (pause, level, pause) fixes the
    // capture for a given seed.
    std::mt19937 draws (recipe.seed + 1);
    const auto uniform = [&draws] (double lo, double hi) { return std::uniform_real_distribution<double> (lo, hi) (draws); };
    const auto pauseOf = [&] { return std::vector<float> (static_cast<size_t> (rate * (recipe.heldOut ? uniform (0.12, 0.45) : recipe.pauseSeconds)), 0.0f); };
    SyntheticCapture c;
    for (auto* line : recipe.lines)
    {
        auto speech = LabelledWindows::speak (recipe.voice, line);
        float speechPeak = 0.0f;
        for (auto& v : speech)
            speechPeak = std::max (speechPeak, std::abs (v *= recipe.speechGain));
        c.samples.insert (c.samples.end(), speech.begin(), speech.end());
        auto pause = pauseOf();
        c.samples.insert (c.samples.end(), pause.begin(), pause.end());
        // Breath level relative to the scaled speech peak: a peak of 0.5 is about -6 dB, so the
        // breath lands between about -22 and -46 dB; a silent line is clamped to 1e-6, which is
        // -120 dB.
        const auto breathPeakDb = static_cast<float> (20.0 * std::log10 (std::max (1e-6f, speechPeak)) - uniform (16.0, 40.0));
        const auto breath = recipe.heldOut ? windows.heldOutBreath (breathPeakDb) : windows.breath().samples;
        c.breaths.push_back ({ static_cast<int64_t> (c.samples.size()), static_cast<int64_t> (c.samples.size() + breath.size()) });
        c.samples.insert (c.samples.end(), breath.begin(), breath.end());
        pause = pauseOf();
        c.samples.insert (c.samples.end(), pause.begin(), pause.end());
    }
    std::mt19937 rng (recipe.seed);
    std::uniform_real_distribution<float> tone (-0.0002f, 0.0002f);
    for (auto& v : c.samples)
        v += tone (rng);
    return c;
}

void SyntheticCapture::loadInto (BreathAnalyzer& analyzer) const
{
    analyzer.prepare (rate, 1);
    for (size_t at = 0; at < samples.size(); at += 4096)
    {
        // The last block may be shorter: 10000 samples go as 4096, 4096 and 1808 at 0, 4096 and
        // 8192, each tagged with its absolute start.
        const auto n = static_cast<int> (std::min<size_t> (4096, samples.size() - at));
        juce::AudioBuffer<float> part (1, n);
        part.copyFrom (0, 0, samples.data() + at, n);
        analyzer.captureBlock (part, static_cast<int64_t> (at));
    }
}
