/*
 * Draws the gain-reduction meter in one of two layouts chosen by component size. The tall layout
 * has a "GR" caption over a bezelled well holding a dark channel, the dB marks, the eased bar and
 * the peak line. The compact layout squeezes an inset base, the bar, the peak line and short tick
 * marks into the whole bounds. paint picks the layout and an overall opacity, and every colour
 * then goes through the alpha helper, so that one factor dims the whole drawing. The shown and
 * peak values are clamped to 0..1 before use, and non-finite values count as zero.
 */
#include "gui/sections/GrMeterWell.h"

#include "gui/foundation/UiFonts.h"

namespace
{
const juce::Colour captionText (0xff181a1c), rim (0xff282a2c), compactBase (0xff1c1e20), idleBar (0xff505255),
    tallMarks (0xff808285), bezelLight (0xffe2e4e6), bezelGrey (0xffc0c2c5);

// Multiplies the colour's alpha by the overall opacity and clamps the product to 0..1; for
// example, alpha 0.92 at the disabled opacity 0.35 gives about 0.32.
juce::Colour at (juce::Colour c, float alpha, float opacity)
{
    return c.withAlpha (juce::jlimit (0.0f, 1.0f, alpha * opacity));
}

// NaN or infinity reads as 0, so a bad shown or peak value draws no bar rather than a bar of
// undefined height.
float clampFinite01 (float v) { return juce::jlimit (0.0f, 1.0f, std::isfinite (v) ? v : 0.0f); }

// Mark positions on the 0..24 dB scale; divided by 24 they sit at 0.25, 0.5 and 1.0 of the bar
// height.
constexpr float marksDb[] = { 6.0f, 12.0f, 24.0f };
} // namespace

void GrMeterWell::paint (juce::Graphics& g)
{
    if (getWidth() <= 0 || getHeight() <= 0)
        return;
    // A disabled component draws every element at 35 % of its normal alpha.
    const auto opacity = isEnabled() ? 1.0f : 0.35f;
    // The tall layout needs at least 26 by 58 px; falling short in either direction selects
    // compact. Compact mode also dims further when the limiter is off, to 0.35 × 0.35 ≈ 0.12 if
    // the component is disabled as well.
    if (getWidth() >= tallMinWidth && getHeight() >= tallMinHeight)
        paintTall (g, opacity);
    else
        paintCompact (g, limiterEnabled ? opacity : opacity * 0.35f);
}

void GrMeterWell::paintTall (juce::Graphics& g, float c)
{
    const auto x0 = 1.0f, y0 = 0.5f;
    // The 1 px side insets and the half-pixel top offset are clamped so that tiny sizes never give
    // a negative width or height.
    const auto w = std::max ((float) getWidth() - 2.0f, 0.0f), h = std::max ((float) getHeight() - 1.0f, 0.0f);
    const auto bottom = y0 + h;
    g.setColour (at (captionText, 0.92f, c));
    g.setFont (makeUiFont (12.6f, juce::Font::bold).withExtraKerningFactor (0.08f));
    g.drawText ("GR", juce::Rectangle<int> (juce::roundToInt (x0), juce::roundToInt (y0), juce::roundToInt (w), 14),
                juce::Justification::centred, true);

    const auto top = y0 + 14.5f;
    // e is the well height under the 14 px caption row; for example, height 58 gives h 57, bottom
    // 57.5, top 15 and e 41.5.
    const auto e = std::max (std::max (bottom - top, 0.0f) - 1.0f, 0.0f);
    // A well shorter than 22 px would leave no room for the channel, so only the caption is drawn.
    if (e < 22.0f)
        return;
    // The well is w - 10 wide, clamped to 13..17 and centred; for example, width 26 gives w 24, t
    // 14 and u 6.
    const auto t = juce::jlimit (13.0f, 17.0f, w - 10.0f), u = x0 + w / 2.0f - t / 2.0f;
    g.setColour (at (juce::Colours::black, 0.07f, c));
    g.fillRoundedRectangle (u + 0.2f, top + 0.8f, t + 1.6f, e + 1.6f, 7.3f);

    const auto endAlpha = limiterEnabled ? 0.92f : 0.78f, stopAlpha = limiterEnabled ? 0.9f : 0.76f;
    juce::ColourGradient bezel (at (bezelLight.brighter (0.18f), endAlpha, c), u, top,
                                at (bezelGrey.darker (0.12f), endAlpha, c), u + t, top + e, false);
    bezel.addColour (0.48, at (bezelLight, stopAlpha, c));
    g.setGradientFill (bezel);
    g.fillRoundedRectangle (u, top, t, e, 6.5f);
    g.setColour (at (juce::Colours::white, 0.16f, c));
    g.drawRoundedRectangle (u + 0.7f, top + 0.7f, std::max (t - 1.4f, 0.0f), std::max (e - 1.4f, 0.0f), 6.0f, 0.7f);
    g.setColour (at (rim, 0.22f, c));
    g.drawRoundedRectangle (u, top, t, e, 6.5f, 0.8f);

    // The channel sits 3 px inside the well, and its radius is capped at half its width, so a
    // narrow channel draws as a pill.
    const juce::Rectangle<float> channel (u + 3.0f, top + 3.0f, std::max (t - 6.0f, 0.0f), std::max (e - 6.0f, 0.0f));
    const auto radius = std::min (channel.getWidth() / 2.0f, 4.8f);
    juce::ColourGradient fill (at (juce::Colour (0xff15191b), 0.98f, c), 0.0f, channel.getY(),
                               at (juce::Colour (0xff070a0c), 0.98f, c), 0.0f, channel.getBottom(), false);
    fill.addColour (0.55, at (juce::Colour (0xff0b1012), 0.98f, c));
    g.setGradientFill (fill);
    g.fillRoundedRectangle (channel, radius);
    g.setColour (at (juce::Colours::black, 0.48f, c));
    g.drawRoundedRectangle (channel.reduced (0.4f), std::max (radius - 0.3f, 0.0f), 1.0f);
    g.setColour (at (juce::Colours::white, 0.08f, c));
    g.drawLine (channel.getX() + 1.4f, channel.getY() + 1.2f, channel.getRight() - 1.4f, channel.getY() + 1.2f, 1.0f);
    g.setColour (at (accent, 0.035f, c));
    g.fillRoundedRectangle (channel.reduced (2.0f), std::max (radius - 1.8f, 1.0f));
    paintTallBar (g, c, channel.reduced (2.0f), radius);
}

void GrMeterWell::paintTallBar (juce::Graphics& g, float c, juce::Rectangle<float> area, float radius)
{
    const auto bx = area.getX(), by = area.getY(), bw = area.getWidth(), bh = area.getHeight();
    // Maps 0..1 to y from the bottom of the area upward, so 1 lands on the top edge.
    auto yFor = [&] (float v) { return by + bh - v * bh; };
    g.setColour (at (tallMarks, 0.16f * (limiterEnabled ? 1.0f : 0.42f), c));
    for (auto db : marksDb)
        g.drawLine (bx, yFor (clampFinite01 (db / 24.0f)), bx + bw, yFor (clampFinite01 (db / 24.0f)), 0.9f);

    const auto v = clampFinite01 (shown);
    // Values of 0.0005 or less draw no bar at all, only the marks and the peak line.
    if (v > 0.0005f)
    {
        // Any visible bar is at least 1/120 of the height; for example, v 0.001 with bh 100 still
        // draws a bar about 0.83 px tall.
        const auto barTop = by + (1.0f - std::max (v, 1.0f / 120.0f)) * bh;
        const auto barH = std::max (by + bh - barTop, 0.0f);
        // The glow appears only above 1/24 of the scale, which is 1 dB, and only while the meter
        // is active and the limiter is enabled.
        if (active && limiterEnabled && v > 1.0f / 24.0f)
        {
            g.setColour (at (accent, 0.18f, c));
            g.fillRoundedRectangle (bx - 1.1f, barTop - 1.6f, bw + 2.2f, barH + 3.2f, radius);
        }
        g.setGradientFill (juce::ColourGradient (at (accent.brighter (0.16f), 0.98f, c), 0.0f, barTop,
                                                 at (accent.darker (0.12f), 0.72f, c), 0.0f, barTop + barH, false));
        g.fillRoundedRectangle (bx, barTop, bw, barH, std::max (radius - 2.0f, 1.0f));
        g.setColour (at (juce::Colours::white, 0.2f, c));
        g.drawLine (bx + 1.0f, barTop + 1.0f, bx + 1.0f, barTop + barH - 1.0f, 1.0f);
    }
    // The peak line is drawn on its own, so it stays visible after the bar has fallen to zero.
    if (clampFinite01 (peak) > 0.0005f)
    {
        g.setColour (at (accent.brighter (0.22f), 0.92f, c));
        g.drawLine (bx, yFor (clampFinite01 (peak)), bx + bw, yFor (clampFinite01 (peak)), 1.4f);
    }
}

void GrMeterWell::paintCompact (juce::Graphics& g, float c)
{
    // Compact mode keeps a 1 px border on every side of the base.
    const auto w = std::max ((float) getWidth() - 2.0f, 0.0f), h = std::max ((float) getHeight() - 2.0f, 0.0f);
    const auto v = clampFinite01 (shown);
    if (active && limiterEnabled && v > 0.002f)
    {
        // The glow strength grows with the bar and saturates at about v 0.42, where 2.4 × v
        // reaches 1. The outer halo extends 2 px past the component's top-left and 4 px past its
        // bottom-right.
        const auto k = std::min (2.4f * v, 1.0f);
        g.setColour (at (accent, 0.055f * k, c));
        g.fillRoundedRectangle (-2.0f, -2.0f, w + 6.0f, h + 6.0f, 5.0f);
        g.setColour (at (accent, 0.14f * k, c));
        g.fillRoundedRectangle (0.0f, 0.0f, w + 2.0f, h + 2.0f, 3.3f);
    }
    // The base is drawn darker while the meter is active.
    g.setColour (at (compactBase.darker (active ? 0.34f : 0.26f), 0.92f, c));
    g.fillRoundedRectangle (1.0f, 1.0f, w, h, 2.5f);
    g.setColour (at (rim, 0.24f, c));
    g.drawRoundedRectangle (1.0f, 1.0f, w, h, 2.5f, 1.0f);
    g.setColour (at (juce::Colours::black, 0.13f, c));
    g.drawRoundedRectangle (1.6f, 1.6f, std::max (w - 1.2f, 0.0f), std::max (h - 1.2f, 0.0f), 2.1f, 1.0f);
    // Dark lines on the left and bottom edges and light lines on the top and right give the base
    // an inset bevel.
    g.drawLine (1.9f, 2.2f, 1.9f, h - 0.2f, 1.0f);
    g.drawLine (2.2f, h + 0.1f, w - 0.2f, h + 0.1f, 1.0f);
    g.setColour (at (juce::Colours::white, 0.055f, c));
    g.drawLine (2.2f, 2.0f, w - 0.2f, 2.0f, 1.0f);
    g.drawLine (w + 0.1f, 2.2f, w + 0.1f, h - 0.2f, 1.0f);
    g.setColour (at (juce::Colours::white, 0.04f, c));
    g.drawLine (2.0f, 3.0f, w, 3.0f, 1.0f);

    // The bar area lies 1 px inside the base on each side; if it collapses to nothing, no bar,
    // peak or marks are drawn.
    const auto bw = std::max (w - 2.0f, 0.0f), bh = std::max (h - 2.0f, 0.0f);
    if (bw > 0.0f && bh > 0.0f)
        paintCompactBar (g, c, bw, bh);
}

void GrMeterWell::paintCompactBar (juce::Graphics& g, float c, float bw, float bh)
{
    const auto v = clampFinite01 (shown);
    // An inactive meter still draws its bar and peak line, but in the grey idle colour instead of
    // the accent.
    const auto barColour = active ? accent : idleBar;
    if (v > 0.0005f)
    {
        // The bar box starts at y 2 and spans bh, so its bottom lies at bh + 2.
        const auto barTop = 2.0f + (1.0f - std::max (v, 1.0f / 120.0f)) * bh;
        const auto barH = std::max (bh + 2.0f - barTop, 0.0f);
        if (active && limiterEnabled && v > 1.0f / 24.0f)
        {
            g.setColour (at (barColour, 0.09f, c));
            g.fillRoundedRectangle (1.2f, barTop - 0.8f, bw + 1.6f, barH + 1.6f, 3.1f);
        }
        g.setGradientFill (juce::ColourGradient (at (barColour, 0.98f, c), 0.0f, barTop,
                                                 at (barColour, 0.55f, c), 0.0f, barTop + barH, false));
        g.fillRoundedRectangle (2.0f, barTop, bw, barH, 1.9f);
        g.setColour (at (juce::Colours::white, 0.13f, c));
        g.drawLine (2.8f, barTop + 1.0f, 2.8f, barTop + barH - 1.0f, 1.0f);
    }
    if (clampFinite01 (peak) > 0.0005f)
    {
        g.setColour (at (active ? accent.brighter (0.12f) : idleBar, 0.72f, c));
        const auto y = 2.0f + bh - clampFinite01 (peak) * bh;
        g.drawLine (3.0f, y, 1.0f + bw, y, 1.25f);
    }
    g.setColour (at (idleBar, 0.15f, c));
    // The compact marks are 5 px ticks at the right edge only, drawn last so they sit on top of
    // the bar.
    for (auto db : marksDb)
    {
        const auto y = 2.0f + bh - clampFinite01 (db / 24.0f) * bh;
        g.drawLine (bw - 4.0f, y, bw + 1.0f, y, 1.0f);
    }
}
