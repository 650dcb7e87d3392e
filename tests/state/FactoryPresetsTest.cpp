/*
 * Checks every factory preset against a table of the parameters it writes. Applied over a
 * randomised setting, each preset must set exactly its listed values, return every other parameter
 * to the default a fresh processor reports, and leave the preferences, the output auto trim and
 * snapshot slot A untouched. The table and the preset manager's list are matched by index, so the
 * table's order is the menu order. A final step checks that an index past the list changes
 * nothing.
 */
#include "PresetTestHelpers.h"
#include "StateTestHelpers.h"

#include "state/PresetManager.h"
#include "state/StateKeys.h"

#include <gtest/gtest.h>

#include <map>

namespace factorypresetstest
{
using namespace statetest;

namespace
{
// A value that means "switched on" (normalised 1.0) rather than a plain value.
static constexpr float on = 1.0e30f;

// One row per factory preset: its menu name, the number of parameters it should write, and each
// written parameter's expected value in plain units, or on for a switch that must read normalised
// 1.0.
struct PresetCase
{
    const char* name;
    // Kept apart from values.size() on purpose. A std::map built from an initialiser list keeps
    // only the first of any duplicated id, so a repeated entry would shrink the map and no longer
    // match this count.
    int parametersWritten;
    std::map<juce::String, float> values;
};

// The nine presets in menu order, each with the parameters it writes.
const std::vector<PresetCase>& presetCases()
{
    // Built once on first call and returned by reference. The test indexes this table and the
    // preset manager's list with the same index, so an entry out of menu order fails the name
    // check.
    static const std::vector<PresetCase> cases {
        { "Init", 0, {} },
        { "Clean Voice", 19,
          { { "inputEnabled", on }, { "inputHpfEnable", on }, { "inputHpfHz", 80 }, { "cleanOn", on }, { "cleanGateAmount", 0.28f },
            { "cleanGateAuto", on }, { "eqOn", on }, { "eqAutoGain", on }, { "body", 0.06666667f }, { "clarity", 0.083333336f },
            { "air", 0.05f }, { "dynamicsOn", on }, { "dynAutoGain", on }, { "peak", 0.24f }, { "level", 0.16f }, { "dynMix", 0.85f },
            { "outputOn", on }, { "limiterOn", on }, { "limiterCeilingDb", -1 } } },
        { "Warm Broadcast", 28,
          { { "inputEnabled", on }, { "inputHpfEnable", on }, { "inputHpfHz", 75 }, { "cleanOn", on }, { "cleanGateAmount", 0.36f },
            { "cleanGateAuto", on }, { "micPreOn", on }, { "micPreAutoGain", on }, { "micPreType", 1 }, { "micPreDrive", 0.11f },
            { "micPreMix", 0.42f }, { "eqOn", on }, { "eqAutoGain", on }, { "body", 0.11666667f }, { "clarity", 0.125f },
            { "air", 0.06666667f }, { "deesserOn", on }, { "deesserAmount", 0.18f }, { "deesserWidth", 0.62f },
            { "deesserReleaseMs", 92 }, { "dynamicsOn", on }, { "dynAutoGain", on }, { "peak", 0.34f }, { "level", 0.26f },
            { "dynMix", 0.9f }, { "outputOn", on }, { "limiterOn", on }, { "limiterCeilingDb", -1 } } },
        { "Natural Singer", 30,
          { { "inputEnabled", on }, { "inputHpfEnable", on }, { "inputHpfHz", 70 }, { "eqOn", on }, { "eqAutoGain", on },
            { "body", 0.05f }, { "clarity", 0.125f }, { "air", 0.13333334f }, { "deesserOn", on }, { "deesserAmount", 0.16f },
            { "deesserWidth", 0.58f }, { "deesserReleaseMs", 108 }, { "dynamicsOn", on }, { "dynAutoGain", on }, { "peak", 0.22f },
            { "level", 0.16f }, { "dynMix", 0.78f }, { "tuningOn", on }, { "tuningMode", 0 }, { "tuningAmount", 0.48f },
            { "tuningAttack", 0.85f }, { "tuningSmoothing", 0.9f }, { "tuningHumanize", 0.8f }, { "tuningFormant", 0.5f },
            { "tuningRange", 2 }, { "tuningAutoRelease", 0.72f }, { "tuningStyle", 3 }, { "outputOn", on }, { "limiterOn", on },
            { "limiterCeilingDb", -1 } } },
        { "Vocal Suite", 36,
          { { "inputEnabled", on }, { "inputHpfEnable", on }, { "inputHpfHz", 75 }, { "eqAutoGain", on }, { "dynAutoGain", on },
            { "tuningOn", on }, { "tuningMode", 0 }, { "tuningAmount", 0.62f }, { "tuningAttack", 0.62f }, { "tuningSmoothing", 0.78f },
            { "tuningHumanize", 0.55f }, { "tuningFormant", 0.5f }, { "tuningRange", 7 }, { "tuningAutoRelease", 0.56f },
            { "tuningStyle", 3 }, { "effectOn", on }, { "effectHarmonyOn", on }, { "effectHarmonyVoice1", 7 },
            { "effectHarmonyVoice2", 0 }, { "effectHarmonyVoice3", 0 }, { "effectHarmonyLevel1", 0.18f }, { "effectHarmonyLevel2", 0 },
            { "effectHarmonyLevel3", 0 }, { "effectHarmonyMix", 0.1f }, { "effectHarmonyWidth", 0.34f }, { "effectReverbOn", on },
            { "effectReverbMode", 2 }, { "effectReverbSize", 0.34f }, { "effectReverbPredelay", 18 }, { "effectReverbTone", 0.46f },
            { "effectReverbDuck", 0.78f }, { "effectReverbWidth", 0.68f }, { "effectReverbMix", 0.11f }, { "outputOn", on },
            { "limiterOn", on }, { "limiterCeilingDb", -1 } } },
        { "Broadcast Voiceover", 30,
          { { "inputEnabled", on }, { "inputHpfEnable", on }, { "inputHpfHz", 80 }, { "cleanOn", on }, { "cleanGateAmount", 0.42f },
            { "cleanGateAuto", on }, { "micPreOn", on }, { "micPreAutoGain", on }, { "micPreType", 1 }, { "micPreDrive", 0.12f },
            { "micPreMix", 0.48f }, { "eqOn", on }, { "eqAutoGain", on }, { "body", 0.1f }, { "clarity", 0.2f }, { "air", 0.125f },
            { "deesserOn", on }, { "deesserAmount", 0.18f }, { "deesserFreqHz", 6800 }, { "deesserWidth", 0.66f },
            { "deesserReleaseMs", 96 }, { "dynamicsOn", on }, { "dynAutoGain", on }, { "dynStyle", 1 }, { "peak", 0.46f },
            { "level", 0.34f }, { "dynMix", 0.92f }, { "outputOn", on }, { "limiterOn", on }, { "limiterCeilingDb", -1 } } },
        { "Modern Lead Vocal", 54,
          { { "inputEnabled", on }, { "inputHpfEnable", on }, { "inputHpfHz", 90 }, { "cleanOn", on }, { "cleanGateAmount", 0.34f },
            { "cleanGateAuto", on }, { "micPreOn", on }, { "micPreAutoGain", on }, { "micPreType", 0 }, { "micPreDrive", 0.12f },
            { "micPreMix", 0.35f }, { "eqOn", on }, { "eqAutoGain", on }, { "body", 0.06666667f }, { "clarity", 0.18333334f },
            { "air", 0.2f }, { "deesserOn", on }, { "deesserAmount", 0.2f }, { "deesserFreqHz", 7200 }, { "deesserWidth", 0.64f },
            { "deesserReleaseMs", 88 }, { "dynamicsOn", on }, { "dynAutoGain", on }, { "dynStyle", 2 }, { "peak", 0.4f },
            { "level", 0.24f }, { "dynMix", 0.86f }, { "tapeOn", on }, { "tapeAutoGain", on }, { "tapeMode", 2 }, { "tapeSat", 0.09f },
            { "tapeTone", 0.04f }, { "tuningOn", on }, { "tuningMode", 0 }, { "tuningAmount", 0.62f }, { "tuningAttack", 0.26f },
            { "tuningSmoothing", 0.52f }, { "tuningHumanize", 0.34f }, { "tuningFormant", 0.5f }, { "tuningRange", 2.5f },
            { "tuningAutoRelease", 0.62f }, { "tuningStyle", 3 }, { "effectOn", on }, { "effectType", 3 }, { "effectReverbOn", on },
            { "effectReverbMode", 2 }, { "effectReverbSize", 0.42f }, { "effectReverbPredelay", 38 }, { "effectReverbTone", 0.58f },
            { "effectReverbDuck", 0.78f }, { "effectReverbMix", 0.12f }, { "outputOn", on }, { "limiterOn", on },
            { "limiterCeilingDb", -1 } } },
        { "Pop Hard Tune", 50,
          { { "inputEnabled", on }, { "inputHpfEnable", on }, { "inputHpfHz", 90 }, { "cleanOn", on }, { "cleanGateAmount", 0.34f },
            { "cleanGateAuto", on }, { "eqOn", on }, { "eqAutoGain", on }, { "body", 0.041666668f }, { "clarity", 0.16666667f },
            { "air", 0.21666665f }, { "deesserOn", on }, { "deesserAmount", 0.2f }, { "deesserFreqHz", 7400 }, { "deesserWidth", 0.62f },
            { "deesserReleaseMs", 84 }, { "dynamicsOn", on }, { "dynAutoGain", on }, { "dynStyle", 2 }, { "peak", 0.46f },
            { "level", 0.3f }, { "dynMix", 0.9f }, { "tuningOn", on }, { "tuningMode", 2 }, { "tuningAmount", 1 }, { "tuningAttack", 0 },
            { "tuningSmoothing", 0 }, { "tuningHumanize", 0 }, { "tuningFormant", 0 }, { "tuningRange", 12 },
            { "tuningAutoRelease", 0.2f }, { "tuningStyle", 3 }, { "effectOn", on }, { "effectDelayOn", on }, { "effectDelayMode", 0 },
            { "effectDelaySync", on }, { "effectDelayDivision", 3 }, { "effectDelayFeedback", 0.28f }, { "effectDelayDuck", 0.8f },
            { "effectDelayWidth", 0.55f }, { "effectDelayMix", 0.14f }, { "effectReverbOn", on }, { "effectReverbMode", 2 },
            { "effectReverbSize", 0.3f }, { "effectReverbPredelay", 22 }, { "effectReverbDuck", 0.76f }, { "effectReverbMix", 0.1f },
            { "outputOn", on }, { "limiterOn", on }, { "limiterCeilingDb", -1 } } },
        { "Intimate Podcast", 29,
          { { "inputEnabled", on }, { "inputHpfEnable", on }, { "inputHpfHz", 85 }, { "cleanOn", on }, { "cleanGateAmount", 0.4f },
            { "cleanGateAuto", on }, { "micPreOn", on }, { "micPreAutoGain", on }, { "micPreType", 0 }, { "micPreDrive", 0.08f },
            { "micPreMix", 0.4f }, { "eqOn", on }, { "eqAutoGain", on }, { "body", 0.13333334f }, { "clarity", 0.11666667f },
            { "air", 0.041666668f }, { "deesserOn", on }, { "deesserAmount", 0.14f }, { "deesserWidth", 0.6f },
            { "deesserReleaseMs", 100 }, { "dynamicsOn", on }, { "dynAutoGain", on }, { "dynStyle", 0 }, { "peak", 0.3f },
            { "level", 0.34f }, { "dynMix", 1 }, { "outputOn", on }, { "limiterOn", on }, { "limiterCeilingDb", -1 } } },
    };
    return cases;
}
} // namespace

TEST (FactoryPresets, eachSetsItsValuesAndLeavesEveryOtherParameterAtItsDefault)
{
    // Constructed before both processors so that their preset managers use the scratch config
    // folder.
    presettest::ScopedConfigHome configHome;
    // Never changed after construction, so it supplies the default normalised value that every
    // unlisted parameter is compared against.
    KestrelDuneAudioProcessor fresh;
    KestrelDuneAudioProcessor processor;
    auto& presets = processor.getPresetManager();
    auto& live = processor.getParameters().state;
    const auto defaults = parameterValues (fresh);
    // The cast reaches AudioProcessor::getParameters, the flat list of host parameters in index
    // order. The processor's own getParameters returns the object that holds the live tree used
    // above.
    const auto& all = static_cast<juce::AudioProcessor&> (processor).getParameters();

    // Asserted so that the indexed comparisons below can't run past either list.
    ASSERT_EQ (presets.getFactoryPresets().size(), presetCases().size());
    // A fixed seed makes the random starting settings the same on every run, so a failure repeats.
    juce::Random random (9);

    for (size_t index = 0; index < presetCases().size(); ++index)
    {
        const auto& expected = presetCases()[index];
        SCOPED_TRACE (expected.name);
        // Catches a duplicated id in a row, as explained on parametersWritten; for Clean Voice the
        // map must hold 19 entries.
        EXPECT_EQ ((int) expected.values.size(), expected.parametersWritten);
        EXPECT_EQ (presets.getFactoryPresets()[index].name, expected.name);

        // Start from another setting, with preferences and slots of the user's own.
        randomiseParameters (processor, random);
        processor.setOutputAutoTrim (1.5f);
        // Fills slot A from the randomised setting, and the copy taken next lets the later check
        // prove that applying the preset leaves the slot alone.
        processor.storeSnapshotA();
        const auto slotA = processor.getSnapshots().read().slotA;
        // Each of these preferences must come through the preset unchanged; the checks after it
        // read every one back.
        live.setProperty (stateKeys::tooltipsEnabled, true, nullptr);
        live.setProperty (stateKeys::catCommentsEnabled, false, nullptr);
        live.setProperty (stateKeys::analyzerOpen, true, nullptr);

        presets.applyFactoryPreset ((int) index);
        // Applying a preset also makes its menu name the current preset name.
        EXPECT_EQ (presets.getCurrentPresetName(), expected.name);

        // Each host parameter is checked in one of three ways. An unlisted id is compared with the
        // fresh default within 1e-6. An on entry must read exactly 1.0. Any other entry is
        // compared in plain units within 1e-5 times its size, at least 1e-5. For inputHpfHz 80
        // that allows 0.0008 Hz, and for deesserFreqHz 6800 it allows 0.068 Hz.
        for (int i = 0; i < all.size(); ++i)
        {
            // The cast must succeed because convertFrom0to1 below needs a ranged parameter; if it
            // fails, the ASSERT ends the test.
            auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (all[i]);
            ASSERT_NE (parameter, nullptr);
            const auto id = parameter->getParameterID();
            const auto found = expected.values.find (id);

            // A default that no normalised value maps onto exactly comes
            // back within an ulp or so.
            if (found == expected.values.end())
                EXPECT_NEAR (parameter->getValue(), defaults[(size_t) i], 1.0e-6f) << id;
            else if (found->second == on)
                EXPECT_EQ (parameter->getValue(), 1.0f) << id;
            else
                EXPECT_NEAR (parameter->convertFrom0to1 (parameter->getValue()), found->second,
                             1.0e-5f * std::max (1.0f, std::abs (found->second)))
                    << id;
        }

        // 1.5 is exactly representable, so exact equality holds. The trim must read back both from
        // the processor and from the outputAutoTrim property in the live tree.
        EXPECT_EQ (processor.getOutputAutoTrim(), 1.5f);
        EXPECT_EQ ((double) live.getProperty (stateKeys::outputAutoTrim), 1.5);
        EXPECT_TRUE ((bool) live.getProperty (stateKeys::tooltipsEnabled));
        // The fallback of true makes a property that vanished fail this check instead of reading
        // as false.
        EXPECT_FALSE ((bool) live.getProperty (stateKeys::catCommentsEnabled, true));
        EXPECT_TRUE ((bool) live.getProperty (stateKeys::analyzerOpen));
        // Compares the whole stored slot A with the copy taken before the preset was applied.
        EXPECT_TRUE (processor.getSnapshots().read().slotA == slotA);
    }

    // An index beyond the list changes nothing.
    const auto before = parameterValues (processor);
    // An index equal to the list size is one past the last entry. It is applied on top of the
    // setting the last preset left.
    presets.applyFactoryPreset ((int) presetCases().size());
    EXPECT_EQ (parameterValues (processor), before);
}
} // namespace factorypresetstest
