#include "processor/ProcessingChain.h"

#include "processor/StageRamp.h"

#include <cmath>

void ProcessingChain::prepare (const juce::dsp::ProcessSpec& chainSpec, const juce::dsp::ProcessSpec& fxSpec)
{
    const auto rate = chainSpec.sampleRate;
    const auto block = (int) chainSpec.maximumBlockSize;
    const auto channels = (int) chainSpec.numChannels;
    const auto fxRate = fxSpec.sampleRate;

    micPre.prepare (rate);
    micPreMatcher.reset (rate);
    dynamics.meters[0] = 0.0f;
    dynamics.meters[1] = 1.0f;

    eqMatcher.reset (rate);
    eqMatcher.setLimits (9.0f, 24.0f);

    harmonyMatcher.reset (fxRate);
    harmonyMatcher.setLimits (6.0f, 18.0f);
    characterMatcher.reset (fxRate);
    characterMatcher.setLimits (9.0f, 18.0f);

    tapeMatcher.reset (rate);
    tapeMatcher.setLimits (6.0f, 12.0f);
    tapeMatcher.setTimes ((double) 0.9f, 0.5, 2.5);

    stageDryBuffer.setSize (channels, 4 * block, false, false, true);
    stageDryBuffer.clear();
    stageRampCoefficient = (float) (1.0 - std::exp (-1.0 / (std::max (rate, 1.0) * 0.008)));
    micPreRamp = dynamicsRamp = eqRamp = deEsserRamp = 0.0f;

    deEsser.prepare (chainSpec);
    deEsserSampleRate = rate;
    dynamicsSampleRate = rate;

    dynamics.prepare (chainSpec);
    eq.prepare (chainSpec);
    tape.prepare (rate);

    effects.prepare (fxSpec);
}

void ProcessingChain::setLive (bool isLive)
{
    live = isLive;
    clean.setLive (isLive);
    deEsser.setLiveMode (isLive);
}

float ProcessingChain::smoothedRms (const juce::AudioBuffer<float>& buffer, float previous, double sampleRate, double seconds)
{
    const auto n = buffer.getNumSamples();
    const auto channels = buffer.getNumChannels();
    double sum = 0.0;
    for (int ch = 0; ch < channels; ++ch)
    {
        const auto* data = buffer.getReadPointer (ch);
        for (int i = 0; i < n; ++i)
            sum += (double) data[i] * data[i];
    }

    const auto rms = std::sqrt (sum / std::max (n * channels, 1));
    const auto a = std::exp (-(double) n / (sampleRate * seconds));
    return (float) (rms * (1.0 - a) + a * previous);
}

void ProcessingChain::processMicPreStage (juce::AudioBuffer<float>& buffer)
{
    runStageWithRamp (buffer, micPreRamp, micPreOn, stageRampCoefficient, stageDryBuffer, [this] (juce::AudioBuffer<float>& block)
    {
        pushStageScopeSamples (micPre.inputTap, block);
        micPreMatcher.measuredInput = meanSquare (block);
        micPre.process (block);
        micPreMatcher.process (block, micPreAutoGain);
        pushStageScopeSamples (micPre.outputTap, block);
    });
}

void ProcessingChain::processEqStage (juce::AudioBuffer<float>& buffer)
{
    runStageWithRamp (buffer, eqRamp, eqOn, stageRampCoefficient, stageDryBuffer,
                      [this] (juce::AudioBuffer<float>& block) { eq.process (block); });
}

void ProcessingChain::processDeEsserStage (juce::AudioBuffer<float>& buffer)
{
    runStageWithRamp (buffer, deEsserRamp, deEsserOn, stageRampCoefficient, stageDryBuffer,
                      [this] (juce::AudioBuffer<float>& block) { deEsser.process (block); });
}

void ProcessingChain::processDynamicsStage (juce::AudioBuffer<float>& buffer, bool targetOn)
{
    runStageWithRamp (buffer, dynamicsRamp, targetOn, stageRampCoefficient, stageDryBuffer,
                      [this] (juce::AudioBuffer<float>& block) { dynamics.process (block); });
}

void ProcessingChain::processTapeStage (juce::AudioBuffer<float>& buffer)
{
    if (tapeOn || tape.enable > 1.0e-4f)
    {
        tapeMatcher.measuredInput = meanSquare (buffer);
        tape.process (buffer, tapeOn);
        tapeMatcher.process (buffer, tapeAutoGain);
    }
    else
    {
        tapeMatcher.reset();
    }
}

void ProcessingChain::process (juce::AudioBuffer<float>& buffer)
{
    const auto n = buffer.getNumSamples();

    // Mic Pre.
    if (! micPreOn && micPreRamp <= 1.0e-4f)
        micPreMatcher.reset();
    processMicPreStage (buffer);

    // EQ with its auto gain and the level hold around dynamics.
    const bool eqActive = eqRamp > 1.0e-4f || eqOn;
    if (eqActive)
    {
        if (! eq.active)
            eq.markNewlyActivated();
        eq.active = true;
        eqMatcher.measuredInput = meanSquare (buffer);
        preEqRms = smoothedRms (buffer, preEqRms, dynamicsSampleRate, 0.1);
    }
    else
    {
        eq.active = false;
        eqMatcher.reset();
        eq.captureCleanupAutoInput (buffer);
    }

    processEqStage (buffer);

    if (eqCleanupDeltaActive)
    {
        eq.processCleanupDelta (buffer);
        return;
    }

    if (eqActive)
        eqMatcher.process (buffer, eqAutoGain);

    float hold = 1.0f;
    bool holdApplied = false;
    if (eqActive)
        postEqRms = smoothedRms (buffer, postEqRms, dynamicsSampleRate, 0.1);

    if (postEqRms > 1.0e-6f)
    {
        const auto ratio = juce::jlimit (0.5f, 2.0f, preEqRms / postEqRms);
        if (preEqRms > 1.0e-6f)
        {
            const auto t = (float) std::exp (-(double) n / (dynamicsSampleRate * 0.25));
            hold = (1.0f - t) * ratio + t * levelHoldGain;
            levelHoldGain = hold;
            if (std::abs (hold - 1.0f) > 0.005f)
            {
                buffer.applyGain (hold);
                holdApplied = true;
            }
        }
    }

    // The hold is undone after dynamics, and on the de-esser delta's early
    // return so an auditioned delta is not scaled. It is undone whenever it was
    // applied: a hold left over from an EQ that has just gone inactive must not
    // change the level for good.
    auto undoHold = [&]
    {
        if (holdApplied && ! buffer.hasBeenCleared())
            buffer.applyGain (1.0f / hold);
    };

    deEsser.active = deEsserRamp > 1.0e-4f || deEsserOn;

    if (deEsserPlacement == 0)
    {
        processDeEsserStage (buffer);
        if (deEsserOn && deEsser.deltaListen)
        {
            undoHold();
            return;
        }
    }

    if (dynamicsOn && (peakActive || levelActive))
    {
        processDynamicsStage (buffer, true);
    }
    else if (dynamicsRamp <= 1.0e-4f)
    {
        dynamics.resetMeters();
        dynamicsRamp = 0.0f;
    }
    else
    {
        processDynamicsStage (buffer, false);
    }

    undoHold();

    if (deEsserPlacement == 1)
    {
        processDeEsserStage (buffer);
        if (deEsserOn && deEsser.deltaListen)
            return;
    }

    processTapeStage (buffer);
}

int ProcessingChain::getEffectsLatency() const
{
    if (live)
        return 0;

    if (! effects.on && effects.masterRamp <= 0.0005f)
        return 0;

    int harmonyTerm = 0;
    const auto& h = effects.harmony;
    if ((h.on || h.ramp > 0.0005f) && h.mix > 0.001f)
        for (auto voice : h.voices)
            if (voice != 0 && voice != 7)
                harmonyTerm = effects.harmonyShifterLatency;

    int characterTerm = 0;
    const auto& c = effects.character;
    if ((c.on || c.ramp > 0.0005f) && std::max (c.smoothedMix, c.mix) > 0.001f)
    {
        const auto m = c.monster;
        const auto k = std::pow (1.5f, c.shift) * (1.0f - std::max (m, 0.0f) * 0.12f) * (1.0f + std::max (-m, 0.0f) * 0.12f);
        const bool shifting = std::abs (juce::jlimit (-12.0f, 12.0f, c.pitch)) > 0.1f
                              || std::abs (juce::jlimit (0.65f, 1.65f, k) - 1.0f) > 0.01f
                              || juce::jlimit (0.0f, 1.0f, c.drive) > 0.01f;
        if (shifting)
            characterTerm = effects.vocoderLatency;
    }

    return harmonyTerm + characterTerm;
}
