#pragma once

#include <juce_core/juce_core.h>

// The text an offline room or breath run gathers for "kestreldune_thread_log.txt"
// on the Desktop. The text is built either way; the file is only touched when
// the analysis log was on at the start of the run.
class AnalysisThreadLog
{
public:
    // Starts the text with the run's header ("\n=== BreathOfflineThread ") and
    // the local time.
    explicit AnalysisThreadLog (const juce::String& header);

    AnalysisThreadLog& operator<< (const juce::String& text)
    {
        text_ << text;
        return *this;
    }

    // Appends the text gathered since the last write to the file, CR LF line
    // ends, and empties it. A file that cannot be opened is passed over.
    void write();

    const juce::String& text() const noexcept { return text_; }

    static juce::File getLogFile();

    // A rate as plain text with up to six significant digits: 48000, 44100.
    static juce::String rateText (double rate);

private:
    bool enabled;
    juce::String text_;
};
