#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <unistd.h>

// Puts a component on the desktop (under the test's X server) and sends it
// pointer events through its window, so they travel the framework's real
// road: mouse listeners, the pointer's over/down state, hover tracking.
class DesktopPointer
{
public:
    explicit DesktopPointer (juce::Component& c) : component (c)
    {
        // Test processes running side by side share the server's pointer: a
        // window of its own place per process keeps their pointers apart.
        const auto pid = (int) ::getpid();
        component.setTopLeftPosition (100 + (pid % 7) * 150, 100 + ((pid / 7) % 5) * 150);
        component.addToDesktop (0);
        component.setVisible (true);
    }

    ~DesktopPointer()
    {
        if (buttonDown)
            send (lastPosition, {});
        send ({ -100.0f, -100.0f }, {});
        component.removeFromDesktop();
    }

    void moveTo (juce::Point<float> p) { send (p, buttonDown ? juce::ModifierKeys::leftButtonModifier : juce::ModifierKeys()); }
    void press (juce::Point<float> p, juce::ModifierKeys mods = {})
    {
        buttonDown = true;
        send (p, mods.withFlags (juce::ModifierKeys::leftButtonModifier));
    }
    void release (juce::Point<float> p)
    {
        buttonDown = false;
        send (p, {});
    }

private:
    void send (juce::Point<float> p, juce::ModifierKeys mods)
    {
        lastPosition = p;
        // The framework asks the display where a mouse pointer is, so the
        // server's pointer goes there too.
        juce::Desktop::setMousePosition (component.localPointToGlobal (p).roundToInt());
        if (auto* peer = component.getPeer())
            peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, p, mods,
                                    juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                    juce::Time::currentTimeMillis() + (++ticks) * 10);
    }

    juce::Component& component;
    juce::Point<float> lastPosition;
    bool buttonDown = false;
    juce::int64 ticks = 0;
};
