// The LIVE shifter of one channel: two taps read the recent input from a ring,
// sliding through a window of about two pitch periods at the rate the pitch
// ratio sets. They sit half a cycle apart and fade with raised cosines whose
// gains sum to 1; the dry signal is not delayed, so the shifter adds no latency.
#include "effects/TuningModule.h"
#include "dsp/core/Constants.h"

#include "dsp/FastSine.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float minimumLookBack = 8.0f;

float readInterpolated (const std::vector<float>& ring, double position) noexcept
{
    const auto length = (int) ring.size();
    const auto base = (int) std::floor (position);
    const auto fraction = (float) (position - base);
    const auto a = ring[(size_t) base];
    const auto b = ring[(size_t) ((base + 1) % length)];
    return a + (b - a) * fraction;
}

// A read position behind the write index, which lies within [0, length):
// the taps look back less than a ring length, so one wrap is enough.
double wrapPosition (double position, int length) noexcept
{
    if (position < 0.0)
        position += length;
    return position >= length ? 0.0 : position;
}
} // namespace

void TuningModule::LiveShifterChannel::reset (double sampleRate)
{
    std::fill (ring.begin(), ring.end(), 0.0f);
    writeIndex = 0;
    window = (float) (sampleRate * 0.012);
}

void TuningModule::LiveShifterChannel::write (const float* input, int numSamples) noexcept
{
    const auto length = (int) ring.size();
    if (length == 0)
        return;

    for (int i = 0; i < numSamples; ++i)
    {
        ring[(size_t) writeIndex] = input[i];
        writeIndex = (writeIndex + 1) % length;
    }
}

void TuningModule::LiveShifterChannel::shift (float* data, int numSamples, float startSemitones, float endSemitones,
                                              float oldMix, float newMix, float pitchHz, double sampleRate) noexcept
{
    const auto length = (int) ring.size();
    if (length == 0)
        return;

    const auto period = pitchHz > 20.0f ? sampleRate / pitchHz : sampleRate * 0.01;
    const auto goal = std::clamp (2.0 * period, sampleRate * 0.004, sampleRate * 0.035);
    // The window moves 5 % of the way to its goal per chunk, ramped across the
    // chunk: a step in the window would step both tap positions and click.
    const auto startSpan = std::max (window, 32.0f);
    window += (float) (goal - window) * 0.05f;
    const auto endSpan = std::max (window, 32.0f);
    const auto denominator = (float) std::max (numSamples - 1, 1);

    // The ratio 2^(semitones / 12) with the semitones ramping linearly is a
    // geometric series across the chunk, kept in double so it does not drift.
    auto ratio = std::exp2 ((double) startSemitones / 12.0);
    const auto ratioStep = std::exp2 ((double) (endSemitones - startSemitones) / (12.0 * denominator));

    for (int i = 0; i < numSamples; ++i)
    {
        const auto x = data[i];
        ring[(size_t) writeIndex] = x;

        const auto t = (float) i / denominator;
        const auto span = startSpan + (endSpan - startSpan) * t;
        phase += (float) (1.0 - ratio) / span;
        phase -= std::floor (phase);
        if (phase >= 1.0f)
            phase = 0.0f;
        const auto mix = oldMix + (newMix - oldMix) * t;
        const auto phase2 = phase < 0.5f ? phase + 0.5f : phase - 0.5f;

        const auto tap1 = readInterpolated (ring, wrapPosition (writeIndex - (phase * span + minimumLookBack), length));
        const auto tap2 = readInterpolated (ring, wrapPosition (writeIndex - (phase2 * span + minimumLookBack), length));
        // phase2 is half a cycle from phase, so its raised cosine is 1 - gain1.
        const auto gain1 = 0.5f - 0.5f * lfoSine (dspcore::twoPi<float> * phase + dspcore::halfPi<float>);
        const auto gain2 = 1.0f - gain1;
        const auto wet = tap2 * gain2 + tap1 * gain1;

        data[i] = x + (wet - x) * mix;
        writeIndex = (writeIndex + 1) % length;
        ratio *= ratioStep;
    }
}
