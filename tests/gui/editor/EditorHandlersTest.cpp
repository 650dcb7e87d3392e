/*
 * Drives the editor's header callbacks, oversampling toggle and one-time hint slots, then checks
 * the editorwrites helpers against a real parameter tree. HandlerFixture pins a manual clock at
 * 100000 ms and switches the welcome screen off before it builds the processor and the editor.
 * Each test moves the clock 8 s forward before an action that should speak, so the bubble's
 * spacing has passed and the new line replaces the old one.
 */
#include "gui/editor/EditorParameterWrites.h"
#include "gui/editor/KestrelDuneAudioProcessorEditor.h"
#include "gui/support/GuiTestSupport.h"

#include <gtest/gtest.h>

namespace editorhandlerstest
{
namespace
{
using Editor = KestrelDuneAudioProcessorEditor;

// Members are built in declaration order, so the environment variable and the clock are in place
// before the processor creates the editor.
struct HandlerFixture
{
    guitest::ScopedEnvironmentVariable noWelcome { "KD_SCREEN_BOOT", juce::String ("0") };
    guitest::ManualClock clock { 100000.0 };
    guitest::GuiFixture fixture;
    // The fixture owns the editor, which is null if createEditor returns some other editor type.
    std::unique_ptr<Editor> editor { dynamic_cast<Editor*> (fixture.processor.createEditor()) };

    float plain (const char* id) { return editorwrites::readPlain (fixture.parameters(), id, -1.0f); }
    juce::String bubbleText() { return editor->getCatBubble()->getText(); }
    // 8000 ms matches a hint's bubble lifetime, which the hints test checks as 100000 + 8000, so
    // after this call the next comment is no longer held off.
    void nextCommentAllowed() { clock.advanceMs (8000.0); }
};
} // namespace

TEST (EditorHandlers, HeaderCallbacksReachTheHandlers)
{
    HandlerFixture f;
    auto& header = *f.editor->getHeaderBar();
    ASSERT_TRUE (header.onProcessingModeChanged && header.onOversamplingClicked && header.onChannelModeChanged
                 && header.onGearClicked);

    // The flag maps inversely: false writes mode 1 (POST) and true writes mode 0 (LIVE).
    header.onProcessingModeChanged (false);
    EXPECT_FLOAT_EQ (f.plain ("mode"), 1.0f);
    EXPECT_TRUE (f.bubbleText().startsWith ("POST "));

    f.nextCommentAllowed();
    header.onProcessingModeChanged (true);
    EXPECT_FLOAT_EQ (f.plain ("mode"), 0.0f);
    EXPECT_TRUE (f.bubbleText().startsWith ("LIVE "));

    f.nextCommentAllowed();
    // true writes inputMono 1 and the MONO line; false writes 0 and STEREO.
    header.onChannelModeChanged (true);
    EXPECT_FLOAT_EQ (f.plain ("inputMono"), 1.0f);
    EXPECT_TRUE (f.bubbleText().startsWith ("MONO "));

    f.nextCommentAllowed();
    header.onChannelModeChanged (false);
    EXPECT_FLOAT_EQ (f.plain ("inputMono"), 0.0f);
    EXPECT_TRUE (f.bubbleText().startsWith ("STEREO "));
}

TEST (EditorHandlers, OversamplingClickTogglesAndSaysWhich)
{
    HandlerFixture f;
    // Starting from 1 makes the first toggle go to 0 and the second go back to 1.
    f.fixture.setParameter ("oversampling", 1.0f);
    f.nextCommentAllowed();
    f.editor->toggleOversamplingFromHeader();
    EXPECT_FLOAT_EQ (f.plain ("oversampling"), 0.0f);
    EXPECT_TRUE (f.bubbleText().contains ("OFF")) << "the handler's line or the parameter's hint";

    f.nextCommentAllowed();
    f.editor->toggleOversamplingFromHeader();
    EXPECT_FLOAT_EQ (f.plain ("oversampling"), 1.0f);
    EXPECT_TRUE (f.bubbleText().startsWith ("OS 2X"));
}

TEST (EditorHandlers, HintsShowOncePerSlotAndWaitWhileCommentsAreOff)
{
    HandlerFixture f;
    // The property is set before the second editor is built, so only that editor starts with
    // comments off; f.editor was created before and still speaks.
    f.fixture.parameters().state.setProperty ("catCommentsEnabled", false, nullptr);
    std::unique_ptr<Editor> quiet (dynamic_cast<Editor*> (f.fixture.processor.createEditor()));
    quiet->showHintOnce (4, "first");
    EXPECT_FALSE (quiet->getCatBubble()->isVisible()) << "refused while comments are off";

    f.editor->showHintOnce (4, "first");
    EXPECT_EQ (f.bubbleText(), "first");
    // A hint stays up for 8 s from the clock's 100000 ms.
    EXPECT_DOUBLE_EQ (f.editor->getCatBubble()->getEndTimeMs(), 100000.0 + 8000.0);
    f.editor->showCatComment ("other", 100);
    f.editor->showHintOnce (4, "again");
    EXPECT_EQ (f.bubbleText(), "other") << "a slot is shown once";

    // Only 100 ms of "other" has been asked for, but the hint shown earlier still blocks random
    // lines for its 8 s.
    f.editor->showRandomCatComment ({ "random" });
    EXPECT_EQ (f.bubbleText(), "other") << "a hint holds random comments off for 8 s";
}

TEST (EditorParameterWrites, ChoiceIndexFromValue)
{
    struct Case { float value; int maxIndex; int expected; };
    // The table expects values above 1 to be read as indices and values in 0..1 as fractions of
    // maxIndex, clamped to 0..maxIndex: 0.34 of 3 gives 1.02, which rounds to 1; 0.5 of 4 gives 2;
    // 7 clamps to 3; -1 clamps to 0; 1.0005 of 5 stays index 1.
    for (const auto& c : { Case { 2.0f, 3, 2 }, Case { 0.34f, 3, 1 }, Case { 7.0f, 3, 3 }, Case { -1.0f, 3, 0 },
                           Case { 0.5f, 4, 2 }, Case { 10.0f, 10, 10 }, Case { 1.0005f, 5, 1 } })
        EXPECT_EQ (editorwrites::choiceIndexFromValue (c.value, c.maxIndex), c.expected) << c.value << " of " << c.maxIndex;
}

TEST (EditorParameterWrites, WritersSkipOrRoundAsNamed)
{
    guitest::GuiFixture f;
    auto& tree = f.parameters();
    f.setParameter ("cleanupQ", 1.0f);

    int gestures = 0;
    // Counts gesture starts only, so each write that opens a change gesture adds one.
    struct Counter : juce::AudioProcessorParameter::Listener
    {
        int& count;
        explicit Counter (int& c) : count (c) {}
        void parameterValueChanged (int, float) override {}
        void parameterGestureChanged (int, bool starting) override { count += starting ? 1 : 0; }
    } counter { gestures };
    tree.getParameter ("cleanupQ")->addListener (&counter);

    // 1.0004 counts as unchanged against 1.0, so nothing is written and no gesture starts.
    EXPECT_FALSE (editorwrites::setParameterPlainIfChanged (tree, "cleanupQ", 1.0004f));
    EXPECT_EQ (gestures, 0);
    editorwrites::setParameterPlain (tree, "cleanupQ", 1.0f);
    EXPECT_EQ (gestures, 1) << "writes even an unchanged value";

    // The value snaps to the 0.1 grid: 1.23 becomes 1.2 and 1.31 becomes 1.3. Each rounded write
    // adds a gesture, so the count goes 1 → 3.
    editorwrites::setParameterRounded (tree, "cleanupQ", 1.23f, 0.1f);
    EXPECT_NEAR (editorwrites::readPlain (tree, "cleanupQ"), 1.2f, 1e-4f);
    editorwrites::setParameterRounded (tree, "cleanupQ", 1.31f, 0.1f);
    EXPECT_NEAR (editorwrites::readPlain (tree, "cleanupQ"), 1.3f, 1e-4f);
    EXPECT_EQ (gestures, 3);

    // eqOn's starting state is not fixed here, so either the call switched it on or it was already
    // on; the calls after that depend only on this.
    EXPECT_TRUE (editorwrites::setBoolOnIfOff (tree, "eqOn") || editorwrites::readPlain (tree, "eqOn") >= 0.5f);
    EXPECT_FALSE (editorwrites::setBoolOnIfOff (tree, "eqOn"));
    EXPECT_TRUE (editorwrites::setBoolOffIfOn (tree, "eqOn"));
    EXPECT_FALSE (editorwrites::setBoolOffIfOn (tree, "eqOn"));

    editorwrites::setParameterPlain (tree, "noSuchParameter", 1.0f); // a no-op
    // The counter is a local declared after the fixture and is destroyed first, so it is removed
    // here to keep the parameter from holding a pointer to it.
    tree.getParameter ("cleanupQ")->removeListener (&counter);
}
} // namespace editorhandlerstest
