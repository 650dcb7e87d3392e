/*
 * Each table row is checked both ways: the hosted parameter formats the row's normalised value
 * into text, and parsing that text must land back on the same plain value. A processor built in
 * the test supplies the ranges used to convert plain values to and from 0..1. The second test
 * needs no ranges, because it feeds the hosted choice and bool parameters their raw 0 and 1 ends
 * and their default value.
 */
#include "processor/KestrelDuneAudioProcessor.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace valuetextshostedtest
{
// Value texts as a host shows and parses them: through the VST3 edit
// controller of the loaded bundle. Plain values are turned into normalised
// ones with the plug-in's own ranges, since that is all VST3 carries.

namespace
{
// One row of the table: a parameter id, a plain value inside that parameter's range, and the exact
// text a host should show for it.
struct HostedTextCase
{
    const char* id;
    float plain;
    const char* text;
};

// An id may appear more than once; tapeBias has three rows to cover its positive, negative and
// zero texts.
const HostedTextCase cases[] {
    { "inputGainDb", -1.0f, "-1.0 dB" },
    { "peqGain_3", 3.5f, "+3.5 dB" },
    { "body", 0.5f, "+6.0 dB" },
    { "cleanGateAttackMs", 1.5f, "1.5 ms" },
    { "cleanGateReleaseMs", 120.0f, "120 ms" },
    { "limiterLookaheadMs", 2.0f, "2.0 ms" },
    { "tuningRange", 12.0f, "12.0 st" },
    { "effectCharacterPitch", 3.0f, "+3 st" },
    { "effectCharacterShift", 0.5f, "+50" },
    { "effectCharacterMonster", 0.3f, "+30%" },
    { "cleanupTune", -0.125f, "-12.5%" },
    { "tapeTone", 0.5f, "50" },
    { "tapeBias", 0.2f, "OVER 20%" },
    { "tapeBias", -0.35f, "UNDER 35%" },
    { "tapeBias", 0.0f, "CAL" },
    { "tapeBump", 2.0f, "200%" },
    { "levelRatio", 3.5f, "3.5:1" },
    { "peakRatio", 8.0f, "8:1" },
    { "airQ", 0.71f, "0.71" },
    { "cleanupQ", 1.0f, "Q 1.00" },
    { "eqColourHoney", 0.0f, "Off" },
    { "eqColourHoney", 0.4f, "40%" },
    { "mud", 0.25f, "15.0 dB" },
    { "deesserFreqHz", 6500.0f, "6.5 kHz" },
    { "airHz", 10000.0f, "10 kHz" },
    { "bodyHz", 105.0f, "105 Hz" },
    { "micPreMix", 0.62f, "62%" },
    { "effectDelayMix", 0.3f, "30%" },
    { "limiterReleaseMs", 100.0f, "100 ms" },
};
} // namespace

TEST (HostedValueTexts, hostShowsAndParsesEachText)
{
    auto plugin = testsupport::loadHostedPlugin();
    ASSERT_NE (plugin, nullptr);

    // Only a source of ranges: the hosted plugin reports normalised values alone, so plain values
    // are converted here.
    KestrelDuneAudioProcessor processor;
    auto& tree = processor.getParameters();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.id) + " " + c.text);
        auto* hosted = testsupport::findHostedParameter (*plugin, c.id);
        auto* own = tree.getParameter (c.id);
        ASSERT_NE (hosted, nullptr);
        ASSERT_NE (own, nullptr);

        const auto normalised = own->convertTo0to1 (c.plain);
        // 1024 is the maximum string length passed to the hosted getText, set high so no expected
        // text is cut short.
        EXPECT_EQ (hosted->getText (normalised, 1024), c.text);

        // The parsed result is compared to the plain value after one round trip through the range,
        // not to c.plain, so any snapping the range applies counts on both sides.
        const auto parsed = own->convertFrom0to1 (hosted->getValueForText (c.text));
        // The tolerance grows with size: 6500 Hz allows 6.5, while 0.5 allows 0.001.
        EXPECT_NEAR (parsed, own->convertFrom0to1 (normalised), 1.0e-3f * std::max (1.0f, std::abs (c.plain)));
    }
}

TEST (HostedValueTexts, choicesAndBoolsShowTheirNames)
{
    auto plugin = testsupport::loadHostedPlugin();
    ASSERT_NE (plugin, nullptr);

    auto* mode = testsupport::findHostedParameter (*plugin, "mode");
    auto* key = testsupport::findHostedParameter (*plugin, "tuningKey");
    auto* bypass = testsupport::findHostedParameter (*plugin, "globalBypass");
    ASSERT_TRUE (mode != nullptr && key != nullptr && bypass != nullptr);

    EXPECT_EQ (mode->getText (0.0f, 1024), "LIVE");
    EXPECT_EQ (mode->getText (1.0f, 1024), "POST");
    // The key's default value is used rather than a fixed normalised number.
    EXPECT_EQ (key->getText (key->getDefaultValue(), 1024), "Auto");
    EXPECT_EQ (bypass->getText (1.0f, 1024), "On");
}
} // namespace valuetextshostedtest
