/*
 * Shows a render's percentage on standard error by rewriting one terminal line after a carriage
 * return; the constructor decides once whether to show it, update redraws only when the whole
 * percent changes, and finish blanks the line just once.
 */
#include "RenderProgress.h"

#include <cstdio>

#if JUCE_WINDOWS
 #include <io.h>
#else
 #include <unistd.h>
#endif

namespace
{
bool standardErrorIsTerminal()
{
#if JUCE_WINDOWS
    return _isatty (_fileno (stderr)) != 0;
#else
    return isatty (fileno (stderr)) != 0;
#endif
}
} // namespace

RenderProgress::RenderProgress (juce::int64 totalSamples, double sampleRate)
    : total (totalSamples),
      shown (sampleRate > 0.0 && (double) totalSamples / sampleRate > minimumSeconds && standardErrorIsTerminal())
{
}

RenderProgress::~RenderProgress()
{
    finish();
}

void RenderProgress::update (juce::int64 samplesDone)
{
    if (! shown)
        return;

    // Total is positive whenever shown is set, and the clamp keeps this within 0 to 100; 1500 of
    // 48000 samples gives 150000 / 48000 = 3.
    const auto percent = (int) (100 * juce::jlimit ((juce::int64) 0, total, samplesDone) / total);
    if (percent == lastPercent)
        return;

    lastPercent = percent;
    std::fprintf (stderr, "\rrendering %3d%%", percent);
    std::fflush (stderr);
}

void RenderProgress::finish()
{
    if (! shown)
        return;

    // Cleared first, so a later call, such as the destructor's, writes nothing.
    shown = false;
    std::fprintf (stderr, "\r              \r");
    std::fflush (stderr);
}
