/*
 * Formats and paints the three value rows (RMS, PEAK, LUFS) of the meter column's read-out screen,
 * plus a short static-noise fade when the screen first appears. The owning strip pushes linear
 * levels and loudness through setValues on each tick. The component turns them into fixed-storage
 * figures, compares them with what was shown and repaints only when a figure's text changed. paint
 * rebuilds the texts, lays out three rows inside the screen frame and overlays the boot static
 * while the boot window lasts. Both the boot timer and paint can end the boot state, whichever
 * sees 0.55 s first.
 */
#include "dsp/core/Decibels.h"
#include "gui/foundation/EnvironmentSettings.h"
#include "gui/foundation/GuiClock.h"
#include "gui/foundation/RetroScreenPainter.h"
#include "gui/foundation/UiFonts.h"
#include "gui/header/MeterStrip.h"
#include "gui/scope/ScopeText.h"

#include <cmath>
#include <string_view>

MeterStrip::ReadoutsComponent::ReadoutsComponent()
{
    // The boot start is taken at construction, so the 0.55 s static window counts from creation,
    // not from the first paint.
    bootStartSeconds = GuiClock::nowSeconds();
    // Any value of KD_SCREEN_BOOT other than "0" keeps the boot effect; safe mode turns it off
    // regardless.
    booting = envText ("KD_SCREEN_BOOT", "1") != "0";
    if (envInt ("KD_SAFE_MODE", 0) != 0)
        booting = false;
    // The timer only drives boot repaints, at roughly 30 per second (a 33 ms interval); when not
    // booting, no timer runs.
    if (booting)
        startTimer (1000 / 30);
}

MeterStrip::ReadoutsComponent::~ReadoutsComponent() { stopTimer(); }

void MeterStrip::ReadoutsComponent::setValues (Source s, bool has, float inRms, float inPeak, float outRms, float outPeak, bool valid,
                                               float lufs)
{
    // Figures are taken before the fields change, so raw values that round to the same one-decimal
    // figure cause no repaint.
    const auto shownBefore = getRowFigures();
    source = s;
    hasValues = has;
    inputRms = inRms;
    inputPeak = inPeak;
    outputRms = outRms;
    outputPeak = outPeak;
    loudnessValid = valid;
    loudness = lufs;
    // The texts are all the screen shows of these values.
    if (getRowFigures() != shownBefore)
        repaint();
}

void MeterStrip::ReadoutsComponent::timerCallback()
{
    // paint may already have ended the boot state; the timer then just stops itself.
    if (! booting)
    {
        stopTimer();
        return;
    }
    // Once past 0.55 s, the repaint below draws the screen without static, because paint sees
    // booting as false.
    if (GuiClock::nowSeconds() - bootStartSeconds >= 0.55)
    {
        booting = false;
        stopTimer();
    }
    repaint();
}

namespace
{
// Builds a FixedText holding just the given word.
dspcore::FixedText fixedWord (std::string_view word) noexcept
{
    dspcore::FixedText text;
    text.append (word);
    return text;
}

// Uses the stored length as the character count rather than relying on a terminator.
juce::String toString (const dspcore::FixedText& text) { return juce::String (text.chars.data(), text.length); }
} // namespace

// Cases are checked in order: no data or a negative level gives "--"; exactly zero gives "-inf"
// without taking a logarithm; a result at or below -99.95 dB, which would round to -100.0, also
// shows "-inf". Anything else is the decibel value written with one decimal plus " dB".
dspcore::FixedText MeterStrip::ReadoutsComponent::levelFigure (bool has, float v) noexcept
{
    if (! has || v < 0.0f)
        return fixedWord ("--");
    if (v == 0.0f)
        return fixedWord ("-inf");
    const auto db = dspcore::gainToDecibels (v, -100.0f);
    if (db <= -99.95f)
        return fixedWord ("-inf");
    auto text = dspcore::writeFixedText (db, 1);
    // An empty number, or no room for the unit, yields an empty figure rather than a bare number.
    if (text.length == 0 || ! text.append (" dB"))
        return {};
    return text;
}

// Invalid or non-finite loudness shows "--.-", which paint recognises in order to dim the LUFS
// value. At or below -99.95 it shows "-inf". Otherwise it is the number with one decimal and no
// unit, since the row label already says LUFS.
dspcore::FixedText MeterStrip::ReadoutsComponent::loudnessFigure (bool valid, float lufs) noexcept
{
    if (! valid || ! std::isfinite (lufs))
        return fixedWord ("--.-");
    if (lufs <= -99.95f)
        return fixedWord ("-inf");
    return dspcore::writeFixedText (lufs, 1);
}

juce::String MeterStrip::ReadoutsComponent::levelText (bool has, float v) { return toString (levelFigure (has, v)); }

juce::String MeterStrip::ReadoutsComponent::loudnessText (bool valid, float lufs) { return toString (loudnessFigure (valid, lufs)); }

// Picks the OUT or IN pair by the stored source; loudness arrives already chosen for the selected
// source.
MeterStrip::ReadoutsComponent::RowFigures MeterStrip::ReadoutsComponent::getRowFigures() const noexcept
{
    const auto out = source == Source::Out;
    return { levelFigure (hasValues, out ? outputRms : inputRms), levelFigure (hasValues, out ? outputPeak : inputPeak),
             loudnessFigure (loudnessValid, loudness) };
}

// Same figures as getRowFigures, as strings in RMS, PEAK, LUFS order, which paint indexes by row.
juce::StringArray MeterStrip::ReadoutsComponent::getRowTexts() const
{
    juce::StringArray texts;
    for (const auto& figure : getRowFigures())
        texts.add (toString (figure));
    return texts;
}

void MeterStrip::ReadoutsComponent::paint (juce::Graphics& g)
{
    // Keeps a 6 px side margin and a 3 px top and bottom margin. Below 30×20 only a plain rounded
    // fill is drawn, and below 10×10 nothing at all.
    const juce::Rectangle<float> area (6.0f, 3.0f, (float) juce::jmax (0, getWidth() - 12), (float) juce::jmax (0, getHeight() - 6));
    if (area.getWidth() < 30.0f || area.getHeight() < 20.0f)
    {
        if (area.getWidth() >= 10.0f && area.getHeight() >= 10.0f)
        {
            g.setColour (juce::Colour (0xff14191c));
            g.fillRoundedRectangle (area, 4.0f);
        }
        return;
    }
    ScreenStyle style;
    style.cornerRadius = 10.5f;
    const auto frame = drawScreenFrame (g, area, style);
    auto content = frame.content;
    const auto gap = style.lineGap;
    // Three rows share the content height minus two gaps; for example, 90 px of content with a gap
    // of 4 gives (90 - 8) / 3 = 27.33 px rows.
    const auto rowH = (content.getHeight() - 2.0f * gap) / 3.0f;
    // Sizes follow the row height but never drop below 8 (labels) or 9 (values), and are capped
    // just above the style's own text sizes.
    const auto labelSize = rowH * 0.84f < 8.0f ? 8.0f : juce::jmin (style.smallTextSize + 3.0f, rowH * 0.84f);
    const auto valueSize = rowH * 0.94f < 9.0f ? 9.0f : juce::jmin (style.textSize + 4.0f, rowH * 0.94f);
    const auto texts = getRowTexts();
    const char* labels[] = { "RMS", "PEAK", "LUFS" };
    for (int i = 0; i < 3; ++i)
    {
        // The first two rows are cut from the top, each followed by a gap, and the third takes
        // whatever remains. jmin keeps each cut within the height still left.
        const auto row = i < 2 ? content.removeFromTop (juce::jmin (rowH, content.getHeight())) : content;
        if (i < 2)
            content.removeFromTop (juce::jmin (gap, content.getHeight()));
        // Only the LUFS row dims, and only when it shows its placeholder.
        paintRow (g, row, labels[i], texts[i], labelSize, valueSize, i == 2 && texts[i] == "--.-");
    }
    // Scanlines go over the text, so the figures sit behind the same glass.
    drawScanlinesAndNoise (g, frame.glass, style);

    // paint also ends booting after 0.55 s, so any repaint stops the static even if the timer is
    // late.
    if (booting)
    {
        const auto now = GuiClock::nowSeconds();
        const auto t = now - bootStartSeconds;
        if (t >= 0.55)
            booting = false;
        else
            drawScreenStatic (g, frame.glass, t < 0.18 ? 0.18f : 0.18f * juce::jlimit (0.0f, 1.0f, (float) (1.0 - (t - 0.18) / 0.37)), now);
    }
}

void MeterStrip::ReadoutsComponent::paintRow (juce::Graphics& g, juce::Rectangle<float> row, const juce::String& label, const juce::String& value,
                                              float labelSize, float valueSize, bool dimValue) const
{
    const ScreenStyle style;
    const auto tw = measureTextWidth (makeUiFont (labelSize, juce::Font::plain), label);
    // The label column is the measured label width plus 5% of the row (kept within 6..12 px), then
    // held between 24 px and 60% of the row. For example, a 40 px label in a 200 px row gets 40 +
    // 10 = 50 px.
    const auto want = tw + juce::jlimit (6.0f, 12.0f, row.getWidth() * 0.05f);
    const auto labelW = juce::jmin (row.getWidth(), juce::jmax (24.0f, juce::jmin (row.getWidth() * 0.6f, want)));
    const auto labelPart = row.withWidth (labelW);
    const auto valuePart = row.withTrimmedLeft (labelW);
    drawScreenLabel (g, labelPart, label, labelSize, juce::Justification::centredLeft, style.phosphorDim.withAlpha ((juce::uint8) 217));
    drawScreenText (g, valuePart, value, valueSize, dimValue ? style.phosphorDim.withAlpha ((juce::uint8) 191) : style.phosphor);
}
