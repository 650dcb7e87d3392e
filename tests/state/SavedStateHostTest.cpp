#include "processor/KestrelDuneAudioProcessor.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace savedstatehosttest
{
// Through the host tool and the VST3 layer: a state saved after setting every
// parameter to a random value, loaded into a fresh instance and saved again,
// comes back byte for byte, and the reloaded instance holds the set values.
TEST (SavedStateHost, randomisedStateSurvivesAFreshInstanceByteForByte)
{
    testsupport::ScratchFolder scratch;
    const auto in = scratch.file ("in.wav");
    testsupport::writeSineWav (in, 48000.0, 2, 4800, 0.5f, 440.0);
    const auto bundle = testsupport::bundlePath().getFullPathName();
    const auto first = scratch.file ("first.state");
    const auto second = scratch.file ("second.state");

    KestrelDuneAudioProcessor reference;
    juce::Random random (20240611);
    std::vector<std::pair<juce::String, juce::String>> setInOrder;
    for (auto* parameter : static_cast<juce::AudioProcessor&> (reference).getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        ASSERT_NE (ranged, nullptr);
        // Discrete parameters take an index, continuous ones a number in the
        // units the host tool reads (its own text parsing).
        const auto text = ranged->isDiscrete() ? juce::String ((int) ranged->convertFrom0to1 (random.nextFloat()))
                                               : juce::String (ranged->convertFrom0to1 (random.nextFloat()), 4);
        setInOrder.emplace_back (ranged->getParameterID(), text);
    }

    // At most one audition delta is on. The plug-in's timer switches a delta's
    // siblings off, and a hosted instance on Linux runs its timers on a thread
    // of its own until an editor is attached: with two set one after the other,
    // which survives (or whether both end off) depends on when that thread
    // runs. Of the deltas the draw turned on, the last in order stays on.
    const juce::StringArray deltas { "cleanAuditionDelta", "eqCleanupDelta", "deesserDelta" };
    juce::String* deltaOn = nullptr;
    for (auto& [id, text] : setInOrder)
        if (deltas.contains (id) && text == "1")
        {
            if (deltaOn != nullptr)
                *deltaOn = "0";
            deltaOn = &text;
        }

    juce::StringArray args { "render", bundle, in.getFullPathName(), scratch.file ("out1.wav").getFullPathName(),
                             "--save-state", first.getFullPathName() };
    std::map<juce::String, juce::String> setTexts;
    for (const auto& [id, text] : setInOrder)
    {
        args.add ("--set");
        args.add (id + "=" + text);
        setTexts[id] = text;
    }

    const auto save = testsupport::runHost (args);
    ASSERT_EQ (save.exitCode, 0) << save.output;

    const auto reload = testsupport::runHost ({ "render", bundle, in.getFullPathName(), scratch.file ("out2.wav").getFullPathName(),
                                                "--state", first.getFullPathName(), "--save-state", second.getFullPathName() });
    ASSERT_EQ (reload.exitCode, 0) << reload.output;

    juce::MemoryBlock firstBytes, secondBytes;
    ASSERT_TRUE (first.loadFileAsData (firstBytes));
    ASSERT_TRUE (second.loadFileAsData (secondBytes));
    EXPECT_GT (firstBytes.getSize(), 1000u);
    EXPECT_TRUE (firstBytes == secondBytes) << "saving a restored state gives the same bytes";

    // The values themselves: a fresh hosted instance loaded from the state holds
    // what the first run set, parameter by parameter.
    auto expected = testsupport::loadHostedPlugin();
    auto restored = testsupport::loadHostedPlugin();
    ASSERT_TRUE (expected != nullptr && restored != nullptr);
    restored->setStateInformation (firstBytes.getData(), (int) firstBytes.getSize());

    for (const auto& [id, text] : setTexts)
    {
        auto* want = testsupport::findHostedParameter (*expected, id);
        ASSERT_TRUE (want != nullptr) << id;
        const auto steps = want->getNumSteps();
        want->setValueNotifyingHost (want->isDiscrete() && steps > 1 ? juce::jlimit (0.0f, 1.0f, (float) (text.getDoubleValue() / (steps - 1)))
                                                                      : want->getValueForText (text));
    }

    // The plug-in's timer answers some changes (a delta switched on switches
    // its siblings off, as in the first run before its state was saved): the
    // loop runs until the restored values have settled on the expected ones
    // (or a generous time-out).
    const auto allMatch = [&]
    {
        for (const auto& [id, text] : setTexts)
        {
            auto* want = testsupport::findHostedParameter (*expected, id);
            auto* got = testsupport::findHostedParameter (*restored, id);
            if (want == nullptr || got == nullptr || std::abs (got->getValue() - want->getValue()) > 2.0e-6f)
                return false;
        }
        return true;
    };
    juce::MessageManager::getInstance()->runDispatchLoopUntil (300);
    for (int waited = 0; ! allMatch() && waited < 30000; waited += 20)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);

    for (const auto& [id, text] : setTexts)
    {
        auto* want = testsupport::findHostedParameter (*expected, id);
        auto* got = testsupport::findHostedParameter (*restored, id);
        ASSERT_TRUE (want != nullptr && got != nullptr) << id;
        // The plain value is exact (the bytes above); on a curved range the same
        // plain value can sit on a neighbouring normalised value.
        EXPECT_NEAR (got->getValue(), want->getValue(), 2.0e-6f) << id;
    }
}

// A host may set a switch to any normalised value; a restore of the saved
// state puts every switch back at exactly 0 or 1 (the end its value read as),
// which is what the host reads back through the VST3 controller.
TEST (SavedStateHost, switchesReadBackExactlyOffOrOnAfterARestore)
{
    auto plugin = testsupport::loadHostedPlugin();
    ASSERT_TRUE (plugin != nullptr);

    struct SwitchCase
    {
        const char* id;
        float raw;
        float restored;
    };
    const SwitchCase cases[] { { "cleanOn", 0.64f, 1.0f }, { "deesserOn", 0.5f, 1.0f }, { "limiterOn", 0.3f, 0.0f },
                               { "inputEnabled", 0.49f, 0.0f }, { "tapeOn", 0.999f, 1.0f } };

    // Every other two-step parameter at a raw value too.
    for (auto* parameter : plugin->getParameters())
        if (parameter->getNumSteps() == 2)
            parameter->setValue (0.64f);

    for (const auto& c : cases)
    {
        auto* parameter = testsupport::findHostedParameter (*plugin, c.id);
        ASSERT_NE (parameter, nullptr) << c.id;
        parameter->setValue (c.raw);
    }

    juce::MemoryBlock state;
    plugin->getStateInformation (state);
    plugin->setStateInformation (state.getData(), (int) state.getSize());

    for (const auto& c : cases)
        EXPECT_EQ (testsupport::findHostedParameter (*plugin, c.id)->getValue(), c.restored) << c.id;

    for (auto* parameter : plugin->getParameters())
        if (parameter->getNumSteps() == 2)
        {
            const auto value = parameter->getValue();
            EXPECT_TRUE (value == 0.0f || value == 1.0f) << parameter->getName (64) << " reads " << value;
        }
}
} // namespace savedstatehosttest
