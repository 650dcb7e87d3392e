#pragma once

#include <juce_graphics/juce_graphics.h>

// The editor's colours and two sizes, handed to the look-and-feel once. A
// default-constructed record has every colour fully transparent and the
// sizes at their values; makeDefaultThemePalette() fills the colours.
struct ThemePalette
{
    juce::Colour controlFace;           // light text buttons and combo boxes
    juce::Colour toggleOffFill;         // toggle box when off
    juce::Colour outline;               // light buttons, combo boxes, menus, separators
    juce::Colour text;                  // main text; source of the look-and-feel's text colour ids
    juce::Colour textDim;               // disabled value text, toggle labels when off
    juce::Colour accent;                // teal accent
    juce::Colour accentWarm;            // orange accent
    juce::Colour knobFaceLight;
    juce::Colour knobFaceShade;
    juce::Colour knobFaceLightDisabled;
    juce::Colour knobFaceShadeDisabled;
    juce::Colour knobRimLight;
    juce::Colour knobRimDark;
    juce::Colour knobEdge;
    juce::Colour knobPointer;
    juce::Colour menuTop;
    juce::Colour menuBottom;
    float buttonFontSize = 12.0f;       // toggle labels; cap of the text-button font size
    float buttonCornerRadius = 6.0f;    // cap of a text button's corner radius
};

ThemePalette makeDefaultThemePalette();
