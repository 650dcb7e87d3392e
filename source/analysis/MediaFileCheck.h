#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

// Checks that keep a project's media file from stalling, crashing or filling
// the memory of an analysis. The framework's WAV and AIFF readers trust the
// counts and sizes a file declares: they read every marker a header claims
// while the file opens, allocate and walk metadata chunks by their declared
// size, and step through the audio in 5760-byte buffers, so a frame larger
// than that never advances and one of less than a byte divides by zero.
// A file that declares what no host writes is refused before the read begins;
// each check returns the reason as text, or an empty text when the file passes.
namespace mediacheck
{
inline constexpr unsigned int maxChannels = 64;
inline constexpr unsigned int maxBitsPerSample = 64;  // formats other than WAV and AIFF
inline constexpr double maxSampleRate = 768000.0;
inline constexpr int maxMarkers = 4096;               // markers, notes or cue points of one chunk
inline constexpr int maxChunks = 4096;                // chunks in one file

// The chunk layout of a WAV (RIFF or RF64) or AIFF (FORM) file, read before a
// format reader opens it: its format chunk declares at most maxChannels
// channels, a metadata chunk the framework parses lies within the file and
// claims at most maxMarkers entries, and the file holds at most maxChunks
// chunks. Files of other kinds, and files that cannot be read, pass (MP3
// frames have their own check, refusalOfMp3Frames, before the framework's
// decoder reads them).
juce::String refusalOfLayout (const juce::File& file);

// What an opened reader declares: at most maxChannels channels, samples of 8,
// 16, 24 or 32 bits for WAV and AIFF and of at most maxBitsPerSample bits for
// the other formats, a rate of at most maxSampleRate.
juce::String refusalOfFormat (const juce::AudioFormatReader& reader);
} // namespace mediacheck
