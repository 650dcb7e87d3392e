/*
 * Builds and drives the Vocal Tools window's content. The constructor puts the embedded
 * EffectsSection into window style and sets its essentials flag to the opposite of advancedView.
 * It caches the raw values of the four module on switches, builds the controls, reads the tuning
 * and mode parameters, opens the view stored in effectType and starts a 50 ms timer. resized hands
 * out vertical space from a shrinking budget. Each timer tick advances the header animation, the
 * beat pulse, the Find Key countdown, the tiles and the tuning status.
 */
#include "gui/tools/EffectsWindowContent.h"

#include "gui/foundation/LookAndFeelKeys.h"
#include "processor/ParameterIds.h"

#include <algorithm>
#include <cmath>

namespace
{
// Same order as moduleOnValues: harmony, character, delay, reverb.
const std::array<const char*, 4> effectModuleOnIds { parameterIdTable::effectHarmonyOn, parameterIdTable::effectCharacterOn, parameterIdTable::effectDelayOn, parameterIdTable::effectReverbOn };
} // namespace

EffectsWindowContent::EffectsWindowContent (juce::AudioProcessorValueTreeState& tree, const EngineTelemetry* engineTelemetry)
    : telemetry (engineTelemetry),
      parameters (&tree),
      effectsSection (tree)
{
    // All seven knobs are created here, before any build method runs.
    for (auto& knob : knobs)
        knob = std::make_unique<DetentRotarySlider> (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::TextBoxBelow);

    // Opaque, and clipped to its bounds: its paint starts by filling
    // everything it may, which unclipped would be the window's title bar too.
    setOpaque (true);
    // Each flag is written, and the section refreshed, only when it differs, so a section already
    // in the right state is not repainted or re-laid out.
    if (! effectsSection.windowStyle)
    {
        effectsSection.windowStyle = true;
        effectsSection.repaint();
    }
    if (effectsSection.essentials != ! advancedView)
    {
        effectsSection.essentials = ! advancedView;
        effectsSection.updateView();
    }
    addAndMakeVisible (effectsSection);
    // getRawParameterValue yields nullptr for an id the tree does not hold, so an entry here can
    // be null.
    for (size_t i = 0; i < 4; ++i)
        moduleOnValues[i] = tree.getRawParameterValue (effectModuleOnIds[i]);

    buildTuningControls();
    buildAdvancedButton();
    buildSuitePreset();

    // A missing parameter leaves tuningEnabled and isLive at their false defaults. The button is
    // set without notification, so no listener fires during construction.
    if (auto* on = tree.getRawParameterValue (parameterIdTable::tuningOn))
        tuningEnabled = on->load() >= 0.5f;
    tuningButton.setToggleState (tuningEnabled, juce::dontSendNotification);
    if (auto* mode = tree.getRawParameterValue (parameterIdTable::mode))
        isLive = juce::roundToInt (mode->load()) == 0;
    updateTuningControlStates();

    buildTiles();
    int view = 0;
    // The stored effectType index picks the first view, clamped to 0..3. Passing false keeps the
    // constructor from rewriting effectType when the view already matches it.
    if (auto* type = dynamic_cast<juce::AudioParameterChoice*> (tree.getParameter (parameterIdTable::effectType)))
        view = juce::jlimit (0, 3, type->getIndex());
    showEffectView (view, false);

    // Seeding lastTickMs just before the timer starts keeps the first tick's elapsed time near 50
    // ms instead of the counter's full value.
    lastTickMs = millisecondCounter();
    startTimer (50);
}

EffectsWindowContent::~EffectsWindowContent()
{
    // The timer stops first, so no tick runs while members are torn down. The style listener is
    // removed next, and the bindings are then dropped explicitly in this order.
    stopTimer();
    if (styleParameter != nullptr)
        styleParameter->removeListener (this);
    for (auto& attachment : knobAttachments)
        attachment.reset();
    scaleAttachment.reset();
    keyAttachment.reset();
    modeAttachment.reset();
    styleAttachment.reset();
    tuningListeners.clear();
    tuningAttachment.reset();
}

void EffectsWindowContent::buildAdvancedButton()
{
    advancedButton.setClickingTogglesState (true);
    advancedButton.getProperties().set (LookAndFeelKeys::darkButton, true);
    advancedButton.setColour (juce::TextButton::textColourOffId, juce::Colour (0xffaeb8c5));
    advancedButton.setColour (juce::TextButton::textColourOnId, juce::Colours::white);
    advancedButton.setTooltip ("Switch between the compact Essentials view and the complete Advanced tuning/FX controls.");
    // Clicking toggles the state before onClick runs, so the new toggle state is the view to
    // switch to.
    advancedButton.onClick = [this] { setAdvancedView (advancedButton.getToggleState()); };
    addAndMakeVisible (advancedButton);
}

void EffectsWindowContent::setAdvancedView (bool advanced)
{
    // Returning when nothing changes keeps onAdvancedToggled from firing for a repeated request.
    if (advanced == advancedView)
        return;
    advancedView = advanced;
    advancedButton.setToggleState (advanced, juce::dontSendNotification);
    // The button names the view it would switch to: in the advanced view it reads Essentials.
    advancedButton.setButtonText (advanced ? "Essentials" : "Advanced");
    if (effectsSection.essentials != ! advanced)
    {
        effectsSection.essentials = ! advanced;
        effectsSection.updateView();
    }
    resized();
    repaint();
    if (onAdvancedToggled)
        onAdvancedToggled (advanced);
}

void EffectsWindowContent::resized()
{
    const int W = getWidth(), H = getHeight();
    const int iw = std::max (0, W - 44);
    // take hands out at most what remains of H - 36 and subtracts it, so a short window shrinks
    // the lower sections and then gives them zero height. For example, H = 300 leaves 264: header
    // 44, gap 10, tuning 202, then only 8 of the 14-pixel gap, and 0 for the row, the tiles and
    // the gaps after them.
    int free = std::max (0, H - 36);
    int y = 18;
    auto take = [&free] (int wanted)
    {
        const int got = std::min (wanted, free);
        free -= got;
        return got;
    };

    const int headerH = take (44);
    headerArea = { 22, y, iw, headerH };
    y += headerH + take (10);

    const int tuningH = take (202);
    layoutTuningArea ({ 22, y, iw, tuningH });
    y += tuningH + take (14);

    const int rowH = take (22);
    // The 82 x 18 Advanced button is centred in a zone up to 90 px wide at the row's right end.
    const int buttonZone = std::min (90, iw);
    creativeRowArea = { 22, y, iw - buttonZone, rowH };
    advancedButton.setBounds (22 + iw - buttonZone + (buttonZone - 82) / 2, y + (rowH - 18) / 2, 82, 18);
    y += rowH + take (6);

    const int tileH = take (52);
    // Four tiles share the width with three 8-pixel gaps: iw = 556 gives (556 - 24) / 4 = 133 px
    // per tile.
    const int tileW = (iw - 24) / 4;
    for (size_t i = 0; i < tiles.size(); ++i)
        tiles[i]->setBounds (22 + (int) i * (tileW + 8), y, tileW, tileH);
    y += tileH + take (14);

    // The section's height is fixed at 240 and does not come from the take budget.
    effectsSection.setBounds (22, y + 2, iw, 240);

    // The suite preset controls sit at fixed coordinates, whatever the window's size.
    suitePresetLabel.setBounds (284, 19, 178, 13);
    suitePresetBox.setBounds (284, 36, 178, 23);
}

void EffectsWindowContent::timerCallback()
{
    // Adding 0.0125 per 50 ms tick wraps after 80 ticks, which is one pass every 4 seconds.
    animationPhase += 0.0125f;
    animationPhase -= std::floor (animationPhase);
    updateWindowTooltip();
    stepBeat();
    repaint (headerArea.expanded (8).withSize (std::max (0, headerArea.getWidth() + 16), std::max (0, headerArea.getHeight() + 16)));

    const auto now = millisecondCounter();
    // Unsigned subtraction keeps the elapsed time correct when the millisecond counter wraps.
    const double elapsed = (double) (juce::uint32) (now - lastTickMs);
    lastTickMs = now;
    stepFindKey (elapsed);
    updateTileStates();
    stepTuningStatus();
}

void EffectsWindowContent::stepBeat()
{
    double target = 0.0;
    beatPhase = 0.0;
    beatActive = false;
    if (beatProvider)
    {
        const auto info = beatProvider();
        const auto now = millisecondCounter();
        const auto age = (juce::uint32) (now - info.timeMs);
        // The target stays 0 when playback is stopped, when the info is 250 ms old or older, or
        // when the tempo is 1 bpm or less. A timestamp later than now wraps the unsigned age to a
        // huge value and fails the same test.
        if (info.isPlaying && age < 250 && info.bpm > 1.0)
        {
            // Extrapolates the host position by the info's age. For example, ppq 10.9, an age of
            // 100 ms and 120 bpm give 10.9 + 0.2 = 11.1, a phase of 0.1 and a target of
            // exp(-0.35), about 0.70.
            const double t = info.ppq + age * 0.001 * info.bpm / 60.0;
            beatPhase = t - std::floor (t);
            beatActive = true;
            target = std::exp (-3.5 * beatPhase);
        }
    }
    const float distance = (float) target - beatPulse;
    // The pulse rises by 65% of the gap per tick and falls by only 22%, giving a fast attack and a
    // slower decay.
    beatPulse += distance * (distance > 0.0f ? 0.65f : 0.22f);
}

void EffectsWindowContent::stepTuningStatus()
{
    if (tuningEnabled || findKeyActive)
    {
        const float strength = telemetry != nullptr ? juce::jlimit (0.0f, 1.0f, telemetry->tuningStrength.load (std::memory_order_relaxed)) : 0.0f;
        const float confidence = telemetry != nullptr ? juce::jlimit (0.0f, 1.0f, telemetry->tuningConfidence.load (std::memory_order_relaxed)) : 0.0f;
        // Repaints only for a change above 0.025 in strength or above 0.05 in confidence; without
        // telemetry both values read 0.
        const bool moved = std::abs (strength - statusStrength) > 0.025f || std::abs (confidence - statusConfidence) > 0.05f;
        statusStrength = strength;
        statusConfidence = confidence;
        if (moved)
            repaint (tuningArea);
        return;
    }
    // With tuning and Find Key both off, both values drop to 0, and the card repaints only if it
    // was showing something.
    const bool wasShowing = statusStrength > 0.001f || statusConfidence > 0.001f;
    statusStrength = statusConfidence = 0.0f;
    if (wasShowing)
        repaint (tuningArea);
}
