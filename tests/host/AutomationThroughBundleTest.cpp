#include "processor/AutomationRig.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace automationthroughbundletest
{
using automationrig::Case;
using automationrig::Movement;

// A few of the automation cases that the processor's own test runs, through
// the bundle as a host drives it: kd-host sets the parameter before the host
// block that reaches each change, from the value texts a user would type.
namespace
{
juce::String textOf (KestrelDuneAudioProcessor& p, const std::string& id, float plain)
{
    // kd-host takes switches and choices by number, other values as their text.
    auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (p.getParameters().getParameter (id));
    jassert (parameter != nullptr);
    const auto stepped = dynamic_cast<juce::AudioParameterFloat*> (parameter) == nullptr;
    const auto text = stepped ? juce::String (juce::roundToInt (plain)) : parameter->getText (parameter->convertTo0to1 (plain), 1024);
    return juce::String (id) + "=" + text;
}

juce::AudioBuffer<float> renderThroughBundle (const Case& c, Movement movement, int blockSize)
{
    KestrelDuneAudioProcessor texts;
    const auto [from, to] = automationrig::endsOf (c, texts);

    juce::StringArray settings;
    for (const auto& [id, value] : c.setup)
        settings.add (textOf (texts, id, value));
    settings.add (textOf (texts, c.id, movement == Movement::holdTo ? to : from));

    juce::StringArray options { "--block", juce::String (blockSize), "--offline" };
    for (const auto& change : automationrig::changesFor (movement, from, to))
        options.addArray ({ "--at", juce::String ((change.sample + 0.5) / automationrig::rate, 9) + ":" + textOf (texts, c.id, change.value) });

    const auto rendered = testsupport::renderThroughHost (automationrig::steadyTone(), automationrig::rate, options, settings);
    EXPECT_EQ (rendered.run.exitCode, 0) << rendered.run.output;
    return rendered.audio;
}
} // namespace

// An EQ band's gain, a compressor amount, the limiter's look-ahead (which moves
// the output in time), the gate switching in and out of Clean, the harmony and
// the character switching their pitch engines in and out of the effects, the
// delay's feedback and the reverb's tone: the same limits as in process.
TEST (AutomationThroughBundle, ParametersMoveWithoutClicks)
{
    const std::vector<Case> cases {
        { "air", { { "eqOn", 1.0f } }, 0, 0 },
        { "level", { { "dynamicsOn", 1.0f } }, 0, 0 },
        { "limiterLookaheadMs", {}, 0, 0 },
        { "cleanGateAmount", { { "cleanOn", 1.0f } }, 0, 0 },
        { "effectHarmonyMix", { { "effectOn", 1.0f }, { "effectHarmonyOn", 1.0f } }, 0, 0 },
        { "effectCharacterMix", { { "effectOn", 1.0f }, { "effectCharacterOn", 1.0f }, { "effectCharacterPitch", -5.0f } }, 0, 0 },
        { "effectDelayFeedback", { { "effectOn", 1.0f }, { "effectDelayOn", 1.0f } }, 0, 0 },
        { "effectReverbTone", { { "effectOn", 1.0f }, { "effectReverbOn", 1.0f } }, 0, 0 },
    };

    for (const auto& c : cases)
        for (const int block : { 128, 1024 })
        {
            const auto figures = automationrig::measureWith ([&] (Movement movement) { return renderThroughBundle (c, movement, block); });
            std::printf ("bundle automation %-22s block %4d  steady %7.1f  ramp %7.1f  jump %7.1f  %s\n", c.id.c_str(), block,
                         figures.steady, figures.ramp, figures.jump, automationrig::verdict (figures));
            EXPECT_TRUE (figures.acts) << c.id;
            EXPECT_LE (figures.ramp, figures.rampLimit()) << c.id << " ramped at block " << block;
            EXPECT_LE (figures.jump, figures.jumpLimit()) << c.id << " jumped at block " << block;
        }
}
} // namespace automationthroughbundletest
