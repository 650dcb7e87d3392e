/*
 * Builds a plain-text report of the analyzer's published breath map and its levels, then passes it
 * to the shared writer. The report has header lines with sample rate, capture length, levels,
 * region count and the lookup count, followed by the capture's chunks. Then comes one line per
 * region with its positions in samples and seconds, its lengths, confidence and avg, and the
 * weight the analyzer returns at its midpoint.
 */
#include "analysis/BreathMapDump.h"

#include "analysis/BreathAnalyzer.h"
#include "analysis/MapDumpText.h"

#include <juce_core/juce_core.h>

namespace
{
juce::String regionText (int index, const BreathRegion& r, double rate, float weightAtMiddle)
{
    // Seconds are printed with three decimals; a rate of zero or below prints 0 instead of
    // dividing.
    const auto seconds = [rate] (int64_t position) { return juce::String (rate > 0.0 ? (double) position / rate : 0.0, 3); };
    return "region[" + juce::String (index) + "] start=" + juce::String (r.start) + " end=" + juce::String (r.end)
           + " startSec=" + seconds (r.start) + " endSec=" + seconds (r.end)
           + " core=[" + juce::String (r.coreStart) + ".." + juce::String (r.coreEnd) + "]"
           + " coreSec=[" + seconds (r.coreStart) + ".." + seconds (r.coreEnd) + "]"
           + " len=" + juce::String (r.end - r.start) + " coreLen=" + juce::String (r.coreEnd - r.coreStart)
           + " conf=" + juce::String (r.confidence, 3) + " avg=" + juce::String (r.avg, 3) + " query@mid=" + juce::String (weightAtMiddle, 4);
}

juce::StringArray dumpLines (const BreathAnalyzer& analyzer)
{
    const auto& capture = analyzer.capture;
    const auto map = analyzer.readMap();
    // readMap may yield no map; the count is then 0 and no region lines are written.
    const auto regionCount = map ? (int) map->regions.size() : 0;

    juce::StringArray lines;
    lines.add ("=== Breath Map Dump ===");
    lines.add ("time=" + juce::String (juce::Time::currentTimeMillis()));
    lines.add ("sr=" + juce::String (capture.captureRate));
    lines.add (mapdump::captureLengthLine (capture));
    lines.add ("noiseFloor=" + juce::String (analyzer.noiseFloor, 6) + " speechLevel=" + juce::String (analyzer.speechLevel, 6)
               + " gapAmbient=" + juce::String (analyzer.gapAmbient, 6));
    lines.add ("regions=" + juce::String (regionCount));
    // The selfTest line shows the analyzer's lookup count over the number of regions.
    lines.add ("selfTest=" + juce::String (analyzer.lookupCount.load()) + "/" + juce::String (regionCount));
    mapdump::addChunkLines (lines, capture);
    lines.add ({});
    for (int i = 0; i < regionCount; ++i)
    {
        const auto& region = map->regions[(size_t) i];
        // The midpoint (start + end) / 2, truncated, is queried through the analyzer's own lookup,
        // so the line shows what playback reads there rather than the stored confidence.
        lines.add (regionText (i, region, capture.captureRate, analyzer.getBreathWeightAt ((region.start + region.end) / 2)));
    }
    return lines;
}
} // namespace

void dumpBreathMap (const BreathAnalyzer& analyzer)
{
    mapdump::writeToDesktop ("kestreldune_breathmap.txt", dumpLines (analyzer));
}
