/*
 * Keeps the A/B slot contents behind one mutex, taken by every accessor, and writes a slot tree as
 * Base64 of its XML text.
 */
#include "state/AbSnapshots.h"

AbSnapshots::Contents AbSnapshots::read() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return contents;
}

void AbSnapshots::replace (Contents newContents)
{
    const std::lock_guard<std::mutex> guard (lock);
    contents = std::move (newContents);
}

bool AbSnapshots::bothFilled() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return contents.slotA.isValid() && contents.slotB.isValid();
}

juce::String stateTreeToXmlText (const juce::ValueTree& tree)
{
    const auto xml = tree.createXml();
    // A tree that gives no XML, such as an empty slot, is saved as empty text.
    if (xml == nullptr)
        return {};

    const auto text = xml->toString();
    return juce::Base64::toBase64 (text.toRawUTF8(), text.getNumBytesAsUTF8());
}
