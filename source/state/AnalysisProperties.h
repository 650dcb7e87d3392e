#pragma once

#include "analysis/BreathAnalyzer.h"
#include "analysis/NoiseAnalyzer.h"
#include "analysis/RoomAnalyzer.h"

#include <juce_data_structures/juce_data_structures.h>

// The analysis results as root properties of a state tree: each property is the
// Base64 text of its analyzer's payload. A writer removes its key and sets it
// again only while the analysis is ready. A reader restores the result from a
// present key and clears the result when the key is absent, empty, or fails to
// decode or parse (a running analysis is left alone either way).
void writeBreathAnalysisProperty (juce::ValueTree& tree, BreathAnalyzer& analyzer);
void writeRoomAnalysisProperty (juce::ValueTree& tree, RoomAnalyzer& analyzer);
void writeNoiseAnalysisProperty (juce::ValueTree& tree, NoiseAnalyzer& analyzer);

void readBreathAnalysisProperty (const juce::ValueTree& tree, double sampleRate, BreathAnalyzer& analyzer);
void readRoomAnalysisProperty (const juce::ValueTree& tree, double sampleRate, RoomAnalyzer& analyzer);
void readNoiseAnalysisProperty (const juce::ValueTree& tree, double sampleRate, NoiseAnalyzer& analyzer);
