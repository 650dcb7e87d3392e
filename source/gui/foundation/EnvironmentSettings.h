#pragma once

#include <juce_core/juce_core.h>

// Readers of the environment variables that tune the editor's sizes, alphas,
// timings and debug drawing. They hold no state: every call reads the
// current process environment (platform::getEnvironmentText, wide text on
// Windows), so a changed variable takes effect at the next read. Message
// thread only.
//
// A missing or empty variable gives the default. Otherwise integers are the
// leading decimal integer of the text (leading blanks skipped, optional
// sign, saturating at the 32-bit range; no leading digits reads as 0, not
// the default) and floats the framework's decimal conversion (0 for text
// that does not begin like a number).

// The integer reading limited to lo..hi (a value below lo gives lo, else one
// above hi gives hi); the limits apply to the default too.
int envIntClamped (const char* name, int defaultValue, int lo, int hi);

// The integer reading, no limits.
int envInt (const char* name, int defaultValue);

// The floating-point reading.
float envFloat (const char* name, float defaultValue);

// True when the text (default "0"), read as an integer, is not 0: "2" and
// "-1" are on, "0", "yes" and an empty value are off.
bool envFlag (const char* name);

// The variable's text, or the default text when it does not exist.
juce::String envText (const char* name, const juce::String& defaultText);

// On only for the exact text "1" ("01", "1 " and "true" are off); the debug
// switches and the safe-UI switch read this way.
bool envFlagExact (const char* name);

// The leading decimal integer of a text as the integer readers take it.
int parseLeadingInt (const juce::String& text);
