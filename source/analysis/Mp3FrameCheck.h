#pragma once

#include <juce_core/juce_core.h>

// The framework's MP3 decoder writes past the end of its spectrum buffers
// while it undoes intensity stereo in some Layer III frames. Which frames do
// that shows only once their spectrum is decoded, so every frame that the
// decoder would reach with intensity stereo on refuses the file. The check
// walks the file's frames as the decoder does: past an ID3v2 tag, from frame
// header to frame header, searching on over bytes that are no frame and
// skipping a VBR header where the decoder takes one.
namespace mediacheck
{
// Why the decoder must not read this MP3 file, or an empty text when it may;
// a file that cannot be read passes (the reader opens nothing either).
juce::String refusalOfMp3Frames (const juce::File& file);
} // namespace mediacheck
