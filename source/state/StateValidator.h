#pragma once

#include "state/StateValidationResult.h"

#include <juce_audio_processors/juce_audio_processors.h>

// The one gate every setting from outside passes before it may replace the live
// parameter tree: the host's state block, the A/B slot texts inside it and user
// preset files. Each entry point builds a fresh tree from the current parameter
// values, copies in the allowed root properties and the valid parameter values
// (clamped into their ranges), and returns it, or the first rejection text.
namespace stateLimits
{
    static constexpr int maxStateBytes = 4194304;           // 4 MiB
    static constexpr int maxEmbeddedTextChars = 8388608;    // 8 Mi characters
    static constexpr int maxEmbeddedBytes = 4194304;        // 4 MiB once decoded
    static constexpr int minFormatVersion = 1;
    static constexpr int maxFormatVersion = 4;
    static constexpr int maxChildren = 512;
    static constexpr int maxParameterIdChars = 128;
    static constexpr int maxMetadataChars = 512;
    static constexpr int maxLongMetadataChars = 8388608;    // analysis payloads and slot texts
    // Our documents are two levels deep; deeper ones are refused before parsing.
    static constexpr int maxXmlDepth = 64;
} // namespace stateLimits

StateValidationResult validateStateData (const void* data, int sizeInBytes, juce::AudioProcessorValueTreeState& parameters);
StateValidationResult readEmbeddedState (const juce::String& text, juce::AudioProcessorValueTreeState& parameters);
StateValidationResult validateStateTree (const juce::ValueTree& tree, juce::AudioProcessorValueTreeState& parameters);

// The tree of a whole XML document in these bytes (UTF-8, ending at the first
// zero byte), read by the same guarded reader as the state block; an invalid
// tree when the text is not well-formed XML. Preset files are read this way.
juce::ValueTree stateTreeFromXmlText (const char* text, size_t numBytes);

bool copyStateMetadata (const juce::ValueTree& source, juce::ValueTree& destination, juce::String& message);
juce::ValueTree makeCurrentStateTree (juce::AudioProcessorValueTreeState& parameters);
juce::ValueTree findParamChild (const juce::ValueTree& tree, const juce::String& id);
bool isAllowedStateMetadataKey (const juce::String& name);
bool isAnalysisBlobKey (const juce::String& name);

// The number a property holds, or the number at the start of its text: read
// without the framework's text reader, whose exponent overflows on digits no
// host writes (dspcore::parseNumberText).
double numberOf (const juce::var& value);

// True when the XML text in these bytes has plainly formed tags (a name, then
// name="value" pairs; every close tag closing the innermost open element) and
// nests no deeper than maxDepth elements. The framework's XML reader recurses
// per level and can spin on some malformed tags, so text that fails this is
// refused before it reaches it. Comments and CDATA are skipped, and so are
// processing instructions before the root element; one inside an element is
// refused (the framework's reader never returns from one followed by text).
bool xmlNestingWithin (const char* text, size_t numBytes, int maxDepth);
