#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Clicks the left pointer button at a point of the screen through the X
// server's test extension, as a person's click would arrive: the event goes
// to whichever window lies there, the plug-in's own embedded view included.
// Returns false where that is not available (no X display, no XTest
// library, or another platform).
bool clickOnDesktop (juce::Point<int> screenPoint);

// Whether what the screen shows in an area has been painted: a window that
// has not drawn yet is one flat colour, a painted editor has many. Reads the
// screen through the X server; false where that is not available.
bool screenAreaLooksPainted (juce::Rectangle<int> screenArea);
