/*
 * Time comes from a source that a ScopedSource installs for its lifetime, or else from the
 * high-resolution counter.
 */
#include "gui/foundation/GuiClock.h"

#include <juce_core/juce_core.h>

namespace
{
std::function<double()>& installedSource()
{
    static std::function<double()> source;
    return source;
}
} // namespace

double GuiClock::nowMs()
{
    if (auto& source = installedSource())
        return source();
    return juce::Time::getMillisecondCounterHiRes();
}

GuiClock::ScopedSource::ScopedSource (std::function<double()> millisecondSource)
    : previous (std::exchange (installedSource(), std::move (millisecondSource)))
{
}

// Puts back the source it replaced, so nested scopes must end in reverse order of creation.
GuiClock::ScopedSource::~ScopedSource() { installedSource() = std::move (previous); }
