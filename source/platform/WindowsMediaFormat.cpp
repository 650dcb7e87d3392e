// The framework's Windows Media format (juce::WindowsMediaAudioFormat), for
// the Windows build. The framework declares the class on every Windows
// compiler but leaves its code out of MinGW builds; MinGW-w64 ships the
// Windows Media SDK headers that code needs, so the Windows build compiles the
// framework's own source for it here, in the framework library (see
// cmake/JuceLibrary.cmake), with the settings the module's source file uses.
// The format loads the system's reader (Wmvcore.dll) when it opens a file.

#if defined (_WIN32)

#define JUCE_CORE_INCLUDE_COM_SMART_PTR 1
#define JUCE_CORE_INCLUDE_NATIVE_HEADERS 1

#include <juce_audio_formats/juce_audio_formats.h>

#include <nserror.h> // NS_E_NO_MORE_SAMPLES, which the Windows SDK's wmsdk.h brings and MinGW's does not
#include <wmsdk.h>

#include <juce_audio_formats/codecs/juce_WindowsMediaAudioFormat.cpp>

#endif
