/*
 * Paints ScopePanel's Master AUTO overlay from the clock alone. drawMasterAutoOverlay turns the
 * seconds since masterAutoStartTime into an Envelope of fades, pulses and jitter and picks two
 * inks. It then draws, each over the last and inside one rounded clip: the backdrop, the wordmark,
 * the caption glow and text, the progress track and the scanlines. Nothing is kept between paints,
 * so each frame depends only on the time, masterAutoProgress and the area, and the animation
 * advances only as often as the panel repaints.
 */
#include "gui/scope/ScopePanel.h"

#include "gui/foundation/GuiClock.h"
#include "gui/foundation/RoundStroke.h"
#include "gui/foundation/ThemeColours.h"
#include "gui/foundation/UiFonts.h"
#include "gui/scope/ScopeColours.h"

#include <cmath>

// The animated overlay shown on the plot while the Master AUTO pass runs: a
// dimmed screen, a glowing "AUTO" wordmark, the caption "working..." and a
// progress track.

using scopecolour::lighten;
using scopecolour::darken;
using scopecolour::withAlphaFraction;

namespace
{
constexpr float twoPi = juce::MathConstants<float>::twoPi;

// The fractional part in [0, 1), negatives included, since floor rounds down: frac (-0.25) is
// 0.75.
float frac (float v) { return v - std::floor (v); }

// Every time-varying amount the overlay reads, computed once per paint so that the backdrop,
// wordmark and caption move in step.
struct Envelope
{
    float t, fade, strength, breath, wordStrength, sweep, glitch, glitchShift, wobbleX, wobbleY;
};

Envelope makeEnvelope (float t)
{
    Envelope e {};
    e.t = t;
    // fade ramps linearly from 0 to 1 over the first 0.22 s (t = 0.11 gives 0.5). strength pulses
    // between 0.78 and 1.0 of fade at 0.44 Hz, so every layer scaled by it fades in together.
    e.fade = juce::jlimit (0.0f, 1.0f, t / 0.22f);
    e.strength = (0.78f + 0.22f * (0.5f + 0.5f * std::sin (twoPi * 0.44f * t))) * e.fade;
    // s is 0 at t = 0 (the sine of minus half pi) and cycles at 0.155 Hz. breath is its smoothstep
    // 3s² − 2s³, which flattens the turns at 0 and 1.
    const auto s = 0.5f + 0.5f * std::sin (twoPi * 0.155f * t - juce::MathConstants<float>::halfPi);
    e.breath = s * s * (3.0f - 2.0f * s);
    // The wordmark never drops below 24 % of strength, even at breath 0.
    e.wordStrength = (0.24f + 0.76f * e.breath) * e.strength;
    // The progress dot's place along the track, running from 0 to 1 once every 1 / 0.145, about
    // 6.9 s.
    e.sweep = frac (0.145f * t);
    // h runs a 7.4 s cycle whose phase a slow sine warps. glitch is non-zero only in the cycle's
    // last 0.28: it jumps to about 1 at h = 7.12 and falls linearly to 0 at 7.4 (h = 7.26 gives
    // 0.5). A negative h early on gives 0.
    const auto h = std::fmod (t + 0.43f * std::sin (0.71f * t), 7.4f);
    e.glitch = h > 7.12f ? juce::jlimit (0.0f, 1.0f, (7.4f - h) / 0.28f) : 0.0f;
    // A fast-swinging offset between 0.2 and 2.6 px, scaled by glitch, so it is 0 outside a
    // glitch.
    e.glitchShift = (1.4f + 1.2f * std::sin (41.0f * t)) * e.glitch;
    // Small pixel drifts of the wordmark: at most 0.77 px across and 0.38 px down.
    e.wobbleX = 0.55f * std::sin (1.17f * t) + 0.22f * std::sin (3.91f * t);
    e.wobbleY = 0.38f * std::sin (0.83f * t + 1.4f);
    return e;
}

struct Inks
{
    juce::Colour a, b, a2;
};

Inks makeInks()
{
    // a is a near-fully saturated teal and b an orange. a2, a lightened a, is used for the
    // wordmark's solid face.
    const auto a = ThemeColours::teal.withSaturation (0.98f).withBrightness (0.98f);
    const auto b = ThemeColours::orange.withSaturation (0.9f).withBrightness (1.0f);
    return { a, b, lighten (a, 1.34f) };
}

// Draws the path at an offset without changing it, so that one glyph path serves as shadow, ghost,
// fringe and face.
void fillPathAt (juce::Graphics& g, const juce::Path& p, juce::Colour c, float dx, float dy)
{
    g.setColour (c);
    g.fillPath (p, juce::AffineTransform::translation (dx, dy));
}

// Uses whatever font the caller set on g. s scales every alpha.
void drawGlowText (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> box, juce::Colour colour, float s)
{
    const auto j = juce::Justification::centred;
    // Three rings of four copies, offset by 22 % of m across and 18 % of m up and down. The widest
    // ring is the faintest: m = 11 at 0.065·s, 6 at 0.13·s, 2.5 at 0.24·s. After them come a drop
    // shadow, the face at 0.95·s and a white highlight one pixel up.
    for (auto m : { 11.0f, 6.0f, 2.5f })
    {
        const auto alpha = (m > 9.0f ? 0.065f : (m > 4.0f ? 0.13f : 0.24f)) * s;
        g.setColour (withAlphaFraction (colour, alpha));
        for (auto offset : { juce::Point<float> (-0.22f * m, 0), { 0.22f * m, 0 }, { 0, -0.18f * m }, { 0, 0.18f * m } })
            g.drawText (text, box + offset, j, false);
    }
    g.setColour (withAlphaFraction (colour, 0.24f * s));
    g.drawText (text, box.translated (2.0f, 2.0f), j, false);
    g.setColour (withAlphaFraction (colour, 0.95f * s));
    g.drawText (text, box, j, false);
    g.setColour (withAlphaFraction (juce::Colours::white, 0.11f * s));
    g.drawText (text, box.translated (0.0f, -1.0f), j, false);
}

// The wordmark is drawn as a glyph path so that it can be offset, stroked and clipped into bands.
// s is its strength, and L is the letter height, which also sizes its bands, scanlines and rules.
void drawAutoWordmark (juce::Graphics& g, juce::Rectangle<float> box, float s, const Envelope& env, const Inks& ink, float L)
{
    juce::GlyphArrangement glyphs;
    const auto font = makeMonoFont (0.92f * L, true).withExtraKerningFactor (0.035f).withHorizontalScale (1.1f);
    // Fits the text into the middle 80 % of the box, moved by the wobble. The last argument lets
    // the glyphs be squeezed across to 0.82 before the font shrinks.
    glyphs.addFittedText (font, "AUTO", box.getX() + 0.1f * box.getWidth() + env.wobbleX, box.getY() + env.wobbleY,
                          0.8f * box.getWidth(), box.getHeight(), juce::Justification::centred, 1, 0.82f);
    juce::Path p;
    glyphs.createPath (p);
    const auto bounds = p.getBounds();
    // An empty path gives zero-size ellipses, bands and clips, so nothing is drawn.
    if (bounds.getWidth() <= 0.0f || bounds.getHeight() <= 0.0f)
        return;
    const auto centre = bounds.getCentre();
    const auto t = env.t;

    // Six radial halos, from the largest (n = 5, about 2.04 times the text's width) to the
    // smallest (1.08 times). The smaller ones are more opaque, so the glow brightens toward the
    // centre.
    for (int n = 5; n >= 0; --n)
    {
        const auto k = (float) n / 5.0f;
        const auto ellipse = juce::Rectangle<float> ((1.08f + 0.96f * k) * bounds.getWidth(), (1.02f + 0.92f * k) * bounds.getHeight())
                                 .withCentre (centre);
        juce::ColourGradient halo (withAlphaFraction (ink.a, ((1.0f - k) * 0.04f + 0.022f) * s), centre.x, centre.y,
                                   ink.a.withAlpha (0.0f), ellipse.getX() + 0.52f * ellipse.getWidth(),
                                   ellipse.getY() + 0.54f * ellipse.getHeight(), true);
        halo.addColour (0.05875, withAlphaFraction (ink.a, 0.012f * s));
        g.setGradientFill (halo);
        g.fillEllipse (ellipse);
    }

    // A shadow 2.5 px below, then teal ghosts down-left and orange ghosts down-right. The nearer
    // pairs are stronger (0.09 at d = 1.6, 0.04 at d = 5).
    fillPathAt (g, p, withAlphaFraction (juce::Colours::black, 0.42f * s), 0.0f, 2.5f);
    for (auto d : { 5.0f, 3.0f, 1.6f })
    {
        const auto a = d > 4.0f ? 0.04f : (d > 2.0f ? 0.06f : 0.09f);
        fillPathAt (g, p, withAlphaFraction (darken (ink.a, 1.15f), a * s), -0.38f * d, 0.18f * d);
        fillPathAt (g, p, withAlphaFraction (darken (ink.b, 1.05f), 0.55f * a * s), 0.34f * d, 0.22f * d);
    }

    // An outer glow built from wide, faint strokes to narrow, brighter ones.
    const std::pair<float, float> strokes[] { { 10.0f, 0.055f }, { 6.0f, 0.11f }, { 3.0f, 0.22f } };
    for (const auto& [width, alpha] : strokes)
    {
        g.setColour (withAlphaFraction (lighten (ink.a, 1.32f), alpha * s));
        roundstroke::stroke (g, p, width);
    }

    // Offset teal and orange copies on either side, which give the letters colour fringes.
    fillPathAt (g, p, withAlphaFraction (lighten (ink.a, 1.45f), (0.075f + 0.03f * env.breath) * s), -0.6f, 0.0f);
    fillPathAt (g, p, withAlphaFraction (lighten (ink.b, 1.12f), 0.045f * s), 0.8f, 0.6f);
    fillPathAt (g, p, withAlphaFraction (lighten (ink.a, 1.24f), 0.22f * s), -1.6f, 0.0f);
    fillPathAt (g, p, withAlphaFraction (lighten (ink.b, 1.1f), 0.09f * s), 1.4f, 0.8f);

    // Four thin bands drift down the letters; frac wraps each one back to the top. Inside each
    // band's clip the path is shown shifted sideways by dx, so the letters look torn along it.
    // ScopedSaveState drops the clip after each band.
    for (int i = 0; i < 4; ++i)
    {
        const auto bandHeight = juce::jmax (1.6f, (0.024f + 0.006f * (float) (i % 2)) * L);
        const auto y = bounds.getY() + frac (0.21f * (float) i + 0.17f + 0.055f * t) * bounds.getHeight();
        const auto dx = std::sin ((0.43f * (float) i + 2.7f) * t + 1.91f * (float) i) * (0.24f * (float) i + 0.55f);
        juce::Graphics::ScopedSaveState save (g);
        // The strip reaches 2 px left and 4 px right of the text, so the shifted copies are not
        // cut off at the edges.
        g.reduceClipRegion (juce::Rectangle<float> (bounds.getX() - 2.0f, y, bounds.getWidth() + 6.0f, bandHeight).getSmallestIntegerContainer());
        fillPathAt (g, p, withAlphaFraction (lighten (ink.a, 1.28f), 0.06f * s), dx, 0.0f);
        fillPathAt (g, p, withAlphaFraction (lighten (ink.b, 1.08f), 0.032f * s), -0.65f * dx, 0.5f);
    }

    // Only during a glitch: colour-split copies spread apart by glitchShift, and a white slice in
    // a strip that jumps quickly up and down the letters.
    if (env.glitch > 0.01f)
    {
        fillPathAt (g, p, withAlphaFraction (lighten (ink.b, 1.05f), 0.24f * env.glitch * s), -env.glitchShift, 1.0f);
        fillPathAt (g, p, withAlphaFraction (lighten (ink.a, 1.55f), 0.24f * env.glitch * s), env.glitchShift, -1.0f);
        juce::Graphics::ScopedSaveState save (g);
        g.reduceClipRegion (juce::Rectangle<float> (bounds.getX(), bounds.getY() + (0.32f + 0.18f * std::sin (19.0f * t)) * bounds.getHeight(),
                                                    bounds.getWidth(), juce::jmax (2.0f, 0.075f * L)).getSmallestIntegerContainer());
        fillPathAt (g, p, withAlphaFraction (juce::Colours::white, 0.25f * env.glitch * s), 1.6f * env.glitchShift, 0.0f);
    }

    // The solid face goes on after all the effects so that it stays readable. breath lifts it from
    // 0.92 to 1.0 of s.
    fillPathAt (g, p, withAlphaFraction (ink.a2, (0.92f + 0.08f * env.breath) * s), 0.0f, 0.0f);
    fillPathAt (g, p, withAlphaFraction (juce::Colours::white, (0.1f + 0.05f * env.breath) * s), 0.0f, -1.0f);

    {
        juce::Graphics::ScopedSaveState save (g);
        const auto area = bounds.expanded (3.0f);
        g.reduceClipRegion (area.getSmallestIntegerContainer());
        // The scanlines scroll down at 2 px per second; fmod wraps the offset into one spacing, so
        // the first line starts at or below the text's top.
        const auto spacing = juce::jmax (3.0f, 0.08f * L);
        g.setColour (withAlphaFraction (juce::Colours::black, 0.085f * s));
        for (auto y = bounds.getY() + std::fmod (2.0f * t, spacing); y < area.getBottom(); y += spacing)
            g.fillRect (area.getX(), y, area.getWidth(), 1.0f);
    }

    // Four faint gradient streaks that wander across the text and fade out toward their right
    // ends.
    for (int j = 0; j < 4; ++j)
    {
        const auto width = (0.28f + 0.1f * (float) j) * bounds.getWidth();
        const auto x = centre.x - width / 2.0f + 5.0f * std::sin (((float) j + 2.1f) * t);
        const auto y = bounds.getY() + frac (0.19f * (float) j + 0.075f * (0.5f + 0.5f * std::sin (8.7f * t)) + 0.035f * t) * bounds.getHeight();
        g.setGradientFill (juce::ColourGradient (withAlphaFraction (ink.a, 0.045f * s), x, y, ink.a.withAlpha (0.0f), x + 0.52f * width, y, false));
        g.fillRect (x, y, width, 1.0f);
    }

    // Four rules below the text's vertical centre, at 0.018·d·L apart, fading with distance: d = 1
    // at 0.05·s, d = 4 at 0.0125·s. With L = 80, the lowest is 5.76 px below the centre.
    for (int d = 4; d >= 1; --d)
    {
        g.setColour (withAlphaFraction (ink.a, 0.05f / (float) d * s));
        const auto y = std::round (bounds.getCentreY() + 0.018f * (float) d * L);
        g.fillRect (bounds.getX() - 0.05f * L, y, bounds.getWidth() + 0.1f * L, 1.0f);
    }
}

// Everything behind the text. Its dims follow fade alone, and its glows and noise follow strength.
void drawBackdrop (juce::Graphics& g, juce::Rectangle<float> area, const Envelope& env, const Inks& ink)
{
    const auto X = area.getX(), Y = area.getY(), W = area.getWidth(), H = area.getHeight();
    const auto S = env.strength, t = env.t;
    // Inset by 1 px. jmax keeps the size at zero or more for tiny areas.
    const juce::Rectangle<float> dim (X + 1.0f, Y + 1.0f, juce::jmax (0.0f, W - 2.0f), juce::jmax (0.0f, H - 2.0f));
    g.setColour (withAlphaFraction (juce::Colours::black, 0.82f * env.fade));
    g.fillRoundedRectangle (dim, 12.0f);
    // The vignette stays clear up to 42 % of the way to the bottom-right corner and darkens to
    // 0.48·fade there.
    juce::ColourGradient vignette (juce::Colours::transparentBlack, area.getCentreX(), area.getCentreY(),
                                   withAlphaFraction (juce::Colours::black, 0.48f * env.fade), area.getRight(), area.getBottom(), true);
    vignette.addColour (0.42, juce::Colours::transparentBlack);
    g.setGradientFill (vignette);
    g.fillRoundedRectangle (dim, 12.0f);

    // Six glow ellipses, from full size down to half the width and 38 % of the height, centred a
    // little above the middle with a slow vertical drift.
    for (int n = 5; n >= 0; --n)
    {
        const auto k = (float) n / 5.0f;
        const auto w = (0.5f + 0.55f * k) * W, h = (0.38f + 0.62f * k) * H;
        const juce::Rectangle<float> e (X + (W - w) / 2.0f, Y + (H - h) / 2.0f + (0.006f * std::sin (0.52f * t) - 0.01f) * H, w, h);
        const auto alpha = ((1.0f - k) * 0.05f + 0.026f) * S;
        juce::ColourGradient glow (withAlphaFraction (ink.a, alpha), e.getCentreX(), e.getCentreY(), ink.a.withAlpha (0.0f),
                                   e.getX() + 0.52f * w, e.getY() + 0.52f * h, true);
        glow.addColour (0.05875, withAlphaFraction (ink.a, 0.28f * alpha));
        g.setGradientFill (glow);
        g.fillEllipse (e);
    }

    // The grid pitch is H / 32, held between 5 and 8 px (H = 200 gives 6.25). Columns scroll right
    // at 8 px/s and rows down at 4 px/s. Both are wrapped into one pitch and rounded to whole
    // pixels, so the one-pixel lines stay sharp.
    const auto m = juce::jlimit (5.0f, 8.0f, H / 32.0f);
    g.setColour (withAlphaFraction (ink.a, 0.04f * S));
    for (auto x = std::round (X + std::fmod (8.0f * t, m)); x < X + W; x = std::round (x + m))
        g.fillRect (x, Y, 1.0f, H);
    g.setColour (withAlphaFraction (ink.a, 0.028f * S));
    for (auto y = std::round (Y + std::fmod (4.0f * t, m)); y < Y + H; y = std::round (y + m))
        g.fillRect (X, y, W, 1.0f);

    // A dark band 22 % of H tall, darkest in its middle, crosses the area once every 1 / 0.075,
    // about 13.3 s. It starts half a band above the top.
    const auto band = 0.22f * H;
    const auto top = Y + frac (0.075f * t) * H - band / 2.0f;
    juce::ColourGradient scan (juce::Colours::transparentBlack, 0.0f, top, juce::Colours::transparentBlack, 0.0f, top + band, false);
    scan.addColour (0.5, withAlphaFraction (juce::Colours::black, 0.115f * S));
    g.setGradientFill (scan);
    g.fillRect (X, top, W, band);

    // seed steps 18 times a second, so the 46 noise dashes jump to new places at that rate and
    // hold still in between. u and v, the fractional parts of large multiples of sines of i and
    // seed, scatter them over [0, 1). p sets each dash's length and brightness, and every seventh
    // dash uses the orange ink.
    const auto seed = std::floor (18.0f * t);
    for (int i = 0; i <= 45; ++i)
    {
        const auto u = frac (43758.547f * std::sin (12.9898f * (float) i + 78.233f * seed));
        const auto v = frac (24634.635f * std::sin (39.3467f * (float) i + 11.135f * seed));
        const auto p = 0.5f + 0.5f * std::sin (6.127f * (float) i + 3.37f * seed);
        g.setColour (withAlphaFraction (i % 7 == 0 ? ink.b : ink.a, (0.012f + 0.02f * p) * S));
        const auto x = X + u * W;
        // The width stops at the area's right edge.
        g.fillRect (x, std::round (Y + v * H), juce::jmin (x + 2.0f + 14.0f * p, X + W) - x, 1.0f);
    }

    // Five vertical streaks that move to new places twice a second. Each shows only while its slow
    // sine v is at least 0.42, and its opacity follows v.
    const auto q = 19.191f * std::floor (2.0f * t);
    for (int i = 0; i <= 4; ++i)
    {
        const auto r = frac (17842.912f * std::sin (31.731f * (float) i + q));
        const auto v = 0.5f + 0.5f * std::sin ((0.13f * (float) i + 0.72f) * t + 2.41f * (float) i);
        if (v < 0.42f)
            continue;
        const auto x = X + r * W, y0 = Y + (0.08f + 0.1f * (float) (i % 3)) * H;
        const auto y1 = juce::jmin (Y + H, y0 + (0.38f + 0.12f * (float) (i % 2)) * H);
        g.setColour (withAlphaFraction (i % 2 == 1 ? ink.b : ink.a, 0.02f * S * v));
        g.drawLine (x, y0, x + 2.0f * std::sin (0.91f * t + (float) i), y1, 1.0f);
    }

    // Ten specks that move to new places twice a second, each 0.45 to 1.15 px across and pulsing
    // in size.
    const auto c = std::floor (2.0f * t);
    g.setColour (withAlphaFraction (juce::Colours::white, 0.02f * S));
    for (int j = 0; j <= 9; ++j)
    {
        const auto x = frac (31415.9f * std::sin (9.17f * (float) j + 47.23f * c));
        const auto y = frac (27182.8f * std::sin (4.71f * (float) j + 13.57f * c));
        const auto size = 0.45f + 0.7f * (0.5f + 0.5f * std::sin (5.11f * (float) j + 1.7f * t));
        g.fillEllipse (X + x * W, Y + y * H, size, size);
    }
}
} // namespace

void ScopePanel::drawMasterAutoOverlay (juce::Graphics& g, juce::Rectangle<float> area) const
{
    // Draws nothing unless the pass is active and the area has size.
    if (! masterAutoActive || area.getWidth() <= 0.0f || area.getHeight() <= 0.0f)
        return;

    const auto now = GuiClock::nowSeconds();
    // t counts from masterAutoStartTime, which setMasterAutoProgress stamps when a pass starts. An
    // unset start (0) or a clock behind it gives t = 0, the start of the fade-in.
    const auto t = masterAutoStartTime > 0.0 && now > masterAutoStartTime ? (float) (now - masterAutoStartTime) : 0.0f;
    const auto env = makeEnvelope (t);
    const auto ink = makeInks();
    const auto X = area.getX(), Y = area.getY(), W = area.getWidth(), H = area.getHeight();
    const auto S = env.strength;

    // The saved state drops the rounded clip on return. Its radius, 14, is the value of
    // glassCorner.
    juce::Graphics::ScopedSaveState save (g);
    juce::Path clip;
    clip.addRoundedRectangle (area, 14.0f);
    g.reduceClipRegion (clip);

    drawBackdrop (g, area, env, ink);

    // The sizes follow the height within limits: wordmark L from 44 to 80, caption font F from 13
    // to 22, gap G from 5 to 11. T places the stack (word, gap, caption and 15 px for the track)
    // at 48 % of the free height. For H = 200: L = 72, F = 21, G = 7, the stack is 128.14, and T =
    // Y + 34.5.
    const auto L = juce::jlimit (44.0f, 80.0f, 0.36f * H);
    const auto F = juce::jlimit (13.0f, 22.0f, 0.105f * H);
    const auto G = juce::jlimit (5.0f, 11.0f, 0.035f * H);
    const auto T = Y + (H - (G + 1.06f * L + 1.42f * F + 15.0f)) * 0.48f;
    const juce::Rectangle<float> word (X + 0.12f * W, T, 0.76f * W, 1.06f * L);
    const juce::Rectangle<float> caption (X + 0.18f * W, T + 1.06f * L + G, 0.64f * W, 1.42f * F);

    drawAutoWordmark (g, word, env.wordStrength, env, ink, L);

    // A soft ellipse behind the caption, 1.2 times as wide and 2.1 times as tall as it: orange at
    // the centre, pulsing, and teal toward the rim.
    const auto glowArea = caption.withSizeKeepingCentre (caption.getWidth() * 1.2f, caption.getHeight() * 2.1f);
    juce::ColourGradient captionGlow (withAlphaFraction (ink.b, (0.72f + 0.28f * (0.5f + 0.5f * std::sin (3.1f * t))) * 0.05f * S),
                                      glowArea.getCentreX(), glowArea.getCentreY(), juce::Colours::transparentBlack,
                                      glowArea.getRight(), glowArea.getBottom(), true);
    captionGlow.addColour (0.65, withAlphaFraction (ink.a, 0.014f * S));
    g.setGradientFill (captionGlow);
    g.fillEllipse (glowArea);

    g.setFont (makeMonoFont (F, true).withExtraKerningFactor (0.085f));
    drawGlowText (g, "working...", caption, ink.a.interpolatedWith (ink.b, 0.32f), 0.92f * S);

    // The track spans 44 % of W, centred, 9 px below the caption.
    const auto y0 = caption.getBottom() + 9.0f;
    const auto x = area.getCentreX() - 0.22f * W;
    const auto trackWidth = 0.44f * W;
    g.setColour (withAlphaFraction (juce::Colours::black, 0.14f * S));
    g.fillRoundedRectangle (x - 1.0f, y0 - 1.0f, trackWidth + 2.0f, 4.0f, 2.0f);
    // The fill is never narrower than 3.5 % of the track, so a pass at 0 still shows a sliver.
    const auto fillWidth = juce::jmax (0.035f, juce::jlimit (0.0f, 1.0f, masterAutoProgress)) * trackWidth;
    g.setGradientFill (juce::ColourGradient (withAlphaFraction (ink.a, 0.92f * S), x, 0.0f, withAlphaFraction (ink.b, 0.9f * S),
                                             x + fillWidth, 0.0f, false));
    g.fillRoundedRectangle (x, y0 + 1.0f, fillWidth, 2.0f, 1.0f);
    g.setColour (withAlphaFraction (lighten (ink.a, 1.35f), 0.34f * S));
    // This dot travels the whole track on the sweep cycle, whatever the progress.
    g.fillEllipse (x + trackWidth * env.sweep - 2.5f, y0 + 1.0f - 2.5f, 5.0f, 5.0f);

    // Scanlines every 4 px over the whole area. Lines whose truncated y is a multiple of 8 are
    // drawn darker.
    for (auto y = Y + 1.0f; y < Y + H; y += 4.0f)
    {
        g.setColour (withAlphaFraction (juce::Colours::black, ((int) y % 8 == 0 ? 0.036f : 0.022f) * S));
        g.fillRect (X, y, W, 1.0f);
    }
}
