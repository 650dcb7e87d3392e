#include "gui/foundation/EmbeddedTypefaces.h"

#include "gui/foundation/EmbeddedResources.h"

namespace EmbeddedTypefaces
{
juce::Typeface::Ptr fromResource (const char* resourceName)
{
    int size = 0;
    const auto* data = findEmbeddedResource (resourceName, size);
    if (data == nullptr || size <= 0)
        return nullptr;
    return juce::Typeface::createSystemTypefaceFor (data, (size_t) size);
}

juce::Typeface::Ptr spaceMonoRegular()
{
    static const auto typeface = fromResource ("SpaceMonoRegular_ttf");
    return typeface;
}

juce::Typeface::Ptr spaceMonoBold()
{
    static const auto typeface = fromResource ("SpaceMonoBold_ttf");
    return typeface;
}

juce::Typeface::Ptr spaceGroteskBold()
{
    static const auto typeface = fromResource ("SpaceGroteskBold_ttf");
    return typeface;
}

juce::Typeface::Ptr spaceGroteskMedium()
{
    static const auto typeface = fromResource ("SpaceGroteskMedium_ttf");
    return typeface;
}

juce::Typeface::Ptr handwritten()
{
    static const auto typeface = fromResource ("Only_You_Handwritten_Free_Font_otf");
    return typeface;
}

juce::Typeface::Ptr forFamily (const juce::Font& font)
{
    static const juce::StringArray uiFamilies { "Segoe UI", "Space Grotesk" };
    static const juce::StringArray monoFamilies { "Space Mono" };
    static const juce::StringArray handwrittenFamilies { "Only You", "Segoe Script", "Brush Script MT", "Dancing Script" };

    const auto family = font.getTypefaceName();
    if (uiFamilies.contains (family))
        return font.isBold() ? spaceGroteskBold() : spaceGroteskMedium();
    if (monoFamilies.contains (family))
        return font.isBold() ? spaceMonoBold() : spaceMonoRegular();
    if (handwrittenFamilies.contains (family))
        return handwritten();
    return nullptr;
}
} // namespace EmbeddedTypefaces
