#include "gui/foundation/CustomLookAndFeel.h"
#include "gui/foundation/UiFonts.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <gtest/gtest.h>

#include <functional>

namespace embeddedfontsrendertest
{
// The editor's fonts render glyphs in the embedded faces on every platform:
// this file also runs on Windows (kd_platform_tests under wine), where
// "Segoe UI" exists and must still be drawn in the embedded face.
namespace
{
struct FontCase
{
    const char* label;
    std::function<juce::Font()> make;
    const char* face;
};

void PrintTo (const FontCase& c, std::ostream* os) { *os << c.label; }

class EmbeddedFontsRender : public ::testing::TestWithParam<FontCase>
{
protected:
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    CustomLookAndFeel lookAndFeel; // maps the Windows families to the embedded faces
};

TEST_P (EmbeddedFontsRender, GlyphsInTheEmbeddedFace)
{
    const auto& c = GetParam();
    const auto font = c.make();
    ASSERT_NE (font.getTypefacePtr(), nullptr);
    // Windows names a face made from font data with its style ("Space Mono Bold").
    EXPECT_TRUE (font.getTypefacePtr()->getName().startsWith (c.face)) << font.getTypefacePtr()->getName();

    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, "KestrelDune -12.5 dB", 0.0f, 20.0f);
    const auto bounds = glyphs.getBoundingBox (0, -1, true);
    EXPECT_GT (bounds.getWidth(), font.getHeight() * 4.0f);
    EXPECT_GT (bounds.getHeight(), font.getHeight() * 0.5f);

    // Drawn, the glyphs cover a good share of their box.
    juce::Image image (juce::Image::ARGB, 400, 60, true);
    {
        juce::Graphics g (image);
        g.setColour (juce::Colours::black);
        glyphs.draw (g);
    }
    const auto box = bounds.getSmallestIntegerContainer().getIntersection (image.getBounds());
    int inked = 0;
    for (int y = box.getY(); y < box.getBottom(); ++y)
        for (int x = box.getX(); x < box.getRight(); ++x)
            inked += image.getPixelAt (x, y).getAlpha() > 100 ? 1 : 0;
    EXPECT_GT (inked, box.getWidth() * box.getHeight() / 10);
}

INSTANTIATE_TEST_SUITE_P (Table, EmbeddedFontsRender, ::testing::Values (
    FontCase { "uiPlain", [] { return makeUiFont (10.0f, juce::Font::plain); }, "Space Grotesk" },
    FontCase { "uiBold", [] { return makeUiFont (12.6f, juce::Font::bold); }, "Space Grotesk" },
    FontCase { "sectionTitle", [] { return makeSectionTitleFont(); }, "Space Grotesk" },
    FontCase { "badge", [] { return makeBadgeFont(); }, "Space Grotesk" },
    FontCase { "monoBold", [] { return makeMonoFont (11.6f, true); }, "Space Mono" },
    FontCase { "monoRegular", [] { return makeMonoFont (10.0f, false); }, "Space Mono" },
    FontCase { "handwritten", [] { return juce::Font ("Only You", 20.0f, juce::Font::plain); }, "Dancing Script" },
    FontCase { "segoeScript", [] { return juce::Font ("Segoe Script", 20.0f, juce::Font::plain); }, "Dancing Script" }),
    [] (const auto& row) { return std::string (row.param.label); });
} // namespace
} // namespace embeddedfontsrendertest
