/*
 * Tests SectionBase, a titled card with a power button, using a fixture that ties the card to an
 * atomic on-parameter and a toggle callback that flips it. A table of press and release positions
 * checks the hit square. Other tests cover the hover tooltip, the bypass state applied when the
 * card paints, the clamping of scope focus events, and interaction reports from a nested knob. The
 * painting tests snapshot the card and measure regions for the lamp, badge, veil, header and
 * icons. Changing f.power and then painting is the only step needed for the card to pick up a new
 * state.
 */
#include "gui/foundation/DetentRotarySlider.h"
#include "gui/foundation/SectionBase.h"
#include "gui/support/GuiTestSupport.h"
#include "gui/foundation/DesktopPointer.h"

#include <gtest/gtest.h>

namespace sectionbasetest
{
namespace
{
// The colour the ON badge is expected to be within 40 distance units of.
const juce::Colour orange { 0xfff08530 };

// A 300 x 200 card: inner width 280, header zone 38, title row 18, so the
// power button's hit square is x 275..288, y 12..25, the lamp at (282, 19)
// and the badge at (244, 12, 30, 14).
struct CardFixture
{
    // The look-and-feel comes from the GuiFixture member, which is declared before the card, so it
    // outlives the card. The destructor also detaches it before any member is destroyed.
    CardFixture()
    {
        card.setLookAndFeel (&fixture.lookAndFeel);
        card.setSize (300, 200);
        // The card reads this atomic rather than a copy, so tests change the power state just by
        // assigning f.power before painting or clicking.
        card.powerParam = &power;
        card.addAndMakeVisible (caption);
        card.addAndMakeVisible (knob);
        knob.setBounds (40, 80, 60, 60);
        // Counts each toggle and flips the power using the same 0.5 threshold that the card treats
        // as on. For example, 1.0 becomes 0.0 and 0.5 also becomes 0.0.
        card.setPowerToggleCallback ([this] { ++toggles; power = power.load() >= 0.5f ? 0.0f : 1.0f; });
    }
    ~CardFixture() { card.setLookAndFeel (nullptr); }

    guitest::GuiFixture fixture;
    SectionBase card { "INPUT" };
    std::atomic<float> power { 1.0f };
    juce::Label caption { {}, "GAIN" };
    // A control the card should disable while bypassed. Its bounds lie in the body, clear of the
    // header.
    DetentRotarySlider knob { juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::TextBoxBelow };
    int toggles = 0;
};

// A press point and a release point, and the number of toggles expected from them.
struct PowerClickCase
{
    const char* name;
    juce::Point<float> press, release;
    int toggles;
};

class PowerButtonClick : public ::testing::TestWithParam<PowerClickCase> {};

// A toggle needs both the press and the release inside the hit square. powerArmed must be cleared
// after every release, whether or not a toggle happened.
TEST_P (PowerButtonClick, TogglesOnlyForPressAndReleaseInside)
{
    CardFixture f;
    const auto& c = GetParam();
    // The press carries the left-button modifier; the release needs none.
    f.card.mouseDown (guitest::mouseEventAt (f.card, c.press, juce::ModifierKeys::leftButtonModifier));
    f.card.mouseUp (guitest::mouseEventAt (f.card, c.release));
    EXPECT_EQ (f.toggles, c.toggles);
    EXPECT_FALSE (f.card.powerArmed);
}

// The hit square includes both corners, 275,12 and 288,25. The points 282,26 and 274,19 are one
// pixel outside it.
INSTANTIATE_TEST_SUITE_P (Table, PowerButtonClick, ::testing::Values (
    PowerClickCase { "InsideInside", { 282, 19 }, { 282, 19 }, 1 },
    PowerClickCase { "HitSquareCorners", { 275, 12 }, { 288, 25 }, 1 },
    PowerClickCase { "InsideThenOutside", { 282, 19 }, { 282, 26 }, 0 },
    PowerClickCase { "OutsideThenInside", { 274, 19 }, { 282, 19 }, 0 },
    PowerClickCase { "BothOutside", { 100, 100 }, { 100, 100 }, 0 }),
    [] (const auto& row) { return std::string (row.param.name); });

// The tooltip is the title followed by the state. It exists only while the mouse hovers over the
// power button.
TEST (SectionBase, PowerTooltipFollowsHoverAndState)
{
    CardFixture f;
    const auto move = [&f] (juce::Point<float> p) { f.card.mouseMove (guitest::mouseEventAt (f.card, p)); };

    move ({ 282, 19 });
    EXPECT_TRUE (f.card.powerHover);
    EXPECT_EQ (f.card.getTooltip(), "INPUT: ON (click to bypass)");

    // The click runs the toggle callback, which sets power to 0, and the tooltip already shows OFF
    // afterwards.
    guitest::click (f.card, { 282, 19 });
    EXPECT_EQ (f.card.getTooltip(), "INPUT: OFF (click to enable)") << "the tooltip shows the new state";

    move ({ 100, 100 });
    EXPECT_FALSE (f.card.powerHover);
    EXPECT_TRUE (f.card.getTooltip().isEmpty());

    f.card.powerParam = nullptr;   // no on-parameter: never lit
    move ({ 282, 19 });
    EXPECT_EQ (f.card.getTooltip(), "INPUT: OFF (click to enable)");
    // mouseExit clears the hover and the tooltip even after the mouse last moved inside the
    // button.
    f.card.mouseExit (guitest::mouseEventAt (f.card, { 400, 19 }));
    EXPECT_FALSE (f.card.powerHover);
    EXPECT_TRUE (f.card.getTooltip().isEmpty());
}

// Bypass is applied when the card paints. Labels stay enabled but drop to alpha 0.84, while other
// controls are disabled. A subclass can re-enable one of its own controls after the base class has
// run.
TEST (SectionBase, BypassDimsLabelsAndDisablesOtherControlsAtPaint)
{
    struct ChipKeepingCard : SectionBase
    {
        ChipKeepingCard() : SectionBase ("EQ") { addAndMakeVisible (chip); }
        // The base method is called first. Re-enabling the chip before it would be undone when the
        // base disables non-label children.
        void updatePowerState() override
        {
            SectionBase::updatePowerState();
            chip.setEnabled (true);
        }
        juce::TextButton chip { "AUTO" };
    };

    CardFixture f;
    ChipKeepingCard eq;
    std::atomic<float> eqOn { 1.0f };
    eq.powerParam = &eqOn;
    eq.setSize (200, 120);

    f.power = 0.0f;   // as if the host bypassed the section
    eqOn = 0.0f;
    // Painting is what applies the power state, so each check follows a snapshot.
    guitest::snapshot (f.card);
    guitest::snapshot (eq);
    EXPECT_FALSE (f.card.powerOn);
    EXPECT_TRUE (f.caption.isEnabled());
    EXPECT_NEAR (f.caption.getAlpha(), 0.84f, 0.005f);
    EXPECT_FALSE (f.knob.isEnabled());
    EXPECT_TRUE (eq.chip.isEnabled()) << "an override keeps its AUTO chip usable";

    f.power = 0.5f;   // exactly 0.5 counts as on
    guitest::snapshot (f.card);
    EXPECT_TRUE (f.card.powerOn);
    EXPECT_FLOAT_EQ (f.caption.getAlpha(), 1.0f);
    EXPECT_TRUE (f.knob.isEnabled());
}

// Raw band edges and position, and the values expected after clamping.
struct FocusCase
{
    const char* name;
    float low, high, norm;
    float expectedLow, expectedHigh, expectedNorm;
};

class FocusEventClamping : public ::testing::TestWithParam<FocusCase> {};

// postFocusEvent fills the section from the card title, clamps the band edges to at least 0 and
// norm to 0..1, and stamps the time. A clock set to 7000.0 gives timeSec 7.0.
TEST_P (FocusEventClamping, BandEdgesAndPosition)
{
    const auto& c = GetParam();
    guitest::ManualClock clock (7000.0);
    SectionBase card ("CLEAN");
    std::vector<ScopeFocusEvent> posted;
    card.setFocusEventCallback ([&posted] (const ScopeFocusEvent& e) { posted.push_back (e); });

    card.postFocusEvent (1, "HPF 80 Hz", c.low, c.high, c.norm);
    ASSERT_EQ (posted.size(), 1u);
    const auto& e = posted.front();
    EXPECT_EQ (e.section, "CLEAN");
    EXPECT_EQ (e.text, "HPF 80 Hz");
    EXPECT_EQ (e.kind, 1);
    EXPECT_FLOAT_EQ (e.bandLowHz, c.expectedLow);
    EXPECT_FLOAT_EQ (e.bandHighHz, c.expectedHigh);
    EXPECT_FLOAT_EQ (e.norm, c.expectedNorm);
    // A plain focus event leaves the pair fields, centre and width, at zero.
    EXPECT_EQ (e.centreHz, 0.0f);
    EXPECT_EQ (e.widthHz, 0.0f);
    EXPECT_DOUBLE_EQ (e.timeSec, 7.0);
}

// For example, a norm of -0.3 becomes 0, 1.7 becomes 1, and edges of -5 and -1 both become 0.
INSTANTIATE_TEST_SUITE_P (Table, FocusEventClamping, ::testing::Values (
    FocusCase { "InRange", 20.0f, 200.0f, 0.4f, 20.0f, 200.0f, 0.4f },
    FocusCase { "NegativeNorm", 0.0f, 0.0f, -0.3f, 0.0f, 0.0f, 0.0f },
    FocusCase { "NormAboveOne", 0.0f, 0.0f, 1.7f, 0.0f, 0.0f, 1.0f },
    FocusCase { "NegativeEdges", -5.0f, -1.0f, 0.5f, 0.0f, 0.0f, 0.5f }),
    [] (const auto& row) { return std::string (row.param.name); });

// The pair variant posts kind 9 with centre and width, leaves the band edges at zero, and clamps
// norm from 2.0 to 1.0.
TEST (SectionBase, FocusPairIsPlainTextAndNothingPostsWithoutCallback)
{
    SectionBase card ("DYNAMICS");
    card.postFocusEventPair ("Dynamics", 0.0f, 0.0f, 1.0f);   // no callback: nothing happens

    std::vector<ScopeFocusEvent> posted;
    card.setFocusEventCallback ([&posted] (const ScopeFocusEvent& e) { posted.push_back (e); });
    card.postFocusEventPair ("Dynamics", 1000.0f, 300.0f, 2.0f);
    ASSERT_EQ (posted.size(), 1u);
    EXPECT_EQ (posted[0].kind, 9);
    EXPECT_FLOAT_EQ (posted[0].centreHz, 1000.0f);
    EXPECT_FLOAT_EQ (posted[0].widthHz, 300.0f);
    EXPECT_EQ (posted[0].bandLowHz, 0.0f);
    EXPECT_EQ (posted[0].bandHighHz, 0.0f);
    EXPECT_FLOAT_EQ (posted[0].norm, 1.0f);
}

// Pressing the knob inside the card reports the card's sectionId once, and a drag reports it
// again. The power toggle is not touched.
TEST (SectionBase, PressOnNestedKnobReportsInteractionOnce)
{
    CardFixture f;
    std::vector<int> interactions;
    f.card.sectionId = cleanSection;
    f.card.setInteractionCallback ([&interactions] (int id) { interactions.push_back (id); });

    // The pointer sends input at card coordinates, so the knob child receives the press, not only
    // the card.
    DesktopPointer pointer (f.card);
    pointer.press ({ 70, 110 });
    EXPECT_EQ (interactions, std::vector<int> { 1 });
    pointer.moveTo ({ 72, 100 });
    EXPECT_EQ (interactions.size(), 2u) << "a drag on the knob reports too";
    pointer.release ({ 72, 100 });
    EXPECT_EQ (f.toggles, 0);
}

// Painting: the lamp, badge and veil follow the on-parameter.
TEST (SectionBasePainting, LampBadgeAndVeilFollowThePower)
{
    CardFixture f;
    // Probes sit inside the badge's area (244, 12, 30, 14) and around the lamp centre at (282,
    // 19).
    const juce::Rectangle<int> badge (248, 14, 22, 10), lamp (280, 17, 4, 4);

    const auto on = guitest::snapshot (f.card);
    guitest::saveSnapshot (on, "section-card-on");
    EXPECT_GT (guitest::fractionNear (on, badge, orange, 40), 0.5) << "orange ON badge";
    EXPECT_GT (guitest::measureRegion (on, lamp).mean.getRed(), 200) << "lit lamp";

    f.power = 0.0f;
    const auto off = guitest::snapshot (f.card);
    guitest::saveSnapshot (off, "section-card-off");
    EXPECT_EQ (guitest::fractionNear (off, badge, orange, 40), 0.0);
    // The OFF badge must be more than 0.1 darker than the header plate beside it.
    EXPECT_LT (guitest::measureRegion (off, badge).mean.getPerceivedBrightness() + 0.1f,
               guitest::measureRegion (off, { 200, 14, 20, 10 }).mean.getPerceivedBrightness()) << "dark OFF badge on the plate";
    EXPECT_LT (guitest::measureRegion (off, lamp).mean.getPerceivedBrightness(), 0.5f) << "dark lamp";

    // With no on-parameter the card never shows the ON badge.
    f.card.powerParam = nullptr;
    const auto none = guitest::snapshot (f.card);
    EXPECT_EQ (guitest::fractionNear (none, badge, orange, 40), 0.0);
}

TEST (SectionBasePainting, HoverWarmsTheLampSurround)
{
    CardFixture f;
    f.power = 0.0f;
    const juce::Rectangle<int> ring (287, 17, 2, 5);   // just outside the lamp's socket
    const auto warmth = [&f, &ring] (bool hover)
    {
        // Sets the hover flag directly, without mouse events, and repaints to compare the ring's
        // red minus blue with and without it.
        f.card.powerHover = hover;
        const auto mean = guitest::measureRegion (guitest::snapshot (f.card), ring).mean;
        return (int) mean.getRed() - (int) mean.getBlue();
    };
    EXPECT_GT (warmth (true), warmth (false) + 3);
}

// The veil is a faint light wash: drawn over black it shows plainly.
TEST (SectionBasePainting, VeilCoversTheBodyOnlyWhileBypassed)
{
    CardFixture f;
    // Paints only paintOverChildren over black, so any non-black pixel comes from the veil.
    const auto overBlack = [&f]
    {
        juce::Image image (juce::Image::ARGB, 300, 200, true);
        juce::Graphics g (image);
        g.fillAll (juce::Colours::black);
        f.card.paintOverChildren (g);
        return image;
    };
    const juce::Rectangle<int> body (40, 60, 200, 100), header (40, 12, 150, 20);
    // The expected pixel is the veil colour at the given alpha composited over black, within 2
    // units.
    const auto veil = guitest::over (juce::Colour (0xffe2e4e6).withAlpha ((juce::uint8) 0x1f), juce::Colours::black);

    // While powered on, the overlay leaves the body untouched.
    EXPECT_EQ (guitest::fractionAway (overBlack(), body, juce::Colours::black, 0), 0.0);
    f.power = 0.0f;
    const auto off = overBlack();
    EXPECT_GT (guitest::fractionNear (off, body, veil, 2), 0.99);
    EXPECT_EQ (guitest::fractionAway (off, header, juce::Colours::black, 0), 0.0) << "the header is not veiled";
    f.card.powerParam = nullptr;
    // With no on-parameter no veil is drawn, just as when powered on.
    EXPECT_EQ (guitest::fractionAway (overBlack(), body, juce::Colours::black, 0), 0.0);
}

TEST (SectionBasePainting, CardHeaderAndWell)
{
    CardFixture f;
    // Removing the children leaves only the card's own painting in the measured regions.
    f.card.removeAllChildren();
    const auto image = guitest::snapshot (f.card);

    // The corner pixel lies outside the rounded shadow, so it must be fully transparent, while the
    // body is fully opaque.
    EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0) << "beyond the shadow's rounded corner the card is transparent";
    EXPECT_EQ (guitest::measureRegion (image, { 20, 60, 200, 100 }).mean.getAlpha(), 255);
    // Title ink from x 29 in the title row; the header plate is darker at its
    // bottom than the well below it.
    EXPECT_GT (guitest::fractionAway (image, { 29, 12, 50, 14 }, juce::Colour (0xffe8eaec), 60), 0.05);
    // The icon is drawn left of the title in the header row.
    EXPECT_GT (guitest::fractionAway (image, { 10, 13, 13, 13 }, juce::Colour (0xffe8eaec), 60), 0.1) << "icon";
    const auto plateBottom = guitest::measureRegion (image, { 100, 42, 60, 4 }).mean;
    const auto well = guitest::measureRegion (image, { 100, 70, 60, 60 }).mean;
    EXPECT_LT (plateBottom.getPerceivedBrightness(), well.getPerceivedBrightness());
}

TEST (SectionBasePainting, TinyCardHasNoWellAndItsLampAtTwo)
{
    CardFixture f;
    f.card.removeAllChildren();
    f.card.setSize (20, 20);
    const auto image = guitest::snapshot (f.card);
    // At 20 x 20 the inner area is empty, yet painting must still produce an image of the right
    // size.
    EXPECT_EQ (image.getWidth(), 20);   // paints without failing on the empty inner area
    // Some red near x 2 shows the lamp is still drawn on a card this small.
    EXPECT_GT (guitest::measureRegion (image, { 0, 8, 5, 4 }).mean.getRed(), 0);
}

// A title, a probe pixel in the icon box, and whether that pixel should be inked.
struct IconCase
{
    const char* title;
    juce::Point<int> probe;   // a pixel of the 26 x 26 box (icon drawn at 2x)
    bool inked;
};

class SectionIcons : public ::testing::TestWithParam<IconCase> {};

// drawSectionIcon is static and picks its glyph from the title string alone. A probe alpha above
// 128 counts as ink.
TEST_P (SectionIcons, GlyphChosenByTitle)
{
    const auto& c = GetParam();
    juce::Image image (juce::Image::ARGB, 26, 26, true);
    {
        // The Graphics object is scoped so it is gone before the pixels are read back.
        juce::Graphics g (image);
        SectionBase::drawSectionIcon (g, { 0.0f, 0.0f, 26.0f, 26.0f }, c.title, juce::Colours::black);
    }
    EXPECT_EQ (image.getPixelAt (c.probe.x, c.probe.y).getAlpha() > 128, c.inked) << c.title;
}

// The diamond's spike reaches x = 13 + 0.44 * 26 = 24.4 along y = 13; the
// dot of other titles covers only the centre.
INSTANTIATE_TEST_SUITE_P (Table, SectionIcons, ::testing::Values (
    IconCase { "CLEAN", { 13, 4 }, true },
    IconCase { "CLEAN LITE", { 13, 4 }, true },
    IconCase { "EFFECTS", { 13, 13 }, true },
    IconCase { "EFFECTS", { 13, 4 }, false },
    IconCase { "INPUT", { 5, 13 }, true },
    IconCase { "INPUT", { 20, 8 }, false },
    IconCase { "OUTPUT", { 3, 13 }, true },
    IconCase { "MIC PRE", { 13, 13 }, true },
    IconCase { "EQ", { 12, 6 }, true },
    IconCase { "EQ", { 4, 6 }, false },
    IconCase { "TAPE", { 13, 13 }, true },
    IconCase { "DYNAMICS", { 13, 6 }, true },
    IconCase { "DYNAMICS", { 3, 13 }, false }),
    [] (const auto& row)
    {
        // Spaces and hyphens are removed and the row index is appended, because titles such as
        // EFFECTS appear in several rows and test names must be unique.
        return juce::String (row.param.title).removeCharacters (" -").toStdString() + "_" + std::to_string (row.index);
    });
} // namespace
} // namespace sectionbasetest
