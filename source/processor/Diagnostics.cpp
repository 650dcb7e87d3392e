/*
 * Implements the environment switches and the load log. Each switch reads its variable through
 * getEnvironmentText, except the load-log switch, which a function-local static caches for the
 * process. writeLoadLog checks that switch and demo mode. Then, under one process-wide mutex, it
 * formats a line with the OS thread id and appends it to the file in the temporary folder,
 * reopening the file for each line.
 */
#include "processor/Diagnostics.h"

#include <mutex>

#if JUCE_LINUX || JUCE_BSD
 #include <sys/syscall.h>
 #include <unistd.h>
#elif JUCE_WINDOWS
 #include <windows.h>
#endif

namespace
{
juce::uint64 currentThreadOsId()
{
   #if JUCE_LINUX
    // The kernel's thread id; systems other than Linux and Windows fall back to JUCE's thread id
    // cast to an integer.
    return (juce::uint64) ::syscall (SYS_gettid);
   #elif JUCE_WINDOWS
    return (juce::uint64) ::GetCurrentThreadId();
   #else
    return (juce::uint64) (juce::pointer_sized_uint) juce::Thread::getCurrentThreadId();
   #endif
}

} // namespace

bool isLoadLogEnabled()
{
    // Read once per process: changing the variable needs a restart of the host.
    static const bool enabled = getEnvironmentText ("KESTRELDUNE_LOAD_LOG", "0") == "1";
    return enabled;
}

namespace
{
std::mutex& loadLogLock()
{
    static std::mutex lock;
    return lock;
}

// Turns every lone line feed into CR LF; an existing CR LF stays as it is.
juce::String withCrLf (const juce::String& text)
{
    juce::String result;
    result.preallocateBytes (text.getNumBytesAsUTF8() + 16);
    juce::juce_wchar previous = 0;

    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;
        // "a\nb" becomes "a\r\nb", while "a\r\nb" stays as it is because its '\n' follows a '\r'.
        if (c == '\n' && previous != '\r')
            result << "\r\n";
        else
            result << juce::String::charToString (c);
        previous = c;
    }

    return result;
}
} // namespace

juce::String getEnvironmentText (const juce::String& name, const juce::String& defaultValue)
{
    return juce::SystemStats::getEnvironmentVariable (name, defaultValue);
}

bool isDemoMode()
{
    return getEnvironmentText ("KESTRELDUNE_DEMO", "0") == "1";
}

bool isAnalysisLogEnabled()
{
    // Demo mode wins: with both variables at "1" the analysis log stays off.
    return ! isDemoMode() && getEnvironmentText ("KESTRELDUNE_ANALYSIS_LOG", "0") == "1";
}

juce::String formatLoadLogLine (const juce::Time& time, juce::uint64 threadId, const juce::String& message)
{
    static const char* const months[] { "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec" };

    // getMonth is zero-based, so it indexes months directly; hours are not padded, giving
    // "9:05:03".
    const auto dateTime = juce::String (time.getDayOfMonth()) + " " + months[time.getMonth()] + " "
                          + juce::String (time.getYear()) + " " + juce::String (time.getHours()) + ":"
                          + juce::String (time.getMinutes()).paddedLeft ('0', 2) + ":"
                          + juce::String (time.getSeconds()).paddedLeft ('0', 2);

    return withCrLf (dateTime + " [tid=" + juce::String (threadId) + "] " + message + "\n");
}

juce::File getLoadLogFile()
{
    return juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("KestrelDune_load.log");
}

void writeLoadLog (const juce::String& message)
{
    if (! isLoadLogEnabled() || isDemoMode())
        return;

    // The lock spans formatting and writing, so lines from this process's threads never interleave
    // in the file.
    const std::lock_guard<std::mutex> lock (loadLogLock());
    const auto line = formatLoadLogLine (juce::Time::getCurrentTime(), currentThreadOsId(), message);

    // Opened and closed for every line so the log survives a crash of the host.
    juce::FileOutputStream stream (getLoadLogFile(), 16384);
    if (stream.openedOk())
    {
        stream.writeText (line, false, false, nullptr);
        stream.flush();
    }
}
