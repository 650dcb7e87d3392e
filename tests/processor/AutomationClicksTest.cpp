/*
 * Measures, for every continuous parameter that shapes the sound, how much a ramp or a jump of
 * that parameter adds above 2 kHz, as a gtest value-parameterised suite with one test per Group.
 * Each Case names a parameter id and the Settings that switch its stage on and give it something
 * to act on. automationrig::measure runs each case at block sizes 128 and 1024 and returns steady,
 * ramp and jump figures. Those figures are printed as a table row and checked against the limits
 * they give.
 */
#include "AutomationRig.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>

namespace automationclickstest
{
using automationrig::Case;
using automationrig::Settings;

// Every continuous parameter that shapes the sound, with what it needs to act
// on the tone. Time constants (attack, release, tail, smoothing, the delay time
// and predelay) are left out: their change is heard only as a change of speed.
struct Group
{
    // Becomes the test name's suffix through the name generator at the end, so it may hold only
    // letters, digits and underscores.
    const char* name;
    std::vector<Case> cases;
};

// Test listings show a group by its name rather than by its bytes.
void PrintTo (const Group& group, std::ostream* os) { *os << group.name; }

// Takes base by value and appends more after it, so the shared bundle stays unchanged; an id
// already in base is not replaced but added a second time.
Settings with (Settings base, const Settings& more)
{
    base.insert (base.end(), more.begin(), more.end());
    return base;
}

// Three cases per band, 24 in all: gain with the band on; frequency with the gain at 12 so the
// moving peak is heard; Q with the gain at 12 and the frequency held at 300.
std::vector<Case> parametricBandCases()
{
    std::vector<Case> cases;
    for (int band = 1; band <= 8; ++band)
    {
        const auto n = std::to_string (band);
        const Settings on { { "eqOn", 1.0f }, { "peqOn_" + n, 1.0f } };
        cases.push_back ({ "peqGain_" + n, on, 0.0f, 0.0f });
        cases.push_back ({ "peqFreq_" + n, with (on, { { "peqGain_" + n, 12.0f } }), 0.0f, 0.0f });
        cases.push_back ({ "peqQ_" + n, with (on, { { "peqGain_" + n, 12.0f }, { "peqFreq_" + n, 300.0f } }), 0.0f, 0.0f });
    }
    return cases;
}

// Each bundle below switches one stage on, and the harmony bundle also sets two voices; cases
// extend a bundle through with() when the moving parameter needs a non-zero partner to be heard.
std::vector<Group> groups()
{
    const Settings clean { { "cleanOn", 1.0f } };
    const Settings eq { { "eqOn", 1.0f } };
    // Cleanup and colour differ only in eqMode, 1 or 2, so the mud and box cases and the colour
    // cases run in different EQ modes.
    const Settings cleanup { { "eqOn", 1.0f }, { "eqMode", 1.0f } };
    const Settings colour { { "eqOn", 1.0f }, { "eqMode", 2.0f } };
    const Settings deesser { { "deesserOn", 1.0f } };
    const Settings dynamics { { "dynamicsOn", 1.0f } };
    const Settings tape { { "tapeOn", 1.0f } };
    const Settings tuning { { "tuningOn", 1.0f } };
    const Settings harmony { { "effectOn", 1.0f }, { "effectHarmonyOn", 1.0f }, { "effectHarmonyVoice2", 2.0f }, { "effectHarmonyVoice3", 6.0f } };
    const Settings character { { "effectOn", 1.0f }, { "effectCharacterOn", 1.0f } };
    const Settings delay { { "effectOn", 1.0f }, { "effectDelayOn", 1.0f } };
    const Settings reverb { { "effectOn", 1.0f }, { "effectReverbOn", 1.0f } };

    // Eleven groups, each its own test instance; the deroom presence case alone passes
    // RoomAnalysis::noRegions, and the limiter ceiling case raises inputGainDb to 9.
    return {
        { "input",
          { { "inputGainDb", {}, 0, 0 },
            { "inputHpfHz", { { "inputHpfEnable", 1.0f } }, 0, 0 },
            { "inputLpfHz", { { "inputLpfEnable", 1.0f } }, 0, 0 } } },
        { "clean",
          { { "cleanGateAmount", clean, 0, 0 },
            { "cleanClickSensitivity", clean, 0, 0 },
            { "cleanDenoiseAmount", clean, 0, 0 },
            { "cleanDenoisePresence", with (clean, { { "cleanDenoiseAmount", 0.5f } }), 0, 0 },
            { "cleanDeroomAmount", clean, 0, 0 },
            { "cleanDeroomPresence", with (clean, { { "cleanDeroomAmount", 0.5f } }), 0, 0, automationrig::RoomAnalysis::noRegions },
            { "cleanDebreathAmount", clean, 0, 0 },
            { "cleanDebreathSensitivity", with (clean, { { "cleanDebreathAmount", 0.5f } }), 0, 0 } } },
        { "micPre",
          { { "micPreDrive", { { "micPreOn", 1.0f } }, 0, 0 },
            { "micPreMix", { { "micPreOn", 1.0f }, { "micPreDrive", 0.7f } }, 0, 0 } } },
        { "eqTone",
          { { "body", eq, 0, 0 },
            { "clarity", eq, 0, 0 },
            { "air", eq, 0, 0 },
            { "bodyHz", with (eq, { { "body", 1.0f } }), 0, 0 },
            { "clarityHz", with (eq, { { "clarity", 1.0f } }), 0, 0 },
            { "airHz", with (eq, { { "air", 1.0f } }), 0, 0 },
            { "bodyQ", with (eq, { { "body", 1.0f } }), 0, 0 },
            { "clarityQ", with (eq, { { "clarity", 1.0f } }), 0, 0 },
            { "airQ", with (eq, { { "air", 1.0f } }), 0, 0 } } },
        { "eqBands", parametricBandCases() },
        { "eqCleanupAndColour",
          { { "mud", cleanup, 0, 0 },
            { "box", cleanup, 0, 0 },
            { "cleanupTune", with (cleanup, { { "mud", 1.0f }, { "box", 1.0f } }), 0, 0 },
            { "cleanupMudOffset", with (cleanup, { { "mud", 1.0f } }), 0, 0 },
            { "cleanupBoxOffset", with (cleanup, { { "box", 1.0f } }), 0, 0 },
            { "cleanupQ", with (cleanup, { { "mud", 1.0f }, { "box", 1.0f } }), 0, 0 },
            { "eqColourWarmth", colour, 0, 0 },
            { "eqColourHoney", colour, 0, 0 },
            { "eqColourBite", colour, 0, 0 },
            { "eqColourSilk", colour, 0, 0 } } },
        { "deesserAndDynamics",
          { { "deesserAmount", deesser, 0, 0 },
            { "deesserFreqHz", deesser, 0, 0 },
            { "deesserWidth", deesser, 0, 0 },
            { "deesserSens", deesser, 0, 0 },
            { "peak", dynamics, 0, 0 },
            { "level", dynamics, 0, 0 },
            { "dynMix", with (dynamics, { { "peak", 0.8f }, { "level", 0.8f } }), 0, 0 },
            { "peakRatio", with (dynamics, { { "peak", 0.8f } }), 0, 0 },
            { "levelRatio", with (dynamics, { { "level", 0.8f } }), 0, 0 } } },
        { "tapeAndTuning",
          { { "tapeSat", tape, 0, 0 },
            { "tapePush", tape, 0, 0 },
            { "tapeTone", tape, 0, 0 },
            { "tapeBias", tape, 0, 0 },
            { "tapeBump", tape, 0, 0 },
            { "tapeVibe", tape, 0, 0 },
            { "tapeWow", tape, 0, 0 },
            { "tuningAmount", tuning, 0, 0 },
            { "tuningHumanize", tuning, 0, 0 },
            { "tuningFormant", tuning, 0, 0 },
            { "tuningRange", tuning, 0, 0 } } },
        { "harmonyAndCharacter",
          { { "effectHarmonyLevel1", harmony, 0, 0 },
            { "effectHarmonyLevel2", harmony, 0, 0 },
            { "effectHarmonyLevel3", harmony, 0, 0 },
            { "effectHarmonyMix", harmony, 0, 0 },
            { "effectHarmonyWidth", harmony, 0, 0 },
            { "effectCharacterShift", character, 0, 0 },
            { "effectCharacterPitch", character, 0, 0 },
            { "effectCharacterSub", character, 0, 0 },
            { "effectCharacterDrive", character, 0, 0 },
            { "effectCharacterMonster", character, 0, 0 },
            { "effectCharacterMix", with (character, { { "effectCharacterPitch", -5.0f } }), 0, 0 } } },
        { "delayAndReverb",
          { { "effectDelayFeedback", delay, 0, 0 },
            { "effectDelayTone", delay, 0, 0 },
            { "effectDelaySat", delay, 0, 0 },
            { "effectDelayDuck", delay, 0, 0 },
            { "effectDelayWidth", delay, 0, 0 },
            { "effectDelayMix", delay, 0, 0 },
            { "effectReverbSize", reverb, 0, 0 },
            { "effectReverbTone", reverb, 0, 0 },
            { "effectReverbSat", reverb, 0, 0 },
            { "effectReverbDuck", reverb, 0, 0 },
            { "effectReverbWidth", reverb, 0, 0 },
            { "effectReverbMix", reverb, 0, 0 } } },
        { "output",
          { { "outputGainDb", {}, 0, 0 },
            { "outputLoudness", {}, 0, 0 },
            { "limiterCeilingDb", { { "inputGainDb", 9.0f } }, 0, 0 },
            { "limiterLookaheadMs", {}, 0, 0 } } },
    };
}

// An empty fixture; each test receives its Group through GetParam.
class AutomationClicks : public ::testing::TestWithParam<Group>
{
};

// A ramp from one end of the range to the other in 16 steps over 0.3 s adds at
// most 10 dB above 2 kHz to what the stage itself puts there (and never needs
// to stay below -60 dBFS); a jump to the other end and back, at most 10 dB
// (or -50 dBFS). Each row prints its figures, so the table can be read whole.
TEST_P (AutomationClicks, ParametersMoveWithoutClicks)
{
    // Every case of the group is measured at both a small and a large block size.
    for (const auto& c : GetParam().cases)
        for (const int block : { 128, 1024 })
        {
            const auto figures = automationrig::measure (c, block);
            // One row per case and block size; the id is padded to 26 characters so the columns
            // line up.
            std::printf ("automation %-26s block %4d  steady %7.1f  ramp %7.1f  jump %7.1f  %s\n", c.id.c_str(), block,
                         figures.steady, figures.ramp, figures.jump,
                         automationrig::verdict (figures));
            // Both limits are derived from the measured figures themselves, following the rule
            // stated above the test.
            EXPECT_LE (figures.ramp, figures.rampLimit()) << c.id << " ramped at block " << block;
            EXPECT_LE (figures.jump, figures.jumpLimit()) << c.id << " jumped at block " << block;
        }
}

// Names each instance after its group, giving
// Sections/AutomationClicks.ParametersMoveWithoutClicks/eqBands, for example, instead of an index.
INSTANTIATE_TEST_SUITE_P (Sections, AutomationClicks, ::testing::ValuesIn (groups()),
                          [] (const ::testing::TestParamInfo<Group>& group) { return std::string (group.param.name); });
} // namespace automationclickstest
