/*
 * Calls the editor's timerCallback by hand and checks what each tick copies from the processor
 * into the scope, the header and the Output and Tape sections: parameter values, telemetry, the
 * scope FIFOs and the sample rate. TimerFixture switches the boot screen off before the GuiFixture
 * and the editor are built, and parameters are written through it between ticks. Some checks need
 * two ticks, because a tick can take telemetry, such as the click count, that the next tick no
 * longer sees.
 */
#include "gui/editor/KestrelDuneAudioProcessorEditor.h"
#include "gui/support/GuiTestSupport.h"

#include <gtest/gtest.h>

namespace editortimertest
{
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
    // Expected scope view: 0 with Clean off, and otherwise the tool plus one in every case below.
    int view;
    // Expected post-only notice; the cases set it for LIVE mode with source IN on tool 2 or tool
    // 4, but not for tool 2 on OUT.
    bool postOnly;
};

// Lets googletest print a case by its name in failure messages.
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
    // Seeded click count: the last check shows that it is read and cleared only when Clean is on.
    f.fixture.processor.getTelemetry().clickRepairCount = 3;

    f.editor->timerCallback();
    f.editor->timerCallback();

    const auto& t = f.scope().getTelemetry();
    EXPECT_EQ (t.view, c.view);
    EXPECT_EQ (t.cleanOn, c.cleanOn);
    EXPECT_EQ (t.postOnlyNotice, c.postOnly);
    EXPECT_FLOAT_EQ (t.gateThresholdDb, c.cleanOn ? -70.0f : -80.0f);
    EXPECT_EQ (t.clickEvents, 0) << "clicks are taken once, by the first tick; the second pushes a fresh record";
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
    // The checks rely on this reference staying valid across ticks: the later checks read the same
    // analyzer after it has been reconfigured.
    const auto& analyzer = f.scope().getAnalyzer();
    EXPECT_FALSE (analyzer.isLiveMode());
    EXPECT_EQ (analyzer.getFftSize(), 4096);
    EXPECT_EQ (analyzer.getNumBins(), 2048);
    EXPECT_FALSE (header.isLive);
    EXPECT_EQ (header.getScreenLine2(), "OS 2X");

    // Back to LIVE while oversampling still holds 1: the FFT halves to 2048 and the header reads
    // OS OFF all the same.
    f.set ("mode", 0.0f);
    f.editor->timerCallback();
    EXPECT_TRUE (analyzer.isLiveMode());
    EXPECT_EQ (analyzer.getFftSize(), 2048);
    EXPECT_EQ (analyzer.getNumBins(), 1024);
    EXPECT_TRUE (header.isLive);
    EXPECT_TRUE (header.getModeRocker().leftActive);
    EXPECT_EQ (header.getScreenLine1(), "LOW LATENCY");
    EXPECT_EQ (header.getScreenLine2(), "OS OFF");

    f.set ("mode", 1.0f);
    f.set ("oversampling", 0.0f);
    f.set ("inputMono", 1.0f);
    f.editor->timerCallback();
    EXPECT_EQ (analyzer.getFftSize(), 4096);
    EXPECT_EQ (header.getScreenLine2(), "OS OFF");
    EXPECT_TRUE (header.isMono);
}

TEST (EditorTimer, TheScopeReadsTheProcessorsFifosAndFollowsItsRateEveryTick)
{
    TimerFixture f;
    auto& processor = f.fixture.processor;
    const auto& fifos = f.scope().getAnalyzer().getFifos();
    EXPECT_EQ (fifos.input, &processor.getScopeFifoIn());
    EXPECT_EQ (fifos.output, &processor.getScopeFifoOut());
    EXPECT_EQ (fifos.micPreInput, &processor.getMicPreFifoBefore());
    EXPECT_EQ (fifos.micPreOutput, &processor.getMicPreFifoAfter());

    processor.setRateAndBufferSizeDetails (96000.0, 256); // a host changes the rate after the editor opened
    f.set ("mode", 1.0f);
    f.set ("oversampling", 1.0f);
    // The tick, not the editor's construction, picks up the new rate.
    f.editor->timerCallback();
    EXPECT_EQ (f.scope().getSampleRate(), 96000.0);
    EXPECT_EQ (f.scope().getMicPreSampleRate(), 192000.0) << "POST at 2X feeds the Mic Pre FIFOs at twice the rate";

    f.set ("mode", 0.0f);
    f.editor->timerCallback();
    EXPECT_EQ (f.scope().getMicPreSampleRate(), 96000.0);
}

TEST (EditorTimer, MicPreStateReachesTheScopeEveryTick)
{
    TimerFixture f;
    f.set ("micPreOn", 1.0f);
    f.set ("micPreDrive", 0.4f);
    f.set ("micPreMix", 0.7f);
    f.set ("micPreMode", 2.0f);
    f.set ("micPreType", 2.0f);
    // One tick copies the Mic Pre parameters both into the scope's own fields and into micPreView.
    f.editor->timerCallback();

    const auto& scope = f.scope();
    EXPECT_TRUE (scope.micPreOn);
    EXPECT_NEAR (scope.micPreDrive, 0.4f, 1.0e-4f);
    EXPECT_TRUE (scope.micPreView.on);
    EXPECT_EQ (scope.micPreView.mode, 2);
    EXPECT_NEAR (scope.micPreView.drive, 0.4f, 1.0e-4f);
    EXPECT_NEAR (scope.micPreView.mix, 0.7f, 1.0e-4f);
    EXPECT_EQ (scope.micPreView.type, 2);

    f.set ("micPreOn", 0.0f);
    f.editor->timerCallback();
    EXPECT_FALSE (scope.micPreOn);
    EXPECT_FALSE (scope.micPreView.on);
}

TEST (EditorTimer, TrimLampLightsAboveTheThresholdUnlessOutputAutoRuns)
{
    TimerFixture f;
    auto& output = f.editor->getOutputSection();

    // The lamp lights once the trim leaves unity by more than about 0.012 in either direction:
    // 1.012 stays dark, 1.0121 and 0.9879 light up, and 1.0 goes dark again.
    for (const auto& [trim, lit] : { std::pair { 1.012f, false }, std::pair { 1.0121f, true }, std::pair { 0.9879f, true }, std::pair { 1.0f, false } })
    {
        f.fixture.processor.setOutputAutoTrim (trim);
        f.editor->timerCallback();
        EXPECT_EQ (output.trimActive, lit) << trim;
        EXPECT_EQ (output.autoChip.getToggleState(), lit) << trim;
    }

    // With Output AUTO running, the chip keeps the dark state left by the last trim of 1.0, even
    // though trimActive now reads true.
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

    // A click on the lit chip resets the processor's trim to 1; the chip's toggle only follows on
    // the next tick, which reads the trim again.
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
    // Up to 20 ticks of 250 ms each, 5 s in all, for as long as the listen runs.
    for (int i = 0; i < 20 && tape.listening; ++i)
    {
        clock.advanceMs (250.0);
        f.editor->timerCallback();
    }
    EXPECT_EQ (tape.stats.countedFrames, 0) << "silence holds no voice";
    // Another 6 s puts the clock at about 11 s, past the 10 s listen, so one more tick ends it
    // with a single failed result.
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

    // Only outputOn and limiterOn together make the limiter active; the reduction is copied into
    // limiterView as a positive 6 dB in all three cases, and only its on flag follows.
    for (const auto& [outputOn, limiterOn, active] : { std::tuple { 1.0f, 1.0f, true }, std::tuple { 1.0f, 0.0f, false }, std::tuple { 0.0f, 1.0f, false } })
    {
        f.set ("outputOn", outputOn);
        f.set ("limiterOn", limiterOn);
        f.editor->timerCallback();
        EXPECT_FLOAT_EQ (output.getGainReduction(), active ? 6.0f : 0.0f);
        EXPECT_FLOAT_EQ (output.well.target, active ? 0.25f : 0.0f);
        EXPECT_EQ (output.well.active, active);
        EXPECT_EQ (f.scope().limiterView.on, active);
        EXPECT_FLOAT_EQ (f.scope().limiterView.reductionDb, 6.0f);
    }
}

// Expected thresholds and peak knee for each dynStyle, with peak and level both at 0.5.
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
    // Going by the expected values, meters 0 to 3 feed peak reduction, level reduction, input
    // level and total reduction: -30 is capped at 24 dB, 3 passes as it is, 12 is clamped to 0 and
    // NaN reads 0.
    auto& meters = f.fixture.processor.getTelemetry().dynamicsMeters;
    meters[0] = -30.0f;
    meters[1] = 3.0f;
    meters[2] = 12.0f;
    meters[3] = std::numeric_limits<float>::quiet_NaN();

    // Against style 0, style 1 lowers the peak threshold by 0.5 dB, and style 2 narrows the peak
    // knee to 1.275 dB and raises the level threshold by 1 dB.
    for (const auto& c : { DynamicsCase { 0, -17.5f, 2.125f, -23.0f }, DynamicsCase { 1, -18.0f, 2.125f, -23.0f }, DynamicsCase { 2, -17.5f, 1.275f, -22.0f } })
    {
        f.set ("dynStyle", (float) c.style);
        f.editor->timerCallback();
        const auto& view = f.scope().dynamicsView;
        EXPECT_EQ (view.style, c.style);
        EXPECT_FLOAT_EQ (view.peakThresholdDb, c.peakThreshold) << c.style;
        EXPECT_FLOAT_EQ (view.peakKneeDb, c.peakKnee) << c.style;
        EXPECT_FLOAT_EQ (view.levelThresholdDb, c.levelThreshold) << c.style;
        EXPECT_FLOAT_EQ (view.levelKneeDb, 12.0f);
    }

    const auto& scope = f.scope();
    const auto& view = scope.dynamicsView;
    EXPECT_TRUE (view.active);
    EXPECT_FLOAT_EQ (view.peakReductionDb, 24.0f) << "magnitude clamped to 24 dB";
    EXPECT_FLOAT_EQ (view.levelReductionDb, 3.0f);
    EXPECT_FLOAT_EQ (view.totalReductionDb, 0.0f) << "a meter that is not finite reads 0";
    EXPECT_FLOAT_EQ (view.inputLevelDb, 0.0f) << "signal clamped to -100..0 dB";

    // The copies the scope's own timer eases carry the same values.
    EXPECT_TRUE (scope.dynamicsOn);
    EXPECT_FLOAT_EQ (scope.peakReductionDb, 24.0f);
    EXPECT_FLOAT_EQ (scope.levelReductionDb, 3.0f);
    EXPECT_FLOAT_EQ (scope.thirdReductionDb, 0.0f);
    EXPECT_FLOAT_EQ (scope.inputLevelDb, 0.0f);

    // With peak and level both at 0, the view goes inactive and the input level falls to its -100
    // dB floor.
    f.set ("peak", 0.0f);
    f.set ("level", 0.0f);
    f.editor->timerCallback();
    EXPECT_FALSE (scope.dynamicsView.active);
    EXPECT_FALSE (scope.dynamicsOn);
    EXPECT_FLOAT_EQ (scope.dynamicsView.inputLevelDb, -100.0f);
    EXPECT_FLOAT_EQ (scope.inputLevelDb, -100.0f);
}

TEST (EditorTimer, WithNoProcessorDataTheReadoutsStayEmpty)
{
    TimerFixture f;
    // Three ticks with no telemetry set and no audio processed.
    for (int i = 0; i < 3; ++i)
        f.editor->timerCallback();

    const auto& scope = f.scope();
    EXPECT_FLOAT_EQ (scope.limiterView.reductionDb, 0.0f);
    EXPECT_FLOAT_EQ (scope.dynamicsView.peakReductionDb, 0.0f);
    EXPECT_FLOAT_EQ (scope.deesserView.reductionDb, 0.0f);
    EXPECT_FLOAT_EQ (f.editor->getOutputSection().getGainReduction(), 0.0f);
    EXPECT_EQ (scope.getTelemetry().clickEvents, 0);
    EXPECT_FALSE (f.editor->getCatBubble()->isVisible()) << "the breath model is there: no status comment";
}
} // namespace
} // namespace editortimertest
