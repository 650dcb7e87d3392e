/*
 * Checks the editor's cat bubble and commentator on a clock the test moves. Random tips stay at
 * least 8 s apart and never repeat the previous pick. Result comments bypass both that spacing and
 * the comments switch. A comment holds the tooltip window back until a second after it ends. The
 * bubble fades out and keeps itself inside its parent. Output clipping comments once per rise,
 * with 12 s between comments.
 */
#include "gui/editor/KestrelDuneAudioProcessorEditor.h"
#include "gui/support/GuiTestSupport.h"

#include <gtest/gtest.h>

namespace editorcommentatortest
{
namespace
{
using Editor = KestrelDuneAudioProcessorEditor;

// An editor without the welcome line, on a clock the test moves.
struct CommentatorFixture
{
    // Members construct in declaration order, so the welcome line is already switched off and the
    // clock installed before the editor is created.
    guitest::ScopedEnvironmentVariable noWelcome { "KD_SCREEN_BOOT", juce::String ("0") };
    // The clock starts at 100000 ms, the base of every expected end time below.
    guitest::ManualClock clock { 100000.0 };
    guitest::GuiFixture fixture;
    std::unique_ptr<Editor> editor { dynamic_cast<Editor*> (fixture.processor.createEditor()) };

    CatBubbleComponent& bubble() { return *editor->getCatBubble(); }
};

TEST (EditorCommentator, RandomCommentsKeepEightSecondsApartAndNeverRepeatThePick)
{
    CommentatorFixture f;
    const juce::StringArray lines { "one", "two", "three" };

    f.editor->showRandomCatComment (lines);
    auto previous = f.bubble().getText();
    ASSERT_TRUE (lines.contains (previous));
    // A random comment lasts 7000 ms.
    EXPECT_DOUBLE_EQ (f.bubble().getEndTimeMs(), 100000.0 + 7000.0);

    for (int i = 0; i < 20; ++i)
    {
        // 7999 ms is 1 ms short of the 8000 ms spacing, so the random call is dropped and the
        // result comment stays.
        f.clock.advanceMs (7999.0);
        f.editor->showCatComment ("result", 100); // results do not reset the spacing
        f.editor->showRandomCatComment (lines);
        EXPECT_EQ (f.bubble().getText(), "result") << "7999 ms after the last random comment";

        f.clock.advanceMs (1.0);
        f.editor->showRandomCatComment (lines);
        const auto shown = f.bubble().getText();
        EXPECT_TRUE (lines.contains (shown));
        EXPECT_NE (shown, previous) << "the same pick twice in a row";
        previous = shown;
    }

    f.clock.advanceMs (8000.0);
    f.editor->showRandomCatComment ({ "only" });
    EXPECT_EQ (f.bubble().getText(), "only");
    f.clock.advanceMs (8000.0);
    f.editor->showCatComment ("x", 10);
    f.editor->showRandomCatComment ({ "only" });
    EXPECT_EQ (f.bubble().getText(), "only") << "a one-line list shows its line whenever the spacing allows";
}

TEST (EditorCommentator, SwitchedOffCommentsDropRandomLinesButNotResults)
{
    guitest::ScopedEnvironmentVariable noWelcome ("KD_SCREEN_BOOT", "0");
    guitest::GuiFixture fixture;
    fixture.parameters().state.setProperty ("catCommentsEnabled", false, nullptr);
    std::unique_ptr<Editor> editor (dynamic_cast<Editor*> (fixture.processor.createEditor()));

    editor->showRandomCatComment ({ "tip" });
    EXPECT_FALSE (editor->getCatBubble()->isVisible());
    editor->showCatComment ("AUTO result", 3000);
    EXPECT_TRUE (editor->getCatBubble()->isVisible());
    EXPECT_EQ (editor->getCatBubble()->getText(), "AUTO result");
}

TEST (EditorCommentator, ACommentHoldsTooltipsBackUntilASecondAfterIt)
{
    CommentatorFixture f;
    ASSERT_NE (f.editor->getTooltipWindow(), nullptr);

    f.editor->showCatComment ("long", 7000);
    EXPECT_EQ (f.editor->getTooltipWindow(), nullptr) << "the tooltip window makes way for the bubble";
    // Suppression lasts until the comment's end plus one second: 100000 + 7000 + 1000.
    EXPECT_DOUBLE_EQ (f.editor->getTooltipsSuppressedUntilMs(), 100000.0 + 8000.0);

    f.clock.advanceMs (1000.0);
    f.editor->showCatComment ("short", 500);
    EXPECT_DOUBLE_EQ (f.editor->getTooltipsSuppressedUntilMs(), 100000.0 + 8000.0) << "a shorter comment does not shorten it";

    // The clock now reads 107999 ms, 1 ms before the deadline. Reaching the deadline restores the
    // window and resets the deadline to 0.
    f.clock.advanceMs (6999.0);
    f.editor->updateTooltipWindow();
    EXPECT_EQ (f.editor->getTooltipWindow(), nullptr);
    f.clock.advanceMs (1.0);
    f.editor->updateTooltipWindow();
    EXPECT_NE (f.editor->getTooltipWindow(), nullptr);
    EXPECT_DOUBLE_EQ (f.editor->getTooltipsSuppressedUntilMs(), 0.0);
}

TEST (EditorCommentator, BubbleFadesOutAfterItsTimeAndHides)
{
    CommentatorFixture f;
    f.editor->showCatComment ("hello", 1000);
    auto& bubble = f.bubble();
    EXPECT_FLOAT_EQ (bubble.getAlpha(), 1.0f);

    // Before the end time, a fade step keeps full opacity.
    bubble.fadeStep();
    EXPECT_FLOAT_EQ (bubble.getAlpha(), 1.0f) << "full opacity while the comment lasts";

    f.clock.advanceMs (1000.0);
    bubble.fadeStep();
    EXPECT_NEAR (bubble.getAlpha(), 0.7f, 1.0e-6f);
    // Counts the step above as the first, so the loop's steps complete the total of eleven.
    int steps = 1;
    while (bubble.isVisible() && steps < 100)
    {
        bubble.fadeStep();
        ++steps;
    }
    EXPECT_FALSE (bubble.isVisible());
    EXPECT_EQ (steps, 11) << "0.7^n falls below 0.02 at the eleventh step";
}

TEST (EditorCommentator, BubbleStaysInsideItsParentWithTheTailOnTheAnchor)
{
    juce::Component parent;
    parent.setSize (400, 300);
    CatBubbleComponent bubble;
    parent.addChildComponent (bubble);

    bubble.showMessage ("A short line", { 6, 200 }, 1000);
    const auto box = CatBubbleComponent::measureTextBox ("A short line");
    // The height is the text height plus 84 and the width the text width plus 22. With anchor (6,
    // 200), the left edge is clamped to 4 and the bottom sits 2 px below the anchor.
    EXPECT_EQ (bubble.getBounds(), juce::Rectangle<int> (4, 200 - (box.y + 84) + 2, box.x + 22, box.y + 84));
    EXPECT_EQ (bubble.getAnchor(), juce::Point<int> (2, box.y + 84 - 2)) << "anchor in the bubble's own coordinates";
    juce::Image image (juce::Image::ARGB, bubble.getWidth(), bubble.getHeight(), true);
    {
        juce::Graphics g (image);
        bubble.paint (g);
    }
    // The inset body ends 94 px above the bubble's bottom, leaving the lower area to the tail.
    const auto body = juce::Rectangle<int> (9, 14, bubble.getWidth() - 18, bubble.getHeight() - 84 - 24);
    EXPECT_GT (guitest::fractionNear (image, body.withWidth (6), juce::Colour (0xfffefbf3), 4), 0.9) << "cream body";
    EXPECT_GT (guitest::fractionAway (image, body, juce::Colour (0xfffefbf3), 60), 0.02) << "the text is drawn";
    EXPECT_GT (guitest::fractionAway (image, { 0, bubble.getHeight() - 60, 40, 50 }, juce::Colours::transparentBlack, 40), 0.01)
        << "the tail reaches down towards the anchor";

    bubble.showMessage ("Near the top", { 390, 10 }, 1000);
    EXPECT_EQ (bubble.getY(), 4);
    // Anchored at (390, 10) in a 400-wide parent, the bubble is clamped 4 px from the top and the
    // right edge.
    EXPECT_EQ (bubble.getRight(), 396 - 0) << "kept 4 px inside the right edge";

    juce::Component tiny;
    tiny.setSize (60, 50);
    CatBubbleComponent squeezed;
    tiny.addChildComponent (squeezed);
    squeezed.showMessage ("This comment is far too long to fit into such a small parent", { 30, 40 }, 1000);
    // Text too long to fit shrinks the bubble to the parent minus 4 px on every side: 60×50
    // becomes 52×42 at (4, 4).
    EXPECT_EQ (squeezed.getBounds(), juce::Rectangle<int> (4, 4, 52, 42));

}

TEST (EditorCommentator, ClippingCommentsOnceUntilTheOutputFallsAndTwelveSecondsPass)
{
    CommentatorFixture f;
    auto& meter = f.fixture.processor.getLevelMeter();
    meter.prepare (48000.0);
    // Pushes one 64-sample stereo block at a constant level through the meter, as both input and
    // output.
    auto setOutput = [&] (float level)
    {
        juce::AudioBuffer<float> buffer (2, 64);
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), level, 64);
        meter.measureInputAndOutput (buffer, buffer);
    };
    auto comments = 0;
    juce::String last;
    auto tick = [&]
    {
        // Shows a placeholder first, so any other text afterwards means checkClipComment posted a
        // clip line.
        f.editor->showCatComment ("-", 1);
        f.editor->checkClipComment();
        if (f.bubble().getText() != "-")
        {
            ++comments;
            EXPECT_NE (f.bubble().getText(), last) << "the same clip line twice in a row";
            last = f.bubble().getText();
        }
    };

    setOutput (0.995f);
    tick();
    EXPECT_EQ (comments, 1);
    for (int i = 0; i < 10; ++i)
    {
        // Ticks 13 s apart, beyond the 12 s spacing, still add nothing while the output stays
        // high.
        f.clock.advanceMs (13000.0);
        tick();
    }
    EXPECT_EQ (comments, 1) << "a held clip comments once";

    setOutput (0.2f);
    tick();
    setOutput (0.995f);
    tick();
    EXPECT_EQ (comments, 2) << "fell and rose again after more than 12 s";

    setOutput (0.2f);
    // The fall and rise come 11999 ms after the last clip comment, inside the 12 s spacing.
    f.clock.advanceMs (11999.0);
    tick();
    setOutput (0.995f);
    tick();
    EXPECT_EQ (comments, 2) << "within 12 s of the last clip comment";
    f.clock.advanceMs (1.0);
    tick();
    EXPECT_EQ (comments, 2) << "still latched from the previous tick";
}
} // namespace
} // namespace editorcommentatortest
