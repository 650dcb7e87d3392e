/*
 * Paints a read-out screen in layers that must come in order. drawScreenFrame draws the bezel,
 * finds the glass and content rectangles with screenFrameFor, then draws the glass.
 * drawScanlinesAndNoise then adds scanlines, optional grain, a vignette and glare inside the
 * glass's rounded clip. The only shared state is one lazily built noise image, used by both the
 * grain layer and drawScreenStatic. Helpers clamp negative sizes to zero and keep most corner
 * radii within half the shorter side, so small areas still draw.
 */
#include "gui/foundation/RetroScreenPainter.h"

#include "gui/foundation/CardPainters.h"
#include "gui/foundation/EnvironmentSettings.h"

#include <algorithm>
#include <cmath>

namespace
{
// Gradients end on this, so the colour channels stay white while the alpha falls to zero.
const juce::Colour clearWhite { 0x00ffffff };

// A negative width or height becomes 0, so insetting a tiny area gives an empty rectangle rather
// than an inverted one.
juce::Rectangle<float> sized (float x, float y, float w, float h) { return { x, y, std::max (0.0f, w), std::max (0.0f, h) }; }

// Fills an opaque grey image in row order from one fixed-seed sequence, so the grain is identical
// on every run.
juce::Image makeNoiseImage()
{
    juce::Image image (juce::Image::ARGB, 128, 128, false, juce::NativeImageType());
    juce::Image::BitmapData data (image, juce::Image::BitmapData::writeOnly);
    std::uint64_t state = 0x4c7d12a1u;
    constexpr std::uint64_t mask48 = (std::uint64_t (1) << 48) - 1;
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 128; ++x)
        {
            // The mask keeps the state to 48 bits; bits 40..47, the state's top byte, become the
            // pixel's grey level.
            state = (state * 0x5DEECE66Dull + 0xBu) & mask48;
            const auto v = (juce::uint8) ((state >> 40) & 0xffu);
            data.setPixelColour (x, y, juce::Colour (v, v, v));
        }
    return image;
}

// The clip radius for scanlines and static is half the shorter side less half a pixel, capped at
// 8. A 10-pixel-high strip gets 4.5.
float smallCorner (juce::Rectangle<float> r)
{
    return std::min (8.0f, std::max (0.0f, std::min (r.getWidth(), r.getHeight()) * 0.5f - 0.5f));
}

// Draws two layers: a curved streak along the top edge that fades downward over gh pixels, then a
// soft radial spot towards the upper left. style.glareAlpha scales every alpha used.
void drawGlare (juce::Graphics& g, juce::Rectangle<float> glass, const ScreenStyle& style)
{
    const auto x = glass.getX(), y = glass.getY(), w = glass.getWidth(), h = glass.getHeight();
    // The streak height is a fraction of the glass height, held to 5..16 pixels. A glareHeight of
    // 0.2 on 100-pixel glass gives 20, which is clamped to 16.
    const auto gh = juce::jlimit (5.0f, 16.0f, h * style.glareHeight);
    juce::Path streak;
    streak.startNewSubPath (x + 0.08f * w, y);
    streak.cubicTo (x + 0.32f * w, y + 0.1f * gh, x + 0.7f * w, y + 0.06f * gh, x + w - 0.08f * w, y);
    streak.lineTo (x + w - 0.16f * w, y + 0.78f * gh);
    streak.cubicTo (x + 0.68f * w, y + 0.98f * gh, x + 0.3f * w, y + 0.95f * gh, x + 0.14f * w, y + 0.7f * gh);
    streak.closeSubPath();
    juce::ColourGradient fade (juce::Colours::white.withAlpha (0.54f * style.glareAlpha), x + w / 2.0f, y, clearWhite, x + w / 2.0f, y + gh, false);
    fade.addColour (0.55, juce::Colours::white.withAlpha (0.1f * style.glareAlpha));
    g.setGradientFill (fade);
    g.fillPath (streak);

    const juce::Rectangle<float> spot (x + 0.07f * w, y + 0.07f * h, 0.72f * w, 0.26f * h);
    const juce::Point<float> centre (spot.getX() + spot.getWidth() * 0.22f, spot.getY() + spot.getHeight() * 0.45f);
    const juce::Point<float> edge (x + 0.79f * w, y + 0.33f * h);
    // The radial gradient needs its centre and edge apart. They coincide only when the glass has
    // no size, and then the spot is skipped.
    if (centre.getDistanceFrom (edge) <= 0.0f)
        return;
    juce::ColourGradient soft (juce::Colours::white.withAlpha (0.14f * style.glareAlpha), centre, clearWhite, edge, true);
    soft.addColour (0.42, juce::Colours::white.withAlpha (0.04f * style.glareAlpha));
    g.setGradientFill (soft);
    g.fillEllipse (spot);
}
} // namespace

// A negative wanted radius gives 0. Otherwise the radius is capped at half the shorter side less
// half a pixel, floored at 0. A 20 x 12 rectangle wanting 8 gets 5.5.
float usableCornerRadius (juce::Rectangle<float> r, float wanted)
{
    if (wanted < 0.0f)
        return 0.0f;
    return std::min (wanted, std::max (0.0f, std::min (r.getWidth(), r.getHeight()) * 0.5f - 0.5f));
}

const juce::Image& getScreenNoiseImage()
{
    // The function-local static is built on the first call only, with thread-safe initialisation;
    // later calls return the same image.
    static const juce::Image noise = makeNoiseImage();
    return noise;
}

ScreenFrame drawScreenFrame (juce::Graphics& g, juce::Rectangle<float> area, const ScreenStyle& style)
{
    // The bezel is painted first so the glass covers its middle. The returned frame lets the
    // caller place content without working it out again.
    drawBezel (g, area, style);
    const auto frame = screenFrameFor (area, style);
    drawGlass (g, frame.glass, style);
    return frame;
}

// The glass is the area inset by 3 on each side. The content is inset bezelPadding + 2 into the
// glass on each side, then made a further 2 narrower and 2 shorter (never negative). A 100-wide
// area with bezelPadding 4 gives glass 94 wide and content 82 wide, starting 6 in from the glass.
ScreenFrame screenFrameFor (juce::Rectangle<float> area, const ScreenStyle& style)
{
    const auto glass = sized (area.getX() + 3.0f, area.getY() + 3.0f, area.getWidth() - 6.0f, area.getHeight() - 6.0f);
    const auto p = style.bezelPadding + 2.0f;
    const auto inner = [&style] (float size) { return std::max (0.0f, std::max (0.0f, size - 2.0f * style.bezelPadding) - 4.0f); };
    return { glass, { glass.getX() + p, glass.getY() + p, inner (glass.getWidth()), inner (glass.getHeight()) } };
}

// Draws three passes: a faint shadow slightly larger and lower than the area, a body with a
// diagonal light-to-dark gradient and a thin dark rim, then a faint white ring 1.2 pixels in whose
// radius is shrunk to fit.
void drawBezel (juce::Graphics& g, juce::Rectangle<float> area, const ScreenStyle& style)
{
    const auto x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();
    const auto r = usableCornerRadius (area, style.cornerRadius);

    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x14));
    g.fillRoundedRectangle (sized (x - 1.0f, y + 0.4f, w + 2.0f, h + 2.0f), r + 1.0f);

    juce::ColourGradient body (style.bezelLight.brighter (0.08f), x, y, style.bezelDark.darker (0.12f), x + w, y + h, false);
    body.addColour (0.45, style.bezelLight);
    g.setGradientFill (body);
    g.fillRoundedRectangle (area, r);
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x17));
    g.drawRoundedRectangle (area, r, 1.0f);

    const auto inner = sized (x + 1.2f, y + 1.2f, w - 2.4f, h - 2.4f);
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x13));
    g.drawRoundedRectangle (inner, usableCornerRadius (inner, r - 1.0f), 1.0f);
}

void drawGlass (juce::Graphics& g, juce::Rectangle<float> glass, const ScreenStyle& style)
{
    const auto x = glass.getX(), y = glass.getY(), w = glass.getWidth(), h = glass.getHeight();
    // The glass radius is the style's radius less 2, refitted to the glass rectangle.
    const auto r = usableCornerRadius (glass, style.cornerRadius - 2.0f);

    // A flat fill of the bottom colour goes first, and the vertical gradient is laid over it.
    g.setColour (style.screenBottom);
    g.fillRoundedRectangle (glass, r);
    g.setGradientFill ({ style.screenTop, x, y, style.screenBottom, x, y + h, false });
    g.fillRoundedRectangle (glass, r);
    {
        // The saved state limits the rounded clip to the glare and the lower shading, so the rim
        // strokes after this block are not clipped.
        juce::Graphics::ScopedSaveState saved (g);
        clipToRounded (g, glass, r);
        const juce::Point<float> glareCentre (x + 0.18f * w, y + 0.12f * h), glareEdge (x + w, y + h);
        if (glareCentre.getDistanceFrom (glareEdge) > 0.0f)
        {
            juce::ColourGradient glare (juce::Colours::white.withAlpha ((juce::uint8) 0x08), glareCentre, clearWhite, glareEdge, true);
            glare.addColour (0.42, juce::Colours::white.withAlpha ((juce::uint8) 0x02));
            g.setGradientFill (glare);
            g.fillRoundedRectangle (glass, r);
        }
        // Darkens the lower part of the glass, clear at 45% of its height and faint black at the
        // bottom.
        g.setGradientFill ({ juce::Colours::transparentBlack, x + w / 2.0f, y + 0.45f * h,
                             juce::Colours::black.withAlpha ((juce::uint8) 0x1a), x + w / 2.0f, y + h, false });
        g.fillRoundedRectangle (glass, r);
    }

    // The rim is a dark edge, a faint light ring 1 pixel in, a dark line under the top and a faint
    // light line above the bottom. The lines end inside the corners by the radius.
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x2e));
    g.drawRoundedRectangle (sized (x + 0.2f, y + 0.2f, w - 0.4f, h - 0.4f), std::max (0.0f, r - 0.2f), 1.0f);
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x0b));
    g.drawRoundedRectangle (sized (x + 1.0f, y + 1.0f, w - 2.0f, h - 2.0f), std::max (0.0f, r - 1.0f), 0.8f);
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x1a));
    g.drawLine (x + r, y + 1.0f, x + w - r, y + 1.0f, 1.0f);
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x08));
    g.drawLine (x + r + 1.0f, y + h - 1.1f, x + w - r - 1.0f, y + h - 1.1f, 0.8f);
}

void drawScanlines (juce::Graphics& g, juce::Rectangle<float> area, const ScreenStyle& style)
{
    // Areas under 4 pixels are skipped. Lines sit on whole-pixel rows every scanlineSpacing
    // pixels, but never closer than 2, so a gap always stays between the 1-pixel lines. A top of
    // 10.6, a height of 20 and a spacing of 3 draw at 10, 13, ..., 28.
    if (area.getWidth() < 4.0f || area.getHeight() < 4.0f)
        return;
    juce::Graphics::ScopedSaveState saved (g);
    clipToRounded (g, area, smallCorner (area));
    g.setColour (juce::Colours::black.withAlpha (style.scanlineAlpha));
    const auto step = std::max (2, style.scanlineSpacing);
    const auto end = (int) (area.getY() + area.getHeight());
    for (int yy = (int) area.getY(); yy < end; yy += step)
        g.drawLine (area.getX(), (float) yy, area.getRight(), (float) yy, 1.0f);
}

void drawScanlinesAndNoise (juce::Graphics& g, juce::Rectangle<float> glass, const ScreenStyle& style)
{
    // Glass under 8 pixels either way gets no layers. Each layer is turned on by a non-zero value
    // from envInt.
    if (glass.getWidth() < 8.0f || glass.getHeight() < 8.0f)
        return;
    const auto scanlines = envInt ("KD_SCREEN_SCANLINES", 1);
    const auto noise = envInt ("KD_SCREEN_NOISE", 0);
    const auto r = usableCornerRadius (glass, style.cornerRadius - 2.0f);

    juce::Graphics::ScopedSaveState saved (g);
    clipToRounded (g, glass, r);
    if (scanlines != 0)
        drawScanlines (g, glass, style);

    const auto& grain = getScreenNoiseImage();
    if (noise != 0 && grain.isValid() && style.noiseAlpha > 0.001f)
    {
        // The grain tile is anchored at the glass's rounded top-left, so it stays aligned with the
        // glass.
        g.setTiledImageFill (grain, juce::roundToInt (glass.getX()), juce::roundToInt (glass.getY()), style.noiseAlpha);
        g.fillRect (glass);
    }

    const auto centre = glass.getCentre();
    // The vignette is clear out to 65% of its reach and reaches vignetteAlpha at the edge. The
    // reach is 0.56 of the longer side, so the far corners of a long screen lie beyond it and take
    // the edge colour.
    const auto reach = 0.56f * std::max (glass.getWidth(), glass.getHeight());
    juce::ColourGradient vignette (juce::Colours::transparentBlack, centre, juce::Colours::black.withAlpha (style.vignetteAlpha),
                                   centre.translated (reach, 0.0f), true);
    vignette.addColour (0.65, juce::Colours::transparentBlack);
    g.setGradientFill (vignette);
    g.fillRoundedRectangle (glass, r);

    // Glare is drawn last, over the vignette.
    if (style.glareAlpha > 0.001f)
        drawGlare (g, glass, style);
}

void drawScreenStatic (juce::Graphics& g, juce::Rectangle<float> area, float opacity, double timeSeconds)
{
    if (opacity <= 0.001f || area.getWidth() < 8.0f || area.getHeight() < 8.0f)
        return;
    juce::Graphics::ScopedSaveState saved (g);
    clipToRounded (g, area, smallCorner (area));
    const auto& grain = getScreenNoiseImage();
    if (! grain.isValid())
        return;
    // The tile offset grows with time, wraps at the image size and is truncated to whole pixels.
    // At 1.5 s, dx is 180 mod 128 = 52 and dy is 135 mod 128 = 7.
    const auto dx = std::fmod (timeSeconds * 120.0, (double) grain.getWidth());
    const auto dy = std::fmod (timeSeconds * 90.0, (double) grain.getHeight());
    g.setTiledImageFill (grain, juce::roundToInt (area.getX() + std::trunc (dx)), juce::roundToInt (area.getY() + std::trunc (dy)), opacity);
    g.fillRect (area);
}
