#pragma once

#include <juce_graphics/juce_graphics.h>

// The editor's background: wooden side cheeks 26 px wide, seams, and a
// brushed-metal content area with a fixed grain, frame, sheen and vignette.
// The grain is seeded the same on every call, so every paint is identical.
void paintEditorBackground (juce::Graphics& g, float width, float height);
