#include "analysis/ClickAnalyzer.h"
#include "dsp/clean/CleanModule.h"
#include "dsp/clean/CleanTestSignals.h"
#include "dsp/clean/DeClickerAlone.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace cleanmoduletest
{
namespace
{
constexpr double rate = 48000.0;
constexpr int gateDelay = 144;     // trunc(0.003 x 48000)
constexpr int denoiseDelay = 1200; // trunc(0.025 x 48000)
constexpr int debreathDelay = 7200; // trunc(0.15 x 48000)
constexpr int deroomDelay = 2048;
// In POST every stage delays the signal, whether it acts or not.
constexpr int afterDeClickDelay = denoiseDelay + debreathDelay + deroomDelay + gateDelay;
constexpr int cleanDelay = 96 + afterDeClickDelay;

CleanModule::EnableInputs postInputs (float gateAmount, float clickSensitivity)
{
    CleanModule::EnableInputs in;
    in.cleanOn = true;
    in.post = true;
    in.gateAmount = gateAmount;
    in.clickSensitivity = clickSensitivity;
    return in;
}

void setUp (CleanModule& module, const CleanModule::EnableInputs& in, bool audition, bool live = false)
{
    module.prepare ({ rate, 256, 2 });
    module.setLive (live);
    auto withAudition = in;
    withAudition.auditionSelector = audition ? 1 : 0;
    module.setStageEnables (withAudition);
    module.setCleanParameters (in.gateAmount, 1.5f, 120.0f, true, 0, 120, 0, 0, 40, 0, in.clickSensitivity, 20, 0, 0.5f);
}

// Phrases of speech-like noise with pauses (the gate closes in them) and a few
// clicks (the de-clicker repairs them); the two channels differ.
std::vector<std::vector<float>> phrasesWithClicks (int length)
{
    auto left = cleantest::speechLikeNoise (length, rate, 0.05f, 5);
    auto right = cleantest::speechLikeNoise (length, rate, 0.04f, 9);

    for (int i = 0; i < length; ++i)
    {
        const bool pause = (i / 12000) % 2 == 1;
        if (pause)
        {
            left[(size_t) i] *= 0.002f;
            right[(size_t) i] *= 0.002f;
        }
    }

    for (const int at : { 5003, 9100, 30001, 41000 })
    {
        left[(size_t) at] += 0.5f;
        right[(size_t) at + 1] -= 0.4f;
    }
    return { left, right };
}

std::vector<std::vector<float>> runModule (CleanModule& module, const std::vector<std::vector<float>>& input, int blockSize,
                                           bool* auditionReported = nullptr)
{
    return cleantest::runBlocks (input, blockSize, [&] (juce::AudioBuffer<float>& buffer, int)
    {
        const bool replaced = module.process (buffer);
        if (auditionReported != nullptr)
            *auditionReported = replaced;
    });
}
} // namespace

TEST (CleanModule, auditionOutputsExactlyWhatCleanRemoved)
{
    struct Case
    {
        const char* name;
        float clickSensitivity;
        int latency;
    };

    for (const auto& c : { Case { "gate", 0.0f, cleanDelay }, Case { "gate and de-click", 1.0f, cleanDelay } })
    {
        SCOPED_TRACE (c.name);
        const auto input = phrasesWithClicks (48000);

        CleanModule cleaned, audition;
        setUp (cleaned, postInputs (0.6f, c.clickSensitivity), false);
        setUp (audition, postInputs (0.6f, c.clickSensitivity), true);
        EXPECT_EQ (cleaned.getLatencySamples(), c.latency);

        bool replaced = false;
        const auto output = runModule (cleaned, input, 100);
        const auto removed = runModule (audition, input, 100, &replaced);
        EXPECT_TRUE (replaced);

        // The gate takes out its input minus its output; the de-clicker what
        // it repairs and dips, not the phase turn of its crossover. Both meet
        // at the output, the de-clicker's part delayed by every later stage.
        // Out, the de-clicker passes its input through its 96-sample delay.
        auto delayed = input;
        for (auto& channel : delayed)
            channel.insert (channel.begin(), 96, 0.0f);
        const auto deClicked = c.clickSensitivity > 0.0f
                                 ? cleantest::runDeClickerAlone (input, rate, c.clickSensitivity, 100)
                                 : cleantest::DeClickerRun { delayed, { std::vector<float> (48096), std::vector<float> (48096) } };
        float largestRemoved = 0.0f;

        for (size_t ch = 0; ch < 2; ++ch)
        {
            for (int n = 0; n < 48000; ++n)
            {
                const auto g = (size_t) (n - afterDeClickDelay);
                const float reachedGate = n >= afterDeClickDelay ? deClicked.output[ch][g] + deClicked.removed[ch][g] : 0.0f;
                ASSERT_NEAR (removed[ch][(size_t) n], reachedGate - output[ch][(size_t) n], 2.0e-6f) << "channel " << ch << ", sample " << n;
                largestRemoved = std::max (largestRemoved, std::abs (removed[ch][(size_t) n]));
            }
        }

        EXPECT_GT (largestRemoved, 0.02f);
    }
}

TEST (CleanModule, liveRunsOnlyTheGateWithoutDelay)
{
    auto in = postInputs (0.3f, 1.0f);
    in.post = false;
    in.deroomAmount = in.denoiseAmount = in.debreathAmount = 1.0f;
    in.roomReady = in.noiseReady = in.breathReady = true;

    CleanModule module;
    setUp (module, in, false, true);

    EXPECT_TRUE (module.on);
    EXPECT_TRUE (module.gateOn);
    EXPECT_FALSE (module.declickOn);
    EXPECT_FALSE (module.denoiseOn);
    EXPECT_FALSE (module.deroomOn);
    EXPECT_FALSE (module.debreathOn);
    EXPECT_EQ (module.getLatencySamples(), 0);

    const auto tone = cleantest::sine (48000, rate, 220.0, 0.2f);
    const auto out = runModule (module, { tone, tone }, 64);

    for (int n = 24000; n < 48000; ++n)
        ASSERT_NEAR (out[0][(size_t) n], tone[(size_t) n], 1.0e-4f) << n;

    // Back in POST every stage delays again, whatever acts.
    module.setLive (false);
    module.setStageEnables (postInputs (0.3f, 1.0f));
    EXPECT_EQ (module.getLatencySamples(), cleanDelay);
    module.setStageEnables (postInputs (0.0f, 0.0f));
    EXPECT_EQ (module.getLatencySamples(), cleanDelay);
}

TEST (CleanModule, stageEnablesFollowModeAnalysisAndAmounts)
{
    CleanModule module;
    auto in = postInputs (0.5f, 0.5f);
    in.denoiseAmount = 0.5f;
    in.auditionSelector = 1;

    module.setStageEnables (in);   // noise analysis not ready: no denoise
    EXPECT_FALSE (module.denoiseOn);
    EXPECT_TRUE (module.declickOn);
    EXPECT_TRUE (module.auditionDelta);

    in.noiseReady = true;
    module.setStageEnables (in);
    EXPECT_TRUE (module.denoiseOn);

    in.cleanOn = false;              // audition with Clean off processes normally
    module.setStageEnables (in);
    EXPECT_FALSE (module.auditionDelta);
    EXPECT_FALSE (module.gateOn);
    EXPECT_EQ (module.getLatencySamples(), 0);

    module.prepare ({ rate, 64, 2 });
    juce::AudioBuffer<float> buffer (2, 64);
    buffer.clear();
    buffer.setSample (0, 3, 0.5f);
    EXPECT_FALSE (module.process (buffer));
    EXPECT_EQ (buffer.getSample (0, 3), 0.5f);
}

TEST (CleanModule, clickMeterCountsRepairsAndActivityDecaysWhenOff)
{
    CleanModule module;
    setUp (module, postInputs (0.0f, 1.0f), false);

    // Long enough for what the clicks leave to cross the later stages' delay.
    auto tone = cleantest::sine (4096 + cleanDelay, rate, 440.0, 0.1f);
    for (int at = 3000; at < 3600; at += 100)
        tone[(size_t) at] += 0.5f;

    int totalClicks = 0;
    float highestClickMeter = 0.0f;
    cleantest::runBlocks ({ tone, tone }, 256, [&] (juce::AudioBuffer<float>& buffer, int)
    {
        module.process (buffer);
        const auto& status = module.getStatus();
        totalClicks += status.clicksInBlock;
        highestClickMeter = std::max (highestClickMeter, status.clickActivity);
        EXPECT_FLOAT_EQ (status.clickActivity, std::min ((float) status.clicksInBlock / 6.0f, 1.0f));
    });

    EXPECT_GE (totalClicks, 6);
    EXPECT_GT (highestClickMeter, 0.0f);
    EXPECT_GT (module.getStatus().cleanActivity, 0.0f);

    // Clean off: the status clears and the activity meter decays.
    module.setStageEnables ({});
    const float before = module.getStatus().cleanActivity;
    juce::AudioBuffer<float> buffer (2, 256);
    buffer.clear();
    module.process (buffer);
    EXPECT_LT (module.getStatus().cleanActivity, before);
    EXPECT_EQ (module.getStatus().gateGain, 0.0f);
    EXPECT_EQ (module.getStatus().breathSelfTest, -1);
}

TEST (CleanModule, chunkLongerThanPreparedCollectsNoDeltaAndAuditionIsSilent)
{
    CleanModule module;
    setUp (module, postInputs (0.5f, 0.0f), true);
    juce::AudioBuffer<float> buffer (2, 1024);
    buffer.clear();
    for (int i = 0; i < 1024; ++i)
        buffer.setSample (0, i, 0.1f);

    EXPECT_TRUE (module.process (buffer));
    EXPECT_EQ (buffer.getMagnitude (0, 1024), 0.0f);
}

TEST (CleanModule, listedClicksFollowTheTimelinePositionHandedToClean)
{
    const auto clean = cleantest::sine (16000, rate, 300.0, 0.3f);
    auto clicked = clean;
    for (int k = 0; k < 6; ++k)
        clicked[(size_t) (12000 + k)] += 0.25f;

    ClickAnalyzer analyzer;
    analyzer.prepare (rate, 2);
    analyzer.clicks.push_back ({ 100000 + 12003, 6, 0.99f, 0.0f, false });
    analyzer.status.found = 1;
    analyzer.status.state = AnalysisStatus::ready;

    // Compared with what the module makes of the clean sine (the de-clicker's
    // crossover turns its phase).
    const auto run = [&analyzer] (const std::vector<float>& signal)
    {
        CleanModule module;
        setUp (module, postInputs (0.0f, 1.0f), false);
        module.setClickAnalyzer (&analyzer);
        return cleantest::runBlocks ({ signal, signal }, 128, [&] (juce::AudioBuffer<float>& buffer, int start)
        {
            module.setTimelinePosition (100000 + start);
            module.process (buffer);
        });
    };
    const auto out = run (clicked);
    const auto cleanOut = run (clean);

    float worst = 0.0f;
    for (int n = 11990; n < 12016; ++n)
        worst = std::max (worst, std::abs (out[1][(size_t) (n + 96)] - cleanOut[1][(size_t) (n + 96)]));
    EXPECT_LT (worst, 0.04f);
}

namespace
{
// Every stage at full strength; which of them run is up to the switches.
void setAllParameters (CleanModule& module)
{
    module.setCleanParameters (0.6f, 1.5f, 120.0f, true, 1.0f, 200.0f, 0.0f, 1.0f, 40.0f, 0.0f, 1.0f, 20.0f, 1.0f, 0.5f);
}

// One stretch of a run: from its first sample on, the module has these switches.
struct Phase
{
    int from;
    CleanModule::EnableInputs switches;
    bool live;
};

// Runs the input through the module in 100-sample chunks, changing the switches
// (and the mode) at the start of each phase, as the processor does per chunk.
std::vector<std::vector<float>> runPhases (CleanModule& module, const std::vector<std::vector<float>>& input,
                                           const std::vector<Phase>& phases, bool audition)
{
    module.prepare ({ rate, 256, 2 });
    setAllParameters (module);
    bool live = false;
    module.setLive (live);

    return cleantest::runBlocks (input, 100, [&] (juce::AudioBuffer<float>& buffer, int start)
    {
        for (const auto& phase : phases)
        {
            if (phase.from != start)
                continue;

            if (phase.live != live)
                module.setLive (live = phase.live);

            auto switches = phase.switches;
            switches.auditionSelector = audition ? 1 : 0;
            module.setStageEnables (switches);
        }

        module.process (buffer);
    });
}
} // namespace

// A stage that was switched off by its amount keeps nothing of what it heard
// before: its delay line went on taking the input while it was out, so
// switched on again over silence it outputs silence once Clean's latency has
// passed, and so does the audition.
TEST (CleanModule, stageSwitchedOnAgainReplaysNothingFromBeforeItWasOff)
{
    struct Case
    {
        const char* name;
        void (*enable) (CleanModule::EnableInputs&);
    };

    const Case cases[] {
        { "de-click", [] (CleanModule::EnableInputs& in) { in.clickSensitivity = 1.0f; } },
        { "denoise", [] (CleanModule::EnableInputs& in) { in.denoiseAmount = 1.0f; in.noiseReady = true; } },
        { "de-breath", [] (CleanModule::EnableInputs& in) { in.debreathAmount = 1.0f; in.breathReady = true; } },
        { "de-room", [] (CleanModule::EnableInputs& in) { in.deroomAmount = 1.0f; in.roomReady = true; } },
        { "gate", [] (CleanModule::EnableInputs& in) { in.gateAmount = 0.6f; } },
    };

    // The silence before the stage comes back outlasts Clean's latency.
    constexpr int loudEnd = 24000, onAgain = loudEnd + cleanDelay + 2400, length = 57600;
    auto loud = cleantest::speechLikeNoise (length, rate, 0.3f, 11);
    std::fill (loud.begin() + loudEnd, loud.end(), 0.0f);

    for (const auto& c : cases)
    {
        for (const bool audition : { false, true })
        {
            SCOPED_TRACE (std::string (c.name) + (audition ? ", audition" : ""));

            CleanModule::EnableInputs stageOn = postInputs (0.0f, 0.0f);
            c.enable (stageOn);
            auto stageOff = stageOn;
            stageOff.gateAmount = stageOff.clickSensitivity = stageOff.denoiseAmount = 0.0f;
            stageOff.debreathAmount = stageOff.deroomAmount = 0.0f;

            CleanModule module;
            const auto out = runPhases (module, { loud, loud }, { { 0, stageOn, false }, { loudEnd, stageOff, false }, { onAgain, stageOn, false } },
                                        audition);
            EXPECT_GT (module.getLatencySamples(), 0);

            if (! audition)
            {
                double sum = 0.0;
                for (int n = loudEnd - 4800; n < loudEnd; ++n)
                    sum += (double) out[0][(size_t) n] * out[0][(size_t) n];
                EXPECT_GT (std::sqrt (sum / 4800.0), 0.01) << "the stage heard loud audio";
            }

            float loudest = 0.0f;
            for (size_t ch = 0; ch < 2; ++ch)
                for (int n = onAgain; n < length; ++n)
                    loudest = std::max (loudest, std::abs (out[ch][(size_t) n]));
            EXPECT_LE (loudest, 1.0e-7f);
        }
    }
}

// Across switch changes the audition stays exactly what left the signal: the
// cleaned output plus the audition equals what entered Clean, delayed by
// Clean's latency. A stage switched out and in again by its amount moves
// nothing in time. A change of mode crossfades between the delayed and the
// on-time signal; the stages start empty when POST comes back, with what
// enters them faded in. Where the de-clicker runs, what enters is its output
// plus what it removed (its crossover turns the phase but removes nothing);
// it is measured from a de-clicker of its own, switched off and on with the
// module's.
TEST (CleanModule, auditionStaysAlignedWhileStagesSwitch)
{
    constexpr int switchOff = 12000, switchOn = 24000, length = 48000;

    dspcore::AlignmentFade fadeShape;
    fadeShape.setLength (CleanModule::alignmentFadeSeconds, rate);
    const int fadeLength = fadeShape.getLengthInSamples();

    // The new side's weight at sample n of a fade that starts at `from`.
    const auto weight = [&] (int n, int from) { return n < from ? 0.0f : fadeShape.weightAt (n - from); };

    auto all = postInputs (0.6f, 1.0f);
    all.denoiseAmount = 1.0f;
    all.noiseReady = true;
    auto withoutDenoise = all;
    withoutDenoise.denoiseAmount = 0.0f;
    auto liveInputs = all;
    liveInputs.post = false;

    const auto input = phrasesWithClicks (length);

    // What enters the stages when POST comes back: faded in from the switch.
    auto fadedIn = input;
    for (auto& channel : fadedIn)
        for (int n = switchOn; n < length; ++n)
            channel[(size_t) n] *= weight (n, switchOn);

    // What entered Clean at sample m (silence before the start), and what
    // entered the stages after the de-clicker at m: the de-clicker's output
    // and its delta, 96 samples later.
    using Signal = std::function<float (size_t channel, int m)>;

    struct Case
    {
        const char* name;
        std::vector<Phase> phases;
        int deClickOffFrom, deClickOffUntil;
        const std::vector<std::vector<float>>& deClickerInput;
        std::function<float (const Signal& entered, const Signal& deClicked, size_t channel, int n)> expected;
    };

    const Case cases[] {
        { "denoise out and in again between de-click and gate",
          { { 0, all, false }, { switchOff, withoutDenoise, false }, { switchOn, all, false } }, -1, -1, input,
          [&] (const Signal&, const Signal& deClicked, size_t ch, int n) { return deClicked (ch, n - afterDeClickDelay); } },
        { "POST, LIVE and POST again",
          { { 0, all, false }, { switchOff, liveInputs, true }, { switchOn, all, false } },
          // The de-clicker runs on through the fade, to the end of the 100-sample chunk it ends in.
          switchOff + (fadeLength + 99) / 100 * 100, switchOn, fadedIn,
          [&] (const Signal& entered, const Signal& deClicked, size_t ch, int n)
          {
              if (n < switchOff)
                  return deClicked (ch, n - afterDeClickDelay);

              // The delayed signal fades out under the on-time one; in LIVE
              // the gate has no look-ahead.
              if (n < switchOn)
              {
                  const float w = weight (n, switchOff);
                  return (1.0f - w) * deClicked (ch, n - afterDeClickDelay) + w * entered (ch, n);
              }

              // Back in POST every stage starts empty: the on-time signal
              // fades out over silence, and what entered faded in comes out
              // Clean's latency later. The restarted de-clicker may repair
              // into the silence its delay still holds, so its part is
              // counted from its restart on.
              const float w = weight (n, switchOn);
              const float delayed = n < switchOn + afterDeClickDelay ? 0.0f : deClicked (ch, n - afterDeClickDelay);
              return (1.0f - w) * entered (ch, n) + w * delayed;
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        CleanModule cleaned, audition;
        const auto output = runPhases (cleaned, input, c.phases, false);
        const auto removed = runPhases (audition, input, c.phases, true);
        const auto deClickerRun = cleantest::runDeClickerAlone (c.deClickerInput, rate, 1.0f, 100, c.deClickOffFrom, c.deClickOffUntil);

        const Signal entered = [&] (size_t ch, int m) { return m < 0 ? 0.0f : input[ch][(size_t) m]; };
        const Signal deClicked = [&] (size_t ch, int m)
        { return m < 0 ? 0.0f : deClickerRun.output[ch][(size_t) m] + deClickerRun.removed[ch][(size_t) m]; };

        for (int n = 0; n < length; ++n)
            for (size_t ch = 0; ch < 2; ++ch)
                ASSERT_NEAR (output[ch][(size_t) n] + removed[ch][(size_t) n], c.expected (entered, deClicked, ch, n), 4.0e-6f)
                    << "channel " << ch << ", sample " << n;
    }
}
} // namespace cleanmoduletest
