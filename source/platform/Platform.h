#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

namespace juce
{
class AudioFormatManager;
}

// The few operating-system services the plug-in reaches directly rather than
// through JUCE: known folders, the process environment and a thread yield.
// Windows uses the Win32 calls named below; Linux has stand-ins with the same
// meaning. A folder the system does not name comes back as an empty File
// (juce::File() with an empty path), and the caller decides what to do.
namespace platform
{
// The folder for temporary files. Windows: GetTempPathW. Linux: JUCE's
// temporary directory ($TMPDIR, else /tmp).
juce::File getTemporaryFolder();

// The user's roaming application-data folder. Windows: the shell's
// CSIDL_APPDATA folder. Linux: $XDG_CONFIG_HOME when it is an absolute path,
// else ~/.config.
juce::File getApplicationDataFolder();

// The user's Desktop folder. Windows: the shell's CSIDL_DESKTOPDIRECTORY
// folder. Linux: ~/Desktop.
juce::File getDesktopFolder();

// The folder REAPER's project scan starts from besides the recent projects'
// own folders. Windows: the shell's CSIDL_MYMUSIC folder. Linux: REAPER's own
// default project folder, ~/Documents/REAPER Media, when it exists, else
// ~/Music.
juce::File getMusicFolder();

// Registers the system's Windows Media reader (".mp3", ".wmv", ".asf", ".wm",
// ".wma") with the format manager, after the formats already there, and says
// whether it could. Windows: JUCE's Windows Media format, which loads the
// system's reader when it opens a file. Linux: false; the system has no such
// reader, so those files stay unreadable, except ".mp3", which the
// framework's own MP3 decoder reads (the media reader registers it behind
// this one on both systems).
bool registerWindowsMediaFormat (juce::AudioFormatManager& formats);

// The value of an environment variable, or defaultValue when the variable does
// not exist. A variable that exists with an empty value gives the empty text.
// Windows: GetEnvironmentVariableW. Linux: getenv, read as UTF-8.
juce::String getEnvironmentText (const juce::String& name, const juce::String& defaultValue);

// Hands the rest of the calling thread's time slice to any other ready thread.
// Windows: Sleep (0). Linux: std::this_thread::yield.
void yieldThread() noexcept;

// A nondeterministic 32-bit seed for a random generator. Windows and Linux:
// the C++ library's std::random_device (the system's entropy source).
uint32_t getRandomSeed();
} // namespace platform
