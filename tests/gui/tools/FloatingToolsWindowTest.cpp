/*
 * Checks how the floating Vocal Tools window places itself on a screen and how it behaves as a
 * desktop window. placeOnScreen takes the editor's bounds and an optional display and returns the
 * window's bounds: an 820 by 650 box centred on the editor, shrunk to fit and clamped inside the
 * display's user area. That area is reduced by the safe-area insets and a 12-pixel margin. The
 * last test paints the window with its real content and samples the title-bar pixels.
 */
#include "gui/support/GuiTestSupport.h"
#include "gui/tools/EffectsWindowContent.h"
#include "gui/tools/FloatingToolsWindow.h"

#include <gtest/gtest.h>

namespace floatingtoolswindowtest
{
namespace
{
// Builds a display whose total and user areas are the same rectangle, so only the insets can
// shrink the usable space.
juce::Displays::Display displayWithUserArea (juce::Rectangle<int> userArea, juce::BorderSize<int> insets = {})
{
    juce::Displays::Display display;
    display.totalArea = userArea;
    display.userArea = userArea;
    display.safeAreaInsets = insets;
    return display;
}

TEST (FloatingToolsWindowPlacement, CentresOnTheEditorInsideALargeDisplay)
{
    const auto display = displayWithUserArea ({ 0, 0, 2560, 1440 });
    const auto bounds = FloatingToolsWindow::placeOnScreen ({ 100, 50, 840, 1140 }, &display);
    // The editor's centre is (520, 620), and 820 by 650 fits easily, so the box sits at (110,
    // 295).
    EXPECT_EQ (bounds, juce::Rectangle<int> (100 + 420 - 410, 50 + 570 - 325, 820, 650));
}

TEST (FloatingToolsWindowPlacement, ShrinksIntoASmallDisplayTwelvePixelsIn)
{
    const auto display = displayWithUserArea ({ 0, 0, 700, 500 });
    // 700 - 2 * 12 = 676 and 500 - 2 * 12 = 476, so the size gives way rather than the box
    // spilling off the display.
    EXPECT_EQ (FloatingToolsWindow::placeOnScreen ({ 0, 0, 840, 1140 }, &display), juce::Rectangle<int> (12, 12, 676, 476));
}

TEST (FloatingToolsWindowPlacement, KeepsOffTheSafeAreaInsetsAndClampsToTheArea)
{
    const auto display = displayWithUserArea ({ 0, 0, 1920, 1080 }, { 30, 0, 0, 0 });
    // The centred box would be at x 1510 to 2330 and y -155, so it is pushed left and down on both
    // axes.
    const auto bounds = FloatingToolsWindow::placeOnScreen ({ 1500, -400, 840, 1140 }, &display);
    // A top inset of 30 plus the 12-pixel margin.
    EXPECT_EQ (bounds.getY(), 42);
    EXPECT_EQ (bounds.getRight(), 1920 - 12);
}

TEST (FloatingToolsWindowPlacement, WithoutADisplayKeepsTheCentredBox)
{
    // With no display there is nothing to clamp against: the editor's centre (420, 570) minus half
    // of 820 by 650 gives (10, 245).
    EXPECT_EQ (FloatingToolsWindow::placeOnScreen ({ 0, 0, 840, 1140 }, nullptr), juce::Rectangle<int> (10, 245, 820, 650));
}

TEST (FloatingToolsWindow, HasNoTaskbarEntryTakesNoKeysAndOnlyHidesOnClose)
{
    FloatingToolsWindow window;
    EXPECT_EQ (window.getName(), "Vocal Tools");
    const int flags = window.getDesktopWindowStyleFlags();
    EXPECT_EQ (flags & juce::ComponentPeer::windowAppearsOnTaskbar, 0);
    EXPECT_NE (flags & juce::ComponentPeer::windowIsTemporary, 0);
    EXPECT_NE (flags & juce::ComponentPeer::windowIgnoresKeyPresses, 0);
    EXPECT_FALSE (window.isResizable());
    EXPECT_EQ (window.getTitleBarHeight(), 28);

    int closes = 0;
    window.onClose = [&closes] { ++closes; };
    window.setVisible (true);
    // Closing must hide the window and report once through onClose, not delete it.
    window.closeButtonPressed();
    EXPECT_FALSE (window.isVisible());
    EXPECT_EQ (closes, 1);
}

// The window with its content as the editor builds it: the title bar stays
// the window's own, with "Vocal Tools" readable on it, and the content
// starts below it.
TEST (FloatingToolsWindowPainting, TheTitleStaysReadableAboveTheContent)
{
    guitest::GuiFixture fixture;
    EngineTelemetry telemetry;
    FloatingToolsWindow window;
    window.setLookAndFeel (&fixture.lookAndFeel);
    auto* content = new EffectsWindowContent (fixture.parameters(), &telemetry);
    content->setLookAndFeel (&fixture.lookAndFeel);
    // The window takes ownership of the content, so it is not deleted here.
    window.setContentOwned (content, false);
    window.setBounds (0, 0, FloatingToolsWindow::windowWidth, FloatingToolsWindow::windowHeight);
    guitest::pumpMessages();

    const auto image = guitest::snapshot (window);
    guitest::saveSnapshot (image, "vocal-tools-window");
    // Content must start below the 28-pixel title bar checked in the previous test.
    EXPECT_GE (content->getY(), 28);

    // The title's letters (near white) on the dark bar, centred in it.
    const juce::Rectangle<int> title (FloatingToolsWindow::windowWidth / 2 - 60, 4, 120, 20);
    // A 120 by 20 strip centred horizontally, 4 pixels below the top of the 28-pixel bar, where
    // the title text lands.
    const auto bar = guitest::measureRegion (image, title);
    EXPECT_GT (bar.lightest.getPerceivedBrightness(), 0.85f) << bar.lightest.toString();
    EXPECT_LT (bar.darkest.getPerceivedBrightness(), 0.2f) << bar.darkest.toString();
    EXPECT_LT (bar.mean.getPerceivedBrightness(), 0.45f) << "a dark bar with light letters: " << bar.mean.toString();

    // Both look-and-feel pointers are cleared before the components go out of scope.
    content->setLookAndFeel (nullptr);
    window.setLookAndFeel (nullptr);
}
} // namespace
} // namespace floatingtoolswindowtest
