/*
 * Drives the X server through Xlib and XTest functions looked up by name at run time. One path
 * moves the pointer and presses and releases the left button. The other reads the pixels of a
 * screen area and counts distinct colours to judge whether anything has been drawn there. Any
 * failure to load a library, resolve a function or open the display yields false rather than an
 * error.
 */
#include "DesktopClick.h"

#if JUCE_LINUX
 #include <dlfcn.h>
 // Only the XImage record and its pixel macros are used from the headers; the
 // functions are looked up at run time. This file compiles on its own (not
 // in a batch with others) so the X headers' macros stay out of them.
 #include <X11/Xlib.h>
 #include <X11/Xutil.h>
#endif

#include <set>
#include <thread>

bool clickOnDesktop (juce::Point<int> screenPoint)
{
#if JUCE_LINUX
    // Loaded at run time so the host needs no X libraries to build or start.
    auto* x11 = dlopen ("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    // Both libraries are needed for the click: Xlib opens and flushes the display, XTest provides
    // the faked motion and button events.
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

    // A null name opens the display named by the DISPLAY environment variable.
    auto* display = openDisplay (nullptr);
    if (display == nullptr)
        return false;
    // Screen -1 targets the screen the pointer is on, and a delay of 0 sends the motion at once.
    fakeMotion (display, -1, screenPoint.x, screenPoint.y, 0);
    flush (display);
    // The 60 ms gaps, each after a flush, send the move, the press and the release as separate
    // events rather than one burst.
    std::this_thread::sleep_for (std::chrono::milliseconds (60));
    // Button 1 is pressed here (True) and released below (False).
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

bool screenAreaLooksPainted (juce::Rectangle<int> screenArea)
{
#if JUCE_LINUX
    auto* x11 = dlopen ("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    // An empty area cannot look painted, so it is refused before any display is opened.
    if (x11 == nullptr || screenArea.isEmpty())
        return false;

    using OpenDisplay = Display* (*) (const char*);
    using CloseDisplay = int (*) (Display*);
    using GetImage = XImage* (*) (Display*, Drawable, int, int, unsigned int, unsigned int, unsigned long, int);
    auto openDisplay = reinterpret_cast<OpenDisplay> (dlsym (x11, "XOpenDisplay"));
    auto closeDisplay = reinterpret_cast<CloseDisplay> (dlsym (x11, "XCloseDisplay"));
    auto getImage = reinterpret_cast<GetImage> (dlsym (x11, "XGetImage"));
    if (openDisplay == nullptr || closeDisplay == nullptr || getImage == nullptr)
        return false;

    auto* display = openDisplay (nullptr);
    if (display == nullptr)
        return false;

    // Clipped to the screen: XGetImage refuses an area that leaves it.
    const auto screen = juce::Rectangle<int> (0, 0, DisplayWidth (display, DefaultScreen (display)),
                                              DisplayHeight (display, DefaultScreen (display)));
    // An area wholly off the screen becomes empty here and gathers no colours.
    const auto area = screenArea.getIntersection (screen);
    std::set<unsigned long> colours;
    if (! area.isEmpty())
    {
        if (auto* image = getImage (display, DefaultRootWindow (display), area.getX(), area.getY(),
                                    (unsigned int) area.getWidth(), (unsigned int) area.getHeight(), AllPlanes, ZPixmap))
        {
            // Samples every third pixel in each direction and stops once 64 distinct values are
            // seen; a 300x200 area offers at most 100x67 samples.
            for (int y = 0; y < area.getHeight() && colours.size() < 64; y += 3)
                for (int x = 0; x < area.getWidth() && colours.size() < 64; x += 3)
                    colours.insert (XGetPixel (image, x, y));
            XDestroyImage (image);
        }
    }
    closeDisplay (display);
    // Fewer than 64 distinct pixel values, as in a flat unpainted window, counts as not painted.
    return colours.size() >= 64;
#else
    juce::ignoreUnused (screenArea);
    return false;
#endif
}
