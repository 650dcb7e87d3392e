#include "processor/DspEngine.h"

#include "processor/Diagnostics.h"

#include <cstdio>

namespace
{
bool fxDebugEnabled()
{
    static const bool enabled = getEnvironmentText ("KD_FX_DEBUG", "0") == "1";
    return enabled;
}

int fxDebugCalls = 0; // shared by every instance, like the debug line itself
} // namespace

DspEngine::DspEngine()
{
    pathFade.towardsSecond = true;
    fxDebugEnabled(); // read on the message thread, never on the audio thread
}

void DspEngine::prepare (double sampleRate, int maximumBlockSize, int numChannels, int factor)
{
    const juce::dsp::ProcessSpec spec { sampleRate, (juce::uint32) std::max (1, maximumBlockSize), (juce::uint32) std::max (1, numChannels) };

    prepareChains (spec, factor);
    tuning.prepare (spec);
    tuningMatcher.reset (sampleRate);
    outputStage.prepare (spec);
    prepared = true;
}

void DspEngine::prepareChains (const juce::dsp::ProcessSpec& spec, int factor)
{
    oversamplingFactor = factor > 1 ? factor : 1;
    const auto block = (int) spec.maximumBlockSize;
    const auto channels = (int) spec.numChannels;

    chains[0].clean.prepare (spec);
    chains[1].prepare (spec, spec);
    chains[2].prepare ({ spec.sampleRate * oversamplingFactor, spec.maximumBlockSize * (juce::uint32) oversamplingFactor, spec.numChannels }, spec);

    setupOversampling (oversampler, spec.sampleRate, block, channels);
    oversampler.activeFactor = oversamplingFactor == 2 ? 2 : 0;

    oversampledBuffer.setSize (channels, 4 * block, false, false, true);
    oversampledBuffer.clear();

    pathFade.prepare (spec.sampleRate);
    pathFade.setFadeMs (15.0);

    liveCopy.setSize (channels, block, false, false, true);
    postCopy.setSize (channels, block, false, false, true);

    chains[1].setLive (true);
    chains[2].setLive (false);
    chains[0].setLive (true);

    currentPath = 0;
    pathFade.fading = false;
    pathFade.position = 0;
}

void DspEngine::setMode (int mode)
{
    const bool isLive = mode == livePath;
    chains[0].setLive (isLive);
    targetPath = mode;
    currentPath = mode;
    pathFade.snapTo (mode == postPath);
    tuning.liveMode = isLive;
    outputStage.getLimiter().setLive (isLive);
}

void DspEngine::requestPath (int mode)
{
    if (mode == targetPath)
        return;

    chains[0].setLive (mode == livePath);
    targetPath = mode;
    pathFade.start (mode == postPath);
    if (! pathFade.fading)
        currentPath = mode;
}

void DspEngine::processChains (juce::AudioBuffer<float>& buffer)
{
    if (pathFade.fading)
    {
        const auto m = std::min (liveCopy.getNumChannels(), buffer.getNumChannels());
        const auto n = std::min (liveCopy.getNumSamples(), buffer.getNumSamples());

        for (int ch = 0; ch < m; ++ch)
        {
            if (buffer.hasBeenCleared())
            {
                liveCopy.clear (ch, 0, n);
                postCopy.clear (ch, 0, n);
            }
            else
            {
                liveCopy.copyFrom (ch, 0, buffer, ch, 0, n);
                postCopy.copyFrom (ch, 0, buffer, ch, 0, n);
            }
        }

        juce::AudioBuffer<float> liveView (liveCopy.getArrayOfWritePointers(), m, n);
        juce::AudioBuffer<float> postView (postCopy.getArrayOfWritePointers(), m, n);
        chains[1].process (liveView);
        processOversampled (postView);

        juce::dsp::AudioBlock<float> destination (buffer);
        pathFade.process (juce::dsp::AudioBlock<const float> (liveView), juce::dsp::AudioBlock<const float> (postView), destination);

        if (! pathFade.fading)
            currentPath = targetPath;
    }
    else if (currentPath != livePath)
    {
        processOversampled (buffer);
    }
    else
    {
        chains[1].process (buffer);
    }
}

void DspEngine::processOversampled (juce::AudioBuffer<float>& buffer)
{
    if (oversamplingFactor <= 1)
    {
        chains[2].process (buffer);
        return;
    }

    const auto channels = buffer.getNumChannels();
    const auto n = buffer.getNumSamples();

    if (oversampler.activeFactor == 2)
    {
        // Upsampled straight into the chain's buffer and back. Channels the
        // input lacks keep what the chain left in them last time.
        const auto upChannels = std::min (oversampler.channels, oversampledBuffer.getNumChannels());
        const auto upSamples = std::min (2 * n, oversampledBuffer.getNumSamples());
        const auto resampled = std::min (channels, upChannels);
        oversampler.resampler.processUp (buffer.getArrayOfReadPointers(), oversampledBuffer.getArrayOfWritePointers(), resampled, n);

        juce::AudioBuffer<float> view (oversampledBuffer.getArrayOfWritePointers(), upChannels, upSamples);
        chains[2].process (view);

        oversampler.resampler.processDown (oversampledBuffer.getArrayOfReadPointers(), buffer.getArrayOfWritePointers(), resampled, n);
        return;
    }

    const auto upChannels = std::min (channels, oversampledBuffer.getNumChannels());
    const auto upSamples = std::min (n, oversampledBuffer.getNumSamples());

    for (int ch = 0; ch < upChannels; ++ch)
        std::copy (buffer.getReadPointer (ch), buffer.getReadPointer (ch) + upSamples, oversampledBuffer.getWritePointer (ch));

    juce::AudioBuffer<float> view (oversampledBuffer.getArrayOfWritePointers(), upChannels, upSamples);
    chains[2].process (view);

    for (int ch = 0; ch < upChannels; ++ch)
        std::copy (view.getReadPointer (ch), view.getReadPointer (ch) + upSamples, buffer.getWritePointer (ch));
}

void DspEngine::routeEffects (juce::AudioBuffer<float>& buffer)
{
    if (fxDebugEnabled() && (fxDebugCalls++ % 200) == 0)
        std::fprintf (stderr, "[router] cur=%d tgt=%d crossActive=%d\n", currentPath, targetPath, pathFade.fading ? 1 : 0);

    const bool usePost = pathFade.fading ? targetPath == postPath : currentPath != livePath;
    chains[usePost ? 2 : 1].effects.process (buffer);
}

ProcessingChain& DspEngine::getShownChain()
{
    const bool usePost = pathFade.fading ? targetPath == postPath : currentPath == postPath;
    return chains[usePost ? 2 : 1];
}

const float* DspEngine::selectPathMeters()
{
    auto& chain = getShownChain();
    chain.deEsserMeterSnapshot[0] = chain.deEsser.getReductionOut();
    chain.deEsserMeterSnapshot[1] = chain.deEsser.getDetectorOut();
    chain.deEsserMeterSnapshot[2] = chain.deEsser.getSplitOut();
    return chain.deEsserMeterSnapshot;
}

void DspEngine::processOutput (juce::AudioBuffer<float>& buffer)
{
    if (! prepared)
        return;

    outputStage.process (juce::dsp::AudioBlock<float> (buffer));

    if (telemetry != nullptr)
        telemetry->limiterGainReductionDb.store (outputStage.getReportedReductionDb(), std::memory_order_relaxed);
}

int DspEngine::getCleanLatency() const
{
    return chains[0].clean.getLatencySamples();
}

int DspEngine::getPathLatency() const
{
    const auto path = pathFade.fading ? targetPath : currentPath;
    const auto cleanLatency = getCleanLatency();

    if (path == livePath)
    {
        const auto& chain = chains[1];
        return cleanLatency + (chain.deEsser.isActive() ? chain.deEsser.getLookAheadInUse() : 0) + chain.getEffectsLatency();
    }

    const auto& chain = chains[2];
    const auto deEsserLookahead = chain.deEsser.isActive() ? chain.deEsser.getLookAheadInUse() : 0;
    const auto f = std::max (1, oversamplingFactor);
    const auto oversamplerLatency = oversampler.activeFactor == 2 ? oversampler.latencySamples : 0;
    return cleanLatency + (deEsserLookahead + f / 2) / f + oversamplerLatency + chain.getEffectsLatency();
}

int DspEngine::getLatencySamples() const
{
    int total = 0;

    if (tuningOn && tuning.enabled && ! tuning.liveMode)
        total += tuning.getStretchLatency();

    total += outputStage.getLatencySamples();
    return total + getPathLatency();
}

void setTuningParameters (DspEngine& engine, bool on, int mode, int key, int scale, float amount, float smoothing,
                          float humanize, float formant, float range, float autoRelease, float attack)
{
    auto& t = engine.tuning;
    engine.tuningOn = on;
    t.enabled = on;
    t.targetMode = juce::jlimit (0, 2, mode);
    t.autoKey = key > 11;
    t.manualKey = juce::jlimit (0, 11, key);
    t.manualScale = juce::jlimit (0, 10, scale);
    t.amount = juce::jlimit (0.0f, 1.0f, amount);
    t.attack = juce::jlimit (0.0f, 1.0f, attack);
    t.smoothing = juce::jlimit (0.0f, 1.0f, smoothing);
    t.humanize = juce::jlimit (0.0f, 1.0f, humanize);
    t.formant = juce::jlimit (0.0f, 1.0f, formant);
    t.autoRelease = juce::jlimit (0.0f, 1.0f, autoRelease);
    t.rangeSemitones = juce::jlimit (1.0f, 24.0f, range);
}

void setHarmonyParameters (DspEngine& engine, bool on, int voice1, int voice2, int voice3, float level1, float level2,
                           float level3, bool scaleAware, int key, int scale, float mix, float width)
{
    engine.harmonyKey = key;
    engine.harmonyScale = scale;

    for (int index : { 1, 2 })
    {
        auto& h = engine.chains[(size_t) index].effects.harmony;
        h.on = on;
        h.voices[0] = juce::jlimit (0, 7, voice1);
        h.voices[1] = juce::jlimit (0, 7, voice2);
        h.voices[2] = juce::jlimit (0, 7, voice3);
        h.levels[0] = level1;
        h.levels[1] = level2;
        h.levels[2] = level3;
        h.scaleAware = scaleAware;
        h.mix = juce::jlimit (0.0f, 1.0f, mix);
        h.width = juce::jlimit (0.0f, 1.0f, width);
    }
}

void setCharacterParameters (DspEngine& engine, bool on, float shift, float pitch, float sub, float drive, float monster,
                             float mix)
{
    for (int index : { 1, 2 })
    {
        auto& c = engine.chains[(size_t) index].effects.character;
        c.on = on;
        c.shift = juce::jlimit (-1.0f, 1.0f, shift);
        c.pitch = juce::jlimit (-12.0f, 12.0f, pitch);
        c.sub = juce::jlimit (0.0f, 1.0f, sub);
        c.drive = juce::jlimit (0.0f, 1.0f, drive);
        c.monster = juce::jlimit (-1.0f, 1.0f, monster);
        c.mix = juce::jlimit (0.0f, 1.0f, mix);
    }
}

void setDelayParameters (ProcessingChain& chain, bool on, int mode, bool sync, float timeMs, int division, float feedback,
                         float tone, float saturation, float duck, float width, float mix)
{
    auto& d = chain.effects.delay;
    d.on = on;
    d.sync = sync;
    d.mode = juce::jlimit (0, 3, mode);
    d.timeMs = juce::jlimit (1.0f, 2000.0f, timeMs);
    d.division = juce::jlimit (0, 5, division);
    d.feedback = juce::jlimit (0.0f, 0.95f, feedback);
    d.tone = juce::jlimit (0.0f, 1.0f, tone);
    d.saturation = juce::jlimit (0.0f, 1.0f, saturation);
    d.duck = juce::jlimit (0.0f, 1.0f, duck);
    d.width = juce::jlimit (0.0f, 1.0f, width);
    d.mix = juce::jlimit (0.0f, 1.0f, mix);
}

void setReverbParameters (ProcessingChain& chain, bool on, int mode, float size, float predelayMs, float tone,
                          float saturation, float duck, float width, float mix)
{
    auto& r = chain.effects.reverb;
    r.on = on;
    r.mode = juce::jlimit (0, 3, mode);
    r.size = juce::jlimit (0.0f, 1.0f, size);
    r.predelayMs = juce::jlimit (0.0f, 150.0f, predelayMs);
    r.tone = juce::jlimit (0.0f, 1.0f, tone);
    r.saturation = juce::jlimit (0.0f, 1.0f, saturation);
    r.duck = juce::jlimit (0.0f, 1.0f, duck);
    r.width = juce::jlimit (0.0f, 1.0f, width);
    r.mix = juce::jlimit (0.0f, 1.0f, mix);
}
