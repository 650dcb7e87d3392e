/*
 * Splits a state file that a host saved through JUCE's VST3 layer. The file's bytes are read as
 * JUCE binary XML, the IComponent child's text is base64-decoded into the component chunk, and the
 * chunk is split into the plug-in's own part and a trailer marked by privateTrailerMagic at its
 * end. pluginXml reads the plug-in part back as XML. writeWithPluginXml rebuilds the chunk from
 * new XML plus the kept trailer and rewrites the whole file. If loading or decoding fails, `host`
 * or both parts stay empty. writeWithPluginXml needs `host` and its IComponent child to exist.
 */
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstring>
#include <memory>

namespace testsupport
{
// Matched against the chunk's last bytes to tell whether a trailer is present.
inline constexpr const char* privateTrailerMagic = "JUCEPrivateData";

// The state a host saved through JUCE's VST3 layer: the host XML around the
// component chunk, and that chunk split into the plug-in's own part and the
// private trailer the VST3 wrapper appends.
struct HostedState
{
    std::unique_ptr<juce::XmlElement> host;
    juce::MemoryBlock pluginPart;
    juce::MemoryBlock trailer;

    explicit HostedState (const juce::File& file)
    {
        juce::MemoryBlock bytes;
        if (! file.loadFileAsData (bytes))
            return;
        host = juce::AudioProcessor::getXmlFromBinary (bytes.getData(), (int) bytes.getSize());
        const auto* component = host != nullptr ? host->getChildByName ("IComponent") : nullptr;
        juce::MemoryBlock chunk;
        if (component == nullptr || ! chunk.fromBase64Encoding (component->getAllSubText()))
            return;

        auto size = chunk.getSize();
        const auto magicLength = std::strlen (privateTrailerMagic);
        const auto* data = static_cast<const char*> (chunk.getData());
        // The chunk must hold the marker plus two uint64 fields. The size of the private data is
        // read from the 8 bytes just before the marker.
        if (size >= magicLength + 2 * sizeof (juce::uint64) && std::memcmp (data + size - magicLength, privateTrailerMagic, magicLength) == 0)
        {
            juce::uint64 privateSize = 0;
            std::memcpy (&privateSize, data + size - magicLength - sizeof (juce::uint64), sizeof (privateSize));
            // jmin stops the size going below zero when the stored size is larger than the chunk,
            // in which case the whole chunk becomes trailer. For example, a 1000-byte chunk with
            // privateSize 40 and the 15-byte marker gives a 71-byte trailer and a 929-byte plug-in
            // part.
            size -= juce::jmin (size, (size_t) privateSize + magicLength + 2 * sizeof (juce::uint64));
        }
        pluginPart = juce::MemoryBlock (data, size);
        // The trailer runs from the end of the plug-in part to the end of the chunk, and is empty
        // when no marker was found.
        trailer = juce::MemoryBlock (data + size, chunk.getSize() - size);
    }

    std::unique_ptr<juce::XmlElement> pluginXml() const
    {
        return juce::AudioProcessor::getXmlFromBinary (pluginPart.getData(), (int) pluginPart.getSize());
    }

    bool writeWithPluginXml (const juce::XmlElement& xml, const juce::File& file)
    {
        juce::MemoryBlock chunk;
        juce::AudioProcessor::copyXmlToBinary (xml, chunk);
        chunk.append (trailer.getData(), trailer.getSize());
        // Neither `host` nor this child is checked for null here.
        auto* component = host->getChildByName ("IComponent");
        component->deleteAllTextElements();
        component->addTextElement (chunk.toBase64Encoding());
        juce::MemoryBlock bytes;
        juce::AudioProcessor::copyXmlToBinary (*host, bytes);
        return file.replaceWithData (bytes.getData(), bytes.getSize());
    }
};

} // namespace testsupport
