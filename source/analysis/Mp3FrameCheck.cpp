#include "analysis/Mp3FrameCheck.h"

#include <algorithm>
#include <cstdint>

namespace mediacheck
{
namespace
{
// The decoder gives up searching for the next frame header this many bytes on.
constexpr int64_t headerSearchLimit = 32768;

// Whether the decoder takes the bytes at a position for a VBR header depends on
// the first 40 of them, where the "Xing" or "Info" tag ends at the latest. It
// reads them into an array that the end of the file leaves partly unwritten,
// so within 40 bytes of the end the outcome is not known.
constexpr int64_t vbrTagReach = 40;

// The file's bytes; past the end they read as 0.
struct Bytes
{
    const uint8_t* data;
    int64_t size;

    uint8_t operator[] (int64_t i) const noexcept { return i >= 0 && i < size ? data[i] : 0; }

    uint32_t bigEndianAt (int64_t i) const noexcept
    {
        return ((uint32_t) (*this)[i] << 24) | ((uint32_t) (*this)[i + 1] << 16) | ((uint32_t) (*this)[i + 2] << 8) | (*this)[i + 3];
    }
};

// A frame header as the decoder reads it.
struct FrameHeader
{
    uint32_t bits;

    int layer() const noexcept { return 4 - (int) ((bits >> 17) & 3); }
    int bitrateIndex() const noexcept { return (int) ((bits >> 12) & 15); }

    // A header the decoder's search takes after frames of previousLayer (0 before the first).
    bool isValidAfter (int previousLayer) const noexcept
    {
        return (bits & 0xffe00000u) == 0xffe00000u && layer() != 4 && (previousLayer <= 0 || layer() == previousLayer) && bitrateIndex() != 15
            && ((bits >> 10) & 3) != 3 && (bits & 3) != 2;
    }

    // The decoder reads no free-format frame: it stops there.
    bool isFreeFormat() const noexcept { return bitrateIndex() == 0; }

    bool usesIntensityStereo() const noexcept { return layer() == 3 && ((bits >> 6) & 3) == 1 && ((bits >> 4) & 1) != 0; }

    // The bytes from the end of the header to the next frame, as the decoder
    // counts them (free format excepted).
    int64_t frameSize() const noexcept
    {
        static constexpr int kilobits[2][3][16] {
            { { 0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448 },
              { 0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384 },
              { 0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320 } },
            { { 0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256 },
              { 0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160 },
              { 0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160 } }
        };
        static constexpr int rates[] { 44100, 48000, 32000, 22050, 24000, 16000, 11025, 12000, 8000 };

        const bool mpeg25 = (bits & (1u << 20)) == 0;
        const int lsf = mpeg25 ? 1 : ((bits & (1u << 19)) != 0 ? 0 : 1);
        const int rate = rates[(int) ((bits >> 10) & 3) + (mpeg25 ? 6 : lsf * 3)];
        const int padding = (int) ((bits >> 9) & 1);
        const int rateKilobits = kilobits[lsf][layer() - 1][bitrateIndex()];
        if (layer() == 1)
            return ((rateKilobits * 12000) / rate + padding) * 4 - 4;
        if (layer() == 2)
            return (rateKilobits * 144000) / rate + padding - 4;
        return (rateKilobits * 144000) / (rate << lsf) + padding - 4;
    }
};

// Where the decoder's search from `from` finds the next frame header after
// frames of previousLayer, or -1 when it finds none.
int64_t findHeader (const Bytes& bytes, int64_t from, int previousLayer)
{
    uint32_t header = 0;
    for (int64_t at = from, offset = -3; at < bytes.size && at <= from + headerSearchLimit; ++at, ++offset)
    {
        header = (header << 8) | bytes[at];
        if (offset >= 0 && FrameHeader { header }.isValidAfter (previousLayer))
            return from + offset;
    }
    return -1;
}

// Whether the decoder takes the bytes at `at` for a VBR header, and how far it
// then skips (0: no VBR header).
struct VbrHeader
{
    bool known = true;
    int64_t skip = 0;
};

VbrHeader vbrHeaderAt (const Bytes& bytes, int64_t at)
{
    if (at + vbrTagReach > bytes.size)
        return { false, 0 };

    const auto b1 = bytes[at + 1], b2 = bytes[at + 2], b3 = bytes[at + 3];
    if (((b1 >> 1) & 3) != 1)
        return {};

    const int mpeg1 = (b1 >> 3) & 1, mode = (b3 >> 6) & 3;
    const auto tag = at + (mpeg1 != 0 ? (mode != 3 ? 36 : 21) : (mode != 3 ? 21 : 13));
    const auto isTag = [&] (const char* name) {
        return bytes[tag] == name[0] && bytes[tag + 1] == name[1] && bytes[tag + 2] == name[2] && bytes[tag + 3] == name[3];
    };
    if (! isTag ("Xing") && ! isTag ("Info"))
        return {};

    static constexpr int kilobits[3][16] { { 0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, -1 },
                                           { 0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, -1 },
                                           { 0, 8, 16, 24, 32, 40, 48, 56, 64, -1, -1, -1, -1, -1, -1, -1 } };
    static constexpr int rates[3][4] { { 22050, 24000, 16000, -1 }, { 44100, 48000, 32000, -1 }, { 11025, 12000, 8000, -1 } };
    const int rateIndex = (b2 >> 2) & 3;
    const int rate = (b1 >> 4) == 0xe ? rates[2][rateIndex] : rates[mpeg1][rateIndex];
    const int bitrate = kilobits[mpeg1][(b2 >> 4) & 15];
    return { true, std::max<int64_t> (((mpeg1 + 1) * 72000 * bitrate) / rate, 1) };
}

// Where the decoder starts searching for frames: past an ID3v2 tag whose
// header it accepts, else at the start.
int64_t afterId3Tag (const Bytes& bytes)
{
    if (bytes.size < 10 || bytes[0] != 'I' || bytes[1] != 'D' || bytes[2] != '3')
        return 0;
    if (bytes[4] == 0xff || ((bytes[6] | bytes[7] | bytes[8] | bytes[9]) & 0x80) != 0)
        return 0;
    const auto length = ((int64_t) bytes[6] << 21) | ((int64_t) bytes[7] << 14) | ((int64_t) bytes[8] << 7) | (int64_t) bytes[9];
    return std::min (10 + length, bytes.size);
}

juce::String usesIntensityStereo (int64_t at)
{
    return "its frame at byte " + juce::String (at) + " uses intensity stereo (not read)";
}

// Near the end, where the decoder's next steps depend on bytes it never
// wrote, any header it might then take counts.
juce::String refusalOfAnyHeaderFrom (const Bytes& bytes, int64_t from)
{
    for (auto at = from; at + 4 <= bytes.size; ++at)
        if (const FrameHeader header { bytes.bigEndianAt (at) }; header.isValidAfter (0) && header.usesIntensityStereo())
            return usesIntensityStereo (at);
    return {};
}

// The decoder's state between frames that decides where it reads next.
struct Walk
{
    int64_t position = 0;
    int layer = 0;            // of the last header read; the search takes only this layer
    int64_t lastFrameSize = -1;
    bool resync = true;       // bytes were skipped to reach the last frame
    int64_t headersFound = 0;
};

// Every header the walk finds counts, whether the decoder reads on from it or
// not: a read that starts past the start of the file returns to one of them
// and decodes from there. Only the first may be a VBR header, which the
// decoder skips, for a return to any later one skips it where reading on from
// the header before would not.
juce::String refusalOfHeaderAt (const Bytes& bytes, int64_t at, const Walk& walk)
{
    if (FrameHeader { bytes.bigEndianAt (at) }.usesIntensityStereo())
        return usesIntensityStereo (at);
    if (walk.headersFound == 0)
        return {};
    const auto vbr = vbrHeaderAt (bytes, at);
    if (! vbr.known)
        return refusalOfAnyHeaderFrom (bytes, at);
    return vbr.skip > 0 ? "a VBR header in its frame at byte " + juce::String (at) + " (only the first frame may hold one)" : juce::String();
}

juce::String refusalOfFrames (const Bytes& bytes)
{
    Walk walk;
    walk.position = afterId3Tag (bytes);
    for (;;)
    {
        const auto header = findHeader (bytes, walk.position, walk.layer);
        if (header >= 0)
        {
            if (auto refusal = refusalOfHeaderAt (bytes, header, walk); refusal.isNotEmpty())
                return refusal;
            ++walk.headersFound;
        }

        // The decoder looks for a VBR header where it stands, before it steps to the header it found.
        if (walk.lastFrameSize == -1 || walk.resync)
        {
            walk.resync = false;
            const auto vbr = vbrHeaderAt (bytes, walk.position);
            if (! vbr.known)
                return refusalOfAnyHeaderFrom (bytes, walk.position);
            if (vbr.skip > 0)
            {
                if (walk.headersFound != 1 || header != walk.position)
                    return "a VBR header at byte " + juce::String (walk.position) + " (only the first frame may hold one)";
                walk.position += vbr.skip;
                continue;
            }
        }

        if (header < 0)
            return {};
        if (header > walk.position)
        {
            walk.resync = true;
            walk.lastFrameSize += header - walk.position;
        }

        const FrameHeader frame { bytes.bigEndianAt (header) };
        walk.layer = frame.layer();
        walk.position = header + 4;
        if (frame.isFreeFormat())
            continue;
        walk.lastFrameSize = frame.frameSize();
        walk.position = std::min (header + 4 + frame.frameSize(), bytes.size);
    }
}
} // namespace

juce::String refusalOfMp3Frames (const juce::File& file)
{
    const juce::MemoryMappedFile mapped (file, juce::MemoryMappedFile::readOnly);
    if (mapped.getData() == nullptr)
        return {};
    return refusalOfFrames ({ static_cast<const uint8_t*> (mapped.getData()), (int64_t) mapped.getSize() });
}
} // namespace mediacheck
