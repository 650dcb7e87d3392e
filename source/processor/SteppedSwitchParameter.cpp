#include "processor/SteppedSwitchParameter.h"

// Called by the framework's switch right after it stored a written value.
// Writing the step calls this once more, which then finds the step in place.
// Two threads writing at once each snap after their own store, so the last
// write's snap leaves a step behind.
void SteppedSwitchParameter::valueChanged (bool)
{
    auto& parameter = static_cast<juce::AudioProcessorParameter&> (*this);
    const auto held = parameter.getValue();
    const auto step = stepOf (held);

    if (held != step)
        parameter.setValue (step);
}
