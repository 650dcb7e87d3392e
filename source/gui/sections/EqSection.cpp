/*
 * Builds the EQ card. A static table of eleven knob specs drives one loop that binds, captions,
 * styles and configures every knob. The constructor then wires the mode, range and character
 * dropdowns, the DELTA, AUTO GAIN and AUTO chips, the parameter listeners and the tooltips.
 * Visibility is set once everything exists. After that, a mode change, whether it comes from the
 * dropdown or from the parameter, refreshes visibility, re-lays out and repaints. Mode, dropdown
 * and knob changes also call onEqCurveChanged.
 */
#include "gui/sections/EqSection.h"

#include "gui/foundation/ParameterWrites.h"
#include "gui/foundation/SectionLayout.h"
#include "processor/ParameterIds.h"

#include <cmath>

const std::array<EqSection::KnobSpec, EqSection::knobCount>& EqSection::knobSpecs()
{
    // Entries must follow KnobIndex order, because setUpKnobs and setTooltips look them up by
    // position. The numeric fields are the knob's scale, bipolar flag and focus kind, as laid out
    // in KnobSpec.
    static const std::array<KnobSpec, knobCount> specs { {
        { "Body", parameterIdTable::body, "BODY", 2, true, &gainText, 4 },
        { "Clarity", parameterIdTable::clarity, "CLARITY", 2, true, &gainText, 3 },
        { "Air", parameterIdTable::air, "AIR", 2, true, &gainText, 5 },
        { "Mud", parameterIdTable::mud, "MUD", 2, true, &depthText, 3 },
        { "Box", parameterIdTable::box, "BOX", 2, true, &depthText, 3 },
        { "Tune", parameterIdTable::cleanupTune, "TUNE", 1, false, &tuneText, 3 },
        { "Cleanup Q", parameterIdTable::cleanupQ, "Q", 1, false, &qText, 3 },
        { "Warmth", parameterIdTable::eqColourWarmth, "WARMTH", 1, false, &colourText, 5 },
        { "Honey", parameterIdTable::eqColourHoney, "HONEY", 1, false, &colourText, 5 },
        { "Bite", parameterIdTable::eqColourBite, "BITE", 1, false, &colourText, 5 },
        { "Silk", parameterIdTable::eqColourSilk, "SILK", 1, false, &colourText, 5 },
    } };
    return specs;
}

EqSection::EqSection (juce::AudioProcessorValueTreeState& tree)
    : SectionBase ("EQ"), parameters (tree)
{
    // Every knob is created before any set-up step reaches it through knob().
    for (auto& k : knobs)
        k = std::make_unique<DetentRotarySlider> (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::TextBoxBelow);

    // powerParam may be null; the checks below then treat the EQ as on.
    powerParam = parameters.getRawParameterValue (parameterIdTable::eqOn);
    onPowerToggle = [this] { flipPowerParameter (parameters, parameterIdTable::eqOn); };

    setUpModeBox();
    setUpKnobs();
    setUpDropdownsAndChips();
    // Initial enablement reads the raw power value against 0.5, before the power listener exists.
    setEqControlsEnabled (powerParam == nullptr || powerParam->load() >= 0.5f);
    setUpListeners();
    updateEqModeVisibility();
    setTooltips();
}

EqSection::~EqSection()
{
    // Releases the parameter listeners first, then every binding, while the controls they point at
    // are still alive.
    powerListener.reset();
    modeListener.reset();
    modeAttachment.reset();
    rangeAttachment.reset();
    characterAttachment.reset();
    deltaAttachment.reset();
    autoGainAttachment.reset();
    for (auto& attachment : knobAttachments)
        attachment.reset();
}

void EqSection::setUpModeBox()
{
    // Item ids start at 1: TONE is 1, CLEANUP 2 and COLOUR 3. These are the ids that modeId() is
    // compared against throughout the card.
    modeBox.addItemList ({ "TONE", "CLEANUP", "COLOUR" }, 1);
    modeBox.setSelectedId (1, juce::dontSendNotification);
    modeAttachment = makeComboBoxAttachment (parameters, parameterIdTable::eqMode, modeBox);
    addAndMakeVisible (modeBox);
    modeBox.onChange = [this]
    {
        updateEqModeVisibility();
        resized();
        repaint();
        if (onEqCurveChanged)
            onEqCurveChanged();
    };
}

void EqSection::setUpKnobs()
{
    for (int i = 0; i < knobCount; ++i)
    {
        const auto& spec = knobSpecs()[(size_t) i];
        auto& k = knob (i);
        // onValueChange is assigned last in this loop, so whatever the attachment does on creation
        // cannot reach knobMoved.
        knobAttachments[(size_t) i] = makeSliderAttachment (parameters, spec.parameterId, k);
        styleCaptionLabel (caption (i), spec.caption);
        addAndMakeVisible (caption (i));
        styleKnobText (k);
        k.setName (spec.name);
        k.textFromValueFunction = spec.valueText;
        k.configure (parameters, spec.parameterId, spec.scale, spec.bipolar, false);
        // The captured index lets knobMoved find this knob's spec and focus band.
        k.onValueChange = [this, i] { knobMoved (i); };
        addAndMakeVisible (k);
    }
    // captions[11] is the RANGE caption; it is added hidden, and updateEqModeVisibility keeps it
    // hidden.
    styleCaptionLabel (captions[11], "RANGE");
    addChildComponent (captions[11]);
}

void EqSection::setUpDropdownsAndChips()
{
    // Ids run from VOCAL 1 to WIDE 4; makeEqCurveState maps these ids onto 0..1.
    rangeBox.addItemList ({ "VOCAL", "LOW", "HIGH", "WIDE" }, 1);
    rangeBox.setSelectedId (1, juce::dontSendNotification);
    rangeAttachment = makeComboBoxAttachment (parameters, parameterIdTable::voiceRange, rangeBox);
    addChildComponent (rangeBox);
    characterBox.addItemList ({ "CLEAN", "DIRTY" }, 1);
    characterBox.setSelectedId (1, juce::dontSendNotification);
    characterAttachment = makeComboBoxAttachment (parameters, parameterIdTable::eqColourCharacter, characterBox);
    addChildComponent (characterBox);

    for (auto* dropdown : { &rangeBox, &characterBox })
    {
        // Captures any existing onChange by value and runs it first, then requests a curve
        // refresh.
        dropdown->onChange = [this, previous = dropdown->onChange]
        {
            if (previous)
                previous();
            if (onEqCurveChanged)
                onEqCurveChanged();
        };
    }

    deltaChip.setClickingTogglesState (true);
    deltaAttachment = makeButtonAttachment (parameters, parameterIdTable::eqCleanupDelta, deltaChip);
    addChildComponent (deltaChip);
    autoGainAttachment = makeButtonAttachment (parameters, parameterIdTable::eqAutoGain, autoGainChip);
    addAndMakeVisible (autoGainChip);
    // AUTO does not latch on click; setAutoRunning enables toggling only while a run is in
    // progress.
    autoChip.setClickingTogglesState (false);
    autoChip.onClick = [this] { autoClicked(); };
    addAndMakeVisible (autoChip);
}

void EqSection::setUpListeners()
{
    powerListener = followSwitch<EqSection> (parameters, parameterIdTable::eqOn, *this, [] (EqSection& card, bool on) { card.setEqControlsEnabled (on); });
    // If the mode parameter is missing, only the dropdown's own onChange reacts to mode changes.
    if (auto* mode = parameters.getParameter (parameterIdTable::eqMode))
        modeListener = makeParameterListener<EqSection> (*mode, *this, ListenerFlag::none, [] (EqSection& card, bool)
        {
            card.updateEqModeVisibility();
            card.resized();
            card.repaint();
        });
}

void EqSection::setTooltips()
{
    modeBox.setTooltip ("EQ job - Tone for broad shaping, Cleanup for dynamic mud/box reduction, or Colour for guarded additive sweetening.");
    rangeBox.setTooltip ("Range - voice type target for cleanup: Vocal, Low, High, or Wide");
    characterBox.setTooltip ("Character - Clean is polished; Dirty adds a restrained analog-style drive path.");
    deltaChip.setTooltip ("Delta - in Cleanup mode, audition only the signal removed by MUD and BOX. Only one Delta mode can be active.");
    autoGainChip.setTooltip ("Auto Gain - continuously match EQ output near its input so boosts and cuts are judged by tone instead of loudness. Enabled by default.");
    autoChip.setTooltip ("Mode-aware Auto - Tone balances broad EQ, Cleanup listens for reliable mud/box buildup, and Colour adds restrained dynamic sweetening.");

    // Tips follow KnobIndex order, one per knob.
    static const std::array<const char*, knobCount> tips {
        "Body - broad boost or cut for low-frequency warmth and weight. Its scope node can set the center frequency.",
        "Clarity - broad boost or cut for presence and intelligibility. Its scope node can set the center frequency.",
        "Air - broad boost or cut for top-end openness. Its scope node can set the center frequency.",
        "Mud - dynamic low-mid reduction depth. Changing Amount does not move the MUD scope handle.",
        "Box - dynamic boxy-mid reduction depth. Changing Amount does not move the BOX scope handle.",
        "Tune - shift the MUD and BOX cleanup centers together; drag their scope handles for independent placement.",
        "Q - shared width of the two dynamic cleanup reductions.",
        "Warm - guarded low-mid lift that backs away from plosives and excess mud.",
        "Honey - dynamic vowel/body richness that backs off as boxiness builds.",
        "Bite - forward presence with harshness protection.",
        "Silk - dynamic air sheen with sibilance and hiss protection." };
    for (int i = 0; i < knobCount; ++i)
        knob (i).setTooltip (tips[(size_t) i]);
}
