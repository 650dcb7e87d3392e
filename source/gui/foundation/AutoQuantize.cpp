/*
 * Rounds AUTO targets to a step and writes choice parameters. quantizeAutoTarget compares each
 * rounded target with currentPlainValue, so a result close to the present setting comes back as
 * that setting. writeChoiceIndex writes only on an actual change.
 */
#include "gui/foundation/AutoQuantize.h"

#include <cmath>

float currentPlainValue (juce::AudioProcessorValueTreeState& tree, const juce::String& parameterId)
{
    auto* parameter = tree.getParameter (parameterId);
    if (parameter == nullptr)
        return 0.0f;
    // The normalised value is limited before conversion, and the plain value is snapped to the
    // range, so the comparison in quantizeAutoTarget is made against a legal, stepped value.
    const auto plain = parameter->convertFrom0to1 (juce::jlimit (0.0f, 1.0f, parameter->getValue()));
    return parameter->getNormalisableRange().snapToLegalValue (plain);
}

float quantizeAutoTarget (juce::AudioProcessorValueTreeState& tree, const juce::String& parameterId,
                          float target, float step, float tolerance)
{
    // Example: target 3.7 with step 0.5 gives round(7.4) = 7, so 3.5. A step of 0 or less leaves
    // the target unrounded.
    const auto quantized = step > 0.0f ? static_cast<float> (std::round (target / step)) * step : target;
    const auto current = currentPlainValue (tree, parameterId);
    // Example: current 3.4, quantized 3.5, tolerance 0.15; the gap of 0.1 is within tolerance, so
    // 3.4 comes back and writing it changes nothing.
    return std::abs (current - quantized) <= tolerance ? current : quantized;
}

bool writeChoiceIndex (juce::AudioProcessorValueTreeState& tree, const juce::String& parameterId, int index)
{
    auto* parameter = dynamic_cast<juce::AudioParameterChoice*> (tree.getParameter (parameterId));
    if (parameter == nullptr)
        return false;
    // The index is limited to the choice range: with 4 choices, index 9 becomes 3 and -2 becomes
    // 0.
    const auto target = juce::jlimit (0, parameter->choices.size() - 1, index);
    // Already at the target: no gesture is opened and false tells the caller nothing was written.
    if (parameter->getIndex() == target)
        return false;
    parameter->beginChangeGesture();
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (static_cast<float> (target)));
    parameter->endChangeGesture();
    return true;
}
