#pragma once

#include "analysis/BreathAnalyzer.h"
#include "analysis/NoiseAnalyzer.h"
#include "analysis/RoomAnalyzer.h"
#include "state/AbSnapshots.h"
#include "state/ProcessorStateHooks.h"

#include <juce_audio_processors/juce_audio_processors.h>

// The host's state block: the parameter tree with its root properties, the A/B
// slot texts and the ready analysis results, in the framework's binary XML form.
// A save cannot fail and never produces a block that the restore would refuse;
// a restore goes through the state validator and changes nothing on rejection.
class SavedState
{
public:
    SavedState (juce::AudioProcessorValueTreeState& parameters,
                BreathAnalyzer& breathAnalyzer,
                RoomAnalyzer& roomAnalyzer,
                NoiseAnalyzer& noiseAnalyzer,
                ProcessorStateHooks hooks);

    void save (juce::MemoryBlock& destData);
    void restore (const void* data, int sizeInBytes);

    AbSnapshots& getSnapshots() noexcept { return snapshots; }

private:
    juce::ValueTree makeSaveTree();
    void leaveOutOverlongMetadata (juce::ValueTree& tree);
    bool leaveOutLargestPart (juce::ValueTree& tree, size_t blockSize);
    void restoreSlots (const juce::ValueTree& restored);
    void restoreAnalyses (const juce::ValueTree& restored);
    void restoreProcessorFields (const juce::ValueTree& restored);
    float parameterValue (const char* id) const;
    void log (const juce::String& message) const;

    juce::AudioProcessorValueTreeState& parameters;
    BreathAnalyzer& breath;
    RoomAnalyzer& room;
    NoiseAnalyzer& noise;
    ProcessorStateHooks hooks;
    AbSnapshots snapshots;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SavedState)
};
