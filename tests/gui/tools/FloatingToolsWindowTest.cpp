#include "gui/tools/FloatingToolsWindow.h"

#include <gtest/gtest.h>

namespace floatingtoolswindowtest
{
namespace
{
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
    EXPECT_EQ (bounds, juce::Rectangle<int> (100 + 420 - 410, 50 + 570 - 325, 820, 650));
}

TEST (FloatingToolsWindowPlacement, ShrinksIntoASmallDisplayTwelvePixelsIn)
{
    const auto display = displayWithUserArea ({ 0, 0, 700, 500 });
    EXPECT_EQ (FloatingToolsWindow::placeOnScreen ({ 0, 0, 840, 1140 }, &display), juce::Rectangle<int> (12, 12, 676, 476));
}

TEST (FloatingToolsWindowPlacement, KeepsOffTheSafeAreaInsetsAndClampsToTheArea)
{
    const auto display = displayWithUserArea ({ 0, 0, 1920, 1080 }, { 30, 0, 0, 0 });
    const auto bounds = FloatingToolsWindow::placeOnScreen ({ 1500, -400, 840, 1140 }, &display);
    EXPECT_EQ (bounds.getY(), 42);
    EXPECT_EQ (bounds.getRight(), 1920 - 12);
}

TEST (FloatingToolsWindowPlacement, WithoutADisplayKeepsTheCentredBox)
{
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
    window.closeButtonPressed();
    EXPECT_FALSE (window.isVisible());
    EXPECT_EQ (closes, 1);
}
} // namespace
} // namespace floatingtoolswindowtest
