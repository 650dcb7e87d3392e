#include "gui/sections/OutputAutoPreset.h"

#include "gui/foundation/ParameterWrites.h"

namespace outputauto
{
namespace
{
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
    auto* autoLevel = dynamic_cast<juce::AudioParameterBool*> (tree.getParameter ("outputAutoLevel"));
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
    writeBoolParameter (tree, "globalBypass", false);
    writeBoolParameter (tree, "outputOn", true);
    writeBoolParameter (tree, "limiterOn", true);
    writePlainParameterValue (tree, "limiterCeilingDb", -1.0f);
    writePlainParameterValue (tree, "limiterReleaseMs", 80.0f);
    writePlainParameterValue (tree, "limiterLookaheadMs", 2.0f);
    writeSwitchAlways (*autoLevel, true);
    return ClickAction::started;
}
} // namespace outputauto
