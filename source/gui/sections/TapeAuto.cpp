/*
 * Turns a listen's voice statistics into Tape card settings and writes them to the parameters.
 * decide maps mean level, peak, crest and level spread to 0..1 measures, picks the speed and
 * derives four small targets, each limited and quantised against the tree. apply then writes the
 * result, so decide has to run before apply.
 */
#include "gui/sections/TapeAuto.h"

#include "dsp/core/Clamp.h"
#include "gui/foundation/AutoQuantize.h"
#include "gui/foundation/ParameterWrites.h"
#include "processor/ParameterIds.h"

namespace tapeauto
{
namespace
{
using dspcore::clamp01;

float settleTape (juce::AudioProcessorValueTreeState& tree, const char* id, float target,
              float low, float high, float step, float tolerance)
{
    // Limits both before and after quantising, so that neither the value given to
    // quantizeAutoTarget nor its result leaves low..high.
    const auto limited = juce::jlimit (low, high, target);
    return juce::jlimit (low, high, quantizeAutoTarget (tree, id, limited, step, tolerance));
}
} // namespace

std::optional<Result> decide (const AutoVoiceStats& stats, juce::AudioProcessorValueTreeState& tree)
{
    if (! stats.hasEnoughVoice())
        return std::nullopt;

    const auto voicedRatio = clamp01 (static_cast<float> (stats.voicedFrames) / static_cast<float> (stats.countedFrames));
    // quiet runs from 0 at a mean level of -24 to 1 at -42, hot from a peak mean of -10 to -1,
    // crest from 9 to 20 and unsteady from a spread of 3.5 to 11.5.
    const auto quiet = clamp01 ((-24.0f - stats.levelMean()) / 18.0f);
    const auto hot = clamp01 ((stats.peakMean() + 10.0f) / 9.0f);
    const auto crest = clamp01 ((stats.crestMean() - 9.0f) / 11.0f);
    const auto unsteady = clamp01 ((stats.levelSpread() - 3.5f) / 8.0f);

    Result r;
    // Only a quiet voice with low crest that isn't hot gets index 1.
    r.speedIndex = (quiet > 0.78f && crest < 0.38f && hot < 0.35f) ? 1 : 2;
    // Saturation grows with crest and shrinks for hot or unsteady voices. Crest 0.5 with the
    // others at 0 targets 0.1025 before quantising.
    r.saturation = settleTape (tree, parameterIdTable::tapeSat, 0.085f + 0.035f * crest - 0.03f * hot - 0.02f * unsteady, 0.06f, 0.16f, 0.01f, 0.015f);
    r.tone = settleTape (tree, parameterIdTable::tapeTone, 0.025f + 0.015f * crest - 0.025f * hot - 0.01f * unsteady, -0.04f, 0.08f, 0.01f, 0.015f);
    r.wow = settleTape (tree, parameterIdTable::tapeWow, 0.0015f + 0.0025f * (1.0f - voicedRatio), 0.0f, 0.006f, 0.001f, 0.0015f);
    r.flutter = settleTape (tree, parameterIdTable::tapeVibe, 0.0012f + 0.0025f * crest, 0.0f, 0.005f, 0.001f, 0.0015f);
    return r;
}

void apply (const Result& result, juce::AudioProcessorValueTreeState& tree)
{
    // The tape is switched on first, so that the card is powered when the speed and amounts
    // arrive.
    writeBoolParameter (tree, parameterIdTable::tapeOn, true);
    writeChoiceIndex (tree, parameterIdTable::tapeMode, result.speedIndex);
    writePlainParameterValue (tree, parameterIdTable::tapeSat, result.saturation);
    writePlainParameterValue (tree, parameterIdTable::tapeTone, result.tone);
    writePlainParameterValue (tree, parameterIdTable::tapeWow, result.wow);
    writePlainParameterValue (tree, parameterIdTable::tapeVibe, result.flutter);
}
} // namespace tapeauto
