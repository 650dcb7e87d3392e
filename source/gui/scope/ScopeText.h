#pragma once

#include <juce_graphics/juce_graphics.h>

// Texts and text measures of the scope's read-outs.

// 10 kHz and up "12.3 kHz"; 1 kHz and up "1.23 kHz"; 100 Hz and up "632 Hz";
// below "99.9 Hz".
juce::String formatCursorFrequency (float hz);

// The nearest equal-tempered note with its octave, and the offset in cents
// when it is not 0: "A4", "A4 +39 ct"; empty for 0 Hz or less.
juce::String formatNoteName (float hz);

// The width of the text laid out on one line in the font: the bounds of all
// its glyphs, trailing blanks included.
float measureTextWidth (const juce::Font& font, const juce::String& text);

// The leading integer of an environment variable, or the default when it is
// unset or empty; read anew at every call.
int readEnvInt (const char* name, int defaultValue);
