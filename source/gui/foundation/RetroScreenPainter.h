#pragma once

#include "gui/foundation/ScreenStyle.h"

#include <vector>

// Stateless drawing of the editor's small dark read-out screens: a light
// bezel around dark glass with scanlines, optional grain, a vignette and a
// glare streak, and phosphor text that can glow. Callers own timing and
// text. Message thread only, inside paint calls.

struct ScreenFrame
{
    juce::Rectangle<float> glass;     // the area inset by 3
    juce::Rectangle<float> content;   // the glass inset by bezelPadding + 2
};

// The shared 128 x 128 grey grain, made once per process from a 48-bit
// linear congruential sequence (drand48's constants, seed 0x4c7d12a1).
const juce::Image& getScreenNoiseImage();

ScreenFrame drawScreenFrame (juce::Graphics&, juce::Rectangle<float> area, const ScreenStyle&);
// The glass and content drawScreenFrame gives for an area, without drawing.
ScreenFrame screenFrameFor (juce::Rectangle<float> area, const ScreenStyle&);
void drawBezel (juce::Graphics&, juce::Rectangle<float> area, const ScreenStyle&);
void drawGlass (juce::Graphics&, juce::Rectangle<float> glass, const ScreenStyle&);

// Scanlines ("KD_SCREEN_SCANLINES", default on), grain ("KD_SCREEN_NOISE",
// default off), vignette and glare over the glass; drawn after the frame and
// before the text.
void drawScanlinesAndNoise (juce::Graphics&, juce::Rectangle<float> glass, const ScreenStyle&);
void drawScanlines (juce::Graphics&, juce::Rectangle<float> area, const ScreenStyle&);

// The drifting static of a screen's boot animation: the grain tiled at the
// opacity, moving 120 px/s right and 90 px/s down.
void drawScreenStatic (juce::Graphics&, juce::Rectangle<float> area, float opacity, double timeSeconds);

void drawScreenTextRuns (juce::Graphics&, juce::Rectangle<float> clip, const std::vector<ScreenTextRun>& runs);
// One plain run in the UI font.
void drawScreenLabel (juce::Graphics&, juce::Rectangle<float> rect, const juce::String& text, float size,
                      juce::Justification justification, juce::Colour colour);
// One glowing bold mono run, centred.
void drawScreenText (juce::Graphics&, juce::Rectangle<float> rect, const juce::String& text, float size, juce::Colour colour);

// The corner radius a rectangle can take for the wanted radius.
float usableCornerRadius (juce::Rectangle<float> r, float wanted);
