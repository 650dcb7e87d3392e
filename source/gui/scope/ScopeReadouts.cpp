/*
 * Sizes, places and paints floating read-out cards, and paints a vertical gain-reduction bar. The
 * ReadoutCard constructor measures its title and subtitle, adds fixed padding and places the card
 * beside the anchor through placeCard; the two draw methods then paint only from the stored
 * rectangle, strings and fade. Every alpha in the card is scaled by fade. drawReadoutCard builds a
 * card and paints both parts at once, while drawGainReductionBar stands alone: trough, ticks,
 * level fill, peak line, then a clipped gloss.
 */
#include "gui/scope/ScopeReadouts.h"

#include "gui/foundation/ThemeColours.h"
#include "gui/foundation/UiFonts.h"
#include "gui/scope/ScopeColours.h"
#include "gui/scope/ScopeText.h"

#include <cmath>

using scopecolour::withAlphaFraction;

namespace
{
struct CardLayout
{
    float left, top, width, height;
};

// Prefers 14 px right of the anchor and flips to 14 px left when the card would come within 4 px
// of the plot's right edge. Example: plot 0..400, anchor.x 380, cw 100 gives 494 > 396, so left =
// 266. The card's top goes 12 px above the anchor. Both are then clamped to a 4 px margin; the
// jmin comes last, so for a card wider than the plot less 8 px the right margin wins.
CardLayout placeCard (juce::Rectangle<int> plot, juce::Point<float> anchor, float cw, float ch)
{
    auto left = anchor.x + 14.0f;
    if (anchor.x + 14.0f + cw > (float) plot.getRight() - 4.0f)
        left = anchor.x - cw - 14.0f;
    left = juce::jmin (juce::jmax (left, (float) plot.getX() + 4.0f), (float) plot.getRight() - cw - 4.0f);
    auto top = anchor.y - ch - 12.0f;
    top = juce::jmin (juce::jmax (top, (float) plot.getY() + 4.0f), (float) plot.getBottom() - ch - 4.0f);
    return { left, top, cw, ch };
}
} // namespace

ReadoutCard::ReadoutCard (juce::Rectangle<int> plot, juce::Point<float> anchor, const juce::String& titleIn,
                          const juce::String& subtitleIn, float fadeIn)
    : titleFont (makeMonoFont (18.0f, true)), subtitleFont (makeMonoFont (12.5f, false)), title (titleIn), subtitle (subtitleIn), fade (fadeIn)
{
    // Returning here leaves card as the default empty rectangle, so isEmpty() is true and both
    // draw methods paint nothing.
    if (title.isEmpty() || fade < 0.02f || plot.isEmpty())
        return;

    const auto gT = titleFont.getHeight();
    const auto hasSubtitle = subtitle.isNotEmpty();
    const auto gS = hasSubtitle ? subtitleFont.getHeight() : 0.0f;
    const auto sw = hasSubtitle ? measureTextWidth (subtitleFont, subtitle) : 0.0f;
    const auto gap = hasSubtitle ? 3.0f : 0.0f;
    const auto tw = measureTextWidth (titleFont, title);

    // The 24 px is the 12 px inset on each side that drawBody and drawSubtitle use, and the 16 px
    // is 8 px above and below. If the font heights were 18 and 12.5, ch would be ceil (18 + 12.5 +
    // 3 + 16) = 50.
    const auto cw = std::ceil (juce::jmax (tw, sw) + 24.0f);
    const auto ch = std::ceil (gT + gS + gap + 16.0f);
    const auto placed = placeCard (plot, anchor, cw, ch);
    card = { placed.left, placed.top, placed.width, placed.height };
}

// The inner height (card height less 16, never negative) caps the font's height, so a card with no
// subtitle gives its whole inner height to the title.
float ReadoutCard::titleHeight() const noexcept { return juce::jmin (juce::jmax (card.getHeight() - 16.0f, 0.0f), titleFont.getHeight()); }

// Its shadow reaches a pixel to the left and two and a half below.
juce::Rectangle<int> ReadoutCard::bodyArea() const
{
    // After taking the smallest integer rectangle that holds the shadow, it grows by one more
    // pixel on every side, so partly covered edge pixels fall inside.
    return juce::Rectangle<float> (card.getX() - 1.0f, card.getY(), card.getWidth() + 2.0f, card.getHeight() + 2.5f)
        .getSmallestIntegerContainer()
        .expanded (1);
}

bool ReadoutCard::operator== (const ReadoutCard& other) const noexcept
{
    // The subtitle is left out because drawBody never paints it; its width still counts through
    // card, whose size depends on it. The fonts are fixed by the constructor.
    return card == other.card && title == other.title && fade == other.fade;
}

void ReadoutCard::drawBody (juce::Graphics& g, juce::Colour accent) const
{
    if (isEmpty())
        return;
    // The shadow is offset 1 px left and 0.5 px down and is 2 px larger, so it shows on the left,
    // right and bottom.
    const auto cw = card.getWidth(), ch = card.getHeight(), c = fade;
    g.setColour (withAlphaFraction (juce::Colours::black, 0.35f * c));
    g.fillRoundedRectangle (card.getX() - 1.0f, card.getY() + 0.5f, cw + 2.0f, ch + 2.0f, 8.0f);

    g.setGradientFill (juce::ColourGradient (withAlphaFraction (juce::Colour (0xff282a2c), 0.97f * c), 0.0f, card.getY(),
                                             withAlphaFraction (ThemeColours::nearBlack, 0.97f * c), 0.0f, card.getY() + ch, false));
    g.fillRoundedRectangle (card, 7.0f);

    g.setColour (withAlphaFraction (accent, 0.55f * c));
    // The outline is inset by half a pixel, so its 1 px stroke falls on whole pixel rows and
    // columns inside the card.
    g.drawRoundedRectangle (card.getX() + 0.5f, card.getY() + 0.5f, cw - 1.0f, ch - 1.0f, 7.0f, 1.0f);
    g.setColour (withAlphaFraction (juce::Colours::white, 0.06f * c));
    g.drawLine (card.getX() + 7.0f, card.getY() + 1.0f, card.getX() + cw - 7.0f, card.getY() + 1.0f, 1.0f);

    g.setColour (withAlphaFraction (juce::Colours::white, 0.96f * c));
    g.setFont (titleFont);
    g.drawText (title, juce::Rectangle<float> (card.getX() + 12.0f, card.getY() + 8.0f, juce::jmax (cw - 24.0f, 0.0f), titleHeight()),
                juce::Justification::centredLeft, true);
}

void ReadoutCard::drawSubtitle (juce::Graphics& g, juce::Colour accent) const
{
    if (isEmpty() || subtitle.isEmpty())
        return;
    // room is what remains of the inner height below the title line. For a card built with a
    // subtitle, this is the 3 px gap plus the subtitle font's height, so the gap and the text both
    // fit exactly.
    const auto above = titleHeight();
    const auto room = juce::jmax (card.getHeight() - 16.0f, 0.0f) - above;
    const auto g3 = juce::jmin (room, 3.0f);
    g.setColour (withAlphaFraction (accent.brighter (0.25f), 0.9f * fade));
    g.setFont (subtitleFont);
    g.drawText (subtitle,
                juce::Rectangle<float> (card.getX() + 12.0f, card.getY() + 8.0f + above + g3, juce::jmax (card.getWidth() - 24.0f, 0.0f),
                                        juce::jmin (room - g3, subtitleFont.getHeight())),
                juce::Justification::centredLeft, true);
}

// Nothing is cached, so callers that keep a picture of the body build a ReadoutCard and call its
// two draw methods themselves.
void drawReadoutCard (juce::Graphics& g, juce::Rectangle<int> plot, juce::Point<float> anchor, const juce::String& title,
                      const juce::String& subtitle, juce::Colour accent, float fade)
{
    const ReadoutCard card (plot, anchor, title, subtitle, fade);
    card.drawBody (g, accent);
    card.drawSubtitle (g, accent);
}

void drawGainReductionBar (juce::Graphics& g, juce::Rectangle<float> r, float level, float peak, juce::Colour colour,
                           float alpha)
{
    if (r.getWidth() <= 0.0f || r.getHeight() <= 0.0f)
        return;
    // Shrinking by 1 px can make a tiny rectangle negative, so both sides are clamped to zero
    // before drawing.
    r = r.reduced (1.0f);
    r.setSize (juce::jmax (0.0f, r.getWidth()), juce::jmax (0.0f, r.getHeight()));
    const auto b = alpha;

    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff0b0c0e), 0.0f, r.getY(), juce::Colour (0xff191b1d), 0.0f,
                                             r.getBottom(), false));
    g.fillRoundedRectangle (r, 3.0f);
    g.setColour (withAlphaFraction (juce::Colours::black, 0.35f * b));
    g.drawRoundedRectangle (r, 3.0f, 1.0f);
    g.setColour (withAlphaFraction (juce::Colours::white, 0.08f * b));
    g.drawLine (r.getX() + 1.5f, r.getY() + 1.0f, r.getRight() - 1.5f, r.getY() + 1.0f, 1.0f);

    const juce::Rectangle<float> i (r.getX() + 2.0f, r.getY() + 2.0f, juce::jmax (r.getWidth() - 4.0f, 0.0f),
                                    juce::jmax (r.getHeight() - 4.0f, 0.0f));
    if (i.getWidth() <= 0.0f || i.getHeight() <= 0.0f)
        return;

    g.setColour (withAlphaFraction (ThemeColours::offWhite, 0.18f * b));
    for (auto db : { 0.0f, 6.0f, 12.0f, 18.0f })
    {
        // Ticks stand at db / 24 of the inner height above its bottom. Example: with a height of
        // 96, the 18 dB tick is 72 px up and the 0 dB tick sits on the bottom.
        const auto yd = i.getBottom() - db / 24.0f * i.getHeight();
        g.drawLine (i.getX() + 1.0f, yd, i.getX() + 4.0f, yd, 1.0f);
    }

    // The level is clamped to 0..1. Below 0.001 no fill is drawn. Example: v 0.5 with a height of
    // 96 puts the fill's top 48 px above the bottom.
    const auto v = juce::jlimit (0.0f, 1.0f, level);
    if (v > 0.001f)
    {
        const auto top = i.getY() + (1.0f - v) * i.getHeight();
        const auto height = i.getBottom() - top;
        g.setGradientFill (juce::ColourGradient (withAlphaFraction (colour.brighter (0.1f), 0.95f * b), 0.0f, top,
                                                 withAlphaFraction (colour.darker (0.35f), 0.85f * b), 0.0f, i.getBottom(), false));
        g.fillRoundedRectangle (i.getX(), top, i.getWidth(), height, 3.0f);
        g.setColour (withAlphaFraction (colour, 0.2f * b));
        g.drawRoundedRectangle (i.getX() - 0.5f, top - 0.5f, i.getWidth() + 1.0f, height + 1.0f, 3.0f, 1.0f);
    }

    if (peak > 0.01f)
    {
        // The peak is clamped the same way, but it is tested against 0.01 before clamping, so
        // values at or below that threshold draw no line.
        const auto yk = i.getBottom() - i.getHeight() * juce::jlimit (0.0f, 1.0f, peak);
        g.setColour (withAlphaFraction (colour, 0.85f * b));
        g.drawLine (i.getX() + 1.5f, yk, i.getX() + i.getWidth() - 1.5f, yk, 1.4f);
    }

    // The saved state restores the clip when the function returns, so the rounded clip for the
    // gloss does not leak into the caller's later drawing.
    juce::Graphics::ScopedSaveState save (g);
    juce::Path clip;
    clip.addRoundedRectangle (r, 3.0f);
    g.reduceClipRegion (clip);
    // The white gloss fades from 10 % of alpha at the left edge to nothing at 45 % of the width,
    // and only the left 35 % is filled.
    g.setGradientFill (juce::ColourGradient (withAlphaFraction (juce::Colours::white, 0.1f * b), r.getX(), 0.0f,
                                             juce::Colours::white.withAlpha (0.0f), r.getX() + 0.45f * r.getWidth(), 0.0f, false));
    g.fillRect (r.getX(), r.getY(), juce::jmax (0.35f * r.getWidth(), 0.0f), r.getHeight());
    g.setColour (withAlphaFraction (juce::Colours::black, 0.2f * b));
    g.drawRoundedRectangle (r.getX() + 0.6f, r.getY() + 0.6f, juce::jmax (r.getWidth() - 1.2f, 0.0f),
                            juce::jmax (r.getHeight() - 1.2f, 0.0f), 2.6f, 1.0f);
}
