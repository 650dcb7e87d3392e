#pragma once

#include "state/AbSnapshots.h"
#include "state/ProcessorStateHooks.h"

#include <juce_audio_processors/juce_audio_processors.h>

// What the gear menu's A/B items and "Reset to Defaults" do to the live
// setting: store it into slot A or B, swap it with the other slot, or return
// every parameter to its default with the trim and the gain bypass neutral.
// The processor's own fields are reached through the state hooks. Message
// thread only; none of the operations can fail.
class SnapshotActions
{
public:
    SnapshotActions (juce::AudioProcessorValueTreeState& parameters, AbSnapshots& snapshots, ProcessorStateHooks hooks);

    void storeSnapshotA();
    void storeSnapshotB();
    // Does nothing unless both slots hold a setting.
    void swapAbSnapshot();
    void resetAllParameters();

private:
    juce::ValueTree copyLiveSetting();
    void applyModesWhenPrepared();

    juce::AudioProcessorValueTreeState& parameters;
    AbSnapshots& snapshots;
    ProcessorStateHooks hooks;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SnapshotActions)
};
