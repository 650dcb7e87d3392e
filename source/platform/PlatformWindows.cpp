#if defined (_WIN32)

#ifndef NOMINMAX
 #define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
 #define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <shlobj.h>

#include "platform/Platform.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <random>
#include <vector>

namespace platform
{
namespace
{
// Wide-character buffer for a folder path; the shell's known-folder calls
// expect at least MAX_PATH characters.
constexpr DWORD folderBufferLength = 2048;

juce::File shellFolder (int csidl)
{
    std::vector<wchar_t> path (folderBufferLength, L'\0');

    if (SHGetSpecialFolderPathW (nullptr, path.data(), csidl, FALSE) == FALSE || path[0] == L'\0')
        return {};

    return juce::File (juce::String (path.data()));
}
} // namespace

juce::File getTemporaryFolder()
{
    std::vector<wchar_t> path (folderBufferLength, L'\0');
    const auto length = GetTempPathW (folderBufferLength, path.data());

    // 0 is a failure; a length at or above the buffer size means it did not fit.
    if (length == 0 || length >= folderBufferLength)
        return {};

    return juce::File (juce::String (path.data(), (size_t) length));
}

juce::File getApplicationDataFolder()
{
    return shellFolder (CSIDL_APPDATA);
}

juce::File getDesktopFolder()
{
    return shellFolder (CSIDL_DESKTOPDIRECTORY);
}

juce::File getMusicFolder()
{
    return shellFolder (CSIDL_MYMUSIC);
}

bool registerWindowsMediaFormat (juce::AudioFormatManager& formats)
{
    formats.registerFormat (new juce::WindowsMediaAudioFormat(), false);
    return true;
}

juce::String getEnvironmentText (const juce::String& name, const juce::String& defaultValue)
{
    const auto* wideName = name.toWideCharPointer();

    // The first call asks for the size including the terminator: 0 means the
    // variable does not exist, 1 that it exists and is empty. The value can
    // change between calls, so ask again until it fits.
    auto needed = GetEnvironmentVariableW (wideName, nullptr, 0);

    while (needed > 0)
    {
        std::vector<wchar_t> value (needed, L'\0');
        SetLastError (ERROR_SUCCESS);
        const auto length = GetEnvironmentVariableW (wideName, value.data(), needed);

        if (length == 0 && GetLastError() == ERROR_ENVVAR_NOT_FOUND)
            break; // removed in the meantime

        if (length < needed)
            return juce::String (value.data(), (size_t) length);

        needed = length; // grew in the meantime: length is the new size
    }

    return defaultValue;
}

void yieldThread() noexcept
{
    Sleep (0);
}
uint32_t getRandomSeed()
{
    std::random_device device;
    return (uint32_t) device();
}
} // namespace platform

#endif
