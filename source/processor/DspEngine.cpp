/*
 * Runs the plug-in's audio processing: prepare sizes the three chains, the oversampler, the path
 * fade, the tuning module, its gain matcher and the output stage, and the audio thread then calls
 * processTuning, processChains, shareTuningWithEffects, routeEffects and processOutput in that
 * order. currentPath and targetPath hold the shared path state: outside a fade only the LIVE chain
 * or the oversampled POST chain runs, while during a change both run and pathFade blends them.
 * getLeadingPath picks the target while fading, and that choice drives the effects, the editor's
 * chain and the reported latency. The parameter setters write both path chains, so a path change
 * keeps every setting.
 */
#include "processor/DspEngine.h"

#include "processor/Diagnostics.h"

#include <cstdio>

namespace
{
// The function-local static reads the environment once, on the first call; only the text "1" turns
// the debug output on.
bool fxDebugEnabled()
{
    static const bool enabled = getEnvironmentText ("KD_FX_DEBUG", "0") == "1";
    return enabled;
}

// Counts routeEffects calls while debugging is on, so one line is printed per 200 calls summed
// over all instances.
int fxDebugCalls = 0; // shared by every instance, like the debug line itself
} // namespace

DspEngine::DspEngine()
{
    pathFade.towardsSecond = true;
    fxDebugEnabled(); // read on the message thread, never on the audio thread
}

void DspEngine::prepare (double sampleRate, int maximumBlockSize, int numChannels, int factor)
{
    // Zero or negative block sizes and channel counts are raised to 1, so no buffer or spec is
    // empty.
    const juce::dsp::ProcessSpec spec { sampleRate, (juce::uint32) std::max (1, maximumBlockSize), (juce::uint32) std::max (1, numChannels) };

    prepareChains (spec, factor);
    tuning.prepare (spec);
    tuningMatcher.reset (sampleRate);
    // Needs the post latency that tuning.prepare has just set, so tuning must be prepared before
    // this line.
    tuningMatcher.prepareInputDelay ((int) spec.numChannels, tuning.getPostLatency(), (int) spec.maximumBlockSize);
    outputStage.prepare (spec);
    // Until this is set, processOutput leaves buffers untouched.
    prepared = true;
}

void DspEngine::prepareChains (const juce::dsp::ProcessSpec& spec, int factor)
{
    // Any factor of 1 or less means no oversampling.
    oversamplingFactor = factor > 1 ? factor : 1;
    const auto block = (int) spec.maximumBlockSize;
    const auto channels = (int) spec.numChannels;

    cleanChain.getClean().prepare (spec);
    liveChain.prepare (spec, spec);
    // The POST chain runs at factor times the rate and the block: at 48 kHz and 512 samples with
    // factor 2 it is prepared for 96 kHz and 1024 samples.
    postChain.prepare ({ spec.sampleRate * oversamplingFactor, spec.maximumBlockSize * (juce::uint32) oversamplingFactor, spec.numChannels }, spec);

    setupOversampling (oversampler, spec.sampleRate, block, channels);
    // Only a factor of exactly 2 turns the resampler on; any other factor above 1 leaves it off,
    // and processOversampled then runs the POST chain on a base-rate copy.
    oversampler.activeFactor = oversamplingFactor == 2 ? 2 : 0;

    // Four blocks per channel hold the 2n samples of a 2X upsampled chunk with room to spare.
    oversampledBuffer.setSize (channels, 4 * block, false, false, true);
    oversampledBuffer.clear();

    // A 15 ms fade at 48 kHz lasts 720 samples.
    pathFade.prepare (spec.sampleRate);
    pathFade.setFadeMs (15.0);

    liveCopy.setSize (channels, block, false, false, true);
    postCopy.setSize (channels, block, false, false, true);

    liveChain.setLive (true);
    postChain.setLive (false);
    // The real mode follows from setMode.
    cleanChain.setLive (true);

    // prepare always ends on LIVE with no fade running, whatever path was set before.
    currentPath = livePath;
    pathFade.fading = false;
    pathFade.position = 0;
}

void DspEngine::setMode (Path path)
{
    // Current and target are both set and the fade is snapped, so the new path plays from the next
    // chunk with no blend.
    const bool isLive = path == livePath;
    cleanChain.setLive (isLive);
    targetPath = path;
    currentPath = path;
    pathFade.snapTo (path == postPath);
    tuning.liveMode = isLive;
    outputStage.getLimiter().setLive (isLive);
}

void DspEngine::requestPath (Path path)
{
    // Repeated requests for the target path start nothing, so requestPath can run every chunk; a
    // request against a running fade reverses it through pathFade.start.
    if (path != targetPath)
    {
        cleanChain.setLive (path == livePath);
        targetPath = path;
        pathFade.start (path == postPath);
        // If start did not begin a fade (the fade already pointed at this signal), the path
        // switches at once.
        if (! pathFade.fading)
            currentPath = path;
    }

    // These follow every request, even when the path is unchanged or still fading.
    tuning.liveMode = path == livePath;
    outputStage.getLimiter().setLive (path == livePath);
}

// The matcher compares the tuned voice with the voice that went in one
// stretcher latency earlier, the input it was made from.
void DspEngine::processTuning (juce::AudioBuffer<float>& buffer)
{
    // measureInput must see the untuned buffer before tuning.process overwrites it, and the
    // matcher's process must follow it.
    tuningMatcher.measureInput (buffer, tuningOn, tuning.getStretchLatency());
    tuning.process (buffer);
    tuningMatcher.process (buffer, tuningOn);
}

bool DspEngine::isDetectedKeyUsable() const noexcept
{
    return tuning.isKeyEstablished();
}

void DspEngine::processChains (juce::AudioBuffer<float>& buffer)
{
    // A fade runs both chains; otherwise only the current path's chain runs.
    if (pathFade.fading)
        processBothPaths (buffer);
    else if (currentPath == postPath)
        processOversampled (buffer);
    else
        liveChain.process (buffer);
}

void DspEngine::processBothPaths (juce::AudioBuffer<float>& buffer)
{
    // Channels and samples beyond the copies' size are not sent through either chain.
    const auto m = std::min (liveCopy.getNumChannels(), buffer.getNumChannels());
    const auto n = std::min (liveCopy.getNumSamples(), buffer.getNumSamples());

    for (int ch = 0; ch < m; ++ch)
    {
        // A cleared input clears both copies instead of copying from it.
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

    // The views reuse the copies' memory but report exactly m channels of n samples, so the chains
    // see the chunk's length, not the allocated one.
    juce::AudioBuffer<float> liveView (liveCopy.getArrayOfWritePointers(), m, n);
    juce::AudioBuffer<float> postView (postCopy.getArrayOfWritePointers(), m, n);
    liveChain.process (liveView);
    processOversampled (postView);

    juce::dsp::AudioBlock<float> destination (buffer);
    // LIVE is the fade's first signal and POST its second; the call also advances the fade's
    // position.
    pathFade.process (juce::dsp::AudioBlock<const float> (liveView), juce::dsp::AudioBlock<const float> (postView), destination);

    // If the fade ended within this chunk, the target becomes current.
    if (! pathFade.fading)
        currentPath = targetPath;
}

void DspEngine::processOversampled (juce::AudioBuffer<float>& buffer)
{
    // Without oversampling the POST chain runs on the buffer in place.
    if (oversamplingFactor <= 1)
    {
        postChain.process (buffer);
        return;
    }

    const auto channels = buffer.getNumChannels();
    const auto n = buffer.getNumSamples();

    if (oversampler.activeFactor == 2)
    {
        // Upsampled straight into the chain's buffer and back. Channels the
        // input lacks keep what the chain left in them last time.
        const auto upChannels = std::min (oversampler.channels, oversampledBuffer.getNumChannels());
        // A 512-sample chunk becomes 1024 upsampled samples, within the 2048 the buffer holds.
        const auto upSamples = std::min (2 * n, oversampledBuffer.getNumSamples());
        // Only channels present in the input, the resampler and the buffer are resampled.
        const auto resampled = std::min (channels, upChannels);
        oversampler.resampler.processUp (buffer.getArrayOfReadPointers(), oversampledBuffer.getArrayOfWritePointers(), resampled, n);

        juce::AudioBuffer<float> view (oversampledBuffer.getArrayOfWritePointers(), upChannels, upSamples);
        postChain.process (view);

        oversampler.resampler.processDown (oversampledBuffer.getArrayOfReadPointers(), buffer.getArrayOfWritePointers(), resampled, n);
        return;
    }

    // A factor above 1 with the resampler off: the chain runs on a plain copy at the base rate.
    const auto upChannels = std::min (channels, oversampledBuffer.getNumChannels());
    const auto upSamples = std::min (n, oversampledBuffer.getNumSamples());

    for (int ch = 0; ch < upChannels; ++ch)
        std::copy (buffer.getReadPointer (ch), buffer.getReadPointer (ch) + upSamples, oversampledBuffer.getWritePointer (ch));

    juce::AudioBuffer<float> view (oversampledBuffer.getArrayOfWritePointers(), upChannels, upSamples);
    postChain.process (view);

    for (int ch = 0; ch < upChannels; ++ch)
        std::copy (view.getReadPointer (ch), view.getReadPointer (ch) + upSamples, buffer.getWritePointer (ch));
}

void DspEngine::shareTuningWithEffects()
{
    auto key = harmonyKey;
    auto scale = harmonyScale;
    bool keyValid = true;

    // An automatic key counts once it is established; until then the voices
    // take their fixed intervals, the thirds from the selected scale.
    if (key > lastKey)
    {
        // Unusable: key keeps its above-lastKey value, is clamped to 11 below, and keyValid false
        // tells the effects not to rely on it; e.g. harmonyKey 12 reaches the effects as key 11,
        // invalid.
        keyValid = isDetectedKeyUsable();
        if (keyValid)
        {
            key = tuning.detectedKey;
            scale = tuning.detectedScale;
        }
    }

    // Both chains get the same values, so a path fade keeps harmony consistent.
    for (auto* chain : { &liveChain, &postChain })
    {
        auto& fx = chain->getEffects();
        fx.detectedPitchHz = tuning.pitchHz;
        fx.pitchConfidence = tuning.confidence;
        fx.key = juce::jlimit (0, lastKey, key);
        // Scales are numbered 0 to 10 here and in the setters.
        fx.scale = juce::jlimit (0, 10, scale);
        fx.keyValid = keyValid;
    }
}

DspEngine::Path DspEngine::getLeadingPath() const noexcept
{
    // While fading the target leads, so the effects and editor move to the new path at the fade's
    // start.
    return pathFade.fading ? targetPath : currentPath;
}

void DspEngine::routeEffects (juce::AudioBuffer<float>& buffer)
{
    // The post-increment prints on the first call and every 200th after it.
    if (fxDebugEnabled() && (fxDebugCalls++ % 200) == 0)
        std::fprintf (stderr, "[router] cur=%d tgt=%d crossActive=%d\n", (int) currentPath, (int) targetPath, pathFade.fading ? 1 : 0);

    // Only the leading chain's effects section processes the buffer; the other chain's does not
    // run.
    getPathChain (getLeadingPath()).getEffects().process (buffer);
}

ProcessingChain& DspEngine::getShownChain()
{
    return getPathChain (getLeadingPath());
}

const float* DspEngine::selectPathMeters()
{
    return getShownChain().snapshotDeEsserMeters();
}

void DspEngine::resetCleanupLearners()
{
    liveChain.getEq().resetCleanupAuto();
    postChain.getEq().resetCleanupAuto();
}

void DspEngine::processOutput (juce::AudioBuffer<float>& buffer)
{
    // Before prepare the output stage is skipped and the buffer passes unchanged.
    if (! prepared)
        return;

    outputStage.process (juce::dsp::AudioBlock<float> (buffer));

    // Telemetry is optional; a relaxed store is enough for a lone meter value read by the editor.
    if (telemetry != nullptr)
        telemetry->limiterGainReductionDb.store (outputStage.getReportedReductionDb(), std::memory_order_relaxed);
}

int DspEngine::getCleanLatency() const
{
    return cleanChain.getClean().getLatencySamples();
}

int DspEngine::getPathLatency() const
{
    const auto cleanLatency = getCleanLatency();

    // The LIVE chain runs at the base rate, so its latencies add directly.
    if (getLeadingPath() == livePath)
        return cleanLatency + liveChain.getDeEsserLatency() + liveChain.getEffectsLatency();

    // The POST chain's de-esser look-ahead counts in base-rate samples.
    const auto f = std::max (1, oversamplingFactor);
    const auto oversamplerLatency = oversampler.activeFactor == 2 ? oversampler.latencySamples : 0;
    // Rounds the de-esser's oversampled look-ahead to the nearest base-rate sample: 101 samples at
    // f = 2 give (101 + 1) / 2 = 51.
    return cleanLatency + (postChain.getDeEsserLatency() + f / 2) / f + oversamplerLatency + postChain.getEffectsLatency();
}

int DspEngine::getLatencySamples() const
{
    int total = 0;

    // The stretch latency counts only when tuning is switched on, enabled and not in live mode.
    if (tuningOn && tuning.enabled && ! tuning.liveMode)
        total += tuning.getStretchLatency();

    total += outputStage.getLatencySamples();
    // Depends on the leading path, so during a fade the target path's latency is reported.
    return total + getPathLatency();
}

void DspEngine::setTuningParameters (bool on, int mode, int key, int scale, float amount, float smoothing, float humanize,
                                     float formant, float range, float autoRelease, float attack)
{
    auto& t = tuning;
    tuningOn = on;
    t.enabled = on;
    t.targetMode = juce::jlimit (0, 2, mode);
    // A key above 11 selects automatic detection; manualKey is still clamped, so 12 stores 11.
    t.autoKey = key > lastKey;
    t.manualKey = juce::jlimit (0, lastKey, key);
    t.manualScale = juce::jlimit (0, 10, scale);
    t.amount = juce::jlimit (0.0f, 1.0f, amount);
    t.attack = juce::jlimit (0.0f, 1.0f, attack);
    t.smoothing = juce::jlimit (0.0f, 1.0f, smoothing);
    t.humanize = juce::jlimit (0.0f, 1.0f, humanize);
    t.formant = juce::jlimit (0.0f, 1.0f, formant);
    t.autoRelease = juce::jlimit (0.0f, 1.0f, autoRelease);
    t.rangeSemitones = juce::jlimit (1.0f, 24.0f, range);
}

void DspEngine::setHarmonyParameters (bool on, int voice1, int voice2, int voice3, float level1, float level2, float level3,
                                      bool scaleAware, int key, int scale, float mix, float width)
{
    // Stored unclamped so that shareTuningWithEffects can still tell an automatic request (above
    // lastKey) from a manual key.
    harmonyKey = key;
    harmonyScale = scale;

    for (auto* chain : { &liveChain, &postChain })
    {
        auto& h = chain->getEffects().harmony;
        h.on = on;
        // Each voice selection is limited to 0 to 7.
        h.voices[0] = juce::jlimit (0, 7, voice1);
        h.voices[1] = juce::jlimit (0, 7, voice2);
        h.voices[2] = juce::jlimit (0, 7, voice3);
        h.levels[0] = juce::jlimit (0.0f, 1.0f, level1);
        h.levels[1] = juce::jlimit (0.0f, 1.0f, level2);
        h.levels[2] = juce::jlimit (0.0f, 1.0f, level3);
        h.scaleAware = scaleAware;
        h.mix = juce::jlimit (0.0f, 1.0f, mix);
        h.width = juce::jlimit (0.0f, 1.0f, width);
    }
}

void DspEngine::setCharacterParameters (bool on, float shift, float pitch, float sub, float drive, float monster, float mix)
{
    // Both chains receive identical settings, as with harmony.
    for (auto* chain : { &liveChain, &postChain })
    {
        auto& c = chain->getEffects().character;
        c.on = on;
        c.shift = juce::jlimit (-1.0f, 1.0f, shift);
        c.pitch = juce::jlimit (-12.0f, 12.0f, pitch);
        c.sub = juce::jlimit (0.0f, 1.0f, sub);
        c.drive = juce::jlimit (0.0f, 1.0f, drive);
        c.monster = juce::jlimit (-1.0f, 1.0f, monster);
        c.mix = juce::jlimit (0.0f, 1.0f, mix);
    }
}
