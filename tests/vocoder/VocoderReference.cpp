/*
 * Locates and reads the vocoder reference data. folder() is the root for every other call: the
 * environment variable when it is set and non-empty, otherwise the vocoder subfolder of the test
 * data. manifest() parses manifest.json again on each call, and the binary readers decode whole
 * files of little-endian doubles or floats.
 */
#include "vocoder/VocoderReference.h"

#include "support/TestEnvironment.h"

#include <cstdlib>
#include <cstring>

namespace vocoderreference
{
juce::File folder()
{
    // An empty value falls back to the default folder, just as an unset one does.
    if (const char* overridden = std::getenv ("KD_VOCODER_REFERENCE"); overridden != nullptr && *overridden != 0)
        return juce::File (juce::String::fromUTF8 (overridden));

    return testsupport::testDataDir().getChildFile ("vocoder");
}

juce::var manifest()
{
    // There is no caching, so every caller re-reads and re-parses the file.
    return juce::JSON::parse (folder().getChildFile ("manifest.json"));
}

juce::StringArray inputNames()
{
    juce::StringArray names;
    const auto parsed = manifest();

    // Names are the property names of the "inputs" object, in its stored order; a missing or
    // non-object entry gives an empty list.
    if (auto* inputs = parsed["inputs"].getDynamicObject())
        for (const auto& property : inputs->getProperties())
            names.add (property.name.toString());

    return names;
}

namespace
{
juce::MemoryBlock readFile (const juce::String& fileName)
{
    juce::MemoryBlock block;
    // The load result is not checked, so a missing file leaves the block empty.
    folder().getChildFile (fileName).loadFileAsData (block);
    return block;
}
} // namespace

std::vector<double> readDoubles (const juce::String& fileName)
{
    const auto block = readFile (fileName);
    // Whole values only: a 20-byte file gives 2 doubles, and the last 4 bytes are dropped.
    std::vector<double> values (block.getSize() / sizeof (double));

    for (size_t i = 0; i < values.size(); ++i)
    {
        uint64_t bits = 0;
        // memcpy reads possibly unaligned bytes without aliasing a double pointer; swapIfBigEndian
        // turns the stored little-endian order into host order and does nothing on little-endian
        // hosts.
        std::memcpy (&bits, static_cast<const char*> (block.getData()) + i * sizeof (double), sizeof (bits));
        bits = juce::ByteOrder::swapIfBigEndian (bits);
        std::memcpy (&values[i], &bits, sizeof (bits));
    }

    return values;
}

std::vector<double> readFloatsAsDoubles (const juce::String& fileName)
{
    const auto block = readFile (fileName);
    std::vector<double> values (block.getSize() / sizeof (float));

    for (size_t i = 0; i < values.size(); ++i)
    {
        uint32_t bits = 0;
        float value = 0.0f;
        std::memcpy (&bits, static_cast<const char*> (block.getData()) + i * sizeof (float), sizeof (bits));
        bits = juce::ByteOrder::swapIfBigEndian (bits);
        std::memcpy (&value, &bits, sizeof (bits));
        // Widening float to double is exact.
        values[i] = (double) value;
    }

    return values;
}
} // namespace vocoderreference
