/*
 * Builds the default palette in one call. Faces, outline, text and both accents come from the
 * shared named colours, while the knob and menu shades are fixed ARGB values set only here. The
 * two size fields keep their declared defaults.
 */
#include "gui/foundation/ThemePalette.h"

#include "gui/foundation/ThemeColours.h"

ThemePalette makeDefaultThemePalette()
{
    ThemePalette p;
    p.controlFace = ThemeColours::panel;
    p.toggleOffFill = ThemeColours::lightGrey;
    p.outline = ThemeColours::graphite;
    p.text = ThemeColours::ink;
    p.textDim = ThemeColours::darkGrey;
    p.accent = ThemeColours::teal;
    p.accentWarm = ThemeColours::orange;
    p.knobFaceLight = juce::Colour (0xfff5f6f8);
    p.knobFaceShade = juce::Colour (0xffaeb3ba);
    // The disabled face pair is closer in brightness than the enabled pair, which flattens the
    // knob's shading when it is disabled.
    p.knobFaceLightDisabled = juce::Colour (0xffe6e8eb);
    p.knobFaceShadeDisabled = juce::Colour (0xffbec2c8);
    p.knobRimLight = juce::Colour (0xff9ca1a9);
    p.knobRimDark = juce::Colour (0xff6a6f77);
    p.knobEdge = juce::Colour (0xff7a7f87);
    p.knobPointer = juce::Colour (0xff1b1d20);
    p.menuTop = juce::Colour (0xffe6e8ea);
    p.menuBottom = juce::Colour (0xffe3e5e7);
    return p;
}
