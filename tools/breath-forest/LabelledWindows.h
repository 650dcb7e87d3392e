#pragma once

#include <random>
#include <vector>

// Labelled windows at 44100 Hz for training the breath model: synthesised
// breaths (band-limited noise bursts with soft attacks) against espeak-ng
// speech, fricatives and plosives, room tone and mouth clicks.
struct LabelledWindow
{
    std::vector<float> samples;
    bool breath = false;
};

class LabelledWindows
{
public:
    explicit LabelledWindows (unsigned seed) : rng (seed) {}

    // Speech of one espeak-ng voice, resampled to 44100 Hz; empty when espeak-ng fails.
    static std::vector<float> speak (const char* voice, const char* text);

    LabelledWindow breath();
    LabelledWindow speechWindow (const std::vector<float>& speech);
    LabelledWindow roomTone();
    LabelledWindow click();
    LabelledWindow plosive();

private:
    float uniform (float lo, float hi) { return std::uniform_real_distribution<float> (lo, hi) (rng); }
    std::vector<float> room (size_t n);

    std::mt19937 rng;
};
