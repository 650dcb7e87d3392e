/*
 * Builds typefaces from the embedded font bytes and picks one for a font by its family name. Each
 * named accessor makes its face once, through fromResource, and hands the same pointer back on
 * every later call. forFamily sends Windows and embedded family names to those accessors, choosing
 * the bold or the lighter face by the font's bold flag. A missing resource gives null all the way
 * through.
 */
#include "gui/foundation/EmbeddedTypefaces.h"

#include "gui/foundation/EmbeddedResources.h"

#include <initializer_list>

namespace EmbeddedTypefaces
{
juce::Typeface::Ptr fromResource (const char* resourceName)
{
    int size = 0;
    const auto* data = findEmbeddedResource (resourceName, size);
    // The size check also turns down an entry whose length is zero.
    if (data == nullptr || size <= 0)
        return nullptr;
    return juce::Typeface::createSystemTypefaceFor (data, (size_t) size);
}

juce::Typeface::Ptr spaceMonoRegular()
{
    // The static is set at the first call only, and a null result is kept as well, so a missing
    // resource is never looked up again.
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
    // A font made from an embedded typeface carries that face's name, which
    // on Windows includes its style ("Space Mono Bold"), so the embedded
    // families match by their start.
    const auto family = font.getTypefaceName();
    // With byStart a name matches as a prefix, for names that carry a style suffix; without it the
    // family must equal the name. For example, "Space Mono Bold" matches "Space Mono" by start.
    const auto isAny = [&family] (std::initializer_list<const char*> names, bool byStart)
    {
        for (auto* name : names)
            if (byStart ? family.startsWith (name) : family == name)
                return true;
        return false;
    };

    if (isAny ({ "Segoe UI" }, false) || isAny ({ "Space Grotesk" }, true))
        return font.isBold() ? spaceGroteskBold() : spaceGroteskMedium();
    if (isAny ({ "Space Mono" }, true))
        return font.isBold() ? spaceMonoBold() : spaceMonoRegular();
    // All handwritten families map to the single handwritten face, whatever the bold flag.
    if (isAny ({ "Only You", "Segoe Script", "Brush Script MT" }, false) || isAny ({ "Dancing Script" }, true))
        return handwritten();
    // Null sends the look-and-feel on to the framework's own lookup.
    return nullptr;
}
} // namespace EmbeddedTypefaces
