/*
 * Binds the INPUT card's three knobs and four chips to the parameter tree and keeps the chip
 * states, the dimming of the filter knobs and the scope read-outs in step with the filter
 * parameters. Knob moves post a focus event; filter moves also refresh the shortcuts and call
 * onEqCurveChanged. The shortcut chips write a whole filter setting through applyFilterSetting.
 * Whether a shortcut is lit is worked out again from the parameter values each time
 * refreshInputShortcuts runs, never stored. That covers knob moves, drag starts, chip clicks and
 * changes from the listeners on both filter switches.
 */
#include "gui/sections/InputSection.h"

#include "gui/foundation/ParameterWrites.h"
#include "gui/foundation/SectionLayout.h"
#include "processor/ParameterIds.h"

#include <cmath>

namespace
{
float normalisedOverRange (const juce::Slider& knob)
{
    const auto range = knob.getRange();
    if (range.getLength() <= 0.0)
        return 0.0f;
    return (float) ((knob.getValue() - range.getStart()) / range.getLength());
}
} // namespace

InputSection::InputSection (juce::AudioProcessorValueTreeState& tree)
    : SectionBase ("INPUT"),
      parameters (tree),
      gainKnob (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::TextBoxBelow),
      hpfKnob (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::TextBoxBelow),
      lpfKnob (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::TextBoxBelow)
{
    gainAttachment = makeSliderAttachment (parameters, parameterIdTable::inputGainDb, gainKnob);
    hpfAttachment = makeSliderAttachment (parameters, parameterIdTable::inputHpfHz, hpfKnob);
    lpfAttachment = makeSliderAttachment (parameters, parameterIdTable::inputLpfHz, lpfKnob);

    listener.reset();
    stats.reset();

    powerParam = parameters.getRawParameterValue (parameterIdTable::inputEnabled);
    // The power button flips the inputEnabled parameter in the tree rather than any local flag.
    onPowerToggle = [this] { flipPowerParameter (parameters, parameterIdTable::inputEnabled); };

    styleCaptionLabel (gainLabel, "GAIN");
    styleCaptionLabel (hpfLabel, "HPF");
    styleCaptionLabel (lpfLabel, "LPF");
    for (auto* label : { &gainLabel, &hpfLabel, &lpfLabel })
        addAndMakeVisible (*label);

    setUpChips();
    setUpKnobs();
    // Refreshing once here makes the chips and the knob dimming match the loaded state before any
    // switch listener fires.
    refreshInputShortcuts();

    // The shortcut chips and the scope's filters follow the filter switches,
    // whoever moves them (AUTO, REVERT AUTO, presets, the host).
    for (auto* id : { parameterIdTable::inputHpfEnable, parameterIdTable::inputLpfEnable })
        filterSwitchListeners.push_back (followSwitch<InputSection> (parameters, id, *this, [] (InputSection& card, bool)
        {
            // The bool passed in is ignored, because refreshInputShortcuts reads both switches
            // back from the tree.
            card.refreshInputShortcuts();
            if (card.onEqCurveChanged)
                card.onEqCurveChanged();
        }));
}

InputSection::~InputSection()
{
    // The listeners and attachments are released in the destructor body, which runs before the
    // knobs and chips they refer to are destroyed as members.
    filterSwitchListeners.clear();
    gainAttachment.reset();
    hpfAttachment.reset();
    lpfAttachment.reset();
}

void InputSection::setUpChips()
{
    for (auto* chip : { &flatChip, &lowCutChip, &phoneChip })
        chip->setClickingTogglesState (true);
    // AUTO is a one-shot action rather than a toggle; startInputAuto ignores repeat clicks while a
    // listen is running.
    autoChip.setClickingTogglesState (false);

    flatChip.setTooltip ("FLAT - disable both HPF and LPF. Use this for an unfiltered input.");
    lowCutChip.setTooltip ("LOWCUT - enable an 80 Hz HPF and disable the LPF. Click the lit shortcut again to return to FLAT.");
    phoneChip.setTooltip ("PHONE - enable a 150 Hz HPF and 5 kHz LPF for a deliberate narrow-band voice effect. Click again for FLAT.");
    autoChip.setTooltip ("Input Auto - listen to clear voice level and peaks, then set conservative gain plus a safe vocal low-cut.");

    autoChip.onClick = [this] { startInputAuto(); };
    flatChip.onClick = [this] { applyInputFlat(); };
    lowCutChip.onClick = [this] { toggleInputLowCut(); };
    phoneChip.onClick = [this] { toggleInputPhone(); };

    for (auto* chip : { &autoChip, &flatChip, &lowCutChip, &phoneChip })
        addAndMakeVisible (*chip);
}

void InputSection::setUpKnobs()
{
    gainKnob.setName ("Input Gain");
    // The range is -24..24 dB in 0.1 dB steps. With the midpoint 0 at the centre of a symmetric
    // range, the skew works out to 1, so the knob stays linear.
    gainKnob.setRange (-24.0, 24.0, 0.1);
    gainKnob.setSkewFactorFromMidPoint (0.0);
    hpfKnob.setName ("HPF");
    lpfKnob.setName ("LPF");
    for (auto* knob : { &hpfKnob, &lpfKnob })
        knob->textFromValueFunction = [] (double value) { return formatFrequency ((float) value); };

    for (auto* knob : { &gainKnob, &hpfKnob, &lpfKnob })
    {
        styleKnobText (*knob);
        addAndMakeVisible (*knob);
    }

    gainKnob.onValueChange = [this] { updateInputGainText(); };
    hpfKnob.onValueChange = [this] { filterKnobMoved (hpfKnob, 1, "HPF "); };
    lpfKnob.onValueChange = [this] { filterKnobMoved (lpfKnob, 2, "LPF "); };
    // Starting a drag switches that filter on at once, so a switched-off filter becomes active as
    // soon as its knob is grabbed.
    hpfKnob.onDragStart = [this] { filterDragStarted (parameterIdTable::inputHpfEnable); };
    lpfKnob.onDragStart = [this] { filterDragStarted (parameterIdTable::inputLpfEnable); };

    gainKnob.setTooltip ("Input Gain - set the level feeding every later section. Reduce it if the source or analog stages overload.");
    hpfKnob.setTooltip ("HPF cutoff - dragging this knob enables the high-pass filter. Use FLAT to disable both input filters.");
    lpfKnob.setTooltip ("LPF cutoff - dragging this knob enables the low-pass filter. Use FLAT to disable both input filters.");

    gainKnob.configure (parameters, parameterIdTable::inputGainDb, 2, true, false);
    hpfKnob.configure (parameters, parameterIdTable::inputHpfHz, 1, false, false);
    lpfKnob.configure (parameters, parameterIdTable::inputLpfHz, 1, false, true);
}

// The scope's read-out sketches the filter at its cutoff: the band edge a
// high-pass reads from the upper edge, a low-pass from the lower one.
void InputSection::filterKnobMoved (DetentRotarySlider& knob, int kind, const juce::String& prefix)
{
    const auto cutoff = (float) knob.getValue();
    const auto isHighPass = &knob == &hpfKnob;
    postFocusEvent (kind, prefix + formatFrequency (cutoff), isHighPass ? 0.0f : cutoff, isHighPass ? cutoff : 0.0f,
                    normalisedOverRange (knob));
    // The shortcuts are refreshed because moving a cutoff can take the setting off the 80 Hz or
    // 150 Hz match that keeps LOWCUT or PHONE lit.
    refreshInputShortcuts();
    if (onEqCurveChanged)
        onEqCurveChanged();
}

void InputSection::filterDragStarted (const char* enableId)
{
    // The enable is written before the refresh, so the knob's dimming lifts as the drag begins.
    writeBoolParameter (parameters, enableId, true);
    refreshInputShortcuts();
    if (onEqCurveChanged)
        onEqCurveChanged();
}

float InputSection::rawValue (const char* id, float fallback) const
{
    // A missing parameter gives the fallback rather than a null dereference.
    if (auto* value = parameters.getRawParameterValue (id))
        return value->load();
    return fallback;
}

bool InputSection::isSwitchOn (const char* id) const
{
    // A switch counts as on at 0.5 or above; a missing switch reads as off.
    return rawValue (id, 0.0f) >= 0.5f;
}

void InputSection::setParameterPlain (const juce::String& parameterId, float plainValue)
{
    writePlainParameterValue (parameters, parameterId, plainValue);
}

float InputSection::shownHighPassHz() const
{
    // Uses the knob's value while the filter is on and the fixed off frequency otherwise.
    return isSwitchOn (parameterIdTable::inputHpfEnable) ? (float) hpfKnob.getValue() : offHighPassHz;
}

float InputSection::shownLowPassHz() const
{
    return isSwitchOn (parameterIdTable::inputLpfEnable) ? (float) lpfKnob.getValue() : offLowPassHz;
}

bool InputSection::isInputLowCut() const
{
    // LOWCUT matches when the HPF is on within 76..84 Hz and the LPF is off; the LPF cutoff is not
    // checked.
    return parameters.getRawParameterValue (parameterIdTable::inputHpfEnable) != nullptr && isSwitchOn (parameterIdTable::inputHpfEnable)
           && std::abs (rawValue (parameterIdTable::inputHpfHz, 20.0f) - 80.0f) <= 4.0f
           && ! isSwitchOn (parameterIdTable::inputLpfEnable);
}

bool InputSection::isInputPhone() const
{
    // PHONE needs the HPF on within 145..155 Hz and the LPF on within 4750..5250 Hz. Because FLAT
    // needs both filters off and LOWCUT needs the LPF off, at most one chip can be lit, and a
    // setting such as HPF at 100 Hz lights none.
    return isSwitchOn (parameterIdTable::inputHpfEnable) && std::abs (rawValue (parameterIdTable::inputHpfHz, 20.0f) - 150.0f) <= 5.0f
           && isSwitchOn (parameterIdTable::inputLpfEnable) && std::abs (rawValue (parameterIdTable::inputLpfHz, 20000.0f) - 5000.0f) <= 250.0f;
}

void InputSection::refreshInputShortcuts()
{
    const bool hpfOn = isSwitchOn (parameterIdTable::inputHpfEnable);
    const bool lpfOn = isSwitchOn (parameterIdTable::inputLpfEnable);
    // FLAT lights whenever both filters are off, whatever their cutoffs.
    flatChip.setToggleState (! hpfOn && ! lpfOn, juce::dontSendNotification);
    lowCutChip.setToggleState (isInputLowCut(), juce::dontSendNotification);
    phoneChip.setToggleState (isInputPhone(), juce::dontSendNotification);

    // A switched-off filter's knob and caption fade to 48 % alpha but stay usable, since dragging
    // the knob turns the filter back on.
    for (auto* c : { static_cast<juce::Component*> (&hpfKnob), static_cast<juce::Component*> (&hpfLabel) })
        c->setAlpha (hpfOn ? 1.0f : 0.48f);
    for (auto* c : { static_cast<juce::Component*> (&lpfKnob), static_cast<juce::Component*> (&lpfLabel) })
        c->setAlpha (lpfOn ? 1.0f : 0.48f);
}

void InputSection::applyFilterSetting (bool hpfOn, float hpfHz, bool lpfOn, float lpfHz, const juce::String& name)
{
    writeBoolParameter (parameters, parameterIdTable::inputHpfEnable, hpfOn);
    setParameterPlain (parameterIdTable::inputHpfHz, hpfHz);
    writeBoolParameter (parameters, parameterIdTable::inputLpfEnable, lpfOn);
    setParameterPlain (parameterIdTable::inputLpfHz, lpfHz);

    // The refresh runs after all four writes, so the chips see the complete new setting.
    refreshInputShortcuts();
    if (onEqCurveChanged)
        onEqCurveChanged();
    if (onInputFilterPreset)
        onInputFilterPreset (name);
}

void InputSection::applyInputFlat()
{
    // FLAT also parks both cutoffs at the off frequencies, 20 Hz and 20 kHz.
    applyFilterSetting (false, offHighPassHz, false, offLowPassHz, "FLAT");
}

void InputSection::toggleInputLowCut()
{
    // Clicking a lit LOWCUT returns to FLAT. Otherwise it sets an 80 Hz HPF and turns the LPF off
    // with its cutoff parked at 20 kHz.
    if (isInputLowCut())
        applyInputFlat();
    else
        applyFilterSetting (true, 80.0f, false, 20000.0f, "LOWCUT");
}

void InputSection::toggleInputPhone()
{
    if (isInputPhone())
        applyInputFlat();
    else
        applyFilterSetting (true, 150.0f, true, 5000.0f, "PHONE");
}

juce::String InputSection::formatFrequency (float hz)
{
    // Below 1 kHz the value is rounded to whole Hz. From 1 to 10 kHz it shows one decimal in k,
    // and above that whole k; for example, 80 gives "80 Hz", 5000 gives "5.0 k" and 15000 gives
    // "15 k".
    if (hz < 1000.0f)
        return juce::String (juce::roundToInt (hz)) + " Hz";

    const float k = hz / 1000.0f;
    if (k >= 10.0f)
        return juce::String (juce::roundToInt (k)) + " k";
    return juce::String (k, 1) + " k";
}

void InputSection::updateInputGainText()
{
    const double v = gainKnob.getValue();
    // Positive values and zero get an explicit plus sign; for example, 3.04 shows "GAIN +3.0 dB"
    // and 0 shows "GAIN +0.0 dB".
    const juce::String text = "GAIN " + juce::String (v >= 0.0 ? "+" : "") + juce::String (v, 1) + " dB";
    postFocusEvent (9, text, 0.0f, 0.0f, normalisedOverRange (gainKnob));
}

void InputSection::updatePowerState()
{
    SectionBase::updatePowerState();
    // AUTO stays clickable while the card is off; a successful AUTO switches inputEnabled on
    // itself.
    autoChip.setEnabled (true);
}

void InputSection::resized()
{
    const int w = getWidth(), h = getHeight();
    // The header is at most 38 px tall: an 18 px title row t and a chip row r of up to 16 px. For
    // example, height 200 gives hh 38, t 18, r 16 and a chip top of 27.
    const int hh = juce::jmin (38, juce::jmax (0, h - 20));
    const int t = juce::jmin (hh, 18);
    const int r = juce::jmin (hh - t, 16);

    std::vector<ChipRowItem> chips;
    for (auto* chip : { &autoChip, &flatChip, &lowCutChip, &phoneChip })
        chips.push_back ({ chip, measureChipWidth (chip->getButtonText()) });
    layoutChipRow ({ 10, 10 + t, juce::jmax (w - 20, 0), r }, chips, {}, 6);
    for (auto& [chip, width] : chips)
        chip->setBounds (chip->getX(), t + r / 2 + 1, width, 18);

    const juce::Rectangle<int> body (10, 10 + hh, juce::jmax (w - 20, 0), juce::jmax (h - 20, 0) - hh);
    const auto cells = makeKnobCells (body, 3, 18, 0);
    const int cellHeight = juce::jmax (body.getHeight() - 14, 0);
    // The knob diameter comes from the width and the cell height, clamped to 30..40. For example,
    // 300 by 200 gives (264 - 42) / 4 = 55 and 128 - 31 = 97, which clamps to 40.
    const int k = juce::jlimit (30, 40, juce::jmin ((juce::jmax (w - 36, 0) - 42) / 4, cellHeight - 31));
    // The value box is at least 86 px, or k + 18 if that is wider, but never wider than a cell.
    const int textWidth = juce::jmin (juce::jmax (k + 18, 86), cells[0].getWidth());

    const KnobCaptionLayout layout { 18, 5, 8, 18, 12, 6, true };
    placeKnobWithCaption (cells[0], gainLabel, gainKnob, k, textWidth, layout);
    placeKnobWithCaption (cells[1], hpfLabel, hpfKnob, k, textWidth, layout);
    placeKnobWithCaption (cells[2], lpfLabel, lpfKnob, k, textWidth, layout);
}
