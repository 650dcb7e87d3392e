#pragma once

#include <juce_graphics/juce_graphics.h>

// The fixed colours every part of the editor shares (cards, header, meters,
// rockers, scope, panels), 32-bit ARGB.
struct ThemeColours
{
    static inline const juce::Colour nearBlack { 0xff121416 };
    static inline const juce::Colour midGrey { 0xff787a7e };
    static inline const juce::Colour orange { 0xfff08530 };
    static inline const juce::Colour darkGrey { 0xff505255 };
    static inline const juce::Colour lightGrey { 0xffc0c2c5 };
    static inline const juce::Colour offWhite { 0xfff0f1f2 };
    static inline const juce::Colour ink { 0xff181a1c };
    static inline const juce::Colour charcoal { 0xff1c1e20 };
    static inline const juce::Colour teal { 0xff00a896 };
    static inline const juce::Colour grey { 0xff808285 };
    static inline const juce::Colour panel { 0xffe2e4e6 };
    static inline const juce::Colour graphite { 0xff282a2c };
};
