#pragma once

#include <juce_core/juce_core.h>

struct AnalysisCapture;

// What the breath and room map dumps have in common: the lines about the
// capture the map was made from, and how a dump reaches the Desktop.
namespace mapdump
{
// "captureLen=" the written count and its length in seconds with 2 decimals
// (0 when the capture has no rate).
juce::String captureLengthLine (const AnalysisCapture& capture);

// "capturePositions=" the chunk count and, when there are chunks, the first and
// the last chunk (in list order) and the sum of all chunk lengths.
void addChunkLines (juce::StringArray& lines, const AnalysisCapture& capture);

// Replaces the Desktop file with the lines, each ended by CR LF, through a
// temporary file that takes the target's place. Nothing is written unless the
// analysis log is switched on; a file that cannot be written is skipped.
void writeToDesktop (const juce::String& fileName, const juce::StringArray& lines);
} // namespace mapdump
