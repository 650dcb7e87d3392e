// The editor's 33 ms heartbeat: the one place that polls the processor and
// feeds the panels, in a fixed order.

#include "gui/editor/KestrelDuneAudioProcessorEditor.h"

#include "gui/foundation/GuiClock.h"
#include "gui/scope/ScopeProcessorLink.h"
#include "processor/KestrelDuneAudioProcessor.h"
#include "processor/ParameterIds.h"
#include "processor/ParameterPointers.h"

#include <cmath>

namespace
{
// checkScaleEvery refits at most once a second; since the test is "<=", a check exactly 1000 ms
// after the last still skips.
constexpr double scaleCheckIntervalMs = 1000.0;
// How long the breath-model status bubble stays up: 12 seconds.
constexpr int modelStatusMs = 12000;
// Caps every shown reduction and is the full scale of the limiter well, so 12 dB reads as 0.5.
constexpr float maxShownReductionDb = 24.0f;
constexpr float trimLampThreshold = 0.012f;

// NaN and infinities become 0 so they never reach the views; finite values pass unchanged.
float finiteOrZero (float v) { return std::isfinite (v) ? v : 0.0f; }
} // namespace

// The tick reads parameters through the processor's table of value pointers
// (readValue and readBool) rather than by ID (each read a search of the
// tree's IDs by name); an ID is looked up only for the editor's own view
// settings, which the table does not hold.
int KestrelDuneAudioProcessorEditor::readChoice (const char* id, int fallback) const
{
    // An ID missing from the tree gives null and the fallback; otherwise the stored value is
    // rounded, so 2.6 becomes 3.
    const auto* value = processorRef.getParameters().getRawParameterValue (id);
    return value != nullptr ? juce::roundToInt (value->load()) : fallback;
}

void KestrelDuneAudioProcessorEditor::timerCallback()
{
    showModelStatusOnce();
    // One timestamp per tick, shared by the level feed, Master AUTO, the scale check and the
    // de-esser.
    const auto now = GuiClock::nowMs();

    // The input level every AUTO listen is fed; the peak maximum is taken
    // each tick so a listen that starts later sees only fresh peaks.
    auto& meter = processorRef.getLevelMeter();
    // The feed is filled before any step that reads it, so Master AUTO, tape and dynamics listens
    // all see the same sample, stamped in seconds (12500 ms becomes 12.5 s).
    inputLevelFeed = { finiteOrZero (meter.getInputSmoothedRms()), finiteOrZero (meter.takeInputPeakMaximum()), now / 1000.0 };

    tickMasterAuto (now);
    checkScaleEvery (now);
    updateTooltipWindow();
    checkClipComment();
    updateSampleRate();
    feedMicPreViews();
    feedCleanTelemetry();
    syncCleanToolLocks();
    feedDynamicsView();
    feedLimiterAndTrim();
    // Runs after the dynamics and limiter views are set, so a plot repaint shows this tick's
    // values.
    repaintScopeScreen();
    feedEqCurve();
    // Tape gets the feed on every tick; the dynamics card gets it only while it listens.
    tapeSection.feedTapeAuto (inputLevelFeed.level, inputLevelFeed.peak, inputLevelFeed.timeSec);
    feedDeEsser (now);
    feedDynamicsAuto();
    mirrorProcessingMode();
    repaintChangedPowerStates();
    tickAutoAnalyses();
}

void KestrelDuneAudioProcessorEditor::showModelStatusOnce()
{
    // Nothing happens while the model is available. The flag is set before the bubble shows, so it
    // appears at most once per editor.
    if (modelStatusShown || processorRef.isBreathModelAvailable())
        return;

    modelStatusShown = true;
    showCatComment (processorRef.getBreathModelStatusText(), modelStatusMs);
}

void KestrelDuneAudioProcessorEditor::checkScaleEvery (double nowMs)
{
    if (nowMs - lastScaleCheckMs <= scaleCheckIntervalMs)
        return;

    lastScaleCheckMs = nowMs;
    // Unforced, so the scale changes only if the fit or the applied scale moved by more than
    // 0.005.
    updateAutoScale (false);
}

void KestrelDuneAudioProcessorEditor::updateSampleRate()
{
    const auto rate = processorRef.getSampleRate();
    // A rate of zero or less, such as before the processor is prepared, keeps the last cached
    // rate.
    if (rate > 0.0)
        cachedSampleRate = rate;

    // The scope follows the current rate and the LIVE/POST transform size.
    syncScopeWithProcessor (scopePanel, processorRef);
}

void KestrelDuneAudioProcessorEditor::feedMicPreViews()
{
    const auto& parameters = processorRef.getParameterPointers();
    const auto on = readBool (parameters.micPreOn);
    const auto drive = readValue (parameters.micPreDrive);
    scopePanel.micPreOn = on;
    scopePanel.micPreDrive = drive;
    // Mode and type are stored as indices and rounded, so 1.0 becomes 1.
    scopePanel.micPreView = { on, juce::roundToInt (readValue (parameters.micPreMode)), drive, readValue (parameters.micPreMix),
                              juce::roundToInt (readValue (parameters.micPreType)) };
}

void KestrelDuneAudioProcessorEditor::feedCleanTelemetry()
{
    const auto& parameters = processorRef.getParameterPointers();
    // Default-constructed; with Clean off it is pushed unchanged, so the scope gets the defaults.
    editorpanels::ScopeTelemetry record;

    if (readBool (parameters.cleanOn))
    {
        auto tool = readChoice (parameterIdTable::cleanModeView, 0);
        // Tools 0..4 map to views 1..5; anything else, including the fallback 0 mapped from a
        // missing ID, shows view 1. For example, 7 or −1 shows view 1.
        const auto toolView = tool >= 0 && tool <= 4 ? tool + 1 : 1;
        const auto live = juce::roundToInt (readValue (parameters.mode)) == 0;

        record.cleanOn = true;
        record.view = live && toolView == 1 ? 1 : toolView;
        // The notice is set only in LIVE, for a tool view other than 1, while the analyzer source
        // is 0.
        record.postOnlyNotice = live && toolView != 1 && scopePanel.getAnalyzerSource() == 0;
        record.gateThresholdDb = gateThresholdDisplayDb;

        auto& t = processorRef.getTelemetry();
        record.gateGainDb = t.gateReductionDb.load();
        record.gateGain = t.gateGain.load();
        record.denoiseReduction = t.denoiseReductionDb.load();
        record.deroomReduction = t.deroomReductionDb.load();
        record.debreathDepth = t.debreathReductionDb.load();
        record.debreathFromMap = t.debreathMapActive.load();
        record.debreathPosition = t.debreathPosition.load();
        record.breathN = t.breathRegionCount.load();
        record.breathFirstStart = t.breathFirstRegionStart.load();
        record.breathLastEnd = t.breathLastRegionEnd.load();
        record.debreathPeak = t.debreathPeakWeight.load();
        record.breathSt = t.breathSelfTest.load();
        record.cleanActivity = t.cleanActivity.load();
        record.clickRate = t.clickActivity.load();
        // Each repair is counted once, as a count since the last tick. While Clean is off the
        // counter is not read, so repairs accumulate until it is on again.
        record.clickEvents = t.clickRepairCount.exchange (0);
    }

    scopePanel.pushTelemetry (record);
}

void KestrelDuneAudioProcessorEditor::feedDynamicsView()
{
    const auto& parameters = processorRef.getParameterPointers();
    auto& meters = processorRef.getTelemetry().dynamicsMeters;
    const auto dynamicsOn = readBool (parameters.dynamicsOn);
    const auto peak = readValue (parameters.peak);
    const auto level = readValue (parameters.level);
    // A knob at 0.001 or below counts as off even with dynamics on.
    const auto peakOn = dynamicsOn && peak > 0.001f;
    const auto levelOn = dynamicsOn && level > 0.001f;
    const auto eitherOn = peakOn || levelOn;
    // The magnitude is clamped to 0..24 dB: −30 shows 24 and NaN shows 0.
    const auto shown = [] (float v) { return juce::jlimit (0.0f, maxShownReductionDb, std::abs (finiteOrZero (v))); };

    auto& view = scopePanel.dynamicsView;
    view.active = dynamicsOn && eitherOn;
    view.peakReductionDb = peakOn ? shown (meters[0].load()) : 0.0f;
    view.levelReductionDb = levelOn ? shown (meters[1].load()) : 0.0f;
    // Meters are indexed as follows: 0 peak reduction, 1 level reduction, 2 input level, 3 total
    // reduction.
    view.totalReductionDb = eitherOn ? shown (meters[3].load()) : 0.0f;
    // The input level is held to −100..0 dB, and reads −100 when both stages are off.
    view.inputLevelDb = eitherOn ? juce::jlimit (-100.0f, 0.0f, finiteOrZero (meters[2].load())) : -100.0f;
    view.style = readInt (parameters.dynStyle);
    view.peak = peak;
    view.level = level;
    view.mix = readValue (parameters.dynMix);
    view.peakRatio = readValue (parameters.peakRatio);
    view.levelRatio = readValue (parameters.levelRatio);
    // Level 0 gives a 15 dB knee and level 1 gives 9 dB.
    view.levelKneeDb = (1.0f - level) * 6.0f + 9.0f;

    switch (view.style)
    {
        // Thresholds by style: peak 0.5 gives −17.5 dB in style 0, −17.5 in style 2 and −18
        // otherwise; level 1 gives −28, −30 and −30.
        case 0:  view.peakThresholdDb = -13.0f - 9.0f * peak;  view.levelThresholdDb = -18.0f - 10.0f * level; break;
        case 2:  view.peakThresholdDb = -10.0f - 15.0f * peak; view.levelThresholdDb = -14.0f - 16.0f * level; break;
        default: view.peakThresholdDb = -12.0f - 12.0f * peak; view.levelThresholdDb = -16.0f - 14.0f * level; break;
    }
    // Style 2 runs from 1.8 dB (peak 0) to 0.75 dB (peak 1); the others run from 3.0 to 1.25 dB.
    view.peakKneeDb = view.style == 2 ? 0.75f + 1.05f * (1.0f - peak) : 1.25f + 1.75f * (1.0f - peak);

    // The copies the scope's timer eases.
    scopePanel.dynamicsOn = view.active;
    scopePanel.peakReductionDb = view.peakReductionDb;
    scopePanel.levelReductionDb = view.levelReductionDb;
    scopePanel.thirdReductionDb = view.totalReductionDb;
    scopePanel.inputLevelDb = view.inputLevelDb;
}

void KestrelDuneAudioProcessorEditor::feedLimiterAndTrim()
{
    const auto& parameters = processorRef.getParameterPointers();
    // Both the output and limiter switches must be on.
    const auto limiterActive = readBool (parameters.outputOn) && readBool (parameters.limiterOn);
    // The magnitude makes either sign read the same; NaN passes through and is zeroed below.
    const auto gr = std::abs (processorRef.getTelemetry().limiterGainReductionDb.load());

    outputSection.setGainReduction (limiterActive ? finiteOrZero (gr) : 0.0f);
    // The well shows reduction over 24 dB, clamped: 12 dB gives 0.5, 30 dB gives 1, and NaN gives
    // 0.
    outputSection.setWell (limiterActive && std::isfinite (gr) ? juce::jlimit (0.0f, 1.0f, gr / maxShownReductionDb) : 0.0f,
                           limiterActive);

    const auto trimActive = std::abs (processorRef.getOutputAutoTrim() - 1.0f) > trimLampThreshold;
    outputSection.trimActive = trimActive;
    // The chip mirrors the trim only while auto level is off, is touched only when it differs, and
    // fires no callbacks.
    if (! outputSection.autoLevelOn && outputSection.autoChip.getToggleState() != trimActive)
        outputSection.autoChip.setToggleState (trimActive, juce::dontSendNotification);

    scopePanel.limiterView = { limiterActive, finiteOrZero (gr) };
}

void KestrelDuneAudioProcessorEditor::feedDeEsser (double nowMs)
{
    const auto& parameters = processorRef.getParameterPointers();
    // Index 0 is gain reduction and 1 is activity; both go to the section and the scope view.
    const auto* meters = processorRef.getEngine().selectPathMeters();
    const auto rate = processorRef.getSampleRate();
    if (rate > 0.0)
    {
        deEsserSection.sampleRate = rate;
        // Resized on every tick with a valid rate, so history follows rate changes.
        deEsserSection.updateHistorySize();
    }
    deEsserSection.gainReductionDb = meters[0];
    deEsserSection.activity = meters[1];

    scopePanel.deesserView = { readBool (parameters.deesserOn), readValue (parameters.deesserFreqHz),
                               readValue (parameters.deesserWidth), meters[0], meters[1], deEsserSection.listening };
    // In seconds, like the stamp the section's own onScopeState callback sets.
    scopePanel.deesserSmoothTime = nowMs / 1000.0;
}

void KestrelDuneAudioProcessorEditor::feedDynamicsAuto()
{
    if (dynamicsSection.listening)
        dynamicsSection.feedAutoListen (inputLevelFeed.level, inputLevelFeed.peak, inputLevelFeed.timeSec);
}

void KestrelDuneAudioProcessorEditor::mirrorProcessingMode()
{
    // Without a header, nothing is mirrored.
    if (headerBar == nullptr)
        return;

    const auto& parameters = processorRef.getParameterPointers();
    const auto modeIndex = juce::roundToInt (readValue (parameters.mode));
    const auto isLive = modeIndex == 0;
    headerBar->isLive = isLive;
    headerBar->getModeRocker().setState (isLive);
    headerBar->updateOversamplingButton();

    // 2X only for mode index 1 with oversampling index 1; any other mode reads OFF.
    const auto twoX = modeIndex == 1 && juce::roundToInt (readValue (parameters.oversampling)) == 1;
    headerBar->osLabel = ! isLive && twoX ? "OS 2X" : "OS OFF";
    // Called again after the label changes, so the button shows the new label.
    headerBar->updateOversamplingButton();
    headerBar->setChannelMode (readBool (parameters.inputMono));
}

// The dynamics and limiter views lie on the glass: the plot is what changes,
// and repainting only the plot paints only the scope's opaque plot surface,
// not the bezel and the editor's background around it.
void KestrelDuneAudioProcessorEditor::repaintScopeScreen()
{
    // A live scope repaints its plot from its own 16 ms timer.
    if (scopePanel.isTimerRunning())
        return;
    const auto plot = scopePanel.getPlotArea();
    // An empty plot area, for example before layout, is not repainted.
    if (! plot.isEmpty())
        scopePanel.repaint (plot);
}

void KestrelDuneAudioProcessorEditor::repaintChangedPowerStates()
{
    // Only sections whose switch state differs from drawnPowerOn are repainted.
    for (auto* section : getSections())
    {
        if (section->isSectionOn() != section->drawnPowerOn)
            section->repaint();
    }
}
