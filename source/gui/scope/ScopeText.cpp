/*
 * Turns cursor values into read-out text: a frequency in Hz or kHz with fewer decimals as it
 * grows, or the nearest note with its cent offset; also measures a text's laid-out width and
 * passes readEnvInt straight to envInt.
 */
#include "gui/scope/ScopeText.h"

#include "gui/foundation/EnvironmentSettings.h"

#include <cmath>

juce::String formatCursorFrequency (float hz)
{
    if (hz >= 10000.0f)
        return juce::String (hz / 1000.0f, 1) + " kHz";
    if (hz >= 1000.0f)
        return juce::String (hz / 1000.0f, 2) + " kHz";
    if (hz >= 100.0f)
        return juce::String (juce::roundToInt (hz)) + " Hz";
    return juce::String (hz, 1) + " Hz";
}

juce::String formatNoteName (float hz)
{
    if (hz <= 0.0f)
        return {};

    static const char* const names[] { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    // The note number puts 440 Hz at 69, with 12 per octave: 880 Hz gives 81, index 81 % 12 = 9
    // "A", octave 81 / 12 - 1 = 5, so "A5".
    const auto n = 12.0 * std::log2 ((double) hz / 440.0) + 69.0;
    const auto k = (int) std::lround (n);
    // k is the nearest note, so the cents stay within -50..+50.
    const auto cents = (int) std::lround ((n - k) * 100.0);
    auto text = juce::String (names[((k % 12) + 12) % 12]) + juce::String (k / 12 - 1);
    if (cents != 0)
        text << (cents > 0 ? " +" : " -") << std::abs (cents) << " ct";
    return text;
}

float measureTextWidth (const juce::Font& font, const juce::String& text)
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, text, 0.0f, 0.0f);
    return glyphs.getBoundingBox (0, -1, true).getWidth();
}

int readEnvInt (const char* name, int defaultValue) { return envInt (name, defaultValue); }
