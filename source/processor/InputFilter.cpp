/*
 * Applies a polarity flip, a Butterworth high-pass and a Butterworth low-pass to the first two
 * channels, computing the pair in double precision. prepare must run first: it sets the sections,
 * the 8 ms on/off fade and the 25 ms cutoff glides. Each process call clamps the cutoffs, updates
 * the glides and the sections, then filters in stretches, redesigning a gliding section at each
 * stretch's end and ramping its coefficients across it. The wasOn flags, fade levels, glides and
 * sections carry over from call to call.
 */
#include "processor/InputFilter.h"
#include "dsp/core/OnePole.h"

#include <algorithm>
#include <cmath>

namespace
{
// A Q of 1/sqrt(2) gives the maximally flat second-order Butterworth response.
constexpr double butterworthQ = 0.70710678118654752440;
// Fade levels within this distance of their target snap to it and count as finished.
constexpr float fadeFloor = 1.0e-4f;
constexpr double cutoffGlideSeconds = 0.025;

// The two channels' samples (the left one twice for mono) widened to double.
dspcore::Double2 loadPair (const float* left, const float* right, int i) noexcept
{
    // Loads the pair into the low two float lanes and widens them; for mono both pointers are
    // channel 0.
    return dspcore::lowHalfToDouble (dspcore::Float4 (left[i], right[i], 0.0f, 0.0f));
}

// Each lane rounded to float, as a float buffer between the two filters would hold it.
dspcore::Float4 roundedToFloat (dspcore::Double2 x) noexcept { return dspcore::toFloat4 (x, x); }
} // namespace

InputFilter::Biquad InputFilter::designHighPass (double hz, double rate) noexcept
{
    return dspcore::biquadDesign::highPass (rate, hz, butterworthQ);
}

InputFilter::Biquad InputFilter::designLowPass (double hz, double rate) noexcept
{
    return dspcore::biquadDesign::lowPass (rate, hz, butterworthQ);
}

void InputFilter::prepare (double newSampleRate, int)
{
    sampleRate = newSampleRate;
    highPass.setCoefficients (designHighPass (80.0, sampleRate));
    lowPass.setCoefficients (designLowPass (16000.0, sampleRate));
    highPass.reset();
    lowPass.reset();
    highPassHz = 80.0f;
    lowPassHz = 16000.0f;
    highPassWasOn = lowPassWasOn = false;
    highPassFade = lowPassFade = 0.0f;
    // One-pole step for an 8 ms fade; the rate is floored at 1 so a zero rate cannot reach the
    // design.
    fadeCoefficient = (float) dspcore::stepForTime (0.008, std::max (sampleRate, 1.0));

    for (auto* cutoff : { &highPassCutoff, &lowPassCutoff })
        cutoff->setLength (cutoffGlideSeconds, sampleRate);

    highPassCutoff.snapTo (80.0f);
    lowPassCutoff.snapTo (16000.0f);
}

double InputFilter::designFrequency (float u) const noexcept
{
    // Cutoffs below 10 Hz use 10 Hz and cutoffs above 0.45 of the rate are capped: at 44.1 kHz a
    // 20000 Hz low-pass is designed at 19845 Hz.
    return u < 10.0f ? 10.0 : std::min ((double) u, 0.45 * sampleRate);
}

// A filter that was on glides to a new cutoff; one being switched on starts
// at it.
void InputFilter::setCutoff (dspcore::OctaveGlide& cutoff, float hz, bool wasOn) noexcept
{
    if (wasOn)
        cutoff.setTarget (hz);
    else
        cutoff.snapTo (hz);
}

void InputFilter::process (juce::AudioBuffer<float>& buffer, bool invert, bool hpOn, float hpHz, bool lpOn, float lpHz) noexcept
{
    // Only the first two channels are filtered.
    const auto ch = std::min (buffer.getNumChannels(), 2);
    const auto n = buffer.getNumSamples();
    if (ch <= 0 || n <= 0)
        return;

    auto lp = juce::jlimit (200.0f, 20000.0f, lpHz);
    auto hp = juce::jlimit (20.0f, 20000.0f, hpHz);
    // The high-pass is kept at least 50 Hz below the low-pass: with a low-pass of 200 Hz, a
    // high-pass of 180 Hz becomes 150 Hz.
    if (hp >= lp - 50.0f)
        hp = juce::jlimit (20.0f, 20000.0f, lp - 50.0f);

    if (hpOn)
    {
        setCutoff (highPassCutoff, hp, highPassWasOn);
        if (! highPassWasOn)
        {
            // Only a fully faded-out filter loses its state; one switched back on mid fade-out
            // keeps it and continues.
            if (highPassFade <= 0.0f)
                highPass.reset();
            const auto w = designFrequency (hp);
            highPass.setCoefficients (designHighPass (w, sampleRate));
            highPassHz = (float) w;
        }
    }
    // Updated before filtering, because filterSamples takes its fade target from this flag.
    highPassWasOn = hpOn;

    if (lpOn)
    {
        setCutoff (lowPassCutoff, lp, lowPassWasOn);
        if (! lowPassWasOn)
        {
            if (lowPassFade <= 0.0f)
                lowPass.reset();
            const auto w = designFrequency (lp);
            lowPass.setCoefficients (designLowPass (w, sampleRate));
            lowPassHz = (float) w;
        }
    }
    lowPassWasOn = lpOn;

    // The flip applies to every channel, including any beyond the two filtered.
    if (invert && ! buffer.hasBeenCleared())
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            juce::FloatVectorOperations::negate (buffer.getWritePointer (c), buffer.getReadPointer (c), n);

    // A filter switched on or off fades between its input and its output
    // (8 ms one-pole), running until it has faded out: a filter that started
    // or stopped at once would step the signal.
    const auto runHigh = hpOn || highPassFade > fadeFloor;
    const auto runLow = lpOn || lowPassFade > fadeFloor;
    // Both filters off and faded out: the fades are zeroed exactly and the samples pass
    // unfiltered.
    if (! runHigh && ! runLow)
    {
        highPassFade = lowPassFade = 0.0f;
        return;
    }

    // A gliding cutoff is redesigned at the value it reaches at the end of
    // each stretch, and the coefficients slide there across the stretch, so
    // the last stretch of a glide lands on the target.
    const auto highGliding = hpOn && highPassCutoff.isGliding();
    const auto lowGliding = lpOn && lowPassCutoff.isGliding();
    auto* left = buffer.getWritePointer (0);
    // Mono makes right alias left, so both lanes carry the same channel.
    auto* right = buffer.getWritePointer (ch - 1);

    dspcore::forEachGlideStretch (n, highGliding || lowGliding, [&] (int offset, int length)
    {
        if (highGliding)
        {
            highPassCutoff.advance (length);
            const auto w = designFrequency (highPassCutoff.getCurrent());
            startRamp (highPass, highPassRamp, designHighPass (w, sampleRate), length);
            highPassHz = (float) w;
        }

        if (lowGliding)
        {
            lowPassCutoff.advance (length);
            const auto w = designFrequency (lowPassCutoff.getCurrent());
            startRamp (lowPass, lowPassRamp, designLowPass (w, sampleRate), length);
            lowPassHz = (float) w;
        }

        filterStretch (left + offset, right + offset, length, runHigh, runLow, highGliding, lowGliding);
    });
}

void InputFilter::startRamp (dspcore::BiquadSection<dspcore::Double2>& section, dspcore::BiquadCoefficientRamp<dspcore::Double2>& ramp,
                             const Biquad& design, int numSamples) noexcept
{
    // The target is a copy of the running section with new coefficients, so the ramp goes from the
    // current coefficients to the new design over the stretch.
    auto target = section;
    target.setCoefficients (design);
    ramp.start (section, target, numSamples);
}

void InputFilter::filterStretch (float* left, float* right, int n, bool runHigh, bool runLow, bool rampHigh, bool rampLow) noexcept
{
    // The per-sample ramp step is compiled in only when some section glides.
    if (rampHigh || rampLow)
        filterSamples<true> (left, right, n, runHigh, runLow, rampHigh, rampLow);
    else
        filterSamples<false> (left, right, n, runHigh, runLow, false, false);
}

// The sample loop, with the sections in locals; with ramping, the ramping
// sections' coefficients move one step after each sample.
template <bool ramping>
void InputFilter::filterSamples (float* left, float* right, int n, bool runHigh, bool runLow, bool rampHigh, bool rampLow) noexcept
{
    // Sections work as locals and are written back at the end.
    auto high = highPass, low = lowPass;
    const auto highTarget = highPassWasOn ? 1.0f : 0.0f, lowTarget = lowPassWasOn ? 1.0f : 0.0f;
    // A fade already at its target skips the blend and outputs the filtered signal as it is.
    const auto highSteady = highPassFade == highTarget, lowSteady = lowPassFade == lowTarget;
    auto highFade = highPassFade, lowFade = lowPassFade;
    for (int i = 0; i < n; ++i)
    {
        auto x = loadPair (left, right, i);
        if (runHigh)
        {
            // The high-pass output is what the low-pass takes in.
            const auto filtered = dspcore::lowHalfToDouble (roundedToFloat (high.processSample (x)));
            if constexpr (ramping)
                if (rampHigh)
                    highPassRamp.step (high);
            // Each sample the fade moves the same fraction of its remaining distance towards the
            // target.
            highFade += (highTarget - highFade) * fadeCoefficient;
            x = highSteady ? filtered : x + (filtered - x) * dspcore::Double2 ((double) highFade);
        }
        if (runLow)
        {
            const auto filtered = dspcore::lowHalfToDouble (roundedToFloat (low.processSample (x)));
            if constexpr (ramping)
                if (rampLow)
                    lowPassRamp.step (low);
            lowFade += (lowTarget - lowFade) * fadeCoefficient;
            x = lowSteady ? filtered : x + (filtered - x) * dspcore::Double2 ((double) lowFade);
        }

        const auto y = roundedToFloat (x);
        // Right is written before left, so for mono the shared channel ends with left's value,
        // which is equal anyway.
        right[i] = y.get (1);
        left[i] = y.get (0);
    }
    if (rampHigh)
        highPassRamp.finish (high);
    if (rampLow)
        lowPassRamp.finish (low);

    // A fade that has come within the floor is stored as exactly its target, which makes it steady
    // on the next stretch.
    highPassFade = std::abs (highFade - highTarget) < fadeFloor ? highTarget : highFade;
    lowPassFade = std::abs (lowFade - lowTarget) < fadeFloor ? lowTarget : lowFade;

    high.flushTinyState();
    low.flushTinyState();
    highPass = high;
    lowPass = low;
}
