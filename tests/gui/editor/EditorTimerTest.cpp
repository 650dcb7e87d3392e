#include "gui/editor/KestrelDuneAudioProcessorEditor.h"
#include "gui/support/GuiTestSupport.h"

#include <gtest/gtest.h>

namespace
{
using Editor = KestrelDuneAudioProcessorEditor;

struct TimerFixture
{
    guitest::ScopedEnvironmentVariable noWelcome { "KD_SCREEN_BOOT", juce::String ("0") };
    guitest::GuiFixture fixture;
    std::unique_ptr<Editor> editor { dynamic_cast<Editor*> (fixture.processor.createEditor()) };

    editorpanels::ScopePanel& scope() { return editor->getScopePanel(); }
    void set (const char* id, float plain) { fixture.setParameter (id, plain); }
};

struct CleanViewCase
{
    const char* name;
    bool cleanOn;
    int mode;   // 0 LIVE, 1 POST
    int tool;   // 0 GATE .. 4 DEBREATH
    int source; // 0 IN, 1 OUT
    int view;
    bool postOnly;
};

void PrintTo (const CleanViewCase& c, std::ostream* os) { *os << c.name; }

class EditorTimerCleanView : public testing::TestWithParam<CleanViewCase> {};

TEST_P (EditorTimerCleanView, EveryTickHandsTheScopeTheCleanRecord)
{
    const auto& c = GetParam();
    TimerFixture f;
    f.set ("cleanOn", c.cleanOn ? 1.0f : 0.0f);
    f.set ("mode", (float) c.mode);
    f.set ("cleanModeView", (float) c.tool);
    f.scope().setAnalyzerSource (c.source);
    f.fixture.processor.getTelemetry().clickRepairCount = 3;

    const auto before = f.scope().telemetryCount;
    f.editor->timerCallback();
    f.editor->timerCallback();

    const auto& t = f.scope().lastTelemetry;
    EXPECT_EQ (f.scope().telemetryCount, before + 2) << "a record every tick";
    EXPECT_EQ (t.view, c.view);
    EXPECT_EQ (t.cleanOn, c.cleanOn);
    EXPECT_EQ (t.postOnlyNotice, c.postOnly);
    EXPECT_FLOAT_EQ (t.gateThresholdDb, c.cleanOn ? -70.0f : -80.0f);
    EXPECT_EQ (t.clickEvents, 0) << "clicks are taken once, by the first tick";
    EXPECT_EQ (f.fixture.processor.getTelemetry().clickRepairCount.load(), c.cleanOn ? 0 : 3) << "with Clean off the counter is not read";
}

INSTANTIATE_TEST_SUITE_P (
    Cases, EditorTimerCleanView,
    testing::Values (CleanViewCase { "cleanOffIsViewZero", false, 1, 2, 0, 0, false },
                     CleanViewCase { "postShowsTheTool", true, 1, 2, 0, 3, false },
                     CleanViewCase { "liveGate", true, 0, 0, 0, 1, false },
                     CleanViewCase { "liveDenoiseOnInputIsPostOnly", true, 0, 2, 0, 3, true },
                     CleanViewCase { "liveDenoiseOnOutput", true, 0, 2, 1, 3, false },
                     CleanViewCase { "liveDebreath", true, 0, 4, 0, 5, true }),
    [] (const testing::TestParamInfo<CleanViewCase>& p) { return std::string (p.param.name); });

TEST (EditorTimer, ProcessingModeSetsTheScopeAnalysisSizeAndTheHeader)
{
    TimerFixture f;
    auto& header = *f.editor->getHeaderBar();

    f.set ("mode", 1.0f);
    f.set ("oversampling", 1.0f);
    f.editor->timerCallback();
    EXPECT_EQ (f.scope().fftSize, 4096);
    EXPECT_EQ (f.scope().numBins, 2048);
    EXPECT_FALSE (header.isLive);
    EXPECT_EQ (header.getScreenLine2(), "OS 2X");

    f.scope().bufferedSamples = 3000;
    f.set ("mode", 0.0f);
    f.editor->timerCallback();
    EXPECT_EQ (f.scope().fftOrder, 11);
    EXPECT_EQ (f.scope().fftSize, 2048);
    EXPECT_EQ (f.scope().numBins, 1024);
    EXPECT_EQ (f.scope().bufferedSamples, 0) << "buffered samples cut and the frame state cleared";
    EXPECT_TRUE (header.isLive);
    EXPECT_TRUE (header.getModeRocker().leftActive);
    EXPECT_EQ (header.getScreenLine1(), "LOW LATENCY");
    EXPECT_EQ (header.getScreenLine2(), "OS OFF");

    f.scope().bufferedSamples = 500;
    f.editor->timerCallback();
    EXPECT_EQ (f.scope().bufferedSamples, 500) << "the size changes once per switch";

    f.set ("mode", 1.0f);
    f.set ("oversampling", 0.0f);
    f.set ("inputMono", 1.0f);
    f.editor->timerCallback();
    EXPECT_EQ (f.scope().fftSize, 4096);
    EXPECT_EQ (header.getScreenLine2(), "OS OFF");
    EXPECT_TRUE (header.isMono);
}

TEST (EditorTimer, TrimLampLightsAboveTheThresholdUnlessOutputAutoRuns)
{
    TimerFixture f;
    auto& output = f.editor->getOutputSection();

    for (const auto& [trim, lit] : { std::pair { 1.012f, false }, std::pair { 1.0121f, true }, std::pair { 0.9879f, true }, std::pair { 1.0f, false } })
    {
        f.fixture.processor.setOutputAutoTrim (trim);
        f.editor->timerCallback();
        EXPECT_EQ (output.trimActive, lit) << trim;
        EXPECT_EQ (output.autoChip.getToggleState(), lit) << trim;
    }

    output.autoLevelOn = true;
    f.fixture.processor.setOutputAutoTrim (2.0f);
    f.editor->timerCallback();
    EXPECT_TRUE (output.trimActive);
    EXPECT_FALSE (output.autoChip.getToggleState()) << "the lamp is left alone while Output AUTO runs";
}

TEST (EditorTimer, ClickingTheLitTrimLampClearsTheMeasuredTrim)
{
    TimerFixture f;
    auto& output = f.editor->getOutputSection();
    f.fixture.processor.setOutputAutoTrim (2.0f);
    f.editor->timerCallback();
    ASSERT_TRUE (output.autoChip.getToggleState());

    output.autoChip.triggerClick();
    guitest::pumpMessages();
    EXPECT_FLOAT_EQ (f.fixture.processor.getOutputAutoTrim(), 1.0f);
    EXPECT_LT (f.fixture.parameters().getRawParameterValue ("outputAutoLevel")->load(), 0.5f) << "no new measurement";
    f.editor->timerCallback();
    EXPECT_FALSE (output.autoChip.getToggleState()) << "dark on the next tick";
}

TEST (EditorTimer, TicksFeedTheTapeListenUntilItEnds)
{
    guitest::ManualClock clock;
    TimerFixture f;
    auto& tape = f.editor->getTapeSection();
    std::vector<bool> finished;
    tape.onAutoFinished = [&] (bool ok) { finished.push_back (ok); };

    tape.startTapeAuto();
    for (int i = 0; i < 20 && tape.listening; ++i)
    {
        clock.advanceMs (250.0);
        f.editor->timerCallback();
    }
    EXPECT_EQ (tape.stats.heldTicks, 0) << "silence holds no voice";
    clock.advanceMs (6000.0);
    f.editor->timerCallback();
    EXPECT_FALSE (tape.listening) << "10 s of listening end it";
    EXPECT_EQ (finished, std::vector<bool> { false });
}

TEST (EditorTimer, LimiterReductionReachesTheWellAndTheScopeOnlyWhileActive)
{
    TimerFixture f;
    auto& output = f.editor->getOutputSection();
    f.fixture.processor.getTelemetry().limiterGainReductionDb = -6.0f;

    for (const auto& [outputOn, limiterOn, active] : { std::tuple { 1.0f, 1.0f, true }, std::tuple { 1.0f, 0.0f, false }, std::tuple { 0.0f, 1.0f, false } })
    {
        f.set ("outputOn", outputOn);
        f.set ("limiterOn", limiterOn);
        f.editor->timerCallback();
        EXPECT_FLOAT_EQ (output.getGainReduction(), active ? 6.0f : 0.0f);
        EXPECT_FLOAT_EQ (output.well.target, active ? 0.25f : 0.0f);
        EXPECT_EQ (output.well.active, active);
        EXPECT_EQ (f.scope().limiterView.active, active);
    }
}

struct DynamicsCase
{
    int style;
    float peakThreshold, peakKnee, levelThreshold;
};

TEST (EditorTimer, DynamicsViewFollowsTheStyleTable)
{
    TimerFixture f;
    f.set ("dynamicsOn", 1.0f);
    f.set ("peak", 0.5f);
    f.set ("level", 0.5f);
    auto& meters = f.fixture.processor.getTelemetry().dynamicsMeters;
    meters[0] = -30.0f;
    meters[1] = 3.0f;
    meters[2] = 12.0f;
    meters[3] = std::numeric_limits<float>::quiet_NaN();

    for (const auto& c : { DynamicsCase { 0, -17.5f, 2.125f, -23.0f }, DynamicsCase { 1, -18.0f, 2.125f, -23.0f }, DynamicsCase { 2, -17.5f, 1.275f, -22.0f } })
    {
        f.set ("dynStyle", (float) c.style);
        f.editor->timerCallback();
        const auto& view = f.scope().dynamicsView;
        EXPECT_EQ (view.style, c.style);
        EXPECT_FLOAT_EQ (view.peakThreshold, c.peakThreshold) << c.style;
        EXPECT_FLOAT_EQ (view.peakKnee, c.peakKnee) << c.style;
        EXPECT_FLOAT_EQ (view.levelThreshold, c.levelThreshold) << c.style;
        EXPECT_FLOAT_EQ (view.levelKnee, 12.0f);
    }

    const auto& current = f.scope().dynamicsMeters;
    EXPECT_TRUE (current.active);
    EXPECT_FLOAT_EQ (current.peakGr, 24.0f) << "magnitude clamped to 24 dB";
    EXPECT_FLOAT_EQ (current.levelGr, 3.0f);
    EXPECT_FLOAT_EQ (current.totalGr, 0.0f) << "a meter that is not finite reads 0";
    EXPECT_FLOAT_EQ (current.signal, 0.0f) << "signal clamped to -100..0 dB";

    f.set ("peak", 0.0f);
    f.set ("level", 0.0f);
    f.editor->timerCallback();
    EXPECT_FALSE (f.scope().dynamicsMeters.active);
    EXPECT_FLOAT_EQ (f.scope().dynamicsMeters.signal, -100.0f);
}

TEST (EditorTimer, WithNoProcessorDataTheReadoutsStayEmpty)
{
    TimerFixture f;
    for (int i = 0; i < 3; ++i)
        f.editor->timerCallback();

    const auto& scope = f.scope();
    EXPECT_FLOAT_EQ (scope.limiterView.gainReductionDb, 0.0f);
    EXPECT_FLOAT_EQ (scope.dynamicsMeters.peakGr, 0.0f);
    EXPECT_FLOAT_EQ (scope.deEsserView.meter1, 0.0f);
    EXPECT_FLOAT_EQ (f.editor->getOutputSection().getGainReduction(), 0.0f);
    EXPECT_EQ (scope.lastTelemetry.clickEvents, 0);
    EXPECT_FALSE (f.editor->getCatBubble()->isVisible()) << "the breath model is there: no status comment";
}
} // namespace
