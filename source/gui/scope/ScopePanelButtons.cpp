/*
 * Paints two custom scope-panel buttons. PillToggle is a rounded pill that flips its own toggle
 * state on click and draws an accent-filled look when on and a muted panel look when off.
 * MasterAutoButton does not toggle; its look comes from its down state, the showProgress flag, a
 * progress fraction that reveals a teal-to-orange fill from the left, and a revert mode that swaps
 * label and tooltip.
 */
#include "gui/scope/ScopePanelButtons.h"

#include "gui/foundation/ThemeColours.h"
#include "gui/foundation/UiFonts.h"
#include "gui/scope/ScopeColours.h"

namespace
{
// setRevertMode swaps between these two tooltips.
const juce::String masterAutoTip =
    "Master Auto - play clear voice while it stages Input first, then cleanup, tone, dynamics, Tape, and Output matching";
const juce::String revertAutoTip = "Revert Master Auto - restore the complete state from before the pass";
} // namespace

ScopePanel::PillToggle::PillToggle (const juce::String& label, juce::Colour accentColour)
    : accent (accentColour)
{
    setButtonText (label);
    // paintButton picks its look from getToggleState, which each click flips.
    setClickingTogglesState (true);
    setWantsKeyboardFocus (false);
}

void ScopePanel::PillToggle::paintButton (juce::Graphics& g, bool, bool down)
{
    using namespace scopecolour;
    const auto w = (float) getWidth(), h = (float) getHeight();
    // Insetting by half a pixel centres the thin outline strokes on pixel rows; jmax keeps a
    // zero-sized component from producing a negative rectangle.
    const juce::Rectangle<float> r (0.5f, 0.5f, juce::jmax (0.0f, w - 1.0f), juce::jmax (0.0f, h - 1.0f));

    if (getToggleState())
    {
        auto base = accent.withAlpha ((juce::uint8) 217);
        if (down)
            base = darken (base, 1.08f);
        g.setGradientFill (juce::ColourGradient (lighten (base, 1.06f), 0.0f, 0.5f, darken (base, 1.04f), 0.0f, h - 0.5f, false));
        g.fillRoundedRectangle (r, 6.0f);
        g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 66));
        g.drawRoundedRectangle (r, 6.0f, 0.8f);
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 46));
        // The highlight and shadow lines are inset 6.5 px so they stay inside the 6 px corner
        // radius.
        g.drawLine (6.5f, 1.0f, w - 6.5f, 1.0f, 1.0f);
        g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 36));
        g.drawLine (6.5f, h - 1.7f, w - 6.5f, h - 1.7f, 1.0f);
        g.setColour (ThemeColours::ink.withAlpha ((juce::uint8) 242));
    }
    else
    {
        auto fill = ThemeColours::panel.withAlpha ((juce::uint8) 115);
        if (down)
            fill = darken (fill, 1.08f);
        g.setColour (fill);
        g.fillRoundedRectangle (r, 6.0f);
        g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 31));
        g.drawRoundedRectangle (r, 6.0f, 0.6f);
        g.setColour (ThemeColours::grey.withAlpha ((juce::uint8) 178));
    }

    g.setFont (makeUiFont (10.4f, juce::Font::bold).withExtraKerningFactor (0.04f));
    g.drawFittedText (getButtonText(), 0, 0, getWidth(), getHeight(), juce::Justification::centred, 1);
}

ScopePanel::MasterAutoButton::MasterAutoButton()
    : juce::Button ("MASTER AUTO")
{
    setButtonText ("MASTER AUTO");
    // Clicks do not latch, so the lit look depends only on down, showProgress, progress and
    // revertMode.
    setClickingTogglesState (false);
    setWantsKeyboardFocus (false);
    setTooltip (masterAutoTip);
}

void ScopePanel::MasterAutoButton::setRevertMode (bool revert)
{
    // Returning early on an unchanged mode skips a redundant tooltip reset and repaint.
    if (revert == revertMode)
        return;
    revertMode = revert;
    setTooltip (revert ? revertAutoTip : masterAutoTip);
    repaint();
}

void ScopePanel::MasterAutoButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    using namespace scopecolour;
    const auto w = juce::jmax (0.0f, (float) getWidth() - 1.0f);
    const auto h = juce::jmax (0.0f, (float) getHeight() - 1.0f);
    // Below 80 x 14 px nothing is drawn at all, not even the label.
    if (w < 80.0f || h < 14.0f)
        return;

    // Corner radius follows height but caps at 8. For example, h = 16 gives 7.2, and h = 23 gives
    // 10.35, which is capped to 8.
    const auto e = juce::jmin (0.45f * h, 8.0f);
    const auto lit = showProgress || progress > 0.001f || down || revertMode;
    const juce::Rectangle<float> body (0.5f, 0.5f, w, h);
    const auto grey = ThemeColours::panel;

    g.setGradientFill (juce::ColourGradient (lighten (grey, highlighted ? 1.07f : 1.03f), 0.0f, 0.5f,
                                             darken (grey, down ? 1.08f : 1.035f), 0.0f, h + 0.5f, false));
    g.fillRoundedRectangle (body, e);

    const auto innerWidth = juce::jmax (0.0f, w - 4.0f);
    const juce::Rectangle<float> inner (2.5f, 2.5f, innerWidth, juce::jmax (0.0f, h - 4.0f));
    // Progress at or below 0.001 counts as none, so the plain pressed or revert tint can show
    // instead.
    if (progress > 0.001f)
    {
        // Example: a width of 121 gives w = 120 and innerWidth = 116, so progress 0.5 fills 58 px.
        // The clip reveals part of a full-width rounded fill, so the gradient colours stay fixed
        // as progress grows.
        const auto fillWidth = innerWidth * juce::jlimit (0.0f, 1.0f, progress);
        // Fills under 0.75 px are skipped, since they would round to nothing or a sliver.
        if (fillWidth > 0.75f)
        {
            juce::Graphics::ScopedSaveState save (g);
            g.reduceClipRegion (2, 2, juce::roundToInt (fillWidth), juce::roundToInt (juce::jmax (0.0f, h - 4.0f)));
            g.setGradientFill (juce::ColourGradient (ThemeColours::teal.withAlpha ((juce::uint8) 51), 2.5f, 0.0f,
                                                     ThemeColours::orange.withAlpha ((juce::uint8) 66), innerWidth + 2.5f, 0.0f, false));
            g.fillRoundedRectangle (inner, juce::jmax (4.0f, e - 2.0f));
        }
    }
    else if (down || revertMode)
    {
        // This tint only shows when there is no progress fill. It is orange in revert mode and
        // teal while the button is held.
        g.setColour ((revertMode ? ThemeColours::orange : ThemeColours::teal).withAlpha ((juce::uint8) 38));
        g.fillRoundedRectangle (inner, juce::jmax (4.0f, e - 2.0f));
    }

    // The bottom accent line is stronger when lit, while the top highlight below is slightly
    // weaker.
    const auto lineAlpha = lit ? 0.76f : 0.42f;
    g.setGradientFill (juce::ColourGradient (withAlphaFraction (ThemeColours::teal, lineAlpha), 7.5f, 0.0f,
                                             withAlphaFraction (ThemeColours::orange, lineAlpha), 7.5f + juce::jmax (0.0f, w - 14.0f), 0.0f, false));
    g.fillRoundedRectangle (7.5f, h - 1.8f, juce::jmax (0.0f, w - 14.0f), 1.1f, 1.0f);

    g.setColour (withAlphaFraction (juce::Colours::white, lit ? 0.17f : 0.22f));
    g.drawLine (e + 0.5f, 1.5f, w + 0.5f - e, 1.5f, 0.8f);
    g.setColour (withAlphaFraction (juce::Colours::black, highlighted ? 0.24f : 0.16f));
    g.drawRoundedRectangle (body, e, 1.0f);

    g.setColour (withAlphaFraction (ThemeColours::ink, lit ? 0.96f : 0.78f));
    g.setFont (makeUiFont (9.2f, juce::Font::bold).withExtraKerningFactor (0.055f));
    // The label is inset 8 px on each side and limited to one line.
    g.drawFittedText (revertMode ? "REVERT AUTO" : "MASTER AUTO", 8, 0, juce::jmax (0, getWidth() - 16),
                      juce::jmax (0, getHeight() - 1), juce::Justification::centred, 1);
}
