/*
 * Copies chosen root properties from the live parameter tree onto an incoming tree before the
 * incoming one replaces it; keepAll and keepEditorPreferences are fixed key lists for keep,
 * differing only in the output trim.
 */
#include "state/RootPreferences.h"

#include "state/StateKeys.h"

namespace rootPreferences
{
void keep (const juce::ValueTree& live, juce::ValueTree& incoming, std::initializer_list<const char*> keys)
{
    for (const auto* key : keys)
    {
        // A key the live tree lacks is removed from the incoming tree as well, so an incoming
        // setting can never bring in a preference of its own.
        if (live.hasProperty (key))
            incoming.setProperty (key, live.getProperty (key), nullptr);
        else
            incoming.removeProperty (key, nullptr);
    }
}

void keepAll (const juce::ValueTree& live, juce::ValueTree& incoming)
{
    keep (live, incoming, { stateKeys::tooltipsEnabled, stateKeys::catCommentsEnabled, stateKeys::analyzerOpen, stateKeys::outputAutoTrim });
}

void keepEditorPreferences (const juce::ValueTree& live, juce::ValueTree& incoming)
{
    keep (live, incoming, { stateKeys::tooltipsEnabled, stateKeys::catCommentsEnabled, stateKeys::analyzerOpen });
}
} // namespace rootPreferences
