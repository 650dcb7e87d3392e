#include "DesktopClick.h"

#if JUCE_LINUX
 #include <dlfcn.h>
#endif

#include <thread>

bool clickOnDesktop (juce::Point<int> screenPoint)
{
#if JUCE_LINUX
    // Loaded at run time so the host needs no X libraries to build or start.
    auto* x11 = dlopen ("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    auto* xtst = dlopen ("libXtst.so.6", RTLD_NOW | RTLD_LOCAL);
    if (x11 == nullptr || xtst == nullptr)
        return false;

    using OpenDisplay = void* (*) (const char*);
    using CloseDisplay = int (*) (void*);
    using Flush = int (*) (void*);
    using FakeMotion = int (*) (void*, int, int, int, unsigned long);
    using FakeButton = int (*) (void*, unsigned int, int, unsigned long);
    auto openDisplay = reinterpret_cast<OpenDisplay> (dlsym (x11, "XOpenDisplay"));
    auto closeDisplay = reinterpret_cast<CloseDisplay> (dlsym (x11, "XCloseDisplay"));
    auto flush = reinterpret_cast<Flush> (dlsym (x11, "XFlush"));
    auto fakeMotion = reinterpret_cast<FakeMotion> (dlsym (xtst, "XTestFakeMotionEvent"));
    auto fakeButton = reinterpret_cast<FakeButton> (dlsym (xtst, "XTestFakeButtonEvent"));
    if (openDisplay == nullptr || closeDisplay == nullptr || flush == nullptr || fakeMotion == nullptr || fakeButton == nullptr)
        return false;

    auto* display = openDisplay (nullptr);
    if (display == nullptr)
        return false;
    fakeMotion (display, -1, screenPoint.x, screenPoint.y, 0);
    flush (display);
    std::this_thread::sleep_for (std::chrono::milliseconds (60));
    fakeButton (display, 1, 1, 0);
    flush (display);
    std::this_thread::sleep_for (std::chrono::milliseconds (60));
    fakeButton (display, 1, 0, 0);
    flush (display);
    closeDisplay (display);
    return true;
#else
    juce::ignoreUnused (screenPoint);
    return false;
#endif
}
