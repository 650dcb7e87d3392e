/*
 * Checks the meter's integrated output loudness against libebur128 fed the same stereo audio.
 * `measure` builds each segment from a source at that segment's gain and hands every chunk to both
 * meters. The meter gets a JUCE buffer and libebur128 gets an interleaved copy; then both results
 * are read. The tests run the EBU Tech 3341 sine cases at two rates, and random-level noise at two
 * chunk sizes, each within 0.1 LU.
 */
#include "dsp/meters/LevelLoudnessMeter.h"

#include <ebur128.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

namespace loudnessreferencetest
{
// The meter's integrated loudness against libebur128, an independent
// implementation of the loudness standard.
namespace
{
constexpr double pi = juce::MathConstants<double>::pi;

struct Segment
{
    double seconds;
    double dbfs; // sine amplitude (or noise gain) in dB
};

using Source = std::function<float (int channel, juce::int64 index, double rate, float gain)>;

struct Measured
{
    double meter = 0.0;
    double reference = 0.0;
};

Measured measure (const std::vector<Segment>& segments, const Source& source, double rate, int chunk)
{
    LevelLoudnessMeter meter;
    meter.prepare (rate);

    ebur128_state* reference = ebur128_init (2, (unsigned long) rate, EBUR128_MODE_I);
    juce::AudioBuffer<float> buffer (2, chunk);
    // libebur128 takes interleaved frames: channel ch of sample i goes to index 2 * i + ch.
    std::vector<float> interleaved ((size_t) chunk * 2);
    juce::int64 position = 0;

    for (const auto& segment : segments)
    {
        // Converts dB to linear amplitude, e.g. -23 dB gives about 0.0708.
        const auto gain = (float) std::pow (10.0, segment.dbfs / 20.0);
        // Rounds the segment to whole samples, e.g. case 5's 20.1 s at 44100 Hz gives 886410.
        auto remaining = (juce::int64) std::llround (segment.seconds * rate);

        while (remaining > 0)
        {
            // A segment's last chunk may be shorter than `chunk`; `position` runs on across
            // segments, so the source stays continuous.
            const auto n = (int) juce::jmin ((juce::int64) chunk, remaining);
            // Views the first n samples of `buffer` without copying, so the meter sees exactly
            // this chunk.
            juce::AudioBuffer<float> part (buffer.getArrayOfWritePointers(), 2, n);

            for (int i = 0; i < n; ++i)
                for (int ch = 0; ch < 2; ++ch)
                {
                    const auto v = source (ch, position + i, rate, gain);
                    part.setSample (ch, i, v);
                    interleaved[(size_t) (2 * i + ch)] = v;
                }

            // Input is measured too, but only the output loudness is compared.
            meter.measureInput (part);
            meter.measureOutput (part);
            ebur128_add_frames_float (reference, interleaved.data(), (size_t) n);
            position += n;
            remaining -= n;
        }
    }

    Measured result;
    result.meter = meter.getOutputLoudness();
    ebur128_loudness_global (reference, &result.reference);
    ebur128_destroy (&reference);
    return result;
}

// Ignores the channel, so both channels carry the same sine.
float sine1k (int, juce::int64 index, double rate, float gain)
{
    return gain * (float) std::sin (2.0 * pi * 1000.0 * (double) index / rate);
}
} // namespace

// EBU Tech 3341 minimum requirements, cases 1 to 5: stereo 1 kHz sines.
TEST (LoudnessReference, agreesWithLibebur128OnTech3341Cases)
{
    struct Case
    {
        const char* name;
        std::vector<Segment> segments;
        double expected;
    };

    const Case cases[] = {
        { "case 1", { { 20.0, -23.0 } }, -23.0 },
        { "case 2", { { 20.0, -33.0 } }, -33.0 },
        { "case 3", { { 10.0, -36.0 }, { 60.0, -23.0 }, { 10.0, -36.0 } }, -23.0 },
        { "case 4", { { 10.0, -72.0 }, { 10.0, -36.0 }, { 60.0, -23.0 }, { 10.0, -36.0 }, { 10.0, -72.0 } }, -23.0 },
        { "case 5", { { 20.0, -26.0 }, { 20.1, -20.0 }, { 20.0, -26.0 } }, -23.0 },
    };

    for (const double rate : { 48000.0, 44100.0 })
    {
        for (const auto& c : cases)
        {
            const auto m = measure (c.segments, sine1k, rate, 512);
            EXPECT_NEAR (m.meter, m.reference, 0.1) << c.name << " at " << rate << " Hz";
            EXPECT_NEAR (m.meter, c.expected, 0.1) << c.name << " at " << rate << " Hz";
        }
    }
}

// Noise bursts at changing levels, closer to speech than steady tones: the
// gate decisions differ block by block, so this exercises the histogram.
TEST (LoudnessReference, agreesWithLibebur128OnLevelChangingNoise)
{
    std::vector<Segment> segments;
    juce::Random levels (1234);

    // The fixed seed makes the 120 segments the same on every run: 0.05 to 0.45 s long, -50 to -5
    // dB.
    for (int i = 0; i < 120; ++i)
        segments.push_back ({ 0.05 + 0.4 * levels.nextDouble(), -50.0 + 45.0 * levels.nextDouble() });

    const Source noise = [] (int ch, juce::int64 index, double rate, float gain)
    {
        // A cheap deterministic noise with some low and high content.
        const auto h = (juce::uint32) (index * 2654435761u + (juce::uint32) ch * 40503u);
        // Takes 16 bits of the hash and maps them to [-1, 1).
        const auto white = (float) ((h >> 8) & 0xffff) / 32768.0f - 1.0f;
        return gain * (0.6f * white + 0.4f * (float) std::sin (2.0 * pi * 180.0 * (double) index / rate));
    };

    // 64 and 1000 cut the meter's blocks at different places, which must not change the result.
    for (const int chunk : { 64, 1000 })
    {
        const auto m = measure (segments, noise, 48000.0, chunk);
        EXPECT_NEAR (m.meter, m.reference, 0.1) << "chunk " << chunk;
    }
}
} // namespace loudnessreferencetest
