/*
 * Checks the embedded resource table. Each name must return exactly the bytes of its file under
 * the test resource directory. Listing by index must yield seven distinct names, with null outside
 * that range. Empty, near-miss, differently cased, padded, colliding or null names must return
 * null and set the size to 0.
 */
#include "gui/foundation/EmbeddedResources.h"

#include <juce_core/juce_core.h>
#include <gtest/gtest.h>

#include <cstring>

namespace embeddedresourcestest
{
namespace
{
struct ResourceCase
{
    const char* name;
    const char* file; // under resources/
};

void PrintTo (const ResourceCase& c, std::ostream* os) { *os << c.name; }

class EmbeddedResourceLookup : public ::testing::TestWithParam<ResourceCase> {};

TEST_P (EmbeddedResourceLookup, FindsTheFileBytesByName)
{
    const auto& c = GetParam();
    juce::MemoryBlock expected;
    ASSERT_TRUE (juce::File (KD_TEST_RESOURCE_DIR).getChildFile (c.file).loadFileAsData (expected));

    // Starts at -1 so a lookup that leaves size untouched fails the size check.
    int size = -1;
    const auto* data = findEmbeddedResource (c.name, size);
    ASSERT_NE (data, nullptr);
    // Sizes are compared first so memcmp never reads past either buffer.
    ASSERT_EQ ((size_t) size, expected.getSize());
    EXPECT_EQ (std::memcmp (data, expected.getData(), expected.getSize()), 0);
}

INSTANTIATE_TEST_SUITE_P (Table, EmbeddedResourceLookup, ::testing::Values (
    ResourceCase { "QHV_color_symbol_png", "images/QHV_color_symbol.png" },
    ResourceCase { "QHV_cat_headphones_png", "images/QHV_cat_headphones.png" },
    ResourceCase { "Only_You_Handwritten_Free_Font_otf", "fonts/DancingScript-Regular.otf" },
    ResourceCase { "SpaceGroteskMedium_ttf", "fonts/SpaceGrotesk-Medium.ttf" },
    ResourceCase { "SpaceGroteskBold_ttf", "fonts/SpaceGrotesk-Bold.ttf" },
    ResourceCase { "SpaceMonoRegular_ttf", "fonts/SpaceMono-Regular.ttf" },
    ResourceCase { "SpaceMonoBold_ttf", "fonts/SpaceMono-Bold.ttf" }),
    [] (const auto& row) { return std::string (row.param.name); });

TEST (EmbeddedResources, TableListsEveryResourceOnce)
{
    juce::StringArray names;
    for (int i = 0; i < getNumEmbeddedResources(); ++i)
        names.addIfNotAlreadyThere (getEmbeddedResourceName (i));
    EXPECT_EQ (names.size(), 7);
    EXPECT_EQ (getEmbeddedResourceName (7), nullptr);
    EXPECT_EQ (getEmbeddedResourceName (-1), nullptr);
}

TEST (EmbeddedResources, UnknownNamesFindNothing)
{
    // "SpaceMonoBold_tuG" has the same 31-based hash as "SpaceMonoBold_ttf"
    // ('u' is 't' + 1 and 'G' is 'f' - 31): a lookup by hash alone would
    // hand out the font's bytes for it.
    const char* unknown[] { "", "SpaceMonoBold", "spacemonobold_ttf", "SpaceMono-Bold.ttf",
                            "SpaceMonoBold_ttf ", "SpaceMonoBold_tuG", "BinaryData" };
    for (const auto* name : unknown)
    {
        // 123 so the test sees a failed lookup reset the size to 0.
        int size = 123;
        EXPECT_EQ (findEmbeddedResource (name, size), nullptr) << '"' << name << '"';
        EXPECT_EQ (size, 0) << '"' << name << '"';
    }

    int size = 123;
    // A null name must fail the same way, without dereferencing it.
    EXPECT_EQ (findEmbeddedResource (nullptr, size), nullptr);
    EXPECT_EQ (size, 0);
}
} // namespace
} // namespace embeddedresourcestest
