#include "gui/scope/ScopeLayerDrawing.h"

#include "gui/foundation/UiFonts.h"
#include "gui/scope/ScopeColours.h"

#include <cmath>

using scopecolour::withAlphaFraction;

namespace scopelayerdraw
{
void dashedHorizontal (juce::Graphics& g, float x0, float x1, float y, float dash, float period, float thickness)
{
    for (auto x = x0; x < x1; x += period)
        g.drawLine (x, y, juce::jmin (x + dash, x1), y, thickness);
}

void dashedVertical (juce::Graphics& g, float x, float y0, float y1, float dash, float period, float thickness)
{
    for (auto y = y0; y < y1; y += period)
        g.drawLine (x, y, x, juce::jmin (y + dash, y1), thickness);
}

void drawStatusChip (juce::Graphics& g, juce::Rectangle<int> plot, const juce::String& text, float wantedX, float wantedY, float alpha)
{
    if (text.isEmpty())
        return;
    const auto font = makeUiFont (11.0f, juce::Font::bold);
    const auto x = (float) plot.getX(), y = (float) plot.getY(), w = (float) plot.getWidth();
    const auto right = x + w, bottom = (float) plot.getBottom();

    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, text, 0.0f, 0.0f);
    const auto b = std::ceil (glyphs.getBoundingBox (0, -1, true).getWidth() + 12.0f);
    const auto cw = b <= 55.0f ? 56.0f : juce::jmin (w - 12.0f, b);
    const auto cy = juce::jmin (juce::jmax (wantedY, y + 6.0f), bottom - 23.0f);
    const auto cx = juce::jmin (juce::jmax (wantedX, x + 6.0f), right - cw - 6.0f);

    g.setColour (withAlphaFraction (juce::Colours::black, 0.22f * alpha));
    g.fillRoundedRectangle ({ cx, cy, cw, 17.0f }, 6.0f);
    g.setColour (withAlphaFraction (juce::Colour (0xff282a2c), 0.1f * alpha));
    g.drawRoundedRectangle ({ cx + 0.5f, cy + 0.5f, cw - 1.0f, 16.0f }, 6.0f, 1.0f);
    g.setColour (withAlphaFraction (juce::Colour (0xff808285), 0.95f * alpha));
    g.setFont (font);
    g.drawText (text, juce::Rectangle<float> (cx + 6.0f, cy, juce::jmax (cw - 12.0f, 0.0f), 17.0f), juce::Justification::centredLeft, true);
}

void strokeGlowPath (juce::Graphics& g, const juce::Path& path, juce::Colour core, float coreWidth, juce::Colour glow, float glowWidth,
                     float alpha)
{
    const juce::PathStrokeType::JointStyle joint = juce::PathStrokeType::curved;
    if (alpha * 0.12f > 0.0005f)
    {
        g.setColour (withAlphaFraction (glow, alpha * 0.12f));
        g.strokePath (path, juce::PathStrokeType (glowWidth, joint, juce::PathStrokeType::rounded));
    }
    if (alpha * 0.7f > 0.0005f)
    {
        g.setColour (withAlphaFraction (core, alpha * 0.7f));
        g.strokePath (path, juce::PathStrokeType (coreWidth, joint, juce::PathStrokeType::rounded));
    }
}

void drawGlowLine (juce::Graphics& g, juce::Line<float> line, juce::Colour core, float coreWidth, juce::Colour glow, float glowWidth,
                   float alpha)
{
    if (alpha * 0.12f > 0.0005f)
    {
        g.setColour (withAlphaFraction (glow, alpha * 0.12f));
        g.drawLine (line, glowWidth);
    }
    if (alpha * 0.7f > 0.0005f)
    {
        g.setColour (withAlphaFraction (core, alpha * 0.7f));
        g.drawLine (line, coreWidth);
    }
}
} // namespace scopelayerdraw
