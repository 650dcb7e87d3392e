/*
 * Tests DetentRotarySlider: the snapping detent near a parameter's default, the property tags
 * configure writes, the right-click reset menu, and the fading value pill. Detent cases call
 * applyDetent directly with a sequence of drag positions, so each step depends on the latch the
 * previous step left. Reset tests bind the knob to a fixture parameter through a
 * SliderParameterAttachment and count listener callbacks. Pill tests step updateValuePill by hand,
 * drive hover and press through DesktopPointer, or paint the pill into an image and sample its
 * columns.
 */
#include "gui/foundation/DetentRotarySlider.h"
#include "gui/foundation/LookAndFeelKeys.h"
#include "gui/support/GuiTestSupport.h"
#include "gui/foundation/DesktopPointer.h"

#include <gtest/gtest.h>

namespace detentrotaryslidertest
{
namespace
{
// One drag position passed to applyDetent and the value expected back.
struct DragStep
{
    double value;      // where the drag put the knob
    bool shift;
    double expected;   // where the detent leaves it
};

struct DetentCase
{
    const char* name;
    const char* paramId;
    // defaultNorm is the default's position on the 0..1 travel between minimum and maximum.
    double minimum, maximum, defaultNorm;
    // Run in order on one knob, so a latch set by one step carries into the next.
    std::vector<DragStep> steps;
};

class KnobDetent : public ::testing::TestWithParam<DetentCase> {};

TEST_P (KnobDetent, SnapsNearTheDefaultAndHoldsUntilTwiceAsFar)
{
    const auto& c = GetParam();
    DetentRotarySlider knob (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
    knob.setRange (c.minimum, c.maximum);
    // The tags are set by hand rather than through configure, so no parameter tree is needed.
    knob.getProperties().set (LookAndFeelKeys::paramId, c.paramId);
    knob.getProperties().set (LookAndFeelKeys::defaultNorm, c.defaultNorm);

    for (size_t i = 0; i < c.steps.size(); ++i)
        EXPECT_NEAR (knob.applyDetent (c.steps[i].value, c.steps[i].shift), c.steps[i].expected, 1.0e-9) << "step " << i;
}

INSTANTIATE_TEST_SUITE_P (Table, KnobDetent, ::testing::Values (
    // -24..24 dB, default 0 at the centre: snap within 0.015 of travel (0.72 dB), hold below 0.03 (1.44 dB).
    DetentCase { "CentreDefault", "inputGainDb", -24.0, 24.0, 0.5,
                 { { 1.0, false, 1.0 }, { 0.6, false, 0.0 }, { 1.2, false, 0.0 }, { 1.5, false, 1.5 }, { 1.0, false, 1.0 } } },
    DetentCase { "ShiftDragsFreely", "inputGainDb", -24.0, 24.0, 0.5,
                 { { 0.6, true, 0.6 }, { 0.0, false, 0.0 }, { 0.3, true, 0.3 } } },
    // HPF 20..200 with its default at the bottom: snap within 0.03 (5.4 Hz), hold below 0.06 (10.8 Hz).
    DetentCase { "HpfDefaultAtBottom", "inputHpfHz", 20.0, 200.0, 0.0,
                 { { 25.0, false, 20.0 }, { 30.0, false, 20.0 }, { 31.0, false, 31.0 } } },
    DetentCase { "LpfDefaultAtTop", "inputLpfHz", 2000.0, 20000.0, 1.0,
                 { { 19500.0, false, 20000.0 }, { 19000.0, false, 20000.0 }, { 18900.0, false, 18900.0 } } },
    DetentCase { "HpfDefaultMidRangeHasNone", "inputHpfHz", 20.0, 200.0, 0.4,
                 { { 92.5, false, 92.5 }, { 91.9, false, 91.9 } } },
    // The ceiling works in dB: snap within 0.15, hold below 0.3.
    DetentCase { "LimiterCeilingInDb", "limiterCeilingDb", -12.0, 0.0, 11.0 / 12.0,
                 { { -1.2, false, -1.2 }, { -1.1, false, -1.0 }, { -1.25, false, -1.0 }, { -1.35, false, -1.35 } } },
    DetentCase { "OtherKnobDefaultAtBottom", "cleanDenoise", 0.0, 1.0, 0.0,
                 { { 0.025, false, 0.025 }, { 0.015, false, 0.0 }, { 0.035, false, 0.0 }, { 0.045, false, 0.045 } } },
    DetentCase { "DefaultAtThreeTenthsNever", "micPreDrive", 0.0, 1.0, 0.3,
                 { { 0.301, false, 0.301 }, { 0.3, false, 0.3 } } },
    DetentCase { "NoDefaultNoDetent", "", 0.0, 1.0, -1.0, { { 0.0, false, 0.0 } } }),
    [] (const auto& row) { return std::string (row.param.name); });

// With no defaultNorm property the value comes back unchanged and no latch is set.
TEST (KnobDetent, WithoutDefaultPropertyNothingSnaps)
{
    DetentRotarySlider knob (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
    knob.setRange (0.0, 1.0);
    EXPECT_EQ (knob.applyDetent (0.001, false), 0.001);
    EXPECT_FALSE (knob.detentLatched);
}

// Members initialise in declaration order, so fixture and knob exist before the attachment's
// initializer uses them; destruction runs in reverse, so the attachment goes first.
struct BoundKnob
{
    explicit BoundKnob (const juce::String& id)
        : attachment (*fixture.parameters().getParameter (id), knob, nullptr)
    {
        // Runs after the attachment has bound the knob.
        knob.configure (fixture.parameters(), id, 1, true, false);
    }

    guitest::GuiFixture fixture;
    DetentRotarySlider knob { juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::TextBoxBelow };
    juce::SliderParameterAttachment attachment;
};

TEST (KnobConfigure, TagsTheKnobAndSetsTheDoubleClickDefault)
{
    BoundKnob bound ("inputGainDb");
    const auto& props = bound.knob.getProperties();
    EXPECT_EQ (props[LookAndFeelKeys::paramId].toString(), "inputGainDb");
    EXPECT_EQ ((int) props[LookAndFeelKeys::scale], 1);
    EXPECT_TRUE ((bool) props[LookAndFeelKeys::isBipolar]);
    EXPECT_EQ ((int) props[LookAndFeelKeys::ringColour], 2);
    EXPECT_FALSE ((bool) props[LookAndFeelKeys::isInverted]);
    EXPECT_DOUBLE_EQ ((double) props[LookAndFeelKeys::defaultNorm], 0.5);
    EXPECT_TRUE (bound.knob.isDoubleClickReturnEnabled());
    EXPECT_DOUBLE_EQ (bound.knob.getDoubleClickReturnValue(), 0.0);

    DetentRotarySlider unbound (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::TextBoxBelow);
    // An unknown id still gets its tags written, but without a parameter there is no default, so
    // neither defaultNorm nor a double-click return is set.
    unbound.configure (bound.fixture.parameters(), "noSuchParameter", 2, false, true);
    EXPECT_EQ (unbound.getProperties()[LookAndFeelKeys::paramId].toString(), "noSuchParameter");
    EXPECT_TRUE ((bool) unbound.getProperties()[LookAndFeelKeys::isInverted]);
    EXPECT_FALSE (unbound.getProperties().contains (LookAndFeelKeys::defaultNorm));
    EXPECT_FALSE (unbound.isDoubleClickReturnEnabled());
}

TEST (KnobReset, MenuChoiceWritesTheDefaultOnceAndOthersNothing)
{
    BoundKnob bound ("inputGainDb");
    auto* parameter = bound.fixture.parameters().getParameter ("inputGainDb");
    bound.fixture.setParameter ("inputGainDb", 6.0f);
    ASSERT_DOUBLE_EQ (bound.knob.getValue(), 6.0);

    // Counts value-change callbacks, so the test sees how many writes a reset makes.
    struct Counter : juce::AudioProcessorParameter::Listener
    {
        int changes = 0;
        void parameterValueChanged (int, float) override { ++changes; }
        void parameterGestureChanged (int, bool) override {}
    } counter;
    parameter->addListener (&counter);

    // 0 is what a juce PopupMenu reports when dismissed; neither 0 nor 2 may write.
    bound.knob.resetToDefault (0);
    bound.knob.resetToDefault (2);
    EXPECT_EQ (counter.changes, 0);
    EXPECT_DOUBLE_EQ (bound.knob.getValue(), 6.0);

    // Choice 1 writes the default exactly once; converted back to real units it reads 0.
    bound.knob.resetToDefault (1);
    EXPECT_EQ (counter.changes, 1);
    EXPECT_NEAR (parameter->convertFrom0to1 (parameter->getValue()), 0.0f, 1.0e-4f);
    parameter->removeListener (&counter);
}

TEST (KnobReset, RightClickOpensTheMenuWithoutStartingADrag)
{
    BoundKnob bound ("inputGainDb");
    bound.knob.setBounds (0, 0, 80, 100);
    const auto before = bound.knob.getValue();
    // A right-button press followed by a right-button drag 40 px right and 40 px up must leave the
    // value unchanged.
    bound.knob.mouseDown (guitest::mouseEventAt (bound.knob, { 40, 40 }, juce::ModifierKeys::rightButtonModifier));
    bound.knob.mouseDrag (guitest::mouseEventAt (bound.knob, { 80, 0 }, juce::ModifierKeys::rightButtonModifier, 1, true));
    EXPECT_DOUBLE_EQ (bound.knob.getValue(), before);
    // dismissAllActiveMenus returns true only if a menu was open; the pump then lets its dismissal
    // callback run inside the test.
    EXPECT_EQ (juce::PopupMenu::dismissAllActiveMenus(), true) << "the reset menu was open";
    guitest::pumpMessages (30);
}

TEST (KnobReset, DestroyedKnobIgnoresTheLateMenuResult)
{
    // Heap-allocated so the knob can be destroyed while its menu is still open.
    auto bound = std::make_unique<BoundKnob> ("inputGainDb");
    bound->knob.mouseDown (guitest::mouseEventAt (bound->knob, { 10, 10 }, juce::ModifierKeys::rightButtonModifier));
    bound.reset();
    juce::PopupMenu::dismissAllActiveMenus();
    guitest::pumpMessages (30);   // the dismissed menu's callback finds no knob
    SUCCEED();
}

struct PillTargetCase
{
    bool transient, active, pressed;
    float expected;
};

class PillTarget : public ::testing::TestWithParam<PillTargetCase> {};

TEST_P (PillTarget, ShowsOnlyForTransientActiveKnobs)
{
    const auto& c = GetParam();
    EXPECT_EQ (DetentRotarySlider::pillTarget (c.transient, c.active, c.pressed), c.expected);
}

// Not transient or not active gives 0; active gives 0.82; pressed raises it to 1.
INSTANTIATE_TEST_SUITE_P (Table, PillTarget, ::testing::Values (
    PillTargetCase { false, true, true, 0.0f },
    PillTargetCase { true, false, false, 0.0f },
    PillTargetCase { true, true, false, 0.82f },
    PillTargetCase { true, true, true, 1.0f }));

TEST (KnobValuePill, FadesByAFractionPerTickThenSnaps)
{
    DetentRotarySlider knob (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::TextBoxBelow);
    knob.getProperties().set (LookAndFeelKeys::transientValueText, true);
    // Starts fully shown with nothing hovering or pressing, so each tick moves it toward 0.
    knob.pillOpacity = 1.0f;

    float expected = 1.0f;
    int ticks = 0;
    // The cap of 20 ticks ends the loop if the opacity never reaches 0.
    while (knob.pillOpacity > 0.0f && ticks < 20)
    {
        knob.updateValuePill();
        // Each tick keeps 0.62 of the remaining distance to the target.
        expected *= 0.62f;
        ++ticks;
        if (knob.pillOpacity > 0.0f)
        {
            EXPECT_NEAR (knob.pillOpacity, expected, 1.0e-5f);
        }
    }
    EXPECT_EQ (knob.pillOpacity, 0.0f) << "snaps to the target once a step is 0.01 or less";
    EXPECT_EQ (ticks, 9) << "1, 0.62, ..., 0.0218: the ninth step of 0.008 snaps";
}

TEST (KnobValuePill, HoverAndPressThroughTheRealPointer)
{
    guitest::GuiFixture fixture;
    DetentRotarySlider knob (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::TextBoxBelow);
    knob.setLookAndFeel (&fixture.lookAndFeel);
    knob.setBounds (0, 0, 80, 100);
    auto* box = dynamic_cast<juce::Label*> (knob.getChildComponent (0));
    ASSERT_NE (box, nullptr);
    // Thirty ticks outlast any fade; from 1, the ninth tick already snaps.
    const auto settle = [&knob] { for (int i = 0; i < 30; ++i) knob.updateValuePill(); };

    {
        // Puts the knob on the desktop and holds the shared pointer lock until the block closes,
        // before the look-and-feel is detached.
        DesktopPointer pointer (knob);
        settle();
        EXPECT_NEAR (box->getAlpha(), 0.93f, 0.005f) << "plain knob, not hovered";
        pointer.moveTo ({ 40, 40 });
        settle();
        EXPECT_EQ (box->getAlpha(), 1.0f);
        EXPECT_EQ (knob.pillOpacity, 0.0f) << "no pill without kdTransientValueText";

        knob.getProperties().set (LookAndFeelKeys::transientValueText, true);
        settle();
        // Once tagged transient, the hovered knob hides its box and shows the pill at the hover
        // level.
        EXPECT_EQ (box->getAlpha(), 0.0f);
        EXPECT_FLOAT_EQ (knob.pillOpacity, 0.82f);
        pointer.press ({ 40, 40 });
        settle();
        EXPECT_FLOAT_EQ (knob.pillOpacity, 1.0f);
        pointer.release ({ 40, 40 });
        // A point well outside the 80 × 100 knob ends the hover, so the pill fades to 0.
        pointer.moveTo ({ 200, 200 });
        settle();
        EXPECT_EQ (knob.pillOpacity, 0.0f);
    }
    knob.setLookAndFeel (nullptr);
}

// An idle knob ticks no timer; a pointer that enters and leaves through the
// value box alone (never over the knob's own area) still starts the pill's
// fade, and the fade out finishes on its own before the timer stops. (The
// fade in is not waited for: test processes running side by side share the
// display's pointer, which the knob asks about on every tick.)
TEST (KnobValuePill, TicksOnlyWhileHoveredOrFadingEvenThroughTheValueBox)
{
    guitest::GuiFixture fixture;
    DetentRotarySlider knob (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::TextBoxBelow);
    knob.setLookAndFeel (&fixture.lookAndFeel);
    knob.getProperties().set (LookAndFeelKeys::transientValueText, true);
    knob.setBounds (0, 0, 80, 100);
    auto* box = dynamic_cast<juce::Label*> (knob.getChildComponent (0));
    ASSERT_NE (box, nullptr);
    // Centre of the value box in knob coordinates; below is 200 px lower, off the knob.
    const auto inBox = box->getBounds().getCentre().toFloat();
    const auto below = inBox.translated (0.0f, 200.0f);

    {
        DesktopPointer pointer (knob);
        pointer.moveTo (below);
        guitest::pumpMessages();
        EXPECT_FALSE (knob.isPillTicking()) << "idle";
        EXPECT_EQ (box->getAlpha(), 0.0f) << "the value shows only in the pill";

        pointer.moveTo (inBox);
        // Checked straight after the move, with no pumping, so entering must start the timer at
        // once.
        EXPECT_TRUE (knob.isPillTicking()) << "entered through the value box";
        EXPECT_GT (knob.pillOpacity, 0.0f) << "the fade began";

        pointer.moveTo (below);
        // pumpUntil reports whether the timer stopped before it gave up.
        EXPECT_TRUE (guitest::pumpUntil ([&knob] { return ! knob.isPillTicking(); }));
        EXPECT_EQ (knob.pillOpacity, 0.0f) << "the fade finished before the timer stopped";
    }
    knob.setLookAndFeel (nullptr);
}

TEST (KnobValuePill, LongTextWidensThePillUpToTheKnobLessEight)
{
    guitest::GuiFixture fixture;
    // Each call builds, paints and discards its own knob; only the suffix differs between the two
    // images.
    const auto pillImage = [&fixture] (const juce::String& suffix)
    {
        DetentRotarySlider knob (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
        knob.setLookAndFeel (&fixture.lookAndFeel);
        knob.setBounds (0, 0, 80, 80);
        knob.setRange (0.0, 10.0, 1.0);
        knob.setValue (5.0);
        knob.setTextValueSuffix (suffix);
        knob.getProperties().set (LookAndFeelKeys::transientValueText, true);
        // Full opacity so the pill's pixels pass the alpha-above-200 checks.
        knob.pillOpacity = 1.0f;
        juce::Image image (juce::Image::ARGB, 80, 80, true);
        juce::Graphics g (image);
        knob.paintValuePill (g);
        knob.setLookAndFeel (nullptr);
        return image;
    };

    // No text box: the pill's top is at h - 18 - 3 = 59.
    const auto shortPill = pillImage ({});
    const auto longPill = pillImage (" very long suffix text");
    guitest::saveSnapshot (longPill, "knob-pill-long");
    // One-pixel-wide columns, rows 62 to 73, lying inside the pill below its top at 59.
    const juce::Rectangle<int> column6 (6, 62, 1, 12), column20 (20, 62, 1, 12), column2 (2, 62, 1, 12);
    // The knob is 80 wide. A 44 px pill centred in it starts at 18, leaving column 6 empty and
    // column 20 filled. The long pill grows to 80 − 8 = 72, starting at 4, so column 6 is filled
    // and column 2 stays empty.
    EXPECT_EQ (guitest::measureRegion (shortPill, column6).mean.getAlpha(), 0) << "44 px pill starts at 18";
    EXPECT_GT (guitest::measureRegion (shortPill, column20).mean.getAlpha(), 200);
    EXPECT_GT (guitest::measureRegion (longPill, column6).mean.getAlpha(), 200) << "72 px pill starts at 4";
    EXPECT_EQ (guitest::measureRegion (longPill, column2).mean.getAlpha(), 0);
}
} // namespace
} // namespace detentrotaryslidertest
