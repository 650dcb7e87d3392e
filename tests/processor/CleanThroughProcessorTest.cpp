#include "ProcessorFixture.h"
#include "dsp/clean/CleanTestSignals.h"
#include "dsp/clean/DeClickerAlone.h"

#include <gtest/gtest.h>

#include <cmath>

namespace cleanthroughprocessortest
{
// Clean through the whole processor. POST with oversampling and the limiter
// off leaves Clean as the only stage that delays or changes the signal, so the
// output can be compared with the input sample by sample.

namespace
{
constexpr double rate = 48000.0;
constexpr int deClickLatency = 96;
constexpr int gateLatency = 144;    // 3 ms at 48 kHz
constexpr int denoiseLatency = 1200; // 25 ms
constexpr int deBreathLatency = 7200; // 150 ms
constexpr int deRoomLatency = 2048;
// In POST with Clean on every stage delays, whether it acts or not.
constexpr int afterDeClickLatency = denoiseLatency + deBreathLatency + deRoomLatency + gateLatency;
constexpr int cleanLatency = deClickLatency + afterDeClickLatency;

void setUpPost (ProcessorFixture& f)
{
    f.set ("mode", 1.0f);
    f.set ("oversampling", 0.0f);
    f.set ("limiterOn", 0.0f);
    f.set ("cleanOn", 1.0f);
}

// Phrases of speech-like noise with quiet pauses (the gate closes in them) and
// a few clicks (the de-clicker repairs them); the channels differ.
juce::AudioBuffer<float> phrasesWithClicks (int length)
{
    const auto left = cleantest::speechLikeNoise (length, rate, 0.05f, 5);
    const auto right = cleantest::speechLikeNoise (length, rate, 0.04f, 9);

    auto input = ProcessorFixture::makeSignal (2, length, [&] (int ch, int i)
    {
        const float level = (i / 12000) % 2 == 1 ? 0.002f : 1.0f;
        return level * (ch == 0 ? left : right)[(size_t) i];
    });

    for (const int at : { 5003, 9100, 30001, 41000 })
    {
        input.addSample (0, at, 0.5f);
        input.addSample (1, at + 1, -0.4f);
    }
    return input;
}

void fillRoom (KestrelDuneAudioProcessor& p)
{
    p.getRoomAnalyzer().publishResult ({ { 4800, 48000, 9600, 43200, 0.8f, { 0.2f, 0.7f, 0.6f, 0.3f } } }, rate);
}

void fillNoise (KestrelDuneAudioProcessor& p)
{
    auto& noise = p.getNoiseAnalyzer();
    NoiseMap result;
    result.sampleRate = rate;
    const float floors[6] { -62.0f, -66.0f, -70.0f, -72.0f, -74.0f, -78.0f };
    std::copy (std::begin (floors), std::end (floors), result.floorDb);
    result.regions.push_back ({ 0, 24000, 2400, 21600, 0.9f, { 0.5f, 0.6f, 0.7f, 0.6f, 0.5f, 0.4f } });
    noise.broadbandFloorDb = -64.0f;
    noise.publishResult (std::move (result));
}

void fillBreath (KestrelDuneAudioProcessor& p)
{
    p.getBreathAnalyzer().publishResult ({ { 9600, 19200, 10560, 18240, 0.85f, 0.02f } }, rate);
}
} // namespace

// The Clean audition is exactly what Clean took out: what the de-clicker
// repaired and dipped (not its crossover's phase turn) plus the gate's input
// minus the cleaned output, both delayed by the stages after the de-clicker;
// the Clean latency is what the host is told.
TEST (CleanThroughProcessor, auditionIsWhatTheStagesTookOut)
{
    constexpr int length = 48000;
    constexpr int latency = cleanLatency;
    const auto input = phrasesWithClicks (length);

    juce::AudioBuffer<float> outputs[2];

    for (const bool audition : { false, true })
    {
        ProcessorFixture f;
        setUpPost (f);
        f.set ("cleanGateAmount", 0.6f);
        f.set ("cleanClickSensitivity", 1.0f);
        f.set ("cleanAuditionDelta", audition ? 1.0f : 0.0f);
        f.prepare (rate, 256);

        EXPECT_EQ (f.processor.getEngine().getCleanLatency(), latency);
        EXPECT_EQ (f.processor.getLatencySamples(), latency);

        outputs[audition ? 1 : 0] = f.render (input, { 256, 100, 37, 1, 512 });

        f.processor.runHousekeeping();
        EXPECT_EQ (f.processor.getLatencySamples(), latency) << "the latency does not move while the Clean switches stay";
    }

    const auto& cleaned = outputs[0];
    const auto& removed = outputs[1];
    std::vector<std::vector<float>> channels;
    for (int ch = 0; ch < 2; ++ch)
        channels.emplace_back (input.getReadPointer (ch), input.getReadPointer (ch) + length);
    const auto deClicked = cleantest::runDeClickerAlone (channels, rate, 1.0f, 256);
    float largestRemoved = 0.0f;

    for (int ch = 0; ch < 2; ++ch)
    {
        for (int n = 0; n < length; ++n)
        {
            const auto g = (size_t) (n - afterDeClickLatency);
            const float reachedGate = n >= afterDeClickLatency ? deClicked.output[(size_t) ch][g] + deClicked.removed[(size_t) ch][g] : 0.0f;
            ASSERT_NEAR (removed.getSample (ch, n), reachedGate - cleaned.getSample (ch, n), 4.0e-6f) << "channel " << ch << ", sample " << n;
            largestRemoved = std::max (largestRemoved, std::abs (removed.getSample (ch, n)));
        }
    }

    EXPECT_GT (largestRemoved, 0.02f) << "the gate and the de-clicker removed something";
}

// A finished analysis switches its stage on at the next chunk, its amount
// going to 0 takes it out and raising it again brings it back. None of it
// moves the output in time: with Clean on in POST the stage's latency counts
// from the start, the stage passing its input through its delay while it is
// out, and without a host position the stage itself only delays. So the
// output is the input delayed by Clean's latency throughout, and the latency
// the host is told never changes.
TEST (CleanThroughProcessor, stageSwitchedByItsAnalysisOrItsAmountLeavesTheDelayAlone)
{
    struct Case
    {
        const char* name;
        const char* amountId;
        void (*fill) (KestrelDuneAudioProcessor&);
        bool CleanModule::*stageOn;
    };

    const Case cases[] {
        { "de-room", "cleanDeroomAmount", fillRoom, &CleanModule::deroomOn },
        { "denoise", "cleanDenoiseAmount", fillNoise, &CleanModule::denoiseOn },
        { "de-breath", "cleanDebreathAmount", fillBreath, &CleanModule::debreathOn },
    };

    // Chunk boundaries (the host blocks are 256 samples): the analysis finishes,
    // the amount goes to 0, the amount comes back.
    constexpr int analysed = 2048, amountOff = 12032, amountOn = 14080, length = 28160;
    const auto input = ProcessorFixture::makeSignal (2, length, [] (int ch, int i)
                                                     { return 0.3f * (float) std::sin (0.021 * i + ch); });

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ProcessorFixture f;
        setUpPost (f);
        f.set (c.amountId, 0.5f);
        f.prepare (rate, 256);
        const auto& clean = f.processor.getEngine().getClean();
        EXPECT_EQ (f.processor.getLatencySamples(), cleanLatency);

        juce::AudioBuffer<float> output (2, length);
        const auto renderPart = [&] (int from, int to)
        {
            juce::AudioBuffer<float> part (2, to - from);
            for (int ch = 0; ch < 2; ++ch)
                part.copyFrom (ch, 0, input, ch, from, to - from);
            const auto rendered = f.render (part, { 256 });
            for (int ch = 0; ch < 2; ++ch)
                output.copyFrom (ch, from, rendered, ch, 0, to - from);
            f.processor.runHousekeeping();
            EXPECT_EQ (f.processor.getLatencySamples(), cleanLatency);
            EXPECT_EQ (f.processor.getReportedLatency(), cleanLatency);
        };

        renderPart (0, analysed);
        EXPECT_FALSE (clean.*c.stageOn) << "no analysis yet";

        c.fill (f.processor);
        renderPart (analysed, amountOff);
        EXPECT_TRUE (clean.*c.stageOn);

        f.set (c.amountId, 0.0f);
        renderPart (amountOff, amountOn);
        EXPECT_FALSE (clean.*c.stageOn);

        f.set (c.amountId, 0.5f);
        renderPart (amountOn, length);
        EXPECT_TRUE (clean.*c.stageOn);

        for (int ch = 0; ch < 2; ++ch)
            for (int n = 0; n < length; ++n)
                ASSERT_NEAR (output.getSample (ch, n), n < cleanLatency ? 0.0f : input.getSample (ch, n - cleanLatency), 1.0e-5f)
                    << "channel " << ch << ", sample " << n;
    }
}
} // namespace cleanthroughprocessortest
