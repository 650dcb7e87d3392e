/*
 * Sets up the header bar and keeps its status screen and beat pulse current. The constructor
 * builds the logo silhouettes once, starts the 33 ms frame timer and wires the pocket's callbacks.
 * Those callbacks update the bar's own mode fields before passing each change on to the editor's
 * callbacks. Each tick runs updateBeatPulse, which eases pulseLevel toward a decay curve of the
 * current beat and repaints only the logo and wave areas once the level has moved.
 */
#include "gui/header/HeaderBar.h"

#include "gui/foundation/ThemeColours.h"
#include "gui/header/BrandAssets.h"
#include "gui/header/HeaderArtwork.h"

#include <cmath>
#include <tuple>

namespace
{
constexpr auto liveScreenTooltip = "LIVE quality - oversampling is forced OFF; switch to POST to select OFF or 2X";
constexpr auto postScreenTooltip = "POST quality - click to switch oversampling between OFF and 2X; changing quality may briefly re-prepare the chain";
} // namespace

HeaderBar::HeaderBar() : FrameTimer (this)
{
    prepareArtwork();
    startTimer (33);
    installPocketCallbacks();
    addAndMakeVisible (pocket);
    addAndMakeVisible (gearButton);
    addAndMakeVisible (fxButton);
    gearButton.setTooltip ("Settings - oversampling, factory/user presets, A/B states, meters, tooltips, Cat Comments, and defaults.");
    fxButton.setTooltip ("Open Vocal Suite - Tuning, Harmony, Character, Delay, and Reverb.");
    gearButton.onClick = [this] { if (onGearClicked) onGearClicked (&gearButton); };
    fxButton.onClick = [this] { if (onFxClicked) onFxClicked(); };
    // Writes the screen for the starting state, which is LIVE because isLive starts true.
    updateOversamplingButton();
}

HeaderBar::~HeaderBar() { stopTimer(); }

void HeaderBar::prepareArtwork()
{
    // Each stage feeds the next: the trimmed logo, then its symbol part, then three flat-coloured
    // copies of the symbol.
    logoImage = headerart::trimToVisible (loadLogoImage());
    symbolImage = headerart::extractSymbol (logoImage);
    accentSilhouette = headerart::makeTintedImage (symbolImage, juce::Colour (0xfff08530));
    shadowSilhouette = headerart::makeTintedImage (symbolImage, juce::Colour (0xffb16223));
    highlightSilhouette = headerart::makeTintedImage (symbolImage, juce::Colours::white);
}

void HeaderBar::installPocketCallbacks()
{
    pocket.onProcessingModeChanged = [this] (bool live)
    {
        // The bar's state and the rocker are set before the editor hears of the change, so the
        // screen already shows the new mode.
        isLive = live;
        pocket.modeRocker.setState (live);
        updateOversamplingButton();
        if (onProcessingModeChanged)
            onProcessingModeChanged (live);
    };
    pocket.onChannelModeChanged = [this] (bool mono)
    {
        isMono = mono;
        pocket.setChannelMode (mono);
        if (onChannelModeChanged)
            onChannelModeChanged (mono);
    };
    pocket.onScreenClicked = [this]
    {
        // Screen clicks do nothing in LIVE, where oversampling is forced off.
        if (! isLive && onOversamplingClicked)
            onOversamplingClicked();
    };
}

void HeaderBar::updateOversamplingButton()
{
    auto& screen = pocket.screen;
    // The editor calls this every tick: the screen is repainted only when
    // its lines or its clickable look changed.
    const auto shownBefore = std::make_tuple (screen.line1, screen.line2, screen.clickable);
    if (isLive)
    {
        screen.line1 = "LOW LATENCY";
        screen.line2 = "OS OFF";
        screen.clickable = false;
        screen.setMouseCursor (juce::MouseCursor::NormalCursor);
        screen.setTooltip (liveScreenTooltip);
    }
    else
    {
        // An empty osLabel shows OS 2X.
        pocket.setScreenLines ("HIGH QUALITY", osLabel.isNotEmpty() ? osLabel : juce::String ("OS 2X"));
        screen.clickable = true;
        screen.setMouseCursor (juce::MouseCursor::PointingHandCursor);
        screen.setTooltip (postScreenTooltip);
    }
    if (std::make_tuple (screen.line1, screen.line2, screen.clickable) != shownBefore)
        screen.repaint();
}

void HeaderBar::updateBeatPulse()
{
    auto target = 0.0f;
    double phase = 0.0;
    beatActive = false;
    if (beatProvider)
    {
        const auto info = beatProvider();
        // Unsigned subtraction keeps the age correct across counter wrap-around. A stamp 250 ms
        // old or more counts as stale, and the pulse then decays toward zero.
        const auto elapsed = (juce::uint32) (millisecondCounter() - info.timeMs);
        if (info.isPlaying && elapsed < 250 && info.bpm > 1.0)
        {
            // Extrapolates the beat position from the stored ppq by the elapsed time. At 120 bpm,
            // ppq 3.9 and 100 ms elapsed, this gives 0.1 * 2 + 3.9 = 4.1, a fractional phase of
            // 0.1 and a target of exp(-0.35) ≈ 0.70.
            phase = elapsed * 0.001 * (info.bpm / 60.0) + info.ppq;
            phase -= std::floor (phase);
            target = (float) std::exp (-3.5 * phase);
            beatActive = true;
        }
    }
    beatPhase = phase;
    // The level rises fast (65% of the gap per tick) and falls slower (22%).
    pulseLevel += (target - pulseLevel) * (target > pulseLevel ? 0.65f : 0.22f);

    // Changes of 0.008 or less are not repainted, so repainting stops once the level settles.
    if (std::abs (pulseLevel - lastPaintedLevel) > 0.008f)
    {
        lastPaintedLevel = pulseLevel;
        // The logo and the wave are repainted each in its own area: the
        // rectangle around both would take in most of the title and the
        // tagline, which do not move.
        for (const auto& moving : { logoBounds, waveArea })
            if (! moving.isEmpty())
                repaint (moving.expanded (6));
    }
}
