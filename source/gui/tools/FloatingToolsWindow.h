#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The Vocal Tools window: a dialog with only a close button, no taskbar
// entry, taking no key presses. Closing it only hides it and tells its
// owner through onClose; the owner deletes it later. Message thread only.
class FloatingToolsWindow : public juce::DialogWindow
{
public:
    FloatingToolsWindow();
    ~FloatingToolsWindow() override;

    void closeButtonPressed() override;
    int getDesktopWindowStyleFlags() const override;

    // Where the window goes: a 820 x 650 box centred on the editor, shrunk
    // and moved into the display's usable area (less its safe-area insets
    // and 12 px on every side); without a display, centred as it is.
    static juce::Rectangle<int> placeOnScreen (juce::Rectangle<int> editorScreenBounds, const juce::Displays::Display* display);

    static constexpr int windowWidth = 820;
    static constexpr int windowHeight = 650;

    std::function<void()> onClose;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FloatingToolsWindow)
};
