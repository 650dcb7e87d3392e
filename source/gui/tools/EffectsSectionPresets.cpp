#include "gui/tools/EffectsSection.h"

#include "gui/foundation/ParameterWrites.h"

#include <utility>
#include <vector>

// The VOICE TYPE, DELAY PRESET and REVERB PRESET starting points. Each row
// is written column by column, one gesture per value; a parameter left out
// of a row keeps its value.
namespace
{
using PresetRow = std::vector<std::pair<const char*, float>>;

const std::array<PresetRow, 4> voiceTypeRows { {
    { { "effectCharacterMonster", 0.72f }, { "effectCharacterSub", 0.06f }, { "effectCharacterDrive", 0.04f }, { "effectCharacterPitch", 0.0f }, { "effectCharacterShift", -0.08f }, { "effectCharacterMix", 0.68f } },
    { { "effectCharacterMonster", 0.58f }, { "effectCharacterSub", 0.10f }, { "effectCharacterDrive", 0.05f }, { "effectCharacterPitch", -2.0f }, { "effectCharacterShift", -0.16f }, { "effectCharacterMix", 0.72f } },
    { { "effectCharacterMonster", -0.52f }, { "effectCharacterSub", 0.0f }, { "effectCharacterDrive", 0.0f }, { "effectCharacterPitch", 0.0f }, { "effectCharacterShift", 0.18f }, { "effectCharacterMix", 0.58f } },
    { { "effectCharacterMonster", 0.18f }, { "effectCharacterSub", 0.0f }, { "effectCharacterDrive", 0.18f }, { "effectCharacterPitch", 0.0f }, { "effectCharacterShift", -0.04f }, { "effectCharacterMix", 0.54f } },
} };

const std::array<PresetRow, 4> delayRows { {
    { { "effectDelayMode", 3.0f }, { "effectDelaySync", 0.0f }, { "effectDelayTimeMs", 105.0f }, { "effectDelayFeedback", 0.10f }, { "effectDelayTone", 0.36f }, { "effectDelaySat", 0.10f }, { "effectDelayDuck", 0.62f }, { "effectDelayWidth", 0.18f }, { "effectDelayMix", 0.14f } },
    { { "effectDelayMode", 0.0f }, { "effectDelaySync", 1.0f }, { "effectDelayDivision", 3.0f }, { "effectDelayFeedback", 0.32f }, { "effectDelayTone", 0.56f }, { "effectDelaySat", 0.02f }, { "effectDelayDuck", 0.74f }, { "effectDelayWidth", 0.58f }, { "effectDelayMix", 0.17f } },
    { { "effectDelayMode", 0.0f }, { "effectDelaySync", 1.0f }, { "effectDelayDivision", 0.0f }, { "effectDelayFeedback", 0.40f }, { "effectDelayTone", 0.48f }, { "effectDelaySat", 0.02f }, { "effectDelayDuck", 0.86f }, { "effectDelayWidth", 0.48f }, { "effectDelayMix", 0.20f } },
    { { "effectDelayMode", 2.0f }, { "effectDelaySync", 1.0f }, { "effectDelayDivision", 1.0f }, { "effectDelayFeedback", 0.36f }, { "effectDelayTone", 0.25f }, { "effectDelaySat", 0.18f }, { "effectDelayDuck", 0.72f }, { "effectDelayWidth", 0.66f }, { "effectDelayMix", 0.16f } },
} };

const std::array<PresetRow, 4> reverbRows { {
    { { "effectReverbMode", 2.0f }, { "effectReverbSize", 0.28f }, { "effectReverbPredelay", 14.0f }, { "effectReverbTone", 0.52f }, { "effectReverbSat", 0.03f }, { "effectReverbDuck", 0.70f }, { "effectReverbWidth", 0.72f }, { "effectReverbMix", 0.11f } },
    { { "effectReverbMode", 2.0f }, { "effectReverbSize", 0.48f }, { "effectReverbPredelay", 28.0f }, { "effectReverbTone", 0.49f }, { "effectReverbSat", 0.04f }, { "effectReverbDuck", 0.78f }, { "effectReverbWidth", 0.82f }, { "effectReverbMix", 0.15f } },
    { { "effectReverbMode", 0.0f }, { "effectReverbSize", 0.26f }, { "effectReverbPredelay", 8.0f }, { "effectReverbTone", 0.43f }, { "effectReverbSat", 0.02f }, { "effectReverbDuck", 0.62f }, { "effectReverbWidth", 0.54f }, { "effectReverbMix", 0.10f } },
    { { "effectReverbMode", 1.0f }, { "effectReverbSize", 0.66f }, { "effectReverbPredelay", 42.0f }, { "effectReverbTone", 0.44f }, { "effectReverbSat", 0.03f }, { "effectReverbDuck", 0.84f }, { "effectReverbWidth", 0.94f }, { "effectReverbMix", 0.17f } },
} };
} // namespace

void EffectsSection::setParameterPlain (const juce::String& parameterId, float plainValue)
{
    writePlainParameterAlways (parameters, parameterId, plainValue);
}

// A preset switches its module and the FX master on before its values.
void EffectsSection::applyPresetHead (const char* firstOn, const char* secondOn)
{
    setParameterPlain (firstOn, 1.0f);
    setParameterPlain (secondOn, 1.0f);
}

void EffectsSection::applyVoiceTypePreset()
{
    const int id = dropdowns[voiceType].getSelectedId();
    if (id <= 1)
        return;
    const juce::ScopedValueSetter<bool> suspend (touchRuleSuspended, true);
    applyPresetHead ("effectCharacterOn", "effectOn");
    for (const auto& [parameterId, value] : voiceTypeRows[(size_t) juce::jmin (id - 2, 3)])
        setParameterPlain (parameterId, value);
}

void EffectsSection::applyDelayPreset()
{
    const int id = dropdowns[delayPreset].getSelectedId();
    if (id <= 1)
        return;
    {
        const juce::ScopedValueSetter<bool> suspend (touchRuleSuspended, true);
        applyPresetHead ("effectOn", "effectDelayOn");
        for (const auto& [parameterId, value] : delayRows[(size_t) juce::jmin (id - 2, 3)])
            setParameterPlain (parameterId, value);
    }
    updateView();
}

void EffectsSection::applyReverbPreset()
{
    const int id = dropdowns[reverbPreset].getSelectedId();
    if (id <= 1)
        return;
    const juce::ScopedValueSetter<bool> suspend (touchRuleSuspended, true);
    applyPresetHead ("effectOn", "effectReverbOn");
    for (const auto& [parameterId, value] : reverbRows[(size_t) juce::jmin (id - 2, 3)])
        setParameterPlain (parameterId, value);
}
