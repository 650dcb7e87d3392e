#pragma once

#include <juce_core/juce_core.h>

// Which build of the plug-in runs: shown by the header's debug label and
// written to the editor's load log.

// Full path of the plug-in's own module file (the library the editor's code
// is in), or the empty string when it cannot be found.
juce::String moduleFilePath();

// "v0.1 LayoutFix2 " followed by the build stamp: the module file's last
// write time in local time ("%04d-%02d-%02d %02d:%02d"), or the compile date
// and time when the file time cannot be read.
juce::String uiRevisionString();
