/*
 * Checks the font factories and the mapping that lets fonts naming Windows or embedded families
 * draw with faces bundled in the program. A parameterised table builds each font and compares its
 * height, horizontal scale, kerning and weight, the family it requests and the name of the
 * typeface that actually resolves. Separate tests check three more things. The mono factory reuses
 * one typeface per weight. EmbeddedTypefaces::forFamily maps a table of family and style pairs and
 * rejects other names. The mapping exists only while at least one CustomLookAndFeel is alive.
 */
#include "gui/foundation/CustomLookAndFeel.h"
#include "gui/foundation/EmbeddedTypefaces.h"
#include "gui/foundation/UiFonts.h"
#include "gui/support/GuiTestSupport.h"

#include <gtest/gtest.h>

namespace uifontstest
{
namespace
{
// One font to build and what it must report; make is a factory, so each run builds a fresh font.
struct FontCase
{
    const char* label;
    std::function<juce::Font()> make;
    float height, horizontalScale, kerning;
    bool bold;
    const char* family; // the family the font asks for
    const char* face;   // the family of the typeface that draws it
};

// Lets googletest print a parameter as its label instead of a byte dump.
void PrintTo (const FontCase& c, std::ostream* os) { *os << c.label; }

class FontMakers : public ::testing::TestWithParam<FontCase>
{
protected:
    // It has to live for the whole test, because the face column is only right while a
    // look-and-feel exists.
    CustomLookAndFeel lookAndFeel; // maps the Windows families to the embedded faces
};

TEST_P (FontMakers, MetricsAndFace)
{
    const auto& c = GetParam();
    const auto font = c.make();
    // Heights get a tolerance because the factories scale the requested size by 1.13: 10 gives
    // 11.3, 12.6 gives 14.238 and 11.6 gives 13.108.
    EXPECT_NEAR (font.getHeight(), c.height, 1.0e-4f);
    EXPECT_FLOAT_EQ (font.getHorizontalScale(), c.horizontalScale);
    EXPECT_FLOAT_EQ (font.getExtraKerningFactor(), c.kerning);
    EXPECT_EQ (font.isBold(), c.bold);
    EXPECT_EQ (font.getTypefaceName(), c.family);
    // ASSERT stops the test before a null typeface would be dereferenced below.
    ASSERT_NE (font.getTypefacePtr(), nullptr);
    EXPECT_EQ (font.getTypefacePtr()->getName(), c.face);
}

// UI fonts are narrowed to a horizontal scale of 0.98 while mono fonts stay at 1.0. The section
// title and badge add a kerning factor of 0.04. Fonts built directly keep their height of 20
// unscaled. The trailing lambda names each case after its label.
INSTANTIATE_TEST_SUITE_P (Table, FontMakers, ::testing::Values (
    FontCase { "uiPlain", [] { return makeUiFont (10.0f, juce::Font::plain); }, 11.3f, 0.98f, 0.0f, false, "Segoe UI", "Space Grotesk" },
    FontCase { "uiBold", [] { return makeUiFont (12.6f, juce::Font::bold); }, 14.238f, 0.98f, 0.0f, true, "Segoe UI", "Space Grotesk" },
    FontCase { "sectionTitle", [] { return makeSectionTitleFont(); }, 15.368f, 0.98f, 0.04f, true, "Segoe UI", "Space Grotesk" },
    FontCase { "badge", [] { return makeBadgeFont(); }, 11.752f, 0.98f, 0.04f, true, "Segoe UI", "Space Grotesk" },
    FontCase { "monoBold", [] { return makeMonoFont (11.6f, true); }, 13.108f, 1.0f, 0.0f, true, "Space Mono", "Space Mono" },
    FontCase { "monoRegular", [] { return makeMonoFont (10.0f, false); }, 11.3f, 1.0f, 0.0f, false, "Space Mono", "Space Mono" },
    FontCase { "handwritten", [] { return juce::Font ("Only You", 20.0f, juce::Font::plain); }, 20.0f, 1.0f, 0.0f, false, "Only You", "Dancing Script" },
    FontCase { "titleFace", [] { return juce::Font (EmbeddedTypefaces::spaceGroteskBold()).withHeight (20.0f); }, 20.0f, 1.0f, 0.0f, true, "Space Grotesk", "Space Grotesk" }),
    [] (const auto& row) { return std::string (row.param.label); });

TEST (UiFonts, MonoFontKeepsOneTypefacePerWeight)
{
    const auto bold = makeMonoFont (11.6f, true).getTypefacePtr();
    // The same pointer at two sizes shows the factory hands out one shared typeface per weight
    // instead of loading one per call.
    EXPECT_EQ (bold, makeMonoFont (20.0f, true).getTypefacePtr());
    EXPECT_EQ (bold, EmbeddedTypefaces::spaceMonoBold());
    EXPECT_NE (bold, makeMonoFont (11.6f, false).getTypefacePtr());
    EXPECT_EQ (makeMonoFont (11.6f, false).getTypefacePtr(), EmbeddedTypefaces::spaceMonoRegular());
    EXPECT_EQ (EmbeddedTypefaces::spaceMonoBold()->getStyle(), "Bold");
}

struct FamilyCase
{
    const char* family;
    int style;
    // A factory rather than a value, called inside the loop so the embedded face is fetched when
    // its row is checked.
    std::function<juce::Typeface::Ptr()> expected;
};

TEST (EmbeddedTypefaces, WindowsAndEmbeddedFamiliesMapToEmbeddedFaces)
{
    const FamilyCase table[] {
        { "Segoe UI", juce::Font::plain, EmbeddedTypefaces::spaceGroteskMedium },
        { "Segoe UI", juce::Font::bold, EmbeddedTypefaces::spaceGroteskBold },
        { "Space Grotesk", juce::Font::bold, EmbeddedTypefaces::spaceGroteskBold },
        { "Space Mono", juce::Font::plain, EmbeddedTypefaces::spaceMonoRegular },
        { "Space Mono", juce::Font::bold, EmbeddedTypefaces::spaceMonoBold },
        { "Only You", juce::Font::plain, EmbeddedTypefaces::handwritten },
        { "Segoe Script", juce::Font::plain, EmbeddedTypefaces::handwritten },
        { "Brush Script MT", juce::Font::bold, EmbeddedTypefaces::handwritten },
        { "Space Mono Bold", juce::Font::bold, EmbeddedTypefaces::spaceMonoBold }, // a Windows face name
    };
    for (const auto& c : table)
    {
        const auto expected = c.expected();
        // If the expected face were null, the equality below could pass against a null result, so
        // a null here is ruled out first.
        ASSERT_NE (expected, nullptr) << c.family;
        EXPECT_EQ (EmbeddedTypefaces::forFamily (juce::Font (c.family, 12.0f, c.style)), expected) << c.family << " style " << c.style;
    }

    // Names that merely begin with a mapped family name still map to nothing, so matching is not
    // by prefix.
    for (const auto* other : { "DejaVu Sans", "Segoe UI Emoji", "Space" })
        EXPECT_EQ (EmbeddedTypefaces::forFamily (juce::Font (other, 12.0f, 0)), nullptr) << other;
    // An unknown resource name yields null rather than a substitute face.
    EXPECT_EQ (EmbeddedTypefaces::fromResource ("NoSuchFont_ttf"), nullptr);
}

TEST (EmbeddedTypefaces, MappingHoldsOnlyWhileALookAndFeelLives)
{
    // Building the font on each call makes it resolve its typeface against whatever mapping is in
    // force at that moment.
    const auto face = [] { return juce::Font ("Segoe UI", 12.0f, juce::Font::bold).getTypefacePtr(); };
    {
        CustomLookAndFeel first;
        {
            CustomLookAndFeel second;
            EXPECT_EQ (face(), EmbeddedTypefaces::spaceGroteskBold());
        }
        // One editor closing leaves the mapping in place for another.
        EXPECT_EQ (face(), EmbeddedTypefaces::spaceGroteskBold());
    }
    // Once the last look-and-feel is destroyed, the Windows family no longer resolves to the
    // embedded bold face.
    EXPECT_NE (face(), EmbeddedTypefaces::spaceGroteskBold());
}
} // namespace
} // namespace uifontstest
