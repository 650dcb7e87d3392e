#include "dsp/output/OutputStage.h"

#include "dsp/GainRamp.h"
#include "dsp/core/SampleGuards.h"
#include "dsp/core/Decibels.h"

#include <cmath>

namespace
{
constexpr float levelFactorMinimum = 0.01f;  // -40 dB
constexpr float levelFactorMaximum = 100.0f; // +40 dB
constexpr float unityTolerance = 1.0e-4f;
} // namespace

void OutputStage::prepare (const juce::dsp::ProcessSpec& spec)
{
    outputGain.prepare (spec);
    limiter.prepare (spec);
    reportedReduction = 0.0f;
    settlingFromPrepare = true;
    levelSetSincePrepare = false;
    levelGlide.setLength (levelGlideSeconds, spec.sampleRate > 0.0 ? spec.sampleRate : 44100.0);
    levelGlide.snapTo (levelFactor);
}

void OutputStage::setOutputLevelDb (float levelDb) noexcept
{
    const auto factor = ! std::isfinite (levelDb) || levelDb <= -100.0f
                            ? levelFactorMinimum
                            : juce::jlimit (levelFactorMinimum, levelFactorMaximum, dspcore::decibelsToGain (levelDb));

    // A level that moves after its first setting ends the settling from the
    // prepare: the move glides from the gain the last chunk ended on.
    if (settlingFromPrepare && levelSetSincePrepare && factor != levelFactor)
    {
        settlingFromPrepare = false;
        levelGlide.snapTo (previousLevelFactor);
    }

    levelSetSincePrepare = true;
    levelFactor = factor;
}

int OutputStage::getLatencySamples() const noexcept
{
    return outputOn ? limiter.getLatencySamples() : 0;
}

void OutputStage::applyRamp (const juce::dsp::AudioBlock<float>& block, float from, float to) noexcept
{
    const auto numSamples = block.getNumSamples();

    if (numSamples == 0)
        return;

    const auto step = (to - from) / (float) numSamples;
    // Channels in groups, each group ramped from the same start.
    static constexpr size_t group = 8;
    float* channels[group];

    for (size_t first = 0; first < block.getNumChannels(); first += group)
    {
        const auto count = std::min (group, block.getNumChannels() - first);

        for (size_t ch = 0; ch < count; ++ch)
            channels[ch] = block.getChannelPointer (first + ch);

        applyGainRamp (channels, (int) count, (int) numSamples, from, step);
    }
}

void OutputStage::applyLevelGlide (const juce::dsp::AudioBlock<float>& block) noexcept
{
    const auto numSamples = (int) block.getNumSamples();
    static constexpr int stretch = 256;
    float gains[stretch];

    for (int offset = 0; offset < numSamples; offset += stretch)
    {
        const auto length = std::min (stretch, numSamples - offset);
        for (int i = 0; i < length; ++i)
            gains[i] = levelGlide.next();

        for (size_t ch = 0; ch < block.getNumChannels(); ++ch)
        {
            auto* data = block.getChannelPointer (ch) + offset;
            for (int i = 0; i < length; ++i)
                data[i] *= gains[i];
        }
    }
}

void OutputStage::process (const juce::dsp::AudioBlock<float>& block) noexcept
{
    if (outputOn)
    {
        auto mutableBlock = block;

        // From a prepare until trim and level first rest, or the level moves
        // after its first setting, the level ramps over each chunk towards its
        // setting; after that it glides.
        if (! settlingFromPrepare)
            levelGlide.setTarget (levelFactor);

        const auto levelMoving = outputGain.isGliding() || previousLevelFactor != levelFactor || levelGlide.isGliding();
        if (levelMoving && ! settlingFromPrepare)
            limiter.noteLevelMoving();

        outputGain.process (juce::dsp::ProcessContextReplacing<float> (mutableBlock));

        if (levelGlide.isGliding())
            applyLevelGlide (block);
        else if (std::abs (previousLevelFactor - 1.0f) > unityTolerance || std::abs (levelFactor - 1.0f) > unityTolerance)
            applyRamp (block, previousLevelFactor, levelFactor);

        previousLevelFactor = levelFactor;
        limiter.process (block);

        if (settlingFromPrepare && ! levelMoving)
        {
            settlingFromPrepare = false;
            levelGlide.snapTo (levelFactor);
        }
    }

    // Non-finite samples become 0; with the output on the rest are clamped to +-1.
    const auto limit = outputOn ? 1.0f : std::numeric_limits<float>::infinity();

    for (size_t ch = 0; ch < block.getNumChannels(); ++ch)
        dspcore::guardSamples (block.getChannelPointer (ch), (int) block.getNumSamples(), limit);

    reportedReduction = outputOn ? limiter.getReportedReductionDb() : 0.0f;
}
