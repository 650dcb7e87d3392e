/*
 * Pins the exact strings and colours that the scope's chips and readouts show: gate and reduction
 * chips, declick counts, meter labels, focus and filter frequencies, tape and de-esser figures,
 * and mic-pre voicings. Each test feeds a tool id or a reading into a function and compares the
 * result with literal text, so the cases also record the rounding, sign and fallback rules.
 */
#include "gui/scope/ScopeLayerText.h"

#include <gtest/gtest.h>

namespace scopelayertexttest
{
namespace
{
using namespace scopelayertext;

// This is the separator the chips place between their parts, built from its UTF-8 bytes.
const juce::String dot (juce::CharPointer_UTF8 ("\xc2\xb7"));

TEST (ScopeLayerText, GateChip)
{
    // The gate chip reads OPEN until the reduction passes 2 % of a 40 dB scale, which is 0.8 dB.
    // The threshold is printed with as many decimals as it needs.
    EXPECT_EQ (gateChipText (-40.0f, -0.5f), "GATE OPEN  " + dot + "  THR -40 dB") << "0.5 dB is 1.25 % of the scale: still open";
    EXPECT_EQ (gateChipText (-37.5f, -6.54f), "GATE GR 6.5 dB  " + dot + "  THR -37.5 dB");
    EXPECT_EQ (gateChipText (0.0f, 0.0f), "GATE OPEN  " + dot + "  THR 0 dB");
    EXPECT_EQ (gateChipText (-41.25f, -0.81f), "GATE GR 0.8 dB  " + dot + "  THR -41.25 dB") << "just past 2 % of 40 dB";
}

TEST (ScopeLayerText, ReductionToolChips)
{
    // Reductions are shown as magnitudes with one decimal. The debreath chip reads [RT] while its
    // status flag is off.
    const BreathStatus none;
    EXPECT_EQ (reductionChipText (deroomTool, 0.0f, none), "DEROOM");
    EXPECT_EQ (reductionChipText (denoiseTool, -4.24f, none), "DENOISE  4.2 dB");
    EXPECT_EQ (reductionChipText (debreathTool, -4.2f, none), "DEBREATH [RT]  4.2 dB");

    // With the flag set, the other four status fields appear in order: n, then st over n, then pk
    // to three decimals, then t.
    const BreathStatus map { true, 12, 3, 0.412f, 48000 };
    EXPECT_EQ (reductionChipText (debreathTool, -4.2f, map), "DEBREATH [A] n=12 st=3/12 pk=0.412 t=48000  4.2 dB");

    // Negative status fields are printed as they stand.
    const BreathStatus noPosition { true, 0, -1, 0.0f, -1 };
    EXPECT_EQ (reductionChipText (debreathTool, -0.2f, noPosition), "DEBREATH [A] n=0 st=-1/0 pk=0.000 t=-1")
        << "0.2 dB is under 1 % of 24 dB: no suffix";
}

TEST (ScopeLayerText, DeclickChipAndWorkLabels)
{
    // A count of zero drops the hits suffix.
    EXPECT_EQ (declickChipText (0), "DECLICK");
    EXPECT_EQ (declickChipText (3), "DECLICK  hits: 3");
    // Ids other than the named tools, such as 0 and 6, read WORK.
    EXPECT_EQ (workMeterLabel (gateTool), "GR");
    EXPECT_EQ (workMeterLabel (debreathTool), "GR");
    EXPECT_EQ (workMeterLabel (declickTool), "ACT");
    EXPECT_EQ (workMeterLabel (0), "WORK");
    EXPECT_EQ (workMeterLabel (6), "WORK");
}

TEST (ScopeLayerText, FocusFrequenciesAndFilterChips)
{
    // Zero and negative frequencies give an empty text. Below 1 kHz the figure is rounded to whole
    // hertz, and above it shows three significant figures in kHz, as 1.25, 12.5 and 8.00 show.
    EXPECT_EQ (formatFocusFrequency (0.0f), "");
    EXPECT_EQ (formatFocusFrequency (-5.0f), "");
    EXPECT_EQ (formatFocusFrequency (119.6f), "120 Hz");
    EXPECT_EQ (formatFocusFrequency (1250.0f), "1.25 kHz");
    EXPECT_EQ (formatFocusFrequency (12500.0f), "12.5 kHz");

    EXPECT_EQ (highPassChipText ("Low cut 120 Hz", 120.0f), "Low cut 120 Hz") << "a text naming a frequency is kept";
    EXPECT_EQ (highPassChipText ("hpf on", 120.0f), "hpf on");
    // Only the bare band name is replaced, by HPF or LPF with the formatted frequency. The kept
    // texts carry a figure or the filter's short name.
    EXPECT_EQ (highPassChipText ("LOW CUT", 120.0f), "HPF 120 Hz");
    EXPECT_EQ (highPassChipText ("LOW CUT", 1250.0f), "HPF 1.25 kHz");
    EXPECT_EQ (lowPassChipText ("HIGH CUT", 8000.0f), "LPF 8.00 kHz");
    EXPECT_EQ (lowPassChipText ("LPF 8 k", 8000.0f), "LPF 8 k");
    EXPECT_EQ (lowPassChipText ("HIGH CUT 8 kHz", 8000.0f), "HIGH CUT 8 kHz");
}

TEST (ScopeLayerText, DynamicsFocusColourByTextStart)
{
    // Texts starting with "P " or "peak" are orange, "L " or "level" teal, and anything else gets
    // the mix colour.
    EXPECT_EQ (dynamicsFocusColour ("P 3.2 dB"), juce::Colour (0xfff08530));
    EXPECT_EQ (dynamicsFocusColour ("peak 40%"), juce::Colour (0xfff08530));
    EXPECT_EQ (dynamicsFocusColour ("level -4 dB"), juce::Colour (0xff00a896));
    EXPECT_EQ (dynamicsFocusColour ("L 2.0 dB"), juce::Colour (0xff00a896));
    EXPECT_EQ (dynamicsFocusColour ("mix 40%"), juce::Colour (0xff789663));
    EXPECT_EQ (dynamicsFocusColour ("PUNCH"), juce::Colour (0xff789663)) << "P without a blank is no peak";
}

TEST (ScopeLayerText, TapeChips)
{
    // The speed index is clamped, so -1 reads as 7.5 ips and 7 as 30 ips.
    EXPECT_EQ (tapeSpeedText (0), "7.5 ips");
    EXPECT_EQ (tapeSpeedText (1), "15 ips");
    EXPECT_EQ (tapeSpeedText (2), "30 ips");
    EXPECT_EQ (tapeSpeedText (-1), "7.5 ips");
    EXPECT_EQ (tapeSpeedText (7), "30 ips");
    // Push is signed with one decimal. Bump is a fraction shown as a rounded percent, so 1.5 reads
    // 150 %.
    EXPECT_EQ (tapePushText (6.04f), "PUSH +6.0");
    EXPECT_EQ (tapePushText (0.0f), "PUSH +0.0");
    EXPECT_EQ (tapeBumpText (1.5f), "BUMP 150%");
    EXPECT_EQ (tapeBumpText (0.004f), "BUMP 0%");
}

TEST (ScopeLayerText, DeEsserTexts)
{
    EXPECT_EQ (deesserReductionText (-4.2f), "-4.2 dB");
    EXPECT_EQ (deesserReductionText (-0.2f), "-0.2 dB");
    // From 1 kHz up, the de-esser frequency is shown in kHz with one decimal.
    EXPECT_EQ (deesserFrequencyText (6500.0f), "6.5 kHz");
    EXPECT_EQ (deesserFrequencyText (950.0f), "950 Hz");
    EXPECT_EQ (deesserFrequencyText (999.9f), "999 Hz") << "the integer part, not rounded";
}

TEST (ScopeLayerText, MicPreVoicings)
{
    struct Case
    {
        int mode;
        const char* label;
        float lo, hi;
        juce::uint32 colour;
    };
    // Modes outside 0..2 fall back to the FULL voicing.
    for (const auto& c : { Case { 0, "LOW", 40.0f, 500.0f, 0xfff08530 }, Case { 1, "FULL", 40.0f, 18000.0f, 0xff789663 },
                           Case { 2, "HIGH", 1500.0f, 18000.0f, 0xff11a898 }, Case { 5, "FULL", 40.0f, 18000.0f, 0xff789663 },
                           Case { -1, "FULL", 40.0f, 18000.0f, 0xff789663 } })
    {
        const auto v = micPreVoicing (c.mode);
        EXPECT_EQ (v.label, c.label) << c.mode;
        EXPECT_EQ (v.lowHz, c.lo) << c.mode;
        EXPECT_EQ (v.highHz, c.hi) << c.mode;
        EXPECT_EQ (v.colour, juce::Colour (c.colour)) << c.mode;
    }
    EXPECT_EQ (micPreBandText (2), "HARMONICS: HIGH");
}

TEST (ScopeLayerText, DynamicsReadoutRows)
{
    // The readout is the label, the value to one decimal, then dB.
    EXPECT_EQ (dynamicsReadoutText ("P", 3.2f), "P 3.2 dB");
    EXPECT_EQ (dynamicsReadoutText ("GR", 12.04f), "GR 12.0 dB");
}
} // namespace
} // namespace scopelayertexttest
