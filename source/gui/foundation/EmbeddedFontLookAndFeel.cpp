/*
 * Makes itself the process's default look-and-feel while it lives, so every family lookup comes
 * here, and answers it with an embedded face when the family has one, else with the version-4
 * lookup.
 */
#include "gui/foundation/EmbeddedFontLookAndFeel.h"

#include "gui/foundation/EmbeddedTypefaces.h"

EmbeddedFontLookAndFeel::EmbeddedFontLookAndFeel()
{
    juce::LookAndFeel::setDefaultLookAndFeel (this);
    // Faces looked up before now may be fallbacks for a missing family.
    juce::Typeface::clearTypefaceCache();
}

EmbeddedFontLookAndFeel::~EmbeddedFontLookAndFeel()
{
    // The default is reset only while it is still this object, so a default set elsewhere since
    // then is kept.
    if (&juce::LookAndFeel::getDefaultLookAndFeel() == this)
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    juce::Typeface::clearTypefaceCache();
}

juce::Typeface::Ptr EmbeddedFontLookAndFeel::getTypefaceForFont (const juce::Font& font)
{
    if (auto embedded = EmbeddedTypefaces::forFamily (font))
        return embedded;
    return juce::LookAndFeel_V4::getTypefaceForFont (font);
}
