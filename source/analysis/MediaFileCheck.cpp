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

juce::String tooManyChannels (uint32_t channels)
{
    return juce::String (channels) + " channels (more than " + juce::String (maxChannels) + ")";
}

juce::String tooManyEntries (int type, uint32_t count)
{
    return "its " + nameOf (type) + " chunk claims " + juce::String (count) + " entries (more than " + juce::String (maxMarkers) + ")";
}

// How a container lays out its chunks: the byte order of the sizes, the chunk
// that holds the audio, and whether the pad byte follows an odd size (RIFF) or
// an odd end offset (AIFF, as its reader steps).
struct Layout
{
    bool bigEndian;
    int audioChunk;
    bool padBySize;
};

// Walks the chunks from offset 12 up to end (or to an audio chunk that runs to
// it, after which the reader reads nothing more) and asks check about each one
// with the stream at the start of its body.
template <typename Check>
juce::String walkChunks (juce::InputStream& in, int64_t end, const Layout& layout, Check&& check)
{
    int64_t position = 12;
    for (int chunks = 1; position + 8 <= end; ++chunks)
    {
        if (chunks > maxChunks)
            return "more than " + juce::String (maxChunks) + " chunks";
        in.setPosition (position);
        const auto type = in.readInt();
        const auto size = (uint32_t) (layout.bigEndian ? in.readIntBigEndian() : in.readInt());
        const auto chunkEnd = position + 8 + (int64_t) size;
        if (type == layout.audioChunk && chunkEnd >= end)
            break;
        if (auto refusal = check (type, size, chunkEnd); refusal.isNotEmpty())
            return refusal;
        position = chunkEnd + (layout.padBySize ? (int64_t) (size & 1) : (chunkEnd & 1));
    }
    return {};
}

// The channel count of a format chunk, before a reader builds its channel
// layout from it (the WAV reader names a channel type per channel, past the
// range of the type for more than 128).
juce::String checkChannels (uint32_t channels)
{
    return channels > maxChannels ? tooManyChannels (channels) : juce::String();
}

// The RIFF format chunk's channel count; the chunks the WAV reader parses into
// its metadata must lie within the file, and a cue chunk claim at most
// maxMarkers cue points.
juce::String checkWavChunks (juce::InputStream& in, int64_t end, int64_t fileSize)
{
    static const int parsed[] { chunkName ("LIST"), chunkName ("cue "), chunkName ("bext"), chunkName ("smpl"), chunkName ("inst"), chunkName ("INST") };
    return walkChunks (in, end, { false, chunkName ("data"), true }, [&] (int type, uint32_t size, int64_t chunkEnd) -> juce::String
    {
        if (type == chunkName ("fmt "))
        {
            in.skipNextBytes (2); // the format tag
            return checkChannels ((uint16_t) in.readShort());
        }
        if (std::find (std::begin (parsed), std::end (parsed), type) == std::end (parsed))
            return {};
        if (chunkEnd > fileSize)
            return runsPastTheEnd (type, size);
        if (const auto cues = (uint32_t) in.readInt(); type == chunkName ("cue ") && cues > (uint32_t) maxMarkers)
            return tooManyEntries (type, cues);
        return {};
    });
}

// The AIFF common chunk's channel count; the chunks whose entries the AIFF
// reader reads one by one, by the count at their start, and the instrument
// chunk it allocates by its size, must lie within the file, and the counts be
// at most maxMarkers.
juce::String checkAiffChunks (juce::InputStream& in, int64_t end, int64_t fileSize)
{
    const auto markers = chunkName ("MARK"), comments = chunkName ("COMT"), instrument = chunkName ("INST");
    return walkChunks (in, end, { true, chunkName ("SSND"), false }, [&] (int type, uint32_t size, int64_t chunkEnd) -> juce::String
    {
        if (type == chunkName ("COMM"))
            return checkChannels ((uint16_t) in.readShortBigEndian());
        if (type != markers && type != comments && type != instrument)
            return {};
        if (chunkEnd > fileSize)
            return runsPastTheEnd (type, size);
        if (const auto count = (uint32_t) (uint16_t) in.readShortBigEndian(); type != instrument && count > (uint32_t) maxMarkers)
            return tooManyEntries (type, count);
        return {};
    });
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
        return tooManyChannels (reader.numChannels);

    // The WAV and AIFF readers step through whole frames of 8, 16, 24 or 32-bit
    // samples; the AIFF reader divides by a frame that other sizes make zero bytes
    // long, and fills nothing in for them.
    const auto bits = reader.bitsPerSample;
    const bool framed = reader.getFormatName() == "WAV file" || reader.getFormatName() == "AIFF file";
    if (framed && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return juce::String (bits) + "-bit samples (only 8, 16, 24 and 32 are read)";
    if (bits > maxBitsPerSample)
        return juce::String (bits) + "-bit samples (more than " + juce::String (maxBitsPerSample) + ")";
    if (reader.sampleRate > maxSampleRate)
        return "a rate of " + juce::String ((juce::int64) reader.sampleRate) + " Hz (more than " + juce::String ((juce::int64) maxSampleRate) + ")";
    return {};
}
} // namespace mediacheck
