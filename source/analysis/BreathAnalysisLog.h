#pragma once

#include "analysis/BreathFrameAnalysis.h"

#include <juce_core/juce_core.h>

struct AnalysisCapture;

// The text a breath analysis writes about itself. It is built in every run and
// appended to "kestreldune_analysis_log.txt" on the Desktop only while the
// analysis log is switched on (never in demo mode).
class BreathAnalysisLog
{
public:
    void begin (bool useModel, const AnalysisCapture& capture, float sensitivity);
    void frames (const BreathFrameAnalysis::Frames& frames, const AnalysisCapture& capture);
    void levels (const BreathFrameAnalysis::Levels& levels);
    void gates (const BreathFrameAnalysis::Frames& frames, const BreathFrameAnalysis::Levels& levels);
    void line (const juce::String& text) { text_ << text << "\n"; }

    const juce::String& text() const noexcept { return text_; }

    // Appends the text with CR LF line ends when the log is switched on.
    void write() const;

    static juce::File getLogFile();

private:
    juce::String text_;
};
