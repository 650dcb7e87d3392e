#pragma once

#include <juce_graphics/juce_graphics.h>

// The wave of the Vocal Tools header screen: as many segments as cycles,
// each a damped burst, every second one mirrored. While the beat runs, the
// burst swells with the pulse and wobbles with the phase; otherwise it has
// the plain amplitude.
juce::Path buildBeatWavePath (juce::Rectangle<float> area, float amplitude, bool beatActive, float pulse, double phase, int cycles);
