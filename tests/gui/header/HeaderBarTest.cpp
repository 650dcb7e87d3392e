/*
 * Checks the header bar component: its layout for a given size and settings, its rocker switches,
 * status screen and buttons with their callbacks, the beat pulse that drives the animated logo and
 * wave, and its painting. HeaderFixture gives every test a header that is already sized and
 * attached to a test look-and-feel. Transport state reaches the header through the replaceable
 * beatProvider and millisecondCounter functions, and tests call updateBeatPulse by hand to step
 * the pulse. Painting tests render the header into images, at device scales 1 and 2 where it
 * matters. They compare those images pixel by pixel against the framework drawing the same artwork
 * by other means.
 */
#include "gui/header/HeaderBar.h"
#include "gui/foundation/ThemeColours.h"
#include "gui/header/HeaderArtwork.h"
#include "gui/support/GuiTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace headerbartest
{
namespace
{
// Members are built in order, so the test look-and-feel in gui exists before the header and is
// destroyed after it.
struct HeaderFixture
{
    guitest::GuiFixture gui;
    HeaderBar header;

    explicit HeaderFixture (int width = 760, int height = 190)
    {
        // Sizing lays the header out, so the layout fields can be read as soon as the fixture
        // exists.
        header.setLookAndFeel (&gui.lookAndFeel);
        header.setSize (width, height);
    }
    // Detaches the look-and-feel before the members are destroyed, so the header never points at a
    // destroyed one.
    ~HeaderFixture() { header.setLookAndFeel (nullptr); }
};

// A transport at 120 bpm on a beat at 1000 ms, playing or stopped.
HeaderBar::BeatInfo beatAt120 (bool playing)
{
    HeaderBar::BeatInfo info;
    info.bpm = 120.0;
    info.ppq = 4.0;
    info.isPlaying = playing;
    // Tests that use this also make millisecondCounter return 1000. The stamp is then 0 ms old,
    // and with ppq on a whole beat the phase is 0.
    info.timeMs = 1000;
    return info;
}

TEST (HeaderBarLayout, DefaultHeaderGivesTheWorkedExample)
{
    HeaderFixture f;
    // For 760 × 190, the content is inset 16 px at the sides and 12 px top and bottom. The
    // pocket's right edge at 734 is 10 px inside the content, and it runs from y 4 down to the
    // content bottom at 178. The brand area is inset 6 px from the content and ends 14 px before
    // the pocket (22 + 458 = 480).
    EXPECT_EQ (f.header.contentArea, juce::Rectangle<int> (16, 12, 728, 166));
    EXPECT_EQ (f.header.pocketArea, juce::Rectangle<int> (494, 4, 240, 174));
    EXPECT_EQ (f.header.brandArea, juce::Rectangle<int> (22, 18, 458, 154));
    // The two buttons share x 730 and are 22 px square, the second 4 px below the first (18 + 22 +
    // 4 = 44).
    EXPECT_EQ (f.header.gearButton.getBounds(), juce::Rectangle<int> (730, 18, 22, 22));
    EXPECT_EQ (f.header.fxButton.getBounds(), juce::Rectangle<int> (730, 44, 22, 22));
    EXPECT_EQ (f.header.pocket.getBounds(), f.header.pocketArea);
    EXPECT_FALSE (f.header.layoutInvalid);

    // The brand block: logo at the left, title and tagline to its right, all inside the brand area.
    const auto& h = f.header;
    EXPECT_TRUE (h.brandArea.contains (h.logoBounds)) << h.logoBounds.toString();
    // At least 12 px separate the logo from the title, and the title's measured width stays inside
    // the brand area.
    EXPECT_GE (h.titleArea.getX(), h.logoBounds.getRight() + 12);
    EXPECT_LE (h.titleArea.getX() + juce::roundToInt (h.titleWidth), h.brandArea.getRight());
    // The wave starts below the title by 6 percent of the title height, never less than 2 px.
    EXPECT_EQ (h.waveArea.getY(), h.titleArea.getBottom() + juce::jmax (2, juce::roundToInt (h.titleArea.getHeight() * 0.06f)));
    EXPECT_GT (h.taglineArea.getY(), h.waveArea.getBottom());
    EXPECT_EQ (h.textBlockArea, h.titleArea.getUnion (h.taglineArea));
    EXPECT_GE (h.taglineFontSize, 12.0f);
    EXPECT_LE (h.taglineFontSize, 40.0f);
}

TEST (HeaderBarLayout, NarrowHeaderShrinksThePocketToItsMinimum)
{
    HeaderFixture f (500, 190);
    // At 500 px the pocket drops to its smallest width, 220, and keeps its 10 px right inset (254
    // + 220 = 474 = 484 − 10). The brand area keeps its 14 px gap before the pocket: 254 − 14 − 22
    // = 218.
    EXPECT_EQ (f.header.pocketArea.getWidth(), 220);
    EXPECT_EQ (f.header.pocketArea.getX(), 254);
    EXPECT_EQ (f.header.brandArea.getWidth(), 218);
}

TEST (HeaderBarLayout, SettingsAreReadAndLimited)
{
    // The variables are in place before the fixture is created, so the header sees them when it
    // lays itself out.
    guitest::ScopedEnvironmentVariable gear ("KD_HEADER_GEAR", "16");
    guitest::ScopedEnvironmentVariable width ("KD_POCKET_W", "300");
    guitest::ScopedEnvironmentVariable offset ("KD_POCKET_Y_OFFSET", "-50");
    HeaderFixture f;
    // A gear size of 16 still yields 22 px buttons, a pocket width of 300 is capped at 260, and an
    // offset of −50 leaves the pocket at y 12.
    EXPECT_EQ (f.header.gearButton.getWidth(), 22);
    EXPECT_EQ (f.header.gearButton.getHeight(), 22);
    EXPECT_EQ (f.header.pocketArea.getWidth(), 260) << "W_MAX";
    EXPECT_EQ (f.header.pocketArea.getY(), 12) << "never above the content top";
}

TEST (HeaderBar, RockersReportAndScreenFollowsTheMode)
{
    HeaderFixture f;
    std::vector<bool> modes, channels;
    int oversamplingClicks = 0;
    // Each callback records what it receives, so the order and values of events can be checked.
    f.header.onProcessingModeChanged = [&] (bool live) { modes.push_back (live); };
    f.header.onChannelModeChanged = [&] (bool mono) { channels.push_back (mono); };
    f.header.onOversamplingClicked = [&] { ++oversamplingClicks; };

    EXPECT_EQ (f.header.getScreenLine1(), "LOW LATENCY");
    EXPECT_EQ (f.header.getScreenLine2(), "OS OFF");
    EXPECT_EQ (f.header.getModeRocker().leftLabel, "LIVE");
    EXPECT_EQ (f.header.getModeRocker().rightLabel, "POST");
    EXPECT_EQ (f.header.getChannelRocker().leftLabel, "MONO");
    EXPECT_EQ (f.header.getChannelRocker().rightLabel, "STEREO");

    auto& screen = f.header.getStatusScreen();
    const auto screenCentre = screen.getLocalBounds().getCentre().toFloat();
    guitest::click (screen, screenCentre);
    EXPECT_EQ (oversamplingClicks, 0) << "LIVE ignores clicks";

    auto& mode = f.header.getModeRocker();
    // A release on the right quarter of the rocker picks POST. That reports false, meaning not
    // live, and switches the screen's text to the high-quality wording.
    mode.mouseUp (guitest::mouseEventAt (mode, { mode.getWidth() * 0.75f, mode.getHeight() * 0.5f }));
    ASSERT_EQ (modes, std::vector<bool> { false });
    EXPECT_FALSE (f.header.isLive);
    EXPECT_EQ (f.header.getScreenLine1(), "HIGH QUALITY");
    EXPECT_EQ (f.header.getScreenLine2(), "OS 2X") << "no label yet";
    EXPECT_TRUE (screen.getTooltip().startsWith ("POST quality"));

    // osLabel only reaches the screen once updateOversamplingButton is called.
    f.header.osLabel = "OS OFF";
    f.header.updateOversamplingButton();
    EXPECT_EQ (f.header.getScreenLine2(), "OS OFF");

    guitest::click (screen, screenCentre);
    EXPECT_EQ (oversamplingClicks, 1);
    screen.mouseDown (guitest::mouseEventAt (screen, screenCentre));
    // The press is inside the screen but the release is at x −3, left of it.
    screen.mouseUp (guitest::mouseEventAt (screen, { -3.0f, screenCentre.y }));
    EXPECT_EQ (oversamplingClicks, 1) << "a release outside does not click";

    auto& channel = f.header.getChannelRocker();
    // setState does not fire the callback, as the single recorded value shows. The release near
    // the left edge then selects MONO and reports true.
    channel.setState (false);
    channel.mouseUp (guitest::mouseEventAt (channel, { 4.0f, channel.getHeight() * 0.5f }));
    ASSERT_EQ (channels, std::vector<bool> { true });
    EXPECT_TRUE (f.header.isMono);
    EXPECT_TRUE (channel.leftActive);
}

TEST (HeaderBar, GearAndFxButtonsReport)
{
    HeaderFixture f;
    juce::Component* anchor = nullptr;
    int fxClicks = 0;
    // The gear passes itself as the component its menu is anchored to.
    f.header.onGearClicked = [&] (juce::Component* c) { anchor = c; };
    f.header.onFxClicked = [&] { ++fxClicks; };

    auto& gear = f.header.gearButton;
    gear.mouseDown (guitest::mouseEventAt (gear, { 11.0f, 11.0f }));
    gear.mouseUp (guitest::mouseEventAt (gear, { 11.0f, 11.0f }, {}, 1, true));
    EXPECT_EQ (anchor, nullptr) << "a drag does not open the menu";
    // A plain click at the same point does report, with the gear as anchor.
    guitest::click (gear, { 11.0f, 11.0f });
    EXPECT_EQ (anchor, &gear);

    // triggerClick delivers the click asynchronously through the message loop, so messages are
    // pumped before the count is read.
    f.header.fxButton.triggerClick();
    guitest::pumpMessages();
    EXPECT_EQ (fxClicks, 1);
    EXPECT_EQ (f.header.fxButton.getButtonText(), "FX");
}

// One transport snapshot, with the stamp's age in ms relative to the fixed clock and whether the
// pulse should go live.
struct BeatCase
{
    const char* name;
    bool playing;
    double bpm;
    juce::uint32 ageMs;
    bool live;
};

class HeaderBeatPulse : public ::testing::TestWithParam<BeatCase> {};

TEST_P (HeaderBeatPulse, OnlyFreshPlayingTransportPulses)
{
    const auto& c = GetParam();
    HeaderFixture f;
    const juce::uint32 now = 500000;
    // A fixed clock makes the stamp's age exactly ageMs.
    f.header.millisecondCounter = [now] { return now; };
    f.header.beatProvider = [&c, now]
    {
        HeaderBar::BeatInfo info;
        info.bpm = c.bpm;
        info.ppq = 8.0;   // on a beat at the stamp
        info.isPlaying = c.playing;
        info.timeMs = now - c.ageMs;
        return info;
    };
    f.header.updateBeatPulse();
    EXPECT_EQ (f.header.beatActive, c.live);
    if (c.live)
    {
        // The expected phase is the fractional part of the beats elapsed since the stamp. At 120
        // bpm, 249 ms is 0.498 beats, giving a pulse of 0.65 × e^(−3.5 × 0.498) ≈ 0.114. A fresh
        // stamp gives phase 0 and pulse 0.65.
        const auto phase = c.ageMs * 0.001 * c.bpm / 60.0;
        EXPECT_NEAR (f.header.beatPhase, phase - std::floor (phase), 1e-9);
        EXPECT_NEAR (f.header.pulseLevel, 0.65 * std::exp (-3.5 * f.header.beatPhase), 1e-5);
    }
    else
    {
        // When the pulse is not live on the first update, phase and level both stay at exactly
        // zero.
        EXPECT_EQ (f.header.beatPhase, 0.0);
        EXPECT_EQ (f.header.pulseLevel, 0.0f);
    }
}

// A stamp 250 ms old is already stale while 249 ms is not; a stopped transport and a 1 bpm tempo
// never pulse.
INSTANTIATE_TEST_SUITE_P (Table, HeaderBeatPulse, ::testing::Values (
    BeatCase { "fresh", true, 120.0, 0, true },
    BeatCase { "stamped249msAgo", true, 120.0, 249, true },
    BeatCase { "stamped250msAgo", true, 120.0, 250, false },
    BeatCase { "stopped", false, 120.0, 0, false },
    BeatCase { "bpmOfOne", true, 1.0, 0, false }),
    [] (const testing::TestParamInfo<BeatCase>& p) { return std::string (p.param.name); });

TEST (HeaderBar, PulseRisesFastAndDecaysSlowlyWhenTheTransportStops)
{
    HeaderFixture f;
    bool playing = true;
    f.header.millisecondCounter = [] { return (juce::uint32) 1000; };
    f.header.beatProvider = [&playing] { return beatAt120 (playing); };
    // From rest the first step reaches 0.65 and the second reaches 0.65 + 0.35 × 0.65 = 0.8775, so
    // the pulse builds over successive fresh beats.
    f.header.updateBeatPulse();
    EXPECT_NEAR (f.header.pulseLevel, 0.65f, 1e-6f);
    f.header.updateBeatPulse();
    EXPECT_NEAR (f.header.pulseLevel, 0.65f + 0.35f * 0.65f, 1e-6f);
    playing = false;
    // Once the transport stops, each step multiplies the level by 0.78, a slower fall than the
    // rise.
    const auto before = f.header.pulseLevel;
    f.header.updateBeatPulse();
    EXPECT_NEAR (f.header.pulseLevel, before * 0.78f, 1e-6f);
    EXPECT_FALSE (f.header.beatActive);
}

// A cache image that records the areas the header asks to repaint.
struct RepaintAreas : juce::CachedComponentImage
{
    // Keeps the owner so paint can hand drawing back to the component's normal path.
    explicit RepaintAreas (juce::Component& c) : owner (c) {}
    void paint (juce::Graphics& g) override { owner.paintEntireComponent (g, false); }
    // Both invalidate paths record the area and return true, reporting the repaint as handled.
    bool invalidateAll() override { areas.push_back (owner.getLocalBounds()); return true; }
    bool invalidate (const juce::Rectangle<int>& area) override { areas.push_back (area); return true; }
    void releaseResources() override {}

    juce::Component& owner;
    std::vector<juce::Rectangle<int>> areas;
};

// A pulse step repaints the logo and the wave, each with its 6 px margin,
// and not the title and tagline that lie between and around them.
TEST (HeaderBar, PulseRepaintsTheLogoAndTheWaveApart)
{
    HeaderFixture f;
    f.header.setVisible (true);
    f.header.millisecondCounter = [] { return (juce::uint32) 1000; };
    f.header.beatProvider = [] { return beatAt120 (true); };
    // setCachedComponentImage hands ownership of the recorder to the header, which deletes it when
    // it is replaced.
    auto* recorder = new RepaintAreas (f.header);
    f.header.setCachedComponentImage (recorder);
    // Drops any areas recorded while the recorder was installed, leaving only what the pulse step
    // asks for.
    recorder->areas.clear();

    f.header.updateBeatPulse();
    const auto& h = f.header;
    const std::vector<juce::Rectangle<int>> expected { h.logoBounds.expanded (6), h.waveArea.expanded (6) };
    EXPECT_EQ (recorder->areas, expected);
    juce::RectangleList<int> repainted;
    for (const auto& area : recorder->areas)
        repainted.add (area);
    // The title's band above the wave, stopping at the wave's 6 px margin, must not be touched by
    // either area.
    EXPECT_FALSE (repainted.intersectsRectangle (h.titleArea.withHeight (h.waveArea.getY() - 6 - h.titleArea.getY())))
        << "the title above the wave";

    recorder->areas.clear();
    // With no provider the pulse decays by 0.78. lastPaintedLevel is set 0.005 above the decayed
    // level, so the change stays under the repaint threshold.
    f.header.beatProvider = nullptr;
    f.header.lastPaintedLevel = f.header.pulseLevel * 0.78f + 0.005f;
    f.header.updateBeatPulse();
    EXPECT_TRUE (recorder->areas.empty()) << "a pulse that moved 0.008 or less repaints nothing";
    // Passing null deletes the recorder while the header is still alive.
    f.header.setCachedComponentImage (nullptr);
}

TEST (HeaderBarPainting, BrandBlockDrawsAndRepaintsIdentically)
{
    HeaderFixture f;
    // Two paints of the same state must match, which shows painting keeps no state between calls.
    const auto first = guitest::snapshot (f.header);
    const auto second = guitest::snapshot (f.header);
    guitest::saveSnapshot (first, "header-default");
    const auto& h = f.header;

    // The logo (warm accent), the title face and the tagline all leave ink.
    EXPECT_GT (guitest::fractionAway (first, h.logoBounds, juce::Colours::transparentBlack, 40), 0.1);
    // The title is measured by how much of it is near its ink colour, rather than by difference
    // from clear.
    EXPECT_GT (guitest::fractionNear (first, h.titleArea, juce::Colour (0xfff1e9da), 30), 0.05);
    EXPECT_GT (guitest::fractionAway (first, h.taglineArea, juce::Colours::transparentBlack, 40), 0.02);
    EXPECT_GT (guitest::fractionAway (first, h.waveArea, juce::Colours::transparentBlack, 40), 0.02);
    // Nothing is filled behind the artwork: the gap between logo and title stays clear.
    const juce::Rectangle<int> gap (h.logoBounds.getRight() + 2, h.brandArea.getY(), 4, 10);
    // A tolerance of 0 with a full match means every pixel in that strip is exactly clear.
    EXPECT_EQ (guitest::fractionNear (first, gap, juce::Colours::transparentBlack, 0), 1.0);

    for (const auto& region : { h.logoBounds, h.titleArea, h.waveArea, h.taglineArea })
    {
        // Mean, darkest and lightest are compared exactly, region by region.
        const auto a = guitest::measureRegion (first, region), b = guitest::measureRegion (second, region);
        EXPECT_EQ (a.mean, b.mean) << region.toString();
        EXPECT_EQ (a.darkest, b.darkest);
        EXPECT_EQ (a.lightest, b.lightest);
    }
    // The pocket's bezel is drawn.
    EXPECT_GT (guitest::fractionAway (first, h.pocketArea.reduced (20), juce::Colours::transparentBlack, 20), 0.9);
}


// The rocking logo lands where the framework's transformed draw of the
// still logo lands it: turned by 0.045 rad times the pulse about the middle
// of its bottom edge and dropped by 1.2 px times the pulse, over a table of
// pulse levels at both device scales, to the stored (premultiplied) level.
TEST (HeaderBarPainting, RockingLogoMatchesTheFrameworksTransformedDraw)
{
    // Both device scales, since the logo's pixels land differently when the header is drawn at
    // twice the size.
    for (const auto scale : { 1, 2 })
    {
        HeaderFixture f;
        const auto paintHeader = [&f, scale] {
            juce::Image image (juce::Image::ARGB, f.header.getWidth() * scale, f.header.getHeight() * scale, true);
            juce::Graphics g (image);
            g.addTransform (juce::AffineTransform::scale ((float) scale));
            f.header.paintEntireComponent (g, false);
            return image;
        };
        const auto& logo = f.header.logoBounds;
        const auto area = logo.expanded (1);
        // The still logo with a 1 px border to hold its edge pixels, captured at the current
        // device scale before any pulse is set.
        const auto still = paintHeader().getClippedImage (area * scale).createCopy();
        const auto region = logo.expanded (6);
        for (const auto pulse : { 0.02f, 0.15f, 0.4f, 0.65f, 0.8775f, 1.0f })
        {
            SCOPED_TRACE ("scale " + juce::String (scale) + " pulse " + juce::String (pulse));
            // Setting the fields directly skips updateBeatPulse, so each level in the table is
            // drawn as given. 0.65 and 0.8775 are the levels the first two steps reach on a fresh
            // beat.
            f.header.beatActive = true;
            f.header.pulseLevel = pulse;
            const auto rocked = paintHeader();
            juce::Image expected (juce::Image::ARGB, rocked.getWidth(), rocked.getHeight(), true);
            {
                juce::Graphics g (expected);
                g.addTransform (juce::AffineTransform::scale ((float) scale));
                // The captured pixels are scaled back by 1/scale and moved to the capture's origin
                // before the rock, so the expected image starts where the still logo was drawn.
                const auto rock = juce::AffineTransform::rotation (-0.045f * pulse, (float) (logo.getX() + logo.getWidth() / 2),
                                                                   (float) logo.getBottom())
                                      .translated (0.0f, 1.2f * pulse);
                g.drawImageTransformed (still, juce::AffineTransform::scale (1.0f / (float) scale)
                                                   .translated ((float) area.getX(), (float) area.getY())
                                                   .followedBy (rock));
            }
            // The stored (premultiplied) channels: the values blended onto
            // whatever lies beneath.
            int largest = 0, moved = 0, inked = 0;
            // Raw bitmap bytes are compared instead of getPixelAt, so the stored premultiplied
            // values must match exactly.
            const juce::Image::BitmapData got (rocked, juce::Image::BitmapData::readOnly);
            const juce::Image::BitmapData want (expected, juce::Image::BitmapData::readOnly);
            // The comparison covers the logo plus 6 px, the same margin a pulse repaints.
            for (int y = region.getY() * scale; y < region.getBottom() * scale; ++y)
                for (int x = region.getX() * scale; x < region.getRight() * scale; ++x)
                {
                    const auto* a = got.getPixelPointer (x, y);
                    const auto* b = want.getPixelPointer (x, y);
                    int d = 0;
                    for (int c = 0; c < 4; ++c)
                        d = juce::jmax (d, std::abs ((int) a[c] - (int) b[c]));
                    largest = juce::jmax (largest, d);
                    moved += d > 0 ? 1 : 0;
                    inked += b[juce::PixelARGB::indexA] > 0 ? 1 : 0;
                }
            EXPECT_EQ (largest, 0);
            EXPECT_EQ (moved, 0);
            // The ink count rules out both images being empty, which would also give zero
            // differences.
            EXPECT_GT (inked, logo.getWidth() * logo.getHeight() * scale * scale / 3) << "the logo is drawn";
        }
    }
}

// The beat wave is the framework's stroke of the wave path, its faint
// shadow a pixel lower and the orange-to-teal line over it, whatever the
// clip the header keeps while stroking: the header without its wave with
// the two strokes drawn on top, over a table of pulses and phases at both
// device scales.
TEST (HeaderBarPainting, BeatWaveMatchesTheFrameworksStroke)
{
    struct Beat { float pulse; double phase; };
    const Beat beats[] = { { 0.0f, 0.0 }, { 0.3f, 0.21 }, { 0.65f, 0.0 }, { 1.0f, 0.77 } };
    for (const auto scale : { 1, 2 })
        for (const auto& beat : beats)
        {
            SCOPED_TRACE ("scale " + juce::String (scale) + " pulse " + juce::String (beat.pulse));
            HeaderFixture f;
            // A zero pulse also turns the beat off, so the first row checks the resting wave.
            f.header.beatActive = beat.pulse > 0.0f;
            f.header.pulseLevel = beat.pulse;
            f.header.beatPhase = beat.phase;
            const auto paintHeader = [&f, scale] (const std::function<void (juce::Graphics&)>& over) {
                juce::Image image (juce::Image::ARGB, f.header.getWidth() * scale, f.header.getHeight() * scale, true);
                juce::Graphics g (image);
                g.addTransform (juce::AffineTransform::scale ((float) scale));
                f.header.paintEntireComponent (g, false);
                over (g);
                return image;
            };
            const auto actual = paintHeader ([] (juce::Graphics&) {});
            const auto wave = f.header.waveArea;
            // With the wave area emptied, the header draws no wave of its own, and the two strokes
            // below are added on top of an otherwise identical picture.
            f.header.waveArea = {};
            const auto expected = paintHeader ([&] (juce::Graphics& g) {
                const auto area = wave.toFloat();
                const auto path = headerart::makeWavePath (area, 0.5f, f.header.beatActive, beat.pulse, beat.phase);
                // The stroke is 13 percent of the wave height but never thinner than 1.5 px; a 10
                // px high wave, for example, gets 1.5 px rather than 1.3.
                const juce::PathStrokeType stroke (juce::jmax (area.getHeight() * 0.13f, 1.5f), juce::PathStrokeType::curved,
                                                   juce::PathStrokeType::rounded);
                // The shadow is black at alpha 15 of 255, shifted 1 px down. The line over it
                // blends from orange at the left edge to teal at the right along the centre line.
                g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 15));
                g.strokePath (path, stroke, juce::AffineTransform::translation (0.0f, 1.0f));
                g.setGradientFill (juce::ColourGradient (ThemeColours::orange, area.getX(), area.getCentreY(), ThemeColours::teal,
                                                         area.getRight(), area.getCentreY(), false));
                g.strokePath (path, stroke);
            });
            int differing = 0;
            // The comparison covers the wave area plus a 6 px margin, enough for the stroke width
            // and the shadow's offset.
            for (int y = (wave.getY() - 6) * scale; y < (wave.getBottom() + 6) * scale; ++y)
                for (int x = (wave.getX() - 6) * scale; x < (wave.getRight() + 6) * scale; ++x)
                    differing += actual.getPixelAt (x, y) != expected.getPixelAt (x, y) ? 1 : 0;
            EXPECT_EQ (differing, 0);
            // The ink check rules out a match where neither image shows a wave.
            EXPECT_GT (guitest::fractionAway (actual, wave, juce::Colours::transparentBlack, 40), 0.02) << "the wave is drawn";
        }
}

TEST (HeaderBarPainting, DebugOverlayOnlyWithItsSwitch)
{
    // The content area's left edge (x = 16) is clear artwork-free background in the default layout.
    const juce::Rectangle<int> edge (16, 60, 1, 40);
    // Each value gets its own fixture, so the switch is read afresh for each one.
    for (auto* value : { "1", "true" })
    {
        guitest::ScopedEnvironmentVariable debug ("KD_DEBUG_HEADER", juce::String (value));
        HeaderFixture f;
        const auto image = guitest::snapshot (f.header);
        // Measured by the overlay's outline colour at alpha 89, within a colour distance of 8.
        const auto outlined = guitest::fractionNear (image, edge, juce::Colour (0xffff00ff).withAlpha ((juce::uint8) 89), 8);
        if (juce::String (value) == "1")
            EXPECT_GT (outlined, 0.9) << "content area outlined";
        else
            EXPECT_EQ (outlined, 0.0) << "only the exact text 1 switches it on";
    }
}
} // namespace
} // namespace headerbartest
