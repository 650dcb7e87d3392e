/*
 * Synthesises labelled windows at 44100 Hz for training and evaluating the breath model, all drawn
 * from one seeded mt19937. A given seed and call order therefore reproduce the same windows, and
 * any extra draw shifts every later one. Breaths are white noise through a one-pole high-pass and
 * low-pass pair, shaped by an envelope and peak-normalised, then summed with room tone. Negatives
 * are speech slices, room tone, and room tone carrying decaying clicks or plosive bursts. padded
 * frames or trims a breath with room tone, and probeWindow uses it to shift a breath's region on
 * purpose. Speech comes from espeak-ng written to a temporary WAV and resampled.
 */
#include "LabelledWindows.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cmath>

namespace
{
constexpr double rate = 44100.0;

// exp(-2πf/rate): 1000 Hz gives exp(-0.1425) ≈ 0.867, and higher cutoffs give smaller
// coefficients.
float onePoleCoefficient (float hz) { return std::exp (-2.0f * 3.14159265f * hz / static_cast<float> (rate)); }

float dbToGain (float db) { return std::pow (10.0f, db / 20.0f); }

void normalisePeak (std::vector<float>& x, float peakDb)
{
    // The 1e-9 floor avoids dividing by zero, and an all-zero input stays all zero.
    float peak = 1e-9f;
    for (auto v : x)
        peak = std::max (peak, std::abs (v));
    // For example, a peak of 0.2 scaled to -12 dBFS (0.251) gives g ≈ 1.26.
    const auto g = dbToGain (peakDb) / peak;
    for (auto& v : x)
        v *= g;
}
} // namespace

std::vector<float> LabelledWindows::speak (const char* voice, const char* text)
{
    const auto file = juce::File::createTempFile (".wav");
    juce::ChildProcess espeak;
    // When espeak-ng cannot start, the result is empty, which callers treat as no speech.
    if (! espeak.start (juce::StringArray { "espeak-ng", "-v", voice, "-w", file.getFullPathName(), text }))
        return {};
    espeak.waitForProcessToFinish (60000);

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    std::vector<float> out;
    // A missing or empty file leaves the output empty.
    if (reader != nullptr && reader->lengthInSamples > 0)
    {
        juce::AudioBuffer<float> in (1, static_cast<int> (reader->lengthInSamples));
        reader->read (&in, 0, in.getNumSamples(), 0, true, false);
        // The ratio is source rate over 44100: a 22050 Hz file gives 0.5, so 22050 input samples
        // become 44100.
        const auto ratio = reader->sampleRate / rate;
        out.resize (static_cast<size_t> (in.getNumSamples() / ratio));
        juce::LagrangeInterpolator interpolator;
        interpolator.process (ratio, in.getReadPointer (0), out.data(), static_cast<int> (out.size()));
    }
    file.deleteFile();
    return out;
}

std::vector<float> LabelledWindows::room (size_t n)
{
    // Brownish room tone: low-passed white noise at -75..-55 dBFS.
    std::vector<float> x (n);
    // Cutoff between 200 and 2000 Hz; each output below mixes (1 - c) of new noise with c of the
    // previous output.
    const auto c = onePoleCoefficient (uniform (200.0f, 2000.0f));
    float state = 0.0f;
    for (auto& v : x)
        v = state = (1.0f - c) * uniform (-1.0f, 1.0f) + c * state;
    normalisePeak (x, uniform (-75.0f, -55.0f));
    return x;
}

// A smooth random envelope: four to seven points at random heights, spread
// over the breath and joined by raised-cosine steps, silent at both ends.
std::vector<float> LabelledWindows::randomEnvelope (size_t n)
{
    // The count includes the two silent end points, so there are two to five interior points.
    const auto points = std::uniform_int_distribution<int> (4, 7) (rng);
    std::vector<float> at { 0.0f }, height { 0.0f };
    for (int k = 1; k < points - 1; ++k)
    {
        // Interior points are evenly spaced with ±0.08 jitter. This is under half the narrowest
        // spacing (1/6 at seven points), so the points stay in order.
        at.push_back (static_cast<float> (k) / static_cast<float> (points - 1) + uniform (-0.08f, 0.08f));
        height.push_back (uniform (0.2f, 1.0f));
    }
    at.push_back (1.0f);
    height.push_back (0.0f);

    std::vector<float> env (n);
    size_t segment = 0;
    for (size_t i = 0; i < n; ++i)
    {
        const auto t = static_cast<float> (i) / static_cast<float> (n);
        // segment only moves forward, which holds because t rises with i, and it stops at the last
        // segment.
        while (segment + 2 < at.size() && t >= at[segment + 1])
            ++segment;
        // The 1e-6 floor guards against a zero-length segment, and the clamp keeps u in 0..1.
        const auto u = std::clamp ((t - at[segment]) / std::max (1e-6f, at[segment + 1] - at[segment]), 0.0f, 1.0f);
        // A raised-cosine step from 0 to 1, flat at both ends, so the joins have no corners.
        const auto step = 0.5f - 0.5f * std::cos (3.14159265f * u);
        env[i] = height[segment] + (height[segment + 1] - height[segment]) * step;
    }
    return env;
}

LabelledWindow LabelledWindows::breath()
{
    // 0.12 to 0.8 s; for example, 0.5 s gives 22050 samples.
    const auto n = static_cast<size_t> (uniform (0.12f, 0.8f) * rate);
    const auto hp = onePoleCoefficient (uniform (60.0f, 900.0f));
    const auto lp = onePoleCoefficient (uniform (1000.0f, 8000.0f));
    const auto shape = std::uniform_int_distribution<int> (0, 3) (rng);
    const auto attack = uniform (0.2f, 0.5f);
    // The random envelope is drawn only for shape 3, so the number of rng draws depends on the
    // shape.
    const auto smoothEnvelope = shape == 3 ? randomEnvelope (n) : std::vector<float> {};

    std::vector<float> x (n);
    float low = 0.0f, high = 0.0f, smooth = 0.0f;
    for (size_t i = 0; i < n; ++i)
    {
        const auto t = static_cast<float> (i) / static_cast<float> (n);
        // Rises from 0 to 1 by t = attack, then falls back to 0 at t = 1.
        float env = t < attack ? 0.5f - 0.5f * std::cos (3.14159265f * t / attack)
                               : 0.5f + 0.5f * std::cos (3.14159265f * (t - attack) / (1.0f - attack));
        if (shape == 1)
            env = std::sqrt (env);                         // fuller sustain
        else if (shape == 2)
            env *= 0.6f + 0.4f * std::sin (6.2831853f * t * 3.0f); // uneven airflow
        else if (shape == 3)
            env = smoothEnvelope[i];
        const auto w = uniform (-1.0f, 1.0f);
        // low follows the noise below the hp cutoff, so w - low is high-passed; lp then smooths
        // it, giving a band-pass.
        low = (1.0f - hp) * w + hp * low;
        smooth = (1.0f - lp) * (w - low) + lp * smooth;
        high = smooth;
        x[i] = high * env;
    }
    // The peak is set before room tone is added, so the final peak can sit slightly above the
    // drawn level.
    normalisePeak (x, uniform (-52.0f, -12.0f));
    const auto tone = room (n);
    for (size_t i = 0; i < n; ++i)
        x[i] += tone[i];
    return { std::move (x), true };
}

LabelledWindow LabelledWindows::framedBreath()
{
    const auto b = breath().samples;
    // A negative before cuts up to 30 ms from the breath's start; a positive one adds room tone
    // ahead of it.
    return { padded (b, uniform (-0.03f, 0.03f), uniform (0.0f, 0.15f)), true };
}

namespace
{
// The held-out envelopes over t = 0..1, by shape.
float heldOutEnvelope (int shape, float t, float a, float b)
{
    const auto rise = [] (float u) { return 0.5f - 0.5f * std::cos (3.14159265f * std::clamp (u, 0.0f, 1.0f)); };
    switch (shape)
    {
        case 0: // gasp: a quick rise (a = 5-12 % of the length) and a long falling curve
            // With a = 0.1, the envelope peaks at t = 0.1 and falls as the square of the remaining
            // fraction, for example 0.25 at t = 0.55.
            return t < a ? rise (t / a) : std::pow (1.0f - (t - a) / (1.0f - a), 2.0f);
        case 1: // two-part inhale: two humps, the second b times as strong, split at a
            return t < a ? std::sin (3.14159265f * t / a) : b * std::sin (3.14159265f * (t - a) / (1.0f - a));
        case 2: // slow swell over a (55-75 %), then a quick release
            return t < a ? rise (t / a) : 1.0f - rise ((t - a) / (1.0f - a));
        default: // plateau with ramps of a (8-15 %) at both ends
            // For example, with a = 0.1 the envelope at t = 0.05 is 0.5, and it holds 1 from t =
            // 0.1 to t = 0.9.
            return std::min ({ 1.0f, t / a, (1.0f - t) / a });
    }
}
} // namespace

std::vector<float> LabelledWindows::heldOutBreath (float peakDb)
{
    const auto n = static_cast<size_t> (uniform (0.18f, 0.75f) * rate);
    const auto hp = onePoleCoefficient (uniform (150.0f, 700.0f));
    const auto lp = onePoleCoefficient (uniform (1500.0f, 6500.0f));
    const auto shape = std::uniform_int_distribution<int> (0, 3) (rng);
    // One range of a per shape, in the order of heldOutEnvelope's cases.
    const float ranges[4][2] = { { 0.05f, 0.12f }, { 0.4f, 0.6f }, { 0.55f, 0.75f }, { 0.08f, 0.15f } };
    const auto a = uniform (ranges[shape][0], ranges[shape][1]);
    // b matters only for the two-part inhale but is always drawn, so each breath uses the same
    // number of draws before its noise.
    const auto b = uniform (0.5f, 0.9f);

    std::vector<float> x (n);
    float low = 0.0f, smooth = 0.0f;
    for (size_t i = 0; i < n; ++i)
    {
        const auto w = uniform (-1.0f, 1.0f);
        low = (1.0f - hp) * w + hp * low;
        smooth = (1.0f - lp) * (w - low) + lp * smooth;
        // No room tone is added here, so the breath's level is exactly peakDb.
        x[i] = smooth * heldOutEnvelope (shape, static_cast<float> (i) / static_cast<float> (n), a, b);
    }
    normalisePeak (x, peakDb);
    return x;
}

LabelledWindow LabelledWindows::speechWindow (const std::vector<float>& speech)
{
    const auto n = static_cast<size_t> (uniform (0.1f, 0.6f) * rate);
    // A speech clip too short for the window yields room tone instead, which is still a negative.
    if (speech.size() <= n)
        return roomTone();
    const auto start = std::uniform_int_distribution<size_t> (0, speech.size() - n) (rng);
    std::vector<float> x (speech.begin() + static_cast<std::ptrdiff_t> (start),
                          speech.begin() + static_cast<std::ptrdiff_t> (start + n));
    normalisePeak (x, uniform (-42.0f, -3.0f));
    return { std::move (x), false };
}

LabelledWindow LabelledWindows::roomTone()
{
    return { room (static_cast<size_t> (uniform (0.1f, 0.7f) * rate)), false };
}

LabelledWindow LabelledWindows::click()
{
    auto x = room (static_cast<size_t> (uniform (0.1f, 0.5f) * rate));
    const auto clicks = std::uniform_int_distribution<int> (1, 4) (rng);
    for (int k = 0; k < clicks; ++k)
    {
        // Starts at most 200 samples before the end, so the whole click fits inside the window.
        const auto at = std::uniform_int_distribution<size_t> (0, x.size() - 200) (rng);
        const auto amp = dbToGain (uniform (-40.0f, -10.0f));
        const auto decay = uniform (0.8f, 0.97f);
        auto a = amp;
        for (size_t i = at; i < at + 200; ++i, a *= decay)
            x[i] += a * uniform (-1.0f, 1.0f);
    }
    return { std::move (x), false };
}

LabelledWindow LabelledWindows::plosive()
{
    auto x = room (static_cast<size_t> (uniform (0.1f, 0.4f) * rate));
    const auto at = std::uniform_int_distribution<size_t> (0, x.size() / 2) (rng);
    const auto length = static_cast<size_t> (uniform (0.005f, 0.03f) * rate);
    const auto amp = dbToGain (uniform (-30.0f, -8.0f));
    // Per-sample decay e^(-5/length): after length samples the amplitude is e^-5 ≈ 0.0067. The
    // burst runs three lengths or to the window's end.
    const auto decay = std::exp (-5.0f / static_cast<float> (length));
    auto a = amp;
    for (size_t i = at; i < std::min (x.size(), at + length * 3); ++i, a *= decay)
        x[i] += a * uniform (-1.0f, 1.0f);
    return { std::move (x), false };
}

std::vector<float> LabelledWindows::padded (const std::vector<float>& breath, double before, double after)
{
    // Negative before or after values cut that many seconds from the breath; positive ones add
    // room tone.
    const auto cutStart = static_cast<size_t> (std::max (0.0, -before) * rate);
    const auto cutEnd = static_cast<size_t> (std::max (0.0, -after) * rate);
    // When the cuts would leave 256 samples or fewer of the breath, 0.1 s of room tone alone is
    // returned.
    if (cutStart + cutEnd + 256 >= breath.size())
        return room (static_cast<size_t> (0.1 * rate));
    auto x = room (static_cast<size_t> (std::max (0.0, before) * rate));
    x.insert (x.end(), breath.begin() + static_cast<std::ptrdiff_t> (cutStart), breath.end() - static_cast<std::ptrdiff_t> (cutEnd));
    const auto tail = room (static_cast<size_t> (std::max (0.0, after) * rate));
    x.insert (x.end(), tail.begin(), tail.end());
    return x;
}

LabelledWindow LabelledWindows::probeWindow (bool aligned)
{
    const auto b = breath().samples;
    const auto length = static_cast<double> (b.size()) / rate;
    auto before = static_cast<double> (uniform (-0.025f, 0.025f));
    auto offset = static_cast<double> (uniform (-0.025f, 0.025f)); // region end less breath end
    if (! aligned)
    {
        // The miss is 60-300 ms with a random sign and lands on the start 30% of the time,
        // otherwise on the end.
        const auto miss = static_cast<double> (uniform (0.06f, 0.3f)) * (uniform (0.0f, 1.0f) < 0.5f ? -1.0 : 1.0);
        (uniform (0.0f, 1.0f) < 0.3f ? before : offset) += miss;
    }
    // The tail depends on the window's length, which depends on the tail.
    auto tail = 0.105;
    // Three passes of picking the tail from the total length. For example, before 0, length 0.3
    // and offset 0 give 0.405 s, so the tail becomes 0.07; the total 0.37 then keeps 0.07.
    for (int i = 0; i < 3; ++i)
    {
        const auto total = before + length + offset + tail;
        tail = total >= 0.65 ? 0.12 : (total > 0.34 ? 0.07 : 0.105);
    }
    // The room tone after is offset plus the tail, so the window less its tail ends offset seconds
    // from the breath's end.
    return { padded (b, before, offset + tail), aligned };
}
