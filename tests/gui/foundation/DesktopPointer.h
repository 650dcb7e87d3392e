#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

// Puts a component on the desktop (under the test's X server) and sends it
// pointer events through its window, so they travel the framework's real
// road: mouse listeners, the pointer's over/down state, hover tracking.
//
// Test processes running side by side share the display's one pointer, and
// the framework asks the display where it is: while one test holds its
// pointer, another's would move it away. So a DesktopPointer holds a lock
// on the display's pointer for its life, and one made in another process
// waits for it (so a test makes one at a time: a second would wait for the
// first).
class DesktopPointer
{
public:
    explicit DesktopPointer (juce::Component& c) : component (c), pointerLock (lockPointer())
    {
        // Test processes running side by side share the server: a place of
        // its own per process keeps their windows from covering each other.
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
        if (pointerLock >= 0)
            ::close (pointerLock); // gives the lock back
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
    static int lockPointer()
    {
        const auto* display = std::getenv ("DISPLAY");
        auto name = std::string ("/tmp/kd-test-pointer-") + (display != nullptr ? display : "none");
        for (auto& ch : name)
            if (ch == ':')
                ch = '-';
        const auto fd = ::open (name.c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0666);
        if (fd >= 0)
            while (::flock (fd, LOCK_EX) != 0 && errno == EINTR) {}
        return fd;
    }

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
    int pointerLock = -1;
    juce::Point<float> lastPosition;
    bool buttonDown = false;
    juce::int64 ticks = 0;
};
