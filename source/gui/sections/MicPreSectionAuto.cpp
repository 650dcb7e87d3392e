/*
 * Runs the MIC PRE AUTO listen. startMicPreAuto clears the statistics and arms the listener, the
 * editor's timer fills stats while listening is true, and finishMicPreAuto turns what was gathered
 * into settings. chooseAutoSettings maps mean level, mean peak, mean crest, level spread and
 * voiced share to a Type, a Focus and Drive and Mix targets. quantizeAutoTarget rounds each target
 * to its step but keeps the current value when it is close. All results are written as parameters,
 * and a choice parameter is written only when its index differs.
 */
#include "gui/sections/MicPreSection.h"

#include "gui/foundation/ParameterWrites.h"
#include "processor/ParameterIds.h"

#include <cmath>

void MicPreSection::startMicPreAuto()
{
    // A second start while a listen is running is ignored, so the statistics gathered so far are
    // kept.
    if (listening)
        return;

    stats.reset();
    listening = true;
    // The listener's noise floor and ring indices are set after begin, so each listen starts with
    // an empty ring and a -120 dB floor.
    listener.begin (juce::Time::getMillisecondCounterHiRes() * 0.001);
    listener.noiseFloorDb = -120.0f;
    listener.ringWrite = 0;
    listener.ringCount = 0;
    autoChip.setProgress (0.08f);
    autoChip.repaint();

    if (onAutoStarted)
        onAutoStarted();
    postFocusEvent (7, "AUTO LISTEN", 0.0f, 0.0f, 0.35f);
}

bool MicPreSection::hasEnoughVoice (const AutoVoiceStats& s)
{
    return s.hasEnoughVoice();
}

MicPreSection::AutoChoice MicPreSection::chooseAutoSettings (const AutoVoiceStats& s)
{
    // A total weight below 1e-4 is raised to 1e-4, so empty statistics divide without a zero and
    // give means near 0.
    const float w = std::max (s.weightSum, 1.0e-4f);
    const float meanLevel = s.levelSum / w, meanPeak = s.peakSum / w, meanCrest = s.crestSum / w;
    // Spread is the weighted standard deviation of level. A slightly negative variance from
    // rounding is clamped to 0 before the square root.
    const float spread = std::sqrt (std::max (0.0f, s.levelSquareSum / w - meanLevel * meanLevel));
    const float voicedRatio = s.countedFrames > 0 ? juce::jlimit (0.0f, 1.0f, (float) s.voicedFrames / (float) s.countedFrames) : 0.0f;

    // Each feature maps onto 0..1. For example, a mean level of -30 gives quiet 0.33, a mean peak
    // of -3 gives hot 0.78, a mean crest of 12 gives crest 0.27, a voiced share of 0.8 gives dense
    // 0.9, and a spread of 5.5 gives dynamic 0.25.
    const float quiet = juce::jlimit (0.0f, 1.0f, (-24.0f - meanLevel) / 18.0f);
    const float hot = juce::jlimit (0.0f, 1.0f, (meanPeak + 10.0f) / 9.0f);
    const float crest = juce::jlimit (0.0f, 1.0f, (meanCrest - 9.0f) / 11.0f);
    const float dense = juce::jlimit (0.0f, 1.0f, 2.0f * (voicedRatio - 0.35f));
    const float dynamic = juce::jlimit (0.0f, 1.0f, (spread - 3.5f) * 0.125f);

    AutoChoice choice;
    // Type 1 is chosen for peaky voices and wins over type 2, which needs both a hot and a dense
    // voice. With the example above (crest 12, hot 0.78), neither test passes and the type is 0.
    if (meanCrest >= 15.0f || s.maxCrestDb >= 19.0f)
        choice.type = 1;
    else if (hot > 0.8f && dense > 0.55f)
        choice.type = 2;
    else
        choice.type = 0;

    // With the example values (hot 0.78, crest 0.27), the first test passes and Focus becomes 2.
    if (hot > 0.72f && crest < 0.45f)
        choice.focus = 2;
    else if (quiet > 0.64f && crest < 0.55f)
        choice.focus = 0;
    else
        choice.focus = 1;

    // With the example values, drive is 0.09 + 0.011 - 0.027 - 0.005 ≈ 0.069 and mix is 0.45 +
    // 0.032 - 0.023 - 0.005 ≈ 0.453, both inside their clamps.
    choice.driveTarget = juce::jlimit (0.06f, 0.16f, 0.09f + 0.04f * crest - 0.035f * hot - 0.02f * dynamic);
    choice.mixTarget = juce::jlimit (0.38f, 0.55f, 0.45f + 0.035f * dense - 0.03f * hot - 0.02f * dynamic);
    return choice;
}

void MicPreSection::finishMicPreAuto()
{
    listening = false;
    autoChip.stopProgress();
    autoChip.setProgress (0.0f);
    autoChip.repaint();

    // listening is cleared and the progress is stopped before this check, so a listen that
    // gathered too little still ends cleanly and reports false.
    if (! hasEnoughVoice (stats))
    {
        if (onAutoFinished)
            onAutoFinished (false);
        postFocusEvent (7, "AUTO NEEDS VOICE", 0.0f, 0.0f, 0.0f);
        return;
    }

    const auto choice = chooseAutoSettings (stats);
    // The range is clamped again because a kept current value can lie outside it. For example, a
    // target of 0.16 with a current value of 0.18 keeps 0.18, which ends here as 0.16.
    const float drive = juce::jlimit (0.06f, 0.16f, quantizeAutoTarget (parameterIdTable::micPreDrive, choice.driveTarget, 0.02f, 0.025f));
    const float mix = juce::jlimit (0.38f, 0.55f, quantizeAutoTarget (parameterIdTable::micPreMix, choice.mixTarget, 0.02f, 0.025f));

    // The card is switched on first, then Type, Focus, Drive and Mix are written in that order.
    writeBoolParameter (parameters, parameterIdTable::micPreOn, true);
    setChoiceParameter (parameterIdTable::micPreType, choice.type);
    setChoiceParameter (parameterIdTable::micPreMode, choice.focus);
    setParameterPlain (parameterIdTable::micPreDrive, drive);
    setParameterPlain (parameterIdTable::micPreMix, mix);

    postFocusEvent (7, "AUTO MIC PRE", 0.0f, 0.0f, juce::jlimit (0.0f, 1.0f, mix * drive));
    updateMicPreTypeText();
    if (onAutoFinished)
        onAutoFinished (true);
}

float MicPreSection::quantizeAutoTarget (const juce::String& parameterId, float target, float step, float tolerance) const
{
    // Example: a target of 0.069 with step 0.02 rounds to 0.06. A current value of 0.08 lies
    // within the 0.025 tolerance and is kept. A missing parameter leaves current at 0, so 0.06 is
    // returned.
    const float q = std::round (target / step) * step;
    float current = 0.0f;
    if (auto* parameter = parameters.getParameter (parameterId))
    {
        const auto& range = parameter->getNormalisableRange();
        // The parameter's normalised value is converted to its plain range and snapped, so the
        // comparison is made in the same units as the target.
        current = range.snapToLegalValue (range.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, parameter->getValue())));
    }
    return std::abs (current - q) <= tolerance ? current : q;
}

void MicPreSection::setChoiceParameter (const juce::String& parameterId, int index)
{
    auto* choice = dynamic_cast<juce::AudioParameterChoice*> (parameters.getParameter (parameterId));
    if (choice == nullptr)
        return;

    // Out-of-range indices are clamped to the parameter's choices. An unchanged index returns
    // before any gesture or host notification.
    index = juce::jlimit (0, choice->choices.size() - 1, index);
    if (choice->getIndex() == index)
        return;

    choice->beginChangeGesture();
    choice->setValueNotifyingHost (choice->convertTo0to1 ((float) index));
    choice->endChangeGesture();
}

void MicPreSection::setParameterPlain (const juce::String& parameterId, float plainValue)
{
    writePlainParameterValue (parameters, parameterId, plainValue);
}
