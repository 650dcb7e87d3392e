/*
 * Turns per-tick linear peaks into smoothed meter values and paints the level bars. setLevels
 * converts each peak to dB and runs updateBallistics per channel: a bar with attack and release, a
 * peak marker that holds and then falls, and a slower glow. It repaints only the well, and only
 * when a shown value moved. paint picks one of two paths. With a backdrop painter, no debug
 * switch, a whole device scale and enough room, paintOverFixedLayers reuses the fixed layers kept
 * in fixedLayers and redraws only where the levels reach; otherwise paintDirectly draws every
 * layer. Timings and test values are read from the environment on each call.
 */
#include "gui/header/LevelBarsComponent.h"

#include "dsp/core/Decibels.h"
#include "dsp/core/OnePole.h"
#include "gui/foundation/ArtworkCache.h"
#include "gui/foundation/EnvironmentSettings.h"
#include "gui/foundation/UiFonts.h"

#include <cmath>

namespace
{
// Reads a millisecond setting and returns seconds; an unset setting (read as -1) or any
// non-positive one uses the fallback, so 15 ms gives 0.015.
float millisecondSetting (const char* name, float fallbackMs)
{
    const auto ms = envFloat (name, -1.0f);
    return (ms <= 0.0f ? fallbackMs : ms) / 1000.0f;
}

float clampDb (float db) { return juce::jlimit (-60.0f, 6.0f, db); }
} // namespace

float levelBarDb (float linear)
{
    // Non-finite input and anything at or below 1e-7 (-140 dB) go straight to the floor.
    if (! std::isfinite (linear) || linear <= 1e-7f)
        return -60.0f;
    return clampDb (dspcore::gainToDecibels (linear, -60.0f));
}

float levelToY (float db, juce::Rectangle<float> r)
{
    // -60..+6 dB maps linearly from the bottom to the top of r; -27 dB gives t = (33) / 66 = 0.5,
    // the vertical middle.
    const auto t = juce::jlimit (0.0f, 1.0f, (clampDb (db) + 60.0f) / 66.0f);
    auto y = r.getY() + r.getHeight() - t * r.getHeight();
    if (db <= -59.99f)
        y -= 1.2f;
    else if (db >= 5.99f)
        y += 1.2f;
    return y;
}

juce::Colour ledColourForDb (float db)
{
    const auto teal = juce::Colour (0xff00a896).withSaturation (0.85f).withBrightness (0.92f);
    const auto orange = juce::Colour (0xfff08530).withSaturation (0.85f).withBrightness (0.98f);
    if (db < -60.0f || db <= -18.0f)
        return teal;
    if (db < 0.0f)
        return teal.interpolatedWith (orange, (db + 18.0f) / 18.0f);
    return orange.interpolatedWith (juce::Colour (0xffff503c), juce::jmin (db, 6.0f) / 6.0f);
}

void LevelBarsComponent::setLevels (float leftPeak, float rightPeak, float dt)
{
    // A non-finite or non-positive dt becomes 1/30 s; any other dt is limited to 1/240..0.25 s
    // before it drives the ballistics.
    dt = (! std::isfinite (dt) || dt <= 0.0f) ? 1.0f / 30.0f : juce::jlimit (1.0f / 240.0f, 0.25f, dt);
    updateBallistics (left, levelBarDb (leftPeak), dt, dt * 1000.0f);
    updateBallistics (right, levelBarDb (rightPeak), dt, dt * 1000.0f);

    // Only the well shows the levels, and a move of a thousandth of a dB is
    // a hundredth of a pixel: a steady meter costs no painting.
    const auto shown = getDisplayValues();
    const auto moved = [] (const DisplayValues& a, const DisplayValues& b)
    { return std::abs (a.bar - b.bar) > 0.001f || std::abs (a.peak - b.peak) > 0.001f || std::abs (a.glow - b.glow) > 0.001f; };
    // The first call always repaints. After that, only a change above 0.001 dB in any of the three
    // values of either channel does, and the values painted are stored for the next comparison.
    if (! hasPaintedValues || moved (shown.first, paintedLeft) || moved (shown.second, paintedRight))
    {
        hasPaintedValues = true;
        paintedLeft = shown.first;
        paintedRight = shown.second;
        repaintWell();
    }
}

void LevelBarsComponent::repaintWell()
{
    const auto geo = layout ((float) getWidth(), (float) getHeight());
    // The bars' box, grown by 3 px and kept within the component.
    repaint (geo.bars.getSmallestIntegerContainer().expanded (3).getIntersection (getLocalBounds()));
}

void LevelBarsComponent::updateBallistics (ChannelState& s, float p, float dt, float dtMs)
{
    const auto attack = juce::jlimit (0.002f, 0.25f, millisecondSetting ("KD_METER_BAR_ATTACK_MS", 15.0f));
    const auto release = juce::jlimit (0.01f, 1.0f, millisecondSetting ("KD_METER_BAR_RELEASE_MS", 160.0f));
    // A rising level uses the attack time and a falling one the release time. Both are read again
    // each call and limited to 2..250 ms and 10..1000 ms.
    const auto tau = p > s.barDb ? attack : release;
    // A one-pole step: the bar moves from its old value towards p by the pole that poleForInterval
    // gives for dt and tau, with tau at least 0.1 ms.
    s.barDb = p + (s.barDb - p) * (float) dspcore::poleForInterval (dt, juce::jmax (tau, 0.0001f));

    // The hold time comes from a millisecond setting, or else from a seconds setting (default 0.65
    // s); the fall rate comes from either of two names, default 8 dB/s.
    auto holdMs = envFloat ("KD_METER_PEAK_HOLD_MS", -1.0f);
    if (holdMs <= 0.0f)
        holdMs = envFloat ("KD_METER_PEAK_HOLD_SEC", 0.65f) * 1000.0f;
    const auto fall = envFloat ("KD_METER_PEAK_FALL_DBPS", envFloat ("KD_METER_PEAK_HOLD_DECAY_DBPS", 8.0f));
    // A bar at or above the marker lifts it and restarts the hold. Otherwise the hold counts down
    // by dtMs, and once it runs out the marker falls at the fall rate but never below the bar. At
    // 8 dB/s and dt = 1/30 s that is about 0.27 dB per tick.
    if (s.barDb >= s.peakHoldDb)
    {
        s.peakHoldDb = s.barDb;
        s.holdRemainingMs = juce::jmax (holdMs, 0.0f);
    }
    else
    {
        const auto remaining = s.holdRemainingMs - dtMs;
        if (remaining <= 0.0f)
            s.peakHoldDb = juce::jmax (s.peakHoldDb - fall * dt, s.barDb);
        s.holdRemainingMs = juce::jmax (remaining, 0.0f);
    }
    s.peakHoldDb = clampDb (s.peakHoldDb);
    s.barDb = clampDb (s.barDb);
    // The glow follows the bar with 0.08 s when rising and 0.25 s when falling, so it trails the
    // bar down.
    const auto glowTau = s.barDb > s.glowDb ? 0.08f : 0.25f;
    s.glowDb = clampDb (s.barDb + (s.glowDb - s.barDb) * (float) dspcore::poleForInterval (dt, glowTau));
}

std::pair<LevelBarsComponent::DisplayValues, LevelBarsComponent::DisplayValues> LevelBarsComponent::getDisplayValues() const
{
    // Test mode wins over the force switches; its glow equals its bar. The debug switch also
    // forces a value.
    if (envFlag ("KD_METER_TEST_MODE"))
    {
        const auto l = envFloat ("KD_METER_TEST_DB_L", -12.0f), r = envFloat ("KD_METER_TEST_DB_R", -6.0f);
        return { { l, envFloat ("KD_METER_TEST_PEAK_L", -3.0f), l }, { r, envFloat ("KD_METER_TEST_PEAK_R", 0.0f), r } };
    }
    if (envFlag ("KD_METER_FORCE_DB_ON") || envFlag ("KD_METER_DEBUG"))
    {
        const auto f = envFloat ("KD_METER_FORCE_DB", -12.0f);
        return { { f, f, f }, { f, f, f } };
    }
    return { { left.barDb, left.peakHoldDb, left.glowDb }, { right.barDb, right.peakHoldDb, right.glowDb } };
}

LevelBarsComponent::Geometry LevelBarsComponent::layout (float w, float h)
{
    Geometry geo;
    // Takes 12 px off the left and right and 8 px off the top and bottom, each floored at zero;
    // 120×200 gives 96×184.
    const auto iw = juce::jmax (0.0f, juce::jmax (0.0f, w - 12.0f) - 12.0f);
    const auto ih = juce::jmax (0.0f, juce::jmax (0.0f, h - 8.0f) - 8.0f);
    geo.innerWidth = iw;
    geo.innerHeight = ih;
    // The scale takes at most 60 px, and its labels 68% of that within 31..42 px (never wider than
    // the scale). The bars get the rest less a 10 px margin. For iw = 96: scale 60, labels 40.8,
    // bars 26.
    const auto scaleW = juce::jmin (iw, 60.0f);
    const auto labelW = juce::jmin (scaleW, juce::jlimit (31.0f, 42.0f, scaleW * 0.68f));
    geo.labels = { 12.0f, 8.0f, juce::jmax (0.0f, labelW - 3.0f), ih };
    geo.ticks = { 12.0f + labelW, 8.0f, scaleW - labelW, ih };
    const auto barsW = (iw - scaleW) - juce::jmin (iw - scaleW, 10.0f);
    geo.bars = { 12.0f + scaleW, 8.0f, barsW, ih };
    // The two columns sit either side of the bars' centre with an 18 px gap. Each is half of what
    // the gap leaves, within 10..24 px; bars 26 px wide give 4, raised to 10.
    const auto colW = juce::jlimit (10.0f, 24.0f, (barsW - 18.0f) * 0.5f);
    const auto cx = geo.bars.getX() + barsW / 2.0f;
    geo.leftColumn = { cx - 9.0f - colW, 8.0f, colW, ih };
    geo.rightColumn = { cx + 9.0f, 8.0f, colW, ih };
    // Drawable only with bars at least 12 px wide and the inner area at least 20 px high.
    geo.canDraw = barsW >= 12.0f && ih >= 20.0f;
    return geo;
}

LevelBarsComponent::Switches LevelBarsComponent::Switches::read()
{
    Switches s;
    s.debug = envFlag ("KD_METER_DEBUG");
    s.noRails = envFlag ("KD_METER_NO_RAILS") || s.debug;
    s.noGlass = envFlag ("KD_METER_NO_GLASS") || s.debug;
    s.outlines = envFlag ("KD_METER_DEBUG_OUTLINES") || s.debug;
    s.testMode = envFlag ("KD_METER_TEST_MODE");
    return s;
}

bool LevelBarsComponent::wellShown (const Geometry& geo)
{
    const auto a = geo.bars.toNearestInt();
    // The rounded bars box must also be 1..2048 px each way.
    return geo.canDraw && a.getWidth() >= 1 && a.getHeight() >= 1 && a.getWidth() <= 2048 && a.getHeight() <= 2048;
}

void LevelBarsComponent::setBackdropPainter (std::function<void (juce::Graphics&)> painter)
{
    backdropPainter = std::move (painter);
    // Opaque exactly when a backdrop painter is set; the kept layers are dropped, since they hold
    // the old backdrop.
    setOpaque (backdropPainter != nullptr);
    backdropChanged();
    repaint();
}

void LevelBarsComponent::lookAndFeelChanged() { backdropChanged(); }

void LevelBarsComponent::paint (juce::Graphics& g) { paintLevels (g, true); }

void LevelBarsComponent::paintEveryLayer (juce::Graphics& g) { paintLevels (g, false); }

// Only the bars, the peak markers and the bloom move with the levels, and
// they reach only part of the well. With the backdrop known (the component
// is then opaque) the rest is kept at a whole-number device scale
// (ReachArtwork): what lies under the bars is the backdrop, the scale and
// the rails; over them lie the textures, the glass and the labels. The
// debugging switches draw everything directly.
void LevelBarsComponent::paintLevels (juce::Graphics& g, bool keepFixedLayers)
{
    const auto w = getWidth(), h = getHeight();
    const auto switches = Switches::read();
    const auto scale = ArtworkCache::wholeDeviceScale (g);
    const auto geo = layout ((float) w, (float) h);
    const auto plain = ! (switches.debug || switches.noRails || switches.noGlass || switches.outlines || switches.testMode);
    // The kept-layer path needs a normal paint, no switch set, a whole device scale, a backdrop,
    // at least 40×60 px with 30×50 inside, and a shown well. If any one is missing, every layer is
    // painted directly.
    if (keepFixedLayers && plain && scale != 0 && backdropPainter != nullptr && w >= 40 && h >= 60 && geo.innerWidth >= 30.0f
        && geo.innerHeight >= 50.0f && wellShown (geo))
    {
        paintOverFixedLayers (g, geo, scale);
        return;
    }
    if (backdropPainter != nullptr)
        paintBackdrop (g);
    paintDirectly (g, geo, switches);
}

void LevelBarsComponent::paintBackdrop (juce::Graphics& g) const
{
    juce::Graphics::ScopedSaveState saved (g);
    backdropPainter (g);
}

void LevelBarsComponent::paintOverFixedLayers (juce::Graphics& g, const Geometry& geo, int scale)
{
    // refresh takes the component's bounds, the scale, and the under and over layers as two
    // callbacks; everything but the backdrop is clipped to the rounded outline.
    fixedLayers.refresh (getBounds(), scale, [this, &geo] (juce::Graphics& lg) {
        paintBackdrop (lg);
        lg.reduceClipRegion (outline());
        paintScale (lg, geo);
        levelbars::drawRails (lg, geo.leftColumn);
        levelbars::drawRails (lg, geo.rightColumn);
    }, [this, &geo] (juce::Graphics& lg) {
        lg.reduceClipRegion (outline());
        levelbars::drawWellTextures (lg, geo.bars, geo.leftColumn, geo.rightColumn);
        levelbars::drawWellGlass (lg, geo.bars, geo.leftColumn, geo.rightColumn, false, false);
        paintChannelLabels (lg, geo);
    });
    const auto values = getDisplayValues();
    const auto bloom = levelbars::makeWellBloom (geo.bars, values.first, values.second, false);
    // Only the region that the bars, markers and bloom can touch for these values is painted
    // afresh, with the labels redrawn over it.
    const auto reach = levelbars::levelsArea (geo.leftColumn, geo.rightColumn, values.first, values.second, bloom);
    fixedLayers.paint (g, reach, [&] (juce::Graphics& rg) {
        rg.reduceClipRegion (outline());
        levelbars::drawWell (rg, geo.bars, geo.leftColumn, geo.rightColumn, values.first, values.second, bloom, false, false);
        paintChannelLabels (rg, geo);
    });
}

juce::Path LevelBarsComponent::outline() const
{
    juce::Path clip;
    // The well's rounded clip: 6 px in from the sides, 4 px from the top and bottom, corner radius
    // 6.
    clip.addRoundedRectangle (6.0f, 4.0f, (float) juce::jmax (0, getWidth() - 12), (float) juce::jmax (0, getHeight() - 8), 6.0f);
    return clip;
}

void LevelBarsComponent::paintDirectly (juce::Graphics& g, const Geometry& geo, const Switches& switches)
{
    const auto w = getWidth(), h = getHeight();
    // Too small for the meter: a plain grey rounded box when at least 10×10, otherwise nothing.
    if (w < 40 || h < 60)
    {
        if (w >= 10 && h >= 10)
        {
            g.setColour (juce::Colour (0xffcdd0d4));
            g.fillRoundedRectangle (2.0f, 2.0f, (float) w - 4.0f, (float) h - 4.0f, 4.0f);
        }
        return;
    }
    // Drawn before the clip, so it is not cut to the rounded outline.
    paintDebugText (g, switches.debug, switches.testMode);
    juce::Graphics::ScopedSaveState saved (g);
    g.reduceClipRegion (outline());
    // With too little inner room the clip is set but the well stays empty.
    if (geo.innerWidth < 30.0f || geo.innerHeight < 50.0f)
        return;
    if (switches.debug)
    {
        g.setColour (juce::Colour (0xffffff00).withAlpha (0.06f));
        g.fillRect (geo.bars);
    }
    paintScale (g, geo);

    if (! switches.noRails)
    {
        levelbars::drawRails (g, geo.leftColumn);
        levelbars::drawRails (g, geo.rightColumn);
    }
    if (switches.outlines)
    {
        g.setColour (juce::Colour (0xffff00ff).withAlpha (0.65f));
        g.drawRect (geo.bars.toNearestInt(), 1);
        g.setColour (juce::Colour (0xffff00ff).withAlpha (0.35f));
        g.drawRect (geo.leftColumn.toNearestInt(), 1);
        g.drawRect (geo.rightColumn.toNearestInt(), 1);
    }
    if (wellShown (geo))
    {
        const auto values = getDisplayValues();
        const auto bloom = levelbars::makeWellBloom (geo.bars, values.first, values.second, switches.debug);
        levelbars::drawWell (g, geo.bars, geo.leftColumn, geo.rightColumn, values.first, values.second, bloom, switches.debug, switches.noGlass);
    }
    // Over the rails and the well, which would hide them.
    paintChannelLabels (g, geo);
}

void LevelBarsComponent::paintChannelLabels (juce::Graphics& g, const Geometry& geo) const
{
    g.setFont (makeMonoFont (11.0f, true));
    g.setColour (juce::Colour (0xff181a1c).withAlpha ((juce::uint8) 82));
    // The labels fill the bottom 16 px of the bars, each centred in its column.
    const auto labelY = juce::roundToInt (geo.bars.getBottom() - 16.0f);
    g.drawText ("L", juce::roundToInt (geo.leftColumn.getX()), labelY, juce::roundToInt (geo.leftColumn.getWidth()), 16, juce::Justification::centred, true);
    g.drawText ("R", juce::roundToInt (geo.rightColumn.getX()), labelY, juce::roundToInt (geo.rightColumn.getWidth()), 16, juce::Justification::centred, true);
}

void LevelBarsComponent::paintDebugText (juce::Graphics& g, bool debug, bool testMode) const
{
    if (! debug && ! testMode)
        return;
    juce::String text;
    if (testMode)
    {
        g.setColour (juce::Colour (0xff00ffff).withAlpha (0.9f));
        // The test settings are shown as whole dB, truncated toward zero.
        text << "TEST L=" << (int) envFloat ("KD_METER_TEST_DB_L", -12.0f) << " R=" << (int) envFloat ("KD_METER_TEST_DB_R", -6.0f)
             << " PkL=" << (int) envFloat ("KD_METER_TEST_PEAK_L", -3.0f) << " PkR=" << (int) envFloat ("KD_METER_TEST_PEAK_R", 0.0f);
    }
    else
    {
        g.setColour (juce::Colour (0xffff00ff).withAlpha (0.85f));
        text << "DBG";
        if (envFlag ("KD_METER_FORCE_DB_ON") || debug)
            text << " FORCE_DB=" << juce::String (envFloat ("KD_METER_FORCE_DB", -12.0f), 1);
        text << " NO_RAILS NO_GLASS";
    }
    g.setFont (makeMonoFont (11.0f, false));
    // A strip at the top, at most 16 px high, less a 2 px margin on each side.
    g.drawText (text, juce::Rectangle<int> (2, 2, juce::jmax (0, getWidth() - 4), juce::jmax (0, juce::jmin (getHeight(), 16) - 4)),
                juce::Justification::centredLeft, true);
}
