#include "processor/ProcessingChain.h"

#include "dsp/core/SumOfSquares.h"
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
    dynamicsMeters[0] = 0.0f;
    dynamicsMeters[1] = 1.0f;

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
    shadowDeEsser.prepare (chainSpec);
    deEsserSampleRate = rate;
    dynamicsSampleRate = rate;

    dynamics.prepare (chainSpec);
    shadowDynamics.prepare (chainSpec);
    dynamicsMakeup.prepare (rate);
    shadowMakeup.prepare (rate);
    placementFade.prepare (rate, block, channels);
    previousPlacement = deEsserPlacement;
    eq.prepare (chainSpec);
    tape.prepare (rate);

    effects.prepare (fxSpec);
}

void ProcessingChain::setLive (bool isLive)
{
    live = isLive;
    clean.setLive (isLive);
    deEsser.setLiveMode (isLive);
    shadowDeEsser.setLiveMode (isLive);
}

float ProcessingChain::smoothedRms (const juce::AudioBuffer<float>& buffer, float previous, double sampleRate, double seconds)
{
    const auto n = buffer.getNumSamples();
    const auto channels = buffer.getNumChannels();
    double sum = 0.0;
    for (int ch = 0; ch < channels; ++ch)
        sum += dspcore::sumOfSquares (buffer.getReadPointer (ch), n);

    const auto rms = std::sqrt (sum / std::max (n * channels, 1));
    const auto a = std::exp (-(double) n / (sampleRate * seconds));
    return (float) (rms * (1.0 - a) + a * previous);
}

void ProcessingChain::setDeEsserPlacement (int placement) noexcept
{
    placement = juce::jlimit (0, 1, placement);
    if (placement == deEsserPlacement)
        return;

    // The forked pair keeps rendering the old order during the change.
    placementFade.start();
    shadowDeEsser.copyStateFrom (deEsser);
    shadowDynamics.copyStateFrom (dynamics);
    shadowMakeup.copyStateFrom (dynamicsMakeup);
    shadowDeEsserRamp = deEsserRamp;
    shadowDynamicsRamp = dynamicsRamp;
    previousPlacement = deEsserPlacement;
    deEsserPlacement = placement;
}

void ProcessingChain::processMicPreStage (juce::AudioBuffer<float>& buffer)
{
    runStageWithRamp (buffer, micPreRamp, micPreOn, stageRampCoefficient, stageDryBuffer, [this] (juce::AudioBuffer<float>& block)
    {
        micPre.pushInputScope (block);
        micPreMatcher.measureInput (block, micPreAutoGain);
        micPre.process (block);
        micPreMatcher.process (block, micPreAutoGain);
        micPre.pushOutputScope (block);
    });
}

void ProcessingChain::processEqStage (juce::AudioBuffer<float>& buffer)
{
    runStageWithRamp (buffer, eqRamp, eqOn, stageRampCoefficient, stageDryBuffer,
                      [this] (juce::AudioBuffer<float>& block) { eq.process (block); });
}

void ProcessingChain::processDeEsserStage (juce::AudioBuffer<float>& buffer, const DynamicsSection& section)
{
    runStageWithRamp (buffer, *section.deEsserRamp, deEsserOn, stageRampCoefficient, stageDryBuffer,
                      [&section] (juce::AudioBuffer<float>& block) { section.deEsser->process (juce::dsp::AudioBlock<float> (block)); });
}

void ProcessingChain::processDynamicsStage (juce::AudioBuffer<float>& buffer, bool targetOn, const DynamicsSection& section)
{
    runStageWithRamp (buffer, *section.dynamicsRamp, targetOn, stageRampCoefficient, stageDryBuffer,
                      [this, &section] (juce::AudioBuffer<float>& block)
    {
        section.dynamics->process (juce::dsp::AudioBlock<float> (block));
        section.makeup->process (block, dynamicsAutoGain, section.dynamics->getAverageReductionOut(),
                                 section.dynamics->getInputLevelOut(), dynamicsMix);
    });
}

bool ProcessingChain::runDynamicsSection (juce::AudioBuffer<float>& buffer, int placement, const DynamicsSection& section,
                                          float hold, bool holdApplied)
{
    auto undoHold = [&]
    {
        if (holdApplied && ! buffer.hasBeenCleared())
            buffer.applyGain (1.0f / hold);
    };

    section.deEsser->setActive (*section.deEsserRamp > 1.0e-4f || deEsserOn);
    section.deEsser->setDelta (deEsserDelta);

    if (placement == 0)
    {
        processDeEsserStage (buffer, section);
        if (deEsserOn && deEsserDelta)
        {
            undoHold();
            return true;
        }
    }

    if (dynamicsOn && (peakActive || levelActive))
    {
        processDynamicsStage (buffer, true, section);
    }
    else if (*section.dynamicsRamp <= 1.0e-4f)
    {
        *section.dynamicsRamp = 0.0f;
    }
    else
    {
        processDynamicsStage (buffer, false, section);
    }

    // The EQ's own change of level comes back after dynamics. It is undone
    // whenever it was applied: a hold left over from an EQ that has just gone
    // inactive must not change the level for good.
    undoHold();

    if (placement == 1)
    {
        processDeEsserStage (buffer, section);
        if (deEsserOn && deEsserDelta)
            return true;
    }

    return false;
}

void ProcessingChain::processTapeStage (juce::AudioBuffer<float>& buffer)
{
    if (tape.isRunning())
    {
        tapeMatcher.measureInput (buffer, tapeAutoGain);
        tape.process (buffer);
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
            eq.forceCleanupUpdate.store (true);
        eq.active = true;
        eqMatcher.measureInput (buffer, eqAutoGain);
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
        eq.processEqCleanupDelta (buffer);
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

    const DynamicsSection realSection { &deEsser, &dynamics, &dynamicsMakeup, &deEsserRamp, &dynamicsRamp };
    bool deltaEnded = false;

    if (placementFade.isActive())
    {
        const DynamicsSection shadowSection { &shadowDeEsser, &shadowDynamics, &shadowMakeup, &shadowDeEsserRamp, &shadowDynamicsRamp };
        auto& oldPath = placementFade.copyToOldPath (buffer);
        runDynamicsSection (oldPath, previousPlacement, shadowSection, hold, holdApplied);
        deltaEnded = runDynamicsSection (buffer, deEsserPlacement, realSection, hold, holdApplied);
        placementFade.mix (buffer);
    }
    else
    {
        deltaEnded = runDynamicsSection (buffer, deEsserPlacement, realSection, hold, holdApplied);
    }

    if (dynamicsRamp > 0.0f)
    {
        dynamicsMeters[0] = dynamics.getPeakReductionOut();
        dynamicsMeters[1] = dynamics.getLevelReductionOut();
        dynamicsMeters[2] = dynamics.getInputLevelOut();
        dynamicsMeters[3] = dynamics.getTotalReductionOut();
    }
    else
    {
        dynamicsMeters[0] = 0.0f;
        dynamicsMeters[1] = 0.0f;
        dynamicsMeters[2] = -100.0f;
        dynamicsMeters[3] = 0.0f;
        dynamicsMakeup.reset();
    }

    if (deltaEnded)
        return;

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
