/*
 * Turns plain or bool values into parameter writes. Each write goes through
 * writeNormalisedInGesture, which brackets one host-notifying write with a begin and an end
 * gesture. Every public function first looks the parameter up by ID and returns false or nothing
 * when it is absent. The bool functions also return false or nothing when the parameter is not an
 * AudioParameterBool.
 */
#include "gui/foundation/ParameterWrites.h"

#include <cmath>

namespace
{
void writeNormalisedInGesture (juce::RangedAudioParameter& parameter, float normalised)
{
    // Begin and end enclose exactly one notifying write, so each call gives the host one gesture,
    // bool toggles included.
    parameter.beginChangeGesture();
    parameter.setValueNotifyingHost (normalised);
    parameter.endChangeGesture();
}
} // namespace

bool writePlainParameterValue (juce::AudioProcessorValueTreeState& tree, const juce::String& parameterId, float plainValue)
{
    auto* parameter = tree.getParameter (parameterId);
    if (parameter == nullptr)
        return false;

    const auto& range = parameter->getNormalisableRange();
    // The current value is read as normalised, clamped to 0..1, turned into a plain value and
    // snapped, so it is compared in the same form as the target. With a range of step 1, a stored
    // 3.0002 snaps to 3, and a request for 3 then writes nothing.
    const auto current = range.snapToLegalValue (parameter->convertFrom0to1 (juce::jlimit (0.0f, 1.0f, parameter->getValue())));
    if (std::abs (current - plainValue) < 0.0005f)
        return false;

    const auto target = range.snapToLegalValue (plainValue);
    // Clamping keeps the normalised value inside 0..1 even if convertTo0to1 lands just outside it.
    writeNormalisedInGesture (*parameter, juce::jlimit (0.0f, 1.0f, parameter->convertTo0to1 (target)));
    return true;
}

bool writePlainParameterAlways (juce::AudioProcessorValueTreeState& tree, const juce::String& parameterId, float plainValue)
{
    auto* parameter = tree.getParameter (parameterId);
    if (parameter == nullptr)
        return false;

    const auto target = parameter->getNormalisableRange().snapToLegalValue (plainValue);
    writeNormalisedInGesture (*parameter, juce::jlimit (0.0f, 1.0f, parameter->convertTo0to1 (target)));
    return true;
}

void resetParameterToDefault (juce::AudioProcessorValueTreeState& tree, const juce::String& parameterId)
{
    if (auto* parameter = tree.getParameter (parameterId))
        parameter->setValueNotifyingHost (parameter->getDefaultValue());
}

bool writeBoolParameter (juce::AudioProcessorValueTreeState& tree, const juce::String& parameterId, bool on)
{
    // The dynamic_cast makes a parameter of any other type count as missing.
    auto* parameter = dynamic_cast<juce::AudioParameterBool*> (tree.getParameter (parameterId));
    if (parameter == nullptr)
        return false;

    const bool isOn = parameter->get();
    if (isOn == on)
        return false;
    writeNormalisedInGesture (*parameter, on ? 1.0f : 0.0f);
    return true;
}

std::optional<float> flipPowerParameter (juce::AudioProcessorValueTreeState& tree, const juce::String& parameterId)
{
    auto* parameter = dynamic_cast<juce::AudioParameterBool*> (tree.getParameter (parameterId));
    if (parameter == nullptr)
        return std::nullopt;

    // The new value is taken from the current bool state and returned exactly as written, 0 or 1.
    const auto next = parameter->get() ? 0.0f : 1.0f;
    writeNormalisedInGesture (*parameter, next);
    return next;
}
