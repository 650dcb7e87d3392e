#pragma once

#include "gui/foundation/SectionBase.h"
#include "gui/support/GuiTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// What a card reports while a test drives it: every focus event and the
// plain value of any parameter the test reads afterwards.
namespace sectiontest
{
struct FocusLog
{
    std::vector<ScopeFocusEvent> events;

    void attach (SectionBase& card)
    {
        card.onFocusEvent = [this] (const ScopeFocusEvent& e) { events.push_back (e); };
    }

    const ScopeFocusEvent* last() const { return events.empty() ? nullptr : &events.back(); }

    // The latest event with this text, or null.
    const ScopeFocusEvent* find (const juce::String& text) const
    {
        for (auto it = events.rbegin(); it != events.rend(); ++it)
            if (it->text == text)
                return &*it;
        return nullptr;
    }

    bool anyStartingWith (const juce::String& prefix) const
    {
        for (const auto& e : events)
            if (e.text.startsWith (prefix))
                return true;
        return false;
    }
};

// Names parameterised cases after their name field.
struct CaseName
{
    template <typename Case>
    std::string operator() (const ::testing::TestParamInfo<Case>& caseInfo) const
    {
        return caseInfo.param.name;
    }
};

inline float plainValue (juce::AudioProcessorValueTreeState& tree, const juce::String& id)
{
    return tree.getRawParameterValue (id)->load();
}
} // namespace sectiontest
