/*
 * Reads one item's stretch of a media file as mono floats for an analysis. readMediaSegment resets
 * the report, resolves the item's absolute path, refuses the file on its layout, opens it through
 * openReader (where only the framework's MP3 decoder is gated by the frame check), refuses it on
 * its declared format, then turns the item's times into a file stretch with stretchOf. It reads
 * that stretch in blocks, mixes each block to mono with mixBlock, and either resamples the result
 * with appendResampled or appends it as is. Each early return leaves the report filled up to that
 * step.
 */
#include "analysis/MediaSegmentReader.h"

#include "analysis/MediaFileCheck.h"
#include "analysis/Mp3FrameCheck.h"
#include "platform/Platform.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

namespace mediasegment
{
namespace
{
// Caps every sample count, because the count appended is returned as int32_t.
constexpr int64_t maxCount = std::numeric_limits<int32_t>::max();

// The item's stretch in file samples, empty (count 0) when there is none.
struct Stretch
{
    int64_t start = 0;
    int64_t count = 0;
};

// The length is first capped at maxSegmentSeconds; a non-finite time, or an offset beyond 1e7
// seconds, gives an empty stretch. For example, offset 1.5 s, length 2 s, 48 kHz: start 72000 and
// wanted 96000, and a 100000-sample file gives count min(28000, 96000, maxCount) = 28000. The
// report records start and wanted even when the start lies past the file's end.
Stretch stretchOf (const TrackMediaInfo& item, double fileRate, int64_t fileLength, Rounding rounding, ReadReport& report)
{
    const auto startSeconds = item.sourceOffset, lengthSeconds = std::min (item.length, maxSegmentSeconds);
    if (! std::isfinite (startSeconds) || ! std::isfinite (lengthSeconds) || std::abs (startSeconds) > 1.0e7)
        return {};

    // With towardZero, 1.9 samples become 1; with nearest they become 2.
    const auto toSamples = [rounding] (double value) { return rounding == Rounding::nearest ? (int64_t) std::llround (value) : (int64_t) value; };
    const auto start = toSamples (startSeconds * fileRate);
    const auto wanted = toSamples (lengthSeconds * fileRate);
    report.startSample = start;
    report.wantedCount = wanted;
    if (start >= fileLength)
        return {};
    return { start, std::min<int64_t> ({ fileLength - start, wanted, maxCount }) };
}

// A mono block is copied; otherwise only channels 0 and 1 are averaged, and any further channels
// are left out.
void mixBlock (const juce::AudioBuffer<float>& block, int count, float* mono)
{
    const auto* left = block.getReadPointer (0);
    if (block.getNumChannels() == 1)
        return (void) std::copy (left, left + count, mono);

    const auto* right = block.getReadPointer (1);
    for (int i = 0; i < count; ++i)
        mono[i] = (left[i] + right[i]) * 0.5f;
}

// Output length is round(done · target / file), at least 1. Output sample k is interpolated at
// input position k · step, and both neighbours are clamped to the last input sample. Example:
// 44100 in, 48000 out gives 48000 samples and step 0.91875, so k = 1 mixes inputs 0 and 1 at f =
// 0.91875.
int32_t appendResampled (const std::vector<float>& mono, int64_t done, double fileRate, double targetRate, std::vector<float>& output)
{
    const auto wanted = std::llround ((double) done * targetRate / fileRate);
    const auto m = (int32_t) std::clamp<int64_t> (wanted, 1, maxCount);
    const auto step = fileRate / targetRate;
    const auto last = std::max<int64_t> (0, done - 1);

    const auto base = output.size();
    output.resize (base + (size_t) m);
    for (int32_t k = 0; k < m; ++k)
    {
        const auto p = (double) k * step;
        const auto i = std::clamp<int64_t> ((int64_t) std::floor (p), 0, last);
        const auto j = std::min (i + 1, last);
        const auto f = (float) (p - (double) i);
        output[base + (size_t) k] = mono[(size_t) i] + (mono[(size_t) j] - mono[(size_t) i]) * f;
    }
    return m;
}

bool isFrameworkMp3 (const juce::AudioFormat& format)
{
    return dynamic_cast<const juce::MP3AudioFormat*> (&format) != nullptr;
}

// Opens the file with the first format that claims its extension and reads
// it, as the format manager would, except that the framework's MP3 decoder
// only gets a file whose frames pass its check. When the check refuses the
// file its reason is kept in the report.
std::unique_ptr<juce::AudioFormatReader> openReader (juce::AudioFormatManager& formats, const juce::File& file, ReadReport& report)
{
    // Formats are tried in registration order; when one fails to open the file, the next that
    // claims the extension is tried.
    for (auto* format : formats)
    {
        if (! format->canHandleFile (file))
            continue;
        if (isFrameworkMp3 (*format))
        {
            // The field is overwritten here, so after a passing check it is empty again.
            report.refusal = mediacheck::refusalOfMp3Frames (file);
            if (report.refusal.isNotEmpty())
                continue;
        }

        // Ownership of the stream passes to the reader, which the format deletes if opening fails.
        if (auto stream = file.createInputStream())
            if (auto* reader = format->createReaderFor (stream.release(), true))
                return std::unique_ptr<juce::AudioFormatReader> (reader);
    }
    return {};
}
} // namespace

void registerAnalysisFormats (juce::AudioFormatManager& formats)
{
    // WAV is registered as the default format.
    formats.registerFormat (new juce::WavAudioFormat(), true);
    formats.registerFormat (new juce::AiffAudioFormat(), false);
    formats.registerFormat (new juce::FlacAudioFormat(), false);
    formats.registerFormat (new juce::OggVorbisAudioFormat(), false);
    platform::registerWindowsMediaFormat (formats);
    formats.registerFormat (new juce::MP3AudioFormat(), false);
}

int32_t readMediaSegment (juce::AudioFormatManager& formats, const TrackMediaInfo& item, double targetRate, std::vector<float>& output,
                          const juce::Thread* shouldExit, ReadReport* report, Rounding rounding)
{
    ReadReport local;
    auto& r = report != nullptr ? *report : local;
    // Clears whatever a previous call left in a caller's report.
    r = {};

    // A relative path becomes an empty File and is not read.
    const juce::File file = juce::File::isAbsolutePath (item.file) ? juce::File (item.file) : juce::File();
    if (file == juce::File())
        return 0;
    r.refusal = mediacheck::refusalOfLayout (file);
    if (r.refusal.isNotEmpty())
        return 0;
    const auto reader = openReader (formats, file, r);
    if (reader == nullptr)
        return 0;
    r.refusal = mediacheck::refusalOfFormat (*reader);
    if (r.refusal.isNotEmpty())
        return 0;

    const auto fileRate = reader->sampleRate;
    r.opened = true;
    r.formatName = reader->getFormatName();
    r.fileRate = fileRate;
    r.fileLength = reader->lengthInSamples;
    r.channels = (int) reader->numChannels;
    // The file's rate and channels are recorded before this check, so a refused rate still shows
    // in the report.
    if (! (fileRate > 0.0) || ! std::isfinite (fileRate) || reader->numChannels < 1)
        return 0;

    const auto stretch = stretchOf (item, fileRate, reader->lengthInSamples, rounding, r);
    if (stretch.count < 1)
        return 0;

    // Sized for the whole stretch; a stop requested between blocks or a failed read leaves only
    // the first done samples used.
    std::vector<float> mono ((size_t) stretch.count, 0.0f);
    juce::AudioBuffer<float> block ((int) reader->numChannels, blockSize);
    int64_t done = 0;
    while (done < stretch.count)
    {
        if (shouldExit != nullptr && shouldExit->threadShouldExit())
            break;

        const auto count = (int) std::min<int64_t> (blockSize, stretch.count - done);
        if (! reader->read (&block, 0, count, stretch.start + done, true, true))
        {
            r.readError = true;
            break;
        }
        mixBlock (block, count, mono.data() + done);
        done += count;
    }

    if (done < 1)
        return 0;

    // Rates within 0.1 Hz count as equal: 44100 against 44100.05 is appended without resampling.
    if (targetRate > 0.0 && std::isfinite (targetRate) && std::abs (fileRate - targetRate) > 0.1)
        return appendResampled (mono, done, fileRate, targetRate, output);

    output.insert (output.end(), mono.begin(), mono.begin() + done);
    return (int32_t) done;
}
} // namespace mediasegment
