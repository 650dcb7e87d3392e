/*
 * Draws the window's content in a fixed order: a grey fill and the dark rounded card, then the
 * header text, then the tuning card and the Creative FX caption when their areas have size, and
 * the header screen last. Every position comes from the rectangles that resized stores. The
 * timer's state shows up here: animationPhase moves the screen's sweep, and beatActive, beatPulse
 * and beatPhase shape its wave. tuningEnabled, isLive, statusStrength and statusConfidence pick
 * the status pill's text and colour.
 */
#include "gui/tools/EffectsWindowContent.h"

#include "gui/foundation/ThemeColours.h"
#include "gui/foundation/UiFonts.h"
#include "gui/tools/BeatWavePath.h"

#include <algorithm>
#include <cmath>

// The content's own drawing: the dark card, the header with its title and
// beat screen, the tuning card's frame, title and status pill, and the
// "Creative FX" caption row. The controls draw themselves.
namespace
{

// A bold 10.4-point font with slight extra letter spacing, used for the header subtitle, the
// tuning card's subtitle and the status pill text.
juce::Font captionFont()
{
    return makeUiFont (10.4f, juce::Font::bold).withExtraKerningFactor (0.04f);
}

// Both gradient points sit at x = 0, so the colour changes only from the box's top edge to its
// bottom edge.
void fillVerticalGradient (juce::Graphics& g, juce::Rectangle<float> box, juce::Colour top, juce::Colour bottom, float corner)
{
    g.setGradientFill ({ top, 0.0f, box.getY(), bottom, 0.0f, box.getBottom(), false });
    g.fillRoundedRectangle (box, corner);
}
} // namespace

void EffectsWindowContent::paint (juce::Graphics& g)
{
    const auto W = (float) getWidth(), H = (float) getHeight();
    // The grey fill covers the corners outside the rounded card; because the component is opaque,
    // every pixel must be painted.
    g.fillAll (juce::Colour (0xffa8abb0));
    const juce::Rectangle<float> card (1.0f, 1.0f, W - 2.0f, H - 2.0f);
    fillVerticalGradient (g, card, juce::Colour (0xff252b32), juce::Colour (0xff171c22), 8.0f);
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 14));
    // Two outlines, a faint light one 1.5 px in and a darker one 2.5 px in, give the card's edge a
    // bevel.
    g.drawRoundedRectangle (getLocalBounds().toFloat().reduced (1.5f), 8.0f, 1.0f);
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 76));
    g.drawRoundedRectangle (getLocalBounds().toFloat().reduced (2.5f), 7.0f, 1.0f);

    paintHeader (g);
    if (! tuningArea.isEmpty())
        paintTuningCard (g);
    if (! creativeRowArea.isEmpty())
        paintCreativeRow (g);
    // The screen starts 468 px right of the header's left edge and stops 10 px short of its right
    // edge, with its height fixed at 44. paintHeaderScreen skips it below 80 px wide, so the
    // header must be at least 558 px wide for the screen to show.
    paintHeaderScreen (g, { (float) headerArea.getX() + 468.0f, (float) headerArea.getY(),
                            (float) std::max (0, std::max (0, headerArea.getWidth() - 468) - 10), 44.0f });
}

void EffectsWindowContent::paintHeader (juce::Graphics& g)
{
    const auto header = headerArea;
    // A full 44-pixel header gives the title 22 px and the subtitle 14; a shorter header squeezes
    // the subtitle first, down to 0.
    const int titleH = std::min (22, header.getHeight());
    g.setFont (juce::Font (17.0f, juce::Font::bold));
    g.setColour (juce::Colour (0xf5eef2f5));
    g.drawText ("Vocal Suite", header.getX(), header.getY(), header.getWidth(), titleH, juce::Justification::centredLeft, true);

    const juce::Rectangle<int> subtitle (header.getX(), header.getY() + titleH, 230, std::min (14, std::max (0, header.getHeight() - titleH)));
    g.setFont (captionFont());
    g.setColour (juce::Colour (0xe097a3af));
    g.drawText ("Tuning and creative vocal movement", subtitle, juce::Justification::centredLeft, true);

    // The accent bar sits 3 px below the subtitle, at header y + 39 for a full header, and shades
    // from teal to orange left to right.
    const juce::Rectangle<float> bar ((float) header.getX(), (float) subtitle.getBottom() + 3.0f, 94.0f, 2.0f);
    g.setGradientFill ({ ThemeColours::teal.withAlpha ((juce::uint8) 219), bar.getX(), 0.0f, ThemeColours::orange.withAlpha ((juce::uint8) 184), bar.getRight(), 0.0f, false });
    g.fillRoundedRectangle (bar, 1.0f);
}

void EffectsWindowContent::paintTuningCard (juce::Graphics& g)
{
    const auto card = tuningArea.toFloat();
    juce::Path shape;
    shape.addRoundedRectangle (card, 8.0f);
    // The shadow comes from the same rounded path, offset 3 px down with a 10 px radius, and is
    // drawn before the fill, so only the part outside the card stays visible.
    juce::DropShadow (juce::Colours::black.withAlpha ((juce::uint8) 71), 10, { 0, 3 }).drawForPath (g, shape);
    fillVerticalGradient (g, card, juce::Colour (0xff242b33), juce::Colour (0xff1a2027), 8.0f);
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 15));
    // A faint line just inside the top edge, stopping 10 px short of each side, adds a highlight
    // over the two bevel outlines.
    g.drawLine (card.getX() + 10.0f, card.getY() + 1.0f, card.getRight() - 10.0f, card.getY() + 1.0f, 1.0f);
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 13));
    g.drawRoundedRectangle (card.reduced (0.5f), 8.0f, 1.0f);
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 82));
    g.drawRoundedRectangle (card.reduced (1.5f), 7.0f, 1.0f);

    const int titleX = tuningArea.getX() + 14, titleY = tuningArea.getY() + 8;
    const int titleW = std::min (72, tuningArea.getWidth() - 28);
    const int titleH = std::min (20, tuningArea.getHeight() - 16);
    g.setFont (juce::Font (13.0f, juce::Font::bold));
    g.setColour (juce::Colour (0xf0eef2f5));
    g.drawText ("Tuning", titleX, titleY, std::max (0, titleW), std::max (0, titleH), juce::Justification::centredLeft, true);
    g.setFont (captionFont());
    g.setColour (juce::Colour (0xe697a3af));
    // The subtitle starts 8 px after the measured width of "Tuning" in the same 13-point bold
    // font, so it follows the title's real length.
    const int afterTitle = titleX + (int) std::ceil (juce::Font (13.0f, juce::Font::bold).getStringWidthFloat ("Tuning")) + 8;
    g.drawText ("scale correction", afterTitle, titleY, 120, std::max (0, titleH), juce::Justification::centredLeft, true);

    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 19));
    // The rule runs 6 px below the title box, from the end of its box (at most 72 px wide) to 14
    // px short of the card's right edge.
    const float ruleY = (float) (titleY + titleH + 6);
    g.drawLine ((float) (titleX + titleW), ruleY, (float) tuningArea.getRight() - 14.0f, ruleY, 1.0f);
    paintStatusPill (g);
}

juce::String EffectsWindowContent::getStatusPillText() const
{
    // Checks run in priority order: Off beats everything, then live mode, then a strength above
    // 0.06. Only after those does a confidence above 0.2 choose Listening over Armed. For example,
    // enabled, not live, strength 0.04 and confidence 0.3 give Listening.
    if (! tuningEnabled)
        return "Off";
    if (isLive)
        return "Live Safe";
    if (statusStrength > 0.06f)
        return "Correcting";
    return statusConfidence > 0.2f ? "Listening" : "Armed";
}

void EffectsWindowContent::paintStatusPill (juce::Graphics& g)
{
    // A 104 x 18 pill placed 14 px from the card's right edge, level with the title.
    const juce::Rectangle<float> pill ((float) tuningArea.getRight() - 118.0f, (float) tuningArea.getY() + 8.0f, 104.0f, 18.0f);
    const auto text = getStatusPillText();
    juce::Colour fill (0xff27303a);
    // The colour is chosen by comparing the returned text, so these strings must match those in
    // getStatusPillText exactly. Listening and Armed share the enabled colour, and Off keeps the
    // base fill.
    if (text == "Live Safe")
        fill = ThemeColours::orange.withAlpha ((juce::uint8) 209);
    else if (text == "Correcting")
        fill = ThemeColours::teal.withAlpha ((juce::uint8) 230);
    else if (tuningEnabled)
        fill = juce::Colour (0xff344456);
    g.setColour (fill);
    g.fillRoundedRectangle (pill, 5.0f);
    g.setFont (captionFont());
    g.setColour (tuningEnabled ? juce::Colours::white : juce::Colour (0xffe8eef2));
    g.drawText (text, pill.reduced (7.0f, 0.0f), juce::Justification::centred, true);
}

void EffectsWindowContent::paintCreativeRow (juce::Graphics& g)
{
    const auto row = creativeRowArea;
    const int captionW = std::min (92, row.getWidth());
    g.setFont (juce::Font (12.5f, juce::Font::bold));
    g.setColour (juce::Colour (0xe6eef2f5));
    g.drawText ("Creative FX", row.getX(), row.getY(), captionW, row.getHeight(), juce::Justification::centredLeft, true);
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 22));
    const float y = (float) row.getCentreY() + 1.0f;
    // The line starts after the caption box and stops 98 px short of the row's right edge.
    g.drawLine ((float) (row.getX() + captionW), y, (float) (row.getRight() - 98), y, 1.0f);
}

void EffectsWindowContent::paintHeaderScreen (juce::Graphics& g, juce::Rectangle<float> area)
{
    // Below 80 x 32 the screen is skipped entirely.
    if (area.getWidth() < 80.0f || area.getHeight() < 32.0f)
        return;

    // Three nested rectangles: the bezel is inset 1.5 px, the glass sits 6 px inside the bezel
    // sideways and 5 px vertically, and the grid sits 10 px and 5 px inside the glass. Each size
    // is floored at 0.
    const juce::Rectangle<float> bezel (area.getX() + 1.5f, area.getY() + 0.5f, std::max (0.0f, area.getWidth() - 3.0f), std::max (0.0f, area.getHeight() - 1.0f));
    const juce::Rectangle<float> glass (bezel.getX() + 6.0f, bezel.getY() + 5.0f, std::max (0.0f, bezel.getWidth() - 12.0f), std::max (0.0f, bezel.getHeight() - 10.0f));
    const juce::Rectangle<float> grid (glass.getX() + 10.0f, glass.getY() + 5.0f, std::max (0.0f, glass.getWidth() - 20.0f), std::max (0.0f, glass.getHeight() - 10.0f));

    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 76));
    // A dark copy shifted 2 px down serves as the bezel's shadow before the bezel itself is
    // filled.
    g.fillRoundedRectangle (bezel.translated (0.0f, 2.0f), 7.0f);
    juce::ColourGradient bezelFill (juce::Colour (0xff1a2630), 0.0f, bezel.getY(), juce::Colour (0xff05080c), 0.0f, bezel.getBottom(), false);
    bezelFill.addColour (0.55, juce::Colour (0xff0c141a));
    g.setGradientFill (bezelFill);
    g.fillRoundedRectangle (bezel, 7.0f);
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 18));
    g.drawRoundedRectangle (bezel.reduced (0.5f), 7.0f, 1.0f);
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 140));
    g.drawRoundedRectangle (bezel.reduced (2.0f), 5.0f, 1.0f);

    juce::ColourGradient glassFill (juce::Colour (0xff102016), 0.0f, glass.getY(), juce::Colour (0xff05090d), 0.0f, glass.getBottom(), false);
    glassFill.addColour (0.42, juce::Colour (0xff071511));
    g.setGradientFill (glassFill);
    g.fillRoundedRectangle (glass, 4.0f);
    // The final true makes this gradient radial, centred on the glass and fading to clear at its
    // right edge, with a faint orange stop at 52% of the radius.
    juce::ColourGradient glow (ThemeColours::teal.withAlpha ((juce::uint8) 33), glass.getCentreX(), glass.getCentreY(),
                               ThemeColours::teal.withAlpha ((juce::uint8) 0), glass.getRight() - 2.0f, glass.getCentreY(), true);
    glow.addColour (0.52, ThemeColours::orange.withAlpha ((juce::uint8) 10));
    g.setGradientFill (glow);
    g.fillRoundedRectangle (glass.reduced (1.0f), 4.0f);
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 9));
    g.drawRoundedRectangle (glass.reduced (0.5f), 4.0f, 1.0f);
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 102));
    g.drawRoundedRectangle (glass.reduced (1.5f), 3.0f, 1.0f);

    g.setColour (ThemeColours::teal.withAlpha ((juce::uint8) 9));
    // Five vertical lines split the grid into sixths and two horizontal lines split it into
    // thirds, with each position rounded to whole pixels.
    for (int i = 1; i <= 5; ++i)
    {
        const float x = std::round (grid.getX() + grid.getWidth() * (float) i / 6.0f);
        g.drawLine (x, grid.getY(), x, grid.getBottom(), 1.0f);
    }
    for (int j = 1; j <= 2; ++j)
    {
        const float y = std::round (grid.getY() + grid.getHeight() * (float) j / 3.0f);
        g.drawLine (grid.getX(), y, grid.getRight(), y, 1.0f);
    }
    g.setColour (ThemeColours::teal.withAlpha ((juce::uint8) 38));
    const float centreY = std::round (grid.getY() + grid.getHeight() / 2.0f);
    g.drawLine (grid.getX(), centreY, grid.getRight(), centreY, 1.0f);
    g.setColour (ThemeColours::teal.withAlpha ((juce::uint8) 13));
    // Scanlines run every 4 px from 3 px below the glass top, at most seven of them, and a line is
    // dropped if it falls within 2 px of the glass bottom. A full 44-pixel screen gives a 33-pixel
    // glass and keeps all seven.
    for (int k = 0; k <= 6; ++k)
    {
        const float y = std::round (glass.getY() + 3.0f + 4.0f * (float) k);
        if (y < glass.getBottom() - 2.0f)
            g.drawLine (glass.getX() + 4.0f, y, glass.getRight() - 4.0f, y, 1.0f);
    }

    // At least two wave cycles, with one cycle per 150 px of usable width: a grid 312 px wide
    // gives 300 / 150 = 2, and one 462 px wide gives 3.
    const int cycles = std::max (2, juce::roundToInt ((grid.getWidth() - 12.0f) / 150.0f));
    const auto wave = buildBeatWavePath ({ grid.getX() + 6.0f, grid.getY() + 0.18f * grid.getHeight(), grid.getWidth() - 12.0f, 0.64f * grid.getHeight() },
                                         0.55f, beatActive, beatPulse, beatPhase, cycles);
    // The same path is stroked three times: a wide faint halo, a 1.6 px line shading from teal to
    // orange across the grid, and a thin white highlight.
    g.setColour (ThemeColours::teal.withAlpha ((juce::uint8) 26));
    g.strokePath (wave, juce::PathStrokeType (7.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    juce::ColourGradient waveFill (ThemeColours::teal.withAlpha ((juce::uint8) 242), grid.getX(), 0.0f, ThemeColours::orange.withAlpha ((juce::uint8) 242), grid.getRight(), 0.0f, false);
    waveFill.addColour (0.5, ThemeColours::teal.interpolatedWith (ThemeColours::orange, 0.5f).withAlpha ((juce::uint8) 242));
    g.setGradientFill (waveFill);
    g.strokePath (wave, juce::PathStrokeType (1.6f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 31));
    g.strokePath (wave, juce::PathStrokeType (0.4f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    // s crosses the grid from left to right once per animationPhase cycle. The 68-pixel rectangle
    // is centred on s, so the trail that starts at s - 34 fits inside it.
    const float s = grid.getX() + animationPhase * grid.getWidth();
    // The trail brightens towards s and ends there: the last stop makes
    // everything right of s clear.
    juce::ColourGradient sweep (ThemeColours::teal.withAlpha (0.0f), s - 34.0f, 0.0f, ThemeColours::teal.withAlpha ((juce::uint8) 41), s, 0.0f, false);
    sweep.addColour (1.0, ThemeColours::teal.withAlpha (0.0f));
    g.setGradientFill (sweep);
    g.fillRect (juce::Rectangle<float> (s - 34.0f, grid.getY(), 68.0f, grid.getHeight()));

    juce::Path glint;
    // A shallow curve near the glass top, bowed downward by its control point 13 px below the top
    // and drawn as a faint white line.
    glint.startNewSubPath (glass.getX() + 6.0f, glass.getY() + 5.0f);
    glint.quadraticTo (glass.getCentreX(), glass.getY() + 13.0f, glass.getRight() - 6.0f, glass.getY() + 4.0f);
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 14));
    g.strokePath (glint, juce::PathStrokeType (1.0f));
    // The inner bezel outline is drawn last, so it lies on top of the glass, the wave and the
    // sweep.
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 76));
    g.drawRoundedRectangle (bezel.reduced (3.0f), 4.0f, 1.0f);
}
