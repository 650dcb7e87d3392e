#pragma once

#include <juce_graphics/juce_graphics.h>

// The header's brand assets: the title and signature fonts and the logo,
// made from the embedded resources on first use and kept for the life of the
// process. Message thread only.

// Space Grotesk Bold at size x 1.13 (the bold UI font when it is missing),
// horizontal scale 0.9, extra kerning 0.012.
juce::Font loadHeaderTitleFont (float size);
// The embedded handwritten face at height size, or the fallback.
juce::Font loadSignatureFont (float size);
// The first installed of "Only You", "Segoe Script" and "Brush Script MT",
// else the default font, at height size.
juce::Font makeSignatureFallbackFont (float size);
// The logo shared by every header: the first usable candidate resource, keyed
// out when it is opaque, or the drawn placeholder.
juce::Image loadLogoImage();
// Candidates tried in order by loadLogoImage; exposed so tests can try the
// same choice on their own bytes.
juce::Image chooseLogoImage (const juce::Array<juce::MemoryBlock>& candidates);
// A copy in ARGB whose light and grey pixels become transparent while dark
// and saturated ones stay.
juce::Image keyOutBackground (const juce::Image& image);
// True when the image has no alpha channel or no pixel of the 7 px grid has
// alpha below 250.
bool looksOpaque (const juce::Image& image);
// A 64 x 64 teal rounded square with "KD".
juce::Image makePlaceholderLogo();
