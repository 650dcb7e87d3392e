#include "state/SnapshotActions.h"

#include "state/LiveStateReplacement.h"
#include "state/RootPreferences.h"
#include "state/StateKeys.h"
#include "state/StateValidator.h"

#include <cmath>

namespace
{
// The trim a slot may carry, linear.
static constexpr double minimumSlotTrim = 0.000001;
static constexpr double maximumSlotTrim = 1024.0;

// A slot's "outputAutoTrim" (1.0 when absent or not a number), clamped as a
// double first: a float cast of a huge double is undefined.
float slotTrim (const juce::ValueTree& slot)
{
    const auto trim = numberOf (slot.getProperty (stateKeys::outputAutoTrim, 1.0));
    return (float) (std::isnan (trim) ? 1.0 : juce::jlimit (minimumSlotTrim, maximumSlotTrim, trim));
}

// The framework's integer reading of a variant, compared with 0; a double is
// truncated without a cast that could overflow.
bool isNonZeroWholeNumber (const juce::var& value)
{
    if (value.isDouble())
        return std::trunc ((double) value) != 0.0;
    return (int) value != 0;
}
} // namespace

SnapshotActions::SnapshotActions (juce::AudioProcessorValueTreeState& parametersToUse, AbSnapshots& snapshotsToUse,
                                  ProcessorStateHooks hooksToUse)
    : parameters (parametersToUse), snapshots (snapshotsToUse), hooks (std::move (hooksToUse))
{
}

juce::ValueTree SnapshotActions::copyLiveSetting()
{
    // The trim travels with the setting, so it is written into the tree first.
    const auto trim = hooks.outputAutoTrim ? hooks.outputAutoTrim() : 1.0f;
    parameters.state.setProperty (stateKeys::outputAutoTrim, (double) trim, nullptr);

    // Flushes every parameter's value into the live tree, then deep-copies it.
    // Slots never nest: a copy carries no slot texts.
    auto copy = parameters.copyState();
    copy.removeProperty (stateKeys::abStateA, nullptr);
    copy.removeProperty (stateKeys::abStateB, nullptr);
    return copy;
}

void SnapshotActions::applyModesWhenPrepared()
{
    if (hooks.isPrepared && hooks.isPrepared() && hooks.applyModesAndLatency)
        hooks.applyModesAndLatency();
}

void SnapshotActions::storeSnapshotA()
{
    auto contents = snapshots.read();
    contents.slotA = copyLiveSetting();
    contents.showingA = true;
    snapshots.replace (std::move (contents));
}

void SnapshotActions::storeSnapshotB()
{
    auto contents = snapshots.read();
    contents.slotB = copyLiveSetting();
    contents.showingA = false;
    snapshots.replace (std::move (contents));
}

void SnapshotActions::swapAbSnapshot()
{
    auto contents = snapshots.read();
    if (! contents.slotA.isValid() || ! contents.slotB.isValid())
        return;

    // Edits made since the last store or swap stay in the slot being left.
    const auto target = contents.showingA ? contents.slotB : contents.slotA;
    (contents.showingA ? contents.slotA : contents.slotB) = copyLiveSetting();
    contents.showingA = ! contents.showingA;
    snapshots.replace (std::move (contents));

    // The target slot keeps its own tree; the live tree becomes a copy of it,
    // with the editor preferences as they are now.
    auto incoming = target.createCopy();
    rootPreferences::keepEditorPreferences (parameters.state, incoming);
    replaceLiveState (parameters, incoming);

    if (hooks.restoreOutputAutoTrim)
        hooks.restoreOutputAutoTrim (slotTrim (target));
    if (hooks.setGainBypassed)
        hooks.setGainBypassed (isNonZeroWholeNumber (target.getProperty (stateKeys::gainBypass, 0)));

    applyModesWhenPrepared();
}

void SnapshotActions::resetAllParameters()
{
    for (auto* parameter : parameters.processor.getParameters())
    {
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost (parameter->getDefaultValue());
        parameter->endChangeGesture();
    }

    parameters.state.setProperty (stateKeys::gainBypass, 0, nullptr);
    if (hooks.setGainBypassed)
        hooks.setGainBypassed (false);
    parameters.state.setProperty (stateKeys::analyzerOpen, false, nullptr);
    if (hooks.setOutputAutoTrim)
        hooks.setOutputAutoTrim (1.0f);

    applyModesWhenPrepared();
}
