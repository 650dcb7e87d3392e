/*
 * Creates the Vocal Tools dialog and computes where it goes. The constructor fixes a non-resizable
 * window with a custom 28 px title bar that holds only a close button. The style flags keep it off
 * the taskbar and away from key presses. Closing hides it and then calls onClose.
 */
#include "gui/tools/FloatingToolsWindow.h"

#include <algorithm>

FloatingToolsWindow::FloatingToolsWindow()
    : juce::DialogWindow ("Vocal Tools", juce::Colour (0xff0b1118), false, false, 1.0f)
{
    setResizable (false, false);
    setUsingNativeTitleBar (false);
    setTitleBarHeight (28);
    setTitleBarButtonsRequired (juce::DocumentWindow::closeButton, false);
}

FloatingToolsWindow::~FloatingToolsWindow()
{
    onClose = nullptr;
}

void FloatingToolsWindow::closeButtonPressed()
{
    // Hidden before the callback runs, so the owner already sees a hidden window when it reacts.
    setVisible (false);
    if (onClose)
        onClose();
}

int FloatingToolsWindow::getDesktopWindowStyleFlags() const
{
    auto styleFlags = juce::DocumentWindow::getDesktopWindowStyleFlags();
    styleFlags &= ~juce::ComponentPeer::windowAppearsOnTaskbar;
    return styleFlags | juce::ComponentPeer::windowIsTemporary | juce::ComponentPeer::windowIgnoresKeyPresses;
}

juce::Rectangle<int> FloatingToolsWindow::placeOnScreen (juce::Rectangle<int> editor, const juce::Displays::Display* display)
{
    const int x = editor.getX() + editor.getWidth() / 2 - windowWidth / 2;
    const int y = editor.getY() + editor.getHeight() / 2 - windowHeight / 2;
    if (display == nullptr)
        return { x, y, windowWidth, windowHeight };

    // Example: a 1920 x 1040 user area with no insets gives (12, 12, 1896, 1016). An editor at
    // (100, 50, 600, 400) centres the box at (-10, -75), which the clamps below move to (12, 12).
    const auto area = display->safeAreaInsets.subtractedFrom (display->userArea).reduced (12);
    const int availableW = std::max (0, area.getWidth());
    const int availableH = std::max (0, area.getHeight());
    const int w = std::min (windowWidth, availableW);
    const int h = std::min (windowHeight, availableH);
    // When the area is narrower or shorter than the box, the upper clamp equals the area's start,
    // so the shrunk window sits at the area's left or top edge.
    return { juce::jlimit (area.getX(), area.getX() + std::max (0, availableW - windowWidth), x),
             juce::jlimit (area.getY(), area.getY() + std::max (0, availableH - windowHeight), y), w, h };
}
