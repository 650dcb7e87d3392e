/*
 * Runs the de-esser AUTO listen from the GUI timer. Each tick drains the processor's capture ring
 * into a bounded history and measures its RMS. While listening, autoTick adds up voiced seconds
 * toward a target. When the target or the time cap is reached, a closing pass scores the newest 6
 * s of history a slice of frames per tick. closeListen then either rewinds the voiced clock for
 * another try or finishes and writes the analyzer's targets to the parameters. startDeEsserAuto
 * must run first, because it resets the clock, the closing pass and the analyzer.
 */
#include "gui/sections/DeEsserSection.h"

#include "gui/foundation/GuiClock.h"
#include "gui/sections/DeEsserAuto.h"
#include "processor/ScopeFifo.h"

#include <cmath>

namespace
{
// Passed with historyMaxSamples to CaptureHistory::capacityFor to size the history from the
// current sample rate.
constexpr double historySeconds = 12.0;
constexpr int historyMaxSamples = 1152000;
constexpr float voicedPullRms = 0.0017783f; // -55 dBFS
// A tick counts as voiced while the last loud pull was at most this long ago, so short gaps
// between words keep the clock running.
constexpr double voiceHoldSec = 0.6;
// Voiced seconds needed before the closing pass, and also the divisor that turns voiced seconds
// into progress: 2.25 s reads as 0.5.
constexpr double voicedTargetSec = 4.5;
// Wall-clock cap: the listen closes at 14 s elapsed even if too little voice was heard.
constexpr double maxListenSec = 14.0;
// Only a closing pass that began before this elapsed time may retry after scoring too few new
// frames; later ones finish.
constexpr double retryBeforeSec = 13.5;
// A closing pass must add at least this many to analyzer.scoredFrames() to count as enough.
constexpr int newFramesWanted = 12;
} // namespace

void DeEsserSection::timerCallback()
{
    // Drains first so that autoTick sees this tick's lastPullRms.
    pullCaptureRing();
    if (listening)
        autoTick();
    sendScopeState();
}

void DeEsserSection::updateHistorySize()
{
    history.setCapacity (CaptureHistory::capacityFor (sampleRate, historySeconds, historyMaxSamples));
}

void DeEsserSection::pullCaptureRing()
{
    if (captureRing == nullptr)
        return;
    // Recomputed on every pull, so the capacity follows the current sampleRate.
    updateHistorySize();
    double sum = 0.0;
    int appended = 0;
    // Pops until the ring reports nothing; pullBuffer's size limits each pop, not the total.
    for (;;)
    {
        const int got = captureRing->pop (pullBuffer.data(), (int) pullBuffer.size());
        if (got <= 0)
            break;
        // A non-finite host sample counts as silence, so one bad sample
        // never poisons the history or the level.
        for (int i = 0; i < got; ++i)
        {
            auto& x = pullBuffer[(size_t) i];
            x = std::isfinite (x) ? x : 0.0f;
            sum += (double) x * x;
        }
        history.append (pullBuffer.data(), got);
        appended += got;
    }
    // RMS over everything drained in this call; with nothing drained it is 0, which autoTick
    // treats as unvoiced.
    lastPullRms = appended > 0 ? (float) std::sqrt (sum / appended) : 0.0f;
}

int DeEsserSection::copyHistory (double seconds, std::vector<float>& destination)
{
    // Asks for at least minimumSamples but never more than history holds: 3.25 s at 48 kHz asks
    // for 156000 samples, cut to history.size() if fewer are stored.
    const int wanted = juce::jmin (juce::jmax (SibilanceAnalyzer::minimumSamples, (int) std::lround (seconds * sampleRate)), history.size());
    destination.resize ((size_t) juce::jmax (wanted, 0));
    return history.copyNewest (destination.data(), wanted);
}

bool DeEsserSection::analyzeHistory (float passWeight, double seconds)
{
    pullCaptureRing();
    // With too little audio it returns false without touching the analyzer.
    if (history.size() < SibilanceAnalyzer::minimumSamples)
        return false;
    const int n = copyHistory (seconds, passBuffer);
    analyzer.analyzeSamples (passBuffer.data(), n, sampleRate, passWeight);
    return analyzer.analysedFrames() > 0;
}

void DeEsserSection::analyzeSibilanceFrame (const float* magnitudes, int binCount, double rate)
{
    if (listening)
        analyzer.analyzeFrame (magnitudes, binCount, rate);
}

void DeEsserSection::setAutoProgress (float progress)
{
    autoChip.setProgress (progress);
    autoChip.repaint();
}

void DeEsserSection::startDeEsserAuto()
{
    if (onAutoStarted)
        onAutoStarted();
    listening = true;
    setAutoProgress (0.01f);
    // Resets the whole clock and restarts it, so elapsed time and voiced seconds count from this
    // click.
    clock = {};
    clock.startMs = GuiClock::nowMs();
    closingPass.active = false;
    analyzer.clear();
    // A first pass, weighted 0.48, over up to 3.25 s already in history, so audio heard before the
    // click counts too.
    analyzeHistory (0.48f, 3.25);
    repaint();
}

void DeEsserSection::autoTick()
{
    // While a closing pass runs, ticks only advance it; the voiced clock and progress stay where
    // they were.
    if (closingPass.active)
    {
        continueClosingPass();
        return;
    }
    const auto nowMs = GuiClock::nowMs();
    const auto elapsed = (nowMs - clock.startMs) / 1000.0;
    double progress = 0.0;
    bool done = false;
    if (captureRing != nullptr)
    {
        const auto t = nowMs / 1000.0;
        // The tick gap is clamped to 0..0.25 s, so a stalled timer adds at most 0.25 s of voice;
        // the first tick adds nothing.
        const auto dt = clock.hasLastTick ? juce::jlimit (0.0, 0.25, t - clock.lastTickSec) : 0.0;
        clock.hasLastTick = true;
        clock.lastTickSec = t;
        if (lastPullRms > voicedPullRms)
        {
            clock.lastVoicedSec = t;
            clock.voiceSeen = true;
        }
        // A loud pull at t = 10.0 keeps adding dt until t = 10.6; a tick at 10.7 adds nothing.
        if (clock.voiceSeen && t - clock.lastVoicedSec <= voiceHoldSec)
            clock.voicedSeconds += dt;
        progress = clock.voicedSeconds / voicedTargetSec;
        done = clock.voicedSeconds >= voicedTargetSec || elapsed >= maxListenSec;
    }
    else
    {
        // Without a capture ring no level is known, so progress is plain wall time and the listen
        // is done after 4.5 s.
        progress = elapsed / voicedTargetSec;
        done = progress >= 1.0;
    }
    // Shown progress stays within 0.01..1, so the chip never looks empty during a listen.
    setAutoProgress ((float) juce::jlimit (0.01, 1.0, progress));
    if (done)
        beginClosingPass (elapsed);
}

// The closing pass copies the last 6 s at once and then scores a slice of
// its frames per tick; the result is the same as scoring them all in one
// go, but no tick runs much longer than the timer period.
void DeEsserSection::beginClosingPass (double elapsedSec)
{
    // Drains first so the copied 6 s includes the newest audio.
    pullCaptureRing();
    // Saved so closeListen can count how many frames this pass added.
    closingPass.scoredBefore = analyzer.scoredFrames();
    closingPass.elapsedSec = elapsedSec;
    closingPass.nextFrame = 0;
    // With fewer than minimumSamples stored, count is 0, and the pass then closes with analysed
    // false.
    closingPass.count = history.size() < SibilanceAnalyzer::minimumSamples ? 0 : copyHistory (6.0, closingPass.samples);
    closingPass.active = true;
    // Scores the first slice in this same tick.
    continueClosingPass();
}

void DeEsserSection::continueClosingPass()
{
    const int frames = SibilanceAnalyzer::framesInPass (closingPass.count);
    // Scores at most closingFramesPerTick frames, resuming at nextFrame; frame k starts at sample
    // k * hopSize.
    const int end = juce::jmin (frames, closingPass.nextFrame + closingFramesPerTick);
    for (; closingPass.nextFrame < end; ++closingPass.nextFrame)
        analyzer.analyzeFrameAt (closingPass.samples.data(), closingPass.count,
                                 closingPass.nextFrame * SibilanceAnalyzer::hopSize, sampleRate, 1.0f);
    // Frames are left, so a later timer tick resumes the pass through autoTick.
    if (closingPass.nextFrame < frames)
        return;

    closingPass.active = false;
    const bool analysed = closingPass.count > 0 && analyzer.analysedFrames() > 0;
    closeListen (analysed, closingPass.scoredBefore, closingPass.elapsedSec);
}

void DeEsserSection::closeListen (bool analysed, int scoredBefore, double elapsedSec)
{
    const bool tooFewNewFrames = analyzer.scoredFrames() - scoredBefore < newFramesWanted;
    // Retries only with a live capture ring, too few new frames and time left; in every other case
    // it finishes.
    if (captureRing != nullptr && tooFewNewFrames && elapsedSec < retryBeforeSec)
    {
        // Listen on: the next pass comes after 1.6 s more of voice, or at 14 s.
        clock.voicedSeconds = 2.9;
        setAutoProgress ((float) (2.9 / voicedTargetSec));
        return;
    }
    finishDeEsserAuto (analysed);
}

void DeEsserSection::finishDeEsserAuto (bool applyAllowed)
{
    // Cleared first, so later ticks neither run autoTick nor feed frames through
    // analyzeSibilanceFrame.
    listening = false;
    closingPass.active = false;
    autoChip.stopProgress();
    autoChip.setProgress (0.0f);
    autoChip.repaint();

    bool applied = false;
    std::optional<SibilanceAnalyzer::Targets> targets;
    // When apply is not allowed, the analyzer is cleared and targets stays empty, so nothing is
    // written and onAutoFinished gets false.
    if (applyAllowed)
        targets = analyzer.finish();
    else
        analyzer.clear();

    if (targets.has_value())
    {
        const auto written = deesserauto::apply (*targets, parameters);
        // Records the width that apply actually wrote, together with the target frequency and
        // confidence.
        analyzer.rememberResult (targets->freqHz, written.width, targets->confidence);
        applied = true;
    }
    repaint();
    if (onAutoFinished)
        onAutoFinished (applied);
}
