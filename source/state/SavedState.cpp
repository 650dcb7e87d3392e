/*
 * Turns the processor's whole state into the host's binary block and back. makeSaveTree copies the
 * parameter tree, adds version and edition text, the gain bypass, the trim, the analysis payloads
 * and the A/B slot texts, then drops overlong metadata; save writes the block and, while it is
 * above the size limit, drops the largest part and writes again. restore validates the block,
 * replaces the live tree, settles exact and switch values, and only then restores slots, analyses
 * and processor fields through the hooks, since those read the settled parameter values.
 */
#include "state/SavedState.h"

#include "dsp/AuditionDelta.h"
#include "processor/ParameterIds.h"
#include "state/AnalysisProperties.h"
#include "state/LiveStateReplacement.h"
#include "state/StateKeys.h"
#include "state/StateValidator.h"

#include <cmath>

namespace
{
// The trim a state may carry, linear.
static constexpr float minimumTrim = 0.000001f;
static constexpr float maximumTrim = 1024.0f;

// Strips both slot texts, so a restored slot never holds nested slots.
juce::ValueTree withoutSlotKeys (juce::ValueTree tree)
{
    tree.removeProperty (stateKeys::abStateA, nullptr);
    tree.removeProperty (stateKeys::abStateB, nullptr);
    return tree;
}

// The framework's integer reading of a variant, compared with 0; a double is
// truncated without a cast that could overflow.
bool isNonZeroInteger (const juce::var& value)
{
    // For example 0.7 truncates to 0 and reads as false, while 1e20 reads as true with no integer
    // overflow.
    if (value.isDouble())
        return std::trunc ((double) value) != 0.0;
    return (int) value != 0;
}

void writeBlock (const juce::ValueTree& tree, juce::MemoryBlock& destData)
{
    // Reset first, so a tree that yields no XML leaves an empty block rather than the previous
    // contents.
    destData.reset();
    if (const auto xml = tree.createXml())
        juce::AudioProcessor::copyXmlToBinary (*xml, destData);
}
} // namespace

SavedState::SavedState (juce::AudioProcessorValueTreeState& parametersToUse,
                        BreathAnalyzer& breathAnalyzer,
                        RoomAnalyzer& roomAnalyzer,
                        NoiseAnalyzer& noiseAnalyzer,
                        ProcessorStateHooks hooksToUse)
    : parameters (parametersToUse),
      breath (breathAnalyzer),
      room (roomAnalyzer),
      noise (noiseAnalyzer),
      hooks (std::move (hooksToUse))
{
}

void SavedState::log (const juce::String& message) const
{
    if (hooks.writeLoadLog)
        hooks.writeLoadLog (message);
}

float SavedState::parameterValue (const char* id) const
{
    const auto* value = parameters.getRawParameterValue (id);
    // An unknown id reads as 0, so a switch looked up that way counts as off.
    return value != nullptr ? value->load() : 0.0f;
}

juce::ValueTree SavedState::makeSaveTree()
{
    auto tree = parameters.copyState();

    tree.setProperty (stateKeys::stateVersion, stateKeys::currentFormatVersion, nullptr);
    tree.setProperty (stateKeys::stateFormatVersion, stateKeys::currentFormatVersion, nullptr);
    tree.setProperty (stateKeys::createdWithVersion, stateKeys::createdWithVersionText, nullptr);
    tree.setProperty (stateKeys::createdWithBuild, stateKeys::createdWithBuildText, nullptr);
    tree.setProperty (stateKeys::edition, stateKeys::editionText, nullptr);
    // With no hook connected the save records the neutral values: no gain bypass and a trim of
    // 1.0.
    tree.setProperty (stateKeys::gainBypass, (hooks.isGainBypassed && hooks.isGainBypassed()) ? 1 : 0, nullptr);
    tree.setProperty (stateKeys::outputAutoTrim, (double) (hooks.outputAutoTrim ? hooks.outputAutoTrim() : 1.0f), nullptr);

    writeBreathAnalysisProperty (tree, breath);
    writeRoomAnalysisProperty (tree, room);
    writeNoiseAnalysisProperty (tree, noise);

    const auto slots = snapshots.read();
    // The live tree can still hold slot texts from an earlier restore, so they are cleared and
    // only the current slots are written.
    tree.removeProperty (stateKeys::abStateA, nullptr);
    tree.removeProperty (stateKeys::abStateB, nullptr);
    if (slots.slotA.isValid())
        tree.setProperty (stateKeys::abStateA, stateTreeToXmlText (slots.slotA), nullptr);
    if (slots.slotB.isValid())
        tree.setProperty (stateKeys::abStateB, stateTreeToXmlText (slots.slotB), nullptr);
    tree.setProperty (stateKeys::abShowingA, slots.showingA, nullptr);

    // Runs after every property is set, so every text written above is checked against its limit.
    leaveOutOverlongMetadata (tree);
    return tree;
}

// A carried root property longer than the validator takes would make the whole
// block unloadable; it is left out instead.
void SavedState::leaveOutOverlongMetadata (juce::ValueTree& tree)
{
    // Walks backwards because removing a property shifts the indices of the ones after it.
    for (int i = tree.getNumProperties(); --i >= 0;)
    {
        const auto name = tree.getPropertyName (i);
        const auto key = name.toString();
        const bool longText = isAnalysisBlobKey (key) || key == stateKeys::abStateA || key == stateKeys::abStateB;
        const auto limit = longText ? stateLimits::maxLongMetadataChars : stateLimits::maxMetadataChars;
        const auto& value = tree.getProperty (name);

        // Only string values of allowed metadata keys are checked; any other property stays
        // whatever its length.
        if (isAllowedStateMetadataKey (key) && value.isString() && value.toString().length() > limit)
        {
            log ("getStateInformation: left out " + key + " (" + juce::String (value.toString().length()) + " characters)");
            tree.removeProperty (name, nullptr);
        }
    }
}

// Leaves out the largest analysis payload, or when none is left both slot texts
// (the slots restore only as a pair). False when nothing is left to leave out.
bool SavedState::leaveOutLargestPart (juce::ValueTree& tree, size_t blockSize)
{
    juce::String largestKey;
    // Starting at -1 lets an analysis key that is present with empty text still be chosen; an
    // absent key also gives length 0 but is skipped by the hasProperty test.
    int largestLength = -1;
    for (const auto* key : { stateKeys::breathAnalysis, stateKeys::roomAnalysis, stateKeys::noiseAnalysis })
    {
        const auto length = tree.getProperty (key).toString().length();
        if (tree.hasProperty (key) && length > largestLength)
        {
            largestKey = key;
            largestLength = length;
        }
    }

    const auto reason = " to keep the state within " + juce::String (stateLimits::maxStateBytes) + " bytes (was "
                      + juce::String ((juce::int64) blockSize) + ")";

    if (largestKey.isNotEmpty())
    {
        log ("getStateInformation: left out " + largestKey + reason);
        tree.removeProperty (largestKey, nullptr);
        return true;
    }

    // Both slot texts go together, since a state with only one of them restores neither slot.
    if (tree.hasProperty (stateKeys::abStateA) || tree.hasProperty (stateKeys::abStateB))
    {
        log ("getStateInformation: left out abStateA and abStateB" + reason);
        tree.removeProperty (stateKeys::abStateA, nullptr);
        tree.removeProperty (stateKeys::abStateB, nullptr);
        return true;
    }

    return false;
}

void SavedState::save (juce::MemoryBlock& destData)
{
    auto tree = makeSaveTree();
    writeBlock (tree, destData);

    // Each pass drops one part and writes again; for example, a block over the limit with a large
    // breath and a smaller room payload loses breath first, then room if still over. The loop ends
    // when the block fits or nothing is left to drop, so a block can stay over the limit.
    while (destData.getSize() > (size_t) stateLimits::maxStateBytes && leaveOutLargestPart (tree, destData.getSize()))
        writeBlock (tree, destData);
}

void SavedState::restore (const void* data, int sizeInBytes)
{
    log ("setStateInformation: begin bytes=" + juce::String (sizeInBytes));

    // On rejection only the log line is written; the live tree, slots, analyses and processor
    // fields stay as they were.
    const auto result = validateStateData (data, sizeInBytes, parameters);
    if (! result.ok)
    {
        log ("setStateInformation: " + result.message);
        return;
    }

    const auto& restored = result.tree;
    // The live tree becomes the restored one and the framework flushes the
    // parameters' read-back values into it, so the requested values are kept aside.
    const auto requested = restored.createCopy();
    parameters.replaceState (restored);
    // These must follow replaceState: exact values are set from the copy kept aside, then every
    // switch is moved to exactly 0 or 1.
    settleExactValues (requested, parameters);
    settleSwitches (parameters);
    restoreSlots (restored);
    restoreAnalyses (restored);
    // Processor fields come last because they read the global bypass, mode and audition switches
    // from the parameters settled above.
    restoreProcessorFields (restored);

    log ("setStateInformation: end");
}

void SavedState::restoreSlots (const juce::ValueTree& restored)
{
    // Both slots or neither: a state with one slot text, or with one that fails
    // its checks, leaves both empty.
    AbSnapshots::Contents slots;
    // An absent slot property reads as empty text.
    const auto textA = restored.getProperty (stateKeys::abStateA).toString();
    const auto textB = restored.getProperty (stateKeys::abStateB).toString();

    // With neither text present the slots stay as default-constructed Contents.
    if (textA.isNotEmpty() || textB.isNotEmpty())
    {
        const auto a = readEmbeddedState (textA, parameters);
        const auto b = readEmbeddedState (textB, parameters);
        if (a.ok && b.ok)
        {
            slots.slotA = withoutSlotKeys (a.tree);
            slots.slotB = withoutSlotKeys (b.tree);
        }
    }

    // A state without the flag shows slot A.
    slots.showingA = restored.hasProperty (stateKeys::abShowingA) ? (bool) restored.getProperty (stateKeys::abShowingA) : true;
    snapshots.replace (std::move (slots));
}

void SavedState::restoreAnalyses (const juce::ValueTree& restored)
{
    const bool prepared = hooks.isPrepared && hooks.isPrepared();
    // When not prepared the analysis readers get a rate of 0.
    const auto rate = (prepared && hooks.preparedSampleRate) ? hooks.preparedSampleRate() : 0.0;

    // The readers replace region lists that the audio thread reads.
    if (prepared && hooks.suspendProcessing)
        hooks.suspendProcessing (true);

    readBreathAnalysisProperty (restored, rate, breath);
    readRoomAnalysisProperty (restored, rate, room);
    readNoiseAnalysisProperty (restored, rate, noise);

    if (prepared && hooks.suspendProcessing)
        hooks.suspendProcessing (false);
}

void SavedState::restoreProcessorFields (const juce::ValueTree& restored)
{
    // Clamped as a double first: a float cast of a huge double is undefined. A
    // text that reads as NaN counts as absent.
    auto trim = numberOf (restored.getProperty (stateKeys::outputAutoTrim, 1.0));
    // For example 5000 becomes 1024, 0 becomes 0.000001 and NaN becomes 1.0.
    trim = std::isnan (trim) ? 1.0 : juce::jlimit ((double) minimumTrim, (double) maximumTrim, trim);
    if (hooks.restoreOutputAutoTrim)
        hooks.restoreOutputAutoTrim ((float) trim);

    if (hooks.setGainBypassed)
        hooks.setGainBypassed (isNonZeroInteger (restored.getProperty (stateKeys::gainBypass, 0)));

    if (hooks.settleGlobalBypass)
        hooks.settleGlobalBypass (parameterValue (parameterIdTable::globalBypass) >= 0.5f);

    const bool prepared = hooks.isPrepared && hooks.isPrepared();
    // Prepared, modes and latency are applied in full; otherwise only the engine mode is set, from
    // the parameter value cast to int.
    if (prepared)
    {
        if (hooks.applyModesAndLatency)
            hooks.applyModesAndLatency();
    }
    else if (hooks.setEngineMode)
    {
        hooks.setEngineMode ((int) parameterValue (parameterIdTable::mode));
    }

    // Requested whether or not processing is prepared.
    if (hooks.requestOversamplingCheck)
        hooks.requestOversamplingCheck();

    // The first switch on wins in this order: de-esser, then EQ cleanup, then clean; with EQ
    // cleanup and clean both on, the selector is EQ cleanup.
    const auto selector = parameterValue (parameterIdTable::deesserDelta) >= 0.5f        ? auditionDelta::deEsser
                        : parameterValue (parameterIdTable::eqCleanupDelta) >= 0.5f      ? auditionDelta::eqCleanup
                        : parameterValue (parameterIdTable::cleanAuditionDelta) >= 0.5f ? auditionDelta::clean
                                                                                         : auditionDelta::none;
    if (hooks.setAuditionSelector)
        hooks.setAuditionSelector (selector);
}
