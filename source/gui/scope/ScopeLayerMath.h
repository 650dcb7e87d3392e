#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <utility>

// The numbers behind the scope's section layers: the compressor's soft-knee
// curve, the tape sketch's response, the Clean layer's scales and profiles,
// the focus read-out's frequency axis, and the smoothed history curves.
namespace scopelayermath
{
//==== dynamics
// The static curve of a soft-knee compressor stage, all in dB; a ratio of 1
// or less is unity and a knee of 0 the hard knee.
float softKneeOutputDb (float inDb, float thresholdDb, float ratio, float kneeDb);

// The input level at which a stage reduces by the given amount (dB, positive);
// the threshold itself when the ratio is 1.01 or less.
float operatingInputDb (float thresholdDb, float ratio, float reductionDb);

//==== tape
struct TapeVoicing
{
    float bumpHz, cornerHz, bumpFloor, driveOffset, bumpWidth, hfDepth;
};

// The voicing row of a tape speed (0 = 7.5, 1 = 15, 2 = 30 ips; anything
// else the generic row).
TapeVoicing tapeVoicing (int speedIndex);

// The head bump's peak gain in dB for the eased saturation and head bump.
float tapeBumpDb (float saturation, float headBump, const TapeVoicing& voicing);

// The sketched tape response at a frequency, with tone -1..1 as the tilt.
float tapeResponseDb (float hz, float saturation, float headBump, float tone, const TapeVoicing& voicing);

// The push inset's drive for a push in dB (0.35 at 0 dB, 3.0 at 18 dB).
float tapePushDrive (float pushDb);

//==== Clean layer, in a plot
float cleanDbToY (juce::Rectangle<int> plot, float db);      // 0 dB at y + 12, -80 dB at bottom - 12
float reductionDbToY (juce::Rectangle<int> plot, float db);  // 0 dB at the top, -24 dB at the bottom
float historyValueToY (juce::Rectangle<int> plot, float v);  // 0 at the top, 1 at the bottom
// The spectral profile wash of a reducing tool at u = 0..1 across the plot.
float cleanProfile (int tool, float u);

//==== focus read-out
// The read-out axis' top frequency: half the sample rate (24 kHz without one)
// capped to 20 kHz, at least 2 kHz.
float focusTopFrequency (double sampleRate);
int focusFrequencyToX (juce::Rectangle<int> plot, float hz, float topHz);
// The shaded band of a band event: its edges, or its centre and width when
// it has no edges; ordered and clamped to 0 .. topHz.
std::pair<float, float> focusBandRange (float lowHz, float highHz, float centreHz, float widthHz, float topHz);

//==== de-esser and mic pre views
// Log frequency across the whole plot width, 20 Hz to 20 kHz.
float sectionFrequencyToX (juce::Rectangle<int> plot, float hz);

//==== history curves
// Uniform Catmull-Rom through the 256 points, written as lines that keep
// within tolerance (the panel's units) of the curve.
juce::Path smoothHistoryPath (const std::array<juce::Point<float>, 256>& points, float tolerance);
// The same curve built into path, whose storage is kept for the next one.
void smoothHistoryPath (const std::array<juce::Point<float>, 256>& points, juce::Path& path, float tolerance);
// The tolerance that keeps a history curve within a twentieth of a device
// pixel of the smooth curve at the given device scale.
float historyTolerance (int deviceScale);
} // namespace scopelayermath
