/*
 * Tests the GUI harness itself. It checks that the editor builds on the fixture's processor with
 * CustomLookAndFeel and paints its whole area, and that ManualClock overrides GuiClock, nests, and
 * hands time back when destroyed. It also checks that synthetic clicks reach mouse handlers with
 * their position and modifiers, that the region measurements report exact fractions, counts and
 * colours on a known image, and that an X server error on a closed window does not end the
 * program.
 */
#include "gui/foundation/CustomLookAndFeel.h"
#include "gui/foundation/GuiClock.h"
#include "gui/support/GuiTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <dlfcn.h>

namespace guiharnesstest
{
namespace
{
TEST (GuiHarness, EditorBuildsOnTheProcessorAndPaints)
{
    guitest::GuiFixture fixture;
    // createEditor returns the editor without an owner, so the unique_ptr deletes it at the end of
    // the test.
    std::unique_ptr<juce::AudioProcessorEditor> editor (fixture.processor.createEditor());
    ASSERT_NE (editor, nullptr);
    EXPECT_NE (dynamic_cast<CustomLookAndFeel*> (&editor->getLookAndFeel()), nullptr);
    // Runs the message loop so pending messages are handled before the snapshot.
    guitest::pumpMessages (50);

    const auto image = guitest::snapshot (*editor);
    guitest::saveSnapshot (image, "editor");
    ASSERT_EQ (image.getWidth(), editor->getWidth());
    const auto stats = guitest::measureRegion (image, image.getBounds());
    EXPECT_EQ (stats.mean.getAlpha(), 255) << "the editor paints its whole area";
    EXPECT_GT (guitest::colourDistance (stats.darkest, stats.lightest), 64) << "something is drawn on the background";

    // A snapshot at scale 2 is twice the editor's width.
    const auto doubled = guitest::snapshot (*editor, 2.0f);
    EXPECT_EQ (doubled.getWidth(), 2 * editor->getWidth());
}

TEST (GuiHarness, ManualClockDrivesGuiClock)
{
    // Taken from the real clock; after both manual clocks are gone, time must not run behind it.
    const auto before = GuiClock::nowMs();
    {
        guitest::ManualClock clock (5000.0);
        EXPECT_DOUBLE_EQ (GuiClock::nowMs(), 5000.0);
        clock.advanceMs (33.0);
        EXPECT_DOUBLE_EQ (GuiClock::nowSeconds(), 5.033);
        {
            // The inner clock takes over, and when it is destroyed the outer clock's 5033 ms is
            // back.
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
    // The shift modifier is reported on mouse-up, while mouse-down reports the left button.
    EXPECT_EQ (recorder.calls.joinIntoString ("; "), "down 10, 20 left; up 10, 20 shift");
    // The last argument sets the event's click count.
    EXPECT_EQ (guitest::mouseEventAt (recorder, { 1.0f, 2.0f }, {}, 2).getNumberOfClicks(), 2);
}

TEST (GuiHarness, RegionChecksMeasureWhatIsDrawn)
{
    // A 20 × 10 image whose left half is the teal colour and right half is white.
    juce::Image image (juce::Image::ARGB, 20, 10, true);
    {
        juce::Graphics g (image);
        g.fillAll (juce::Colours::white);
        g.setColour (juce::Colour (0xff00a896));
        g.fillRect (0, 0, 10, 10);
    }
    // Tolerance 0 means exact matches: 100 of the 200 pixels are teal.
    EXPECT_DOUBLE_EQ (guitest::fractionNear (image, image.getBounds(), juce::Colour (0xff00a896), 0), 0.5);
    EXPECT_DOUBLE_EQ (guitest::fractionAway (image, { 10, 0, 10, 10 }, juce::Colours::white, 0), 0.0);
    // The region x 5 to 15 straddles both halves and holds 100 pixels, so both colours are found.
    const auto stats = guitest::measureRegion (image, { 5, 0, 10, 10 });
    EXPECT_EQ (stats.pixels, 100);
    EXPECT_EQ (stats.darkest.getARGB(), 0xff00a896u);
    EXPECT_EQ (stats.lightest.getARGB(), 0xffffffffu);
    // Black at alpha 0x80 over white leaves 255 × (1 − 128/255) = 127 = 0x7f in red.
    EXPECT_EQ (guitest::over (juce::Colours::black.withAlpha ((juce::uint8) 0x80), juce::Colours::white).getRed(), 0x7f);
}

// ctest runs the test programs in parallel on one display, and the framework
// asks the server about windows other programs own (whichever has the focus),
// which may close at any moment. The error the server then reports must not
// end this program, as Xlib's default handler would: here it is asked about a
// window that was just closed, and the program goes on.
TEST (GuiHarness, AWindowSystemErrorDoesNotEndTheProgram)
{
    // Xlib is loaded at run time, so the test program does not have to link it. Without the
    // library or a display, the test is skipped.
    auto* x11 = dlopen ("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    if (x11 == nullptr || std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "needs Xlib and a display";
    const auto symbol = [x11] (const char* name) { return dlsym (x11, name); };
    using Window = unsigned long;
    // The pointer types follow Xlib's prototypes, with Display* written as void* and Window as
    // unsigned long.
    auto openDisplay = reinterpret_cast<void* (*) (const char*)> (symbol ("XOpenDisplay"));
    auto closeDisplay = reinterpret_cast<int (*) (void*)> (symbol ("XCloseDisplay"));
    auto rootWindow = reinterpret_cast<Window (*) (void*)> (symbol ("XDefaultRootWindow"));
    auto createWindow = reinterpret_cast<Window (*) (void*, Window, int, int, unsigned, unsigned, unsigned, unsigned long, unsigned long)> (
        symbol ("XCreateSimpleWindow"));
    auto destroyWindow = reinterpret_cast<int (*) (void*, Window)> (symbol ("XDestroyWindow"));
    auto queryTree = reinterpret_cast<int (*) (void*, Window, Window*, Window*, Window**, unsigned*)> (symbol ("XQueryTree"));
    auto sync = reinterpret_cast<int (*) (void*, int)> (symbol ("XSync"));
    ASSERT_TRUE (openDisplay && closeDisplay && rootWindow && createWindow && destroyWindow && queryTree && sync);

    auto* display = openDisplay (nullptr);
    ASSERT_NE (display, nullptr);
    // A 10 × 10 window is created and destroyed at once, so its ID now names a closed window.
    const auto window = createWindow (display, rootWindow (display), 0, 0, 10, 10, 0, 0, 0);
    destroyWindow (display, window);
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    // XQueryTree returns 0 for the closed window, and the server's error arrives asynchronously.
    EXPECT_EQ (queryTree (display, window, &root, &parent, &children, &count), 0) << "the server refuses a closed window";
    // XSync waits for the server's replies, so the error is handled here, inside this test.
    // Getting past this line is the pass.
    sync (display, 0);
    closeDisplay (display);
}
} // namespace
} // namespace guiharnesstest
