/*
 * Reads typed little-endian values from a byte range with bounds checks. Each read goes through
 * take, which copies only when enough bytes remain and only then advances, and converts the bytes
 * to host order with JUCE's ByteOrder. The reader keeps a pointer rather than a copy, so the range
 * must outlive it.
 */
#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

// Reads little-endian fields from a byte range. Every read either takes the
// whole field or fails and leaves the position where it was, so a short payload
// is noticed instead of being read as zeros.
class LittleEndianReader
{
public:
    // Null data counts as an empty range, so every read fails instead of touching memory.
    LittleEndianReader (const void* data, size_t numBytes) noexcept
        : bytes (static_cast<const uint8_t*> (data)), size (data != nullptr ? numBytes : 0)
    {
    }

    // Never wraps, because take advances position only after checking that enough bytes remain.
    size_t remaining() const noexcept { return size - position; }

    bool readInt32 (int32_t& value) noexcept
    {
        uint32_t raw = 0;
        if (! take (&raw, sizeof (raw)))
            return false;
        // The raw bytes are little-endian, so they are swapped only on a big-endian host.
        value = (int32_t) juce::ByteOrder::swapIfBigEndian (raw);
        return true;
    }

    bool readInt64 (int64_t& value) noexcept
    {
        uint64_t raw = 0;
        if (! take (&raw, sizeof (raw)))
            return false;
        value = (int64_t) juce::ByteOrder::swapIfBigEndian (raw);
        return true;
    }

    bool readFloat (float& value) noexcept
    {
        uint32_t raw = 0;
        if (! take (&raw, sizeof (raw)))
            return false;
        raw = juce::ByteOrder::swapIfBigEndian (raw);
        // Copies the bit pattern into the float rather than casting the pointer.
        std::memcpy (&value, &raw, sizeof (value));
        return true;
    }

    bool readDouble (double& value) noexcept
    {
        uint64_t raw = 0;
        if (! take (&raw, sizeof (raw)))
            return false;
        raw = juce::ByteOrder::swapIfBigEndian (raw);
        std::memcpy (&value, &raw, sizeof (value));
        return true;
    }

private:
    bool take (void* destination, size_t count) noexcept
    {
        // On failure nothing is copied, and the caller's value is left unchanged.
        if (remaining() < count)
            return false;
        std::memcpy (destination, bytes + position, count);
        position += count;
        return true;
    }

    const uint8_t* bytes = nullptr;
    size_t size = 0;
    size_t position = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LittleEndianReader)
};
