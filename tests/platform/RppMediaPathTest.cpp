#include "analysis/RppTrackMedia.h"

#include <gtest/gtest.h>

namespace rppmediapathtest
{
namespace
{
// A path written the Windows way, in the system's own separators.
juce::String spelled (const juce::String& windowsPath)
{
    return windowsPath.replace ("\\", juce::File::getSeparatorString());
}

struct PathCase
{
    const char* what;
    const char* fileText;      // as the project holds it
    const char* projectFolder; // Windows spelling
    const char* expected;      // Windows spelling
};
} // namespace

// Media on a network share: absolute in the project, or relative to a project
// saved on the share. The share is the top of the path, as a drive is.
TEST (RppMediaPath, NetworkPathsKeepTheirShare)
{
    const PathCase cases[] {
        { "absolute", "\\\\nas\\share\\vox.wav", "\\\\nas\\share\\ep1", "\\\\nas\\share\\vox.wav" },
        { "forward slashes and a dot", "//nas/share/Audio/./vox.wav", "\\\\nas\\share\\ep1", "\\\\nas\\share\\Audio\\vox.wav" },
        { "dot-dot stops at the share", "\\\\nas\\share\\..\\..\\vox.wav", "\\\\nas\\share\\ep1", "\\\\nas\\share\\vox.wav" },
        { "relative to a project on the share", "Media\\a b.wav", "\\\\nas\\share\\ep1", "\\\\nas\\share\\ep1\\Media\\a b.wav" },
        { "relative climbing out of the share", "..\\..\\..\\x.wav", "\\\\nas\\share\\ep1", "\\\\nas\\share\\x.wav" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto resolved = reaperlookup::resolveMediaPath (c.fileText, juce::File (spelled (c.projectFolder)));
        EXPECT_EQ (resolved, spelled (c.expected));
        EXPECT_EQ (juce::File (resolved).getFullPathName(), resolved) << "the reader opens the same path";
    }
}
} // namespace rppmediapathtest
