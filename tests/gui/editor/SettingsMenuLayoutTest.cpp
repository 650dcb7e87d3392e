/*
 * Checks how SettingsMenuLayout turns factory, user and delete preset indices into menu item ids
 * and back again. With a short list the ids use fixed bases: factory from 100, user from 200 and
 * delete from 400. For every preset count tried, the three id ranges stay apart and sit above 51.
 * Each id also maps back to exactly one kind.
 */
#include "gui/editor/SettingsMenuLayout.h"

#include <gtest/gtest.h>

#include <set>

namespace settingsmenulayouttest
{
namespace
{
// Builds placeholder user preset names "p0", "p1" and so on; the tests only vary how many there
// are.
juce::StringArray names (int count)
{
    juce::StringArray list;
    for (int i = 0; i < count; ++i)
        list.add ("p" + juce::String (i));
    return list;
}
} // namespace

TEST (SettingsMenuLayout, ShortListsKeepTheUsualIds)
{
    const SettingsMenuLayout layout (9, names (3));
    EXPECT_EQ (layout.factoryId (0), 100);
    EXPECT_EQ (layout.userId (2), 202);
    EXPECT_EQ (layout.deleteId (0), 400);
    // Nine factory presets give indices 0 to 8, so 108 maps back to 8 and 109 maps to nothing.
    EXPECT_EQ (layout.factoryIndex (108), 8);
    EXPECT_FALSE (layout.factoryIndex (109));
    EXPECT_EQ (layout.userIndex (202), 2);
    EXPECT_FALSE (layout.userIndex (203));
    EXPECT_EQ (layout.deleteIndex (401), 1);
    EXPECT_FALSE (layout.deleteIndex (399));
}

TEST (SettingsMenuLayout, IdRangesNeverOverlapHoweverManyPresetsExist)
{
    // With 201 user presets, the short-list spacing would put userId(200) at 400, the same as
    // deleteId(0). Cases 200 and 201 straddle that point.
    for (const auto& [factories, users] : { std::pair { 9, 0 }, { 9, 200 }, { 9, 201 }, { 150, 450 }, { 0, 1000 } })
    {
        const SettingsMenuLayout layout (factories, names (users));
        std::set<int> ids;
        for (int i = 0; i < factories; ++i)
            ids.insert (layout.factoryId (i));
        for (int i = 0; i < users; ++i)
        {
            ids.insert (layout.userId (i));
            ids.insert (layout.deleteId (i));
        }
        // The set holds as many ids as were inserted only if no two ids were equal.
        EXPECT_EQ ((int) ids.size(), factories + 2 * users) << factories << " factory, " << users << " user presets";
        EXPECT_GT (*ids.begin(), 51) << "above the fixed items";

        for (int id : ids)
        {
            // Adds up the reverse lookups that succeed, so an id claimed by two kinds or by none
            // gives a count other than 1.
            const int kinds = (int) layout.factoryIndex (id).has_value() + (int) layout.userIndex (id).has_value()
                              + (int) layout.deleteIndex (id).has_value();
            EXPECT_EQ (kinds, 1) << "id " << id;
        }
    }
}
} // namespace settingsmenulayouttest
