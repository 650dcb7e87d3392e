/*
 * Produces breath-analysis debug output on the Desktop and in a run folder: 24-bit mono WAVs of
 * the capture and of candidate regions, a text dump of per-frame features and levels, and CSV
 * audit rows. Frame indices become times at 256 samples per frame at the capture rate.
 * debugWavCount sets how many candidate WAVs a run may write. writeCaptureDebugWav counts them in
 * the DebugContext and writes only candidates that overlap fixed stretches of capture time.
 */
#include "analysis/BreathAnalysisDiagnostics.h"

#include "analysis/AnalysisCapture.h"
#include "platform/Platform.h"
#include "processor/Diagnostics.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <numeric>

namespace BreathAnalysisDiagnostics
{
namespace
{

// Gives the local date and time with seconds, in 12-hour form.
juce::String timeStamp() { return juce::Time::getCurrentTime().toString (true, true, true, false); }

// Writes samples as a one-channel 24-bit WAV, replacing any file of that name.
bool writeMonoWav (const juce::File& file, const float* samples, int64_t count, double rate)
{
    // deleteFile also succeeds when no file exists, so the write stops only for an undeletable
    // file, a folder that cannot be made, no samples or no rate.
    if (count <= 0 || rate <= 0.0 || ! file.getParentDirectory().createDirectory() || ! file.deleteFile())
        return false;
    auto stream = std::make_unique<juce::FileOutputStream> (file, 32768);
    if (! stream->openedOk())
        return false;

    juce::WavAudioFormat wav;
    // The stream is released only after a writer exists, because the writer then owns it; if
    // creation fails, the unique_ptr still frees the stream.
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), rate, 1, 24, {}, 0));
    if (writer == nullptr)
        return false;
    stream.release(); // the writer owns the stream now

    constexpr int blockSize = 65536;
    for (int64_t at = 0; at < count; at += blockSize)
    {
        // Samples are written in blocks of at most 65536, so 150000 samples go as 65536, 65536 and
        // 18928.
        const auto n = static_cast<int> (std::min<int64_t> (blockSize, count - at));
        // writeFromFloatArrays takes an array of channel pointers; one pointer to this block's
        // start serves the single channel.
        const float* channel = samples + at;
        if (! writer->writeFromFloatArrays (&channel, 1, n))
            return false;
    }
    return true;
}

juce::String bandsText (const BreathFrameAnalysis::Frames& f, size_t frame)
{
    juce::String text ("[");
    for (int b = 0; b < BreathFrameAnalysis::numBands; ++b)
        text << (b > 0 ? "," : "") << juce::String (f.bands[frame * BreathFrameAnalysis::numBands + static_cast<size_t> (b)], 5);
    return text + "]";
}

// Divides energy by the gap ambient level: 0.002 against 0.0005 gives 4x, and the 1e-10 keeps a
// zero ambient from dividing by zero.
double contrastOf (float energy, const BreathFrameAnalysis::Levels& lv) { return energy / (lv.gapAmbient + 1e-10f); }

void addTopGatedFrames (juce::String& text, const BreathFrameAnalysis::Frames& f, const BreathFrameAnalysis::Levels& lv, double rate)
{
    text << "Top scoring gap frames (max 30):\n";
    std::vector<size_t> order;
    for (size_t m = 0; m < f.gated.size(); ++m)
        if (f.gated[m] > 0.01f)
            order.push_back (m);
    // Frames with gated above 0.01 are ranked by gated, highest first; stable_sort keeps ties in
    // frame order, and only the first 30 stay.
    std::stable_sort (order.begin(), order.end(), [&f] (size_t a, size_t b) { return f.gated[a] > f.gated[b]; });
    order.resize (std::min<size_t> (order.size(), 30));

    for (const auto m : order)
        text << "  frame=" << static_cast<int64_t> (m) << " t=" << juce::String (static_cast<double> (m) * 256.0 / rate, 3) << "s"
             << " score=" << juce::String (f.score[m], 4) << " gated=" << juce::String (f.gated[m], 4) << " energy=" << juce::String (f.energy[m], 6)
             << " contrast=" << juce::String (contrastOf (f.energy[m], lv), 2) << "x gap=" << (f.gap[m] != 0 ? "Y" : "N")
             << " stab=" << juce::String (f.stab[m], 3) << " zcr=" << juce::String (f.zcr[m], 3) << " flux=" << juce::String (f.flux[m], 3)
             << " bands=" << bandsText (f, m) << "\n";
}

void addGapDistribution (juce::String& text, const BreathFrameAnalysis::Frames& f, const BreathFrameAnalysis::Levels& lv)
{
    int64_t bins[10] = {};
    for (size_t m = 0; m < f.gap.size(); ++m)
        if (f.gap[m] != 0)
            ++bins[std::clamp (static_cast<int> (contrastOf (f.energy[m], lv) * 0.5), 0, 9)];

    text << "\nGap frame energy distribution:\n";
    for (int k = 0; k < 10; ++k)
        text << "  " << 2 * k << "-" << 2 * k + 2 << "x ambient: " << bins[k] << " frames\n";
}

void addTransitions (juce::String& text, const BreathFrameAnalysis::Frames& f, const BreathFrameAnalysis::Levels& lv, double rate)
{
    text << "\nGap-to-speech transitions (20 frames context):\n";
    const auto frames = static_cast<int64_t> (f.gap.size());
    int shown = 0;
    for (int64_t k = 1; k < frames && shown < 30; ++k)
    {
        // A transition is a gap frame followed by a non-gap frame; at most 30 are shown.
        if (f.gap[static_cast<size_t> (k - 1)] == 0 || f.gap[static_cast<size_t> (k)] != 0)
            continue;
        ++shown;
        text << "  Speech starts at frame " << k << " (t=" << juce::String (static_cast<double> (k) * 256.0 / rate, 3) << "s):\n";
        // Context runs from 15 frames before k to 4 frames after it, clipped to the frame range.
        for (auto g = std::max<int64_t> (0, k - 15); g < std::min (frames, k + 5); ++g)
        {
            const auto m = static_cast<size_t> (g);
            text << "    f=" << g << " e=" << juce::String (f.energy[m], 6) << " c=" << juce::String (contrastOf (f.energy[m], lv), 2) << "x"
                 << " sc=" << juce::String (f.score[m], 4) << " g=" << juce::String (f.gated[m], 4) << " gap=" << (f.gap[m] != 0 ? "Y" : "N")
                 << " bands=" << bandsText (f, m) << "\n";
        }
    }
}

// The stretches of capture time whose candidates may be written as WAVs.
constexpr double inspectedStretches[4][2] = { { 4.2, 5.3 }, { 12.2, 13.2 }, { 18.7, 20.0 }, { 20.3, 21.7 } };
} // namespace

int debugWavCount()
{
    if (isDemoMode())
        return 0;
    // Only leading digits after an optional sign count: "+12abc" gives 12, "-5" and "abc" give 0,
    // and larger values stop at the int maximum; demo mode gives 0 before any of this.
    const auto text = getEnvironmentText ("KESTRELDUNE_ML_DEBUG_AUDIO_FILES", "0").trimStart();
    auto digits = text.startsWithChar ('+') || text.startsWithChar ('-') ? text.substring (1) : text;
    digits = digits.initialSectionContainingOnly ("0123456789");
    if (digits.isEmpty())
        return 0;
    const auto value = digits.getLargeIntValue();
    return text.startsWithChar ('-') ? 0 : static_cast<int> (std::min<juce::int64> (value, std::numeric_limits<int>::max()));
}

juce::String writeCaptureWav (const AnalysisCapture& capture, int64_t* samplesWritten)
{
    // At most 180 seconds are written, which is 8,640,000 samples at 48000 Hz; a zero rate gives
    // no samples and an empty path.
    const auto n = std::min (capture.writtenCount, static_cast<int64_t> (capture.captureRate * 180.0));
    const auto file = platform::getDesktopFolder().getChildFile ("kestreldune_capture_debug.wav");
    if (n <= 0 || ! writeMonoWav (file, capture.samples.data(), n, capture.captureRate))
        return {};
    if (samplesWritten != nullptr)
        *samplesWritten = n;
    return file.getFullPathName();
}

juce::String frameDumpText (const BreathFrameAnalysis::Frames& f, const BreathFrameAnalysis::Levels& lv, double rate)
{
    juce::String text;
    text << "=== Frame Dump " << timeStamp() << " ===\n"
         << "numFrames=" << f.count << " gapAmbient=" << juce::String (lv.gapAmbient, 6) << " noiseFloor=" << juce::String (lv.noiseFloor, 6)
         << " speechLevel=" << juce::String (lv.speechLevel, 6) << " breathContrastMin=" << juce::String (lv.breathContrastMin, 2) << "\n\n";
    addTopGatedFrames (text, f, lv, rate);
    addGapDistribution (text, f, lv);
    addTransitions (text, f, lv, rate);
    return text;
}

void replaceDesktopFile (const juce::String& fileName, const juce::String& text)
{
    const auto file = platform::getDesktopFolder().getChildFile (fileName);
    // Line ends become CR LF, and the file is written only if its folder exists or can be made.
    if (file.getParentDirectory().createDirectory())
        file.replaceWithText (text.replace ("\n", "\r\n"), false, false, nullptr);
}

juce::String writeCaptureDebugWav (DebugContext& context, const juce::String& index, const BreathCandidate& candidate, bool accepted)
{
    // Once the limit is reached, or when there is no capture, nothing is written and nothing is
    // counted.
    if (context.written >= context.limit || context.capture == nullptr)
        return {};
    const auto& capture = *context.capture;
    const auto rate = capture.captureRate;
    const auto startSeconds = static_cast<double> (candidate.startFrame) * 256.0 / rate;
    const auto endSeconds = static_cast<double> (candidate.endFrame) * 256.0 / rate;
    // A candidate is written when it overlaps any stretch: 5.0-6.0 s overlaps 4.2-5.3 s, since 5.0
    // < 5.3 and 6.0 > 4.2.
    const auto inspected = std::any_of (std::begin (inspectedStretches), std::end (inspectedStretches),
                                        [&] (const double (&s)[2]) { return startSeconds < s[1] && endSeconds > s[0]; });
    if (! inspected)
        return {};

    // Frame bounds become sample bounds, clamped to what the capture holds; an empty or inverted
    // range writes nothing.
    const auto first = std::clamp<int64_t> (candidate.startFrame * 256, 0, capture.writtenCount);
    const auto last = std::clamp<int64_t> (candidate.endFrame * 256, 0, capture.writtenCount);
    const auto file = context.runFolder.getChildFile ("region_" + index + "_" + juce::String (startSeconds, 3) + "-" + juce::String (endSeconds, 3) + "_p"
                                                      + juce::String (candidate.probability, 3) + (accepted ? "_accepted.wav" : "_rejected.wav"));
    if (last <= first || ! writeMonoWav (file, capture.samples.data() + first, last - first, rate))
        return {};
    // Only a file that was actually written counts against the limit.
    ++context.written;
    return file.getFullPathName();
}

juce::String auditLine (size_t index, const BreathCandidate& candidate, double rate, bool accepted, const juce::String& wavPath)
{
    const auto seconds = [rate] (int64_t frames) { return juce::String (static_cast<double> (frames) * 256.0 / rate, 6); };
    // Builds one CSV row: the name; start, end and length in seconds to six decimals; a probe
    // flag; the probability to nine decimals; the verdict; and the quoted WAV path, which may be
    // empty.
    return "region_" + juce::String (static_cast<int64_t> (index)) + "," + seconds (candidate.startFrame) + "," + seconds (candidate.endFrame) + ","
           + seconds (candidate.endFrame - candidate.startFrame) + "," + (candidate.isProbe ? "1" : "0") + "," + juce::String (candidate.probability, 9)
           + "," + (accepted ? "accepted" : "rejected") + ",\"" + wavPath + "\"\n";
}
} // namespace BreathAnalysisDiagnostics
