#include "analysis/MediaFileCheck.h"

#include <algorithm>
#include <cstdint>

namespace mediacheck
{
namespace
{
// A chunk name as the readers compare it: its four bytes read as a little-endian int.
int chunkName (const char* name) noexcept
{
    return (int) juce::ByteOrder::littleEndianInt (name);
}

juce::String nameOf (int type)
{
    char text[4] {};
    for (int i = 0; i < 4; ++i)
        text[i] = (char) ((uint32_t) type >> (8 * i));
    return juce::String::fromUTF8 (text, 4);
}

juce::String runsPastTheEnd (int type, uint32_t size)
{
    return "its " + nameOf (type) + " chunk claims " + juce::String (size) + " bytes, more than the file holds";
}

juce::String tooManyEntries (int type, uint32_t count)
{
    return "its " + nameOf (type) + " chunk claims " + juce::String (count) + " entries (more than " + juce::String (maxMarkers) + ")";
}

juce::String tooManyChunks()
{
    return "more than " + juce::String (maxChunks) + " chunks";
}

// The RIFF chunks the WAV reader parses into its metadata, and the entry count
// at the start of a cue chunk.
juce::String checkWavChunks (juce::InputStream& in, int64_t end, int64_t fileSize)
{
    static const int parsed[] { chunkName ("LIST"), chunkName ("cue "), chunkName ("bext"), chunkName ("smpl"), chunkName ("inst"), chunkName ("INST") };
    int64_t position = 12;
    for (int chunks = 1; position + 8 <= end; ++chunks)
    {
        if (chunks > maxChunks)
            return tooManyChunks();
        in.setPosition (position);
        const auto type = in.readInt();
        const auto size = (uint32_t) in.readInt();
        const auto chunkEnd = position + 8 + (int64_t) size;

        if (type == chunkName ("data"))
        {
            if (chunkEnd >= end)
                break; // the audio runs to the end: nothing after it is read
        }
        else if (std::find (std::begin (parsed), std::end (parsed), type) != std::end (parsed))
        {
            if (chunkEnd > fileSize)
                return runsPastTheEnd (type, size);
            if (type == chunkName ("cue "))
                if (const auto cues = (uint32_t) in.readInt(); cues > (uint32_t) maxMarkers)
                    return tooManyEntries (type, cues);
        }
        position = chunkEnd + (size & 1);
    }
    return {};
}

// The AIFF chunks whose entries the AIFF reader reads one by one, by the count
// at their start, and the instrument chunk it allocates by its size.
juce::String checkAiffChunks (juce::InputStream& in, int64_t end, int64_t fileSize)
{
    const auto markers = chunkName ("MARK"), comments = chunkName ("COMT");
    int64_t position = 12;
    for (int chunks = 1; position + 8 <= end; ++chunks)
    {
        if (chunks > maxChunks)
            return tooManyChunks();
        in.setPosition (position);
        const auto type = in.readInt();
        const auto size = (uint32_t) in.readIntBigEndian();
        const auto chunkEnd = position + 8 + (int64_t) size;

        if (type == chunkName ("SSND"))
        {
            if (chunkEnd >= end)
                break;
        }
        else if (type == markers || type == comments || type == chunkName ("INST"))
        {
            if (chunkEnd > fileSize)
                return runsPastTheEnd (type, size);
            if (type != chunkName ("INST"))
                if (const auto count = (uint32_t) (uint16_t) in.readShortBigEndian(); count > (uint32_t) maxMarkers)
                    return tooManyEntries (type, count);
        }
        position = chunkEnd + (chunkEnd & 1);
    }
    return {};
}
} // namespace

juce::String refusalOfLayout (const juce::File& file)
{
    juce::FileInputStream in (file);
    if (! in.openedOk())
        return {};

    const auto fileSize = (int64_t) in.getTotalLength();
    const auto container = in.readInt();
    if (container == chunkName ("RIFF") || container == chunkName ("RF64"))
    {
        // The reader walks a RIFF file's chunks up to the size its header gives,
        // an RF64 file's (whose header size is a placeholder) up to the end.
        const auto declared = (int64_t) (uint32_t) in.readInt() + 8;
        const auto end = container == chunkName ("RF64") ? fileSize : std::min (fileSize, declared);
        return in.readInt() == chunkName ("WAVE") ? checkWavChunks (in, end, fileSize) : juce::String();
    }
    if (container == chunkName ("FORM"))
    {
        const auto declared = (int64_t) in.readIntBigEndian() + 8;
        const auto form = in.readInt();
        if (form != chunkName ("AIFF") && form != chunkName ("AIFC"))
            return {};
        return checkAiffChunks (in, std::min (fileSize, declared), fileSize);
    }
    return {};
}

juce::String refusalOfFormat (const juce::AudioFormatReader& reader)
{
    if (reader.numChannels > maxChannels)
        return juce::String (reader.numChannels) + " channels (more than " + juce::String (maxChannels) + ")";
    if (reader.bitsPerSample > maxBitsPerSample)
        return juce::String (reader.bitsPerSample) + "-bit samples (more than " + juce::String (maxBitsPerSample) + ")";
    if (reader.sampleRate > maxSampleRate)
        return "a rate of " + juce::String ((juce::int64) reader.sampleRate) + " Hz (more than " + juce::String ((juce::int64) maxSampleRate) + ")";
    return {};
}
} // namespace mediacheck
