/*
 * Builds the four Creative FX tiles and the SUITE PRESET dropdown of the effects window and keeps
 * them in step with the processor's parameters. A tile click goes through setEffectView to
 * showEffectView. That method writes the effect-type choice parameter, points the effects card at
 * the chosen module, and refreshes each tile's selected and on flags. Picking a suite preset
 * writes one column of suiteRows and then switches to the Delay view. The same index names a tile,
 * a tileSpecs entry, an effect-type choice and a moduleOnValues slot.
 */
#include "gui/tools/EffectsWindowContent.h"

#include "gui/foundation/ParameterWrites.h"
#include "gui/foundation/UiFonts.h"
#include "processor/ParameterIds.h"

#include <cmath>
#include <limits>
#include <utility>

// The Creative FX tiles, which choose the effect view, and the SUITE PRESET
// starting points for tuning, harmony, delay and reverb.
namespace
{
// Fixed text for one tile; the members point at string literals, which live for the whole program.
struct TileSpec
{
    const char* title;
    const char* subtitle;
    const char* tooltip;
};

// Entry i here is view i: buildTiles hands i to setEffectView, which writes it as the effect-type
// choice index.
const std::array<TileSpec, 4> tileSpecs { {
    { "Harmony", "vocal stack", "POST-only harmony stack with up to three aligned interval voices. Use IN KEY with a confirmed key/scale for diatonic thirds and fifths." },
    { "Character", "voice morph", "POST-only vocal shaping. BODY, FORMANT, PITCH, SUB, and DRIVE stay independent; VOICE TYPE provides practical starting points." },
    { "Delay", "tempo space", "Send-style Digital, Analog, Tape, or Slapback delay. MIX adds only the wet return; DUCK sidechains that return without lowering the lead." },
    { "Reverb", "room tail", "Send-style Room, Hall, Plate, or Chamber reverb. MIX adds only the wet return; PREDLY and wet-only DUCK keep the lead in front." },
} };

// One row of the suite preset table: its parameter and the value of each
// preset (Default, Natural Space, Analog Warm); a NaN is not written.
struct SuiteRow
{
    const char* parameterId;
    std::array<float, 3> values;
};

// Marks a value that a preset leaves alone; applySuitePreset tests it with std::isnan, because NaN
// never compares equal, not even to itself.
constexpr float skip = std::numeric_limits<float>::quiet_NaN();

const std::array<SuiteRow, 40> suiteRows { {
    { parameterIdTable::tuningOn, { 1, 1, 1 } },
    { parameterIdTable::effectOn, { 1, 1, 1 } },
    { parameterIdTable::effectHarmonyOn, { 1, 1, 1 } },
    { parameterIdTable::effectHarmonyScaleAware, { 1, 1, 1 } },
    { parameterIdTable::effectDelayOn, { 0, 1, 1 } },
    { parameterIdTable::effectReverbOn, { 1, 1, 1 } },
    { parameterIdTable::tuningStyle, { 3, 0, 1 } },
    { parameterIdTable::tuningMode, { 0, 0, 0 } },
    { parameterIdTable::tuningAmount, { 0.62f, 0.66f, 0.76f } },
    { parameterIdTable::tuningAttack, { 0.62f, 0.72f, 0.32f } },
    { parameterIdTable::tuningSmoothing, { 0.78f, 0.84f, 0.58f } },
    { parameterIdTable::tuningHumanize, { 0.55f, 0.58f, 0.34f } },
    { parameterIdTable::tuningFormant, { 0.50f, 0.50f, 0.50f } },
    { parameterIdTable::tuningRange, { 7, 7, 8 } },
    { parameterIdTable::tuningAutoRelease, { 0.56f, 0.58f, 0.46f } },
    { parameterIdTable::effectHarmonyVoice1, { 7, 7, 7 } },
    { parameterIdTable::effectHarmonyVoice2, { 0, 0, 0 } },
    { parameterIdTable::effectHarmonyVoice3, { 0, 0, 0 } },
    { parameterIdTable::effectHarmonyLevel1, { 0.18f, 0.24f, 0.18f } },
    { parameterIdTable::effectHarmonyLevel2, { 0, 0, 0 } },
    { parameterIdTable::effectHarmonyLevel3, { 0, 0, 0 } },
    { parameterIdTable::effectHarmonyMix, { 0.10f, 0.13f, 0.09f } },
    { parameterIdTable::effectHarmonyWidth, { 0.34f, 0.42f, 0.36f } },
    { parameterIdTable::effectDelayMode, { skip, 0, 2 } },
    { parameterIdTable::effectDelaySync, { skip, 1, 1 } },
    { parameterIdTable::effectDelayDivision, { skip, 3, 2 } },
    { parameterIdTable::effectDelayFeedback, { skip, 0.22f, 0.26f } },
    { parameterIdTable::effectDelayTone, { skip, 0.58f, 0.28f } },
    { parameterIdTable::effectDelaySat, { skip, 0.02f, 0.18f } },
    { parameterIdTable::effectDelayDuck, { skip, 0.78f, 0.76f } },
    { parameterIdTable::effectDelayWidth, { skip, 0.46f, 0.40f } },
    { parameterIdTable::effectDelayMix, { skip, 0.12f, 0.12f } },
    { parameterIdTable::effectReverbMode, { 2, 1, 2 } },
    { parameterIdTable::effectReverbSize, { 0.34f, 0.42f, 0.46f } },
    { parameterIdTable::effectReverbPredelay, { 18, 34, 22 } },
    { parameterIdTable::effectReverbTone, { 0.46f, 0.54f, 0.30f } },
    { parameterIdTable::effectReverbSat, { 0.02f, 0.02f, 0.12f } },
    { parameterIdTable::effectReverbDuck, { 0.78f, 0.82f, 0.78f } },
    { parameterIdTable::effectReverbWidth, { 0.68f, 0.82f, 0.68f } },
    { parameterIdTable::effectReverbMix, { 0.11f, 0.15f, 0.14f } },
} };
// The on/off rows, written only to switch parameters.
bool isSwitchRow (const juce::String& id)
{
    // Includes effectDelaySync, which is written as a 0/1 switch in the same way as the on flags.
    return id == parameterIdTable::tuningOn || id == parameterIdTable::effectOn || id == parameterIdTable::effectHarmonyOn || id == parameterIdTable::effectHarmonyScaleAware
           || id == parameterIdTable::effectDelayOn || id == parameterIdTable::effectReverbOn || id == parameterIdTable::effectDelaySync;
}
} // namespace

// Creates one CreativeToolTile per spec and keeps ownership in tiles. The order matches tileSpecs,
// and showEffectView and updateTileStates rely on that when they index.
void EffectsWindowContent::buildTiles()
{
    for (size_t i = 0; i < tileSpecs.size(); ++i)
    {
        auto tile = std::make_unique<CreativeToolTile> (tileSpecs[i].title, tileSpecs[i].subtitle);
        tile->setTooltip (tileSpecs[i].tooltip);
        // The handler holds a SafePointer, so a click delivered after this content is deleted does
        // nothing.
        juce::Component::SafePointer<EffectsWindowContent> weak (this);
        const int index = (int) i;
        tile->onClick = [weak, index]
        {
            if (auto* content = weak.getComponent())
                content->setEffectView (index);
        };
        addAndMakeVisible (*tile);
        tiles.push_back (std::move (tile));
    }
}

void EffectsWindowContent::buildSuitePreset()
{
    suitePresetLabel.setText ("SUITE PRESET", juce::dontSendNotification);
    suitePresetLabel.setFont (makeUiFont (12.6f, juce::Font::bold).withExtraKerningFactor (0.08f));
    suitePresetLabel.setColour (juce::Label::textColourId, juce::Colour (0xff97a3af));
    suitePresetLabel.setJustificationType (juce::Justification::centredLeft);
    suitePresetLabel.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (suitePresetLabel);

    // Item IDs start at 1, so Default, Natural Space and Analog Warm are IDs 1 to 3, the range
    // that applySuitePreset accepts.
    suitePresetBox.addItemList ({ "Default", "Natural Space", "Analog Warm" }, 1);
    // Selecting without a notification keeps onChange from applying Default while the window is
    // being built.
    suitePresetBox.setSelectedId (1, juce::dontSendNotification);
    suitePresetBox.setTooltip ("Vocal Suite starting points for tuning, a subtle Double, delay, and reverb. They enable the required FX but do not add hidden Character processing.");
    styleWindowDropdown (suitePresetBox);
    // Passes the item ID; ID 0, meaning nothing is selected, is rejected by applySuitePreset.
    suitePresetBox.onChange = [this] { applySuitePreset (suitePresetBox.getSelectedId()); };
    addAndMakeVisible (suitePresetBox);
}

// Passes true so the effect-type parameter is written, with a begin/end gesture, even when it
// already holds this view.
void EffectsWindowContent::setEffectView (int view)
{
    showEffectView (view, true);
}

void EffectsWindowContent::showEffectView (int view, bool writeWhenUnchanged)
{
    // Clamps into 0 to 3, so 7 becomes 3 and -1 becomes 0. With writeWhenUnchanged false, the host
    // write is skipped when the parameter already holds the view.
    effectView = juce::jlimit (0, 3, view);
    // Null if effectType is missing or isn't a choice parameter; the local view still changes.
    auto* type = dynamic_cast<juce::AudioParameterChoice*> (parameters->getParameter (parameterIdTable::effectType));
    if (type != nullptr && (writeWhenUnchanged || type->getIndex() != effectView))
    {
        type->beginChangeGesture();
        type->setValueNotifyingHost (type->convertTo0to1 ((float) effectView));
        type->endChangeGesture();
    }

    effectsSection.currentView = effectView;
    // The card's power control follows the on value of the chosen module.
    effectsSection.powerParam = effectsSection.moduleOnValues[(size_t) effectView];
    effectsSection.updateView();
    effectsSection.repaint();
    updateTileStates();

    // Repaints only the tiles whose selected flag actually changed.
    for (size_t i = 0; i < tiles.size(); ++i)
    {
        const bool selected = (int) i == effectView;
        if (tiles[i]->selected != selected)
        {
            tiles[i]->selected = selected;
            tiles[i]->repaint();
        }
    }
    repaint();
}

void EffectsWindowContent::updateTileStates()
{
    for (size_t i = 0; i < tiles.size(); ++i)
    {
        // A module counts as on at 0.5 or above; a null slot reads as off.
        const bool on = moduleOnValues[i] != nullptr && moduleOnValues[i]->load (std::memory_order_relaxed) >= 0.5f;
        if (tiles[i]->on != on)
        {
            tiles[i]->on = on;
            tiles[i]->repaint();
        }
    }
}

void EffectsWindowContent::setParameterPlain (const juce::String& parameterId, float plainValue)
{
    writePlainParameterAlways (*parameters, parameterId, plainValue);
}

void EffectsWindowContent::applySuitePreset (int presetId)
{
    // Rejects anything outside IDs 1 to 3, so the presetId - 1 column index below stays within the
    // three columns.
    if (parameters == nullptr || presetId < 1 || presetId > 3)
        return;

    {
        // These writes are the preset's, not touches of the effects card.
        const juce::ScopedValueSetter<bool> suspend (effectsSection.touchRuleSuspended, true);
        for (const auto& row : suiteRows)
        {
            // The column is presetId - 1. Analog Warm (ID 3) reads values[2], so tuningStyle gets
            // 1.
            const float value = row.values[(size_t) presetId - 1];
            if (std::isnan (value))
                continue;
            auto* parameter = parameters->getParameter (row.parameterId);
            if (parameter == nullptr)
                continue;
            // Switch rows are written as exactly 0 or 1, and only when the parameter is an
            // AudioParameterBool; a switch ID backed by another type is left untouched.
            if (isSwitchRow (row.parameterId))
            {
                if (dynamic_cast<juce::AudioParameterBool*> (parameter) != nullptr)
                    writePlainParameterAlways (*parameters, row.parameterId, value >= 0.5f ? 1.0f : 0.0f);
                continue;
            }
            // Every other row passes its plain value straight through, e.g. effectReverbPredelay
            // 34 for Natural Space.
            setParameterPlain (row.parameterId, value);
        }
    }
    // View 2 is the Delay tile. This write happens after the scoped touch-rule suspension has
    // ended.
    setEffectView (2);
    updateTileStates();
    effectsSection.resized();
    effectsSection.repaint();
    repaint();
}
