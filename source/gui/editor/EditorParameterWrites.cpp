/*
 * Implements the editor's parameter writes on top of a single write path that clamps, snaps and
 * normalises a plain value before notifying the host. Guarded variants first compare against a
 * read and skip writes that would change nothing. There are two reads: the raw atomic value the
 * processor uses, and a plain value rebuilt from the parameter's normalised state.
 */
#include "gui/editor/EditorParameterWrites.h"

#include <cmath>

namespace editorwrites
{
namespace
{
// A plain-value difference at or below this counts as unchanged in setParameterPlainIfChanged.
constexpr float unchangedTolerance = 0.0005f;

juce::RangedAudioParameter* find (juce::AudioProcessorValueTreeState& tree, const juce::String& id)
{
    return tree.getParameter (id);
}

void write (juce::RangedAudioParameter& p, float plain, bool gesture)
{
    const auto& range = p.getNormalisableRange();
    // The value is clamped to the range first, so snapping and normalising always get an in-range
    // value.
    const auto normalised = range.convertTo0to1 (range.snapToLegalValue (juce::jlimit (range.start, range.end, plain)));

    // When asked for, a gesture wraps the single set, so the host sees it as one edit.
    if (gesture)
        p.beginChangeGesture();
    p.setValueNotifyingHost (normalised);
    if (gesture)
        p.endChangeGesture();
}
} // namespace

float readPlain (juce::AudioProcessorValueTreeState& tree, const juce::String& id, float fallback)
{
    const auto* value = tree.getRawParameterValue (id);
    return value != nullptr ? value->load() : fallback;
}

float currentPlain (juce::AudioProcessorValueTreeState& tree, const juce::String& id, float fallback)
{
    const auto* p = find (tree, id);
    if (p == nullptr)
        return fallback;

    const auto& range = p->getNormalisableRange();
    // The normalised value is clamped before conversion, so the result always lies inside the
    // range.
    return range.snapToLegalValue (range.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, p->getValue())));
}

void setParameterPlain (juce::AudioProcessorValueTreeState& tree, const juce::String& id, float plain)
{
    if (auto* p = find (tree, id))
        write (*p, plain, true);
}

void setParameterPlainWithoutGesture (juce::AudioProcessorValueTreeState& tree, const juce::String& id, float plain)
{
    if (auto* p = find (tree, id))
        write (*p, plain, false);
}

bool setParameterPlainIfChanged (juce::AudioProcessorValueTreeState& tree, const juce::String& id, float plain)
{
    auto* p = find (tree, id);
    // The comparison uses currentPlain, the value rebuilt from the normalised state, not the raw
    // value; a missing parameter returns false without writing.
    if (p == nullptr || std::abs (currentPlain (tree, id) - plain) <= unchangedTolerance)
        return false;

    write (*p, plain, true);
    return true;
}

bool setBoolOnIfOff (juce::AudioProcessorValueTreeState& tree, const juce::String& id)
{
    // The raw value decides the state, with 0.5 as the threshold; a missing parameter returns
    // false.
    if (find (tree, id) == nullptr || readPlain (tree, id) >= 0.5f)
        return false;

    setParameterPlain (tree, id, 1.0f);
    return true;
}

void setBoolOn (juce::AudioProcessorValueTreeState& tree, const juce::String& id)
{
    setParameterPlain (tree, id, 1.0f);
}

bool setBoolOffIfOn (juce::AudioProcessorValueTreeState& tree, const juce::String& id)
{
    if (find (tree, id) == nullptr || readPlain (tree, id) < 0.5f)
        return false;

    setParameterPlain (tree, id, 0.0f);
    return true;
}

void setChoiceIndex (juce::AudioProcessorValueTreeState& tree, const juce::String& id, int index)
{
    setParameterPlain (tree, id, (float) index);
}

void setParameterRounded (juce::AudioProcessorValueTreeState& tree, const juce::String& id, float value, float step)
{
    if (find (tree, id) == nullptr)
        return;

    // The step is floored at 0.001, so a zero or negative step cannot divide by zero or flip the
    // rounding. Example: value 2.37 with step 0.5 gives target 2.5; a current value of 2.4 lies
    // within 0.175 of it, so 2.4 is written again.
    step = juce::jmax (step, 0.001f);
    const auto target = std::round (value / step) * step;
    const auto current = currentPlain (tree, id);
    setParameterPlain (tree, id, std::abs (current - target) <= 0.35f * step ? current : target);
}

int choiceIndexFromValue (float value, int maxIndex)
{
    // A value within 0.001 of a whole number is taken as the index itself; for example, 2.0 gives
    // 2.
    auto r = (int) std::nearbyint (value);
    if (std::abs (value - (float) r) >= 0.001f)
        r = (int) std::nearbyint (value * (float) maxIndex);
    // The result is clamped to 0..maxIndex, and a negative maxIndex clamps everything to 0.
    return juce::jlimit (0, juce::jmax (maxIndex, 0), r);
}
} // namespace editorwrites
