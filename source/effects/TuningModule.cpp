#include "effects/TuningModule.h"

#include "effects/ScaleTable.h"
#include "effects/TuningPitchMath.h"

#include <algorithm>
#include <cmath>

namespace
{
using tuningmath::midiFromHz;
using tuningmath::voicing;
using tuningmath::chunkStep;
} // namespace

void TuningModule::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate > 0.0 ? spec.sampleRate : 44100.0;
    maxBlockSize = (int) spec.maximumBlockSize;
    frameSize = std::clamp ((int) std::round (sampleRate * 0.046), 512, 4096);

    analysisRing.assign ((size_t) frameSize, 0.0f);
    analysisFrame.assign ((size_t) frameSize, 0.0f);
    differenceBuffer.assign ((size_t) (frameSize / 2 + 2), 0.0f);

    // The difference function goes through the FFT at every rate: it is the
    // same quantity as the direct sum up to rounding and costs less even at
    // 44.1 and 48 kHz (bench/TuningBench.cpp, tuningDetector). A circular
    // autocorrelation of frameSize + maxLag points or more has no wrap-around
    // at the lags the detector reads; the real frame goes through a complex
    // transform of half that length.
    useFftDifference = true;
    const auto longestLag = std::max (lagRangeFor (sampleRate, frameSize).maxLag, 1);
    // The shortest length of the forms the transform takes (a power of two,
    // or three times one) that holds the frame and its longest lag.
    fftSize = 4;
    while (fftSize < frameSize + longestLag)
        fftSize *= 2;
    if (fftSize / 4 * 3 >= frameSize + longestLag)
        fftSize = fftSize / 4 * 3;

    fft.setSize (fftSize / 2);
    fftBufferA.assign ((size_t) fftSize / 2, {});
    fftBufferB.assign ((size_t) fftSize / 2, {});
    cumulativeEnergy.assign (useFftDifference ? (size_t) frameSize + 1 : 0, 0.0);

    // Builds the scale table here, so the audio thread never allocates it.
    getScaleTable (0);

    ringWriteIndex = 0;
    for (auto& shifter : liveShifters)
    {
        shifter.ring.assign ((size_t) std::max (4096, (int) std::round (sampleRate * 0.14)), 0.0f);
        shifter.reset (sampleRate);
    }

    preparePost();
    resetAnalysis();
}

void TuningModule::resetAnalysis()
{
    std::fill (analysisRing.begin(), analysisRing.end(), 0.0f);
    ringWriteIndex = 0;
    pitchHz = confidence = correction = appliedCorrection = liveStrength = strengthReadout = 0.0f;
    heldTarget = targetReadout = referencePitch = lastTarget = notePitch = stillPitch = -1.0f;
    framesOnTarget = 0;
    pendingSeconds = 0.0f;
    heldCorrection = unvoicedSeconds = 0.0f;
    keyHistogram.fill (0.0f);
    heldNoteHistogram.fill (0.0f);
    histogramWeight = heldNoteCount = 0.0f;
    noteRunLength = 0;
    noteRunClass = -1;
    notesSinceKeyScan = 0;
    keyValid = false;
    keyStableCount = 0;

    for (auto& shifter : liveShifters)
        shifter.reset (sampleRate);

    resetPost();
}

void TuningModule::process (juce::AudioBuffer<float>& buffer)
{
    capture (buffer);
    takeFindKeyRequest();

    const bool post = enabled && ! liveMode;
    if (post)
        processPost (buffer);
    else if (enabled && amount > 0.001f)
        processLive (buffer);
    else
        passThrough (buffer);
    postEngaged = post;
}

void TuningModule::capture (const juce::AudioBuffer<float>& buffer)
{
    const auto n = buffer.getNumSamples();
    if (buffer.getNumChannels() < 1 || n < 1 || analysisRing.empty())
        return;

    const auto* left = buffer.getReadPointer (0);
    const auto* right = buffer.getNumChannels() >= 2 ? buffer.getReadPointer (1) : nullptr;

    for (int i = 0; i < n; ++i)
    {
        analysisRing[(size_t) ringWriteIndex] = right != nullptr ? (left[i] + right[i]) * 0.5f : left[i];
        if (++ringWriteIndex >= frameSize)
            ringWriteIndex = 0;
    }
}

void TuningModule::takeFindKeyRequest()
{
    if (! findKeyRequest->exchange (false))
        return;

    ++findKeyRequestsTaken;

    for (size_t i = 0; i < 12; ++i)
    {
        keyHistogram[i] *= 0.25f;
        heldNoteHistogram[i] *= 0.25f;
    }
    histogramWeight *= 0.25f;
    heldNoteCount *= 0.25f;
    noteRunLength = 0;
    noteRunClass = -1;
    notesSinceKeyScan = 0;
    keyValid = false;
    keyStableCount = 0;
}

void TuningModule::runHop (int numSamples)
{
    hopCountdown -= numSamples;
    if (hopCountdown <= 0)
    {
        hopCountdown = std::max (128, frameSize / 4);
        detectPitch();
    }
}

void TuningModule::trackPitchOnly (int numSamples)
{
    runHop (numSamples);

    if (pitchHz > 20.0f && confidence > 0.5f)
        addNoteToKeyHistogram (midiFromHz (pitchHz), confidence);

    if (voicing (confidence) < 0.05f)
        closeNoteRun();
}

// Tuning off or a LIVE amount of 0: the
// audio is left as it is, the shifter rings keep the recent input and the
// correction decays so a later start does not jump.
void TuningModule::passThrough (const juce::AudioBuffer<float>& buffer)
{
    const auto n = buffer.getNumSamples();
    trackPitchOnly (n);

    for (int ch = 0; ch < std::min (buffer.getNumChannels(), 2); ++ch)
        liveShifters[(size_t) ch].write (buffer.getReadPointer (ch), n);

    const auto k = 1.0f - chunkStep (n, 0.14, sampleRate);
    correction *= k;
    appliedCorrection = correction;
    liveStrength *= k;
    strengthReadout = liveStrength;
}

void TuningModule::processLive (juce::AudioBuffer<float>& buffer)
{
    const auto n = buffer.getNumSamples();
    const auto start = appliedCorrection;
    updateCorrection (n);
    const auto end = correction;

    // A correction below 0.02 semitone is not worth shifting: the wet mix
    // fades out and the audio passes untouched once it has gone. Cutting to the
    // dry signal at once would click, as the taps lag the input.
    const bool negligible = std::abs (end) < 0.02f;
    const auto target = negligible ? 0.0f : std::clamp (std::abs (end) / 0.08f, 0.0f, 1.0f) * voicing (confidence);
    const auto oldMix = liveStrength;
    const auto tau = oldMix < target ? attack * attack * 0.095 + 0.005 : 0.14;
    const auto newMix = oldMix + (target - oldMix) * chunkStep (n, tau, sampleRate);

    appliedCorrection = end;
    liveStrength = newMix;
    strengthReadout = std::clamp (2.0f * std::abs (end), 0.0f, 1.0f) * newMix * (negligible ? 0.9f : 1.0f);

    const auto channels = std::min (buffer.getNumChannels(), 2);

    if (std::max (newMix, oldMix) <= 0.001f)
    {
        for (int ch = 0; ch < channels; ++ch)
            liveShifters[(size_t) ch].write (buffer.getReadPointer (ch), n);
        return;
    }

    for (int ch = 0; ch < channels; ++ch)
        liveShifters[(size_t) ch].shift (buffer.getWritePointer (ch), n, start, end, oldMix, newMix, pitchHz, sampleRate);
}
