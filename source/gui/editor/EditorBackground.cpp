/*
 * Paints the editor background in a fixed order. A dark base comes first, then two wooden cheeks
 * 26 px wide, the seams beside them, a grey gradient across the content, horizontal brushing and
 * specks, the frame and inner shading, and finally an edge vignette over everything. The helpers
 * only draw; paintEditorBackground derives every region from the width and height it receives. The
 * speck generator restarts from the same seed on each call, so repeated paints produce identical
 * grain.
 */
#include "gui/editor/EditorBackground.h"

namespace
{
constexpr float cheekWidth = 26.0f;

juce::Colour black (float alpha) { return juce::Colour (0xff000000).withAlpha (alpha); }
juce::Colour white (float alpha) { return juce::Colour (0xffffffff).withAlpha (alpha); }
juce::Colour blackByte (juce::uint8 alpha) { return juce::Colour (0xff000000).withAlpha (alpha); }
juce::Colour whiteByte (juce::uint8 alpha) { return juce::Colour (0xffffffff).withAlpha (alpha); }

void verticalLine (juce::Graphics& g, float x, float top, float bottom, float thickness)
{
    g.drawLine (x, top, x, bottom, thickness);
}

void paintCheek (juce::Graphics& g, juce::Rectangle<float> r, bool left)
{
    // The diagonal gradient runs from the cheek's top-left corner to its bottom-right corner.
    const auto x = r.getX(), y = r.getY(), w = r.getWidth(), h = r.getHeight();
    g.setGradientFill ({ juce::Colour (0xffb28964), x, y, juce::Colour (0xff8e6745), x + w, y + h, false });
    g.fillRect (r);

    juce::Graphics::ScopedSaveState saved (g);
    // Clipping keeps the grain lines and the wider stripes inside the cheek.
    g.reduceClipRegion (r.toNearestInt());

    g.setColour (blackByte (0x0f));
    // Draws one faint line every 4 px; a 26 px cheek gets seven lines, at offsets 0 to 24.
    for (int o = 0; o < (int) w; o += 4)
        verticalLine (g, x + (float) o + 0.5f, y + 8.0f, y + h - 8.0f, 1.0f);

    g.setColour (blackByte (0x0d));
    verticalLine (g, x + (left ? 5.0f : 7.0f), y + 14.0f, y + h - 18.0f, 1.4f);
    g.setColour (blackByte (0x09));
    verticalLine (g, x + (left ? 11.0f : 13.0f), y + 10.0f, y + h - 12.0f, 1.2f);
    g.setColour (whiteByte (0x0d));
    // The highlight sits 1 px in from the outer edge on the left cheek and 2 px in on the right
    // cheek.
    verticalLine (g, left ? x + 1.0f : x + w - 2.0f, y + 6.0f, y + h - 6.0f, 1.0f);
}

void paintSeam (juce::Graphics& g, float x, float h)
{
    // Draws a light 1 px strip just left of x and a dark 1 px strip starting at x, both full
    // height.
    g.setGradientFill ({ whiteByte (0x1f), 0.0f, 0.0f, whiteByte (0x0a), 0.0f, h, false });
    g.fillRect (x - 1.0f, 0.0f, 1.0f, h);
    g.setGradientFill ({ blackByte (0x0d), 0.0f, 0.0f, blackByte (0x1a), 0.0f, h, false });
    g.fillRect (x, 0.0f, 1.0f, h);
}

// The framework's linear congruential generator, seeded the same each paint.
struct Grain
{
    juce::int64 seed = 24301;

    juce::uint32 next()
    {
        // Keeps the state to its low 48 bits; next returns the top 32 of them.
        seed = (juce::int64) (((juce::uint64) seed * (juce::uint64) 0x5deece66dLL + 11) & (juce::uint64) 0xffffffffffffLL);
        return (juce::uint32) (seed >> 16);
    }

    // Scales the value to a fraction below 1, so each speck lands inside the content width and
    // height.
    float nextFraction() { return juce::jmin ((float) ((double) next() / 4294967296.0), 0.9999999f); }
};

void paintBrushedContent (juce::Graphics& g, float cw, float h)
{
    juce::Graphics::ScopedSaveState saved (g);
    g.reduceClipRegion (juce::Rectangle<float> (cheekWidth, 0.0f, cw, h).toNearestInt());

    // Draws one 1 px line every 3 px, with k taken from half of y modulo 3. So y = 0 gives k = 0,
    // a white line at alpha 0.011, and y = 3 gives k = 1, a black line at 0.62 × 0.015.
    for (int y = 0; (float) y < h; y += 3)
    {
        const auto k = ((int) ((float) y * 0.5f)) % 3;
        const auto a = 0.011f + 0.004f * (float) k;
        g.setColour (k == 0 ? white (a) : black (0.62f * a));
        if (cw > 0.0f)
            g.fillRect (cheekWidth, (float) y, cw, 1.0f);
    }

    Grain grain;
    // Places about one speck per 520 square pixels, so an 848 × 600 area gets 978 specks. Each
    // speck takes three draws: its x, its y, and its light or dark choice.
    const auto specks = (int) (cw * h / 520.0f);
    const auto light = white (0.014f), dark = black (0.011f);
    for (int i = 0; i < specks; ++i)
    {
        const auto fx = grain.nextFraction();
        const auto fy = grain.nextFraction();
        g.setColour ((grain.next() & (1u << 30)) != 0 ? light : dark);
        g.fillRect (cheekWidth + fx * cw, fy * h, 1.0f, 1.0f);
    }
}

void paintFrameAndShading (juce::Graphics& g, float w, float h, float cw)
{
    g.setGradientFill ({ black (0.075f), cheekWidth, 0.0f, juce::Colours::transparentBlack, cheekWidth + 12.0f, 0.0f, false });
    g.fillRect (cheekWidth, 0.0f, 12.0f, h);
    g.setGradientFill ({ juce::Colours::transparentBlack, w - 38.0f, 0.0f, black (0.075f), w - cheekWidth, 0.0f, false });
    g.fillRect (w - 38.0f, 0.0f, 12.0f, h);

    // The frame is inset 6 px on every side of the content, and the highlight sits 1 px further
    // in; both sizes are held at zero for tiny windows.
    const auto a = juce::jmax (0.0f, cw - 12.0f), b = juce::jmax (0.0f, h - 12.0f);
    g.setColour (black (0.055f));
    g.drawRoundedRectangle (32.0f, 6.0f, a, b, 6.0f, 1.0f);
    g.setColour (white (0.13f));
    g.drawRoundedRectangle (33.0f, 7.0f, juce::jmax (0.0f, a - 2.0f), juce::jmax (0.0f, b - 2.0f), 5.0f, 1.0f);

    g.setGradientFill ({ white (0.035f), 0.0f, 0.0f, juce::Colours::transparentWhite, 0.0f, 40.0f, false });
    g.fillRect (cheekWidth, 0.0f, cw, 40.0f);
}

void paintVignette (juce::Graphics& g, float w, float h)
{
    const auto clear = juce::Colours::transparentBlack;
    // Applies 18 px fades on all four edges, darkest at the top.
    g.setGradientFill ({ black (0.09f), 0.0f, 0.0f, clear, 0.0f, 18.0f, false });
    g.fillRect (0.0f, 0.0f, w, 18.0f);
    g.setGradientFill ({ black (0.065f), 0.0f, h, clear, 0.0f, h - 18.0f, false });
    g.fillRect (0.0f, h - 18.0f, w, 18.0f);
    g.setGradientFill ({ black (0.065f), 0.0f, 0.0f, clear, 18.0f, 0.0f, false });
    g.fillRect (0.0f, 0.0f, 18.0f, h);
    g.setGradientFill ({ black (0.065f), w, 0.0f, clear, w - 18.0f, 0.0f, false });
    g.fillRect (w - 18.0f, 0.0f, 18.0f, h);
}
} // namespace

void paintEditorBackground (juce::Graphics& g, float w, float h)
{
    // The content width is what remains between the cheeks: 900 px gives 848, and any width under
    // 52 px gives zero.
    const auto cw = juce::jmax (0.0f, w - 2.0f * cheekWidth);

    g.fillAll (juce::Colour (0xff1c1e20));
    paintCheek (g, { 0.0f, 0.0f, cheekWidth, h }, true);
    paintCheek (g, { w - cheekWidth, 0.0f, cheekWidth, h }, false);
    paintSeam (g, cheekWidth, h);
    // The right seam uses the width truncated to whole pixels.
    paintSeam (g, (float) ((int) w) - cheekWidth, h);

    g.setGradientFill ({ juce::Colour (0xffc4c7cb), 0.0f, 0.0f, juce::Colour (0xffa8abb0), 0.0f, h, false });
    g.fillRect (cheekWidth, 0.0f, cw, h);

    paintBrushedContent (g, cw, h);
    paintFrameAndShading (g, w, h, cw);
    paintVignette (g, w, h);
}
