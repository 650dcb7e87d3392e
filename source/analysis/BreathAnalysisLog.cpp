/*
 * Builds the text of one analysis run in steps. begin stamps the run with the capture facts.
 * frames, levels and gates each add one summary line from the matching analysis stage, and line
 * adds free text. Calls follow the order of the analysis, so the text reads top to bottom. write
 * then adds the whole text to the Desktop log file with CR LF line ends, but only while the
 * analysis log is enabled.
 */
#include "analysis/BreathAnalysisLog.h"

#include "analysis/AnalysisCapture.h"
#include "analysis/BreathForest.h"
#include "platform/Platform.h"
#include "processor/Diagnostics.h"

#include <algorithm>
#include <cmath>

namespace
{
} // namespace

void BreathAnalysisLog::begin (bool useModel, const AnalysisCapture& capture, float sensitivity)
{
    // The forest self-test runs here only to report ok or FAILED; its result does not steer
    // anything in this method.
    const auto selfTest = selfTestBreathForest();
    // The duration guards against a capture rate of 0, so a capture made before any rate is known
    // logs 0.0s instead of dividing by zero.
    text_ << "\n=== BreathAnalyzer::runAnalysis " << juce::Time::getCurrentTime().toString (true, true, true, false) << " ===\n"
          << "ML enabled=" << (useModel ? "true" : "false") << " (in-process forest, selfTest=" << (selfTest ? "ok" : "FAILED") << ")\n"
          << "captureLen=" << capture.writtenCount << " ("
          << juce::String (capture.captureRate > 0.0 ? static_cast<double> (capture.writtenCount) / capture.captureRate : 0.0, 1) << "s)"
          << " sr=" << juce::String (capture.captureRate) << " sensitivity=" << juce::String (sensitivity, 2)
          << " chunks=" << static_cast<int> (capture.chunks.size()) << "\n";
}

void BreathAnalysisLog::frames (const BreathFrameAnalysis::Frames& f, const AnalysisCapture& capture)
{
    // Empty score or energy vectors log 0 rather than dereferencing an end iterator.
    const auto maxScore = f.score.empty() ? 0.0f : *std::max_element (f.score.begin(), f.score.end());
    const auto maxEnergy = f.energy.empty() ? 0.0f : *std::max_element (f.energy.begin(), f.energy.end());
    // Counts frames whose score passes 0.01, as a rough sign that scoring produced anything at
    // all.
    const auto nonZero = std::count_if (f.score.begin(), f.score.end(), [] (float s) { return s > 0.01f; });
    text_ << "Step2: " << f.count << " frames maxScore=" << juce::String (maxScore, 4) << " maxEnergy=" << juce::String (maxEnergy, 6)
          << " nonZeroScores=" << static_cast<int64_t> (nonZero) << "/" << f.count << "\n";

    // Checks at most the first 10000 samples (about 0.23 s at 44100 Hz), so a silent or broken
    // capture shows up without a full scan.
    const auto n = std::min<int64_t> (capture.writtenCount, 10000);
    double squares = 0.0;
    float peak = 0.0f;
    for (int64_t i = 0; i < n; ++i)
    {
        const auto x = capture.samples[static_cast<size_t> (i)];
        squares += static_cast<double> (x) * x;
        peak = std::max (peak, std::abs (x));
    }
    // n is 0 for an empty capture, so RMS then logs 0 instead of NaN.
    text_ << "AudioCheck: first " << n << " samples RMS=" << juce::String (n > 0 ? std::sqrt (squares / static_cast<double> (n)) : 0.0, 6)
          << " peak=" << juce::String (peak, 6) << "\n";
}

void BreathAnalysisLog::levels (const BreathFrameAnalysis::Levels& lv)
{
    // The ratio logs 0 when the noise floor is 0, to avoid dividing by zero.
    text_ << "Step3: noiseFloor=" << juce::String (lv.noiseFloor, 6) << " speechLevel=" << juce::String (lv.speechLevel, 6)
          << " ratio=" << juce::String (lv.noiseFloor > 0.0f ? lv.speechLevel / lv.noiseFloor : 0.0f, 2) << " speechValid=" << (lv.speechValid ? 1 : 0)
          << " gapThresh=" << juce::String (lv.gapThresh, 6) << " gapCancelLvl=" << juce::String (lv.gapCancelLvl, 6) << "\n";
}

void BreathAnalysisLog::gates (const BreathFrameAnalysis::Frames& f, const BreathFrameAnalysis::Levels& lv)
{
    int64_t gapFrames = 0, aboveFloor = 0, bothGates = 0, contrastPass = 0;
    float maxGated = 0.0f;
    for (size_t m = 0; m < f.gap.size(); ++m)
    {
        // A frame is above the floor when its energy is at least 1.5 times the noise floor; for
        // example, floor 0.002 and energy 0.004 give ratio 2, which passes. A floor at or below
        // 1e-10 marks no frame.
        const auto above = lv.noiseFloor > 1e-10f && f.energy[m] / lv.noiseFloor >= 1.5f;
        gapFrames += f.gap[m];
        aboveFloor += above;
        bothGates += above && f.gap[m] != 0;
        // contrastPass counts frames whose gated score stayed above 0.01 after gating.
        contrastPass += f.gated[m] > 0.01f;
        maxGated = std::max (maxGated, f.gated[m]);
    }
    // minBreathEnergy is not stored in the levels; it is derived here as speechRelFloor times
    // speechLevel.
    text_ << "Step4: gapFrames=" << gapFrames << " aboveFloor=" << aboveFloor << " bothGates=" << bothGates << " contrastPass=" << contrastPass
          << " maxGatedScore=" << juce::String (maxGated, 4) << " floorMult=" << juce::String (lv.floorMult, 3) << " gapAmbient=" << juce::String (lv.gapAmbient, 6)
          << " breathContrastMin=" << juce::String (lv.breathContrastMin, 2) << " speechRelFloor=" << juce::String (lv.speechRelFloor, 4)
          << " minBreathEnergy=" << juce::String (lv.speechRelFloor * lv.speechLevel, 6) << "\n";
}

juce::File BreathAnalysisLog::getLogFile()
{
    // write treats an empty File as having no Desktop and skips.
    return platform::getDesktopFolder().getChildFile ("kestreldune_analysis_log.txt");
}

void BreathAnalysisLog::write() const
{
    // The text is built on every run; only this file write depends on the switch.
    if (! isAnalysisLogEnabled())
        return;
    const auto file = getLogFile();
    // Gives up silently when there is no Desktop path or its folder cannot be created.
    if (file == juce::File() || ! file.getParentDirectory().createDirectory())
        return;
    // A juce FileOutputStream opens an existing file at its end, so each run's text is added after
    // the earlier runs.
    juce::FileOutputStream out (file);
    if (out.openedOk())
        out.writeText (text_.replace ("\n", "\r\n"), false, false, nullptr);
}
