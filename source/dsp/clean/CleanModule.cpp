#include "dsp/clean/CleanModule.h"

#include "analysis/BreathAnalyzer.h"
#include "dsp/RingCopy.h"
#include "dsp/core/SumOfSquares.h"
#include "dsp/core/OnePole.h"
#include "dsp/AuditionDelta.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float activeAbove = 0.001f;          // amounts count as on above this
constexpr int ringSpare = 2152;                // de-click 96 + de-room 2048 + 8
constexpr double activityRiseSeconds = 0.010;          // activity meter attack
constexpr double activityFallSeconds = 0.120;          // activity meter decay
constexpr float activityScale = 24.0f;         // the meter's full scale
constexpr int clicksForFullMeter = 6;
constexpr int64_t jumpTolerance = 2048;        // denoiser position steps this small keep the profile
} // namespace

int CleanModule::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate;
    const int channels = (int) spec.numChannels;
    const int maxBlock = (int) spec.maximumBlockSize;

    if (dryBuffer.getNumChannels() != channels || dryBuffer.getNumSamples() != maxBlock)
        dryBuffer.setSize (channels, maxBlock);
    if (deltaBuffer.getNumChannels() != channels || deltaBuffer.getNumSamples() != maxBlock)
        deltaBuffer.setSize (channels, maxBlock);

    deltaBuffer.clear();
    activity = 0.0f;

    deClicker.prepare (spec);
    prepareDenoiser (spec);
    prepareDeRoom (spec);
    gate.prepare (spec);
    prepareDeBreather (spec);

    const int ringLength = std::max (1, denoiserLatency() + (int) std::ceil (0.01 * sampleRate) + deBreatherLatency() + ringSpare);

    for (auto& ring : deltaDelayRings)
    {
        for (auto& channel : ring.channels)
            channel.assign ((size_t) ringLength, 0.0f);

        ring.writePositions = {};
    }

    // Every stage starts from a clean state now; the first chunk finds none running.
    running = {};
    return ringLength;
}

void CleanModule::setStageEnables (const EnableInputs& in) noexcept
{
    on = in.cleanOn;
    const bool analysisPath = on && in.post;
    gateOn = on && in.gateAmount > activeAbove;
    deroomOn = analysisPath && in.roomReady && in.deroomAmount > activeAbove;
    denoiseOn = analysisPath && in.noiseReady && in.denoiseAmount > activeAbove;
    declickOn = analysisPath && in.clickSensitivity > activeAbove;
    debreathOn = analysisPath && in.breathReady && in.debreathAmount > activeAbove;
    auditionDelta = on && in.auditionSelector == auditionDelta::clean;
}

void CleanModule::setCleanParameters (float gateAmount, float gateAttackMs, float gateReleaseMs, bool gateAuto,
                                      float deroomAmount, float deroomTailMs, float deroomPresence,
                                      float denoiseAmount, float denoiseSmoothMs, float denoisePresence,
                                      float clickSensitivity, float /*clickWindowMs: no stage uses it*/,
                                      float debreathAmount, float debreathSensitivity) noexcept
{
    const float a = juce::jlimit (0.0f, 1.0f, gateAmount);
    const float threshold = a * 45.0f - 70.0f;
    const float range = -40.0f - a * 40.0f;

    if (gateAuto)
        gate.setTargets (threshold, range, 3.2f - a * 2.35f, 260.0f - a * 115.0f, 210.0f + (95.0f - 210.0f) * a, true);
    else
        gate.setTargets (threshold, range, juce::jlimit (0.1f, 30.0f, gateAttackMs), juce::jlimit (20.0f, 500.0f, gateReleaseMs),
                         110.0f + (35.0f - 110.0f) * a, false);

    setDeRoomParameters (juce::jlimit (0.0f, 1.0f, deroomAmount), juce::jlimit (30.0f, 400.0f, deroomTailMs),
                         juce::jlimit (0.0f, 1.0f, deroomPresence));
    setDenoiserParameters (juce::jlimit (0.0f, 1.0f, denoiseAmount), juce::jlimit (10.0f, 150.0f, denoiseSmoothMs),
                           juce::jlimit (0.0f, 1.0f, denoisePresence));
    deClicker.setSensitivity (clickSensitivity);
    setDeBreatherParameters (juce::jlimit (0.0f, 1.0f, debreathAmount), juce::jlimit (0.0f, 1.0f, debreathSensitivity));
}

void CleanModule::setTimelinePosition (int64_t position) noexcept
{
    setDeBreatherPosition (position);
    setDeRoomPosition (position);

    const int64_t previous = denoiserPosition();

    if (previous >= 0 && position >= 0)
    {
        const int64_t step = position - previous;

        if (step < -jumpTolerance || step > jumpTolerance + (int64_t) (0.05 * sampleRate))
            resetDenoiserProfile();
    }

    setDenoiserPosition (position);
    deClicker.setTimelinePosition (position);
}

void CleanModule::setLive (bool isLive) noexcept
{
    live = isLive;
    gate.setLive (isLive);
    clearDeltaRing (gateDeltaStage);
}

void CleanModule::clearDeltaRing (int stage) noexcept
{
    auto& ring = deltaDelayRings[(size_t) stage];

    for (auto& channel : ring.channels)
        std::fill (channel.begin(), channel.end(), 0.0f);

    ring.writePositions = {};
}

void CleanModule::resetStagesSwitchedOn() noexcept
{
    // A stage and the delta ring that carries the earlier stages' delta across
    // its latency restart together, so the delta stays aligned with the output.
    const RunningStages now { on && declickOn, on && denoiseOn, on && debreathOn, on && deroomOn, on && gateOn };

    if (now.declick && ! running.declick)
        deClicker.reset();

    if (now.denoise && ! running.denoise)
    {
        denoiser.reset();
        clearDeltaRing (denoiseDeltaStage);
    }

    if (now.debreath && ! running.debreath)
    {
        deBreather.reset();
        clearDeltaRing (debreathDeltaStage);
    }

    if (now.deroom && ! running.deroom)
    {
        deRoom.reset();
        clearDeltaRing (deroomDeltaStage);
    }

    if (now.gate && ! running.gate)
    {
        gate.reset();
        clearDeltaRing (gateDeltaStage);
    }

    running = now;
}

int CleanModule::getLatencySamples() const noexcept
{
    if (! on)
        return 0;

    int latency = 0;
    if (declickOn) latency += deClicker.getLatencySamples();
    if (denoiseOn) latency += denoiserLatency();
    if (debreathOn) latency += deBreatherLatency();
    if (deroomOn) latency += deRoomLatency();
    if (gateOn) latency += gate.getLatencySamples();
    return latency;
}

bool CleanModule::process (juce::AudioBuffer<float>& buffer)
{
    const int numSamples = buffer.getNumSamples();
    const int channels = buffer.getNumChannels();

    resetStagesSwitchedOn();

    const bool anyStage = gateOn || deroomOn || denoiseOn || declickOn || debreathOn;
    const bool active = on && anyStage;
    const bool collect = (auditionDelta || active) && deltaBuffer.getNumSamples() >= numSamples;

    if (collect)
    {
        for (int c = 0; c < std::min (channels, deltaBuffer.getNumChannels()); ++c)
            deltaBuffer.clear (c, 0, numSamples);

        for (int c = 0; c < std::min (channels, dryBuffer.getNumChannels()); ++c)
        {
            if (buffer.hasBeenCleared())
                dryBuffer.clear (c, 0, numSamples);
            else
                dryBuffer.copyFrom (c, 0, buffer, c, 0, numSamples);
        }
    }

    CleanDeltaBuffer* deltaPointer = collect ? &deltaBuffer : nullptr;
    deClicker.delta = deltaPointer;
    gate.delta = deltaPointer;
    attachDeltaToAnalysisStages (deltaPointer);

    juce::dsp::AudioBlock<float> block (buffer.getArrayOfWritePointers(), (size_t) channels, 0, (size_t) numSamples);

    updateMeters (block);

    if (on)
    {
        const int upstreamOfDenoise = declickOn ? deClicker.getLatencySamples() : 0;
        const int upstreamOfDeBreather = upstreamOfDenoise + (denoiseOn ? denoiserLatency() : 0);
        const int upstreamOfDeRoom = upstreamOfDeBreather + (debreathOn ? deBreatherLatency() : 0);

        if (declickOn)
            deClicker.process (block);

        if (denoiseOn)
        {
            if (collect)
                delayDeltaForStage (denoiseDeltaStage, denoiserLatency(), channels, numSamples);
            runDenoiser (block);
        }

        if (debreathOn)
        {
            setDeBreatherUpstreamLatency (upstreamOfDeBreather);
            if (collect)
                delayDeltaForStage (debreathDeltaStage, deBreatherLatency(), channels, numSamples);
            runDeBreather (block);
        }

        if (deroomOn)
        {
            setDeRoomUpstreamLatency (upstreamOfDeRoom);
            if (collect)
                delayDeltaForStage (deroomDeltaStage, deRoomLatency(), channels, numSamples);
            runDeRoom (block);
        }

        if (gateOn)
        {
            if (collect)
                delayDeltaForStage (gateDeltaStage, gate.getLatencySamples(), channels, numSamples);
            gate.process (block);
        }
    }

    const float target = (active && collect) ? computeActivityTarget (channels, numSamples) : 0.0f;
    status.cleanActivity = juce::jlimit (0.0f, activityScale, smoothActivity (target, numSamples) * activityScale);

    if (! auditionDelta)
        return false;

    if (on && collect)
    {
        const int deltaChannels = std::min (channels, deltaBuffer.getNumChannels());

        for (int c = 0; c < channels; ++c)
        {
            if (c < deltaChannels)
                buffer.copyFrom (c, 0, deltaBuffer, c, 0, numSamples);
            else
                buffer.clear (c, 0, numSamples);
        }

        return true;
    }

    buffer.clear();
    return true;
}

float CleanModule::computeActivityTarget (int channels, int numSamples) const noexcept
{
    const int m = std::min ({ deltaBuffer.getNumChannels(), dryBuffer.getNumChannels(), channels });
    float peak = 0.0f;
    double sumSquares = 0.0;

    for (int c = 0; c < m; ++c)
    {
        peak = std::max (peak, deltaBuffer.getMagnitude (c, 0, numSamples));
        sumSquares += dspcore::sumOfSquares (dryBuffer.getReadPointer (c), numSamples);
    }

    const double count = (double) std::max (m, 1) * (double) numSamples;
    const float rms = count > 0.0 ? (float) std::sqrt (sumSquares / count) : 0.0f;
    const float ratio = juce::jlimit (0.0f, 1.0f, peak / (rms + 1.0e-6f));

    float target = 0.0f;
    if (declickOn) target = std::max (target, juce::jlimit (0.0f, 1.0f, 5.0f * ratio));
    if (deroomOn) target = std::max (target, juce::jlimit (0.0f, 1.0f, 3.2f * ratio));
    if (denoiseOn) target = std::max (target, juce::jlimit (0.0f, 1.0f, 3.5f * ratio));
    if (gateOn) target = std::max (target, juce::jlimit (0.0f, 1.0f, -status.gateReductionDb / 24.0f));
    return target;
}

void CleanModule::delayDeltaForStage (int stage, int latency, int channels, int numSamples) noexcept
{
    if (latency <= 0)
        return;

    auto& ring = deltaDelayRings[(size_t) stage];
    const int ringChannels = std::min ({ channels, 2, deltaBuffer.getNumChannels() });

    for (int c = 0; c < ringChannels; ++c)
    {
        auto& data = ring.channels[(size_t) c];
        const int length = (int) data.size();

        if (latency >= length)
            continue;

        int write = ring.writePositions[(size_t) c];
        float* samples = deltaBuffer.getWritePointer (c);

        if (numSamples + latency <= length)
        {
            // The block goes into the ring whole and its delayed version comes
            // out after: no sample read is overwritten by this block first.
            const int read = write - latency < 0 ? write - latency + length : write - latency;
            copyIntoRing (data.data(), length, write, samples, numSamples);
            copyOutOfRing (data.data(), length, read, samples, numSamples);
            ring.writePositions[(size_t) c] = (write + numSamples) % length;
            continue;
        }

        for (int i = 0; i < numSamples; ++i)
        {
            int read = write - latency;
            if (read < 0)
                read += length;

            const float out = data[(size_t) read];
            data[(size_t) write] = samples[i];
            samples[i] = out;

            if (++write == length)
                write = 0;
        }

        ring.writePositions[(size_t) c] = write;
    }
}

float CleanModule::smoothActivity (float target, int numSamples) noexcept
{
    const double rate = sampleRate > 0.0 ? sampleRate : 44100.0;
    const double tau = target > activity ? activityRiseSeconds : activityFallSeconds;
    // One step per block: the pole at the rate of blocks.
    const float k = (float) dspcore::poleForTime (tau, rate / (double) std::max (numSamples, 1));
    activity = (activity - target) * k + target;
    return activity;
}

void CleanModule::updateMeters (const juce::dsp::AudioBlock<float>& block) noexcept
{
    if (! on)
    {
        const float keptActivity = status.cleanActivity;
        status = {};
        status.cleanActivity = keptActivity;
        return;
    }

    status.clickActivity = 0.0f;
    status.clicksInBlock = 0;

    if (block.getNumChannels() == 0 || block.getNumSamples() == 0)
        return;

    status.gateReductionDb = gate.getReductionDb();
    status.gateGain = gate.getGain();
    status.denoiseReductionDb = denoiseOn ? denoiserReductionDb() : 0.0f;
    status.deroomReductionDb = deroomOn ? deRoomReductionDb() : 0.0f;
    status.debreathReductionDb = debreathOn ? deBreatherDepthDb() : 0.0f;
    status.debreathMapActive = debreathOn && deBreatherMapActive();
    status.debreathPosition = deBreatherBlockPosition();
    status.debreathPeakWeight = deBreatherPeakWeight();

    if (const auto* breath = deBreatherAnalyzer())
    {
        const bool ready = breath->status.state.load (std::memory_order_acquire) == AnalysisStatus::ready;
        status.breathRegionCount = breath->status.found.load (std::memory_order_relaxed);
        const auto map = breath->readMap();
        const bool hasRegions = ready && map && ! map->regions.empty();
        status.breathFirstRegionStart = hasRegions ? map->regions.front().start : -1;
        status.breathLastRegionEnd = hasRegions ? map->regions.back().end : -1;
        status.breathSelfTest = breath->lookupCount.load (std::memory_order_relaxed);
    }

    if (declickOn)
    {
        status.clicksInBlock = deClicker.getClicksInBlock();

        if (status.clicksInBlock > 0)
            status.clickActivity = std::min ((float) status.clicksInBlock / (float) clicksForFullMeter, 1.0f);
    }
}
