/*
 * Builds the plug-in editor from a test fixture's processor and checks its fixed 840 by 1140
 * canvas: where each child sits, what a rendered snapshot shows, how the scale combines the screen
 * fit with the host factor, the D key, the welcome bubble's switches and the tooltip window. Most
 * tests set KD_SCREEN_BOOT to "0" first, which the bootZeroSilences case shows keeps the welcome
 * bubble quiet. The placements table and childrenInTableOrder share one order (header, scope,
 * meter strip, then the eight sections), so index i in one is index i in the other. The last tests
 * run an audio thread, a floating window or a host window against the editor and check that
 * closing it leaves nothing dangling.
 */
#include "gui/editor/KestrelDuneAudioProcessorEditor.h"
#include "gui/foundation/FastFillRenderer.h"
#include "gui/support/GuiTestSupport.h"

#include <gtest/gtest.h>

namespace kestrelduneaudioprocessoreditortest
{
namespace
{
using Editor = KestrelDuneAudioProcessorEditor;

// createEditor returns a base-class pointer; the dynamic_cast gives null if it is some other
// editor type, which callers catch with ASSERT_NE. The unique_ptr owns the editor from here, so
// reset() or leaving scope deletes it.
std::unique_ptr<Editor> makeEditor (guitest::GuiFixture& fixture)
{
    return std::unique_ptr<Editor> (dynamic_cast<Editor*> (fixture.processor.createEditor()));
}

// One expected child rectangle in editor coordinates, with the name streamed into the failure
// message.
struct Placement
{
    const char* name;
    juce::Rectangle<int> bounds;
};

// The children's rectangles in editor coordinates.
const Placement placements[] {
    { "header", { 40, 14, 760, 190 } },  { "scope", { 40, 216, 568, 250 } },  { "meterStrip", { 630, 211, 160, 915 } },
    { "input", { 40, 478, 278, 153 } },  { "clean", { 330, 478, 278, 153 } }, { "micPre", { 40, 643, 278, 153 } },
    { "eq", { 330, 643, 278, 153 } },    { "deEsser", { 40, 808, 278, 153 } }, { "dynamics", { 330, 808, 278, 153 } },
    { "tape", { 40, 973, 278, 153 } },   { "output", { 330, 973, 278, 153 } },
};

// Must match the placements table: header, scope panel, meter strip, then getSections() in its own
// order. Tests index both with the same i, so reordering either one misreports every placement
// after the change.
std::vector<juce::Component*> childrenInTableOrder (Editor& editor)
{
    std::vector<juce::Component*> children { editor.getHeaderBar(), &editor.getScopePanel(), &editor.getMeterStrip() };
    for (auto* section : editor.getSections())
        children.push_back (section);
    return children;
}

// The title loop also fixes the section order: each sectionId must equal its index, so the fourth
// section is EQ with id 3.
TEST (EditorShell, EveryChildSitsAtItsRectangleOnTheFixedCanvas)
{
    guitest::ScopedEnvironmentVariable noWelcome ("KD_SCREEN_BOOT", "0");
    guitest::GuiFixture fixture;
    auto editor = makeEditor (fixture);
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (0, 0, 840, 1140));

    const auto children = childrenInTableOrder (*editor);
    for (size_t i = 0; i < children.size(); ++i)
        EXPECT_EQ (children[i]->getBounds(), placements[i].bounds) << placements[i].name;

    const juce::StringArray titles { "INPUT", "CLEAN", "MIC PRE", "EQ", "DE-ESSER", "DYNAMICS", "TAPE", "OUTPUT" };
    auto sections = editor->getSections();
    for (int i = 0; i < 8; ++i)
    {
        EXPECT_EQ (sections[(size_t) i]->title, titles[i]);
        EXPECT_EQ (sections[(size_t) i]->sectionId, i) << titles[i];
    }
}

// The bounding box of the pixels that differ between two images, outside the
// areas that animate on their own between two snapshots.
juce::Rectangle<int> differingArea (const juce::Image& a, const juce::Image& b, const std::vector<juce::Rectangle<int>>& animated)
{
    // A pixel counts when it lies outside every animated rectangle and differs by a colour
    // distance above 2. The result grows one pixel at a time: differing pixels at (10,20) and
    // (15,22) give (10,20,1,1) and then (10,20,6,3). Only a's size bounds the scan, so both images
    // must share it.
    juce::Rectangle<int> area;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (std::none_of (animated.begin(), animated.end(), [x, y] (const auto& r) { return r.contains (x, y); })
                && guitest::colourDistance (a.getPixelAt (x, y), b.getPixelAt (x, y)) > 2)
                area = area.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : area.getUnion ({ x, y, 1, 1 });
    return area;
}

TEST (EditorShell, SnapshotShowsTheFrameAndEveryChildInItsPlace)
{
    guitest::ScopedEnvironmentVariable noWelcome ("KD_SCREEN_BOOT", "0");
    guitest::GuiFixture fixture;
    auto editor = makeEditor (fixture);
    // saveSnapshot keeps this image under the name "editor-shell"; the same image is the reference
    // for every hide-and-compare below.
    const auto image = guitest::snapshot (*editor);
    guitest::saveSnapshot (image, "editor-shell");

    // The header and the meter strip animate (logo, start-up sweeps, meters),
    // so they are found by their own screens: dark glass on light metal.
    for (const auto& p : { placements[0], placements[2] })
    {
        // The patches are offsets inside each child's rectangle: for the header at (40,14) the
        // screen patch is (580,126,140,16) and the metal patch (554,114,8,30).
        const auto header = juce::String (p.name) == "header";
        const auto screen = header ? juce::Rectangle<int> (p.bounds.getX() + 540, p.bounds.getY() + 112, 140, 16)
                                   : juce::Rectangle<int> (p.bounds.getX() + 40, p.bounds.getY() + 64, 80, 16);
        const auto metal = header ? juce::Rectangle<int> (p.bounds.getX() + 514, p.bounds.getY() + 100, 8, 30)
                                  : juce::Rectangle<int> (p.bounds.getX() + 20, p.bounds.getY() + 41, 100, 2);
        // Dark below 0.3 and light above 0.6 brightness: the animated content cannot be compared
        // pixel by pixel, but these contrasts hold whatever it shows.
        EXPECT_LT (guitest::measureRegion (image, screen).mean.getBrightness(), 0.3f) << p.name << " draws its screen in place";
        EXPECT_GT (guitest::measureRegion (image, metal).mean.getBrightness(), 0.6f) << p.name << " draws its metal in place";
    }

    // Every other child, hidden, leaves a hole where its rectangle is (the
    // cards' drop shadows reach a few pixels past it).
    const std::vector<juce::Rectangle<int>> animated { placements[0].bounds, placements[2].bounds };
    const auto children = childrenInTableOrder (*editor);
    for (size_t i = 0; i < children.size(); ++i)
    {
        // Indices 0 and 2 are the header and the meter strip, already checked above; their
        // rectangles are also excluded from every difference.
        if (i == 0 || i == 2)
            continue;
        // Visibility is restored at once so each later child is compared against the same complete
        // picture.
        children[i]->setVisible (false);
        const auto without = guitest::snapshot (*editor);
        children[i]->setVisible (true);

        const auto drawn = differingArea (image, without, animated);
        const auto& expected = placements[i].bounds;
        // The drawn area must fit inside the rectangle grown by 8 px on each side and 12 px above
        // and below, room for the drop shadows, and still span the rectangle less 8 px. For a 278
        // by 153 card that is at least 270 by 145 inside a 294 by 177 box.
        EXPECT_TRUE (expected.expanded (8, 12).contains (drawn)) << placements[i].name << " draws away from its rectangle: " << drawn.toString();
        EXPECT_GE (drawn.getWidth(), expected.getWidth() - 8) << placements[i].name << ": " << drawn.toString();
        EXPECT_GE (drawn.getHeight(), expected.getHeight() - 8) << placements[i].name << ": " << drawn.toString();
    }

    // Wooden cheeks, 26 px on both sides: warm brown, red over green over blue.
    for (const auto cheek : { juce::Rectangle<int> (2, 100, 22, 900), juce::Rectangle<int> (816, 100, 22, 900) })
    {
        // Both cheek patches start 2 px in and run from y 100 for 900 px, clear of the header's
        // top edge.
        const auto mean = guitest::measureRegion (image, cheek).mean;
        EXPECT_GT (mean.getRed(), mean.getGreen());
        EXPECT_GT (mean.getGreen(), mean.getBlue());
        EXPECT_NEAR (mean.getRed(), 0xa0, 24);
    }

    // Brushed light-grey metal between the cards, darker towards the bottom.
    const auto top = guitest::measureRegion (image, { 319, 480, 10, 60 }).mean;
    const auto bottom = guitest::measureRegion (image, { 319, 1060, 10, 60 }).mean;
    EXPECT_GT (top.getBrightness(), 0.7f);
    EXPECT_GT (top.getBrightness(), bottom.getBrightness());
}

// Two editors from one fixture and a second paint of the first must give identical pixels in the
// strip above the header, the left cheek and the gap between card columns.
TEST (EditorShell, BackgroundIsTheSameOnEveryPaint)
{
    guitest::ScopedEnvironmentVariable noWelcome ("KD_SCREEN_BOOT", "0");
    guitest::GuiFixture fixture;
    auto first = makeEditor (fixture);
    auto second = makeEditor (fixture);
    const auto a = guitest::snapshot (*first), b = guitest::snapshot (*second), c = guitest::snapshot (*first);

    // ASSERT_TRUE stops at the first mismatch, so a failure reports one coordinate instead of
    // thousands.
    for (const auto region : { juce::Rectangle<int> (26, 0, 788, 14), juce::Rectangle<int> (0, 0, 26, 1140), juce::Rectangle<int> (318, 470, 12, 660) })
        for (int y = region.getY(); y < region.getBottom(); ++y)
            for (int x = region.getX(); x < region.getRight(); ++x)
                ASSERT_TRUE (a.getPixelAt (x, y) == b.getPixelAt (x, y) && a.getPixelAt (x, y) == c.getPixelAt (x, y)) << x << "," << y;
}

// getAutoScale is the screen fit, held between 0.65 and 1; the applied scale is that fit times the
// stored host factor, for example 0.8 × 2 = 1.6.
TEST (EditorShell, ScaleIsTheScreenFitTimesTheHostFactor)
{
    guitest::ScopedEnvironmentVariable noWelcome ("KD_SCREEN_BOOT", "0");
    guitest::GuiFixture fixture;
    auto editor = makeEditor (fixture);
    const auto fit = editor->getAutoScale();
    EXPECT_GE (fit, 0.65f);
    EXPECT_LE (fit, 1.0f);
    EXPECT_FLOAT_EQ (editor->getAppliedScale(), fit);

    // The middle pair shows a host factor of 0.05 is stored as 0.1, while 2 and 1 are kept as
    // given.
    for (const auto& [host, stored] : { std::pair { 2.0f, 2.0f }, std::pair { 0.05f, 0.1f }, std::pair { 1.0f, 1.0f } })
    {
        editor->setScaleFactor (host);
        EXPECT_FLOAT_EQ (editor->getHostScale(), stored);
        EXPECT_FLOAT_EQ (editor->getAppliedScale(), fit * stored);
        // The scale reaches the screen through the component transform, whose mat00 carries it,
        // while the width stays the logical 840.
        EXPECT_NEAR (editor->getTransform().mat00, fit * stored, 1.0e-5f);
        EXPECT_EQ (editor->getWidth(), 840) << "the canvas keeps its logical size";
    }
}

// Uppercase with shift and lowercase D both toggle; 'x' is not consumed and returns false.
TEST (EditorShell, TheDKeyTogglesTheScopesStacking)
{
    guitest::ScopedEnvironmentVariable noWelcome ("KD_SCREEN_BOOT", "0");
    guitest::GuiFixture fixture;
    auto editor = makeEditor (fixture);
    auto& scope = editor->getScopePanel();
    const auto stackIndex = [&] { return editor->getIndexOfChildComponent (&scope); };

    EXPECT_FALSE (editor->keyPressed (juce::KeyPress ('x')));
    EXPECT_TRUE (editor->keyPressed (juce::KeyPress ('D', juce::ModifierKeys::shiftModifier, 'D')));
    EXPECT_TRUE (editor->isScopeRaised());
    EXPECT_TRUE (editor->keyPressed (juce::KeyPress ('d', {}, 'd')));
    EXPECT_FALSE (editor->isScopeRaised());
    // Lowering puts the scope at child index 0, behind every sibling.
    EXPECT_EQ (stackIndex(), 0) << "lowered behind everything";
}

// demo and boot are passed as they are to the two environment variables; shownAtOnce is visibility
// right after construction, shownAfterMessages after 60 pumped messages, and durationMs how long
// past the clock's 5000 ms the bubble stays.
struct WelcomeCase
{
    const char* name;
    std::optional<juce::String> demo, boot;
    bool catComments;
    bool shownAtOnce;
    bool shownAfterMessages;
    double durationMs;
};

// Lets GoogleTest print a case by its name in failure messages.
void PrintTo (const WelcomeCase& c, std::ostream* os) { *os << c.name; }

class EditorWelcome : public testing::TestWithParam<WelcomeCase> {};

TEST_P (EditorWelcome, FollowsTheSwitches)
{
    const auto& c = GetParam();
    guitest::ScopedEnvironmentVariable demo ("KD_DEMO_CAT_BUBBLE", c.demo);
    guitest::ScopedEnvironmentVariable boot ("KD_SCREEN_BOOT", c.boot);
    // With the clock held at 5000 ms the expected end time is exact: 5000 + 8000 = 13000 ms for
    // the default case.
    guitest::ManualClock clock (5000.0);
    guitest::GuiFixture fixture;
    // Set before the editor is created so the property is in place when the editor starts.
    fixture.parameters().state.setProperty ("catCommentsEnabled", c.catComments, nullptr);

    auto editor = makeEditor (fixture);
    auto* bubble = editor->getCatBubble();
    ASSERT_NE (bubble, nullptr);
    EXPECT_EQ (bubble->isVisible(), c.shownAtOnce);

    guitest::pumpMessages (60);
    const auto shown = c.shownAtOnce || c.shownAfterMessages;
    EXPECT_EQ (bubble->isVisible(), shown);
    EXPECT_EQ (editor->isWelcomeShown(), shown);
    if (shown)
    {
        EXPECT_EQ (bubble->getText(), "Welcome to KestrelDune: a voice-first chain for cleanup, tone, dynamics, tape, tuning, and produced vocal space.");
        EXPECT_DOUBLE_EQ (bubble->getEndTimeMs(), 5000.0 + c.durationMs);
    }
}

// Only a boot value of exactly "0" silences the welcome; empty and "2" post it. A demo of exactly
// "1" shows it at construction for 600000 ms even with cat comments off and boot "0", while "01"
// falls back to the default. The last lambda names each instance after its case.
INSTANTIATE_TEST_SUITE_P (
    Switches, EditorWelcome,
    testing::Values (WelcomeCase { "defaultPostsEightSeconds", std::nullopt, std::nullopt, true, false, true, 8000.0 },
                     WelcomeCase { "catCommentsOffSilences", std::nullopt, std::nullopt, false, false, false, 0.0 },
                     WelcomeCase { "bootZeroSilences", std::nullopt, juce::String ("0"), true, false, false, 0.0 },
                     WelcomeCase { "bootOtherThanZeroPosts", std::nullopt, juce::String ("2"), true, false, true, 8000.0 },
                     WelcomeCase { "emptyBootPosts", std::nullopt, juce::String(), true, false, true, 8000.0 },
                     WelcomeCase { "demoShowsTenMinutesEvenWhenOff", juce::String ("1"), juce::String ("0"), false, true, false, 600000.0 },
                     WelcomeCase { "demoNeedsExactlyOne", juce::String ("01"), std::nullopt, true, false, true, 8000.0 }),
    [] (const testing::TestParamInfo<WelcomeCase>& p) { return std::string (p.param.name); });

// A fresh fixture for each pass, so the tooltipsEnabled property is read by a new editor each
// time.
TEST (EditorShell, TooltipWindowFollowsTheSavedSwitch)
{
    guitest::ScopedEnvironmentVariable noWelcome ("KD_SCREEN_BOOT", "0");
    for (const auto enabled : { true, false })
    {
        guitest::GuiFixture fixture;
        fixture.parameters().state.setProperty ("tooltipsEnabled", enabled, nullptr);
        auto editor = makeEditor (fixture);
        EXPECT_EQ (editor->getTooltipWindow() != nullptr, enabled);
    }
}

// Feeds the processor blocks on its own thread, as a playing host does.
class AudioThread : public juce::Thread
{
public:
    explicit AudioThread (KestrelDuneAudioProcessor& p) : juce::Thread ("test audio"), processor (p) {}

    // Fills channel 0 with a sine of amplitude 0.2 advancing 0.1 radian per sample, copies it to
    // channel 1, processes and counts, then waits 2 ms. The buffer is refilled each pass because
    // processBlock works on it in place.
    void run() override
    {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        while (! threadShouldExit())
        {
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                buffer.setSample (0, i, 0.2f * std::sin ((float) i * 0.1f));
            buffer.copyFrom (1, 0, buffer, 0, 0, buffer.getNumSamples());
            processor.processBlock (buffer, midi);
            ++blocks;
            wait (2);
        }
    }

    // Atomic because the test thread reads it while run() increments it.
    std::atomic<int> blocks { 0 };

private:
    KestrelDuneAudioProcessor& processor;
};

// Fifty cycles mix three endings: cycles 1, 4, 7 and so on call timerCallback directly, cycles 2,
// 7, 12 and so on pump 40 messages, and every cycle then deletes the editor, so cycle 7 does both
// and most close with calls still queued.
TEST (EditorShell, SurvivesFiftyOpenAndCloseCyclesWithCallsPendingWhileAudioRuns)
{
    guitest::GuiFixture fixture;
    // The prepared rate and block size match the 256-sample buffer AudioThread sends.
    fixture.processor.setRateAndBufferSizeDetails (48000.0, 256);
    fixture.processor.prepareToPlay (48000.0, 256);
    AudioThread audio (fixture.processor);
    audio.startThread();
    // The cycles start once the audio thread is processing.
    ASSERT_TRUE (guitest::pumpUntil ([&audio] { return audio.blocks.load() > 0; }));

    for (int cycle = 0; cycle < 50; ++cycle)
    {
        auto editor = makeEditor (fixture);
        ASSERT_NE (editor, nullptr);
        if (cycle % 3 == 1)
            editor->timerCallback();
        if (cycle % 5 == 2)
            guitest::pumpMessages (40); // let the welcome and scale calls run in some cycles
        editor.reset();                 // others close with both calls still queued
    }

    // Runs whatever the deleted editors left queued before the audio thread stops and resources
    // are released, in that order.
    guitest::pumpMessages (100);
    audio.stopThread (2000);
    EXPECT_GT (audio.blocks.load(), 0);
    fixture.processor.releaseResources();
}
} // namespace

namespace
{
// Needs a real X display; without DISPLAY the test is skipped instead of failing.
TEST (EditorShell, VocalToolsWindowNeverOutlivesTheEditor)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        GTEST_SKIP() << "the floating window needs an X display (the test command runs under Xvfb)";

    guitest::ScopedEnvironmentVariable noWelcome ("KD_SCREEN_BOOT", "0");
    guitest::GuiFixture fixture;
    auto editor = makeEditor (fixture);

    editor->toggleVocalToolsWindow();
    // A SafePointer turns null when the window is deleted, so the test can watch the deletion
    // without holding a dangling pointer.
    juce::Component::SafePointer<juce::Component> window (editor->getVocalToolsWindow());
    ASSERT_NE (window, nullptr);
    EXPECT_EQ (window->getName(), "Vocal Tools");
    EXPECT_EQ (&window->getLookAndFeel(), &editor->getLookAndFeel());
    editor->toggleVocalToolsWindow();
    EXPECT_EQ (editor->getVocalToolsWindow(), window.getComponent()) << "a second press brings the same window forward";

    // Closing is deferred: the window still exists right after the call and is gone only once 30
    // messages are pumped.
    editor->getVocalToolsWindow()->closeButtonPressed();
    EXPECT_NE (window, nullptr) << "closed from a posted message, not inside the button's own call";
    guitest::pumpMessages (30);
    EXPECT_EQ (window, nullptr);
    EXPECT_EQ (editor->getVocalToolsWindow(), nullptr);

    // Here the close message is still queued when the editor is reset, so the window must go with
    // the editor, and the later pump runs that message with the window already gone.
    editor->toggleVocalToolsWindow();
    window = editor->getVocalToolsWindow();
    editor->getVocalToolsWindow()->closeButtonPressed(); // its close message is still queued
    editor.reset();
    EXPECT_EQ (window, nullptr) << "deleted with the editor";
    guitest::pumpMessages (30);
}

// The plug-in wrapper's window component paints the whole window with the
// renderer its look-and-feel makes: while it holds the editor that is the
// editor's (the fast-fill renderer), and it is handed back when the editor
// leaves or is deleted inside it, so the window never points at a
// look-and-feel that is gone. A window with a look-and-feel of its own is
// left alone.
TEST (EditorShell, TheWindowAroundTheEditorPaintsThroughItsLookAndFeelOnlyWhileItHoldsIt)
{
    // The 8 by 8 image only gives createGraphicsContext a target, so the test can check which
    // renderer type the window's look-and-feel makes.
    guitest::ScopedEnvironmentVariable noWelcome ("KD_SCREEN_BOOT", "0");
    guitest::GuiFixture fixture;
    auto& frameworkDefault = juce::LookAndFeel::getDefaultLookAndFeel();
    juce::Component window;
    window.setSize (900, 1200);
    const juce::Image image (juce::Image::ARGB, 8, 8, true);

    auto editor = makeEditor (fixture);
    window.addAndMakeVisible (*editor);
    EXPECT_EQ (&window.getLookAndFeel(), &editor->getLookAndFeel());
    EXPECT_NE (dynamic_cast<FastFillRenderer*> (window.getLookAndFeel().createGraphicsContext (image, {}, image.getBounds()).get()), nullptr);

    // Removing the editor hands the window back the framework default.
    window.removeChildComponent (editor.get());
    EXPECT_EQ (&window.getLookAndFeel(), &frameworkDefault);
    window.addAndMakeVisible (*editor);
    editor.reset();
    EXPECT_EQ (&window.getLookAndFeel(), &frameworkDefault) << "handed back by the editor's destructor";
    // Snapshotting the whole window after the editor is deleted paints through whatever
    // look-and-feel it holds, so a full 900 px image means nothing points at a deleted one.
    EXPECT_EQ (window.createComponentSnapshot (window.getLocalBounds()).getWidth(), 900);

    // A window that already has its own look-and-feel keeps it while the editor is inside.
    juce::LookAndFeel_V4 windowsOwn;
    window.setLookAndFeel (&windowsOwn);
    editor = makeEditor (fixture);
    window.addAndMakeVisible (*editor);
    EXPECT_EQ (&window.getLookAndFeel(), &windowsOwn);
    editor.reset();
    // windowsOwn is declared after window and so is destroyed first; clearing it here keeps the
    // window from holding a destroyed look-and-feel.
    window.setLookAndFeel (nullptr);
}
} // namespace
} // namespace kestrelduneaudioprocessoreditortest
