#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <mutex>

// The two A/B slots and which one the live setting belongs to. A slot is empty
// (an invalid tree) or a complete copy of the parameter tree; slot trees are
// replaced, never edited in place. A lock keeps a save on the host's state
// thread apart from a store, swap or restore on the message thread.
class AbSnapshots
{
public:
    struct Contents
    {
        juce::ValueTree slotA;
        juce::ValueTree slotB;
        bool showingA = true;
    };

    AbSnapshots() = default;

    Contents read() const;
    void replace (Contents newContents);
    bool bothFilled() const;

private:
    mutable std::mutex lock;
    Contents contents;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AbSnapshots)
};

// A slot's text in the saved state: the tree as XML text in the framework's
// default format (declaration, CR LF, wrapped attributes), as UTF-8, in Base64.
juce::String stateTreeToXmlText (const juce::ValueTree& tree);
