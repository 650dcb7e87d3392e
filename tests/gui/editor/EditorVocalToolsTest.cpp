/*
 * Opens the editor's Vocal Tools floating window through toggleVocalToolsWindow and checks its
 * placement and look. It also checks that closing and quickly reopening gives a fresh window whose
 * content starts over, and that the intro and hints show once per editor. Each test skips when
 * there is no X display. Each builds an EditorWithTools, which pumps messages after it makes the
 * editor and again after it destroys it, so queued window messages are handled while the fixture
 * still exists.
 */
#include "gui/editor/KestrelDuneAudioProcessorEditor.h"
#include "gui/support/GuiTestSupport.h"
#include "gui/tools/EffectsWindowContent.h"

#include <gtest/gtest.h>

namespace editorvocaltoolstest
{
namespace
{
using Editor = KestrelDuneAudioProcessorEditor;

// The editor with its Vocal Tools window, on the test's X display.
struct EditorWithTools
{
    EditorWithTools()
    {
        // Built in the body, after the boot-screen variable and the GuiFixture it needs.
        editor.reset (dynamic_cast<Editor*> (fixture.processor.createEditor()));
        guitest::pumpMessages (30);
    }
    ~EditorWithTools()
    {
        // Reset by hand, so the pump below runs after the editor is gone but before the fixture's
        // members are destroyed.
        editor.reset();
        guitest::pumpMessages (30);
    }

    EffectsWindowContent* content() const
    {
        auto* window = editor->getVocalToolsWindow();
        // Null when no window is open or when its content is not an EffectsWindowContent.
        return window != nullptr ? dynamic_cast<EffectsWindowContent*> (window->getContentComponent()) : nullptr;
    }

    guitest::ScopedEnvironmentVariable noWelcome { "KD_SCREEN_BOOT", "0" };
    guitest::GuiFixture fixture;
    std::unique_ptr<Editor> editor;
};

bool haveDisplay()
{
    return juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty();
}

TEST (EditorVocalTools, FxOpensTheWindowWithItsContentOnTopAndCentredOnTheEditor)
{
    if (! haveDisplay())
        GTEST_SKIP() << "the floating window needs an X display (the test command runs under Xvfb)";
    EditorWithTools e;
    e.editor->toggleVocalToolsWindow();
    auto* window = e.editor->getVocalToolsWindow();
    ASSERT_NE (window, nullptr);
    ASSERT_NE (e.content(), nullptr);
    EXPECT_TRUE (window->isOnDesktop());
    EXPECT_TRUE (window->isAlwaysOnTop());
    EXPECT_LE (window->getWidth(), 820);
    EXPECT_LE (window->getHeight(), 650);
    EXPECT_EQ (&e.content()->getLookAndFeel(), &e.editor->getLookAndFeel());
    const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (e.editor->getScreenBounds());
    // The window sits exactly where placeOnScreen puts it for the editor's bounds, on the display
    // that holds the editor.
    EXPECT_EQ (window->getBounds(), FloatingToolsWindow::placeOnScreen (e.editor->getScreenBounds(), display));
}

TEST (EditorVocalTools, ReopeningRightAfterCloseGivesAFreshWindowAndTheLateCloseDoesNothing)
{
    if (! haveDisplay())
        GTEST_SKIP() << "the floating window needs an X display (the test command runs under Xvfb)";
    EditorWithTools e;
    e.editor->toggleVocalToolsWindow();
    e.content()->setAdvancedView (true);
    e.content()->suitePresetBox.setSelectedId (2, juce::sendNotificationSync);

    // Close and reopen with no pump in between, so the first window's close is still queued when
    // the second window opens.
    e.editor->getVocalToolsWindow()->closeButtonPressed();
    e.editor->toggleVocalToolsWindow();
    auto* reopened = e.editor->getVocalToolsWindow();
    ASSERT_NE (reopened, nullptr);
    EXPECT_TRUE (reopened->isVisible());
    // The fresh content starts over: simple view, preset id 1 and Find Key idle.
    EXPECT_FALSE (e.content()->advancedView);
    EXPECT_EQ (e.content()->suitePresetBox.getSelectedId(), 1);
    EXPECT_FALSE (e.content()->findKeyActive);

    guitest::pumpMessages (30); // the first window's close message arrives
    EXPECT_EQ (e.editor->getVocalToolsWindow(), reopened);
}

TEST (EditorVocalTools, TheIntroAndHintsShowOncePerEditor)
{
    if (! haveDisplay())
        GTEST_SKIP() << "the floating window needs an X display (the test command runs under Xvfb)";
    EditorWithTools e;
    auto* bubble = e.editor->getCatBubble();
    ASSERT_NE (bubble, nullptr);

    e.editor->toggleVocalToolsWindow();
    EXPECT_TRUE (bubble->getText().startsWith ("Vocal Suite adds Tuning"));
    // Replaces the intro, so an unchanged bubble after the reopen shows that the intro was not
    // offered again.
    e.editor->showCatComment ("something else", 1000);
    e.editor->getVocalToolsWindow()->closeButtonPressed();
    guitest::pumpMessages (30);
    e.editor->toggleVocalToolsWindow();
    EXPECT_EQ (bubble->getText(), "something else");

    e.content()->setAdvancedView (true);
    EXPECT_TRUE (bubble->getText().startsWith ("Advanced view opens"));
    e.content()->findKeyClicked();
    EXPECT_TRUE (bubble->getText().startsWith ("Find Key is listening"));
    EXPECT_TRUE (e.fixture.processor.getEngine().getTuning().findKeyRequest->load());
}
} // namespace
} // namespace editorvocaltoolstest
