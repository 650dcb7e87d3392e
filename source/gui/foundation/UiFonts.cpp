/*
 * Builds the editor's fonts from a nominal size scaled by heightPerSize, so size 10 gives a height
 * of 11.3. The title and badge fonts are bold UI fonts with extra kerning.
 */
#include "gui/foundation/UiFonts.h"

#include "gui/foundation/EmbeddedTypefaces.h"

namespace
{
constexpr float heightPerSize = 1.13f;
}

juce::Font makeUiFont (float size, int styleFlags)
{
    return juce::Font ("Segoe UI", size * heightPerSize, styleFlags).withHorizontalScale (0.98f);
}

juce::Font makeMonoFont (float size, bool bold)
{
    const auto height = size * heightPerSize;
    // A null embedded typeface falls through to the default sans-serif face.
    if (auto typeface = bold ? EmbeddedTypefaces::spaceMonoBold() : EmbeddedTypefaces::spaceMonoRegular())
        return juce::Font (typeface).withHeight (height);

    return juce::Font (juce::Font::getDefaultSansSerifFontName(), height, bold ? juce::Font::bold : juce::Font::plain);
}

juce::Font makeSectionTitleFont()
{
    return makeUiFont (13.6f, juce::Font::bold).withExtraKerningFactor (0.04f);
}

juce::Font makeBadgeFont()
{
    return makeUiFont (10.4f, juce::Font::bold).withExtraKerningFactor (0.04f);
}
