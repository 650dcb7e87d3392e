#pragma once

#include <juce_core/juce_core.h>

#include <optional>

// The item ids of the gear menu's preset submenus, fixed when the menu is
// built. Factory presets take 100 + index, user presets 200 + index and their
// delete items 400 + index while the lists are short; longer lists move the
// next range up, so the three ranges never overlap however many presets
// exist. The user names are kept as listed, so a result names the preset
// that was on screen.
struct SettingsMenuLayout
{
    static constexpr int factoryBase = 100;
    static constexpr int minFactorySlots = 100;
    static constexpr int minUserSlots = 200;

    SettingsMenuLayout (int factoryCount, juce::StringArray userNames);

    int factoryId (int index) const noexcept { return factoryBase + index; }
    int userId (int index) const noexcept { return userBase + index; }
    int deleteId (int index) const noexcept { return deleteBase + index; }

    // The list index an id stands for, or nothing when the id is outside
    // that list's range.
    std::optional<int> factoryIndex (int id) const noexcept;
    std::optional<int> userIndex (int id) const noexcept;
    std::optional<int> deleteIndex (int id) const noexcept;

    int factoryCount = 0;
    juce::StringArray userNames;
    int userBase = 200;
    int deleteBase = 400;
};
