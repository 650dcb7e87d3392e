/*
 * Builds the capture lines that map dumps share, from an AnalysisCapture's written count, rate and
 * chunk list, and writes a finished line list to a file on the Desktop when the analysis log is
 * switched on.
 */
#include "analysis/MapDumpText.h"

#include "analysis/AnalysisCapture.h"
#include "platform/Platform.h"
#include "processor/Diagnostics.h"

namespace mapdump
{
namespace
{
juce::String chunkText (const CaptureChunk& chunk)
{
    return "captureOffset=" + juce::String (chunk.captureOffset) + " transportPos=" + juce::String (chunk.transportPos)
           + " numSamples=" + juce::String (chunk.numSamples);
}
} // namespace

juce::String captureLengthLine (const AnalysisCapture& capture)
{
    const auto rate = capture.captureRate;
    // A rate of zero or less gives 0 seconds; 96000 samples at 48 kHz give "captureLen=96000
    // (2.00s)".
    const auto seconds = rate > 0.0 ? (double) capture.writtenCount / rate : 0.0;
    return "captureLen=" + juce::String (capture.writtenCount) + " (" + juce::String (seconds, 2) + "s)";
}

void addChunkLines (juce::StringArray& lines, const AnalysisCapture& capture)
{
    const auto& chunks = capture.chunks;
    lines.add ("capturePositions=" + juce::String ((int64_t) chunks.size()));
    if (chunks.empty())
        return;

    int64_t total = 0;
    // Sums the chunk lengths.
    for (const auto& chunk : chunks)
        total += chunk.numSamples;
    lines.add ("  first chunk: " + chunkText (chunks.front()));
    lines.add ("  last chunk:  " + chunkText (chunks.back()));
    lines.add ("  totalPosSamples=" + juce::String (total));
}

void writeToDesktop (const juce::String& fileName, const juce::StringArray& lines)
{
    // With the log switched off, the disk is never touched.
    if (! isAnalysisLogEnabled())
        return;
    const auto desktop = platform::getDesktopFolder();
    // Without a Desktop folder, or when it cannot be created, the dump is silently skipped.
    if (desktop == juce::File() || ! desktop.createDirectory())
        return;
    // The framework writes a temporary file beside the target and moves it into place.
    desktop.getChildFile (fileName).replaceWithText (lines.joinIntoString ("\r\n") + "\r\n", false, false, nullptr);
}
} // namespace mapdump
