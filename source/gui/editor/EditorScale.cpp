/*
 * Derives the editor's scale factor, either fitted to a display's free area or taken from a number
 * the host sends.
 */
#include "gui/editor/EditorScale.h"

#include <cmath>

float fitScaleForDisplay (juce::Rectangle<int> userArea, juce::BorderSize<int> insets)
{
    static constexpr int frameHeight = 112;
    static constexpr int frameWidth = 48;
    static constexpr float canvasWidth = 840.0f;
    static constexpr float canvasHeight = 1140.0f;

    const auto ah = userArea.getHeight() - insets.getTop() - insets.getBottom() - frameHeight;
    const auto aw = userArea.getWidth() - insets.getLeft() - insets.getRight() - frameWidth;
    // The smaller of the height and width ratios is used, so the canvas fits both ways; flooring
    // at 1 keeps the ratio positive on tiny areas. Example: a 1080-high area with no insets gives
    // (1080 - 112) / 1140 ≈ 0.849.
    auto s = juce::jmin ((float) juce::jmax (ah, 1) / canvasHeight, (float) juce::jmax (aw, 1) / canvasWidth);

    // Values below 0.65 are raised to it, and values above 1 are cut to 1.
    s = s < 0.65f ? 0.65f : juce::jmin (s, 1.0f);
    return s > 0.985f ? 1.0f : s;
}

float clampHostScale (float newScale)
{
    // A host that sends no usable number leaves the editor unscaled.
    if (! std::isfinite (newScale))
        return 1.0f;
    // Finite values below 0.1, including zero and negatives, become 0.1.
    return juce::jmax (newScale, 0.1f);
}
