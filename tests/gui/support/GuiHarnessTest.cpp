#include "gui/foundation/CustomLookAndFeel.h"
#include "gui/foundation/GuiClock.h"
#include "gui/support/GuiTestSupport.h"

#include <gtest/gtest.h>

namespace guiharnesstest
{
namespace
{
TEST (GuiHarness, EditorBuildsOnTheProcessorAndPaints)
{
    guitest::GuiFixture fixture;
    std::unique_ptr<juce::AudioProcessorEditor> editor (fixture.processor.createEditor());
    ASSERT_NE (editor, nullptr);
    EXPECT_NE (dynamic_cast<CustomLookAndFeel*> (&editor->getLookAndFeel()), nullptr);
    guitest::pumpMessages (50);

    const auto image = guitest::snapshot (*editor);
    guitest::saveSnapshot (image, "editor");
    ASSERT_EQ (image.getWidth(), editor->getWidth());
    const auto stats = guitest::measureRegion (image, image.getBounds());
    EXPECT_EQ (stats.mean.getAlpha(), 255) << "the editor paints its whole area";
    EXPECT_GT (guitest::colourDistance (stats.darkest, stats.lightest), 64) << "something is drawn on the background";

    const auto doubled = guitest::snapshot (*editor, 2.0f);
    EXPECT_EQ (doubled.getWidth(), 2 * editor->getWidth());
}

TEST (GuiHarness, ManualClockDrivesGuiClock)
{
    const auto before = GuiClock::nowMs();
    {
        guitest::ManualClock clock (5000.0);
        EXPECT_DOUBLE_EQ (GuiClock::nowMs(), 5000.0);
        clock.advanceMs (33.0);
        EXPECT_DOUBLE_EQ (GuiClock::nowSeconds(), 5.033);
        {
            guitest::ManualClock inner (10.0);
            EXPECT_DOUBLE_EQ (GuiClock::nowMs(), 10.0);
        }
        EXPECT_DOUBLE_EQ (GuiClock::nowMs(), 5033.0);
    }
    EXPECT_GE (GuiClock::nowMs(), before);
}

TEST (GuiHarness, ClickReachesTheComponentsHandlersWithItsPosition)
{
    struct Recorder : juce::Component
    {
        juce::StringArray calls;
        void mouseDown (const juce::MouseEvent& e) override { calls.add ("down " + e.position.toString() + (e.mods.isLeftButtonDown() ? " left" : "")); }
        void mouseUp (const juce::MouseEvent& e) override { calls.add ("up " + e.position.toString() + (e.mods.isShiftDown() ? " shift" : "")); }
    } recorder;
    recorder.setSize (50, 50);

    guitest::click (recorder, { 10.0f, 20.0f }, juce::ModifierKeys::shiftModifier);
    EXPECT_EQ (recorder.calls.joinIntoString ("; "), "down 10, 20 left; up 10, 20 shift");
    EXPECT_EQ (guitest::mouseEventAt (recorder, { 1.0f, 2.0f }, {}, 2).getNumberOfClicks(), 2);
}

TEST (GuiHarness, RegionChecksMeasureWhatIsDrawn)
{
    juce::Image image (juce::Image::ARGB, 20, 10, true);
    {
        juce::Graphics g (image);
        g.fillAll (juce::Colours::white);
        g.setColour (juce::Colour (0xff00a896));
        g.fillRect (0, 0, 10, 10);
    }
    EXPECT_DOUBLE_EQ (guitest::fractionNear (image, image.getBounds(), juce::Colour (0xff00a896), 0), 0.5);
    EXPECT_DOUBLE_EQ (guitest::fractionAway (image, { 10, 0, 10, 10 }, juce::Colours::white, 0), 0.0);
    const auto stats = guitest::measureRegion (image, { 5, 0, 10, 10 });
    EXPECT_EQ (stats.pixels, 100);
    EXPECT_EQ (stats.darkest.getARGB(), 0xff00a896u);
    EXPECT_EQ (stats.lightest.getARGB(), 0xffffffffu);
    EXPECT_EQ (guitest::over (juce::Colours::black.withAlpha ((juce::uint8) 0x80), juce::Colours::white).getRed(), 0x7f);
}
} // namespace
} // namespace guiharnesstest
