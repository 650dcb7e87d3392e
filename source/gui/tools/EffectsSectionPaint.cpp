/*
 * Draws the card in window style, or leaves painting to SectionBase when windowStyle is false.
 * paint lays down the card, the header strip, the title and the ON/OFF badge with its power lamp.
 * paintOverChildren then dims the body when the module in view is off and adds the live veil over
 * Harmony and Character while liveMode is set. Each helper recomputes the same inset metrics as
 * the layout code, so the header and body edges line up with the placed controls.
 */
#include "gui/tools/EffectsSection.h"

#include "gui/foundation/ThemeColours.h"
#include "gui/foundation/UiFonts.h"

#include <algorithm>

// The card's window style: a dark card with a header strip, the title with
// its teal underline, the ON/OFF badge and power lamp of the module in
// view, a dim veil over the body while that module is off and, in LIVE, a
// veil with a notice over the POST-only Harmony and Character views.
namespace
{
} // namespace

void EffectsSection::paint (juce::Graphics& g)
{
    if (! windowStyle)
    {
        SectionBase::paint (g);
        return;
    }
    paintWindowCard (g);
}

void EffectsSection::paintWindowCard (juce::Graphics& g)
{
    const int W = getWidth(), H = getHeight();
    const int w = std::max (W - 20, 0), h = std::max (H - 20, 0);
    const int hd = std::min (h, 38), th = std::min (hd, 18);
    // fw and fh are the bounds less 5 px on each side: the card is drawn 5 px in, while w and h
    // are 10 px in.
    const float fw = (float) std::max (W - 10, 0), fh = (float) std::max (H - 10, 0);

    g.setGradientFill ({ juce::Colour (0xff1a222b), 0.0f, 5.0f, juce::Colour (0xff111820), 0.0f, fh + 5.0f, false });
    g.fillRoundedRectangle ({ 5.0f, 5.0f, fw, fh }, 6.0f);
    g.setColour (juce::Colours::black.withAlpha (0.24f));
    g.drawLine (11.0f, fh + 4.5f, fw - 1.0f, fh + 4.5f, 1.0f);
    g.setColour (juce::Colours::white.withAlpha (0.1f));
    g.drawLine (11.0f, 5.75f, fw - 1.0f, 5.75f, 1.0f);
    g.setColour (juce::Colours::white.withAlpha (0.08f));
    g.drawRoundedRectangle ({ 5.5f, 5.5f, std::max (fw - 1.0f, 0.0f), std::max (fh - 1.0f, 0.0f) }, 6.0f, 1.0f);

    const float hs = (float) std::max (hd - 2, 0);
    g.setGradientFill ({ juce::Colour (0xff1d2630), 0.0f, 11.0f, juce::Colour (0xff17202a), 0.0f, hs + 11.0f, false });
    g.fillRoundedRectangle ({ 4.0f, 11.0f, (float) w + 12.0f, hs }, 5.0f);
    g.setColour (juce::Colours::black.withAlpha (0.26f));
    g.drawLine (12.0f, hs + 11.5f, (float) w + 8.0f, hs + 11.5f, 1.0f);
    g.setColour (juce::Colours::white.withAlpha (0.08f));
    g.drawLine (12.0f, hs + 10.5f, (float) w + 8.0f, hs + 10.5f, 0.6f);

    // The title's brightness, its teal underline and the lamp all follow the module switch in
    // view.
    const bool on = isModuleInViewOn();
    const auto titleFont = makeSectionTitleFont();
    g.setFont (titleFont);
    g.setColour (juce::Colour (0xffe8eef2).withAlpha (on ? 0.95f : 0.5f));
    g.drawText (title, juce::Rectangle<int> (10, 12, w, std::max (th - 4, 0)), juce::Justification::centredLeft, true);
    if (on)
    {
        // The underline spans the title's measured width plus 2 px, starting at the title's x of
        // 10.
        const float tx = titleFont.getStringWidthFloat (title);
        g.setColour (ThemeColours::teal.withAlpha (0.54f));
        g.drawLine (10.0f, (float) th + 8.0f, tx + 12.0f, (float) th + 8.0f, 1.5f);
    }
    paintPowerLampAndBadge (g, on);
}

void EffectsSection::paintPowerLampAndBadge (juce::Graphics& g, bool on)
{
    const int w = std::max (getWidth() - 20, 0);
    // The same th as in the layout, rebuilt from the height. Example: a 600 × 200 card puts the
    // badge at x 540 to 580 and the lamp centre at (585, 19).
    const int th = std::min (std::min (std::max (getHeight() - 20, 0), 38), 18);

    g.setFont (makeBadgeFont());
    g.setColour (on ? ThemeColours::teal.withAlpha (0.95f) : juce::Colour (0xff7f8d99).withAlpha (0.75f));
    g.drawText (on ? "ON" : "OFF", juce::Rectangle<int> (w + 10 - 50, 10, 40, th), juce::Justification::centredRight, true);

    const float cx = (float) w + 5.0f, cy = (float) th * 0.5f + 10.0f;
    auto disc = [cx, cy] (float diameter) { return juce::Rectangle<float> (diameter, diameter).withCentre ({ cx, cy }); };
    g.setColour (juce::Colours::white.withAlpha (0.1f));
    g.fillEllipse (disc (10.0f));
    // Off: a dark, sunken 7 px disc inside the faint 10 px ring, then return.
    if (! on)
    {
        g.setGradientFill ({ juce::Colour (0xff242f3a), cx - 0.5f, cy - 0.5f, juce::Colour (0xff0d141c), cx + 3.5f, cy + 3.5f, false });
        g.fillEllipse (disc (7.0f));
        return;
    }
    // On: two radial teal glows of 26 and 13 px, each fading to nothing at its own radius, under a
    // 7 px gem and a highlight dot.
    g.setGradientFill ({ ThemeColours::teal.withAlpha (0.18f), cx, cy, ThemeColours::teal.withAlpha (0.0f), cx + 13.0f, cy, true });
    g.fillEllipse (disc (26.0f));
    g.setGradientFill ({ ThemeColours::teal.withAlpha (0.32f), cx, cy, ThemeColours::teal.withAlpha (0.0f), cx + 6.5f, cy, true });
    g.fillEllipse (disc (13.0f));
    g.setGradientFill ({ juce::Colour (0xff5fc8bd), cx - 0.8f, cy - 1.2f, juce::Colour (0xff008678), cx + 2.45f, cy + 2.45f, false });
    g.fillEllipse (disc (7.0f));
    g.setColour (juce::Colours::white.withAlpha (0.68f));
    g.fillEllipse (cx - 1.3f, cy - 1.8f, 1.6f, 1.6f);
}

void EffectsSection::paintOverChildren (juce::Graphics& g)
{
    if (! windowStyle)
    {
        SectionBase::paintOverChildren (g);
        return;
    }
    // Runs updatePowerState on every overlay paint, so the controls are re-enabled before the
    // veils are drawn.
    updatePowerState();

    const int w = std::max (getWidth() - 20, 0), h = std::max (getHeight() - 20, 0);
    const int hd = std::min (h, 38);
    // The body starts 3 px inside the content edge and below the header, at x 13 and y hd + 13.
    const juce::Rectangle<float> body (13.0f, (float) hd + 13.0f, (float) std::max (w - 6, 0), (float) std::max (h - hd - 6, 0));

    if (! isModuleInViewOn())
    {
        // A faint black wash (alpha 0x12 of 255) marks an off module without hiding its controls.
        g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x12));
        g.fillRoundedRectangle (body, 6.0f);
    }
    const int view = juce::jlimit (0, 3, currentView);
    // When both apply, the live veil is stacked on top of the off wash.
    if (liveMode && (view == harmony || view == character))
        paintLiveVeil (g, body);
}

void EffectsSection::paintLiveVeil (juce::Graphics& g, juce::Rectangle<float> body)
{
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x57));
    g.fillRoundedRectangle (body, 6.0f);

    // The pill is at most 320 × 44 and centred in the body; since the body's x is 13, adding 13 to
    // half the spare width centres it horizontally.
    const float pw = std::min (320.0f, body.getWidth() - 16.0f);
    const juce::Rectangle<float> pill (13.0f + (body.getWidth() - pw) / 2.0f, body.getY() + (body.getHeight() - 44.0f) / 2.0f, pw, 44.0f);
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0xb8));
    g.fillRoundedRectangle (pill, 10.0f);
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x4c));
    g.drawRoundedRectangle (pill, 10.0f, 1.0f);

    const juce::String text = juce::String (juce::jlimit (0, 3, currentView) == harmony ? "HARMONY IS POST-MODE ONLY" : "CHARACTER IS POST-MODE ONLY")
                              + "\nSwitch to POST to use the pitch engine";
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0xeb));
    g.setFont (juce::Font (13.0f, juce::Font::bold));
    // At most two lines, padded 8 px left and right and 4 px top and bottom inside the pill.
    g.drawFittedText (text, pill.toNearestInt().withTrimmedLeft (8).withTrimmedRight (8).withTrimmedTop (4).withTrimmedBottom (4),
                      juce::Justification::centred, 2);
}
