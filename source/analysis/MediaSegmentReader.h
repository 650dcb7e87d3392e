#pragma once

#include "analysis/TrackMediaInfo.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstdint>
#include <vector>

// Reads one media item of the host track as mono samples for an analysis.
namespace mediasegment
{
// The longest stretch one item may give, in seconds of the file: a project
// file's numbers never make a call hold more than this in memory.
inline constexpr double maxSegmentSeconds = 3600.0;
inline constexpr int blockSize = 16384;

// The formats an analysis reads, in this order: WAV, AIFF, FLAC, Ogg Vorbis,
// the system's Windows Media reader where there is one (Windows), then the
// framework's own MP3 decoder, which reads an MP3 that no system reader
// opened (all of them on Linux).
void registerAnalysisFormats (juce::AudioFormatManager& formats);

// How the item's times become file samples: to the nearest sample, or cut
// toward zero as the breath run's own reading always did.
enum class Rounding
{
    nearest,
    towardZero
};

// How a read went, besides the samples appended.
struct ReadReport
{
    double fileRate = 0.0;   // the file's rate once it opened, else 0
    bool opened = false;
    juce::String formatName; // the name of the format that opened the file, else empty
    bool readError = false;  // a block failed to read; reading stopped before it
    int64_t fileLength = 0;  // the file's length and channel count once it opened
    int channels = 0;
    int64_t startSample = 0; // the item's stretch in file samples, as asked for
    int64_t wantedCount = 0;
    juce::String refusal;    // why the file was refused (mediacheck), else empty
};

// Opens the item's file, reads its stretch (sourceOffset, length) block by
// block, mixes it to mono ((L + R) / 2 for two or more channels), resamples it
// linearly to targetRate when that is above 0 and more than 0.1 Hz from the
// file's rate, and appends it to output. Between blocks it stops when
// shouldExit (may be null) is asked to exit; what was read is still appended.
// A block the format reader fails to read is not mixed in: reading stops there
// and the report says so. A file whose layout or format declares what no host
// writes (mediacheck) is refused unread, with the reason in the report; so is
// an MP3 that only the framework's decoder would read and whose frames it
// cannot read safely.
// Returns the number of samples appended.
int32_t readMediaSegment (juce::AudioFormatManager& formats, const TrackMediaInfo& item, double targetRate, std::vector<float>& output,
                          const juce::Thread* shouldExit, ReadReport* report = nullptr, Rounding rounding = Rounding::nearest);
} // namespace mediasegment
