#pragma once

#include <juce_graphics/juce_graphics.h>

// The factor that fits the 840 x 1140 canvas to a display's user area less
// its safe-area insets, leaving 112 px of height and 48 px of width for the
// host window's frame. Never below 0.65 nor above 1; anything above 0.985
// snaps to exactly 1.
float fitScaleForDisplay (juce::Rectangle<int> userArea, juce::BorderSize<int> safeAreaInsets);

// A host scale factor as the editor stores it: at least 0.1.
float clampHostScale (float newScale);
