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

    // A breath as a window around it frames it: up to 30 ms cut off or added
    // before it, up to 0.15 s of room tone after it.
    LabelledWindow framedBreath();

    // A breath for the held-out evaluation, in shapes training never makes
    // (a gasp, a two-part inhale, a slow swell, a flat plateau), with its own
    // ranges of length and band, its peak at peakDb.
    std::vector<float> heldOutBreath (float peakDb);

    // A breath as a probe window sees it: its region (the window less the tail
    // a window of that length leaves) starts and ends within 25 ms of the
    // breath when aligned, or is off by 60-300 ms at one end when not.
    LabelledWindow probeWindow (bool aligned);
    LabelledWindow speechWindow (const std::vector<float>& speech);
    LabelledWindow roomTone();
    LabelledWindow click();
    LabelledWindow plosive();

private:
    float uniform (float lo, float hi) { return std::uniform_real_distribution<float> (lo, hi) (rng); }
    std::vector<float> room (size_t n);
    std::vector<float> randomEnvelope (size_t n);
    std::vector<float> padded (const std::vector<float>& breath, double before, double after);

    std::mt19937 rng;
};
