#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstdint>

// The texts of the scope's section layers: Clean status chips, focus
// read-out chips, tape chips, de-esser and mic pre labels, dynamics rows.
namespace scopelayertext
{
// The Clean tools as the telemetry numbers them.
enum CleanTool
{
    gateTool = 1,
    deroomTool = 2,
    denoiseTool = 3,
    declickTool = 4,
    debreathTool = 5,
};

// What the de-breath stage reports about its breath map.
struct BreathStatus
{
    bool mapInUse = false;
    int32_t regionCount = 0;
    int32_t selfTestCount = 0;
    float peakWeight = 0.0f;
    int64_t timelinePos = -1;
};

// "GATE OPEN  ·  THR -40 dB", or "GATE GR 6.5 dB  ·  THR -37.5 dB" while the
// gate reduces by more than 2 % of its 40 dB scale.
juce::String gateChipText (float thresholdDb, float reductionDb);

// "DEROOM", "DENOISE" or "DEBREATH" (with the breath-map status), followed
// by the reduction when it exceeds 1 % of the 24 dB scale.
juce::String reductionChipText (int tool, float reductionDb, const BreathStatus& breath);

// "DECLICK", with "  hits: N" while the last record reported clicks.
juce::String declickChipText (int hitCount);

// The WORK meter's label: "GR" for the reducing tools, "ACT" for DECLICK,
// "WORK" for anything else.
juce::String workMeterLabel (int tool);

// Empty for 0 Hz or less; "120 Hz", "1.25 kHz", "12.5 kHz".
juce::String formatFocusFrequency (float hz);

// The filter chips of the focus read-out: the control's own text when it
// already names the filter or a frequency, else "HPF 120 Hz" / "LPF 8.00 kHz".
juce::String highPassChipText (const juce::String& text, float hz);
juce::String lowPassChipText (const juce::String& text, float hz);

// A dynamics read-out's colour by the text's start: "PEAK"/"P " orange,
// "LEVEL"/"L " teal, anything else halfway between.
juce::Colour dynamicsFocusColour (const juce::String& text);

// "7.5 ips", "15 ips" or "30 ips"; out-of-range indices are clamped.
juce::String tapeSpeedText (int speedIndex);
juce::String tapePushText (float pushDb);    // "PUSH +6.0"
juce::String tapeBumpText (float headBump);  // "BUMP 150%"

juce::String deesserReductionText (float reductionDb); // "-4.2 dB"
juce::String deesserFrequencyText (float hz);          // "6.5 kHz", "950 Hz"

// The Mic Pre harmonics voicing: label, frequency range and colour.
struct MicPreVoicing
{
    juce::String label;
    float lowHz, highHz;
    juce::Colour colour;
};
MicPreVoicing micPreVoicing (int mode);
juce::String micPreBandText (int mode); // "HARMONICS: FULL"

// A dynamics read-out row: "P 3.2 dB".
juce::String dynamicsReadoutText (const juce::String& label, float valueDb);
} // namespace scopelayertext
