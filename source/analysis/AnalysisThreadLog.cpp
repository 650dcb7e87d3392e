/*
 * Gathers a run's log text in memory and appends it to a Desktop text file, but only when the
 * analysis log was on when the log was constructed.
 */
#include "analysis/AnalysisThreadLog.h"

#include "platform/Platform.h"
#include "processor/Diagnostics.h"

#include <cstdio>

AnalysisThreadLog::AnalysisThreadLog (const juce::String& header)
    : enabled (isAnalysisLogEnabled())
{
    text_ << header << juce::Time::getCurrentTime().toString (true, true, true, false) << " ===\n";
}

juce::File AnalysisThreadLog::getLogFile()
{
    const auto desktop = platform::getDesktopFolder();
    // Without a Desktop folder an empty File comes back, and write then skips the file.
    return desktop == juce::File() ? juce::File() : desktop.getChildFile ("kestreldune_thread_log.txt");
}

juce::String AnalysisThreadLog::rateText (double rate)
{
    char text[32];
    std::snprintf (text, sizeof (text), "%g", rate);
    return text;
}

void AnalysisThreadLog::write()
{
    const auto file = getLogFile();
    if (enabled && file != juce::File() && file.getParentDirectory().createDirectory())
    {
        juce::FileOutputStream out (file);
        // CR LF is turned into LF first, so text that already had CR LF does not end up with CR CR
        // LF.
        if (out.openedOk())
            out.writeText (text_.replace ("\r\n", "\n").replace ("\n", "\r\n"), false, false, nullptr);
    }
    text_.clear();
}
