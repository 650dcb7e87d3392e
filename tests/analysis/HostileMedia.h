#pragma once

#include <juce_core/juce_core.h>

#include <cmath>
#include <cstdint>
#include <initializer_list>

// Media files written byte by byte, for the ones no host writes: a header that
// claims thousands of channels, markers or bytes the file does not have.
namespace hostilemedia
{
// One chunk: its four-letter name, the size its header claims (the body's own
// size unless given) and its body, with a pad byte after an odd body.
struct Chunk
{
    const char* name;
    juce::MemoryBlock body;
    int64_t claimedSize = -1;
};

inline juce::MemoryBlock container (const char* outer, const char* form, std::initializer_list<Chunk> chunks, bool bigEndian)
{
    juce::MemoryOutputStream inner;
    inner.write (form, 4);
    for (const auto& chunk : chunks)
    {
        const auto size = (uint32_t) (chunk.claimedSize >= 0 ? chunk.claimedSize : (int64_t) chunk.body.getSize());
        inner.write (chunk.name, 4);
        bigEndian ? inner.writeIntBigEndian ((int) size) : inner.writeInt ((int) size);
        inner.write (chunk.body.getData(), chunk.body.getSize());
        if (chunk.body.getSize() % 2 != 0 && chunk.claimedSize < 0)
            inner.writeByte (0);
    }
    juce::MemoryOutputStream file;
    file.write (outer, 4);
    bigEndian ? file.writeIntBigEndian ((int) inner.getDataSize()) : file.writeInt ((int) inner.getDataSize());
    file << inner.getMemoryBlock();
    return file.getMemoryBlock();
}

inline juce::MemoryBlock wav (std::initializer_list<Chunk> chunks) { return container ("RIFF", "WAVE", chunks, false); }
inline juce::MemoryBlock aiff (std::initializer_list<Chunk> chunks) { return container ("FORM", "AIFF", chunks, true); }

// A PCM format chunk; bytesPerFrame 0 means channels x bits / 8.
inline juce::MemoryBlock wavFormat (int channels, int bits, int rate, int bytesPerFrame = 0)
{
    const auto frame = bytesPerFrame > 0 ? bytesPerFrame : channels * bits / 8;
    juce::MemoryOutputStream out;
    out.writeShort (1);
    out.writeShort ((short) channels);
    out.writeInt (rate);
    out.writeInt (rate * frame);
    out.writeShort ((short) frame);
    out.writeShort ((short) bits);
    return out.getMemoryBlock();
}

// An AIFF common chunk with the rate as an 80-bit extended number.
inline juce::MemoryBlock aiffCommon (int channels, int frames, int bits, double rate)
{
    juce::MemoryOutputStream out;
    out.writeShortBigEndian ((short) channels);
    out.writeIntBigEndian (frames);
    out.writeShortBigEndian ((short) bits);
    const auto exponent = (int) std::floor (std::log2 (rate));
    out.writeShortBigEndian ((short) (16383 + exponent));
    out.writeInt64BigEndian ((juce::int64) (uint64_t) std::ldexp (rate, 63 - exponent));
    return out.getMemoryBlock();
}

// A sound data chunk of 16-bit big-endian samples (offset and block size 0).
inline juce::MemoryBlock aiffSound (int samples)
{
    juce::MemoryOutputStream out;
    out.writeIntBigEndian (0);
    out.writeIntBigEndian (0);
    for (int i = 0; i < samples; ++i)
        out.writeShortBigEndian ((short) (i * 16));
    return out.getMemoryBlock();
}

// A marker chunk that claims `claimed` markers and holds `held` of them.
inline juce::MemoryBlock aiffMarkers (int claimed, int held)
{
    juce::MemoryOutputStream out;
    out.writeShortBigEndian ((short) claimed);
    for (int i = 0; i < held; ++i)
    {
        out.writeShortBigEndian ((short) (i + 1));
        out.writeIntBigEndian (i * 10);
        out.writeByte (0); // an empty name, padded to an even length
        out.writeByte (0);
    }
    return out.getMemoryBlock();
}

inline juce::MemoryBlock bytes (std::initializer_list<int> values, int repeat = 1)
{
    juce::MemoryOutputStream out;
    for (int r = 0; r < repeat; ++r)
        for (auto v : values)
            out.writeByte ((char) v);
    return out.getMemoryBlock();
}

// The 45-byte WAV of 2000 channels of 24-bit PCM (6000-byte frames) whose
// data chunk claims ten frames and holds one byte.
inline juce::MemoryBlock twoThousandChannelWav()
{
    return wav ({ { "fmt ", wavFormat (2000, 24, 48000) }, { "data", bytes ({ 0 }), 60000 } });
}

// An AIFF of 1000 mono samples whose marker chunk claims 60000 markers in its two bytes.
inline juce::MemoryBlock manyMarkerAiff()
{
    return aiff ({ { "COMM", aiffCommon (1, 1000, 16, 44100.0) }, { "MARK", aiffMarkers (60000, 0) }, { "SSND", aiffSound (1000) } });
}

inline juce::File write (const juce::File& file, const juce::MemoryBlock& content)
{
    file.replaceWithData (content.getData(), content.getSize());
    return file;
}
} // namespace hostilemedia
