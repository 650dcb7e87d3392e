/*
 * Runs the Clean card's AUTO chips through their whole flow by calling the card's timer step by
 * hand. Tests set analyzer state, progress and results, grow the captures, and check chip texts,
 * tooltips and the hooks the card calls. FlowCard builds the card on real analyzer objects and
 * records every hook call in Calls. Its settle waits for the media lookup and then stops the
 * card's own timer, so tests call settle after any action that may start a lookup, then tick.
 * saveProject writes the host project and settings file that the lookup reads from the scratch
 * home.
 */
#include "analysis/BreathAnalyzer.h"
#include "analysis/ClickAnalyzer.h"
#include "analysis/NoiseAnalyzer.h"
#include "analysis/ReaperFixture.h"
#include "analysis/RoomAnalyzer.h"
#include "gui/sections/CleanSection.h"
#include "gui/sections/SectionTestSupport.h"
#include "gui/foundation/UiFonts.h"

#include <gtest/gtest.h>

namespace cleanautoflowtest
{
// The Clean AUTO flow driven tick by tick: the test plays the analyzers'
// part (capture growth, state, progress, results) and the editor's part (the
// hooks record what they are asked), while the media lookup is the real one
// reading a REAPER setup the test writes into a home folder of its own.
namespace
{
constexpr double rate = 48000.0;
// The chip's prompt text while waiting for playback, compared verbatim.
const juce::String playText = juce::String::fromUTF8 ("\xe2\x96\xb6 PLAY");

// Per-tool tallies of hook calls, plus each media list and the last auto values the card handed
// over.
struct Calls
{
    int capture = 0, reset = 0, stop = 0, values = 0;
    std::vector<CleanSection::MediaList> media;
    std::vector<float> lastValues;
};

struct FlowCard
{
    FlowCard()
    {
        fixture.setParameter ("cleanOn", 1.0f);
        fixture.setParameter ("mode", 1.0f);
        // Each capture gets the test rate and one channel and is emptied, so capture growth starts
        // from zero.
        for (auto* capture : { &room.capture, &noise.capture, &click.capture, &breath.capture })
        {
            capture->setFormat (rate, 1);
            capture->reserveAndEmpty();
        }
        card = std::make_unique<CleanSection> (fixture.parameters());
        card->setLookAndFeel (&fixture.lookAndFeel);
        card->setSize (300, 170);
        card->roomStatus = &room;
        card->noiseStatus = &noise;
        card->clickStatus = &click;
        card->breathStatus = &breath;
        card->getHostTrackName = [this] { return trackName; };
        card->onRoomAnalyseCapture = [this] { ++roomCalls.capture; };
        card->onRoomAnalyseMedia = [this] (const CleanSection::MediaList& m) { roomCalls.media.push_back (m); };
        card->onRoomAnalysisReset = [this] { ++roomCalls.reset; };
        card->onRoomAnalysisStop = [this] { ++roomCalls.stop; };
        card->onRoomAutoValues = [this] (float amount, float tail) { ++roomCalls.values; roomCalls.lastValues = { amount, tail }; };
        card->onNoiseAnalyseCapture = [this] { ++noiseCalls.capture; };
        card->onNoiseAutoValues = [this] (float a, float p, float s) { ++noiseCalls.values; noiseCalls.lastValues = { a, p, s }; };
        card->onClickAnalyseCapture = [this] { ++clickCalls.capture; };
        guitest::pumpMessages();
    }

    // The card may already be gone (TheCardCanGoWhileALookupIsUnderway); otherwise it is detached
    // from the fixture's look-and-feel before it is destroyed.
    ~FlowCard()
    {
        if (card != nullptr)
            card->setLookAndFeel (nullptr);
    }

    // Lets the lookup worker answer, then hands the timer to the test's own ticks.
    void settle()
    {
        guitest::pumpUntil ([this] { return card->pendingMediaLookups() == 0; });
        ASSERT_EQ (card->pendingMediaLookups(), 0);
        // Records whether the card started its timer, then stops it so that only the test's ticks
        // advance the flow.
        timerWasRunning = card->isTimerRunning();
        card->stopTimer();
    }

    void tick (int count = 1)
    {
        for (int i = 0; i < count; ++i)
            card->timerCallback();
    }

    static void captureSeconds (AnalysisCapture& capture, double seconds)
    {
        // Writes silent 480-sample blocks until writtenCount reaches the target, trimming the last
        // block; 0.4 s is 19200 samples, or 40 blocks, and a target already passed writes nothing.
        const auto target = (int64_t) (seconds * rate);
        juce::AudioBuffer<float> block (1, 480);
        block.clear();
        while (capture.writtenCount < target)
        {
            const auto n = (int) std::min<int64_t> (480, target - capture.writtenCount);
            juce::AudioBuffer<float> part (block.getArrayOfWritePointers(), 1, n);
            // Each block is appended at the current written count, so the capture grows without
            // gaps.
            capture.append (part, capture.writtenCount);
        }
    }

    // Declared first and card last, so by member order the card is destroyed before the analyzers
    // it points to and the scratch home outlives everything.
    reapertest::ScratchHome home;
    guitest::GuiFixture fixture;
    RoomAnalyzer room;
    NoiseAnalyzer noise;
    ClickAnalyzer click;
    BreathAnalyzer breath;
    juce::String trackName { "Vox" };
    Calls roomCalls, noiseCalls, clickCalls;
    std::unique_ptr<CleanSection> card;
    bool timerWasRunning = false;
};

// Saves a project whose track "Vox" carries the plug-in and one take.
juce::File saveProject (const reapertest::ScratchHome& home)
{
    const auto take = reapertest::ScratchHome::touch (home.projectsFolder().getChildFile ("session").getChildFile ("take1.wav"));
    const auto project = home.projectsFolder().getChildFile ("session").getChildFile ("session.rpp");
    // One track "Vox" with the plug-in flag set and one take, whose fields "2" and "3.5" come back
    // as position 2.0 and length 3.5.
    project.replaceWithText (reapertest::projectText ({ { "Vox", true, { { "take1.wav", "2", "3.5", "0" } } } }));
    // Points the settings file at the project, so the lookup can find it.
    home.writeIni ({ "[REAPER]", "lastproject=" + project.getFullPathName() });
    return take;
}
} // namespace

TEST (CleanAutoFlow, WithoutProjectThePlayPromptWatchesTheCaptureAndStartsWhenPlaybackStops)
{
    FlowCard c;
    // Capture exists before AUTO is clicked, but with no project the chip shows the PLAY prompt
    // instead of analysing.
    FlowCard::captureSeconds (c.room.capture, 0.4);
    c.card->onDeroomAuto();
    c.settle();

    EXPECT_EQ (c.card->deroomAutoChip.getButtonText(), playText);
    EXPECT_TRUE (c.timerWasRunning);
    EXPECT_TRUE (c.card->roomFlow.waitingForPlay);
    EXPECT_EQ (c.roomCalls.capture, 0);

    c.tick(); // 0.4 s is not enough to count
    EXPECT_EQ (c.card->deroomAutoChip.getButtonText(), playText);

    // 12.7 s shows as REC 12s: the whole seconds, cut rather than rounded.
    FlowCard::captureSeconds (c.room.capture, 12.7);
    c.tick();
    EXPECT_EQ (c.card->deroomAutoChip.getButtonText(), "REC 12s");
    c.tick (4); // four ticks without growth: still recording
    EXPECT_EQ (c.roomCalls.capture, 0);
    EXPECT_EQ (c.card->deroomAutoChip.getButtonText(), "REC 12s");

    // The fifth tick without growth counts as playback stopped and starts the capture analysis,
    // with no media list.
    c.tick(); // the fifth: playback stopped
    EXPECT_EQ (c.roomCalls.capture, 1);
    EXPECT_TRUE (c.roomCalls.media.empty());
    EXPECT_FALSE (c.card->roomFlow.waitingForPlay);
    EXPECT_EQ (c.card->deroomAutoChip.getButtonText(), "READING...");
    EXPECT_EQ (c.card->deroomAutoChip.getTooltip(), "Analyzing room reverb...");
}

TEST (CleanAutoFlow, AProjectSavedDuringTheWaitIsFoundAtTheThirtiethTickAndItsMediaAnalysed)
{
    FlowCard c;
    c.card->onDeroomAuto();
    c.settle();
    ASSERT_TRUE (c.card->roomFlow.waitingForPlay);

    const auto take = saveProject (c.home);
    // 29 ticks pass without a lookup even though the project now exists.
    c.tick (29);
    c.settle();
    EXPECT_TRUE (c.roomCalls.media.empty()) << "no lookup before the 30th tick";

    c.tick();
    c.settle();
    ASSERT_EQ (c.roomCalls.media.size(), 1u);
    ASSERT_EQ (c.roomCalls.media[0].size(), 1u);
    EXPECT_EQ (c.roomCalls.media[0][0].file, take.getFullPathName());
    EXPECT_DOUBLE_EQ (c.roomCalls.media[0][0].position, 2.0);
    EXPECT_DOUBLE_EQ (c.roomCalls.media[0][0].length, 3.5);
    EXPECT_EQ (c.roomCalls.capture, 0);
    EXPECT_EQ (c.card->deroomAutoChip.getButtonText(), "READING...");
    EXPECT_TRUE (c.timerWasRunning);
}

TEST (CleanAutoFlow, ProgressThenTheReadyResultIsHandedOverOnceAndASecondClickResets)
{
    FlowCard c;
    saveProject (c.home);
    c.card->onDeroomAuto();
    c.settle();
    ASSERT_EQ (c.roomCalls.media.size(), 1u) << "the saved project's media come first";

    c.room.status.state = AnalysisStatus::running;
    c.card->onDeroomAuto(); // a click on a running analysis does nothing
    c.settle();
    EXPECT_EQ (c.roomCalls.media.size(), 1u);
    // Below some threshold the chip reads READING...; from 0.04 it shows the percentage, so 0.25
    // gives 25%.
    for (auto [progress, text] : { std::pair { 0.005f, "READING..." }, { 0.04f, "4%" }, { 0.25f, "25%" } })
    {
        c.room.status.progress = progress;
        c.tick();
        EXPECT_EQ (c.card->deroomAutoChip.getButtonText(), text);
    }

    c.room.suggestedAmount = 0.423f;
    c.room.suggestedTailMs = 187.6f;
    c.room.avgRT60 = 0.912f; // on the band-time scale: a 60 dB time of 0.46 s
    c.room.status.found = 0;
    c.room.status.state = AnalysisStatus::ready;
    // Three ready ticks still hand the values over and stop the analysis only once.
    c.tick (3);
    EXPECT_EQ (c.roomCalls.values, 1);
    EXPECT_EQ (c.roomCalls.stop, 1);
    EXPECT_EQ (c.roomCalls.lastValues, (std::vector<float> { 0.423f, 187.6f }));
    // 0.423 shows as 42%, and the 187.6 ms tail appears as 187ms in the tooltip.
    EXPECT_EQ (c.card->deroomAutoChip.getButtonText(), "42% SET");
    EXPECT_EQ (c.card->deroomAutoChip.getTooltip(), "RT60=0.46s. Auto-set Amount=42%, Tail=187ms. Click to reset.");
    EXPECT_FALSE (c.card->isAnyAnalysisBusy());

    // Master AUTO asks again: the ready result is handed over once more.
    c.room.status.found = 3;
    EXPECT_TRUE (c.card->requestRoomAnalysis());
    EXPECT_EQ (c.roomCalls.values, 2);
    EXPECT_EQ (c.card->deroomAutoChip.getButtonText(), "3 FOUND");

    c.card->onDeroomAuto();
    EXPECT_EQ (c.roomCalls.reset, 1);
    EXPECT_EQ (c.card->deroomAutoChip.getButtonText(), "AUTO");
}

TEST (CleanAutoFlow, ThresholdsFailureAndTheOtherToolsResults)
{
    FlowCard c;
    c.breath.status.state = AnalysisStatus::running;
    c.breath.status.progress = 0.04f;
    c.noise.status.state = AnalysisStatus::running;
    c.noise.status.progress = 0.04f;
    c.tick();
    // De-Breath still reads READING... at 4 %, while De-Noise already shows 4%.
    EXPECT_EQ (c.card->debreathAutoChip.getButtonText(), "READING...") << "De-Breath reads until 5%";
    EXPECT_EQ (c.card->denoiseAutoChip.getButtonText(), "4%");

    // A failed breath analysis returns to idle: the chip falls back to AUTO.
    c.breath.status.state = AnalysisStatus::idle;
    c.noise.suggestedAmount = 0.318f;
    c.noise.suggestedPresence = 0.587f;
    c.noise.suggestedSmoothMs = 64.9f;
    c.noise.snrDb = 23.46f;
    c.noise.status.state = AnalysisStatus::ready;
    c.click.status.found = 7;
    c.click.suggestedSensitivity = 0.556f;
    c.click.status.state = AnalysisStatus::ready;
    c.tick();
    EXPECT_EQ (c.card->debreathAutoChip.getButtonText(), "AUTO");
    EXPECT_EQ (c.card->debreathAutoChip.getTooltip(), "De-Breath Auto - analyze the track, build a breath map, and set restrained reduction.");
    EXPECT_EQ (c.card->denoiseAutoChip.getButtonText(), "31% SET");
    // SNR keeps one decimal (23.46 to 23.5), while percentages and milliseconds are cut: 0.587
    // becomes 58% and 64.9 becomes 64ms.
    EXPECT_EQ (c.card->denoiseAutoChip.getTooltip(), "SNR=23.5dB. Amount=31%, Presence=58%, Smooth=64ms. Click to reset.");
    EXPECT_EQ (c.noiseCalls.lastValues, (std::vector<float> { 0.318f, 0.587f, 64.9f }));
    EXPECT_EQ (c.card->clickAutoChip.getButtonText(), "7 FOUND");
    // Sensitivity 0.556 shows as 55%.
    EXPECT_EQ (c.card->clickAutoChip.getTooltip(), "7 click regions detected. Auto-set sensitivity=55%. Click to reset.");

    c.breath.status.found = 12;
    c.breath.status.state = AnalysisStatus::ready;
    c.tick();
    EXPECT_EQ (c.card->debreathAutoChip.getButtonText(), "12 FOUND");
}

TEST (CleanAutoFlow, MasterAutoRequestsNeverWaitForPlay)
{
    FlowCard c;
    // Nothing saved, nothing captured: no start and no PLAY prompt.
    EXPECT_FALSE (c.card->requestNoiseAnalysis());
    c.settle();
    EXPECT_FALSE (c.card->noiseFlow.waitingForPlay);
    EXPECT_EQ (c.noiseCalls.capture, 0);
    EXPECT_EQ (c.card->denoiseAutoChip.getButtonText(), "AUTO");

    // With a second of capture the live capture is analysed.
    FlowCard::captureSeconds (c.noise.capture, 1.0);
    EXPECT_TRUE (c.card->requestNoiseAnalysis());
    c.settle();
    EXPECT_EQ (c.noiseCalls.capture, 1);
    EXPECT_EQ (c.card->denoiseAutoChip.getButtonText(), "READING...");

    // A tool without a status record reports false.
    c.card->clickStatus = nullptr;
    EXPECT_FALSE (c.card->requestClickAnalysis());
    c.noise.status.state = AnalysisStatus::running;
    EXPECT_TRUE (c.card->isAnyOfflineAnalysisRunning());
}

TEST (CleanAutoFlow, TheCardCanGoWhileALookupIsUnderway)
{
    auto c = std::make_unique<FlowCard>();
    saveProject (c->home);
    c->card->onDeroomAuto();
    // Destroys the card while its lookup is pending; 50 pumped messages then give any late answer
    // the chance to arrive.
    c->card.reset(); // the answer must not reach the card
    guitest::pumpMessages (50);
    EXPECT_TRUE (c->roomCalls.media.empty());
}

TEST (CleanAutoFlow, ThePlayPromptIsDrawnOnTheChip)
{
    FlowCard c;
    c.fixture.setParameter ("cleanModeView", 1.0f);
    // Shows the Clean card's tool dropdown on item 2, the view with the De-Room chip.
    c.card->toolDropdown.setSelectedId (2, juce::sendNotificationSync);
    c.card->onDeroomAuto();
    c.settle();
    ASSERT_EQ (c.card->deroomAutoChip.getButtonText(), playText);

    const auto image = guitest::snapshot (*c.card, 2.0f);
    guitest::saveSnapshot (image, "clean-play-prompt");
    // The snapshot is drawn at scale 2, so the chip's bounds are doubled to image pixels.
    const auto chip = c.card->deroomAutoChip.getBounds() * 2;
    EXPECT_GE (chip.getWidth(), 2 * measureChipWidth (playText) - 2) << "the chip row is laid out for the prompt's width";

    // The badge face has no play sign: the chip fills a triangle in its place,
    // solid ink where a missing-glyph box would be hollow.
    const auto font = makeBadgeFont();
    const float side = font.getAscent() * 0.72f;
    // In logical pixels, the gap that centres the triangle plus " PLAY" within the chip.
    const float left = (chip.getWidth() / 2.0f - side - font.getStringWidthFloat (" PLAY")) * 0.5f;
    // A point 0.3 of the triangle's side in from its left edge, scaled to image pixels, at the
    // chip's vertical centre.
    const juce::Point<int> inside (chip.getX() + juce::roundToInt (2.0f * (left + side * 0.3f)), chip.getCentreY());
    // The chip face colour, averaged over the rightmost 6 px strip with 10 px trimmed top and
    // bottom.
    const auto face = guitest::measureRegion (image, chip.withTrimmedLeft (chip.getWidth() - 6).reduced (0, 10)).mean;
    // More than 80 % of the 3 x 3 pixels around that point must differ from the face colour by the
    // 60 threshold.
    EXPECT_GT (guitest::fractionAway (image, juce::Rectangle<int> (3, 3).withCentre (inside), face, 60), 0.8);
}
} // namespace cleanautoflowtest
