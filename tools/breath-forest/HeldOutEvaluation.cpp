#include "HeldOutEvaluation.h"

#include "LabelledWindows.h"
#include "analysis/BreathAnalyzer.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdio>
#include <cstdlib>

namespace
{
constexpr double rate = 44100.0;

struct Capture
{
    std::vector<float> samples;
    std::vector<std::pair<int64_t, int64_t>> breaths;
};

Capture makeCapture (const char* voice, unsigned seed)
{
    const char* const lines[] = { "Morning light drifted over the harbour as the boats came home.",
                                  "Nobody could explain why the lantern kept flickering all evening.",
                                  "We walked along the ridge until the valley opened below us.",
                                  "Remember to water the garden before the heat of the afternoon." };
    LabelledWindows windows (seed);
    Capture c;
    for (auto* line : lines)
    {
        auto speech = LabelledWindows::speak (voice, line);
        for (auto& v : speech)
            v *= 0.5f;
        c.samples.insert (c.samples.end(), speech.begin(), speech.end());
        const auto pause = std::vector<float> (static_cast<size_t> (rate * 0.3), 0.0f);
        c.samples.insert (c.samples.end(), pause.begin(), pause.end());
        const auto breath = windows.breath().samples;
        c.breaths.push_back ({ static_cast<int64_t> (c.samples.size()), static_cast<int64_t> (c.samples.size() + breath.size()) });
        c.samples.insert (c.samples.end(), breath.begin(), breath.end());
        c.samples.insert (c.samples.end(), pause.begin(), pause.end());
    }
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> tone (-0.0002f, 0.0002f);
    for (auto& v : c.samples)
        v += tone (rng);
    return c;
}

std::vector<BreathRegion> analyse (const Capture& c)
{
    BreathAnalyzer analyzer;
    analyzer.prepare (rate, 1);
    for (size_t at = 0; at < c.samples.size(); at += 4096)
    {
        const auto n = static_cast<int> (std::min<size_t> (4096, c.samples.size() - at));
        juce::AudioBuffer<float> part (1, n);
        part.copyFrom (0, 0, c.samples.data() + at, n);
        analyzer.captureBlock (part, static_cast<int64_t> (at));
    }
    analyzer.useModel.store (true);
    analyzer.beginRun();
    analyzer.runAnalysis (0.5f);
    const auto map = analyzer.readMap();
    return map ? map->regions : std::vector<BreathRegion> {};
}
} // namespace

void evaluateOnHeldOutCaptures()
{
    const auto tolerance = static_cast<int64_t> (0.03 * rate);
    int breaths = 0, matchedBreaths = 0, regions = 0, matchedRegions = 0, covered = 0, startsWithin = 0;
    const char* const voices[] = { "en-us+f4", "en+m7", "en-gb-x-rp", "en-029" };
    unsigned seed = 9001;
    for (auto* voice : voices)
    {
        const auto capture = makeCapture (voice, seed++);
        const auto found = analyse (capture);
        regions += static_cast<int> (found.size());
        for (const auto& r : found)
            matchedRegions += std::any_of (capture.breaths.begin(), capture.breaths.end(), [&] (const auto& b) {
                return std::abs (r.start - b.first) <= tolerance && std::abs (r.end - b.second) <= tolerance;
            });
        for (const auto& b : capture.breaths)
            for (const auto& r : found)
                if (r.start < b.second && b.first < r.end && std::getenv ("KD_EVAL_VERBOSE") != nullptr)
                    std::printf ("  breath %.3f-%.3f s, region %.3f-%.3f s\n", b.first / rate, b.second / rate, r.start / rate, r.end / rate);
        for (const auto& b : capture.breaths)
        {
            ++breaths;
            matchedBreaths += std::any_of (found.begin(), found.end(), [&] (const BreathRegion& r) {
                return std::abs (r.start - b.first) <= tolerance && std::abs (r.end - b.second) <= tolerance;
            });
            startsWithin += std::any_of (found.begin(), found.end(), [&] (const BreathRegion& r) { return std::abs (r.start - b.first) <= tolerance; });
            covered += std::any_of (found.begin(), found.end(), [&] (const BreathRegion& r) { return r.start < b.second && b.first < r.end; });
        }
    }
    std::printf ("held-out: %d breaths, %d regions; within 30 ms: precision %.3f recall %.3f; overlapping a region: %d; start within 30 ms: %d\n", breaths, regions,
                 regions > 0 ? (double) matchedRegions / regions : 0.0, breaths > 0 ? (double) matchedBreaths / breaths : 0.0, covered, startsWithin);
}
