#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// An on/off parameter that only ever holds one of its two steps. The
// framework's switch keeps whatever normalised value a host writes (0.14, say)
// and only reads it as off; this one replaces it, inside the same write and
// before any listener hears of it, by the step it selects (at least one half
// is on). Reading it back, saving and restoring then all see the same step,
// as they do for a choice parameter.
class SteppedSwitchParameter : public juce::AudioParameterBool
{
public:
    using juce::AudioParameterBool::AudioParameterBool;

    // The normalised step a normalised value selects.
    static float stepOf (float normalised) { return normalised >= 0.5f ? 1.0f : 0.0f; }

protected:
    void valueChanged (bool isOn) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SteppedSwitchParameter)
};
