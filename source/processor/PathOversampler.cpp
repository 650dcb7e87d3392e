#include "processor/PathOversampler.h"

#include "dsp/core/Float4.h"

namespace
{
constexpr int lanes = 4; // left direct, left delayed, right direct, right delayed

// The transition widths and stopband levels of the two directions.
constexpr float upTransition = 0.05f, upStopbandDb = -90.0f;
constexpr float downTransition = 0.06f, downStopbandDb = -75.0f;

// The allpass coefficients of one direction, split into the branches as the
// library's stage splits them: the first half (rounded up) is the direct branch.
void designBranches (HalfBandOversampler::Branches& branches, float transition, float stopbandDb)
{
    auto structure = juce::dsp::FilterDesign<float>::designIIRLowpassHalfBandPolyphaseAllpassMethod (transition, stopbandDb);
    std::vector<float> coefficients;

    for (int i = 0; i < structure.directPath.size(); ++i)
        coefficients.push_back (structure.directPath.getObjectPointer (i)->coefficients[0]);

    for (int i = 1; i < structure.delayedPath.size(); ++i)
        coefficients.push_back (structure.delayedPath.getObjectPointer (i)->coefficients[0]);

    const auto numStages = coefficients.size();
    const auto directStages = numStages - numStages / 2;
    branches.direct.assign (coefficients.begin(), coefficients.begin() + (std::ptrdiff_t) directStages);
    branches.delayed.assign (coefficients.begin() + (std::ptrdiff_t) directStages, coefficients.end());
}

// The library flushes tiny allpass states to zero after every block.
void snapStatesToZero (std::vector<float>& states) noexcept
{
    for (auto& s : states)
        if (! (s < -1.0e-8f || s > 1.0e-8f))
            s = 0.0f;
}

using dspcore::Float4;

// Per-stage coefficients for the four lanes, and the lanes a stage changes
// (the delayed branch can have one stage fewer than the direct one).
struct LaneStages
{
    static constexpr int maxStages = 16;
    Float4 alpha[maxStages];
    int count = 0, shared = 0;

    explicit LaneStages (const HalfBandOversampler::Branches& branches) noexcept
    {
        jassert ((int) branches.direct.size() <= maxStages);
        count = juce::jmin ((int) branches.direct.size(), maxStages);
        shared = juce::jmin ((int) branches.delayed.size(), count);

        for (int k = 0; k < count; ++k)
        {
            const auto d = branches.direct[(size_t) k];
            const auto e = k < shared ? branches.delayed[(size_t) k] : 0.0f;
            alpha[k] = Float4 (d, e, d, e);
        }
    }

    // One sample through the cascades: out = a x + s, s = x - a out, as the library's stage computes it.
    Float4 run (Float4 x, Float4* states) const noexcept
    {
        for (int k = 0; k < shared; ++k)
            x = section (x, states[k], alpha[k]);

        // The direct lanes only, for the stages the delayed branch lacks.
        const auto directLanes = Float4 (1.0f, 0.0f, 1.0f, 0.0f) > Float4 (0.0f);
        for (int k = shared; k < count; ++k)
            x = dspcore::select (directLanes, section (x, states[k], alpha[k]), x);

        return x;
    }

    static Float4 section (Float4 x, Float4& state, Float4 a) noexcept
    {
        const auto out = a * x + state;
        state = x - a * out;
        return out;
    }

    void load (Float4* s, const float* states) const noexcept
    {
        for (int k = 0; k < count; ++k)
            s[k] = Float4::loadUnaligned (states + k * lanes);
    }

    void save (const Float4* s, float* states) const noexcept
    {
        for (int k = 0; k < count; ++k)
            s[k].storeUnaligned (states + k * lanes);
    }
};
} // namespace

void HalfBandOversampler::prepare (int numChannels)
{
    channels = juce::jmax (1, numChannels);
    designBranches (up, upTransition, upStopbandDb);
    designBranches (down, downTransition, downStopbandDb);

    const auto pairs = (size_t) (channels + 1) / 2;
    up.states.assign (pairs * up.direct.size() * lanes, 0.0f);
    down.states.assign (pairs * down.direct.size() * lanes, 0.0f);
    delayDown.assign ((size_t) channels, 0.0f);
}

void HalfBandOversampler::reset() noexcept
{
    std::fill (up.states.begin(), up.states.end(), 0.0f);
    std::fill (down.states.begin(), down.states.end(), 0.0f);
    std::fill (delayDown.begin(), delayDown.end(), 0.0f);
}

void HalfBandOversampler::processUp (const float* const* input, float* const* output, int numChannels, int numSamples) noexcept
{
    numChannels = juce::jmin (numChannels, channels);
    const auto stages = up.direct.size();

    for (int ch = 0; ch < numChannels; ch += 2)
    {
        // A lone last channel runs in the right lanes too; its right output is
        // written first and then overwritten by the left one.
        const auto* inL = input[ch];
        const auto* inR = ch + 1 < numChannels ? input[ch + 1] : inL;
        auto* outL = output[ch];
        auto* outR = ch + 1 < numChannels ? output[ch + 1] : outL;
        auto* states = up.states.data() + (size_t) (ch / 2) * stages * lanes;

        const LaneStages cascade (up);
        Float4 s[LaneStages::maxStages];
        cascade.load (s, states);

        for (int i = 0; i < numSamples; ++i)
        {
            alignas (16) float y[lanes];
            cascade.run (Float4 (inL[i], inL[i], inR[i], inR[i]), s).store (y);
            outR[2 * i] = y[2];
            outR[2 * i + 1] = y[3];
            outL[2 * i] = y[0];
            outL[2 * i + 1] = y[1];
        }

        cascade.save (s, states);
    }

    snapStatesToZero (up.states);
}

void HalfBandOversampler::processDown (const float* const* input, float* const* output, int numChannels, int numSamples) noexcept
{
    numChannels = juce::jmin (numChannels, channels);
    const auto stages = down.direct.size();

    for (int ch = 0; ch < numChannels; ch += 2)
    {
        const bool pair = ch + 1 < numChannels;
        const auto* inL = input[ch];
        const auto* inR = pair ? input[ch + 1] : inL;
        auto* outL = output[ch];
        auto* outR = pair ? output[ch + 1] : outL;
        auto* states = down.states.data() + (size_t) (ch / 2) * stages * lanes;
        auto delayL = delayDown[(size_t) ch];
        auto delayR = pair ? delayDown[(size_t) ch + 1] : delayL;

        const LaneStages cascade (down);
        Float4 s[LaneStages::maxStages];
        cascade.load (s, states);

        // The delayed branch's previous output, in lanes 0 and 2.
        auto delayed = Float4 (delayL, 0.0f, delayR, 0.0f);

        for (int i = 0; i < numSamples; ++i)
        {
            const auto y = cascade.run (Float4 (inL[2 * i], inL[2 * i + 1], inR[2 * i], inR[2 * i + 1]), s);
            const auto out = (delayed + y) * 0.5f;
            outR[i] = out.get (2);
            outL[i] = out.get (0);
            delayed = dspcore::rotateLanes (y);
        }

        cascade.save (s, states);
        delayL = delayed.get (0);
        delayR = delayed.get (2);

        delayDown[(size_t) ch] = delayL;
        if (pair)
            delayDown[(size_t) ch + 1] = delayR;
    }

    snapStatesToZero (down.states);
}

void setupOversampling (PathOversampler& oversampler, double sampleRate, int maximumBlockSize, int numChannels)
{
    oversampler.sampleRate = sampleRate;
    oversampler.channels = std::max (1, numChannels);
    oversampler.resampler.prepare (oversampler.channels);

    // The latency is the library stage's own figure for the same design.
    juce::dsp::Oversampling<float> reference ((size_t) oversampler.channels);
    reference.addOversamplingStage (juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR,
                                    upTransition, upStopbandDb, downTransition, downStopbandDb);
    reference.setUsingIntegerLatency (false);
    reference.initProcessing ((size_t) std::max (1, maximumBlockSize));
    oversampler.latencySamples = (int) reference.getLatencyInSamples();
}
