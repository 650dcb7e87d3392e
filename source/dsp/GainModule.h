#pragma once

#include "dsp/IModule.h"

// The output trim: a smoothed gain with a 10 ms ramp that can be bypassed.
// The engine sets the target every chunk (auto-level trim times output gain).
// The ramp runs per sample; the limiter after it eases its own gain while the
// trim moves, so even a 48 dB jump into it does not click.
class GainModule final : public IModule
{
public:
    static constexpr double rampSeconds = 0.01;

    GainModule() = default;

    const char* getName() const noexcept override { return "gain"; }
    void prepare (const juce::dsp::ProcessSpec& spec) override;
    void reset() noexcept override;
    void process (const juce::dsp::ProcessContextReplacing<float>& context) noexcept override;
    int getLatencySamples() const noexcept override { return 0; }

    // Target of the smoothed gain, as a linear factor.
    void setGainLinear (float newGain) noexcept { gain.setGainLinear (newGain); }
    float getGainLinear() const noexcept { return gain.getGainLinear(); }
    // The gain is moving towards its target (and will while it is not bypassed).
    bool isGliding() const noexcept { return ! bypassed && gain.isSmoothing(); }

    void setBypassed (bool shouldBeBypassed) noexcept { bypassed = shouldBeBypassed; }
    bool isBypassed() const noexcept { return bypassed; }

private:
    bool bypassed = false;
    juce::dsp::Gain<float> gain;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GainModule)
};
