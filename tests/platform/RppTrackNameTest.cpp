#include "analysis/RppTrackMedia.h"

#include <gtest/gtest.h>

namespace rpptracknametest
{
namespace
{
juce::String utf8 (const char* text)
{
    return juce::String (juce::CharPointer_UTF8 (text));
}

struct NameCase
{
    const char* what;
    juce::String trackName; // as the project holds it
    juce::String hostName;  // as the host gives it
    bool matches;
};
} // namespace

// The host's track name finds the project's track whatever the case, in every
// script, and whatever the system and its locale; a different letter that
// only looks alike does not.
TEST (RppTrackName, MatchesIgnoringCaseInEveryScript)
{
    const NameCase cases[] {
        { "ASCII", "Lead Vox", "LEAD VOX", true },
        { "accented Latin", utf8 ("C\xc3\xa9sar"), utf8 ("C\xc3\x89SAR"), true },
        { "Latin Extended", utf8 ("\xc5\x81\xc3\xb3\x64\xc5\xba"), utf8 ("\xc5\x81\xc3\x93\x44\xc5\xb9"), true }, // Łódź, ŁÓDŹ
        { "Cyrillic", utf8 ("\xd0\x92 \xd0\xbd\xd0\xbe\xd1\x87\xd1\x8c"), utf8 ("\xd0\x92 \xd0\x9d\xd0\x9e\xd0\xa7\xd0\xac"), true }, // В ночь, В НОЧЬ
        { "Greek with final sigma", utf8 ("\xce\xa3\xce\xbf\xcf\x86\xcf\x8c\xcf\x82"), utf8 ("\xce\xa3\xce\x9f\xce\xa6\xce\x8c\xce\xa3"), true }, // Σοφός, ΣΟΦΌΣ
        { "Armenian", utf8 ("\xd5\xa5\xd6\x80\xd5\xa3"), utf8 ("\xd4\xb5\xd5\x90\xd4\xb3"), true }, // երգ, ԵՐԳ
        { "unaccented against accented", "Cesar", utf8 ("C\xc3\x89SAR"), false },
        { "Latin e against Cyrillic e", "Vera", utf8 ("V\xd0\xb5ra"), false },
    };

    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("kd-track-name-" + juce::Uuid().toString());
    const auto media = folder.getChildFile ("vox.wav");
    ASSERT_TRUE (folder.createDirectory());
    ASSERT_TRUE (media.replaceWithText ("x"));
    const auto project = folder.getChildFile ("song.rpp");

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ASSERT_TRUE (project.replaceWithText ("<REAPER_PROJECT\n<TRACK\nNAME \"" + c.trackName + "\"\n<ITEM\nPOSITION 1\nLENGTH 2\n<SOURCE WAVE\nFILE \"vox.wav\"\n>\n>\n>\n>\n"));
        juce::String report;
        const auto found = reaperlookup::parseRppTrackMedia (project, report, c.hostName);
        EXPECT_EQ (found.size(), c.matches ? 1u : 0u) << report;
    }
    folder.deleteRecursively();
}
} // namespace rpptracknametest
