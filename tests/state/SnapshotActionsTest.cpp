/*
 * Tests the processor's A/B snapshot actions and its full parameter reset through the real
 * processor: storing into slot A or B, swapping between the slots, editing in between, and
 * resetting. A GestureCounter listener counts the change gestures a host would see, while
 * AbFixture sets and reads plain parameter values and reads the inputHpfHz stored in each slot.
 * The tests check that a swap brings back every value, its trim and its gain bypass without any
 * gesture. They also check that reset returns defaults with one gesture per parameter while
 * keeping the slots and some editor preferences.
 */
#include "PresetTestHelpers.h"
#include "StateTestHelpers.h"

#include "state/StateKeys.h"
#include "state/StateValidator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

namespace snapshotactionstest
{
using namespace statetest;

namespace
{
// Counts change gestures per parameter index, as a host sees them.
struct GestureCounter : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override
    {
        // begun holds distinct indices while begins counts every call, so an index that begins
        // twice shows as begins greater than the set size.
        begun.insert (index);
        ++begins;
    }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override { ++ends; }

    std::set<int> begun;
    int begins = 0;
    int ends = 0;
};

struct AbFixture
{
    // Declared before the processor, so it is constructed first and destroyed after it.
    presettest::ScopedConfigHome configHome;
    KestrelDuneAudioProcessor processor;

    // Takes a plain value such as 120 Hz and converts it to the normalised form that
    // setValueNotifyingHost expects.
    void set (const char* id, float plain)
    {
        auto* parameter = processor.getParameters().getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
    }

    float plain (const char* id) { return processor.getParameters().getRawParameterValue (id)->load(); }

    // A slot's stored value of a parameter, NaN for an empty slot.
    static float slotValue (const juce::ValueTree& slot, const char* id)
    {
        // An empty slot gives NaN, which expectValue matches with isnan.
        if (! slot.isValid())
            return std::numeric_limits<float>::quiet_NaN();
        // The stored property is read as a double and then narrowed to float for comparison.
        return (float) (double) findParamChild (slot, id).getProperty (stateKeys::paramValue);
    }

    juce::ValueTree liveTree() { return processor.getParameters().state; }
};

// Plain values pass through the parameter's normalised form, so a typed value
// comes back within a few ulps.
void expectValue (float actual, float expected)
{
    // A NaN expectation marks an empty slot; EXPECT_NEAR cannot match it, because every comparison
    // with NaN is false.
    if (std::isnan (expected))
        EXPECT_TRUE (std::isnan (actual));
    else
        EXPECT_NEAR (actual, expected, 1.0e-3f);
}
} // namespace

TEST (AbSnapshots, storeSwapAndEditSequence)
{
    AbFixture f;
    // NaN in the table below stands for an empty slot.
    static constexpr float none = std::numeric_limits<float>::quiet_NaN();

    enum class Action { storeA, storeB, swap, edit };
    struct Step
    {
        Action action;
        float edit;         // the "inputHpfHz" an edit sets
        float live;         // "inputHpfHz" afterwards
        bool showingA;
        float slotA, slotB; // "inputHpfHz" in each slot
    };

    f.set ("inputHpfHz", 60.0f);
    // Each row is checked after its action. Storing into B shows B, and each later swap flips
    // showingA and loads the other slot.
    const Step steps[] {
        { Action::storeA, 0, 60, true, 60, none },
        { Action::swap, 0, 60, true, 60, none },            // one slot only: nothing happens
        { Action::edit, 120, 120, true, 60, none },
        { Action::storeB, 0, 120, false, 60, 120 },
        { Action::swap, 0, 60, true, 60, 120 },
        { Action::swap, 0, 120, false, 60, 120 },
        { Action::edit, 180, 180, false, 60, 120 },
        { Action::swap, 0, 60, true, 60, 180 },             // the edit stays in the slot that was left
        { Action::swap, 0, 180, false, 60, 180 },
    };

    for (size_t i = 0; i < std::size (steps); ++i)
    {
        SCOPED_TRACE (i);
        const auto& step = steps[i];
        switch (step.action)
        {
            case Action::storeA: f.processor.storeSnapshotA(); break;
            case Action::storeB: f.processor.storeSnapshotB(); break;
            case Action::swap: f.processor.swapAbSnapshot(); break;
            case Action::edit: f.set ("inputHpfHz", step.edit); break;
        }

        const auto slots = f.processor.getSnapshots().read();
        expectValue (f.plain ("inputHpfHz"), step.live);
        EXPECT_EQ (slots.showingA, step.showingA);
        expectValue (AbFixture::slotValue (slots.slotA, "inputHpfHz"), step.slotA);
        expectValue (AbFixture::slotValue (slots.slotB, "inputHpfHz"), step.slotB);
        // Slot A never holds the slot keys themselves, so snapshots never nest inside one another.
        EXPECT_FALSE (slots.slotA.hasProperty (stateKeys::abStateA) || slots.slotA.hasProperty (stateKeys::abStateB));
    }
}

TEST (AbSnapshots, swapBringsBackEverySettingExactlyWithItsTrimAndNoGestures)
{
    AbFixture f;
    juce::Random random (7);

    randomiseParameters (f.processor, random);
    // Each setting gets its own trim, so the swap must also carry the trim.
    f.processor.setOutputAutoTrim (2.0f);
    const auto settingA = parameterValues (f.processor);
    f.processor.storeSnapshotA();

    randomiseParameters (f.processor, random);
    f.processor.setOutputAutoTrim (0.5f);
    const auto settingB = parameterValues (f.processor);
    f.processor.storeSnapshotB();

    // Preferences the editor keeps in the tree are not part of the setting.
    f.liveTree().setProperty (stateKeys::tooltipsEnabled, true, nullptr);
    // These preferences are set after both stores, so neither slot holds them, and the swap must
    // keep the live values.
    f.liveTree().setProperty (stateKeys::catCommentsEnabled, false, nullptr);

    GestureCounter gestures;
    f.processor.addListener (&gestures);

    // B is showing after storeSnapshotB, so the first swap loads A.
    f.processor.swapAbSnapshot();
    EXPECT_EQ (parameterValues (f.processor), settingA);
    EXPECT_EQ (f.processor.getOutputAutoTrim(), 2.0f);
    EXPECT_EQ ((double) f.liveTree().getProperty (stateKeys::outputAutoTrim), 2.0);
    EXPECT_TRUE ((bool) f.liveTree().getProperty (stateKeys::tooltipsEnabled));
    EXPECT_FALSE ((bool) f.liveTree().getProperty (stateKeys::catCommentsEnabled, true));

    f.processor.swapAbSnapshot();
    EXPECT_EQ (parameterValues (f.processor), settingB);
    EXPECT_EQ (f.processor.getOutputAutoTrim(), 0.5f);

    f.processor.removeListener (&gestures);
    // Neither swap begins a gesture, so a host records no edits.
    EXPECT_EQ (gestures.begins, 0);

    // The timer finds the trim already persisted and writes nothing back.
    f.liveTree().setProperty (stateKeys::outputAutoTrim, 9.0, nullptr);
    // The tree's 9.0 differs from the processor's 0.5, so any write-back would show up in the
    // check below.
    f.processor.runHousekeeping();
    EXPECT_EQ ((double) f.liveTree().getProperty (stateKeys::outputAutoTrim), 9.0);
}

TEST (AbSnapshots, swapLoadsTheSlotsGainBypassAndAnAbsentOneSwitchesItOff)
{
    AbFixture f;

    // A restored state with the gain bypass on, stored as A.
    juce::MemoryBlock saved;
    f.processor.getStateInformation (saved);
    auto xml = xmlOfBlock (saved);
    xml->setAttribute (stateKeys::gainBypass, 1);
    const auto bypassed = makeBlock (*xml);
    // Restoring through setStateInformation turns the gain bypass on before A is stored.
    f.processor.setStateInformation (bypassed.getData(), (int) bypassed.getSize());
    f.processor.storeSnapshotA();

    // Slot B carries no "gainBypass" at all.
    f.liveTree().removeProperty (stateKeys::gainBypass, nullptr);
    f.processor.storeSnapshotB();

    const auto savedGainBypass = [&f]
    {
        juce::MemoryBlock block;
        f.processor.getStateInformation (block);
        // -1 is returned when the attribute is missing, which tells an absent key apart from 0.
        return xmlOfBlock (block)->getIntAttribute (stateKeys::gainBypass, -1);
    };

    f.processor.swapAbSnapshot(); // to A
    EXPECT_EQ (savedGainBypass(), 1);
    f.processor.swapAbSnapshot(); // to B
    // Slot B has no key, so the swap switches the bypass off and the save writes 0.
    EXPECT_EQ (savedGainBypass(), 0);
}

TEST (AbSnapshots, resetReturnsEveryParameterToDefaultWithOneGestureEachAndKeepsSlots)
{
    AbFixture f;
    juce::Random random (11);
    randomiseParameters (f.processor, random);
    f.processor.setOutputAutoTrim (3.0f);
    f.set ("outputAutoLevel", 1.0f);
    f.processor.storeSnapshotA();
    // Both slots now hold the same randomised setting, and B is showing.
    f.processor.storeSnapshotB();
    const auto slotsBefore = f.processor.getSnapshots().read();

    auto live = f.liveTree();
    live.setProperty (stateKeys::tooltipsEnabled, true, nullptr);
    live.setProperty (stateKeys::presetName, "Mine", nullptr);
    live.setProperty (stateKeys::analyzerOpen, true, nullptr);
    // Editor and root properties are set in the live tree to see which of them the reset clears.
    live.setProperty (stateKeys::gainBypass, 1, nullptr);

    GestureCounter gestures;
    f.processor.addListener (&gestures);
    f.processor.resetAllParameters();
    f.processor.removeListener (&gestures);

    const auto& all = static_cast<juce::AudioProcessor&> (f.processor).getParameters();
    for (auto* parameter : all)
        EXPECT_NEAR (parameter->getValue(), parameter->getDefaultValue(), 1.0e-6f) << parameter->getName (64);
    EXPECT_EQ (f.plain ("mode"), 1.0f);         // POST
    EXPECT_EQ (f.plain ("oversampling"), 1.0f); // 2X

    // The set size equals the number of parameters and so does the begin count, so each parameter
    // gets exactly one gesture, with a matching end.
    EXPECT_EQ (gestures.begun.size(), (size_t) all.size());
    EXPECT_EQ (gestures.begins, all.size());
    EXPECT_EQ (gestures.ends, all.size());

    EXPECT_EQ (f.processor.getOutputAutoTrim(), 1.0f);
    EXPECT_EQ ((double) live.getProperty (stateKeys::outputAutoTrim), 1.0);
    // The reset also turns the gain bypass off and closes the analyzer, while tooltips and the
    // preset name are kept.
    EXPECT_EQ ((int) live.getProperty (stateKeys::gainBypass), 0);
    EXPECT_FALSE ((bool) live.getProperty (stateKeys::analyzerOpen));
    EXPECT_TRUE ((bool) live.getProperty (stateKeys::tooltipsEnabled));
    EXPECT_EQ (live.getProperty (stateKeys::presetName).toString(), "Mine");

    const auto slotsAfter = f.processor.getSnapshots().read();
    // The slots stay as they were before the reset, and showingA stays false from storeSnapshotB.
    EXPECT_TRUE (slotsAfter.slotA == slotsBefore.slotA && slotsAfter.slotB == slotsBefore.slotB);
    EXPECT_FALSE (slotsAfter.showingA);
}
} // namespace snapshotactionstest
