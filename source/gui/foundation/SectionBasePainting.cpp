// How a section card draws itself: the card, header plate, icon, title,
// power lamp and body well under the controls; the bypass veil and the
// ON/OFF badge over them.

#include "gui/foundation/SectionBase.h"

#include "gui/foundation/CardPainters.h"
#include "gui/foundation/ThemeColours.h"
#include "gui/foundation/UiFonts.h"

#include <algorithm>
#include <cmath>

namespace
{

// Two overloads so that byte alphas (0 to 255) and float alphas (0 to 1) are both written as at().
juce::Colour at (juce::Colour c, juce::uint8 alpha) { return c.withAlpha (alpha); }
juce::Colour at (juce::Colour c, float alpha) { return c.withAlpha (alpha); }

// A radial glow; a zero radius paints nothing, so it is skipped.
void fillRadial (juce::Graphics& g, juce::Point<float> centre, float radius, juce::Colour inner, juce::Colour outer)
{
    if (radius <= 0.0f)
        return;
    // The gradient runs from the centre to a point one radius to the right, and radial fill makes
    // it circular.
    g.setGradientFill ({ inner, centre, outer, centre.translated (radius, 0.0f), true });
    g.fillEllipse (centre.x - radius, centre.y - radius, radius * 2.0f, radius * 2.0f);
}

} // namespace

void SectionBase::paint (juce::Graphics& g)
{
    // Applies the parameter to the children before drawing, so a bypass change shows without any
    // other listener.
    updatePowerState();
    // A paint for one child's corner leaves the lamp and the badge as they
    // were: only a paint of the whole card shows the on-state everywhere.
    if (g.getClipBounds().expanded (1).contains (getLocalBounds()))
        drawnPowerOn = isSectionOn();
    const auto geo = geometry();
    // Bit 0 is the lit lamp and bit 1 is hover, so lit and hovered gives 3. Either change makes a
    // new key for the cached artwork.
    const auto key = (juce::uint64) (isPowerLit() ? 1 : 0) | (juce::uint64) (powerHover ? 2 : 0);
    artwork.draw (g, getLocalBounds(), key, backdropPainter != nullptr, [this, &geo] (juce::Graphics& ag) { paintArtwork (ag, geo); });
}

void SectionBase::paintArtwork (juce::Graphics& g, const Geometry& geo) const
{
    // The backdrop draws first, under its own saved state, so any clip, transform or colour it
    // sets doesn't reach the card drawing that follows.
    if (backdropPainter != nullptr)
    {
        juce::Graphics::ScopedSaveState saved (g);
        backdropPainter (g);
    }
    // The order sets the layering: body, then the header plate over it, then the lamp over the
    // plate, then the well.
    paintCardBody (g, geo);
    paintHeader (g, geo);
    paintPowerLamp (g, geo);
    paintBodyWell (g, geo);
}

void SectionBase::paintCardBody (juce::Graphics& g, const Geometry& geo) const
{
    // The card is inset 5 px on every side and clamped at zero. The 200 x 150 card gives {5, 5,
    // 190, 140}.
    const juce::Rectangle<float> card (5.0f, 5.0f, (float) std::max (geo.w - 10, 0), (float) std::max (geo.h - 10, 0));
    drawSoftShadow (g, card, 12.0f);
    fillVertical (g, card, 12.0f, juce::Colour (0xffeceef0), juce::Colour (0xffd8dcde));
    paintCardTexture (g, card);
    drawInsetFrame (g, card, 12.0f);
    g.setColour (at (juce::Colours::white, (juce::uint8) 0x42));
    // The highlight runs from x 17 to 12 px short of the right edge, which keeps it clear of the
    // 12 px corners.
    g.drawLine (17.0f, 5.5f, card.getRight() - 12.0f, 5.5f, 1.2f);
    drawHeaderStrip (g, card, 12.0f);
}

void SectionBase::paintCardTexture (juce::Graphics& g, juce::Rectangle<float> card) const
{
    // Cards 10 px wide or less have no texture.
    if (card.getWidth() <= 0.0f)
        return;

    juce::Graphics::ScopedSaveState saved (g);
    clipToRounded (g, card, 12.0f);
    // One 1-px line every 3 px, shaded by seed and row. With seed 0, y 5 gives m 0 (white 0.014),
    // y 8 gives m 3 (black 0.010) and y 11 gives m 4 (black 0.013).
    for (float y = 5.0f; y < card.getBottom(); y += 3.0f)
    {
        const auto m = (textureSeed + 13u * (unsigned int) std::floor ((y - 5.0f) / 2.0f)) % 5u;
        g.setColour (m < 2 ? at (juce::Colours::white, 0.014f + 0.004f * (float) m) : at (juce::Colours::black, 0.007f + 0.003f * (float) (m - 2)));
        g.fillRect (juce::Rectangle<float> (5.0f, std::trunc (y), card.getWidth(), 1.0f));
    }
}

void SectionBase::paintHeader (juce::Graphics& g, const Geometry& geo) const
{
    const auto iw = (float) geo.inner.getWidth();
    // The plate spans x 4 to inner width + 16. For cards at least 20 wide this is one pixel past
    // the card's sides at 5 and inner width + 15.
    const juce::Rectangle<float> plate (4.0f, 11.0f, iw + 12.0f, (float) std::max (geo.hh - 2, 0));
    fillVertical (g, plate, 8.0f, juce::Colour (0xffedeff1), juce::Colour (0xffc3c7cb));
    drawInsetFrame (g, plate, 8.0f);

    // A dark line with a light line one pixel below forms a groove under the plate.
    g.setColour (at (juce::Colours::black, (juce::uint8) 0x1a));
    g.drawLine (12.0f, plate.getBottom() - 0.5f, iw + 8.0f, plate.getBottom() - 0.5f, 0.8f);
    g.setColour (at (juce::Colours::white, (juce::uint8) 0x29));
    g.drawLine (12.0f, plate.getBottom() + 0.5f, iw + 8.0f, plate.getBottom() + 0.5f, 0.5f);

    const auto row = (float) geo.titleRow;
    g.setFont (makeSectionTitleFont());
    drawSectionIcon (g, { 10.0f, row * 0.5f + 3.5f, 13.0f, 13.0f }, title, at (ThemeColours::ink, (juce::uint8) 199));

    const auto titleW = std::max (iw - 19.0f, 0.0f);
    const auto titleH = std::max (row - 4.0f, 0.0f);
    const auto titleFlags = juce::Justification::centredLeft;
    // A white copy half a pixel down and right, drawn before the ink title, gives an embossed
    // edge.
    g.setColour (at (juce::Colours::white, (juce::uint8) 0x2e));
    g.drawText (title, juce::Rectangle<float> (29.5f, 12.5f, titleW, titleH), titleFlags, true);
    g.setColour (at (ThemeColours::ink, (juce::uint8) 0xf0));
    g.drawText (title, juce::Rectangle<float> (29.0f, 12.0f, titleW, titleH), titleFlags, true);
}

void SectionBase::paintPowerLamp (juce::Graphics& g, const Geometry& geo) const
{
    // For inner width 180 and titleRow 18 the centre is (182, 19), the centre of the power hit
    // square.
    const juce::Point<float> c ((float) geo.inner.getWidth() + 2.0f, (float) geo.titleRow * 0.5f + 10.0f);

    // A dark 10 px socket drawn in every state.
    g.setColour (at (juce::Colours::black, (juce::uint8) 0x40));
    g.fillEllipse (c.x - 5.0f, c.y - 5.0f, 10.0f, 10.0f);

    if (powerHover)
        fillRadial (g, c, 9.0f, at (ThemeColours::orange, 0.13f), at (ThemeColours::orange, 0.0f));

    // Lit: a wide faint halo, a tighter brighter one, and a 7 px bulb lit from its upper left,
    // with a small white highlight.
    if (isPowerLit())
    {
        fillRadial (g, c, 10.0f, at (ThemeColours::orange, 0.075f), juce::Colours::transparentBlack);
        fillRadial (g, c, 5.0f, at (ThemeColours::orange.brighter (0.3f), 0.3f), at (ThemeColours::orange, 0.0f));
        g.setGradientFill ({ ThemeColours::orange.brighter (0.4f), c.x - 1.4f, c.y - 1.4f, ThemeColours::orange.darker (0.1f), c.x + 1.4f, c.y + 1.4f, true });
        g.fillEllipse (c.x - 3.5f, c.y - 3.5f, 7.0f, 7.0f);
        g.setColour (at (juce::Colours::white, 0.5f));
        g.fillEllipse (c.x - 1.5f, c.y - 2.2f, 1.8f, 1.8f);
    }
    else
    {
        // Unlit: a dark 7 px disc with a faint white rim.
        g.setColour (at (juce::Colours::black, 0.35f));
        g.fillEllipse (c.x - 3.5f, c.y - 3.5f, 7.0f, 7.0f);
        g.setColour (at (juce::Colours::white, 0.08f));
        g.drawEllipse (c.x - 3.5f, c.y - 3.5f, 7.0f, 7.0f, 0.8f);
    }
}

void SectionBase::paintBodyWell (juce::Graphics& g, const Geometry& geo) const
{
    // For the 200 x 150 card the well is {13, 51, 174, 86}: 3 px below the header and 3 px in from
    // each side of the inner area.
    const juce::Rectangle<float> well (13.0f, (float) (10 + geo.hh + 3),
                                       (float) std::max (geo.inner.getWidth() - 6, 0),
                                       (float) std::max (geo.inner.getHeight() - geo.hh - 6, 0));
    // Wells 10 px or smaller in either direction are not drawn.
    if (well.getWidth() <= 10.0f || well.getHeight() <= 10.0f)
        return;

    g.setColour (at (juce::Colours::black, 0.065f));
    // A faint shadow half a pixel larger than the well on every side.
    g.fillRoundedRectangle ({ 12.5f, well.getY() - 0.5f, well.getWidth() + 1.0f, well.getHeight() + 1.0f }, 8.5f);
    fillVertical (g, well, 8.0f, juce::Colour (0xffe4e6e8), juce::Colour (0xffdcdee0));
    {
        juce::Graphics::ScopedSaveState saved (g);
        clipToRounded (g, well, 8.0f);
        for (float y = well.getY(); y < well.getBottom(); y += 3.0f)
        {
            // The offset 127 and stride 7 keep the well's pattern different from the card's for
            // the same seed. Its alphas are only 3 and 1 out of 255.
            const auto m = (textureSeed + 127u + 7u * (unsigned int) std::floor ((y - well.getY()) / 2.0f)) % 5u;
            g.setColour (m < 2 ? at (juce::Colours::white, (juce::uint8) 0x03) : at (juce::Colours::black, (juce::uint8) 0x01));
            g.fillRect (juce::Rectangle<float> (13.0f, std::trunc (y), well.getWidth(), 1.0f));
        }
        // A 6 px shade under the top edge and a 6 px highlight over the bottom edge make the well
        // look recessed.
        g.setGradientFill ({ at (juce::Colours::black, (juce::uint8) 0x0b), 13.0f, well.getY(),
                             juce::Colours::transparentBlack, 13.0f, well.getY() + 6.0f, false });
        g.fillRect (juce::Rectangle<float> (13.0f, well.getY(), well.getWidth(), 6.0f));
        g.setGradientFill ({ juce::Colours::transparentBlack, 13.0f, well.getBottom() - 6.0f,
                             at (juce::Colours::white, (juce::uint8) 0x0e), 13.0f, well.getBottom(), false });
        g.fillRect (juce::Rectangle<float> (13.0f, well.getBottom() - 6.0f, well.getWidth(), 6.0f));
    }
    drawInsetFrame (g, well, 8.0f);
}

void SectionBase::paintOverChildren (juce::Graphics& g)
{
    // Paints over the children can happen without paint(), so the children's state is synced here
    // too.
    updatePowerState();
    const auto geo = geometry();

    // The veil covers only the body below the header, and only for a card with a parameter that is
    // off.
    if (powerParam != nullptr && ! isPowerLit())
    {
        g.setColour (juce::Colour (0xffe2e4e6).withAlpha ((juce::uint8) 0x1f));
        g.fillRoundedRectangle ({ 10.0f, (float) (10 + geo.hh), (float) geo.inner.getWidth(),
                                  (float) (geo.inner.getHeight() - geo.hh) }, 12.0f);
    }

    // Cards without a parameter never show the ON/OFF badge.
    if (powerParam != nullptr)
        paintBadge (g, geo);
}

void SectionBase::paintBadge (juce::Graphics& g, const Geometry& geo) const
{
    // The badge's right edge lands at inner width - 6, one pixel short of the power hit square at
    // inner width - 5.
    const float bx = (float) geo.inner.getWidth() - 36.0f;
    const float by = (float) geo.titleRow * 0.5f + 3.0f;
    const juce::Rectangle<float> badge (bx, by, 30.0f, 14.0f);
    const bool on = isPowerLit();

    if (on)
    {
        // Four halos drawn from the largest (5.6 px out, alpha 0.18) to the smallest (1.4 px,
        // 0.045). Each one covers the middle of the last, so their alphas add up near the badge.
        for (int n = 4; n >= 1; --n)
        {
            const auto grow = 1.4f * (float) n;
            g.setColour (at (ThemeColours::orange, 0.045f * (float) n));
            g.fillRoundedRectangle ({ bx - grow, by - grow, 30.0f + 2.0f * grow, 14.0f + 2.0f * grow }, 7.0f + grow);
        }
        g.setColour (at (ThemeColours::orange, (juce::uint8) 0xe6));
        g.fillRoundedRectangle (badge, 7.0f);
        g.setColour (at (juce::Colours::white, (juce::uint8) 0x40));
        g.drawRoundedRectangle ({ bx + 1.0f, by + 1.0f, 28.0f, 12.0f }, 6.0f, 0.8f);
        // Each branch ends by setting the text colour that drawText uses below.
        g.setColour (at (ThemeColours::ink, (juce::uint8) 0xeb));
    }
    else
    {
        g.setColour (at (juce::Colours::black, (juce::uint8) 0x38));
        g.fillRoundedRectangle (badge, 7.0f);
        g.setColour (at (juce::Colours::black, (juce::uint8) 0x1a));
        g.drawRoundedRectangle (badge, 7.0f, 0.8f);
        g.setColour (at (juce::Colours::white, (juce::uint8) 0x9e));
    }

    g.setFont (makeBadgeFont());
    // The rounded integer box matches the badge's 30 x 14, so the centred text sits on the badge.
    g.drawText (on ? "ON" : "OFF", juce::Rectangle<int> (juce::roundToInt (bx), juce::roundToInt (by), 30, 14),
                juce::Justification::centred, true);
}
