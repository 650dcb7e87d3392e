#pragma once

#include <juce_core/juce_core.h>

// Diagnostic switches and the load log. Diagnostics are off unless the user
// sets environment variables; a switch is on only when its text is exactly "1".

// The variable's text, or defaultValue when it does not exist (an existing
// empty variable gives the empty text).
juce::String getEnvironmentText (const juce::String& name, const juce::String& defaultValue);

// "KESTRELDUNE_DEMO" is "1": every diagnostic log and dump stays silent.
bool isDemoMode();

// "KESTRELDUNE_ANALYSIS_LOG" is "1" and demo mode is off.
bool isAnalysisLogEnabled();

// Whether the load log is on for this process ("KESTRELDUNE_LOAD_LOG" read
// once, at the first call).
bool isLoadLogEnabled();

// Appends one timestamped line to "KestrelDune_load.log" in the temporary
// folder when "KESTRELDUNE_LOAD_LOG" was "1" at the first call in this process.
// Fails silently. Callers on the audio thread keep their lines rare.
void writeLoadLog (const juce::String& message);

// The load-log line for a message at a time and thread, without the file:
// "7 Mar 2026 9:05:03 [tid=1234] message" followed by CR LF, every line feed
// of the message written as CR LF.
juce::String formatLoadLogLine (const juce::Time& time, juce::uint64 threadId, const juce::String& message);

// The file the load log appends to.
juce::File getLoadLogFile();
