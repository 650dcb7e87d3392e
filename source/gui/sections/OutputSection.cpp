/*
 * Builds the OUTPUT card's knobs, chips and parameter listeners, and handles chip clicks and the
 * editor's meter feeds. Five knobs share one table of specs; knobAt, attachmentAt and captionAt
 * select members by the same outputtext::Knob index, so every per-knob loop stays in step. The
 * constructor first seeds the cached flags from the parameters, then applies the views, and
 * attaches the listeners last. After that, the listeners keep advancedOpen, limiterEnabled and
 * autoLevelOn in line with the parameters. Chip clicks only write parameters, and the listeners
 * carry the result back to the chips.
 */
#include "gui/sections/OutputSection.h"

#include "gui/foundation/ParameterWrites.h"
#include "gui/foundation/SectionLayout.h"
#include "gui/sections/OutputAutoPreset.h"
#include "gui/sections/OutputSectionTexts.h"
#include "processor/ParameterIds.h"

#include <cmath>

namespace
{
// Gives the knob's position as a fraction of its range, for example 0.67 for a value of 3 on
// -9..9. A zero-length range gives 0 instead of dividing by zero.
float positionOnRange (const juce::Slider& knob)
{
    const auto range = knob.getRange();
    if (range.getLength() <= 0.0)
        return 0.0f;
    return (float) ((knob.getValue() - range.getStart()) / range.getLength());
}
} // namespace

// One knob of the card: what it binds and how it is drawn.
struct OutputSection::KnobSpec
{
    // caption fills the label, and parameterId feeds both the attachment and configure; scale and
    // bipolar are passed to configure unchanged.
    const char* caption;
    const char* parameterId;
    int scale;
    bool bipolar;
    const char* tooltip;
};

const OutputSection::KnobSpec& OutputSection::specFor (int index)
{
    // Built once. The entries must stay in outputtext::Knob order, the same order used by knobAt,
    // attachmentAt and captionAt. The index is not checked and must be 0 to knobCount - 1.
    static const KnobSpec specs[outputtext::knobCount] {
        { "TRIM", parameterIdTable::outputGainDb, 2, true,
          "Trim - final manual gain before the limiter. Output Auto applies its separate measured correction at the same stage." },
        { "CEILING", parameterIdTable::limiterCeilingDb, 2, false,
          "Ceiling - maximum limiter output in dBFS. Around -1.0 dB is a useful general streaming starting point." },
        { "PUSH", parameterIdTable::outputLoudness, 1, true,
          "Push - deliberate -9 to +9 dB drive into the limiter. Positive values add density; 0 dB is neutral." },
        { "RELEASE", parameterIdTable::limiterReleaseMs, 1, false, "Limiter Release - recovery time after peak reduction." },
        { "LOOK", parameterIdTable::limiterLookaheadMs, 1, false,
          "Limiter Lookahead - POST anticipation for cleaner peak control. LIVE always uses the zero-lookahead path." },
    };
    return specs[index];
}

DetentRotarySlider& OutputSection::knobAt (int index)
{
    // The pointer order matches the spec table, so one index selects the knob, binding and caption
    // of the same spec.
    DetentRotarySlider* knobs[] { &trimKnob, &ceilingKnob, &pushKnob, &releaseKnob, &lookKnob };
    return *knobs[index];
}

SliderBinding& OutputSection::attachmentAt (int index)
{
    SliderBinding* bindings[] { &trimAttachment, &ceilingAttachment, &pushAttachment, &releaseAttachment, &lookAttachment };
    return *bindings[index];
}

juce::Label& OutputSection::captionAt (int index)
{
    juce::Label* captions[] { &trimCaption, &ceilingCaption, &pushCaption, &releaseCaption, &lookCaption };
    return *captions[index];
}

OutputSection::OutputSection (juce::AudioProcessorValueTreeState& tree)
    : SectionBase ("OUTPUT"),
      parameters (tree),
      trimKnob (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::TextBoxBelow),
      ceilingKnob (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::TextBoxBelow),
      pushKnob (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::TextBoxBelow),
      releaseKnob (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::TextBoxBelow),
      lookKnob (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::TextBoxBelow)
{
    // Each knob is bound to its parameter before setUpKnobs styles and configures it.
    for (int i = 0; i < outputtext::knobCount; ++i)
        attachmentAt (i) = makeSliderAttachment (parameters, specFor (i).parameterId, knobAt (i));

    // powerParam may be null if the parameter is absent; isPowerSwitchOn then treats the card as
    // on.
    powerParam = parameters.getRawParameterValue (parameterIdTable::outputOn);
    onPowerToggle = [this] { flipPowerParameter (parameters, parameterIdTable::outputOn); };

    setUpKnobs();
    setUpChips();

    // advancedOpen must be read before applyAdvancedView, which reads it. limiterEnabled must be
    // set before applyPowerState, whose refreshLimiterControls uses it.
    advancedOpen = isSwitchOn (parameters, parameterIdTable::limiterAdvOpen);
    advChip.setToggleState (advancedOpen, juce::dontSendNotification);
    applyAdvancedView();
    limiterEnabled = isSwitchOn (parameters, parameterIdTable::limiterOn);
    limChip.setToggleState (limiterEnabled, juce::dontSendNotification);
    applyPowerState (isPowerSwitchOn());

    // The listeners come last, after the flags they compare against have been seeded.
    setUpListeners();
    setUpFocusAndTooltips();
}

OutputSection::~OutputSection()
{
    // The chip listeners are removed and the parameter listeners reset before the knob bindings,
    // so no switch callback reaches the card while its attachments are being released.
    for (auto* chip : { &advChip, &limChip, &autoChip })
        chip->removeListener (this);
    powerListener.reset();
    advListener.reset();
    limiterListener.reset();
    autoLevelListener.reset();
    for (int i = 0; i < outputtext::knobCount; ++i)
        attachmentAt (i).reset();
}

void OutputSection::setUpKnobs()
{
    for (int i = 0; i < outputtext::knobCount; ++i)
    {
        styleCaptionLabel (captionAt (i), specFor (i).caption);
        addAndMakeVisible (captionAt (i));
    }
    for (int i = 0; i < outputtext::knobCount; ++i)
    {
        auto& knob = knobAt (i);
        styleKnobText (knob);
        // i is captured by value, so each knob formats its value through its own outputtext case.
        knob.textFromValueFunction = [i] (double value) { return outputtext::valueText (i, (float) value); };
        knob.updateText();
        addAndMakeVisible (knob);
        knob.configure (parameters, specFor (i).parameterId, specFor (i).scale, specFor (i).bipolar, false);
    }
}

void OutputSection::setUpChips()
{
    addAndMakeVisible (well);
    for (auto* chip : { &advChip, &limChip, &autoChip })
    {
        // Clicking flips the toggle state before buttonClicked runs, so buttonClicked reads the
        // state the user asked for.
        chip->setClickingTogglesState (true);
        chip->addListener (this);
        addAndMakeVisible (*chip);
    }
}

void OutputSection::setUpListeners()
{
    powerListener = followSwitch<OutputSection> (parameters, parameterIdTable::outputOn, *this, [] (OutputSection& card, bool on) { card.applyPowerState (on); });
    limiterListener = followSwitch<OutputSection> (parameters, parameterIdTable::limiterOn, *this, [] (OutputSection& card, bool on)
    {
        card.limiterEnabled = on;
        card.limChip.setToggleState (on, juce::dontSendNotification);
        card.refreshLimiterControls();
    });
    // autoLevelOn is seeded before the listener exists, and the chip shows that state without
    // sending a click.
    autoLevelOn = isSwitchOn (parameters, parameterIdTable::outputAutoLevel);
    autoChip.setToggleState (autoLevelOn, juce::dontSendNotification);
    autoLevelListener = followSwitch<OutputSection> (parameters, parameterIdTable::outputAutoLevel, *this, [] (OutputSection& card, bool on)
    {
        card.autoLevelOn = on;
        // The chip stays lit while a measurement runs or a measured trim is in effect. The 4000 ms
        // progress matches the 4-second measurement named in the chip's tooltip.
        card.autoChip.setToggleState (on || card.trimActive, juce::dontSendNotification);
        if (on)
            card.autoChip.startProgress (4000);
        else
            card.autoChip.stopProgress();
    });
    if (auto* adv = parameters.getParameter (parameterIdTable::limiterAdvOpen))
    {
        advListener = makeParameterListener<OutputSection> (*adv, *this, ListenerFlag::onSwitch, [] (OutputSection& card, bool open)
        {
            // An unchanged value returns early, so a repeated notification triggers no relayout
            // and no second onAdvancedToggled call.
            if (open == card.advancedOpen)
                return;
            card.advancedOpen = open;
            card.advChip.setToggleState (open, juce::dontSendNotification);
            card.applyAdvancedView();
            if (card.onAdvancedToggled)
                card.onAdvancedToggled (open);
        });
    }
}

void OutputSection::setUpFocusAndTooltips()
{
    for (int i = 0; i < outputtext::knobCount; ++i)
    {
        // PUSH gets no focus line because focusText returns an empty string for it.
        if (i != outputtext::push)
            knobAt (i).onValueChange = [this, i] { knobMoved (i); };
        knobAt (i).setTooltip (specFor (i).tooltip);
    }
    advChip.setTooltip ("Advanced - show Limiter Release and Lookahead.");
    limChip.setTooltip ("Limiter - enable true-peak limiting. The Output section still keeps a final hard safety clamp when enabled.");
    autoChip.setTooltip ("Output Auto - set a safe limiter, measure 4 seconds, and match processed output to plugin input without chasing a loudness target. Click the lit button again to clear.");
}

void OutputSection::knobMoved (int index)
{
    auto& knob = knobAt (index);
    // The focus event carries the knob's formatted text and its position on the range as a 0..1
    // fraction.
    postFocusEvent (9, outputtext::focusText (index, (float) knob.getValue()), 0.0f, 0.0f, positionOnRange (knob));
}

void OutputSection::buttonClicked (juce::Button* button)
{
    // The result of the AUTO click is not used here; the outputAutoLevel listener updates the chip
    // when the switch changes.
    if (button == &advChip)
        writeSwitch (parameterIdTable::limiterAdvOpen, advChip.getToggleState());
    else if (button == &limChip)
        writeSwitch (parameterIdTable::limiterOn, limChip.getToggleState());
    else if (button == &autoChip)
        outputauto::click (parameters, autoLevelOn, trimActive, onClearAutoTrim);
}

// A chip's switch write: one gesture, made even when the value is unchanged.
void OutputSection::writeSwitch (const char* parameterId, bool on)
{
    // A missing parameter, or one that is not a bool, is skipped without writing.
    auto* parameter = dynamic_cast<juce::AudioParameterBool*> (parameters.getParameter (parameterId));
    if (parameter == nullptr)
        return;
    parameter->beginChangeGesture();
    parameter->setValueNotifyingHost (on ? 1.0f : 0.0f);
    parameter->endChangeGesture();
}

bool OutputSection::isPowerSwitchOn() const
{
    // A value of 0.5 or above counts as on.
    return powerParam == nullptr || powerParam->load() >= 0.5f;
}

void OutputSection::setGainReduction (float grDb)
{
    // Examples: NaN gives 0, 30 gives 24 and -2 gives 0. A repaint happens only when the reading
    // moves by more than 0.001 dB.
    const auto value = std::isfinite (grDb) ? juce::jlimit (0.0f, 24.0f, grDb) : 0.0f;
    const auto moved = std::abs (value - well.grDb) > 0.001f;
    well.grDb = value;
    if (moved)
        well.repaint();
}

void OutputSection::setWell (float target, bool active)
{
    // active sets both the well's active flag and its limiterEnabled flag; refreshLimiterControls
    // also writes limiterEnabled. A repaint happens only when one of these flags or the target
    // changed.
    const auto changed = well.target != target || well.active != active || well.limiterEnabled != active;
    well.target = target;
    well.active = active;
    well.limiterEnabled = active;
    if (changed)
        well.repaint();
}
