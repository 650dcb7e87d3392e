/*
 * Stores each analyzer's result as a Base64 root property of a state tree and restores it from
 * there. Both directions run through two templates that take the key and the analyzer, so all
 * three analyzers share one format. writeState fills a memory stream that becomes the property
 * text, and restoreState receives the decoded bytes together with the sample rate.
 */
#include "state/AnalysisProperties.h"

#include "state/StateKeys.h"

namespace
{
template <typename Analyzer>
void writeProperty (juce::ValueTree& tree, const char* key, Analyzer& analyzer)
{
    // Removing the key first means a failed or empty write leaves no payload from an earlier save
    // of the same tree.
    tree.removeProperty (key, nullptr);

    juce::MemoryOutputStream payload;
    // An analyzer that writes zero bytes counts as having nothing to save, even when writeState
    // reports success.
    if (analyzer.writeState (payload) && payload.getDataSize() > 0)
        tree.setProperty (key, juce::Base64::toBase64 (payload.getData(), payload.getDataSize()), nullptr);
}

template <typename Analyzer>
void readProperty (const juce::ValueTree& tree, const char* key, double sampleRate, Analyzer& analyzer)
{
    const auto text = tree.getProperty (key).toString();
    // An absent or empty property clears the result, so a state saved without analysis drops
    // whatever the analyzer held before.
    if (text.isEmpty())
    {
        analyzer.clearResult();
        return;
    }

    // A payload that does not decode or parse resets the analyzer as if it were
    // absent, so no result of the previous project stays behind this state.
    juce::MemoryOutputStream payload;
    // A decode that succeeds but yields no bytes is treated as a failure, so restoreState is never
    // handed an empty payload.
    const bool decoded = juce::Base64::convertFromBase64 (payload, text) && payload.getDataSize() > 0;
    if (! decoded || ! analyzer.restoreState (payload.getData(), payload.getDataSize(), sampleRate))
        analyzer.clearResult();
}
} // namespace

void writeBreathAnalysisProperty (juce::ValueTree& tree, BreathAnalyzer& analyzer)
{
    writeProperty (tree, stateKeys::breathAnalysis, analyzer);
}

void writeRoomAnalysisProperty (juce::ValueTree& tree, RoomAnalyzer& analyzer)
{
    writeProperty (tree, stateKeys::roomAnalysis, analyzer);
}

void writeNoiseAnalysisProperty (juce::ValueTree& tree, NoiseAnalyzer& analyzer)
{
    writeProperty (tree, stateKeys::noiseAnalysis, analyzer);
}

void readBreathAnalysisProperty (const juce::ValueTree& tree, double sampleRate, BreathAnalyzer& analyzer)
{
    readProperty (tree, stateKeys::breathAnalysis, sampleRate, analyzer);
}

void readRoomAnalysisProperty (const juce::ValueTree& tree, double sampleRate, RoomAnalyzer& analyzer)
{
    readProperty (tree, stateKeys::roomAnalysis, sampleRate, analyzer);
}

void readNoiseAnalysisProperty (const juce::ValueTree& tree, double sampleRate, NoiseAnalyzer& analyzer)
{
    readProperty (tree, stateKeys::noiseAnalysis, sampleRate, analyzer);
}
