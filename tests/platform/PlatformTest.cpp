/*
 * Tests for the platform layer: reading environment variables, locating the temporary,
 * application-data, desktop and music folders, registering the Windows Media reader, and yielding
 * a thread. ScopedEnvironment and ScratchDirectory are RAII helpers that set up each test and undo
 * it at scope exit. Where a test uses both, the scratch folder is declared first, so the variable
 * is restored before the folder is deleted. The preprocessor picks the Windows-only or POSIX-only
 * folder and media tests, while the environment, temporary-folder and thread tests run on both.
 */
#include "platform/Platform.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <thread>

namespace platformtest
{
#if defined (_WIN32)
 #ifndef NOMINMAX
  #define NOMINMAX
 #endif
 #include <windows.h>
#else
 #include <cstdlib>
#endif

namespace
{
// Sets or removes an environment variable for one test and puts the old value back.
class ScopedEnvironment
{
public:
    // A nullopt value removes the variable, while an empty string sets it to empty, so the two
    // cases stay distinct.
    ScopedEnvironment (const juce::String& variableName, std::optional<juce::String> value)
        : name (variableName)
    {
        // The marker comes back only when the variable does not exist; previous then stays nullopt
        // and the destructor removes the variable again.
        const auto old = platform::getEnvironmentText (name, unsetMarker);
        if (old != unsetMarker)
            previous = old;

        apply (value);
    }

    // Restores the value found at construction, or removes the variable if it had none.
    ~ScopedEnvironment() { apply (previous); }

private:
    // Text no real variable holds: it tells "unset" from every real value.
    static constexpr const char* unsetMarker = "\x01kd-unset\x01";

    void apply (const std::optional<juce::String>& value) const
    {
       #if defined (_WIN32)
        SetEnvironmentVariableW (name.toWideCharPointer(), value ? value->toWideCharPointer() : nullptr);
       #else
        // The final 1 lets setenv overwrite a value already present.
        if (value)
            setenv (name.toRawUTF8(), value->toRawUTF8(), 1);
        else
            unsetenv (name.toRawUTF8());
       #endif
    }

    juce::String name;
    std::optional<juce::String> previous;
};

// A folder of its own under the temporary folder, removed afterwards. Its name
// is fresh, not just free when chosen: tests run in parallel processes.
class ScratchDirectory
{
public:
    // A Uuid in the name keeps parallel test processes from sharing a folder.
    ScratchDirectory()
        : folder (juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("kd-platform-" + juce::Uuid().toString()))
    {
        folder.createDirectory();
    }

    // Deletes everything the test put inside, including folders created later such as REAPER
    // Media.
    ~ScratchDirectory() { folder.deleteRecursively(); }

    const juce::File folder;
};

constexpr const char* testVariable = "KD_PLATFORM_TEST_VARIABLE";

struct EnvironmentCase
{
    const char* what;
    std::optional<juce::String> value;
    juce::String expected;
};
} // namespace

// Each case asks for the variable with "fallback" as the default, so only the missing case may
// return it.
TEST (PlatformEnvironment, ReadsValuesAndFallsBackOnlyWhenTheVariableIsMissing)
{
    const EnvironmentCase cases[] {
        { "missing", std::nullopt, "fallback" },
        { "switch on", juce::String ("1"), "1" },
        { "empty is not missing", juce::String(), "" },
        { "spaces kept", juce::String (" 1 "), " 1 " },
        { "non-ASCII", juce::String::fromUTF8 ("Gr\xc3\xbc\xc3\x9f" "e \xe2\x82\xac"), juce::String::fromUTF8 ("Gr\xc3\xbc\xc3\x9f" "e \xe2\x82\xac") },
        // Longer than any fixed first guess at the buffer size.
        { "long", juce::String::repeatedString ("abcdefgh", 1000), juce::String::repeatedString ("abcdefgh", 1000) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Built inside the loop, so each case's value is undone before the next one sets its own.
        const ScopedEnvironment environment (testVariable, c.value);
        EXPECT_EQ (platform::getEnvironmentText (testVariable, "fallback"), c.expected);
    }

    // This holds only if the variable was unset when the test began, since the helpers restore the
    // earlier state.
    EXPECT_EQ (platform::getEnvironmentText (testVariable, "after"), "after") << "the variable was not removed again";
}

TEST (PlatformFolders, TemporaryFolderIsAWritableDirectory)
{
    const auto temp = platform::getTemporaryFolder();
    ASSERT_TRUE (temp.isDirectory()) << temp.getFullPathName();

    const auto probe = temp.getNonexistentChildFile ("kd-platform-probe", ".txt", false);
    ASSERT_TRUE (probe.replaceWithText ("probe"));
    EXPECT_EQ (probe.loadFileAsString(), "probe");
    EXPECT_TRUE (probe.deleteFile());
}

#if defined (_WIN32)

TEST (PlatformFolders, TemporaryFolderIsTheOneJuceUses)
{
    EXPECT_EQ (platform::getTemporaryFolder(), juce::File::getSpecialLocation (juce::File::tempDirectory));
}

TEST (PlatformFolders, WindowsShellFoldersAreAbsoluteAndApplicationDataMatchesAppdata)
{
    const auto appData = platform::getApplicationDataFolder();
    EXPECT_TRUE (juce::File::isAbsolutePath (appData.getFullPathName())) << appData.getFullPathName();
    EXPECT_TRUE (appData.isDirectory()) << appData.getFullPathName();
    // An empty fallback means an unset APPDATA turns into an empty path, which would not match.
    EXPECT_EQ (appData, juce::File (platform::getEnvironmentText ("APPDATA", {})));

    const auto desktop = platform::getDesktopFolder();
    EXPECT_TRUE (juce::File::isAbsolutePath (desktop.getFullPathName())) << desktop.getFullPathName();
    EXPECT_TRUE (desktop.getFileName().equalsIgnoreCase ("Desktop")) << desktop.getFullPathName();
}

TEST (PlatformMedia, WindowsMediaReaderTakesItsExtensions)
{
    juce::AudioFormatManager formats;
    ASSERT_TRUE (platform::registerWindowsMediaFormat (formats));
    for (const auto* extension : { ".mp3", ".wma", ".wmv", ".asf", ".wm" })
    {
        const auto* format = formats.findFormatForFileExtension (extension);
        ASSERT_NE (format, nullptr) << extension;
        EXPECT_EQ (format->getFormatName(), "Windows Media") << extension;
    }
}

#else

TEST (PlatformFolders, TemporaryFolderFollowsTmpdir)
{
    const ScratchDirectory scratch;
    // TMPDIR points at a folder known to exist, so the result can only match if TMPDIR is
    // honoured.
    const ScopedEnvironment tmpdir ("TMPDIR", scratch.folder.getFullPathName());
    EXPECT_EQ (platform::getTemporaryFolder(), scratch.folder);
}

TEST (PlatformFolders, ApplicationDataFollowsXdgConfigHomeElseHomeConfig)
{
    const ScratchDirectory scratch;
    const auto home = scratch.folder.getChildFile ("home");
    const auto xdg = scratch.folder.getChildFile ("xdg config");
    // HOME is overridden for the whole test, and XDG_CONFIG_HOME changes per case below.
    const ScopedEnvironment homeVariable ("HOME", home.getFullPathName());

    // Unset, empty and relative values all fall back to HOME/.config; only an absolute path is
    // used as it is.
    const EnvironmentCase cases[] {
        { "unset", std::nullopt, home.getChildFile (".config").getFullPathName() },
        { "empty", juce::String(), home.getChildFile (".config").getFullPathName() },
        { "relative is ignored", juce::String ("relative/config"), home.getChildFile (".config").getFullPathName() },
        { "absolute", xdg.getFullPathName(), xdg.getFullPathName() },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const ScopedEnvironment config ("XDG_CONFIG_HOME", c.value);
        EXPECT_EQ (platform::getApplicationDataFolder().getFullPathName(), c.expected);
    }
}

TEST (PlatformFolders, DesktopIsUnderHome)
{
    const ScratchDirectory scratch;
    const ScopedEnvironment homeVariable ("HOME", scratch.folder.getFullPathName());
    EXPECT_EQ (platform::getDesktopFolder(), scratch.folder.getChildFile ("Desktop"));
}

TEST (PlatformFolders, ProjectsFolderIsReaperMediaWhenItExistsElseMusic)
{
    const ScratchDirectory scratch;
    const ScopedEnvironment homeVariable ("HOME", scratch.folder.getFullPathName());
    // Before REAPER Media exists, the expected Music folder is returned even though it was never
    // created.
    EXPECT_EQ (platform::getMusicFolder(), scratch.folder.getChildFile ("Music"));

    const auto reaperMedia = scratch.folder.getChildFile ("Documents").getChildFile ("REAPER Media");
    // Creating the folder should change the answer on the next call, so its existence must be
    // checked at call time.
    ASSERT_TRUE (reaperMedia.createDirectory());
    EXPECT_EQ (platform::getMusicFolder(), reaperMedia);
}

TEST (PlatformMedia, LinuxHasNoWindowsMediaReader)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    const auto before = formats.getNumKnownFormats();
    // Returning false must also leave the manager unchanged, which the format count and the .wma
    // lookup confirm.
    EXPECT_FALSE (platform::registerWindowsMediaFormat (formats));
    EXPECT_EQ (formats.getNumKnownFormats(), before);
    EXPECT_EQ (formats.findFormatForFileExtension (".wma"), nullptr);
}

#endif

TEST (PlatformThreads, YieldLetsAnotherThreadTakeItsTurn)
{
    // Two threads pass a turn back and forth, each yielding while it waits,
    // as the message-thread side of a spin flag does.
    static constexpr int rounds = 2000;
    // The value says whose turn it is: 0 for this thread and 1 for the other. Each side waits for
    // its value, then hands the turn over.
    std::atomic<int> turn { 0 };

    std::thread other ([&turn]
    {
        for (int i = 0; i < rounds; ++i)
        {
            while (turn.load() != 1)
                platform::yieldThread();
            turn.store (0);
        }
    });

    for (int i = 0; i < rounds; ++i)
    {
        while (turn.load() != 0)
            platform::yieldThread();
        turn.store (1);
    }

    // Over 2000 rounds the turn passes 4000 times. The other thread's last action stores 0, so the
    // final value is 0 once it has joined.
    other.join();
    EXPECT_EQ (turn.load(), 0) << "the other thread took the last turn";
}
} // namespace platformtest
