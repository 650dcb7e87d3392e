#pragma once

#include "analysis/BreathCandidate.h"
#include "analysis/BreathFrameAnalysis.h"

#include <juce_core/juce_core.h>

struct AnalysisCapture;

// The files a breath analysis leaves on the Desktop for its developers: a copy
// of the capture, a frame dump, an audit of the model's decisions and WAVs of
// chosen candidates. None of them changes the result; each write fails
// silently. In demo mode nothing at all is written.
namespace BreathAnalysisDiagnostics
{
// The leading decimal integer of "KESTRELDUNE_ML_DEBUG_AUDIO_FILES" (after
// optional blanks and sign), 0 when unset, not a number, or in demo mode.
int debugWavCount();

// Writes the first min(written count, 180 s) samples of the capture as a
// one-channel 24-bit WAV at the capture rate, replacing an older copy.
// Returns the file's path, or an empty text when nothing was written.
juce::String writeCaptureWav (const AnalysisCapture& capture, int64_t* samplesWritten);

// The frame dump's text: levels, the top gated gap frames, the gap energy
// distribution and the frames around gap-to-speech transitions.
juce::String frameDumpText (const BreathFrameAnalysis::Frames& frames, const BreathFrameAnalysis::Levels& levels, double rate);

// Replaces a Desktop file with the text, line ends written as CR LF.
void replaceDesktopFile (const juce::String& fileName, const juce::String& text);

// The per-run state of the candidate WAVs.
struct DebugContext
{
    int written = 0;
    int limit = 0;
    const AnalysisCapture* capture = nullptr;
    juce::File runFolder;
};

// Writes one scored candidate as a WAV into the run folder when the run's
// allowance is not used up and the candidate overlaps one of the stretches
// of capture time kept for inspection. Returns the path, or an empty text.
juce::String writeCaptureDebugWav (DebugContext& context, const juce::String& index, const BreathCandidate& candidate, bool accepted);

// One line of the decision audit, with its line feed.
juce::String auditLine (size_t index, const BreathCandidate& candidate, double rate, bool accepted, const juce::String& wavPath);

inline constexpr const char* auditHeader = "id,start_sec,end_sec,duration_sec,is_probe,breath_prob,decision,debug_wav\n";
} // namespace BreathAnalysisDiagnostics
