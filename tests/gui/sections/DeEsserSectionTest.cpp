/*
 * Tests the DE-ESSER card: controls that write parameters and post focus events with a frequency
 * band, value texts, layout at 278 by 153 with ADV closed and open, the off state, host changes
 * that arrive on the next message-loop turn, capture history sizing and draining, and the AUTO
 * listen. DeEsserCard stops the card's timer, so each test drives timerCallback itself.
 * ScriptedListen pushes one block per 33 ms tick into a ScopeFifo that the card reads as its
 * capture ring, advances a ManualClock, then calls timerCallback and records each onAutoFinished
 * result. The listen tests then check the written frequency, on switch and amount, the chip
 * progress and the tick counts.
 */
#include "gui/sections/DeEsserSection.h"
#include "gui/sections/SectionTestSupport.h"
#include "gui/sections/SyntheticVoiceFixture.h"
#include "processor/ScopeFifo.h"
#include "processor/ValueTexts.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

namespace deessersectiontest
{
namespace
{
struct DeEsserCard
{
    DeEsserCard()
    {
        fixture.setParameter ("deesserOn", 1.0f);
        // With the real timer stopped, only explicit timerCallback calls advance history and
        // listening, so the tests stay deterministic.
        card.stopTimer();
        card.setLookAndFeel (&fixture.lookAndFeel);
        card.setSize (278, 153);
        guitest::pumpMessages();
        focus.attach (card);
    }
    ~DeEsserCard() { card.setLookAndFeel (nullptr); }

    float value (const char* id) { return sectiontest::plainValue (fixture.parameters(), id); }

    guitest::GuiFixture fixture;
    // Built from the fixture's parameters, which works only because fixture is declared, and so
    // constructed, before card.
    DeEsserSection card { fixture.parameters() };
    sectiontest::FocusLog focus;
};

// One control row: act moves the control, and postsDeEssText says whether a "DE-ESS" focus event
// is expected.
struct EventCase
{
    const char* name;
    std::function<void (DeEsserCard&)> act;
    const char* parameterId;
    float expectedValue;
    bool postsDeEssText;
};

// Only AMOUNT, FREQ and WIDTH are expected to post. Placement item 2 writes 1, and each chip click
// writes 1.
const std::vector<EventCase> eventCases {
    { "AmountKnob", [] (DeEsserCard& c) { c.card.amountKnob.setValue (0.3); }, "deesserAmount", 0.3f, true },
    { "FreqKnob", [] (DeEsserCard& c) { c.card.freqKnob.setValue (7000.0); }, "deesserFreqHz", 7000.0f, true },
    { "WidthKnob", [] (DeEsserCard& c) { c.card.widthKnob.setValue (0.7); }, "deesserWidth", 0.7f, true },
    { "SensKnob", [] (DeEsserCard& c) { c.card.sensKnob.setValue (0.4); }, "deesserSens", 0.4f, false },
    { "ReleaseKnob", [] (DeEsserCard& c) { c.card.releaseKnob.setValue (120.0); }, "deesserReleaseMs", 120.0f, false },
    { "PlacementPost", [] (DeEsserCard& c) { c.card.placementDropdown.setSelectedId (2); }, "deesserPlacement", 1.0f, false },
    { "AdvChip", [] (DeEsserCard& c) { c.card.advChip.triggerClick(); }, "deesserAdvOpen", 1.0f, false },
    { "DeltaChip", [] (DeEsserCard& c) { c.card.deltaChip.triggerClick(); }, "deesserDelta", 1.0f, false },
};

// Lets gtest print a case by its name instead of dumping the struct and its function object.
void PrintTo (const EventCase& c, std::ostream* os) { *os << c.name; }

class DeEsserEventTable : public ::testing::TestWithParam<EventCase> {};

TEST_P (DeEsserEventTable, WritesItsParameterAndPostsItsFocusEvent)
{
    const auto& testCase = GetParam();
    DeEsserCard c;
    std::vector<float> scopeFreqs;
    // Collects the frequency from every scope callback, so the test can check that the scope heard
    // the change.
    c.card.onScopeState = [&] (bool, float freq, float, float, float, bool) { scopeFreqs.push_back (freq); };
    testCase.act (c);
    guitest::pumpMessages();

    EXPECT_NEAR (c.value (testCase.parameterId), testCase.expectedValue, 1.0e-3f * std::max (1.0f, testCase.expectedValue));
    if (! testCase.postsDeEssText)
    {
        EXPECT_FALSE (c.focus.anyStartingWith ("DE-ESS")) << "only AMOUNT, FREQ and WIDTH post";
        return;
    }
    // The expected text and band are built from the stored frequency, not the value the case set,
    // so amount and width rows check against the default frequency.
    const auto freq = c.value ("deesserFreqHz");
    const auto* event = c.focus.last();
    ASSERT_NE (event, nullptr);
    EXPECT_EQ (event->text, "DE-ESS " + formatFrequencyText (freq));
    EXPECT_EQ (event->kind, 3);
    EXPECT_EQ (event->section, "DE-ESSER");
    // The band runs from 0.65 to 1.5 times the frequency. For 7000 Hz that is 4550 to 10500 Hz.
    EXPECT_NEAR (event->bandLowHz, 0.65f * freq, 1.0f);
    EXPECT_NEAR (event->bandHighHz, 1.5f * freq, 1.0f);
    // The event's norm carries the current amount.
    EXPECT_NEAR (event->norm, c.value ("deesserAmount"), 1.0e-3f);
    ASSERT_FALSE (scopeFreqs.empty()) << "the scope hook hears the change at once";
    EXPECT_NEAR (scopeFreqs.back(), freq, 1.0f);
}

INSTANTIATE_TEST_SUITE_P (Controls, DeEsserEventTable, ::testing::ValuesIn (eventCases), sectiontest::CaseName());

TEST (DeEsserSection, FreqTextReadsKilohertz)
{
    DeEsserCard c;
    c.card.freqKnob.setValue (7000.0);
    guitest::pumpMessages();
    ASSERT_NE (c.focus.last(), nullptr);
    // Whole kilohertz print without decimals, other values with one (6540 shows as "6.5 kHz").
    // Amount prints as a percentage and release in ms.
    EXPECT_EQ (c.focus.last()->text, "DE-ESS 7 kHz");
    EXPECT_EQ (c.card.freqKnob.getTextFromValue (6540.0), "6.5 kHz");
    EXPECT_EQ (c.card.amountKnob.getTextFromValue (0.62), "62%");
    EXPECT_EQ (c.card.releaseKnob.getTextFromValue (105.0), "105 ms");
}

TEST (DeEsserSection, LayoutAtTheStandardCardSize)
{
    DeEsserCard c;
    // Each knob component is the knob size plus 18 px in width and 26 px in height.
    EXPECT_EQ (c.card.amountKnob.getWidth(), 40 + 18) << "40 px knobs while ADV is closed";
    EXPECT_EQ (c.card.amountKnob.getHeight(), 40 + 26);
    EXPECT_TRUE (c.card.freqKnob.isVisible());
    EXPECT_FALSE (c.card.widthKnob.isVisible());
    // A hidden knob is parked off-card at (-100, -100) rather than left where it was.
    EXPECT_EQ (c.card.widthKnob.getPosition(), juce::Point<int> (-100, -100));
    EXPECT_EQ (c.card.autoChip.getBounds(), juce::Rectangle<int> (10, 27, measureChipWidth ("AUTO"), 18));
    EXPECT_EQ (c.card.placementDropdown.getRight(), 268);
    EXPECT_LT (c.card.amountKnob.getRight(), c.card.freqKnob.getX());

    const auto closed = guitest::snapshot (c.card);
    guitest::saveSnapshot (closed, "deesser-closed");
    // Background colour sampled from a 6 by 6 patch at (130, 60). fractionAway then measures how
    // much of a region differs from it by more than the given distance.
    const auto background = guitest::measureRegion (closed, { 130, 60, 6, 6 }).mean;
    // Trimming 26 px from the bottom keeps only the knob area, leaving out the extra height below
    // it.
    EXPECT_GT (guitest::fractionAway (closed, c.card.amountKnob.getBounds().withTrimmedBottom (26), background, 30), 0.1)
        << "the AMOUNT knob is drawn";
    EXPECT_GT (guitest::fractionAway (closed, c.card.freqCaption.getBounds(), background, 60), 0.02) << "the FREQ caption";

    // Opening ADV shrinks the knobs to 32 px and shows all five on the card.
    c.card.advChip.triggerClick();
    guitest::pumpMessages();
    EXPECT_EQ (c.card.amountKnob.getWidth(), 32 + 18) << "32 px knobs with ADV open";
    for (auto* knob : { &c.card.amountKnob, &c.card.freqKnob, &c.card.widthKnob, &c.card.sensKnob, &c.card.releaseKnob })
        EXPECT_TRUE (knob->isVisible() && knob->getX() > 0);
    const auto open = guitest::snapshot (c.card);
    guitest::saveSnapshot (open, "deesser-open");
    EXPECT_GT (guitest::fractionAway (open, c.card.releaseKnob.getBounds().withTrimmedBottom (26), background, 30), 0.1)
        << "the REL knob is drawn";
}

TEST (DeEsserSection, OffCardKeepsOnlyAutoEnabled)
{
    DeEsserCard c;
    c.fixture.setParameter ("deesserOn", 0.0f);
    guitest::pumpMessages();
    EXPECT_TRUE (c.card.autoChip.isEnabled());
    for (juce::Component* control : { static_cast<juce::Component*> (&c.card.amountKnob), static_cast<juce::Component*> (&c.card.releaseKnob),
                                      static_cast<juce::Component*> (&c.card.placementDropdown), static_cast<juce::Component*> (&c.card.advChip),
                                      static_cast<juce::Component*> (&c.card.deltaChip) })
        EXPECT_FALSE (control->isEnabled()) << control->getName();
}

TEST (DeEsserSection, HostChangesReachTheChipsOneTurnLater)
{
    DeEsserCard c;
    int advancedCalls = 0;
    c.card.onAdvancedToggled = [&] (bool) { ++advancedCalls; };

    // A host-side write must not change the card synchronously; the update lands only after
    // pumpMessages.
    c.fixture.setParameter ("deesserAdvOpen", 1.0f);
    EXPECT_FALSE (c.card.widthKnob.isVisible()) << "not before the message loop turns";
    guitest::pumpMessages();
    EXPECT_TRUE (c.card.widthKnob.isVisible());
    EXPECT_TRUE (c.card.advChip.getToggleState());
    // A host change to ADV calls onAdvancedToggled once.
    EXPECT_EQ (advancedCalls, 1);

    c.card.advChip.triggerClick();
    guitest::pumpMessages();
    EXPECT_EQ (advancedCalls, 2) << "a click calls the hook once; its own write's reaction finds nothing to do";
    EXPECT_FALSE (c.card.sensKnob.isVisible());

    // DELTA is first turned on by a click, then switched off from outside, and the chip must
    // follow.
    c.card.deltaChip.triggerClick();
    guitest::pumpMessages();
    c.fixture.setParameter ("deesserDelta", 0.0f);
    guitest::pumpMessages();
    EXPECT_FALSE (c.card.deltaChip.getToggleState()) << "DELTA follows the processor switching it off";
}

TEST (DeEsserSection, HistoryFollowsTheRateAndDrainsTheRing)
{
    DeEsserCard c;
    int scopeCalls = 0;
    c.card.onScopeState = [&] (bool, float, float, float, float, bool) { ++scopeCalls; };
    // Without a capture ring the tick gathers nothing, but it still calls the scope hook once.
    c.card.timerCallback();
    EXPECT_EQ (c.card.history.size(), 0) << "no capture ring yet";
    EXPECT_EQ (scopeCalls, 1);

    c.card.sampleRate = 192000.0;
    c.card.updateHistorySize();
    // Capacity is 6 s of samples: 192000 times 6 is 1152000.
    EXPECT_EQ (c.card.history.capacity(), 1152000) << "6 s at 192 kHz";

    ScopeFifo ring;
    c.card.captureRing = &ring;
    // A rate change is picked up on the next tick: 48000 times 6 gives 576000.
    c.card.sampleRate = 48000.0;
    juce::AudioBuffer<float> block (1, 1000);
    for (int i = 0; i < 1000; ++i)
        block.setSample (0, i, i == 10 ? std::numeric_limits<float>::quiet_NaN() : 0.5f);
    ring.push (block);
    c.card.timerCallback();
    EXPECT_EQ (c.card.history.capacity(), 576000);
    EXPECT_EQ (c.card.history.size(), 1000);
    std::vector<float> copy (1000);
    c.card.history.copyNewest (copy.data(), 1000);
    EXPECT_EQ (copy[10], 0.0f) << "a non-finite host sample is kept as 0";
    // The NaN counts as 0, so the RMS is sqrt(999 times 0.25 / 1000), that is 0.5 times
    // sqrt(0.999).
    EXPECT_NEAR (c.card.lastPullRms, 0.5f * std::sqrt (999.0f / 1000.0f), 1.0e-4f);
}

// Plays a voice into the capture ring, 33 ms per tick on a scripted clock,
// until the listen ends or the tick limit is reached.
struct ScriptedListen
{
    // Points the card at this object's ring and records every finished result, so the listen must
    // live no longer than the card uses it.
    ScriptedListen (DeEsserCard& cardUnderTest, std::vector<float> voiceSamples)
        : c (cardUnderTest), voice (std::move (voiceSamples))
    {
        c.card.captureRing = &ring;
        c.card.onAutoFinished = [this] (bool applied) { finished.push_back (applied); };
    }

    void play (double seconds)
    {
        // Samples per 33 ms tick, truncated to a whole number.
        const int perTick = (int) (0.033 * sectiontest::voiceSampleRate);
        // The tick count is truncated too, so play(1.0) runs 30 ticks.
        for (int tick = 0; tick < (int) (seconds / 0.033); ++tick)
            playTick (perTick);
    }

    void playTick (int samples)
    {
        juce::AudioBuffer<float> block (1, samples);
        // Once the voice runs out, the remaining samples are zeros.
        for (int i = 0; i < samples; ++i)
            block.setSample (0, i, position < voice.size() ? voice[position++] : 0.0f);
        ring.push (block);
        // The clock moves before the callback, so each tick sees 33 ms pass.
        clock.advanceMs (33.0);
        c.card.timerCallback();
        ++ticks;
    }

    int runUntilFinished (int maxTicks)
    {
        const int perTick = (int) (0.033 * sectiontest::voiceSampleRate);
        // Stops as soon as the card ends its listen, or at maxTicks. The return value counts all
        // ticks, including those from play().
        while (c.card.listening && ticks < maxTicks)
            playTick (perTick);
        return ticks;
    }

    DeEsserCard& c;
    std::vector<float> voice;
    size_t position = 0;
    ScopeFifo ring;
    guitest::ManualClock clock;
    std::vector<bool> finished;
    int ticks = 0;
};

TEST (DeEsserAutoListen, SibilantVoicesSetTheFrequencyNearTheirBand)
{
    struct Case { float bandHz, lowHz, highHz; };
    for (auto band : { Case { 5000.0f, 4300.0f, 5900.0f }, Case { 8500.0f, 7300.0f, 9800.0f } })
    {
        DeEsserCard c;
        // Starting with the de-esser off shows that an applied result switches it on.
        c.fixture.setParameter ("deesserOn", 0.0f);
        ScriptedListen listen (c, sectiontest::syntheticVoice (band.bandHz, 12.0));
        // 3.3 s of voice reach the ring before AUTO is clicked, so the listen starts with history
        // already heard.
        listen.play (3.3);
        c.card.autoChip.triggerClick();
        guitest::pumpMessages();
        EXPECT_TRUE (c.card.listening);
        EXPECT_GT (c.card.analyzer.scoredFrames(), 0) << "the history already heard is scored before the first tick";
        // A second click during the listen must still leave exactly one result in finished.
        c.card.autoChip.triggerClick();
        guitest::pumpMessages();
        listen.runUntilFinished (600);
        guitest::pumpMessages();

        ASSERT_EQ (listen.finished, std::vector<bool> { true }) << band.bandHz << ": one listen, one result";
        // The frequency must land inside a window around the voice's band: for 5000 Hz, between
        // 4300 and 5900.
        EXPECT_GT (c.value ("deesserFreqHz"), band.lowHz);
        EXPECT_LT (c.value ("deesserFreqHz"), band.highHz);
        EXPECT_GE (c.value ("deesserOn"), 0.5f) << "an applied result switches the de-esser on";
        EXPECT_GE (c.value ("deesserAmount"), 0.14f - 1.0e-3f);
        EXPECT_LE (c.value ("deesserAmount"), 0.44f + 1.0e-3f);
        // Progress resets to 0 once the listen ends.
        EXPECT_EQ (c.card.autoChip.getProgress(), 0.0f);
    }
}

TEST (DeEsserAutoListen, ClosingPassIsSpreadOverTicks)
{
    DeEsserCard c;
    ScriptedListen listen (c, sectiontest::syntheticVoice (6000.0f, 14.0));
    // 6.2 s of voice are pre-rolled before starting, so the history to analyse already exceeds the
    // 4.5 s needed.
    listen.play (6.2);
    c.card.startDeEsserAuto();

    while (c.card.listening && ! c.card.isClosingPassRunning() && listen.ticks < 400)
        listen.playTick (1584);
    ASSERT_TRUE (c.card.isClosingPassRunning()) << "4.5 s of voice start the closing pass";

    // Starts at 1 to count the tick on which the pass began.
    int passTicks = 1;
    while (c.card.isClosingPassRunning())
    {
        const int before = c.card.analyzer.analysedFrames();
        listen.playTick (1584);
        ++passTicks;
        // No tick may analyse more than closingFramesPerTick frames.
        EXPECT_LE (c.card.analyzer.analysedFrames() - before, DeEsserSection::closingFramesPerTick);
    }
    const int framesIn6s = SibilanceAnalyzer::framesInPass ((int) (6.0 * sectiontest::voiceSampleRate));
    // The tick count is the ceiling of frames over per-tick frames. For example, 100 frames at 30
    // per tick take 4 ticks.
    EXPECT_EQ (passTicks, (framesIn6s + DeEsserSection::closingFramesPerTick - 1) / DeEsserSection::closingFramesPerTick);
    listen.runUntilFinished (600);
    EXPECT_EQ (listen.finished, std::vector<bool> { true });
}

TEST (DeEsserAutoListen, VowelsOrSilenceWriteNothing)
{
    struct Case { const char* name; std::vector<float> voice; };
    // The vowel voice uses band 0, and silence is 16 s of zeros. Neither may apply anything.
    for (const auto& testCase : { Case { "vowels", sectiontest::syntheticVoice (0.0f, 16.0) },
                                  Case { "silence", std::vector<float> ((size_t) (16.0 * sectiontest::voiceSampleRate), 0.0f) } })
    {
        DeEsserCard c;
        c.fixture.setParameter ("deesserOn", 0.0f);
        const auto freqBefore = c.value ("deesserFreqHz");
        ScriptedListen listen (c, testCase.voice);
        listen.play (1.0);
        c.card.startDeEsserAuto();
        const int ticks = listen.runUntilFinished (600);
        // Subtracts the 30 pre-roll ticks from play(1.0), leaving only the ticks after the start.
        const int listenTicks = ticks - (int) (1.0 / 0.033);
        guitest::pumpMessages();

        EXPECT_EQ (listen.finished, std::vector<bool> { false }) << testCase.name;
        EXPECT_EQ (c.value ("deesserFreqHz"), freqBefore) << testCase.name;
        EXPECT_LT (c.value ("deesserOn"), 0.5f) << testCase.name;
        if (testCase.name == juce::String ("silence"))
        {
            // With no voice at all, the listen lasts about 14 s from its start, give or take 0.35
            // s.
            EXPECT_NEAR (listenTicks * 0.033, 14.0, 0.35) << "no voice: the listen runs to 14 s (and its closing pass)";
        }
    }
}

TEST (DeEsserAutoListen, VoiceThatStopsCountsOnlyItsHeldTime)
{
    DeEsserCard c;
    ScriptedListen listen (c, sectiontest::syntheticVoice (6000.0f, 1.0));
    c.card.startDeEsserAuto();
    listen.play (3.0);
    EXPECT_TRUE (c.card.listening);
    // 1 s of voice plus 0.6 s of hold, over the 4.5 s target, gives about 0.356.
    EXPECT_NEAR (c.card.autoChip.getProgress(), (1.0f + 0.6f) / 4.5f, 0.03f) << "voiced time stops 0.6 s after the voice";
}

TEST (DeEsserAutoListen, TooFewNewFramesListenOnUntil13AndAHalfSeconds)
{
    DeEsserCard c;
    ScriptedListen listen (c, sectiontest::syntheticVoice (0.0f, 20.0));
    c.card.startDeEsserAuto();
    std::vector<float> progress;
    while (c.card.listening && listen.ticks < 600)
    {
        listen.playTick (1584);
        progress.push_back (c.card.autoChip.getProgress());
    }
    int fallbacks = 0;
    // Counts ticks where progress fell from at least 0.99 back to 2.9 / 4.5 (about 0.644), showing
    // the listen restarted its voiced time.
    for (size_t i = 1; i < progress.size(); ++i)
        if (progress[i - 1] >= 0.99f && std::abs (progress[i] - 2.9f / 4.5f) < 1.0e-3f)
            ++fallbacks;
    EXPECT_GE (fallbacks, 2) << "vowels score no frames: the listen goes on from 2.9 s of voice";
    // The listen ends near 13.5 s with no result applied.
    EXPECT_NEAR (listen.ticks * 0.033, 13.5, 1.0) << "until the 13.5 s limit";
    EXPECT_EQ (listen.finished, std::vector<bool> { false });
}

TEST (DeEsserAutoListen, WithoutCaptureRingProgressFollowsWallTime)
{
    DeEsserCard c;
    guitest::ManualClock clock;
    std::vector<bool> finished;
    c.card.onAutoFinished = [&] (bool applied) { finished.push_back (applied); };
    c.card.startDeEsserAuto();
    // With no ring, progress follows the clock over 4.5 s: 2250 ms gives 0.5.
    clock.advanceMs (2250.0);
    c.card.timerCallback();
    EXPECT_NEAR (c.card.autoChip.getProgress(), 0.5f, 1.0e-3f);
    // At 4550 ms in total the limit has passed, so the listen ends with a false result.
    clock.advanceMs (2300.0);
    c.card.timerCallback();
    EXPECT_FALSE (c.card.listening);
    EXPECT_EQ (finished, std::vector<bool> { false });
}
} // namespace
} // namespace deessersectiontest
