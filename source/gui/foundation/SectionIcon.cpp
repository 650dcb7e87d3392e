// The header glyphs of the section cards, chosen by the section title.

#include "gui/foundation/SectionBase.h"

namespace
{
// Builds a one-triangle path and fills it in whatever colour the caller last set on the Graphics.
void fillTriangle (juce::Graphics& g, juce::Point<float> a, juce::Point<float> b, juce::Point<float> c)
{
    juce::Path p;
    p.addTriangle (a, b, c);
    g.fillPath (p);
}

// Takes a centre and two radii instead of a bounding box, and always strokes with a 1.7 px line.
void strokeCircle (juce::Graphics& g, float cx, float cy, float rx, float ry)
{
    g.drawEllipse (cx - rx, cy - ry, rx * 2.0f, ry * 2.0f, 1.7f);
}

// The outline runs from the top point at 6 % of the height, out to the centre line on the right,
// down to the bottom point at 94 %, and back through the left side. Only the enclosed area is
// filled.
void drawCleanDiamond (juce::Graphics& g, float x, float y, float w, float h, float cx, float cy)
{
    juce::Path p;
    p.startNewSubPath (cx, y + 0.06f * h);
    p.lineTo (cx + 0.12f * w, cy);
    p.lineTo (cx + 0.44f * w, cy);
    p.lineTo (cx + 0.12f * w, cy);
    p.lineTo (cx, y + 0.94f * h);
    p.lineTo (cx - 0.12f * w, cy);
    p.lineTo (cx - 0.44f * w, cy);
    p.lineTo (cx - 0.12f * w, cy);
    p.closeSubPath();
    g.fillPath (p);
}
} // namespace

// Picks the glyph by exact title match, tested in this order. Any title starting with CLEAN gets
// the diamond, and every other title gets a fixed 3.2 px dot at the centre. Shapes scale as
// fractions of the box, but the stroke widths, the bar width and that dot are fixed pixel sizes.
void SectionBase::drawSectionIcon (juce::Graphics& g, juce::Rectangle<float> box, const juce::String& title, juce::Colour colour)
{
    g.setColour (colour);
    const float x = box.getX(), y = box.getY(), w = box.getWidth(), h = box.getHeight();
    const float cx = x + w / 2.0f, cy = y + h / 2.0f;

    if (title == "INPUT" || title == "OUTPUT")
    {
        const bool input = title == "INPUT";
        // INPUT draws the arrow from 0.12 w to 0.54 w with the bar after it at 0.86 w. OUTPUT
        // draws the arrow from 0.34 w to 0.76 w with the bar before it at 0.12 w.
        const float left = input ? 0.12f : 0.34f, tip = input ? 0.54f : 0.76f, bar = input ? 0.86f : 0.12f;
        fillTriangle (g, { x + left * w, cy - 0.3f * h }, { x + tip * w, cy }, { x + left * w, cy + 0.3f * h });
        // The bar is 2.2 px wide, centred on bar * w, and as tall as the triangle (0.6 h).
        g.fillRect (juce::Rectangle<float> (x + bar * w - 1.1f, cy - 0.3f * h, 2.2f, 0.6f * h));
    }
    else if (title == "MIC PRE")
    {
        // A corner radius of half the width (0.19 w) rounds both ends fully, which gives a
        // capsule.
        g.fillRoundedRectangle ({ cx - 0.19f * w, y + 0.14f * h, 0.38f * w, 0.72f * h }, 0.19f * w);
    }
    else if (title == "EQ")
    {
        // All three bars end at 0.86 h, so their heights are 0.52 h, 0.70 h and 0.40 h. Each bar
        // is 0.14 w wide, starting at 0.13 w, 0.43 w and 0.73 w.
        const float tops[] = { 0.34f, 0.16f, 0.46f };
        for (int i = 0; i < 3; ++i)
            g.fillRect (juce::Rectangle<float> (x + (0.13f + 0.3f * (float) i) * w, y + tops[i] * h, 0.14f * w, (0.86f - tops[i]) * h));
    }
    else if (title == "DE-ESSER")
    {
        strokeCircle (g, cx, cy, 0.3f * w, 0.3f * h);
        juce::Path slash;
        slash.startNewSubPath (cx - 0.21f * w, cy + 0.21f * h);
        slash.lineTo (cx + 0.21f * w, cy - 0.21f * h);
        g.strokePath (slash, juce::PathStrokeType (1.7f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }
    else if (title == "DYNAMICS")
    {
        // The two triangles meet tip to tip at the centre and form an hourglass.
        fillTriangle (g, { cx - 0.26f * w, y + 0.14f * h }, { cx + 0.26f * w, y + 0.14f * h }, { cx, cy });
        fillTriangle (g, { cx - 0.26f * w, y + 0.86f * h }, { cx + 0.26f * w, y + 0.86f * h }, { cx, cy });
    }
    else if (title == "TAPE")
    {
        strokeCircle (g, cx, cy, 0.38f * w, 0.38f * h);
        g.fillEllipse (cx - 0.1f * w, cy - 0.1f * h, 0.2f * w, 0.2f * h);
    }
    else if (title.startsWith ("CLEAN"))
    {
        drawCleanDiamond (g, x, y, w, h, cx, cy);
    }
    else
    {
        g.fillEllipse (cx - 1.6f, cy - 1.6f, 3.2f, 3.2f);
    }
}
