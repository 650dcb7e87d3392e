/*
 * Checks the helpers the GUI uses to tie controls to a GuiFixture's processor parameters.
 * makeParameterListener reacts one message-loop turn after a change, on the message thread and in
 * order, and never reaches a destroyed card. listenerFlagFor turns plain values into flags. The
 * write and flip helpers touch a parameter only for real changes, each inside one gesture. Slider,
 * combo box and button attachments follow their parameter and stay unbound for unknown IDs; a
 * bound button shows host changes without firing its click. ParameterWatch and GestureRecorder
 * count the notifications and gestures each write causes.
 */
#include "gui/foundation/ParameterAttachments.h"
#include "gui/foundation/ParameterWrites.h"
#include "gui/sections/GestureRecorder.h"
#include "gui/support/GuiTestSupport.h"

#include <gtest/gtest.h>

#include <thread>

namespace parameterattachmentstest
{
namespace
{
// A card that records its reactions.
struct RecordingCard : juce::Component
{
    // The values the reaction was called with, in call order, so tests can check both count and
    // order.
    std::vector<bool> reactions;
};

struct ListenerFixture
{
    // Members are initialised in declaration order: the fixture, then the parameter looked up in
    // it (id must name an existing parameter), then the card, then the listener bound to both.
    explicit ListenerFixture (const juce::String& id, ListenerFlag flag = ListenerFlag::onSwitch)
        : parameter (*fixture.parameters().getParameter (id)),
          card (std::make_unique<RecordingCard>()),
          listener (makeParameterListener<RecordingCard> (parameter, *card, flag,
                                                          [] (RecordingCard& c, bool value) { c.reactions.push_back (value); }))
    {
    }

    // Declared first, so it is built before parameter refers into it and destroyed after listener
    // and card.
    guitest::GuiFixture fixture;
    juce::RangedAudioParameter& parameter;
    std::unique_ptr<RecordingCard> card;
    std::unique_ptr<juce::ParameterAttachment> listener;
};

TEST (ParameterListener, ReactsOneMessageLoopTurnAfterAChange)
{
    // inputEnabled starts on, so writing 0 is a real change and the reaction should receive false.
    ListenerFixture f ("inputEnabled");
    f.parameter.setValueNotifyingHost (0.0f);
    EXPECT_TRUE (f.card->reactions.empty()) << "nothing happens inside the notification";
    guitest::pumpMessages();
    EXPECT_EQ (f.card->reactions, std::vector<bool> { false });
}

TEST (ParameterListener, ChangeFromAnotherThreadArrivesOnTheMessageThread)
{
    ListenerFixture f ("inputEnabled");
    bool reactedOnMessageThread = false;
    // The listener is replaced so the reaction can record which thread ran it.
    f.listener = makeParameterListener<RecordingCard> (f.parameter, *f.card, ListenerFlag::onSwitch,
                                                       [&reactedOnMessageThread] (RecordingCard& c, bool value)
                                                       {
                                                           reactedOnMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread();
                                                           c.reactions.push_back (value);
                                                       });
    // The writing thread is joined before anything is pumped, so the empty check shows no reaction
    // ran on that thread.
    std::thread host ([&f] { f.parameter.setValueNotifyingHost (0.0f); });
    host.join();
    EXPECT_TRUE (f.card->reactions.empty());
    guitest::pumpUntil ([&f] { return ! f.card->reactions.empty(); });
    EXPECT_EQ (f.card->reactions, std::vector<bool> { false });
    EXPECT_TRUE (reactedOnMessageThread);
}

TEST (ParameterListener, TwoQuickChangesGiveTwoReactionsInOrder)
{
    ListenerFixture f ("inputEnabled");
    f.parameter.setValueNotifyingHost (0.0f);
    f.parameter.setValueNotifyingHost (1.0f);
    guitest::pumpMessages();
    // Both queued changes arrive, in order; they are not merged into the final value.
    EXPECT_EQ (f.card->reactions, (std::vector<bool> { false, true })) << "back to the starting state";
}

TEST (ParameterListener, InitialUpdatePostsTheCurrentValue)
{
    // liveMode gives true only for value 0, while mode 1 is POST. The first pump drains the
    // change's own reaction before the clear, so only sendInitialUpdate's post remains, and it too
    // waits for a later turn.
    ListenerFixture f ("mode", ListenerFlag::liveMode);
    f.fixture.setParameter ("mode", 1.0f);   // POST
    guitest::pumpMessages();
    f.card->reactions.clear();
    f.listener->sendInitialUpdate();
    EXPECT_TRUE (f.card->reactions.empty());
    guitest::pumpMessages();
    EXPECT_EQ (f.card->reactions, std::vector<bool> { false }) << "POST is not LIVE";
}

TEST (ParameterListener, DestroyedCardWithAPendingReactionIsLeftAlone)
{
    ListenerFixture f ("inputEnabled");
    int reactions = 0;
    f.listener = makeParameterListener<RecordingCard> (f.parameter, *f.card, ListenerFlag::none,
                                                       [&reactions] (RecordingCard&, bool) { ++reactions; });
    // The change queues a reaction, then listener and card are destroyed before the turn that
    // would deliver it. The count must stay 0.
    f.parameter.setValueNotifyingHost (0.0f);
    f.listener.reset();
    f.card.reset();   // the editor closes before the next turn
    guitest::pumpMessages();
    EXPECT_EQ (reactions, 0);
}

struct FlagCase
{
    ListenerFlag rule;
    float value;
    bool expected;
};

class ListenerFlags : public ::testing::TestWithParam<FlagCase> {};

TEST_P (ListenerFlags, FromThePlainValue)
{
    // From the rows: onSwitch is true from 0.5 upward (0.4999 is false), liveMode is true at 0 and
    // false at 1, and none gives false at 1.
    EXPECT_EQ (listenerFlagFor (GetParam().rule, GetParam().value), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P (Table, ListenerFlags, ::testing::Values (
    FlagCase { ListenerFlag::onSwitch, 0.5f, true },
    FlagCase { ListenerFlag::onSwitch, 0.4999f, false },
    FlagCase { ListenerFlag::liveMode, 0.0f, true },
    FlagCase { ListenerFlag::liveMode, 1.0f, false },
    FlagCase { ListenerFlag::none, 1.0f, false }));

// Counts value changes and gestures of one parameter.
struct ParameterWatch : juce::AudioProcessorParameter::Listener
{
    // Registers in the constructor and deregisters in the destructor, so it must not outlive the
    // parameter. Each test declares it after the fixture, so it is destroyed first.
    explicit ParameterWatch (juce::RangedAudioParameter& p) : parameter (p) { parameter.addListener (this); }
    ~ParameterWatch() override { parameter.removeListener (this); }
    void parameterValueChanged (int, float) override { ++changes; }
    void parameterGestureChanged (int, bool starting) override { (starting ? begins : ends)++; }

    juce::RangedAudioParameter& parameter;
    int changes = 0, begins = 0, ends = 0;
};

TEST (WritePlainParameterValue, SkipsNearbyTargetsAndSnapsOthers)
{
    guitest::GuiFixture fixture;
    // The ceiling is moved to -3 before the watch is attached, so that setup is not counted.
    auto& parameter = *fixture.parameters().getParameter ("limiterCeilingDb");   // -12..0 dB in 0.1 steps
    fixture.setParameter ("limiterCeilingDb", -3.0f);
    ParameterWatch watch (parameter);

    // -3.0004 is close enough to the current -3 that nothing is written and false is returned.
    EXPECT_FALSE (writePlainParameterValue (fixture.parameters(), "limiterCeilingDb", -3.0004f));
    EXPECT_EQ (watch.changes + watch.begins + watch.ends, 0) << "no gesture, no host notification";

    // -6.04 snaps to the 0.1 step -6.0 and is written as one begin, one value change and one end.
    EXPECT_TRUE (writePlainParameterValue (fixture.parameters(), "limiterCeilingDb", -6.04f));
    EXPECT_EQ (watch.begins, 1);
    EXPECT_EQ (watch.ends, 1);
    EXPECT_EQ (watch.changes, 1);
    EXPECT_NEAR (parameter.convertFrom0to1 (parameter.getValue()), -6.0f, 1e-4f);

    // 5 dB lies above the 0 dB top and is stored as 0; an unknown ID returns false.
    EXPECT_TRUE (writePlainParameterValue (fixture.parameters(), "limiterCeilingDb", 5.0f));
    EXPECT_NEAR (parameter.convertFrom0to1 (parameter.getValue()), 0.0f, 1e-4f) << "limited to the range";
    EXPECT_FALSE (writePlainParameterValue (fixture.parameters(), "noSuchParameter", 1.0f));
}

TEST (WriteBoolParameter, WritesOnlyChanges)
{
    guitest::GuiFixture fixture;
    auto& parameter = *fixture.parameters().getParameter ("inputEnabled");
    ParameterWatch watch (parameter);
    // inputEnabled is already on, so writing true is no change. Writing false changes it inside
    // one gesture.
    EXPECT_FALSE (writeBoolParameter (fixture.parameters(), "inputEnabled", true));
    EXPECT_TRUE (writeBoolParameter (fixture.parameters(), "inputEnabled", false));
    EXPECT_EQ (parameter.getValue(), 0.0f);
    EXPECT_EQ (watch.begins, 1);
    EXPECT_FALSE (writeBoolParameter (fixture.parameters(), "inputGainDb", true)) << "not a switch";
}

TEST (FlipPowerParameter, FlipsSwitchesInAGestureAndIgnoresOthers)
{
    guitest::GuiFixture fixture;
    auto& parameter = *fixture.parameters().getParameter ("inputEnabled");
    ParameterWatch watch (parameter);
    // Each flip returns the new value, off then on, and each one is its own gesture. A non-switch
    // parameter or an unknown ID gives an empty optional.
    EXPECT_EQ (flipPowerParameter (fixture.parameters(), "inputEnabled"), std::optional<float> (0.0f));
    EXPECT_EQ (flipPowerParameter (fixture.parameters(), "inputEnabled"), std::optional<float> (1.0f));
    EXPECT_EQ (watch.begins, 2);
    EXPECT_EQ (watch.ends, 2);
    EXPECT_FALSE (flipPowerParameter (fixture.parameters(), "inputGainDb").has_value());
    EXPECT_FALSE (flipPowerParameter (fixture.parameters(), "noSuchParameter").has_value());
}

TEST (ControlBindings, BoundControlsFollowTheirParameterUnboundOnesStayTheirOwn)
{
    guitest::GuiFixture fixture;
    juce::Slider knob, loose;
    loose.setRange (0.0, 10.0);
    loose.setValue (3.0);
    // An unknown ID still yields an attachment object, but an unbound one, which leaves loose's
    // range and value alone.
    auto bound = makeSliderAttachment (fixture.parameters(), "inputGainDb", knob);
    auto unbound = makeSliderAttachment (fixture.parameters(), "noSuchParameter", loose);
    ASSERT_NE (unbound, nullptr);
    EXPECT_TRUE (bound->isBound());
    EXPECT_FALSE (unbound->isBound());

    // The bound knob takes the parameter's -24..24 range, and after a pump it shows the fixture's
    // new 4.5.
    EXPECT_EQ (knob.getMinimum(), -24.0);
    EXPECT_EQ (knob.getMaximum(), 24.0);
    fixture.setParameter ("inputGainDb", 4.5f);
    guitest::pumpMessages();
    EXPECT_NEAR (knob.getValue(), 4.5, 1e-4);

    loose.setValue (7.0);   // still turns, writes nothing
    EXPECT_EQ (loose.getMaximum(), 10.0);
    EXPECT_EQ (loose.getValue(), 7.0);

    juce::ComboBox mode;
    // Item IDs 1 and 2 are LIVE and POST, so selecting ID 2 synchronously writes mode 1.
    mode.addItemList ({ "LIVE", "POST" }, 1);
    auto modeBinding = makeComboBoxAttachment (fixture.parameters(), "mode", mode);
    EXPECT_TRUE (modeBinding->isBound());
    mode.setSelectedId (2, juce::sendNotificationSync);
    EXPECT_EQ (fixture.parameters().getRawParameterValue ("mode")->load(), 1.0f);

    juce::ToggleButton chip;
    auto chipBinding = makeButtonAttachment (fixture.parameters(), "inputEnabled", chip);
    EXPECT_TRUE (chipBinding->isBound());
    // The chip takes inputEnabled's starting on state as soon as it is bound.
    EXPECT_TRUE (chip.getToggleState());
    EXPECT_FALSE (makeButtonAttachment (fixture.parameters(), "noSuchParameter", chip)->isBound());
}

// A bound chip whose click starts something (an AUTO listen) must not start
// it when the host, a preset or a restore moves its parameter: the binding
// shows such a change on the chip without a click. Changes on the message
// thread and from the audio thread alike; a user's click still clicks once
// and writes the new state in one gesture.
TEST (ControlBindings, AParameterChangeShowsOnAButtonWithoutClickingIt)
{
    guitest::GuiFixture fixture;
    fixture.setParameter ("cleanGateAuto", 0.0f);
    juce::ToggleButton chip;
    chip.setClickingTogglesState (true);
    auto binding = makeButtonAttachment (fixture.parameters(), "cleanGateAuto", chip);
    int clicks = 0;
    chip.onClick = [&] { ++clicks; };
    EXPECT_FALSE (chip.getToggleState());

    // A change on the message thread shows on the chip at once. The change from another thread
    // shows only after a pump.
    fixture.setParameter ("cleanGateAuto", 1.0f);
    EXPECT_TRUE (chip.getToggleState());
    std::thread host ([&] { fixture.setParameter ("cleanGateAuto", 0.0f); });
    host.join();
    guitest::pumpMessages();
    EXPECT_FALSE (chip.getToggleState());
    // The parameter is left on so the user's click below turns it off.
    fixture.setParameter ("cleanGateAuto", 1.0f);
    EXPECT_EQ (clicks, 0) << "no change of the parameter is a click";

    // Started after the parameter changes above, so the one gesture expected here comes from the
    // click.
    sectiontest::GestureRecorder recorder (fixture.processor);
    chip.triggerClick();
    guitest::pumpMessages();
    EXPECT_EQ (clicks, 1);
    EXPECT_FALSE (chip.getToggleState());
    EXPECT_EQ (fixture.parameters().getRawParameterValue ("cleanGateAuto")->load(), 0.0f);
    EXPECT_EQ (sectiontest::GestureRecorder::count (recorder.gestures, "cleanGateAuto"), 1);
}
} // namespace
} // namespace parameterattachmentstest
