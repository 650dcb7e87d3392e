// Knob drawing of CustomLookAndFeel. Angles are plain radians on screen
// coordinates (y down): the travel runs from 5pi/6 (lower left) through
// 3pi/2 (top) to 13pi/6 (lower right).

#include "gui/foundation/CustomLookAndFeel.h"

#include "gui/foundation/LookAndFeelKeys.h"

#include <algorithm>
#include <cmath>

namespace
{
// The three angles fit together: travelStart + travelSpan = 5pi/6 + 4pi/3 = 13pi/6, and topAngle =
// 3pi/2 lies exactly halfway (5pi/6 + 2pi/3), so a normalised position of 0.5 points straight up.
constexpr float travelStart = juce::MathConstants<float>::pi * 5.0f / 6.0f;
constexpr float travelSpan = juce::MathConstants<float>::pi * 4.0f / 3.0f;
constexpr float travelEnd = travelStart + travelSpan;
constexpr float topAngle = juce::MathConstants<float>::pi * 1.5f;


// Shared measurements of one knob: cx and cy are the centre, r the face radius, margin the free
// space between the face and the nearer component edge, and trackR the radius of the value track,
// which lies outside the face.
struct KnobGeometry
{
    float cx = 0, cy = 0, r = 0, margin = 0, trackR = 0;
    float left() const { return cx - r; }
    float top() const { return cy - r; }
    juce::Rectangle<float> face() const { return { cx - r, cy - r, 2.0f * r, 2.0f * r }; }
    juce::Point<float> at (float angle, float distance) const
    {
        // With y pointing down, angle pi/2 points down and 3pi/2 up, so at (topAngle, d) gives
        // (cx, cy - d).
        return { cx + distance * std::cos (angle), cy + distance * std::sin (angle) };
    }
};

struct KnobStyle
{
    bool enabled = true;
    float A = 1.0f;
    juce::Colour accent;
    int scale = 1;
    bool bipolar = false;
    bool inverted = false;
    double defaultNorm = 0.0;
};

// Approximates the arc on trackR from angle a to angle b by segments + 1 points joined with
// straight lines, so segments must be positive. With a > b the path simply runs backwards. For
// example, 48 segments over the full 4pi/3 travel gives a step of about 0.087 rad.
juce::Path arcPath (const KnobGeometry& k, float a, float b, int segments)
{
    juce::Path p;
    for (int i = 0; i <= segments; ++i)
    {
        const auto t = a + ((float) i / (float) segments) * (b - a);
        const auto pt = k.at (t, k.trackR);
        if (i == 0)
            p.startNewSubPath (pt);
        else
            p.lineTo (pt);
    }
    return p;
}

void strokeRound (juce::Graphics& g, const juce::Path& p, float width)
{
    // Curved joins and rounded caps give the arcs and tick marks round ends.
    g.strokePath (p, juce::PathStrokeType (width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

// Two drop shadows go under the face circle; their spread follows the margin, so margin 5 gives sr
// = 7 and dy = 1. The rim is the face circle filled with a light-to-dark gradient and shifted
// down-right. The face drawn over it later hides all of the rim but a crescent on that side. When
// disabled, the shift shrinks to 0.35 of the enabled one and the colours are brightened.
void drawShadowsAndRim (juce::Graphics& g, const KnobGeometry& k, const KnobStyle& s, const ThemePalette& pal)
{
    juce::Path face;
    face.addEllipse (k.face());
    // jlimit keeps the blur between 2 and 12 pixels for both tiny and very large margins.
    const auto sr = juce::jlimit (2, 12, (int) (k.margin * 1.4f));
    const auto dy = juce::jlimit (1, 4, (int) (k.margin * 0.35f));
    juce::DropShadow (juce::Colours::black.withAlpha (0.22f * s.A), sr, { 0, dy }).drawForPath (g, face);
    juce::DropShadow (juce::Colours::black.withAlpha (0.14f * s.A), std::max (2, sr / 3), { 0, 1 }).drawForPath (g, face);

    const auto c1 = s.enabled ? pal.knobRimLight : pal.knobRimLight.brighter (0.55f);
    const auto c2 = s.enabled ? pal.knobRimDark : pal.knobRimDark.brighter (0.75f);
    const juce::Point<float> offset = s.enabled ? juce::Point<float> (2.0f, 3.0f) : juce::Point<float> (0.7f, 1.05f);
    g.setGradientFill ({ c1, k.cx - 0.3f * k.r, k.cy - 0.3f * k.r, c2, k.cx + 0.6f * k.r, k.cy + 0.7f * k.r, false });
    g.fillEllipse (k.face().translated (offset.x, offset.y));
}

// Three layers are painted in order: a radial light-to-shade gradient centred up-left, a linear
// darkening toward the bottom, and an edge vignette.
void drawFace (juce::Graphics& g, const KnobGeometry& k, const KnobStyle& s, const ThemePalette& pal)
{
    const auto light = s.enabled ? pal.knobFaceLight : pal.knobFaceLightDisabled;
    const auto shade = s.enabled ? pal.knobFaceShade : pal.knobFaceShadeDisabled;
    g.setGradientFill ({ light, k.cx - 0.4f * k.r, k.cy - 0.45f * k.r, shade, k.cx + 0.9f * k.r, k.cy + k.r, true });
    g.fillEllipse (k.face());

    {
        // The saved state restores the clip when the block ends, so the vignette after it is not
        // clipped twice.
        juce::Graphics::ScopedSaveState saved (g);
        juce::Path clip;
        clip.addEllipse (k.face());
        g.reduceClipRegion (clip);
        // Only the bounding rectangle is filled; the elliptical clip limits the darkening to the
        // circle. It runs from transparent just above the centre to its darkest at the bottom
        // edge.
        g.setGradientFill ({ juce::Colours::transparentBlack, k.cx, k.cy - 0.05f * k.r,
                             juce::Colours::black.withAlpha (0.3f * s.A), k.cx, k.top() + 2.0f * k.r, false });
        g.fillRect (k.face());
    }

    // The second point (cx, cy - r) gives the radial gradient a radius of r. The 0.62 stop keeps
    // the inner 62% of the radius clear, so only the outer ring darkens toward the knobEdge
    // colour.
    juce::ColourGradient vignette (juce::Colours::transparentBlack, k.cx, k.cy,
                                   pal.knobEdge.withAlpha (0.45f * s.A), k.cx, k.cy - k.r, true);
    vignette.addColour (0.62, juce::Colours::transparentBlack);
    g.setGradientFill (vignette);
    g.fillEllipse (k.face());
}

// Draws a thin highlight on the upper edge and another on the lower edge, then a translucent cap.
// The cap is inset by 0.18r on each side, which is why its size is d - 0.36r, keeping it
// concentric with the face.
void drawHighlightsAndCap (juce::Graphics& g, const KnobGeometry& k, const KnobStyle& s, const ThemePalette& pal)
{
    const auto d = 2.0f * k.r;
    {
        juce::Graphics::ScopedSaveState saved (g);
        // The clip covers only the top 42% of the face's bounds. For r = 20 (d = 40) that is about
        // 16 rows, so only the upper arc of the ellipse shows.
        g.reduceClipRegion ((int) k.left() - 1, (int) k.top() - 1, (int) d + 2, (int) (d * 0.42f));
        g.setColour (juce::Colours::white.withAlpha ((s.enabled ? 0.22f : 0.14f) * s.A));
        // The ellipse is inset 1.4 on each side, hence d - 2.8; the max keeps the size
        // non-negative on tiny knobs.
        const auto size = std::max (0.0f, d - 2.8f);
        g.drawEllipse (k.left() + 1.4f, k.top() + 1.4f, size, size, 1.35f);
    }
    {
        juce::Graphics::ScopedSaveState saved (g);
        // The clip starts 0.25r below the centre. The ellipse is slightly larger than the face
        // (offset -0.4, size d + 0.8), so the lower highlight lies just outside the face edge.
        g.reduceClipRegion ((int) k.left() - 2, (int) (k.cy + 0.25f * k.r), (int) d + 4, (int) d);
        g.setColour (juce::Colours::white.withAlpha (0.12f * s.A));
        const auto size = std::max (0.0f, d + 0.8f);
        g.drawEllipse (k.left() - 0.4f, k.top() - 0.4f, size, size, 1.0f);
    }
    // When disabled, the cap's alpha drops to a quarter, on top of the A factor.
    const auto capK = s.enabled ? 1.0f : 0.25f;
    const auto capSize = std::max (0.0f, d - 0.36f * k.r);
    g.setGradientFill ({ juce::Colours::white.withAlpha (0.3f * s.A * capK), k.cx - 0.3f * k.r, k.cy - 0.35f * k.r,
                         pal.knobRimLight.withAlpha (0.2f * s.A * capK), k.cx + 0.4f * k.r, k.cy + 0.5f * k.r, false });
    g.fillEllipse (k.left() + 0.18f * k.r, k.top() + 0.18f * k.r, capSize, capSize);
}

// The full-travel track is painted as a wide faint black stroke under a narrower grey one; when
// disabled both use half their alpha. The value arc follows only for enabled knobs, as a wide
// translucent accent glow under a narrower, nearly opaque core.
void drawTrackAndArc (juce::Graphics& g, const KnobGeometry& k, const KnobStyle& s, float valueAngle)
{
    const auto kk = s.enabled ? 1.0f : 0.5f;
    const auto track = arcPath (k, travelStart, travelEnd, 48);
    g.setColour (juce::Colours::black.withAlpha (0.1f * s.A * kk));
    // The widths scale with r but are capped. For r = 20, 0.19r = 3.8 is capped to 3.2, and times
    // 1.3 gives 4.16.
    strokeRound (g, track, std::min (0.19f * k.r, 3.2f) * 1.3f);
    g.setColour (juce::Colour (0xff92979e).withAlpha (0.7f * s.A * kk));
    strokeRound (g, track, std::min (0.13f * k.r, 2.2f));

    if (! s.enabled)
        return;
    // The fill starts at travelEnd when inverted, at the top when bipolar, and at travelStart
    // otherwise; inverted takes precedence over bipolar.
    const auto start = s.inverted ? travelEnd : (s.bipolar ? topAngle : travelStart);
    // Ordering the two angles lets the arc lie on either side of its start. For example, bipolar
    // at sliderPos 0.25 gives valueAngle 7pi/6, so the arc runs from 7pi/6 to 3pi/2.
    const auto a = std::min (start, valueAngle), b = std::max (start, valueAngle);
    // Arcs of 0.02 rad or less are skipped, so a knob resting at its start shows no stray dot.
    if (b - a <= 0.02f)
        return;
    const auto arc = arcPath (k, a, b, 52);
    g.setColour (s.accent.withAlpha ((juce::uint8) 0x29));
    strokeRound (g, arc, std::min (0.28f * k.r, 4.6f));
    g.setColour (s.accent.withAlpha ((juce::uint8) 0xe6));
    strokeRound (g, arc, std::min (0.15f * k.r, 2.4f) * 1.05f);
}

enum class MarkSize { small, large, fine };

// Draws a radial tick that starts just outside the track and runs inward by its length. For r =
// 20, trackR is 23.6 and outer is 26.1; a small tick is min(8, 6) = 6 long and spans radii 26.1 to
// 20.1, crossing the track.
void drawMark (juce::Graphics& g, const KnobGeometry& k, float angle, MarkSize size, juce::uint8 alpha)
{
    const auto r = k.r;
    const auto length = size == MarkSize::small ? std::min (0.4f * r, 6.0f)
                      : size == MarkSize::large ? std::min (0.53f * r, 8.0f) : std::min (0.24f * r, 3.5f);
    const auto width = size == MarkSize::small ? std::min (0.1f * r, 1.6f)
                     : size == MarkSize::large ? std::min (0.14f * r, 2.2f) : std::min (0.07f * r, 1.0f);
    const auto outer = k.trackR + std::min (0.15f * r, 2.5f);
    juce::Path p;
    p.startNewSubPath (k.at (angle, outer));
    p.lineTo (k.at (angle, outer - length));
    g.setColour (juce::Colours::black.withAlpha (alpha));
    strokeRound (g, p, width);
}

// Nothing is drawn for disabled knobs or knobs with r < 12. Otherwise both travel ends get a tick,
// plus one of three extras: for scale 2, a large tick at value 0 (and, when r >= 16, fine ticks at
// half the minimum and half the maximum); for bipolar, a large tick at the top; otherwise a tick
// at the default.
void drawScaleMarks (juce::Graphics& g, const KnobGeometry& k, const KnobStyle& s, juce::Slider& slider)
{
    if (! s.enabled || k.r < 12.0f)
        return;
    drawMark (g, k, travelStart, MarkSize::small, 0x61);
    drawMark (g, k, travelEnd, MarkSize::small, 0x61);

    const auto angleOf = [&slider] (double value)
    {
        // Plain values go through the slider's own value-to-proportion mapping, so any skew is
        // honoured. On a linear -24..24 range, -12 maps to 0.25 and so to the angle 7pi/6.
        return travelStart + (float) slider.valueToProportionOfLength (value) * travelSpan;
    };
    if (s.scale == 2)
    {
        if (k.r >= 16.0f)
        {
            drawMark (g, k, angleOf (slider.getMinimum() * 0.5), MarkSize::fine, 0x3d);
            drawMark (g, k, angleOf (slider.getMaximum() * 0.5), MarkSize::fine, 0x3d);
        }
        drawMark (g, k, angleOf (0.0), MarkSize::large, 0x80);
    }
    else if (s.bipolar)
        drawMark (g, k, topAngle, MarkSize::large, 0x80);
    else if (s.defaultNorm > 0.01 && s.defaultNorm < 0.99)
        drawMark (g, k, travelStart + (float) s.defaultNorm * travelSpan, MarkSize::small, 0x80);
}

// The pointer is a tapered quad from 0.22r to 0.94r along the angle: 0.62w wide on each side at
// the base, 0.3w at the tip. n is the unit normal, (cos, sin) turned a quarter turn. A thicker
// black line shifted by (0.6, 1) is drawn first as its shadow. For r = 20, w = 3.8.
void drawKnobPointer (juce::Graphics& g, const KnobGeometry& k, const KnobStyle& s, float angle, juce::Colour pointer)
{
    const auto pi = k.at (angle, 0.22f * k.r);
    const auto po = k.at (angle, 0.94f * k.r);
    const auto w = juce::jlimit (2.6f, 4.4f, 0.19f * k.r);

    g.setColour (juce::Colours::black.withAlpha (s.enabled ? 0.22f : 0.16f));
    g.drawLine ({ pi.translated (0.6f, 1.0f), po.translated (0.6f, 1.0f) }, 1.3f * w);

    const juce::Point<float> n (-std::sin (angle), std::cos (angle));
    juce::Path body;
    body.startNewSubPath (pi + n * (0.62f * w));
    body.lineTo (po + n * (0.3f * w));
    body.lineTo (po - n * (0.3f * w));
    body.lineTo (pi - n * (0.62f * w));
    body.closeSubPath();
    g.setColour (pointer.withAlpha (s.enabled ? 1.0f : 0.62f));
    g.fillPath (body.createPathWithRoundedCorners (1.2f));
}
} // namespace

// The two unnamed rotary angles from the slider are ignored; the fixed travel above is used
// instead. Layers are painted back to front, each over the last.
void CustomLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                          float, float, juce::Slider& slider)
{
    const auto size = (float) std::min (width, height);
    if (size < 1.0f)
        return;

    KnobGeometry k;
    k.cx = (float) x + (float) width * 0.5f;
    k.cy = (float) y + (float) height * 0.5f;
    // The radius is half the smaller side minus min(15%, 5). For a 60x50 area: size 50, r = 20,
    // margin = min(10, 5) = 5, trackR = 23.6.
    k.r = size * 0.5f - std::min (size * 0.15f, 5.0f);
    // Very small areas fall back to half the size minus 1. For size 2, r is first 0.7, then max(0,
    // 0.5) = 0.5, and the check below returns without drawing; size 3 gives r = 1.05 and is drawn.
    if (k.r < 1.0f)
        k.r = std::max (size * 0.5f - 1.0f, 0.5f);
    if (k.r <= 0.5f)
        return;
    k.margin = std::min ((float) width * 0.5f - k.r, (float) height * 0.5f - k.r);
    k.trackR = 1.18f * k.r;

    const auto& props = slider.getProperties();
    KnobStyle s;
    s.enabled = slider.isEnabled();
    s.A = s.enabled ? 1.0f : 0.62f;
    // Only ringColour 2 selects the warm accent; 1, the default when the property is absent, and
    // any other value select the regular accent.
    s.accent = (int) props.getWithDefault (LookAndFeelKeys::ringColour, 1) == 2 ? palette.accentWarm : palette.accent;
    s.scale = props.getWithDefault (LookAndFeelKeys::scale, 1);
    s.bipolar = props.getWithDefault (LookAndFeelKeys::isBipolar, false);
    s.inverted = props.getWithDefault (LookAndFeelKeys::isInverted, false);
    s.defaultNorm = props.getWithDefault (LookAndFeelKeys::defaultNorm, (double) sliderPos);

    // sliderPos is a 0..1 proportion, so 0 gives travelStart, 1 gives travelEnd and 0.5 gives
    // topAngle.
    const auto valueAngle = travelStart + sliderPos * travelSpan;
    drawShadowsAndRim (g, k, s, palette);
    drawFace (g, k, s, palette);
    drawHighlightsAndCap (g, k, s, palette);
    drawTrackAndArc (g, k, s, valueAngle);
    drawScaleMarks (g, k, s, slider);
    drawKnobPointer (g, k, s, valueAngle, palette.knobPointer);
}
