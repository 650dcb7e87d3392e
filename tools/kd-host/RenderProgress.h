#pragma once

#include <juce_core/juce_core.h>

// The percentage of a render done, shown on standard error when a person is
// watching: only when standard error is a terminal and the audio lasts longer
// than a few seconds. Standard output keeps only the figures, so scripts and
// tests see the same text either way.
class RenderProgress
{
public:
    RenderProgress (juce::int64 totalSamples, double sampleRate);
    ~RenderProgress();

    // Shows the new percentage when it changed.
    void update (juce::int64 samplesDone);

    // Clears the line; called by the destructor too.
    void finish();

    static constexpr double minimumSeconds = 5.0;

private:
    juce::int64 total = 0;
    bool shown = false;
    int lastPercent = -1;

    JUCE_DECLARE_NON_COPYABLE (RenderProgress)
};
