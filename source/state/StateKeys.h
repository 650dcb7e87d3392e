/*
 * Fixes the identifiers of the saved parameter tree: the child type and property names of each
 * parameter entry, the names of the root properties, and the format number and origin texts that a
 * save writes.
 */
#pragma once

#include <juce_data_structures/juce_data_structures.h>

// Names in the saved parameter tree. They are part of the saved-state format,
// so none may change.
namespace stateKeys
{
    // Each parameter is a child of type PARAM holding its identifier in id and its plain value in
    // value, which is the form makeCurrentStateTree builds.
    inline const juce::Identifier paramType { "PARAM" };
    inline const juce::Identifier paramId { "id" };
    inline const juce::Identifier paramValue { "value" };

    // Root property names; copyStateMetadata copies a root property only when its name is one of
    // these seventeen.
    inline constexpr const char* stateVersion = "stateVersion";
    inline constexpr const char* stateFormatVersion = "stateFormatVersion";
    inline constexpr const char* createdWithVersion = "createdWithVersion";
    inline constexpr const char* createdWithBuild = "createdWithBuild";
    inline constexpr const char* edition = "edition";
    inline constexpr const char* gainBypass = "gainBypass";
    inline constexpr const char* presetName = "presetName";
    inline constexpr const char* tooltipsEnabled = "tooltipsEnabled";
    inline constexpr const char* catCommentsEnabled = "catCommentsEnabled";
    // The two slot keys and the three analysis keys get the long text limit in copyStateMetadata,
    // and every other string gets the short one.
    inline constexpr const char* abStateA = "abStateA";
    inline constexpr const char* abStateB = "abStateB";
    inline constexpr const char* abShowingA = "abShowingA";
    inline constexpr const char* analyzerOpen = "analyzerOpen";
    inline constexpr const char* outputAutoTrim = "outputAutoTrim";
    // The stored names carry the V1 suffix, so the key written is breathAnalysisV1, not the
    // constant's name.
    inline constexpr const char* breathAnalysis = "breathAnalysisV1";
    inline constexpr const char* roomAnalysis = "roomAnalysisV1";
    inline constexpr const char* noiseAnalysis = "noiseAnalysisV1";

    // What a save writes as the format and its origin.
    inline constexpr int currentFormatVersion = 4;
    inline constexpr const char* createdWithVersionText = "0.9.0-beta.1";
    inline constexpr const char* createdWithBuildText = "1";
    inline constexpr const char* editionText = "beta";
} // namespace stateKeys
