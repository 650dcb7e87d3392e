/*
 * Runs the AUTO listen. startInputAuto clears the statistics and arms the listener, and
 * finishInputAuto turns what was gathered into a gain through computeAutoGain. It then writes that
 * gain together with the 80 Hz low-cut. If there was too little voice, nothing is written.
 */
#include "gui/sections/InputSection.h"

#include "gui/foundation/ParameterWrites.h"
#include "processor/ParameterIds.h"

#include <cmath>

void InputSection::startInputAuto()
{
    if (listening)
        return;

    stats.reset();
    listening = true;
    listener.begin (juce::Time::getMillisecondCounterHiRes() * 0.001);
    autoChip.setProgress (0.01f);
    autoChip.repaint();

    if (onAutoStarted)
        onAutoStarted();
    postFocusEvent (9, "AUTO LISTEN", 0.0f, 0.0f, 0.35f);
}

std::optional<float> InputSection::computeAutoGain (const AutoVoiceStats& s, float noiseFloorDb)
{
    if (! s.hasEnoughVoice())
        return std::nullopt;

    const float w = std::max (s.weightSum, 1.0e-4f);
    const float meanL = s.levelSum / w;
    const float sdL = std::sqrt (std::max (s.levelSquareSum / w - meanL * meanL, 0.0f));
    const float meanP = s.peakSum / w;
    const float sdP = std::sqrt (std::max (s.peakSquareSum / w - meanP * meanP, 0.0f));

    // The loud level is the mean plus up to 4 dB of spread, and the typical peak is 1.65 standard
    // deviations above the mean peak, capped at the largest peak.
    const float levelRef = meanL + std::min (sdL, 4.0f);
    const float peakRef = std::min (meanP + 1.65f * sdP, s.maxPeakDb);

    // Peaks at least 3 dB under full scale, typical peaks 6 dB under, the loud
    // level 18 dB under, and a known noise floor kept at or below -46 dB.
    float gain = std::min ({ -3.0f - s.maxPeakDb, -6.0f - peakRef, -18.0f - levelRef });
    if (noiseFloorDb > -119.0f)
        gain = std::min (gain, -46.0f - noiseFloorDb);

    // The gain is rounded to 0.5 dB steps and clamped to ±12 dB.
    return juce::jlimit (-12.0f, 12.0f, std::round (gain * 2.0f) / 2.0f);
}

void InputSection::finishInputAuto()
{
    listening = false;
    autoChip.stopProgress();

    const auto computed = computeAutoGain (stats, listener.noiseFloorDb);
    if (! computed.has_value())
    {
        if (onAutoFinished)
            onAutoFinished (false);
        postFocusEvent (9, "AUTO NEEDS VOICE", 0.0f, 0.0f, 0.0f);
        return;
    }

    float gain = *computed;
    const float current = rawValue (parameterIdTable::inputGainDb, 0.0f);
    // A result within 0.6 dB of the current gain keeps the current value, so a repeated AUTO does
    // not nudge the gain needlessly.
    if (std::abs (current - gain) <= 0.6f)
        gain = current;

    writeBoolParameter (parameters, parameterIdTable::inputEnabled, true);
    setParameterPlain (parameterIdTable::inputGainDb, gain);
    writeBoolParameter (parameters, parameterIdTable::inputHpfEnable, true);
    setParameterPlain (parameterIdTable::inputHpfHz, 80.0f);
    writeBoolParameter (parameters, parameterIdTable::inputLpfEnable, false);
    setParameterPlain (parameterIdTable::inputLpfHz, 20000.0f);

    refreshInputShortcuts();
    if (onEqCurveChanged)
        onEqCurveChanged();
    postFocusEvent (9, "AUTO INPUT", 0.0f, 0.0f, juce::jlimit (0.0f, 1.0f, (gain + 12.0f) / 24.0f));
    if (onAutoFinished)
        onAutoFinished (true);
}
