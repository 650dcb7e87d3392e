/*
 * Checks that the sibilance analyzer places its estimate near the sibilant resonance of synthetic
 * voices, returns no result for vowels, silence or very short input, treats non-finite samples as
 * silence, and moves only part way toward a new estimate when it has a remembered one. Each test
 * feeds samples through `listen`, which clears the analyzer, makes two passes over the end of the
 * voice and then calls finish. The de-esser tests hand the resulting targets, with a fresh
 * fixture's parameter tree, to deesserauto's settle or apply and check the values those functions
 * return and write.
 */
#include "gui/sections/DeEsserAuto.h"
#include "gui/sections/SibilanceAnalyzer.h"
#include "gui/sections/SyntheticVoiceFixture.h"
#include "gui/support/GuiTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace sibilanceanalyzertest
{
namespace
{
constexpr double sampleRate = sectiontest::voiceSampleRate;
using sectiontest::syntheticVoice;

// The card's two passes: the last 3.25 s at weight 0.48, then the last 6 s.
std::optional<SibilanceAnalyzer::Targets> listen (SibilanceAnalyzer& analyzer, const std::vector<float>& voice)
{
    // The repeated-run test calls rememberResult between two listens and still sees the second
    // result pulled toward it, so a remembered result outlasts this clear.
    analyzer.clear();
    // The min caps the pass at the voice length. For a 6.5 s voice, 3.25 s is 156000 of its 312000
    // samples, taken from the end; for the 0.2 s case both passes cover all 9600 samples.
    const auto firstCount = std::min ((int) voice.size(), (int) (3.25 * sampleRate));
    analyzer.analyzeSamples (voice.data() + voice.size() - (size_t) firstCount, firstCount, sampleRate, 0.48f);
    // 6 s is 288000 samples, so on a 6.5 s voice the first 24000 samples are never fed.
    const auto secondCount = std::min ((int) voice.size(), (int) (6.0 * sampleRate));
    analyzer.analyzeSamples (voice.data() + voice.size() - (size_t) secondCount, secondCount, sampleRate, 1.0f);
    return analyzer.finish();
}

// Each case puts the resonance at bandHz and accepts a window around it, for example 4300 to 5900
// Hz for 5000 Hz. The settled de-esser values must then fall inside fixed ranges.
TEST (SibilanceAnalyzer, FindsTheSibilantBandOfEachVoice)
{
    struct Case { float bandHz; float lowHz; float highHz; };
    for (auto c : { Case { 5000.0f, 4300.0f, 5900.0f }, Case { 8500.0f, 7300.0f, 9800.0f } })
    {
        SibilanceAnalyzer analyzer;
        const auto targets = listen (analyzer, syntheticVoice (c.bandHz, 6.5));
        ASSERT_TRUE (targets.has_value()) << c.bandHz;
        EXPECT_GT (targets->freqHz, c.lowHz) << c.bandHz;
        EXPECT_LT (targets->freqHz, c.highHz) << c.bandHz;

        guitest::GuiFixture fixture;
        // settle starts from a fresh fixture's default parameters, so the ranges are checked
        // against defaults and not against an earlier case.
        const auto written = deesserauto::settle (*targets, fixture.parameters());
        EXPECT_GE (written.amount, 0.14f);
        EXPECT_LE (written.amount, 0.44f);
        EXPECT_GE (written.width, 0.42f);
        EXPECT_LE (written.width, 0.88f);
        EXPECT_GE (written.sensitivity, 0.10f);
        EXPECT_LE (written.sensitivity, 0.86f);
        EXPECT_GE (written.releaseMs, 48.0f);
        EXPECT_LE (written.releaseMs, 135.0f);
    }
}

TEST (SibilanceAnalyzer, VowelsOrSilenceGiveNoResult)
{
    struct Case { const char* name; std::vector<float> samples; };
    // The 0.2 s case ends inside the first vowel, which lasts 0.38 s, so none of its samples come
    // from a burst.
    for (const auto& c : { Case { "vowels only", syntheticVoice (0.0f, 6.5) },
                           Case { "silence", std::vector<float> ((size_t) (6.5 * sampleRate), 0.0f) },
                           Case { "too short", syntheticVoice (6500.0f, 0.2) } })
    {
        SibilanceAnalyzer analyzer;
        EXPECT_FALSE (listen (analyzer, c.samples).has_value()) << c.name;
    }
}

TEST (SibilanceAnalyzer, NonFiniteSamplesCountAsSilence)
{
    auto voice = syntheticVoice (5000.0f, 6.5);
    SibilanceAnalyzer clean;
    const auto expected = listen (clean, voice);
    ASSERT_TRUE (expected.has_value());

    // Both poisoned samples, 100000 and 40000 before the end, lie inside the last 3.25 s, so each
    // of the two passes meets both.
    voice[voice.size() - 100000] = std::numeric_limits<float>::quiet_NaN();
    voice[voice.size() - 40000] = std::numeric_limits<float>::infinity();
    SibilanceAnalyzer poisoned;
    const auto result = listen (poisoned, voice);
    ASSERT_TRUE (result.has_value());
    EXPECT_TRUE (std::isfinite (result->freqHz));
    // The result only has to stay within 10 % of the clean estimate, not match it exactly.
    EXPECT_NEAR (result->freqHz, expected->freqHz, 0.1f * expected->freqHz);
}

TEST (SibilanceAnalyzer, NonFiniteFedFramesCountAsSilentFrames)
{
    const auto voice = syntheticVoice (5000.0f, 6.5);
    std::vector<float> silent (2048, 0.0f), poisoned (2048, std::numeric_limits<float>::quiet_NaN());
    poisoned[500] = std::numeric_limits<float>::infinity();

    auto run = [&] (const std::vector<float>& fed) {
        SibilanceAnalyzer analyzer;
        analyzer.analyzeFrame (fed.data(), (int) fed.size(), sampleRate);
        analyzer.analyzeSamples (voice.data(), (int) voice.size(), sampleRate, 1.0f);
        return analyzer.finish();
    };
    // A 2048-sample frame fed before the voice must leave exactly the same state whether it is all
    // zeros or all NaN with one infinity, so the two results are compared with FLOAT_EQ.
    const auto expected = run (silent), result = run (poisoned);
    ASSERT_TRUE (expected.has_value());
    ASSERT_TRUE (result.has_value());
    EXPECT_FLOAT_EQ (result->freqHz, expected->freqHz);
    EXPECT_FLOAT_EQ (result->width, expected->width);
}

TEST (SibilanceAnalyzer, RepeatedRunMovesGentlyTowardTheNewEstimate)
{
    SibilanceAnalyzer analyzer;
    const auto voice = syntheticVoice (6000.0f, 6.5);
    const auto first = listen (analyzer, voice);
    ASSERT_TRUE (first.has_value());
    // The remembered frequency is 5 % above the fresh estimate, so a change in the next result
    // shows up clearly.
    analyzer.rememberResult (first->freqHz * 1.05f, first->width, first->confidence);
    const auto second = listen (analyzer, voice);
    ASSERT_TRUE (second.has_value());
    // Starting at the log of the remembered value, the result moves 35 % of the way to the fresh
    // estimate. For a fresh 6000 Hz with 6300 Hz remembered: 6300 × (6000 / 6300)^0.35 ≈ 6193 Hz.
    const auto expected = std::exp (std::log (first->freqHz * 1.05f) + 0.35f * (std::log (first->freqHz) - std::log (first->freqHz * 1.05f)));
    EXPECT_NEAR (second->freqHz, expected, 1.0f) << "35 % of the way on a log scale";
}

TEST (DeEsserAuto, WritesTheDeEsserOnWithRoundedValues)
{
    guitest::GuiFixture fixture;
    // The de-esser starts off, so the check that apply switches it on means something.
    fixture.setParameter ("deesserOn", 0.0f);
    fixture.setParameter ("deesserAmount", 0.40f);
    fixture.setParameter ("deesserSens", 0.32f);
    fixture.setParameter ("deesserWidth", 0.90f);
    SibilanceAnalyzer::Targets targets { 0.11f, 7000.0f, 0.60f, 0.30f, 90.0f, 0.5f };
    const auto written = deesserauto::apply (targets, fixture.parameters());

    EXPECT_NEAR (written.amount, 0.14f, 1.0e-5f) << "0.12 after rounding, then the 0.14 floor";
    EXPECT_NEAR (written.sensitivity, 0.32f, 1.0e-5f) << "0.30 lies within 0.035 of the current 0.32";
    // Reads each parameter's normalised value and converts it back through its range, so the check
    // covers what the parameter itself holds.
    auto plain = [&] (const char* id) {
        auto* p = fixture.parameters().getParameter (id);
        return p->convertFrom0to1 (p->getValue());
    };
    EXPECT_GE (plain ("deesserOn"), 0.5f);
    EXPECT_NEAR (plain ("deesserAmount"), 0.14f, 2.0e-3f);
    EXPECT_NEAR (plain ("deesserFreqHz"), 7000.0f, 20.0f);
    EXPECT_NEAR (plain ("deesserWidth"), 0.60f, 2.0e-3f);
    EXPECT_NEAR (plain ("deesserReleaseMs"), 90.0f, 1.0f);
}
} // namespace
} // namespace sibilanceanalyzertest
