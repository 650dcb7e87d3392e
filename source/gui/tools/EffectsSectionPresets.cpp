/*
 * Turns a dropdown choice into a batch of parameter writes for one of three effect modules. Each
 * apply method reads its dropdown's selected id and maps it to one row of a fixed four-row table.
 * It switches the module and the master on through applyPresetHead, then writes the row's values
 * in table order through setParameterPlain. All of these writes happen while touchRuleSuspended is
 * held true, and its earlier value comes back when the scope ends.
 */
#include "gui/tools/EffectsSection.h"

#include "gui/foundation/ParameterWrites.h"
#include "processor/ParameterIds.h"

#include <utility>
#include <vector>

// The VOICE TYPE, DELAY PRESET and REVERB PRESET starting points. Each row
// is written column by column, one gesture per value; a parameter left out
// of a row keeps its value.
namespace
{
using PresetRow = std::vector<std::pair<const char*, float>>;

// Indexed by the VOICE TYPE id minus two. Every row sets the same six character parameters, so
// switching between these presets leaves no value behind from the previous row.
const std::array<PresetRow, 4> voiceTypeRows { {
    { { parameterIdTable::effectCharacterMonster, 0.72f }, { parameterIdTable::effectCharacterSub, 0.06f }, { parameterIdTable::effectCharacterDrive, 0.04f }, { parameterIdTable::effectCharacterPitch, 0.0f }, { parameterIdTable::effectCharacterShift, -0.08f }, { parameterIdTable::effectCharacterMix, 0.68f } },
    { { parameterIdTable::effectCharacterMonster, 0.58f }, { parameterIdTable::effectCharacterSub, 0.10f }, { parameterIdTable::effectCharacterDrive, 0.05f }, { parameterIdTable::effectCharacterPitch, -2.0f }, { parameterIdTable::effectCharacterShift, -0.16f }, { parameterIdTable::effectCharacterMix, 0.72f } },
    { { parameterIdTable::effectCharacterMonster, -0.52f }, { parameterIdTable::effectCharacterSub, 0.0f }, { parameterIdTable::effectCharacterDrive, 0.0f }, { parameterIdTable::effectCharacterPitch, 0.0f }, { parameterIdTable::effectCharacterShift, 0.18f }, { parameterIdTable::effectCharacterMix, 0.58f } },
    { { parameterIdTable::effectCharacterMonster, 0.18f }, { parameterIdTable::effectCharacterSub, 0.0f }, { parameterIdTable::effectCharacterDrive, 0.18f }, { parameterIdTable::effectCharacterPitch, 0.0f }, { parameterIdTable::effectCharacterShift, -0.04f }, { parameterIdTable::effectCharacterMix, 0.54f } },
} };

// The first row turns sync off and writes a time in milliseconds. The other three turn sync on and
// write a division instead, so whichever of time or division a row skips keeps what it held
// before.
const std::array<PresetRow, 4> delayRows { {
    { { parameterIdTable::effectDelayMode, 3.0f }, { parameterIdTable::effectDelaySync, 0.0f }, { parameterIdTable::effectDelayTimeMs, 105.0f }, { parameterIdTable::effectDelayFeedback, 0.10f }, { parameterIdTable::effectDelayTone, 0.36f }, { parameterIdTable::effectDelaySat, 0.10f }, { parameterIdTable::effectDelayDuck, 0.62f }, { parameterIdTable::effectDelayWidth, 0.18f }, { parameterIdTable::effectDelayMix, 0.14f } },
    { { parameterIdTable::effectDelayMode, 0.0f }, { parameterIdTable::effectDelaySync, 1.0f }, { parameterIdTable::effectDelayDivision, 3.0f }, { parameterIdTable::effectDelayFeedback, 0.32f }, { parameterIdTable::effectDelayTone, 0.56f }, { parameterIdTable::effectDelaySat, 0.02f }, { parameterIdTable::effectDelayDuck, 0.74f }, { parameterIdTable::effectDelayWidth, 0.58f }, { parameterIdTable::effectDelayMix, 0.17f } },
    { { parameterIdTable::effectDelayMode, 0.0f }, { parameterIdTable::effectDelaySync, 1.0f }, { parameterIdTable::effectDelayDivision, 0.0f }, { parameterIdTable::effectDelayFeedback, 0.40f }, { parameterIdTable::effectDelayTone, 0.48f }, { parameterIdTable::effectDelaySat, 0.02f }, { parameterIdTable::effectDelayDuck, 0.86f }, { parameterIdTable::effectDelayWidth, 0.48f }, { parameterIdTable::effectDelayMix, 0.20f } },
    { { parameterIdTable::effectDelayMode, 2.0f }, { parameterIdTable::effectDelaySync, 1.0f }, { parameterIdTable::effectDelayDivision, 1.0f }, { parameterIdTable::effectDelayFeedback, 0.36f }, { parameterIdTable::effectDelayTone, 0.25f }, { parameterIdTable::effectDelaySat, 0.18f }, { parameterIdTable::effectDelayDuck, 0.72f }, { parameterIdTable::effectDelayWidth, 0.66f }, { parameterIdTable::effectDelayMix, 0.16f } },
} };

// All four rows write the same eight reverb parameters, so no reverb value survives a switch
// between these presets.
const std::array<PresetRow, 4> reverbRows { {
    { { parameterIdTable::effectReverbMode, 2.0f }, { parameterIdTable::effectReverbSize, 0.28f }, { parameterIdTable::effectReverbPredelay, 14.0f }, { parameterIdTable::effectReverbTone, 0.52f }, { parameterIdTable::effectReverbSat, 0.03f }, { parameterIdTable::effectReverbDuck, 0.70f }, { parameterIdTable::effectReverbWidth, 0.72f }, { parameterIdTable::effectReverbMix, 0.11f } },
    { { parameterIdTable::effectReverbMode, 2.0f }, { parameterIdTable::effectReverbSize, 0.48f }, { parameterIdTable::effectReverbPredelay, 28.0f }, { parameterIdTable::effectReverbTone, 0.49f }, { parameterIdTable::effectReverbSat, 0.04f }, { parameterIdTable::effectReverbDuck, 0.78f }, { parameterIdTable::effectReverbWidth, 0.82f }, { parameterIdTable::effectReverbMix, 0.15f } },
    { { parameterIdTable::effectReverbMode, 0.0f }, { parameterIdTable::effectReverbSize, 0.26f }, { parameterIdTable::effectReverbPredelay, 8.0f }, { parameterIdTable::effectReverbTone, 0.43f }, { parameterIdTable::effectReverbSat, 0.02f }, { parameterIdTable::effectReverbDuck, 0.62f }, { parameterIdTable::effectReverbWidth, 0.54f }, { parameterIdTable::effectReverbMix, 0.10f } },
    { { parameterIdTable::effectReverbMode, 1.0f }, { parameterIdTable::effectReverbSize, 0.66f }, { parameterIdTable::effectReverbPredelay, 42.0f }, { parameterIdTable::effectReverbTone, 0.44f }, { parameterIdTable::effectReverbSat, 0.03f }, { parameterIdTable::effectReverbDuck, 0.84f }, { parameterIdTable::effectReverbWidth, 0.94f }, { parameterIdTable::effectReverbMix, 0.17f } },
} };
} // namespace

// Every head switch and table value passes through here and is forwarded to
// writePlainParameterAlways with the section's parameter state.
void EffectsSection::setParameterPlain (const juce::String& parameterId, float plainValue)
{
    writePlainParameterAlways (parameters, parameterId, plainValue);
}

// A preset switches its module and the FX master on before its values.
void EffectsSection::applyPresetHead (const char* firstOn, const char* secondOn)
{
    // Each apply method calls this before its row loop, so the modules are already on when their
    // values land. The caller decides which of the two ids goes first.
    setParameterPlain (firstOn, 1.0f);
    setParameterPlain (secondOn, 1.0f);
}

void EffectsSection::applyVoiceTypePreset()
{
    // Ids 0 and 1 write nothing: 0 is the framework's value for no selection, and 1 is the
    // dropdown's first item. From 2 upward the id picks a row: id 2 gives row 0 and id 5 gives row
    // 3. A larger id such as 9 is clamped by jmin to row 3, so the index never runs past the
    // table.
    const int id = dropdowns[voiceType].getSelectedId();
    if (id <= 1)
        return;
    // Held for the rest of the method, so touchRuleSuspended stays true across the head switches
    // and every row write, and it returns to its earlier value on exit.
    const juce::ScopedValueSetter<bool> suspend (touchRuleSuspended, true);
    // Here the character switch comes first and the master second; the delay and reverb presets
    // switch the master first.
    applyPresetHead (parameterIdTable::effectCharacterOn, parameterIdTable::effectOn);
    for (const auto& [parameterId, value] : voiceTypeRows[(size_t) juce::jmin (id - 2, 3)])
        setParameterPlain (parameterId, value);
}

void EffectsSection::applyDelayPreset()
{
    // Same id-to-row mapping as the voice type: ids below 2 return early, ids 2 to 5 pick rows 0
    // to 3, and larger ids clamp to row 3.
    const int id = dropdowns[delayPreset].getSelectedId();
    if (id <= 1)
        return;
    {
        // The inner block ends the suspension before updateView runs, so the view refresh sees
        // touchRuleSuspended at its earlier value.
        const juce::ScopedValueSetter<bool> suspend (touchRuleSuspended, true);
        applyPresetHead (parameterIdTable::effectOn, parameterIdTable::effectDelayOn);
        for (const auto& [parameterId, value] : delayRows[(size_t) juce::jmin (id - 2, 3)])
            setParameterPlain (parameterId, value);
    }
    // Of the three apply methods, only this one refreshes the section's view after writing.
    updateView();
}

void EffectsSection::applyReverbPreset()
{
    // Follows the same path as the voice type: an early return below id 2, then suspended writes
    // for the head and the clamped row, with no view refresh here.
    const int id = dropdowns[reverbPreset].getSelectedId();
    if (id <= 1)
        return;
    const juce::ScopedValueSetter<bool> suspend (touchRuleSuspended, true);
    applyPresetHead (parameterIdTable::effectOn, parameterIdTable::effectReverbOn);
    for (const auto& [parameterId, value] : reverbRows[(size_t) juce::jmin (id - 2, 3)])
        setParameterPlain (parameterId, value);
}
