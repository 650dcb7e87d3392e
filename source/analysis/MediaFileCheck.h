#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

// Checks that keep a project's media file from stalling an analysis or filling
// its memory. The framework's WAV and AIFF readers trust the counts and sizes a
// file declares: they read every marker a header claims while the file opens,
// allocate and walk metadata chunks by their declared size, and step through
// the audio in 5760-byte buffers, so a frame larger than that never advances.
// A file that declares what no host writes is refused before the read begins;
// each check returns the reason as text, or an empty text when the file passes.
namespace mediacheck
{
inline constexpr unsigned int maxChannels = 64;
inline constexpr unsigned int maxBitsPerSample = 64;  // 64 channels of 64 bits: 512-byte frames
inline constexpr double maxSampleRate = 768000.0;
inline constexpr int maxMarkers = 4096;               // markers, notes or cue points of one chunk
inline constexpr int maxChunks = 4096;                // chunks in one file

// The chunk layout of a WAV (RIFF or RF64) or AIFF (FORM) file, read before a
// format reader opens it: a metadata chunk the framework parses must lie within
// the file and claim at most maxMarkers entries, and a file holds at most
// maxChunks chunks. Files of other kinds, and files that cannot be read, pass.
juce::String refusalOfLayout (const juce::File& file);

// What an opened reader declares: at most maxChannels channels, samples of at
// most maxBitsPerSample bits, a rate of at most maxSampleRate.
juce::String refusalOfFormat (const juce::AudioFormatReader& reader);
} // namespace mediacheck
