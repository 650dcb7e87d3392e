#include "analysis/RoomMapDump.h"

#include "analysis/RoomAnalyzer.h"
#include "platform/Platform.h"
#include "processor/Diagnostics.h"

#include <juce_core/juce_core.h>

namespace
{

juce::String chunkText (const CaptureChunk& chunk)
{
    return "captureOffset=" + juce::String (chunk.captureOffset) + " transportPos=" + juce::String (chunk.transportPos)
           + " numSamples=" + juce::String (chunk.numSamples);
}

juce::String regionText (int index, const RoomRegion& r)
{
    return "region[" + juce::String (index) + "] start=" + juce::String (r.start) + " end=" + juce::String (r.end) + " core=["
           + juce::String (r.coreStart) + ".." + juce::String (r.coreEnd) + "] len=" + juce::String (r.end - r.start)
           + " conf=" + juce::String (r.confidence, 3) + " band=[" + juce::String (r.band[0], 3) + "," + juce::String (r.band[1], 3) + ","
           + juce::String (r.band[2], 3) + "," + juce::String (r.band[3], 3) + "]";
}

juce::String dumpText (const RoomAnalyzer& analyzer)
{
    const auto& capture = analyzer.capture;
    const auto rate = capture.captureRate;
    const auto map = analyzer.readMap();
    const auto regionCount = map ? (int) map->regions.size() : 0;

    juce::StringArray lines;
    lines.add ("=== Room Map Dump ===");
    lines.add ("time=" + juce::String (juce::Time::currentTimeMillis()));
    lines.add ("sr=" + juce::String (rate));
    lines.add ("captureLen=" + juce::String (capture.writtenCount) + " ("
               + juce::String (rate > 0.0 ? (double) capture.writtenCount / rate : 0.0, 2) + "s)");
    lines.add ("noiseFloor=" + juce::String (analyzer.noiseFloor, 6) + " speechLevel=" + juce::String (analyzer.speechLevel, 6));
    lines.add ("avgRT60=" + juce::String (analyzer.avgRT60.load(), 3) + "s");
    lines.add ("suggestedAmount=" + juce::String (analyzer.suggestedAmount.load(), 2) + " suggestedTailMs=" + juce::String (analyzer.suggestedTailMs.load()));
    lines.add ("regions=" + juce::String (regionCount));
    lines.add ("capturePositions=" + juce::String ((int64_t) capture.chunks.size()));
    if (! capture.chunks.empty())
    {
        int64_t total = 0;
        for (const auto& chunk : capture.chunks)
            total += chunk.numSamples;
        lines.add ("  first chunk: " + chunkText (capture.chunks.front()));
        lines.add ("  last chunk:  " + chunkText (capture.chunks.back()));
        lines.add ("  totalPosSamples=" + juce::String (total));
    }
    lines.add ({});
    for (int k = 0; k < regionCount; ++k)
        lines.add (regionText (k, map->regions[(size_t) k]));
    return lines.joinIntoString ("\r\n") + "\r\n";
}
} // namespace

void dumpRoomMap (const RoomAnalyzer& analyzer)
{
    if (! isAnalysisLogEnabled())
        return;
    const auto file = platform::getDesktopFolder().getChildFile ("kestreldune_roommap.txt");
    if (file == juce::File() || ! file.getParentDirectory().createDirectory())
        return;
    juce::TemporaryFile temporary (file);
    if (temporary.getFile().replaceWithText (dumpText (analyzer), false, false, nullptr))
        temporary.overwriteTargetFileWithTemporary();
}
