/*
 * Paints a two-column level meter set into a rounded well. drawRails lays each column's track with
 * its scale marks. drawWell builds the well in four layers: bars and peak markers, textures and
 * the LED bed, a bloom image painted ahead of time, then tint, glass sheen and rim. makeWellBloom
 * renders the bloom offscreen into a padded image and returns it in a BloomPicture with its origin
 * and filled rectangles, so drawWellBloom and levelsArea can limit drawing and repainting to the
 * lit parts. TrackGeometry and levelY give every function the same column insets and the same -60
 * to +6 dB vertical mapping, and most alphas and sizes are read through envFloat with fallbacks.
 */
#include "gui/foundation/EnvironmentSettings.h"
#include "gui/header/LevelBarsComponent.h"

#include <cmath>

namespace levelbars
{
namespace
{
using Rect = juce::Rectangle<float>;
using Values = LevelBarsComponent::DisplayValues;

// The dB values where drawRails draws a scale mark, spanning the full -60 to +6 dB range that
// levelY maps.
constexpr float barScaleMarks[] = { -60.0f, -48.0f, -36.0f, -24.0f, -18.0f, -12.0f, -6.0f, 0.0f, 6.0f };

juce::Colour whiteAt (float alpha) { return juce::Colours::white.withAlpha (alpha); }
juce::Colour blackAt (float alpha) { return juce::Colours::black.withAlpha (alpha); }
juce::Colour white8 (int alpha) { return juce::Colours::white.withAlpha ((juce::uint8) alpha); }
juce::Colour black8 (int alpha) { return juce::Colours::black.withAlpha ((juce::uint8) alpha); }

// Reads a tunable through envFloat with the given fallback and clamps it to lo..hi, so an
// out-of-range value cannot push an alpha or size past its limits.
float setting (const char* name, float fallback, float lo, float hi) { return juce::jlimit (lo, hi, envFloat (name, fallback)); }

juce::Colour brighterBy (juce::Colour c, float amount)
{
    // Moves each channel toward 255 by dividing its distance from white by 1 + amount. For
    // example, 155 with amount 0.25 becomes 255 - 100 / 1.25 = 175. Alpha is kept.
    auto up = [amount] (juce::uint8 v) { return (juce::uint8) (255.0f - (255.0f - v) / (1.0f + amount)); };
    return juce::Colour (up (c.getRed()), up (c.getGreen()), up (c.getBlue()), c.getAlpha());
}

juce::Colour darker (juce::Colour c, float amount)
{
    // Divides each channel by 1 + amount, so 200 with amount 0.35 becomes about 148. Alpha is
    // kept.
    auto down = [amount] (juce::uint8 v) { return (juce::uint8) (v / (1.0f + amount)); };
    return juce::Colour (down (c.getRed()), down (c.getGreen()), down (c.getBlue()), c.getAlpha());
}

// The nested rectangles of one column.
struct TrackGeometry
{
    Rect outer, track, inner, led;

    // track is inset 1 px and inner 2 px on every side. Sizes are floored at zero, so a tiny
    // column yields empty rather than negative rectangles.
    explicit TrackGeometry (Rect r)
        : outer (r),
          track (r.getX() + 1.0f, r.getY() + 1.0f, juce::jmax (0.0f, r.getWidth() - 2.0f), juce::jmax (0.0f, r.getHeight() - 2.0f)),
          inner (r.getX() + 2.0f, r.getY() + 2.0f, juce::jmax (0.0f, r.getWidth() - 4.0f), juce::jmax (0.0f, r.getHeight() - 4.0f))
    {
        // The LED strip keeps inner's full height but is inset from both sides by 26% of inner's
        // width, at least 1.5 px. A 20 px column gives inner 16 px, m 4.16 px and an LED 7.68 px
        // wide.
        const auto m = juce::jmax (1.5f, inner.getWidth() * 0.26f);
        led = { inner.getX() + m, inner.getY(), juce::jmax (0.0f, inner.getWidth() - 2.0f * m), inner.getHeight() };
    }
};

float levelY (float db, Rect q)
{
    // The level is clamped first, then mapped linearly over 66 dB from the bottom of q (-60 dB) to
    // its top (+6 dB). For example, -27 dB gives t = 0.5, the middle, and 0 dB gives t = 60/66.
    const auto t = juce::jlimit (0.0f, 1.0f, (juce::jlimit (-60.0f, 6.0f, db) + 60.0f) / 66.0f);
    return q.getY() + q.getHeight() - t * q.getHeight();
}

// The lit span of a column's LED column for a level: top and height.
std::pair<float, float> litSpan (Rect column, float db)
{
    const auto led = TrackGeometry (column).led;
    // levelY measures against the whole column, so the result is clamped into the LED strip. The
    // height runs from that top down to the LED's bottom, and it is zero at or below -60 dB.
    const auto top = juce::jlimit (led.getY(), led.getBottom(), levelY (db, column));
    return { top, led.getBottom() - top };
}

// A 48-bit linear congruential generator, restarted on every paint.
struct Lcg
{
    juce::uint64 state;
    double next()
    {
        // The mask keeps the state to 48 bits. The result is the top 32 of those bits divided by
        // 2^32, capped just below 1 so callers scaling by a width stay inside it.
        state = (state * 25214903917ull + 11ull) & ((1ull << 48) - 1ull);
        return juce::jmin ((double) (state >> 16) / 4294967296.0, 0.9999999);
    }
};

// One-pixel vertical lines from y0 to y1 (whole pixels) at each x from
// firstX below endX in steps, each in the colour colourAt (x) gives. Each
// line covers whole pixels, so it is filled as the whole-pixel rectangle it
// is: the same pixels as drawing it as a line, without a shape to trace.
template <typename ColourAt>
void fillVerticalLines (juce::Graphics& g, int firstX, float endX, int step, float y0, float y1, ColourAt colourAt)
{
    // Both ends are truncated before the height is taken, so every line spans the same whole-pixel
    // rows.
    const auto top = (int) y0, height = (int) y1 - (int) y0;
    for (auto x = firstX; (float) x < endX; x += step)
    {
        g.setColour (colourAt (x));
        g.fillRect (x, top, 1, height);
    }
}

void verticalGradient (juce::Graphics& g, juce::Colour top, float y0, juce::Colour bottom, float y1)
{
    g.setGradientFill (juce::ColourGradient (top, 0.0f, y0, bottom, 0.0f, y1, false));
}

void drawBar (juce::Graphics& g, Rect column, float b)
{
    const auto [top, litH] = litSpan (column, b);
    // A span of half a pixel or less draws nothing. levelMarksArea and drawColumnBloom use the
    // same threshold, so the repaint area and the bloom agree with what is drawn.
    if (litH <= 0.5f)
        return;
    const auto led = TrackGeometry (column).led;
    // The bar takes the middle 56% of the LED strip, starting 22% in from its left edge.
    const auto barX = led.getX() + 0.22f * led.getWidth();
    const auto barW = juce::jmax (0.0f, 0.56f * led.getWidth());
    const auto cx = barX + barW / 2.0f;
    const auto c = ledColourForDb (b);
    // The body gradient runs from a darkened, more transparent colour at the bottom of the lit
    // span to the level colour at its top, with an extra stop a quarter of the way up. The fill
    // rectangle is rounded to whole pixels.
    juce::ColourGradient body (darker (c, 0.35f).withAlpha ((juce::uint8) 197), cx, top + litH, c.withAlpha ((juce::uint8) 230), cx, top, false);
    body.addColour (0.25, c.withAlpha ((juce::uint8) 211));
    g.setGradientFill (body);
    g.fillRect (juce::Rectangle<int> (juce::roundToInt (barX), juce::roundToInt (top), juce::roundToInt (barW), juce::roundToInt (litH)));

    // Dark strips of 18% of the bar width, held to 1..3.5 px, shade both side edges.
    const auto s = juce::jlimit (1.0f, 3.5f, barW * 0.18f);
    g.setColour (black8 (23));
    g.fillRect (Rect (barX, top, s, litH));
    g.fillRect (Rect (barX + barW - s, top, s, litH));

    // glow rises linearly from 0 at -48 dB to 1 at 0 dB (0.5 at -24 dB). It brightens the
    // highlight stripe and the top cap.
    const auto glow = juce::jlimit (0.0f, 1.0f, (b + 48.0f) / 48.0f);
    const auto hw = juce::jlimit (1.0f, 2.0f, barW * 0.1f);
    g.setGradientFill (juce::ColourGradient (whiteAt (0.0f), 0.0f, top + litH, whiteAt (0.05f + 0.05f * glow), 0.0f, top, false));
    g.fillRect (Rect (barX + 0.3f * barW, top, hw, litH));

    // The cap is 7% of the lit height, held to 2..6 px. It starts 0.45 of its height above the lit
    // top and fades to clear downward, so it straddles the bar's top edge.
    const auto q = juce::jlimit (2.0f, 6.0f, litH * 0.07f);
    const auto qy = top - 0.45f * q;
    verticalGradient (g, c.withAlpha (0.06f + 0.1f * glow), qy, c.withAlpha (0.0f), qy + q);
    g.fillRect (Rect (barX, qy, barW, q));
}

void drawPeakMarker (juce::Graphics& g, Rect column, float p)
{
    // A non-finite peak is drawn as -60 dB, at the bottom of the column.
    if (! std::isfinite (p))
        p = -60.0f;
    const auto y = levelY (p, column);
    // Peaks above 0 dB get one marker colour and all others another, both lifted by brighterBy.
    const auto m = p > 0.0f ? brighterBy (juce::Colour (0xffff503c).withSaturation (0.75f), 0.08f)
                            : brighterBy (juce::Colour (0xfff08530).withSaturation (0.85f).withBrightness (0.98f).withSaturation (0.72f), 0.12f);
    const auto led = TrackGeometry (column).led;
    // The marker reaches 3 px past the LED strip on each side, and the stacked glow lines below
    // reach up to 6 px further.
    const auto x0 = led.getX() - 3.0f, x1 = x0 + juce::jmax (0.0f, led.getWidth() + 6.0f);
    const auto peakA = setting ("KD_METER_PEAK_A", 0.95f, 0.7f, 1.0f);
    const auto glowA = setting ("KD_METER_PEAK_GLOW_A", 0.22f, 0.06f, 0.28f);
    auto line = [&g] (juce::Colour c, float a, float b, float yy, float t)
    {
        g.setColour (c);
        g.drawLine (a, yy, b, yy, t);
    };
    line (black8 (64), x0 - 1.0f, x1 + 1.0f, y + 1.5f, 2.0f);
    line (m.withAlpha (glowA * 0.4f), x0 - 6.0f, x1 + 6.0f, y, 12.0f);
    line (m.withAlpha (glowA * 0.9f), x0 - 3.5f, x1 + 3.5f, y, 6.0f);
    line (m.withAlpha (juce::jmin (1.0f, glowA * 2.0f)), x0 - 1.7f, x1 + 1.7f, y, 3.2f);
    line (m.withAlpha (peakA), x0 - 1.0f, x1 + 1.0f, y, 1.4f);
}

// What drawBar and drawPeakMarker can touch for a column's values.
Rect levelMarksArea (Rect column, Values v)
{
    const auto led = TrackGeometry (column).led;
    // This repeats drawPeakMarker's non-finite handling so the box sits where the marker is drawn.
    // The box reaches 10 px either side of the LED and 7 px above and below, enough for the 12 px
    // glow line that extends 9 px past the LED.
    const auto y = levelY (std::isfinite (v.peak) ? v.peak : -60.0f, column);
    const Rect marker (led.getX() - 10.0f, y - 7.0f, led.getWidth() + 20.0f, 14.0f);
    const auto [top, litH] = litSpan (column, v.bar);
    if (litH <= 0.5f)
        return marker;
    // The bar part begins q above the lit top to take in drawBar's top cap, which starts 0.45 q
    // above it.
    const auto q = juce::jlimit (2.0f, 6.0f, litH * 0.07f);
    return marker.getUnion (Rect (led.getX(), top - q, led.getWidth(), litH + q));
}

void drawTubeTexture (juce::Graphics& g, Rect column)
{
    // inner is snapped to whole pixels so the clip, the fills and the line positions share one
    // pixel grid.
    const auto inner = TrackGeometry (column).inner.toNearestInt().toFloat();
    // Columns under 4 px wide or 10 px tall get no texture.
    if (inner.getWidth() < 4.0f || inner.getHeight() < 10.0f)
        return;
    juce::Graphics::ScopedSaveState saved (g);
    g.reduceClipRegion (inner.toNearestInt());
    verticalGradient (g, white8 (6), inner.getY(), white8 (2), inner.getBottom());
    g.fillRect (inner);
    // Faint lines every 2 px, slightly brighter where x is a multiple of 4.
    fillVerticalLines (g, (int) inner.getX(), inner.getRight(), 2, inner.getY(), inner.getBottom(),
                       [] (int x) { return whiteAt (x % 4 != 0 ? 0.012f : 0.018f); });
    // The seed is fixed, so the 40 specks land in the same places relative to the column on every
    // paint.
    Lcg random { 1293940030ull };
    g.setColour (white8 (4));
    for (int i = 0; i < 40; ++i)
    {
        const auto x = inner.getX() + (float) random.next() * inner.getWidth();
        const auto y = inner.getY() + (float) random.next() * inner.getHeight();
        g.fillEllipse (x, y, 1.2f, 1.2f);
    }
    // This linear gradient runs from the centre toward the left edge. The left half fades to
    // clear, while the right half, beyond the gradient's start, keeps the start colour.
    g.setGradientFill (juce::ColourGradient (white8 (5), inner.getCentreX(), inner.getY(), whiteAt (0.0f), inner.getX(), inner.getY(), false));
    g.fillRect (inner);
}

// Returns the bounds of what it filled.
Rect drawColumnBloom (juce::Graphics& g, Rect column, Values v)
{
    // With nothing lit nothing is filled, and the empty rectangle returned makes makeBloomImage
    // add no region.
    const auto [top, litH] = litSpan (column, v.bar);
    if (litH <= 0.5f)
        return {};
    const auto led = TrackGeometry (column).led;
    // heat is a smoothstep of the bar level between -24 dB (0) and -6 dB (1); at -15 dB, u = 0.5
    // and heat = 0.5. It scales only the wide spread.
    const auto u = juce::jlimit (0.0f, 1.0f, (v.bar + 24.0f) / 18.0f);
    const auto heat = u * u * (3.0f - 2.0f * u);
    // gt maps the glow level from -48 dB (0) to 0 dB (1) and sets the strength of every layer.
    const auto gt = juce::jlimit (0.0f, 1.0f, (v.glow + 48.0f) / 48.0f);
    const auto floor = setting ("KD_METER_GLOW_FLOOR", 0.06f, 0.0f, 0.1f);
    auto sx = led.getX() + 0.3f * led.getWidth(), sw = 0.4f * led.getWidth();
    // The strip is the middle 40% of the LED; if that is under 1 px, the whole LED width is used
    // instead.
    if (sw < 1.0f)
    {
        sx = led.getX();
        sw = led.getWidth();
    }
    const auto colour = ledColourForDb (v.bar);
    const auto wideA = gt * 0.1f * heat * setting ("KD_METER_BLOOM_WIDE_A", 1.0f, 0.0f, 2.0f);
    // tightA adds the floor alpha, so the tight halo keeps that alpha even when gt is 0.
    const auto tightA = (gt * 0.2f + floor) * setting ("KD_METER_BLOOM_TIGHT_A", 1.0f, 0.0f, 2.0f);
    Rect filled;
    // Every fill goes through here so that filled becomes the union of all drawn rectangles, which
    // the callers use to clip and repaint.
    const auto fill = [&g, &filled] (Rect r)
    {
        g.fillRect (r);
        filled = filled.getUnion (r);
    };
    auto spread = [&] (float alpha, const char* xName, float xDefault, const char* yName, float yDefault)
    {
        // Spread margins are rounded to whole pixels and added on each side of the strip and the
        // lit span. The margins themselves are not clamped; only the resulting sizes are floored
        // at zero.
        const auto sxp = std::round (envFloat (xName, xDefault)), syp = std::round (envFloat (yName, yDefault));
        g.setColour (colour.withAlpha (juce::jlimit (0.0f, 1.0f, alpha)));
        fill (Rect (sx - sxp, top - syp, juce::jmax (0.0f, sw + 2.0f * sxp), juce::jmax (0.0f, litH + 2.0f * syp)));
    };
    // The wide spread is skipped when its alpha is negligible, which also keeps its larger
    // rectangle out of filled.
    if (wideA > 0.005f)
        spread (wideA, "KD_METER_BLOOM_WIDE_X", 12.0f, "KD_METER_BLOOM_WIDE_Y", 7.0f);
    spread (tightA, "KD_METER_BLOOM_TIGHT_X", 5.0f, "KD_METER_BLOOM_TIGHT_Y", 3.0f);

    const auto cw = setting ("KD_METER_CORE_STRIP_W", 1.6f, 1.0f, 2.4f);
    const auto a0 = setting ("KD_METER_CORE_STRIP_A0", 0.06f, 0.02f, 0.1f), a1 = setting ("KD_METER_CORE_STRIP_A1", 0.14f, 0.08f, 0.22f);
    g.setColour (whiteAt (a0 + (a1 - a0) * gt));
    // A thin bright core line runs down the strip's centre, its alpha between a0 and a1 by gt. A
    // 1.35 px line then marks the lit top.
    fill (Rect (sx + sw / 2.0f - cw / 2.0f, top, cw, litH));
    g.setColour (whiteAt (0.06f + 0.06f * gt));
    fill (Rect (sx, top - 0.5f, sw, 1.35f));
    return filled;
}

BloomPicture makeBloomImage (int iw, int ih, int pad, Values left, Values right, bool debug)
{
    // Sizes below 1 are raised to 1. The image is cleared and has pad px of margin on every side,
    // and the origin shift lets drawing use well-relative coordinates.
    const auto bw = juce::jmax (1, iw), bh = juce::jmax (1, ih);
    juce::Image image (juce::Image::ARGB, bw + 2 * pad, bh + 2 * pad, true);
    juce::Graphics g (image);
    g.setOrigin (pad, pad);
    const Rect b (0.0f, 0.0f, (float) bw, (float) bh);
    // Columns are laid out here from the well's own size, not from the caller's column rectangles.
    // Each is (width - 18) / 2 wide, held to 10..24 px, with an 18 px gap at the centre; a 60 px
    // well gives 21 px columns at x 0 and x 39.
    const auto colW = juce::jlimit (10.0f, 24.0f, (b.getWidth() - 18.0f) * 0.5f);
    const Rect leftColumn (b.getWidth() / 2.0f - 9.0f - colW, 0.0f, colW, b.getHeight());
    const Rect rightColumn (b.getWidth() / 2.0f + 9.0f, 0.0f, colW, b.getHeight());
    if (debug)
    {
        g.setColour (juce::Colour (0xffff0000).withAlpha ((juce::uint8) 31));
        g.fillRect (b.toNearestInt());
        g.setColour (juce::Colour (0xffff0000).withAlpha ((juce::uint8) 107));
        g.drawLine (0.0f, 0.0f, b.getWidth(), b.getHeight(), 5.0f);
        g.setColour (juce::Colour (0xff00ff00).withAlpha ((juce::uint8) 51));
        g.fillRect (leftColumn.toNearestInt());
        g.fillRect (rightColumn.toNearestInt());
    }
    // With outlines on, the whole image is marked as filled so the outlines are not clipped away
    // when it is drawn.
    const auto outlines = envFlag ("KD_METER_DEBUG_OUTLINES") || debug;
    if (outlines)
    {
        g.setColour (juce::Colour (0xffff00ff).withAlpha ((juce::uint8) 166));
        g.drawRect (b, 1.0f);
        g.setColour (juce::Colour (0xffff00ff).withAlpha ((juce::uint8) 89));
        g.drawRect (leftColumn, 1.0f);
        g.drawRect (rightColumn, 1.0f);
    }
    BloomPicture bloom { image, {}, {} };
    // Rectangles come back in well coordinates and are shifted by pad into image coordinates, then
    // grown to whole pixels.
    for (const auto& filled : { drawColumnBloom (g, leftColumn, left), drawColumnBloom (g, rightColumn, right) })
        if (! filled.isEmpty())
            bloom.filled.add ((filled + juce::Point<float> ((float) pad, (float) pad)).getSmallestIntegerContainer());
    if (outlines)
        bloom.filled = image.getBounds();
    // Keeps filled inside the image, since spreads can reach past the pad margin.
    bloom.filled.clipTo (image.getBounds());
    return bloom;
}

void drawLedBed (juce::Graphics& g, Rect a, const juce::Path& well)
{
    // dark is the alpha at the bottom and the top gets topMul times it, so the bed darkens
    // downward.
    const auto dark = setting ("KD_METER_LED_BED_DARK", 0.07f, 0.05f, 0.14f);
    const auto topMul = setting ("KD_METER_LED_BED_TOP_MUL", 0.55f, 0.35f, 0.8f);
    verticalGradient (g, blackAt (topMul * dark), a.getY(), blackAt (dark), a.getBottom());
    g.fillPath (well);
    // Side shades, 12% of the width held to 4..10 px, fade from each edge inward.
    const auto sideW = juce::jlimit (4.0f, 10.0f, a.getWidth() * 0.12f);
    g.setGradientFill (juce::ColourGradient (blackAt (dark * 0.18f), a.getX(), 0.0f, blackAt (0.0f), a.getX() + sideW, 0.0f, false));
    g.fillRect (Rect (a.getX(), a.getY(), sideW, a.getHeight()));
    g.setGradientFill (juce::ColourGradient (blackAt (0.0f), a.getRight() - sideW, 0.0f, blackAt (dark * 0.18f), a.getRight(), 0.0f, false));
    g.fillRect (Rect (a.getRight() - sideW, a.getY(), sideW, a.getHeight()));
    // The centre shade has no radius: its end colour covers the well evenly.
    g.setColour (blackAt (dark * 0.12f));
    g.fillPath (well);
}

void drawGlassTint (juce::Graphics& g, Rect a)
{
    // A vertical tint runs from faint white at the top through three fading stops to clear at 85%,
    // then to faint black at the bottom.
    juce::ColourGradient tint (whiteAt (0.072f), 0.0f, a.getY(), blackAt (0.032f), 0.0f, a.getBottom(), false);
    tint.addColour (0.35, whiteAt (0.04f));
    tint.addColour (0.65, whiteAt (0.018f));
    tint.addColour (0.85, whiteAt (0.0f));
    g.setGradientFill (tint);
    g.fillRect (a);

    // One speck per 140 px², held to 60..180; a 40 x 200 well gives 57, raised to 60. The fixed
    // seed keeps the pattern the same on every paint.
    const auto dots = juce::jlimit (60, 180, juce::roundToInt (a.getWidth() * a.getHeight() / 140.0f));
    Lcg random { 995039889ull };
    for (int i = 0; i < dots; ++i)
    {
        const auto x = a.getX() + (float) random.next() * a.getWidth();
        const auto y = a.getY() + (float) random.next() * a.getHeight();
        g.setColour (whiteAt (0.028f + 0.024f * (float) random.next()));
        g.fillRect (Rect (x, y, 1.0f, 1.0f));
    }
    // Lines every 4 px; x / 4 goes up by one each step, so the two alphas alternate from line to
    // line.
    fillVerticalLines (g, (int) std::floor (a.getX()), std::ceil (a.getRight()), 4, std::floor (a.getY()), std::ceil (a.getBottom()),
                       [] (int x) { return whiteAt ((x / 4) % 2 != 0 ? 0.018f : 0.024f); });
    // The corner radius is 24% of the shorter side, held to 10..26 px. Each corner gets a radial
    // darkening that fades toward the well's centre.
    const auto r = juce::jlimit (10.0f, 26.0f, juce::jmin (a.getWidth(), a.getHeight()) * 0.24f);
    for (auto corner : { a.getTopLeft(), a.getTopRight(), a.getBottomLeft(), a.getBottomRight() })
    {
        g.setGradientFill (juce::ColourGradient (black8 (8), corner, blackAt (0.0f), a.getCentre(), true));
        g.fillEllipse (corner.x - r, corner.y - r, 2.0f * r, 2.0f * r);
    }
}

void drawGlass (juce::Graphics& g, Rect a, const juce::Path& well, float k)
{
    {
        juce::Graphics::ScopedSaveState saved (g);
        g.reduceClipRegion (well);
        // The sheen is a curved band across the top 28% of the well that fades to clear at its
        // lower edge. Both tunable alphas are held to 0..0.2 before scaling.
        const auto sh = a.getHeight() * 0.28f;
        const auto topA = envFloat ("KD_METER_GLASS_TOP_A", 0.12f);
        const auto diagA = envFloat ("KD_METER_GLASS_DIAG_A", 0.08f);
        const auto topAlpha = juce::jlimit (0.0f, 0.2f, topA) * 0.6f, diagAlpha = juce::jlimit (0.0f, 0.2f, diagA) * 0.55f;
        const auto x = a.getX(), y = a.getY(), w = a.getWidth(), h = a.getHeight();
        juce::Path sheen;
        sheen.startNewSubPath (x + 0.12f * w, y);
        sheen.cubicTo (x + 0.34f * w, y + 0.12f * sh, x + 0.68f * w, y + 0.08f * sh, a.getRight() - 0.12f * w, y);
        sheen.lineTo (a.getRight() - 0.16f * w, y + 0.8f * sh);
        sheen.cubicTo (x + 0.66f * w, y + sh, x + 0.32f * w, y + 0.94f * sh, x + 0.14f * w, y + 0.68f * sh);
        sheen.closeSubPath();
        juce::ColourGradient sheenFill (whiteAt (topAlpha), a.getCentreX(), y, whiteAt (0.0f), a.getCentreX(), y + sh, false);
        sheenFill.addColour (0.55, whiteAt (topAlpha * 0.2f));
        g.setGradientFill (sheenFill);
        g.fillPath (sheen);
        // A radial highlight fills an ellipse over the upper part of the well. Its centre sits
        // toward the ellipse's upper left, and it fades out toward the ellipse's bottom-right
        // corner.
        const Rect d (x + 0.1f * w, y + 0.08f * h, 0.72f * w, 0.26f * h);
        juce::ColourGradient diag (whiteAt (diagAlpha * 0.42f), d.getX() + 0.25f * d.getWidth(), d.getY() + 0.4f * d.getHeight(), whiteAt (0.0f),
                                   d.getRight(), d.getBottom(), true);
        diag.addColour (0.46, whiteAt (diagAlpha * 0.1f));
        g.setGradientFill (diag);
        g.fillEllipse (d);
    }
    // The rim is drawn after the clip scope ends, so it is not clipped to the well. It is a dark
    // outline on a and a light one 1 px inside with a radius 1 px smaller.
    g.setColour (black8 (51));
    g.drawRoundedRectangle (a, k, 1.0f);
    g.setColour (white8 (15));
    g.drawRoundedRectangle (a.getX() + 1.0f, a.getY() + 1.0f, juce::jmax (0.0f, a.getWidth() - 2.0f), juce::jmax (0.0f, a.getHeight() - 2.0f),
                            k - 1.0f, 1.0f);
}
} // namespace

// Draws one column's track: nested fills and shading for the outer, track and inner rectangles,
// then the scale marks, then an outline. Fills use integer rectangles so their edges land on whole
// pixels.
void drawRails (juce::Graphics& g, Rect column)
{
    const TrackGeometry geo (column);
    const auto o = geo.outer.toNearestInt(), t = geo.track.toNearestInt(), i = geo.inner.toNearestInt();
    const auto tf = geo.track;
    g.setColour (blackAt (envFloat ("KD_METER_TRACK_OUTER_A", 0.05f)));
    g.fillRect (o);
    g.setColour (blackAt (envFloat ("KD_METER_TRACK_INNER_A", 0.09f)));
    g.fillRect (t);
    const auto tr = t.toFloat();
    // Two radial shadings, each clear at the track's centre: darkening from the top-left corner
    // and lightening toward the bottom-right.
    g.setGradientFill (juce::ColourGradient (black8 (13), tr.getTopLeft(), blackAt (0.0f), tr.getCentre(), true));
    g.fillRect (t);
    g.setGradientFill (juce::ColourGradient (whiteAt (0.0f), tr.getCentre(), white8 (10), tr.getBottomRight(), true));
    g.fillRect (t);
    g.setColour (white8 (13));
    g.drawLine (tr.getX() + 0.5f, tr.getY(), tr.getX() + 0.5f, tr.getBottom(), 1.0f);
    g.setColour (black8 (26));
    g.drawLine (tr.getRight() - 0.5f, tr.getY(), tr.getRight() - 0.5f, tr.getBottom(), 1.0f);
    g.setColour (white8 (8));
    g.drawLine (tr.getX(), tr.getY() + 0.5f, tr.getRight(), tr.getY() + 0.5f, 1.0f);
    verticalGradient (g, black8 (18), tr.getY(), black8 (5), tr.getBottom());
    g.fillRect (t);

    for (auto mark : barScaleMarks)
    {
        const auto tt = juce::jlimit (0.0f, 1.0f, (mark + 60.0f) / 66.0f);
        // This uses levelY's -60..+6 dB mapping, but over the track rectangle. y is rounded and
        // moved to the pixel centre so a 1 px line covers one row. For example, 0 dB on a track
        // from y 10 to 76 gives t = 60/66 and y = round(76 - 60) + 0.5 = 16.5.
        const auto y = std::round (tf.getBottom() - tt * tf.getHeight()) + 0.5f;
        // The 0 dB mark is coloured and slightly thicker; every mark gets a light line one pixel
        // below it.
        g.setColour (mark == 0.0f ? brighterBy (juce::Colour (0xfff08530), 0.1f).withAlpha ((juce::uint8) 89) : black8 (26));
        g.drawLine (tf.getX() + 1.5f, y, tf.getRight() - 1.5f, y, mark == 0.0f ? 1.2f : 1.0f);
        g.setColour (white8 (13));
        g.drawLine (tf.getX() + 1.5f, y + 1.0f, tf.getRight() - 1.5f, y + 1.0f, 0.8f);
    }

    const auto ir = i.toFloat();
    g.setColour (white8 (9));
    g.fillRect (i);
    g.setColour (white8 (14));
    g.drawLine (ir.getX() + 1.0f, ir.getY() + 4.0f, ir.getX() + 1.0f, ir.getBottom() - 4.0f, 1.2f);
    verticalGradient (g, white8 (13), ir.getY(), whiteAt (0.0f), ir.getBottom());
    g.fillRect (i);
    // Lines every 3 px across the inner rectangle, with the alpha alternating by the parity of x /
    // 3.
    for (auto x = i.getX(); x < i.getRight(); x += 3)
    {
        g.setColour (whiteAt ((x / 3) % 2 != 0 ? 0.014f : 0.01f));
        g.drawLine ((float) x + 0.5f, ir.getY(), (float) x + 0.5f, ir.getBottom(), 1.0f);
    }
    g.setColour (white8 (18));
    g.drawRect (o, 1);
}

namespace
{
// The well's outline and its glow's, and the bloom's margin around it.
struct WellShape
{
    juce::Rectangle<int> area;
    int pad = 0;
    float corner = 0.0f;
    juce::Path well, glow;

    // corner is half the shorter side capped at 10 px, so small wells become pill-shaped.
    explicit WellShape (Rect a)
        : area (a.toNearestInt()), corner (juce::jmin (juce::jmin (a.getWidth(), a.getHeight()) * 0.5f, 10.0f))
    {
        // pad is 12% of the height held to 8..18 px (a 100 px tall well gives 12). It is then
        // reduced so the padded bloom image stays within 2048 px each way, and a side of 2048 px
        // or more leaves no pad.
        pad = juce::roundToInt (juce::jlimit (8.0f, 18.0f, a.getHeight() * 0.12f));
        pad = juce::jmin (pad, juce::jmax (0, (2048 - area.getWidth()) / 2), juce::jmax (0, (2048 - area.getHeight()) / 2));
        well.addRoundedRectangle (a, corner);
        // glow is the well grown by 1 px; drawWellBloom uses it as its clip.
        glow.addRoundedRectangle (a.getX() - 1.0f, a.getY() - 1.0f, juce::jmax (0.0f, a.getWidth() + 2.0f), juce::jmax (0.0f, a.getHeight() + 2.0f),
                                  corner + 1.0f);
    }
};

// The bars and peak markers (they follow the levels).
void drawWellLevels (juce::Graphics& g, Rect a, Rect leftColumn, Rect rightColumn, Values left, Values right)
{
    // Bars of both columns are drawn before either peak marker, so the markers lie over the bars.
    const WellShape shape (a);
    juce::Graphics::ScopedSaveState saved (g);
    g.reduceClipRegion (shape.well);
    drawBar (g, leftColumn, left.bar);
    drawBar (g, rightColumn, right.bar);
    drawPeakMarker (g, leftColumn, left.peak);
    drawPeakMarker (g, rightColumn, right.peak);
}
} // namespace

void drawWellTextures (juce::Graphics& g, Rect a, Rect leftColumn, Rect rightColumn)
{
    // The textures and the faint 3 px lines across the whole well share one clip scope, and the
    // LED bed gets a second; both are clipped to the well outline.
    const WellShape shape (a);
    {
        juce::Graphics::ScopedSaveState saved (g);
        g.reduceClipRegion (shape.well);
        drawTubeTexture (g, leftColumn);
        drawTubeTexture (g, rightColumn);
        fillVerticalLines (g, (int) std::floor (a.getX()), std::ceil (a.getRight()), 3, std::floor (a.getY()), std::ceil (a.getBottom()),
                           [] (int) { return whiteAt (0.004f); });
    }
    juce::Graphics::ScopedSaveState saved (g);
    g.reduceClipRegion (shape.well);
    drawLedBed (g, a, shape.well);
}

BloomPicture makeWellBloom (Rect a, Values left, Values right, bool debug)
{
    const WellShape shape (a);
    const auto& ia = shape.area;
    auto bloom = makeBloomImage (ia.getWidth(), ia.getHeight(), shape.pad, left, right, debug);
    // origin places the image pad px above and to the left of the well's rounded position, so
    // image pixel (pad, pad) lands on the well's corner.
    bloom.origin = ia.getPosition() - juce::Point<int> (shape.pad, shape.pad);
    return bloom;
}

namespace
{
// The bloom picture is clear outside the rectangles the columns fill, and a
// clear pixel laid over the well changes nothing: the draw is clipped to
// the filled part (two pixels wider for the resampling at a larger scale).
void drawWellBloom (juce::Graphics& g, Rect a, const BloomPicture& bloom)
{
    if (bloom.filled.isEmpty())
        return;
    const WellShape shape (a);
    juce::RectangleList<int> filled;
    for (const auto& r : bloom.filled)
        filled.add (r.expanded (2) + bloom.origin);
    juce::Graphics::ScopedSaveState saved (g);
    // The clip is both the glow outline and the filled rectangles, moved into component
    // coordinates by origin, so only lit areas inside the 1 px wider outline are composited.
    g.reduceClipRegion (shape.glow);
    g.reduceClipRegion (filled);
    // The image is drawn twice, at the pass-1 and pass-2 opacities (1 and 0.45 by default), and
    // the passes add up to strengthen the bloom.
    g.setOpacity (juce::jlimit (0.0f, 1.0f, envFloat ("KD_METER_BLOOM_PASS1_A", 1.0f)));
    g.drawImageAt (bloom.image, bloom.origin.x, bloom.origin.y);
    g.setOpacity (juce::jlimit (0.0f, 1.0f, envFloat ("KD_METER_BLOOM_PASS2_A", 0.45f)));
    g.drawImageAt (bloom.image, bloom.origin.x, bloom.origin.y);
    g.setOpacity (1.0f);
}
} // namespace

// Collects the areas the level-dependent drawing can change, all in component coordinates and
// widened by 2 px: each column's bar and peak-marker box, and each bloom rectangle.
juce::RectangleList<int> levelsArea (Rect leftColumn, Rect rightColumn, Values left, Values right, const BloomPicture& bloom)
{
    juce::RectangleList<int> area;
    area.add (levelMarksArea (leftColumn, left).getSmallestIntegerContainer().expanded (2));
    area.add (levelMarksArea (rightColumn, right).getSmallestIntegerContainer().expanded (2));
    for (const auto& r : bloom.filled)
        area.add (r.expanded (2) + bloom.origin);
    return area;
}

// Draws the tint clipped to the well, a debug overlay on the columns, then the glass unless
// noGlass is set.
void drawWellGlass (juce::Graphics& g, Rect a, Rect leftColumn, Rect rightColumn, bool debug, bool noGlass)
{
    const WellShape shape (a);
    {
        juce::Graphics::ScopedSaveState saved (g);
        g.reduceClipRegion (shape.well);
        drawGlassTint (g, a);
    }
    if (debug)
    {
        juce::Graphics::ScopedSaveState saved (g);
        g.reduceClipRegion (shape.well);
        g.setColour (juce::Colour (0xff00ffff).withAlpha ((juce::uint8) 26));
        g.fillRect (leftColumn.toNearestInt());
        g.fillRect (rightColumn.toNearestInt());
    }
    if (! noGlass)
        drawGlass (g, a, shape.well, shape.corner);
}

void drawWell (juce::Graphics& g, Rect a, Rect leftColumn, Rect rightColumn, Values left, Values right, const BloomPicture& bloom, bool debug,
               bool noGlass)
{
    // Layer order matters: textures and the LED bed are drawn over the bars and markers, the bloom
    // over those, and the glass last over everything.
    drawWellLevels (g, a, leftColumn, rightColumn, left, right);
    drawWellTextures (g, a, leftColumn, rightColumn);
    drawWellBloom (g, a, bloom);
    drawWellGlass (g, a, leftColumn, rightColumn, debug, noGlass);
}
} // namespace levelbars
