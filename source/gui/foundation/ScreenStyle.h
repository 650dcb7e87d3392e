#pragma once

#include <juce_graphics/juce_graphics.h>

// The look of one retro read-out screen: bezel, glass, overlays and the
// text sizes and colours its owner uses.
struct ScreenStyle
{
    float cornerRadius = 9.0f;       // bezel; the glass uses cornerRadius - 2
    float bezelPadding = 7.0f;       // content = glass inset by bezelPadding + 2
    float largeTextSize = 15.5f;
    float textSize = 10.5f;
    float smallTextSize = 9.0f;
    float lineGap = 2.0f;
    juce::Colour screenTop { 0xff0a1012 };
    juce::Colour screenBottom { 0xff060a0c };
    juce::Colour bezelLight { 0xffd2d6da };
    juce::Colour bezelDark { 0xffc0c4c8 };
    juce::Colour phosphor { 0xff46d6ca };
    juce::Colour phosphorDim { 0xa846d6ca };
    float scanlineAlpha = 0.026f;
    int scanlineSpacing = 4;         // at least 2 is used
    float noiseAlpha = 0.018f;
    float glareAlpha = 0.045f;       // 0.001 or less: no glare
    float glareHeight = 0.2f;        // fraction of the screen height
    float vignetteAlpha = 0.12f;
};

// One piece of screen text for drawScreenTextRuns.
struct ScreenTextRun
{
    juce::Rectangle<float> rect;
    juce::String text;
    float size = 10.0f;
    juce::Justification justification = juce::Justification::centred;
    juce::Colour colour = juce::Colours::white;
    bool glow = false;
    bool bold = false;
    bool mono = false;
    float kerning = 0.0f;            // extra kerning factor, 0 for none
};
