#include "ProcessorFixture.h"
#include "WholeTakeAnalyses.h"
#include "dsp/DspTestSignals.h"
#include "dsp/SyntheticVoice.h"
#include "kd-host/HostTransport.h"
#include "processor/KestrelDuneAudioProcessor.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace latencytest
{
namespace
{
void setPlain (KestrelDuneAudioProcessor& processor, const char* id, float plain)
{
    auto* parameter = processor.getParameters().getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
}
} // namespace

TEST (Latency, postPathAddsLimiterLookaheadAndOversampler)
{
    KestrelDuneAudioProcessor processor;
    processor.prepareToPlay (44100.0, 512);
    const auto oversamplerLatency = processor.getEngine().getOversamplerLatency();
    EXPECT_GT (oversamplerLatency, 0);
    EXPECT_EQ (processor.getLatencySamples(), 88 + oversamplerLatency) << "2 ms look-ahead at 44.1 kHz is 88 samples";

    setPlain (processor, "limiterLookaheadMs", 5.0f);
    processor.prepareToPlay (44100.0, 512);
    EXPECT_EQ (processor.getLatencySamples(), 221 + oversamplerLatency);

    setPlain (processor, "oversampling", 0.0f);
    processor.prepareToPlay (44100.0, 512);
    EXPECT_EQ (processor.getLatencySamples(), 221);

    setPlain (processor, "tuningOn", 1.0f);
    processor.prepareToPlay (44100.0, 512);
    EXPECT_EQ (processor.getLatencySamples(), 221 + 2646) << "POST tuning adds one stretcher block, round (0.06 x 44100)";

    setPlain (processor, "mode", 0.0f);
    processor.prepareToPlay (44100.0, 512);
    EXPECT_EQ (processor.getLatencySamples(), 0) << "LIVE has no latency, with tuning on too";
}

TEST (Latency, hostSeesTheReportedLatency)
{
    const auto run = testsupport::runHost ({ "info", testsupport::bundlePath().getFullPathName(), "--rate", "44100",
                                             "--set", "oversampling=0", "--set", "limiterLookaheadMs=5" });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    EXPECT_EQ (run.figure ("latency"), "221");
}

namespace
{
// A host plays speech while a knob leaves 0 and comes back, or while an
// analysis finishes: neither may move the voice in time.
constexpr double rate = 48000.0;
constexpr int block = 256;
constexpr double moveAt = 1.5, backAt = 3.0, length = 4.5; // seconds
constexpr double settle = 0.6;                              // before the delay is measured after a change
constexpr int maxLag = 24000;

using Settings = std::vector<std::pair<std::string, float>>;

enum class Analysis
{
    none,
    room,
    noise,
    breath
};

struct Move
{
    std::string name;
    Settings setup;       // the switches (and settings) the knob needs to act
    std::string id;       // the knob, moved from 0 to value and back; empty when an analysis finishes
    float value = 0.0f;
    Analysis finishes = Analysis::none; // the analysis that finishes at moveAt; the others are ready from the start
};

void PrintTo (const Move& move, std::ostream* os) { *os << move.name; }

std::vector<Move> moves()
{
    const Settings clean { { "cleanOn", 1.0f } };
    const Settings harmony { { "effectOn", 1.0f }, { "effectHarmonyOn", 1.0f }, { "effectHarmonyVoice1", 4.0f } }; // 3rd Up
    const Settings character { { "effectOn", 1.0f }, { "effectCharacterOn", 1.0f }, { "effectCharacterMix", 0.5f } };
    const Settings shifted { { "effectOn", 1.0f }, { "effectCharacterOn", 1.0f }, { "effectCharacterPitch", -5.0f } };
    const Settings deRoom { { "cleanOn", 1.0f }, { "cleanDeroomAmount", 0.5f } };
    const Settings denoise { { "cleanOn", 1.0f }, { "cleanDenoiseAmount", 0.5f } };
    const Settings deBreath { { "cleanOn", 1.0f }, { "cleanDebreathAmount", 0.5f } };
    return {
        { "cleanGateAmount", clean, "cleanGateAmount", 0.5f },
        { "cleanClickSensitivity", clean, "cleanClickSensitivity", 0.5f },
        { "cleanDenoiseAmount", clean, "cleanDenoiseAmount", 0.5f },
        { "cleanDebreathAmount", clean, "cleanDebreathAmount", 0.5f },
        { "cleanDeroomAmount", clean, "cleanDeroomAmount", 0.5f },
        { "effectHarmonyMix", harmony, "effectHarmonyMix", 0.4f },
        { "effectCharacterPitch", character, "effectCharacterPitch", -5.0f },
        { "effectCharacterShift", character, "effectCharacterShift", 0.5f },
        { "effectCharacterDrive", character, "effectCharacterDrive", 0.5f },
        { "effectCharacterMonster", character, "effectCharacterMonster", 0.5f },
        { "effectCharacterMix", shifted, "effectCharacterMix", 0.5f },
        { "roomAnalysisFinishes", deRoom, "", 0.0f, Analysis::room },
        { "noiseAnalysisFinishes", denoise, "", 0.0f, Analysis::noise },
        { "breathAnalysisFinishes", deBreath, "", 0.0f, Analysis::breath },
    };
}

// Phrases of a synthetic voice with breath noise, a pause after each.
std::vector<float> speech()
{
    testvoice::VoiceSettings settings;
    settings.seconds = length;
    settings.breathDb = -12.0;
    settings.peakLevel = 0.3f;
    auto voice = testvoice::makeVoice (settings);
    for (size_t i = 0; i < voice.size(); ++i)
        if (std::fmod ((double) i / rate, 1.1) > 0.9)
            voice[i] *= 0.01f;
    return voice;
}

void publish (KestrelDuneAudioProcessor& p, Analysis analysis)
{
    const auto end = (int64_t) ((length + 1.0) * rate);
    if (analysis == Analysis::room)
        wholetake::publishRoom (p, rate, end);
    if (analysis == Analysis::noise)
        wholetake::publishNoise (p, rate, end);
    if (analysis == Analysis::breath)
        wholetake::publishBreath (p, rate, end);
}

class LatencyHolds : public testing::TestWithParam<Move>
{
};
} // namespace

// POST without oversampling or limiter, so every delay is in whole samples.
// The host's timer runs after every block and may not hear of a new latency;
// the delay of the output against the input, measured on the speech before
// the change and after the knob came back, is the latency reported all along.
// While the knob holds the stage acts, and its own phase may move the
// correlation's peak by a few samples (the de-clicker's crossover turns the
// phase of the low end), but not by a latency.
TEST_P (LatencyHolds, WhileAKnobMovesOrAnAnalysisFinishes)
{
    const auto& move = GetParam();
    ProcessorFixture f;
    f.set ("mode", 1.0f);
    f.set ("oversampling", 0.0f);
    f.set ("limiterOn", 0.0f);
    for (const auto& [id, value] : move.setup)
        f.set (id.c_str(), value);
    if (! move.id.empty())
        f.set (move.id.c_str(), 0.0f);

    f.processor.setNonRealtime (true);
    HostTransport transport;
    f.processor.setPlayHead (&transport);
    f.prepare (rate, block);
    for (auto analysis : { Analysis::room, Analysis::noise, Analysis::breath })
        if (analysis != move.finishes)
            publish (f.processor, analysis);

    const auto reported = f.processor.getLatencySamples();
    const auto voice = speech();
    auto output = ProcessorFixture::makeSignal (2, (int) voice.size(), [&] (int, int i) { return voice[(size_t) i]; });
    const auto at = [] (double seconds) { return (int) (seconds * rate); };

    int firstChange = -1;
    for (int start = 0; start < output.getNumSamples(); start += block)
    {
        if (start == at (moveAt) / block * block)
        {
            if (move.id.empty())
                publish (f.processor, move.finishes);
            else
                f.set (move.id.c_str(), move.value);
        }
        if (! move.id.empty() && start == at (backAt) / block * block)
            f.set (move.id.c_str(), 0.0f);

        float* channels[2] { output.getWritePointer (0, start), output.getWritePointer (1, start) };
        juce::AudioBuffer<float> view (channels, 2, std::min (block, output.getNumSamples() - start));
        transport.moveTo (start);
        f.processor.processBlock (view, f.midi);
        f.processor.runHousekeeping();
        if (firstChange < 0 && f.processor.getLatencySamples() != reported)
            firstChange = start;
    }
    f.processor.setPlayHead (nullptr);

    EXPECT_EQ (firstChange, -1) << "the reported latency moved from " << reported << " to " << f.processor.getLatencySamples()
                                << " at sample " << firstChange;

    const std::pair<double, double> windows[] { { moveAt - 0.9, moveAt }, { moveAt + settle, backAt }, { backAt + settle, length } };
    const char* const names[] { "before", "while it holds", "after" };
    for (int w = 0; w < 3; ++w)
    {
        if (move.id.empty() && w == 2)
            break;
        const auto delay = dsptest::delayOf (voice.data(), output.getReadPointer (0), at (windows[w].first), at (windows[w].second), 0, maxLag);
        std::cout << "[ delay ] " << move.name << " " << names[w] << ": " << delay.samples << " samples (correlation "
                  << delay.correlation << "), reported " << reported << std::endl;
        EXPECT_GT (delay.correlation, 0.5) << names[w];
        EXPECT_NEAR (delay.samples, reported, w == 1 ? 16 : 0) << names[w];
    }
}

INSTANTIATE_TEST_SUITE_P (Moves, LatencyHolds, testing::ValuesIn (moves()),
                          [] (const testing::TestParamInfo<Move>& param) { return param.param.name; });
} // namespace latencytest
