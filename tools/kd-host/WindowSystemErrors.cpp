#include "WindowSystemErrors.h"

#include <juce_core/juce_core.h>

#if JUCE_LINUX
 #include <dlfcn.h>

namespace
{
// Xlib's handler type, with the display and the error record left opaque so
// no X header is needed: Xlib is looked up at run time, as the program needs
// no X libraries to build or start.
int ignoreError (void*, void*) { return 0; }
} // namespace
#endif

void ignoreWindowSystemErrors()
{
#if JUCE_LINUX
    auto* x11 = dlopen ("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    if (x11 == nullptr)
        return;
    using ErrorHandler = int (*) (void*, void*);
    using SetErrorHandler = ErrorHandler (*) (ErrorHandler);
    if (auto setErrorHandler = reinterpret_cast<SetErrorHandler> (dlsym (x11, "XSetErrorHandler")))
        setErrorHandler (ignoreError);
#endif
}
