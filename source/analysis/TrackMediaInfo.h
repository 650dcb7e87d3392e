#pragma once

#include <juce_core/juce_core.h>

// One media item of the host track as the saved project holds it: the media
// file and, in seconds, where the item sits on the project timeline, where in
// the file it starts and how long it is.
struct TrackMediaInfo
{
    juce::String file;
    double position = 0.0;
    double sourceOffset = 0.0;
    double length = 0.0;
};
