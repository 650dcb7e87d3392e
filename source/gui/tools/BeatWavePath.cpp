/*
 * Draws a row of damped bursts from a fixed point table, one per segment, with every odd segment
 * flipped in x and y. While the beat is active, each point's gain mixes amplitude toward 1 by
 * pulse and adds a small sinusoidal wobble driven by phase.
 */
#include "gui/tools/BeatWavePath.h"

#include <array>
#include <cmath>
#include <utility>

juce::Path buildBeatWavePath (juce::Rectangle<float> area, float amplitude, bool beatActive, float pulse, double phase, int cycles)
{
    // Each pair is an x fraction of the segment and a y in -1..1 of half the height; the flat ends
    // start and end at zero, so neighbouring segments join.
    static constexpr std::array<std::pair<float, float>, 15> burst { {
        { 0.0f, 0.0f }, { 0.08f, 0.0f }, { 0.12f, 0.30f }, { 0.17f, -0.38f }, { 0.22f, 0.62f }, { 0.27f, -0.70f }, { 0.32f, 1.00f },
        { 0.37f, -0.88f }, { 0.43f, 0.58f }, { 0.49f, -0.42f }, { 0.56f, 0.26f }, { 0.63f, -0.16f }, { 0.71f, 0.08f }, { 0.80f, 0.0f }, { 1.00f, 0.0f },
    } };

    // A cycles value below 1 still draws one segment.
    const int segments = std::max (cycles, 1);
    const float segmentWidth = area.getWidth() / (float) segments;
    const float halfHeight = area.getHeight() / 2.0f;
    juce::Path path;
    bool first = true;
    for (int i = 0; i < segments; ++i)
    {
        const bool mirrored = (i % 2) == 1;
        for (size_t j = 0; j < burst.size(); ++j)
        {
            const float xFraction = mirrored ? 1.0f - burst[j].first : burst[j].first;
            const float y = mirrored ? -burst[j].second : burst[j].second;
            float gain = amplitude;
            if (beatActive)
                gain = ((1.0f - amplitude) * pulse + amplitude)
                       * (1.0f + pulse * 0.1f * (float) std::sin (((double) j + 3.0 * i) * 1.7 + phase * juce::MathConstants<double>::twoPi));
            // Screen y grows downward, so positive table values are drawn above the centre line.
            const juce::Point<float> point (area.getX() + segmentWidth * ((float) i + xFraction), area.getCentreY() - halfHeight * gain * y);
            if (first)
                path.startNewSubPath (point);
            else
                path.lineTo (point);
            first = false;
        }
    }
    return path;
}
