/*
 * Checks buildEditorLayout's fixed section table and how it clamps small areas, then
 * fitScaleForDisplay over several display sizes and insets, and clampHostScale's limits.
 */
#include "gui/editor/EditorLayout.h"
#include "gui/editor/EditorScale.h"

#include <gtest/gtest.h>

namespace editorlayouttest
{
namespace
{
TEST (EditorLayout, TheEditorsAreaGivesTheFixedTable)
{
    // The area starts at x 26, but the layout returns content at the origin, so only its width and
    // height matter.
    const auto layout = buildEditorLayout ({ 26, 0, 788, 1140 });

    EXPECT_EQ (layout.content, juce::Rectangle<int> (0, 0, 788, 1140)) << "only the size of the area counts";
    EXPECT_EQ (layout.sectionsArea, juce::Rectangle<int> (14, 478, 568, 648));

    // Editor coordinates: the table shifted 26 px right, past the left cheek.
    const std::vector<std::pair<juce::String, juce::Rectangle<int>>> expected {
        { "header", { 40, 14, 760, 190 } },  { "scope", { 40, 216, 568, 250 } },  { "meterStrip", { 630, 211, 160, 915 } },
        { "input", { 40, 478, 278, 153 } },  { "clean", { 330, 478, 278, 153 } }, { "micPre", { 40, 643, 278, 153 } },
        { "eq", { 330, 643, 278, 153 } },    { "deEsser", { 40, 808, 278, 153 } }, { "dynamics", { 330, 808, 278, 153 } },
        { "tape", { 40, 973, 278, 153 } },   { "output", { 330, 973, 278, 153 } },
    };

    ASSERT_EQ (layout.namedRects.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ (layout.namedRects[i].first, expected[i].first);
        // Layout rects are content-relative; shifting 26 px right gives editor coordinates, e.g.
        // input at x 14 becomes 40.
        EXPECT_EQ (layout.namedRects[i].second.translated (26, 0), expected[i].second) << expected[i].first;
    }
    // output is expected to be the last entry of namedRects.
    EXPECT_EQ (layout.output, layout.namedRects.back().second);
}

TEST (EditorLayout, SmallAreasKeepTheMinimumRowAndNoNegativeHeights)
{
    // A 20 × 300 area is too small for the table, so the header collapses to zero width and the
    // sections area to zero height.
    const auto layout = buildEditorLayout ({ 0, 0, 20, 300 });

    EXPECT_EQ (layout.header.getWidth(), 0);
    EXPECT_EQ (layout.sectionsArea.getHeight(), 0);
    EXPECT_EQ (layout.meterStrip.getHeight(), 75);
    EXPECT_EQ (layout.input.getHeight(), 96) << "rows never shrink below 96 px";
    // The second row starts one minimum row plus a 12 px gap below 478, which is 586; the full
    // table uses the same gap, with 478 + 153 + 12 = 643.
    EXPECT_EQ (layout.micPre.getY(), 478 + 96 + 12);
}

struct ScaleCase
{
    const char* name;
    juce::Rectangle<int> userArea;
    juce::BorderSize<int> insets;
    float expected;
};

// Prints the case name in failure messages.
void PrintTo (const ScaleCase& c, std::ostream* os) { *os << c.name; }

class EditorScaleFit : public testing::TestWithParam<ScaleCase> {};

TEST_P (EditorScaleFit, FitsTheCanvasToTheDisplay)
{
    const auto& c = GetParam();
    EXPECT_NEAR (fitScaleForDisplay (c.userArea, c.insets), c.expected, 1.0e-4f);
}

INSTANTIATE_TEST_SUITE_P (
    Displays, EditorScaleFit,
    testing::Values (ScaleCase { "fullHdHeightLimits", { 0, 0, 1920, 1080 }, {}, (1080.0f - 112.0f) / 1140.0f },
                     ScaleCase { "insetsCount", { 0, 0, 1920, 1080 }, { 40, 0, 40, 0 }, (1080.0f - 192.0f) / 1140.0f },
                     ScaleCase { "narrowWidthLimits", { 0, 0, 800, 1400 }, {}, (800.0f - 48.0f) / 840.0f },
                     ScaleCase { "tinyClampsTo065", { 0, 0, 320, 240 }, {}, 0.65f },
                     ScaleCase { "emptyClampsTo065", { 0, 0, 0, 0 }, {}, 0.65f },
                     ScaleCase { "largeIsOne", { 0, 0, 3840, 2160 }, {}, 1.0f },
                     ScaleCase { "above0985SnapsToOne", { 0, 0, 1920, 1240 }, {}, 1.0f },
                     ScaleCase { "justBelowSnapStays", { 0, 0, 1920, 1230 }, {}, (1230.0f - 112.0f) / 1140.0f }),
    [] (const testing::TestParamInfo<ScaleCase>& p) { return std::string (p.param.name); });

TEST (EditorScaleFit, HostScaleIsAtLeastATenth)
{
    EXPECT_FLOAT_EQ (clampHostScale (0.05f), 0.1f);
    EXPECT_FLOAT_EQ (clampHostScale (1.5f), 1.5f);
    // NaN does not clamp to 0.1; it falls back to 1.
    EXPECT_FLOAT_EQ (clampHostScale (std::numeric_limits<float>::quiet_NaN()), 1.0f);
}
} // namespace
} // namespace editorlayouttest
