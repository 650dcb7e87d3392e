/*
 * Paints the meter strip's raised panel and wires its optional backdrop. paint draws through a
 * cached artwork that paintPanel rebuilds after invalidation. The picture holds the backdrop if
 * installed, the body with its brushed stripes, frame and header strip, then shading, a fine noise
 * texture and the dividers between the child meters. Installing a backdrop painter makes the strip
 * opaque and gives the level bars and headroom panel painters that draw the strip beneath them.
 * Anything that changes the picture must invalidate panelArtwork, as setBackdropPainter,
 * lookAndFeelChanged and resized do.
 */
#include "gui/foundation/CardPainters.h"
#include "gui/header/MeterStrip.h"

namespace
{
using Rect = juce::Rectangle<float>;

// Black at an 8-bit alpha (0..255).
juce::Colour black (int alpha) { return juce::Colours::black.withAlpha ((juce::uint8) alpha); }

// Fills the shape with a vertical gradient running from y0 to y1.
void fillVertical (juce::Graphics& g, juce::Colour top, float y0, juce::Colour bottom, float y1, const juce::Path& shape)
{
    g.setGradientFill (juce::ColourGradient (top, 0.0f, y0, bottom, 0.0f, y1, false));
    g.fillPath (shape);
}
} // namespace

void MeterStrip::paint (juce::Graphics& g)
{
    // paintPanel is the cache's drawing callback; the flag passed says whether a backdrop painter
    // is installed.
    panelArtwork.draw (g, getLocalBounds(), 0, backdropPainter != nullptr, [this] (juce::Graphics& ag) { paintPanel (ag); });
}

void MeterStrip::setBackdropPainter (std::function<void (juce::Graphics&)> painter)
{
    backdropPainter = std::move (painter);
    // The strip claims opacity only when a backdrop fills the area behind the rounded panel.
    setOpaque (backdropPainter != nullptr);
    panelArtwork.invalidate();
    // The bars and the headroom screen lie on the panel: with the panel
    // opaque, it is their backdrop.
    const auto panelUnder = [this] (juce::Component& child) -> std::function<void (juce::Graphics&)> {
        // Without a backdrop, the children get no painter.
        if (backdropPainter == nullptr)
            return nullptr;
        return [this, &child] (juce::Graphics& g) {
            // Shifting by the child's negative position makes the strip's paint land on the
            // child's slice; bars at (10, 126) draw the strip from (10, 126) onward. child is a
            // member, so the captured reference lives as long as the strip.
            g.setOrigin (-child.getPosition());
            paint (g);
        };
    };
    levelBars.setBackdropPainter (panelUnder (levelBars));
    statusPanel.setBackdropPainter (panelUnder (statusPanel));
    repaint();
}

void MeterStrip::lookAndFeelChanged()
{
    panelArtwork.invalidate();
    repaint();
}

void MeterStrip::paintPanel (juce::Graphics& g) const
{
    // The backdrop draws inside its own saved state, so any clip or transform it sets does not
    // leak into the panel.
    if (backdropPainter != nullptr)
    {
        juce::Graphics::ScopedSaveState saved (g);
        backdropPainter (g);
    }
    // The panel is inset 5 px; under 6 px in either direction, the area is filled flat instead.
    const Rect panel (5.0f, 5.0f, (float) juce::jmax (0, getWidth() - 10), (float) juce::jmax (0, getHeight() - 10));
    if (panel.getWidth() < 6.0f || panel.getHeight() < 6.0f)
    {
        g.fillAll (juce::Colour (0xffe2e4e6));
        return;
    }
    paintPanelBody (g, panel);
    paintPanelShading (g, panel);
    paintDividers (g, panel);
}

void MeterStrip::paintPanelBody (juce::Graphics& g, Rect p) const
{
    g.setColour (black (14));
    // Two larger, offset rounded fills beneath the body form a soft drop shadow.
    g.fillRoundedRectangle (p.getX() - 0.5f, p.getY() + 0.6f, p.getWidth() + 4.0f, p.getHeight() + 4.0f, 17.0f);
    g.setColour (black (23));
    g.fillRoundedRectangle (p.getX() - 0.2f, p.getY() + 0.6f, p.getWidth() + 2.4f, p.getHeight() + 2.4f, 16.2f);
    juce::Path body;
    body.addRoundedRectangle (p, 15.0f);
    fillVertical (g, juce::Colour (0xffeceef0), p.getY(), juce::Colour (0xffd8dcde), p.getBottom(), body);

    {
        juce::Graphics::ScopedSaveState saved (g);
        g.reduceClipRegion (body);
        // One 1 px stripe every 2 px down the body, shaded by (seed + 13n) mod 5: values 0 and 1
        // are light, 2..4 dark. With seed 7, n = 0 gives 2 (dark) and n = 1 gives 0 (light).
        for (int n = 0; p.getY() + 2.0f * (float) n < p.getBottom(); ++n)
        {
            const auto c = (brushSeed + 13 * n) % 5;
            g.setColour (c <= 1 ? juce::Colours::white.withAlpha (0.025f + 0.008f * (float) c)
                                : juce::Colours::black.withAlpha (0.012f + 0.004f * (float) (c - 2)));
            g.fillRect (Rect (p.getX(), p.getY() + 2.0f * (float) n, p.getWidth(), 1.0f));
        }
    }
    drawInsetFrame (g, p, 15.0f);
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 66));
    // A white highlight along the top edge, inset 15 px to clear the corners.
    g.drawLine (p.getX() + 15.0f, p.getY() + 0.5f, p.getRight() - 15.0f, p.getY() + 0.5f, 1.2f);
    drawHeaderStrip (g, p, 15.0f);
}

void MeterStrip::paintPanelShading (juce::Graphics& g, Rect p) const
{
    juce::Path body;
    body.addRoundedRectangle (p, 15.0f);
    {
        juce::Graphics::ScopedSaveState saved (g);
        g.reduceClipRegion (body);
        // Clipped to the body: an overall light-to-dark wash, a darker bottom 15%, an inner
        // outline, a 12 px top shadow, 8 px shadows down both sides and a final 6 px bottom shade.
        fillVertical (g, juce::Colours::white.withAlpha ((juce::uint8) 11), p.getY(), black (15), p.getBottom(), body);
        fillVertical (g, juce::Colours::transparentBlack, p.getBottom() - 0.15f * p.getHeight(), black (19), p.getBottom(), body);
        g.setColour (black (26));
        g.drawRoundedRectangle (p.getX() + 0.5f, p.getY() + 0.5f, p.getWidth() - 1.0f, p.getHeight() - 1.0f, 14.5f, 1.0f);
        g.setGradientFill (juce::ColourGradient (black (31), 0.0f, p.getY(), juce::Colours::transparentBlack, 0.0f, p.getY() + 12.0f, false));
        g.fillRect (Rect (p.getX(), p.getY(), p.getWidth(), 12.0f));
        // The side shadows start 9.75 px below the top and end 14.25 px above the bottom, never
        // with negative height.
        const auto sideH = juce::jmax (0.0f, juce::jmax (0.0f, p.getHeight() - 9.75f) - 14.25f);
        g.setGradientFill (juce::ColourGradient (black (18), p.getX(), 0.0f, juce::Colours::transparentBlack, p.getX() + 8.0f, 0.0f, false));
        g.fillRoundedRectangle (p.getX(), p.getY() + 9.75f, 8.0f, sideH, 4.0f);
        g.setGradientFill (juce::ColourGradient (juce::Colours::transparentBlack, p.getRight() - 8.0f, 0.0f, black (18), p.getRight(), 0.0f, false));
        g.fillRoundedRectangle (p.getRight() - 8.0f, p.getY() + 9.75f, 8.0f, sideH, 4.0f);
        fillVertical (g, juce::Colours::transparentBlack, p.getBottom() - 6.0f, black (23), p.getBottom(), body);
    }
    juce::Graphics::ScopedSaveState saved (g);
    g.reduceClipRegion (body);
    // A running multiplicative hash over 4 px cells, always started from the same constant and
    // walked in the same order, so a given size gets the same pattern on every redraw. Each cell
    // gets a faint white or black square, split at half the hash range.
    juce::uint32 h = 0x811c9dc5u;
    const auto x0 = (int) p.getX(), y0 = (int) p.getY(), x1 = (int) p.getRight(), y1 = (int) p.getBottom();
    for (int y = y0; y < y1; y += 4)
        for (int x = x0; x < x1; x += 4)
        {
            h = (h ^ ((juce::uint32) y * 340573321u - (juce::uint32) x * 1640531535u)) * 0x01000193u;
            const auto v = (float) (h % 65536u) / 65535.0f;
            g.setColour (v > 0.5f ? juce::Colours::white.withAlpha ((juce::uint8) 4) : black (3));
            g.fillRect (x, y, 4, 4);
        }
}

void MeterStrip::paintDividers (juce::Graphics& g, Rect p) const
{
    auto divider = [&g, p] (float y)
    {
        g.setColour (juce::Colours::black.withAlpha (0.08f));
        g.drawLine (p.getX() + 10.0f, y, p.getRight() - 10.0f, y, 1.0f);
        g.setColour (juce::Colours::white.withAlpha (0.048f));
        g.drawLine (p.getX() + 10.0f, y + 1.0f, p.getRight() - 10.0f, y + 1.0f, 1.0f);
    };
    auto sized = [] (const juce::Component& c) { return c.getWidth() > 0 && c.getHeight() > 0; };
    // Each divider sits midway between one child's bottom and the next one's top, drawn only when
    // both have a size; a status bottom of 116 and a bars top of 124 give y = 120.
    if (sized (statusPanel) && sized (levelBars))
        divider ((float) (statusPanel.getBottom() + levelBars.getY()) / 2.0f);
    if (sized (levelBars) && sized (readouts))
        divider ((float) (levelBars.getBottom() + readouts.getY()) / 2.0f);
}
