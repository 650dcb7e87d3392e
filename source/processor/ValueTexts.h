#pragma once

#include <juce_core/juce_core.h>

// Value texts of the float parameters: each turns a plain value into the text
// hosts and the editor show, and each parse function turns typed text back into
// a plain value. All are pure and safe to call from any thread. The parameter
// limits parsed values to its own range; the parse functions do not clamp.

juce::String formatMillisecondsText (float value);
juce::String formatPercentText (float value);
juce::String formatFrequencyText (float value);

juce::String formatGainDecibelText (float value);
juce::String formatDecibelText (float value);
juce::String formatMacroDecibelText (float value);
juce::String formatGateAttackText (float value);
juce::String formatLookaheadText (float value);
juce::String formatSemitoneRangeText (float value);
juce::String formatSemitoneText (float value);
juce::String formatSignedAmountText (float value);
juce::String formatSignedPercentText (float value);
juce::String formatCleanupTuneText (float value);
juce::String formatTapeToneText (float value);
juce::String formatTapeBiasText (float value);
juce::String formatHeadBumpText (float value);
juce::String formatRatioText (float value);
juce::String formatPeakRatioText (float value);
juce::String formatQText (float value);
juce::String formatCleanupQText (float value);
juce::String formatMacroPercentText (float value);
juce::String formatCutText (float value);

// Reads the leading decimal number after dropping every character that cannot
// belong to one; "k" ends the number without scaling it. No number reads as 0.
float parseNumberText (const juce::String& text);
float parsePercentText (const juce::String& text);
float parseMacroDecibelText (const juce::String& text);
float parsePeakRatioText (const juce::String& text);

// Parses that read back exactly what the matching text function shows:
// "6.5 kHz" is 6500, "UNDER 35%" is -0.35, "15.0 dB" of a cut is 0.25.
float parseFrequencyText (const juce::String& text);
float parseTapeBiasText (const juce::String& text);
float parseCutText (const juce::String& text);
