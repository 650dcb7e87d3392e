#include "gui/sections/DeEsserAuto.h"

#include "gui/foundation/AutoQuantize.h"
#include "gui/foundation/ParameterWrites.h"
#include "processor/ParameterIds.h"

namespace deesserauto
{
// Turns sibilance-analysis targets into de-esser parameter values and writes them. settle
// quantizes each target against the tree's current value and clamps it to a fixed range. apply
// writes the on switch and then each settled value.
Written settle (const SibilanceAnalyzer::Targets& t, juce::AudioProcessorValueTreeState& tree)
{
    Written w;
    // The amount target is clamped to 0.11..0.32 before quantizing and the result to 0.14..0.44,
    // so a target of 0.05 ends no lower than 0.14.
    const auto amount = quantizeAutoTarget (tree, parameterIdTable::deesserAmount, juce::jlimit (0.11f, 0.32f, t.amount), 0.02f, 0.025f);
    w.amount = juce::jlimit (0.14f, 0.44f, amount);
    // The frequency passes straight through, neither quantized nor clamped.
    w.freqHz = t.freqHz;
    w.width = juce::jlimit (0.42f, 0.88f, quantizeAutoTarget (tree, parameterIdTable::deesserWidth, t.width, 0.03f, 0.035f));
    w.sensitivity = juce::jlimit (0.10f, 0.86f, quantizeAutoTarget (tree, parameterIdTable::deesserSens, t.sensitivity, 0.03f, 0.035f));
    w.releaseMs = juce::jlimit (48.0f, 135.0f, quantizeAutoTarget (tree, parameterIdTable::deesserReleaseMs, t.releaseMs, 5.0f, 6.0f));
    return w;
}

Written apply (const SibilanceAnalyzer::Targets& targets, juce::AudioProcessorValueTreeState& tree)
{
    // Settling first means every value is quantized against the tree as it stood before any of
    // this call's writes.
    const auto w = settle (targets, tree);
    writeBoolParameter (tree, parameterIdTable::deesserOn, true);
    writePlainParameterValue (tree, parameterIdTable::deesserAmount, w.amount);
    writePlainParameterValue (tree, parameterIdTable::deesserFreqHz, w.freqHz);
    writePlainParameterValue (tree, parameterIdTable::deesserWidth, w.width);
    writePlainParameterValue (tree, parameterIdTable::deesserSens, w.sensitivity);
    writePlainParameterValue (tree, parameterIdTable::deesserReleaseMs, w.releaseMs);
    return w;
}
} // namespace deesserauto
