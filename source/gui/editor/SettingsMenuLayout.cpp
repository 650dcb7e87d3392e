/*
 * Maps gear-menu item ids back to list indices. The constructor fixes where each of the three
 * ranges starts from the list sizes. Each lookup subtracts its range's base and checks the result
 * against that list's length.
 */
#include "gui/editor/SettingsMenuLayout.h"

namespace
{
// Returns id - base when id lies in [base, base + count), otherwise nothing; a count of zero gives
// nothing for every id. Example: id 203 with base 200 and count 5 gives 3.
std::optional<int> indexIn (int id, int base, int count) noexcept
{
    if (id < base || id - base >= count)
        return std::nullopt;
    return id - base;
}
} // namespace

SettingsMenuLayout::SettingsMenuLayout (int factories, juce::StringArray names)
    : factoryCount (juce::jmax (factories, 0)),
      userNames (std::move (names))
{
    // Each range gets at least its minimum slots: with 150 factory presets, user ids start at 100
    // + 150 = 250 and delete ids at 450, instead of 200 and 400.
    userBase = factoryBase + juce::jmax (minFactorySlots, factoryCount);
    deleteBase = userBase + juce::jmax (minUserSlots, userNames.size());
}

std::optional<int> SettingsMenuLayout::factoryIndex (int id) const noexcept
{
    return indexIn (id, factoryBase, factoryCount);
}

std::optional<int> SettingsMenuLayout::userIndex (int id) const noexcept
{
    return indexIn (id, userBase, userNames.size());
}

std::optional<int> SettingsMenuLayout::deleteIndex (int id) const noexcept
{
    return indexIn (id, deleteBase, userNames.size());
}
