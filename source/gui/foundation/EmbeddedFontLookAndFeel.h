#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The framework finds the typeface for a font by family name through the
// default look-and-feel, whichever look-and-feel a component uses. While
// one of these lives (shared through juce::SharedResourcePointer by every
// CustomLookAndFeel) it is that default, and it answers the Windows and
// embedded families with the embedded faces (EmbeddedTypefaces::forFamily),
// so text renders the same on Linux and Windows. Everything else is the
// framework's version-4 look.
class EmbeddedFontLookAndFeel : public juce::LookAndFeel_V4
{
public:
    EmbeddedFontLookAndFeel();
    ~EmbeddedFontLookAndFeel() override;

    juce::Typeface::Ptr getTypefaceForFont (const juce::Font& font) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EmbeddedFontLookAndFeel)
};
