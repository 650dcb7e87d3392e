/*
 * Builds the text of a room map dump and hands it to mapdump::writeToDesktop under a fixed file
 * name. The header lines give the capture rate, levels, average RT60, the suggested amount and
 * tail, and the region count. The mapdump helpers add the capture length and chunk lines, then a
 * blank line is followed by one line per region.
 */
#include "analysis/RoomMapDump.h"

#include "analysis/MapDumpText.h"
#include "analysis/RoomAnalyzer.h"

#include <juce_core/juce_core.h>

namespace
{

juce::String regionText (int index, const RoomRegion& r)
{
    // len is end minus start, so start=1000 end=4000 prints len=3000. Confidence and the four band
    // values print with three decimals.
    return "region[" + juce::String (index) + "] start=" + juce::String (r.start) + " end=" + juce::String (r.end) + " core=["
           + juce::String (r.coreStart) + ".." + juce::String (r.coreEnd) + "] len=" + juce::String (r.end - r.start)
           + " conf=" + juce::String (r.confidence, 3) + " band=[" + juce::String (r.band[0], 3) + "," + juce::String (r.band[1], 3) + ","
           + juce::String (r.band[2], 3) + "," + juce::String (r.band[3], 3) + "]";
}

juce::StringArray dumpLines (const RoomAnalyzer& analyzer)
{
    const auto& capture = analyzer.capture;
    const auto map = analyzer.readMap();
    // readMap may give no map, and then the dump says regions=0 and adds no region lines.
    const auto regionCount = map ? (int) map->regions.size() : 0;

    juce::StringArray lines;
    lines.add ("=== Room Map Dump ===");
    lines.add ("time=" + juce::String (juce::Time::currentTimeMillis()));
    lines.add ("sr=" + juce::String (capture.captureRate));
    lines.add (mapdump::captureLengthLine (capture));
    lines.add ("noiseFloor=" + juce::String (analyzer.noiseFloor, 6) + " speechLevel=" + juce::String (analyzer.speechLevel, 6));
    lines.add ("avgRT60=" + juce::String (analyzer.avgRT60.load(), 3) + "s");
    lines.add ("suggestedAmount=" + juce::String (analyzer.suggestedAmount.load(), 2) + " suggestedTailMs=" + juce::String (analyzer.suggestedTailMs.load()));
    lines.add ("regions=" + juce::String (regionCount));
    mapdump::addChunkLines (lines, capture);
    lines.add ({});
    for (int k = 0; k < regionCount; ++k)
        lines.add (regionText (k, map->regions[(size_t) k]));
    return lines;
}
} // namespace

void dumpRoomMap (const RoomAnalyzer& analyzer)
{
    mapdump::writeToDesktop ("kestreldune_roommap.txt", dumpLines (analyzer));
}
