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

// The gate's threshold and range for an amount a in 0..1.
float gateThresholdDb (float a) noexcept { return a * 45.0f - 70.0f; }
float gateRangeDb (float a) noexcept { return -40.0f - a * 40.0f; }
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

    for (auto* scratch : { &stageInput, &deltaInput })
        if (scratch->getNumChannels() != channels || scratch->getNumSamples() != maxBlock)
            scratch->setSize (channels, maxBlock);
    stageSides.assign ((size_t) (2 * channels), nullptr);
    inputSides.assign ((size_t) (2 * channels), nullptr);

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

    // Every stage starts from a clean state now; the first chunk finds none
    // running and no line kept, so nothing fades in at the start.
    for (auto& stageSwitch : stageSwitches)
    {
        stageSwitch.engaged = stageSwitch.fadingIn = stageSwitch.lineKept = false;
        stageSwitch.fade.setLength (alignmentFadeSeconds, sampleRate);
    }
    deltaRingKept.fill (true);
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

    armed[declickStage] = analysisPath;
    armed[denoiseStage] = analysisPath && in.noiseReady;
    armed[debreathStage] = analysisPath && in.breathReady;
    armed[deroomStage] = analysisPath && in.roomReady;
    armed[gateStage] = on;
}

void CleanModule::setCleanParameters (float gateAmount, float gateAttackMs, float gateReleaseMs, bool gateAuto,
                                      float deroomAmount, float deroomTailMs, float deroomPresence,
                                      float denoiseAmount, float denoiseSmoothMs, float denoisePresence,
                                      float clickSensitivity, float /*clickWindowMs: no stage uses it*/,
                                      float debreathAmount, float debreathSensitivity) noexcept
{
    const float a = juce::jlimit (0.0f, 1.0f, gateAmount);
    const float threshold = gateThresholdDb (a);
    const float range = gateRangeDb (a);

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
    deltaRingKept[(size_t) stage] = true;
}

void CleanModule::keepDeltaRing (int stage) noexcept
{
    // A ring that missed chunks would hold what was removed before them; the
    // delta of those chunks is not known, so it starts again from silence.
    if (! deltaRingKept[(size_t) stage])
        clearDeltaRing (stage);
}

bool CleanModule::isEnabled (Stage stage) const noexcept
{
    switch (stage)
    {
        case declickStage: return declickOn;
        case denoiseStage: return denoiseOn;
        case debreathStage: return debreathOn;
        case deroomStage: return deroomOn;
        case gateStage: return gateOn;
        case numStages: break;
    }
    return false;
}

int CleanModule::deltaStageOf (Stage stage) noexcept
{
    switch (stage)
    {
        case denoiseStage: return denoiseDeltaStage;
        case debreathStage: return debreathDeltaStage;
        case deroomStage: return deroomDeltaStage;
        case gateStage: return gateDeltaStage;
        case declickStage: case numStages: break;
    }
    return -1;
}

template <typename Call>
void CleanModule::withStage (Stage stage, Call&& call)
{
    switch (stage)
    {
        case declickStage: call (deClicker); break;
        case denoiseStage: call (denoiser); break;
        case debreathStage: call (deBreather); break;
        case deroomStage: call (deRoom); break;
        case gateStage: call (gate); break;
        case numStages: break;
    }
}

void CleanModule::resetStage (Stage stage) noexcept
{
    // A stage and the delta ring that carries the earlier stages' delta across
    // its latency restart together, so the delta stays aligned with the output.
    withStage (stage, [] (auto& s) { s.reset(); });

    if (const int ring = deltaStageOf (stage); ring >= 0)
        clearDeltaRing (ring);
}

void CleanModule::resumeStage (Stage stage) noexcept
{
    switch (stage)
    {
        case declickStage: deClicker.resumeWithDelayLine(); break;
        case denoiseStage: denoiser.resumeWithDelayLine(); break;
        case debreathStage: deBreather.resumeWithDelayLine(); break;
        case deroomStage: deRoom.resumeWithDelayLine(); break;
        // The gate comes back from the threshold and range of amount 0.
        case gateStage: gate.resumeWithDelayLine (gateThresholdDb (0.0f), gateRangeDb (0.0f)); break;
        case numStages: break;
    }
}

void CleanModule::feedStage (Stage stage, const juce::dsp::AudioBlock<float>& block) noexcept
{
    withStage (stage, [&block] (auto& s) { s.feedDelayLine (block); });
}

void CleanModule::switchStages() noexcept
{
    for (int index = 0; index < numStages; ++index)
    {
        const auto stage = (Stage) index;
        auto& stageSwitch = stageSwitches[(size_t) index];

        // Clean off: nothing runs and no line is kept.
        if (! on)
        {
            stageSwitch.engaged = stageSwitch.lineKept = false;
            stageSwitch.fade.finish();
            continue;
        }

        // A switch met while a fade runs waits for its end.
        const bool wanted = isEnabled (stage);
        if (! stageSwitch.fade.isActive() && wanted != stageSwitch.engaged)
        {
            if (! wanted)
            {
                stageSwitch.fadingIn = false;
                stageSwitch.fade.start();
            }
            else if (stageSwitch.lineKept)
            {
                resumeStage (stage);
                stageSwitch.fadingIn = true;
                stageSwitch.fade.start();
            }
            else
            {
                resetStage (stage);
            }

            stageSwitch.engaged = wanted;
        }

        // A line fed again after a gap would hold audio from before it: it starts empty.
        const bool fed = ! stageSwitch.runs() && armed[(size_t) index];
        if (fed && ! stageSwitch.lineKept)
            resetStage (stage);

        stageSwitch.lineKept = stageSwitch.runs() || fed;
    }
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

    switchStages();

    const bool anyStage = gateOn || deroomOn || denoiseOn || declickOn || debreathOn;
    const bool active = on && anyStage;
    const bool anyRunning = std::any_of (stageSwitches.begin(), stageSwitches.end(), [] (const StageSwitch& s) { return s.runs(); });
    const bool collect = (auditionDelta || (on && anyRunning)) && deltaBuffer.getNumSamples() >= numSamples;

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
        // The stages after one count its latency once its alignment is the one leaving it.
        const auto engaged = [this] (Stage stage) { return stageSwitches[(size_t) stage].engaged; };
        const int upstreamOfDenoise = engaged (declickStage) ? deClicker.getLatencySamples() : 0;
        const int upstreamOfDeBreather = upstreamOfDenoise + (engaged (denoiseStage) ? denoiserLatency() : 0);
        const int upstreamOfDeRoom = upstreamOfDeBreather + (engaged (debreathStage) ? deBreatherLatency() : 0);

        runSwitchedStage (declickStage, buffer, block, deClicker.getLatencySamples(), collect,
                          [this] (const auto& b) { deClicker.process (b); });
        runSwitchedStage (denoiseStage, buffer, block, denoiserLatency(), collect,
                          [this] (const auto& b) { runDenoiser (b); });
        runSwitchedStage (debreathStage, buffer, block, deBreatherLatency(), collect, [this, upstreamOfDeBreather] (const auto& b)
        {
            setDeBreatherUpstreamLatency (upstreamOfDeBreather);
            runDeBreather (b);
        });
        runSwitchedStage (deroomStage, buffer, block, deRoomLatency(), collect, [this, upstreamOfDeRoom] (const auto& b)
        {
            setDeRoomUpstreamLatency (upstreamOfDeRoom);
            runDeRoom (b);
        });
        runSwitchedStage (gateStage, buffer, block, gate.getLatencySamples(), collect,
                          [this] (const auto& b) { gate.process (b); });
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

template <typename Run>
void CleanModule::runSwitchedStage (Stage stage, juce::AudioBuffer<float>& buffer, const juce::dsp::AudioBlock<float>& block,
                                    int latency, bool collect, Run&& run)
{
    auto& stageSwitch = stageSwitches[(size_t) stage];
    const int channels = buffer.getNumChannels();
    const int numSamples = buffer.getNumSamples();
    const int ring = deltaStageOf (stage);

    if (! stageSwitch.runs())
    {
        if (armed[(size_t) stage])
            feedStage (stage, block);

        // While the stage is out its ring matters only to the audition (the
        // activity meter does without the delta of a stage coming in), so
        // only then is it kept fed.
        if (ring >= 0)
        {
            if (armed[(size_t) stage] && auditionDelta && collect)
                feedDeltaRing (ring, channels, numSamples);
            else
                deltaRingKept[(size_t) ring] = false;
        }
        return;
    }

    const bool fading = stageSwitch.fade.isActive();
    if (fading)
        keepStageInput (buffer, channels, numSamples, collect);

    if (ring >= 0)
    {
        if (collect)
            delayDeltaForStage (ring, latency, channels, numSamples);
        else
            deltaRingKept[(size_t) ring] = false;
    }

    run (block);

    if (fading)
        blendAlignments (stageSwitch, buffer, channels, numSamples, collect);
}

void CleanModule::keepStageInput (const juce::AudioBuffer<float>& buffer, int channels, int numSamples, bool collect) noexcept
{
    for (int c = 0; c < std::min (channels, stageInput.getNumChannels()); ++c)
        stageInput.copyFrom (c, 0, buffer, c, 0, numSamples);

    if (collect)
        for (int c = 0; c < std::min ({ channels, deltaBuffer.getNumChannels(), deltaInput.getNumChannels() }); ++c)
            deltaInput.copyFrom (c, 0, deltaBuffer, c, 0, numSamples);
}

void CleanModule::blendAlignments (StageSwitch& stageSwitch, juce::AudioBuffer<float>& buffer, int channels, int numSamples,
                                   bool collect) noexcept
{
    // The audio channels, then the delta's, all with the same weights: the
    // stage's output and the delta after it on one side, its input and the
    // delta before it on the other.
    const int audio = std::min (channels, stageInput.getNumChannels());
    const int deltas = collect ? std::min ({ channels, deltaBuffer.getNumChannels(), deltaInput.getNumChannels() }) : 0;
    const auto stageSide = [&] (int k) { return k < audio ? buffer.getWritePointer (k) : deltaBuffer.getWritePointer (k - audio); };
    const auto inputSide = [&] (int k) { return k < audio ? stageInput.getWritePointer (k) : deltaInput.getWritePointer (k - audio); };
    const int count = audio + deltas;

    for (int k = 0; k < count; ++k)
    {
        stageSides[(size_t) k] = stageSide (k);
        inputSides[(size_t) k] = inputSide (k);
    }

    stageSwitch.fade.blendInto (stageSides.data(), inputSides.data(), count, numSamples, stageSwitch.fadingIn);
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

void CleanModule::feedDeltaRing (int stage, int channels, int numSamples) noexcept
{
    // The delta passes the stage unchanged; its ring keeps it for when the stage comes in.
    keepDeltaRing (stage);
    auto& ring = deltaDelayRings[(size_t) stage];
    const int ringChannels = std::min ({ channels, 2, deltaBuffer.getNumChannels() });

    for (int c = 0; c < ringChannels; ++c)
    {
        auto& data = ring.channels[(size_t) c];
        ring.writePositions[(size_t) c] = feedRing (data.data(), (int) data.size(), ring.writePositions[(size_t) c],
                                                    deltaBuffer.getReadPointer (c), numSamples);
    }
}

void CleanModule::delayDeltaForStage (int stage, int latency, int channels, int numSamples) noexcept
{
    if (latency <= 0)
        return;

    keepDeltaRing (stage);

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
