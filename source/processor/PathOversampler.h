#pragma once

#include <juce_dsp/juce_dsp.h>

#include <vector>

// The POST path's 2x half-band polyphase IIR resampler, with the filters of
// juce::dsp::Oversampling's filterHalfBandPolyphaseIIR stage at the highest
// quality settings and the same arithmetic, sample for sample. Each direction
// runs two cascades of first-order allpass sections (the direct and the
// delayed branch); the two branches of two channels are independent, so they
// run side by side in the four lanes of one Float4.
class HalfBandOversampler
{
public:
    // Message thread: designs the branches, sizes the states for the channels and clears them.
    void prepare (int numChannels);
    void reset() noexcept;

    // Writes 2 * numSamples samples per channel into output.
    void processUp (const float* const* input, float* const* output, int numChannels, int numSamples) noexcept;
    // Reads 2 * numSamples samples per channel from input, writes numSamples to output.
    void processDown (const float* const* input, float* const* output, int numChannels, int numSamples) noexcept;

    // The allpass coefficients of one direction: direct branch first, then the delayed branch.
    struct Branches
    {
        std::vector<float> direct, delayed;
        // Per channel pair and stage, the states of lanes (left direct, left delayed, right direct, right delayed).
        std::vector<float> states;
    };

private:
    int channels = 0;
    Branches up, down;
    std::vector<float> delayDown;
};

// Owner of the POST path's 2x oversampling. Set up on every engine prepare;
// the active factor decides whether the POST chain uses it.
struct PathOversampler
{
    double sampleRate = 44100.0;
    int channels = 2;
    int activeFactor = 0;
    HalfBandOversampler resampler;
    int latencySamples = 0;
};

// Prepares the resampler for the given rate, block and channels.
void setupOversampling (PathOversampler& oversampler, double sampleRate, int maximumBlockSize, int numChannels);
