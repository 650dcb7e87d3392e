/*
 * Turns a listen's voice statistics into settings for the two-stage compressor and writes them.
 * decide maps the statistics to six 0..1 shape scores. It picks Input Push, peak ratio and stage
 * order by thresholds, and computes amounts, times and blend as linear mixes of the scores. Most
 * of those are clamped and then quantised by quantizeAutoTarget against the tree's current values.
 * apply writes every field of a Result and switches dynamics and Auto Gain on.
 */
#include "gui/sections/DynamicsAuto.h"

#include "dsp/core/Clamp.h"
#include "gui/foundation/AutoQuantize.h"
#include "gui/foundation/ParameterWrites.h"
#include "processor/ParameterIds.h"

namespace dynamicsauto
{
namespace
{
using dspcore::clamp01;

// Normalised descriptors of the voice, each clamped to 0..1; the stage formulas mix them linearly.
struct Shape
{
    float density, crestiness, quiet, hot, busy, movement;
};

Shape shapeOf (const AutoVoiceStats& stats)
{
    Shape s {};
    // Fraction of counted frames that were voiced; the max with 1 keeps a zero count from dividing
    // by zero.
    s.density = clamp01 (static_cast<float> (stats.voicedFrames) / static_cast<float> (std::max (stats.countedFrames, 1)));
    // A crest of 8 dB maps to 0 and 19 dB to 1; 13.5 dB gives 0.5.
    s.crestiness = clamp01 ((stats.crestMean() - 8.0f) / 11.0f);
    // A mean level of -20 dB gives 0 and -36 dB gives 1, so quieter voices score higher.
    s.quiet = clamp01 ((-20.0f - stats.levelMean()) / 16.0f);
    // A peak mean of -12 dB gives 0 and -2 dB gives 1.
    s.hot = clamp01 ((stats.peakMean() + 12.0f) / 10.0f);
    // Density 0.28 gives 0 and 0.86 gives 1.
    s.busy = clamp01 ((s.density - 0.28f) / 0.58f);
    // A level spread of 3.2 gives 0 and 11.2 gives 1.
    s.movement = clamp01 ((stats.levelSpread() - 3.2f) / 8.0f);
    return s;
}

float settle (juce::AudioProcessorValueTreeState& tree, const char* id, float target,
              float low, float high, float step, float tolerance)
{
    // Clamps after quantising, so the step cannot push the value outside low..high.
    return juce::jlimit (low, high, quantizeAutoTarget (tree, id, target, step, tolerance));
}

float peakRatioFor (const AutoVoiceStats& stats)
{
    const auto crest = stats.crestMean();
    // Either a high average crest or one very peaky moment picks 12:1; crest 12 with a maximum of
    // 18 gives 8:1.
    if (crest >= 17.0f || stats.maxCrestDb >= 21.0f)
        return 12.0f;
    return crest >= 11.0f ? 8.0f : 4.0f;
}

float peakAttackFor (const AutoVoiceStats& stats)
{
    const auto crest = stats.crestMean();
    // Near-clipping peaks or a very high crest get the fastest attack; a crest of 9 or less gets
    // the slowest.
    if (stats.maxPeakDb > -3.5f || crest >= 16.0f)
        return 0.05f;
    return crest <= 9.0f ? 0.12f : 0.08f;
}

// Returns the Input Push index: quiet voices with low peaks get 2, and loud or near-clipping
// voices get 0.
int inputPushFor (const AutoVoiceStats& stats)
{
    const auto levelMean = stats.levelMean();
    if (levelMean < -29.0f && stats.peakMean() < -12.0f)
        return 2;
    if (levelMean > -17.0f || stats.maxPeakDb > -4.0f)
        return 0;
    return 1;
}

void settleStages (Result& r, const AutoVoiceStats& stats, const Shape& s, juce::AudioProcessorValueTreeState& tree)
{
    const auto crestMean = stats.crestMean();
    // With crestiness 0.5, hot 0.4, quiet 0 and movement 0: 0.18 + 0.125 + 0.048 = 0.353 before
    // quantising to the 0.025 step.
    r.peak = settle (tree, parameterIdTable::peak, 0.18f + 0.25f * s.crestiness + 0.12f * s.hot + 0.05f * s.quiet + 0.05f * s.movement,
                     0.16f, 0.62f, 0.025f, 0.032f);
    auto levelTarget = 0.16f + 0.13f * s.busy + 0.13f * s.quiet + 0.06f * s.crestiness - 0.035f * s.movement;
    // Voices with a mean above -17 dB get 0.04 less level reduction.
    if (stats.levelMean() > -17.0f)
        levelTarget -= 0.04f;
    r.level = settle (tree, parameterIdTable::level, levelTarget, 0.14f, 0.52f, 0.025f, 0.032f);
    r.peakRatio = peakRatioFor (stats);
    r.peakAttackMs = settle (tree, parameterIdTable::peakAttackMs, peakAttackFor (stats), 0.02f, 0.8f, 0.01f, 0.015f);
    // Release grows 6 ms per dB of crest above 11 and by up to 48 ms for sparse voice; crest 11
    // with density 0.5 gives 112 ms.
    const auto peakRelease = juce::jlimit (70.0f, 230.0f, 88.0f + 6.0f * (crestMean - 11.0f) + 48.0f * (1.0f - s.density));
    r.peakReleaseMs = settle (tree, parameterIdTable::peakReleaseMs, peakRelease, 70.0f, 230.0f, 5.0f, 6.0f);
    // Not passed through settle, so it is written as computed: quiet 0, busy 0.5 and crestiness
    // 0.5 give 2.7 + 0.225 + 0.175 = 3.1.
    r.levelRatio = juce::jlimit (2.4f, 4.2f, 2.7f + 0.45f * s.quiet + 0.45f * s.busy + 0.35f * s.crestiness);
    const auto levelAttack = juce::jlimit (12.0f, 46.0f, 16.0f + 14.0f * (1.0f - s.busy) + 8.0f * s.crestiness);
    r.levelAttackMs = settle (tree, parameterIdTable::levelAttackMs, levelAttack, 12.0f, 46.0f, 2.0f, 2.5f);
    const auto levelRelease = juce::jlimit (950.0f, 2850.0f, 1120.0f + 720.0f * s.busy + 520.0f * s.quiet + 420.0f * s.crestiness);
    r.levelReleaseMs = settle (tree, parameterIdTable::levelReleaseMs, levelRelease, 950.0f, 2850.0f, 50.0f, 60.0f);
    // Reads r.level and r.peak, so it must follow both. The blend drops 0.18 per unit of level
    // plus peak above 0.78: 0.45 + 0.5 = 0.95 gives 0.93 - 0.0306 ≈ 0.90.
    const auto mix = juce::jlimit (0.78f, 0.96f, 0.93f - 0.18f * std::max (0.0f, r.level + r.peak - 0.78f));
    r.mix = settle (tree, parameterIdTable::dynMix, mix, 0.78f, 0.96f, 0.02f, 0.025f);
}
} // namespace

std::optional<Result> decide (const AutoVoiceStats& stats, juce::AudioProcessorValueTreeState& tree)
{
    // Too little voice: no result, so nothing gets written.
    if (! stats.hasEnoughVoice())
        return std::nullopt;

    Result r;
    r.inputPush = inputPushFor (stats);
    // Peaky voices, with a crest of at least 10.5 dB or a peak above -6 dB, run the Peak stage
    // first.
    r.peakFirst = stats.crestMean() >= 10.5f || stats.maxPeakDb > -6.0f;
    settleStages (r, stats, shapeOf (stats), tree);
    return r;
}

void apply (const Result& result, juce::AudioProcessorValueTreeState& tree)
{
    // Power and Auto Gain are switched on before the values are written, whatever their previous
    // state.
    writeBoolParameter (tree, parameterIdTable::dynamicsOn, true);
    writeBoolParameter (tree, parameterIdTable::dynAutoGain, true);
    writeChoiceIndex (tree, parameterIdTable::dynStyle, result.inputPush);
    writeBoolParameter (tree, parameterIdTable::dynPeakFirst, result.peakFirst);
    writePlainParameterValue (tree, parameterIdTable::peak, result.peak);
    writePlainParameterValue (tree, parameterIdTable::peakRatio, result.peakRatio);
    writePlainParameterValue (tree, parameterIdTable::peakAttackMs, result.peakAttackMs);
    writePlainParameterValue (tree, parameterIdTable::peakReleaseMs, result.peakReleaseMs);
    writePlainParameterValue (tree, parameterIdTable::level, result.level);
    writePlainParameterValue (tree, parameterIdTable::levelRatio, result.levelRatio);
    writePlainParameterValue (tree, parameterIdTable::levelAttackMs, result.levelAttackMs);
    writePlainParameterValue (tree, parameterIdTable::levelReleaseMs, result.levelReleaseMs);
    writePlainParameterValue (tree, parameterIdTable::dynMix, result.mix);
}
} // namespace dynamicsauto
