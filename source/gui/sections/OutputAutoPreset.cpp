/*
 * Carries out the Output AUTO chip's click in priority order. A running measurement is switched
 * off first; otherwise an active trim is handed to the owner's callback; otherwise the limiter
 * preset is written and a measurement is started.
 */
#include "gui/sections/OutputAutoPreset.h"

#include "gui/foundation/ParameterWrites.h"
#include "processor/ParameterIds.h"

namespace outputauto
{
namespace
{
// The switch is written inside its own gesture without first comparing it with the current value.
void writeSwitchAlways (juce::AudioParameterBool& parameter, bool on)
{
    parameter.beginChangeGesture();
    parameter.setValueNotifyingHost (on ? 1.0f : 0.0f);
    parameter.endChangeGesture();
}
} // namespace

ClickAction click (juce::AudioProcessorValueTreeState& tree, bool autoLevelOn, bool trimActive,
                   const std::function<void()>& onClearAutoTrim)
{
    auto* autoLevel = dynamic_cast<juce::AudioParameterBool*> (tree.getParameter (parameterIdTable::outputAutoLevel));
    if (autoLevel == nullptr)
        return ClickAction::none;
    if (autoLevelOn)
    {
        writeSwitchAlways (*autoLevel, false);
        return ClickAction::stopped;
    }
    if (trimActive)
    {
        if (onClearAutoTrim)
            onClearAutoTrim();
        return ClickAction::clearTrim;
    }
    // Bypass off, output on and limiter on are written before the ceiling (-1 dB), release (80 ms)
    // and lookahead (2 ms). Switching outputAutoLevel on is the last step, after the limiter is
    // set.
    writeBoolParameter (tree, parameterIdTable::globalBypass, false);
    writeBoolParameter (tree, parameterIdTable::outputOn, true);
    writeBoolParameter (tree, parameterIdTable::limiterOn, true);
    writePlainParameterValue (tree, parameterIdTable::limiterCeilingDb, -1.0f);
    writePlainParameterValue (tree, parameterIdTable::limiterReleaseMs, 80.0f);
    writePlainParameterValue (tree, parameterIdTable::limiterLookaheadMs, 2.0f);
    writeSwitchAlways (*autoLevel, true);
    return ClickAction::started;
}
} // namespace outputauto
