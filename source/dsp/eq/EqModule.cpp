#include "dsp/eq/EqModule.h"
#include "dsp/core/BiquadCascade.h"
#include "dsp/core/Decibels.h"
#include "dsp/core/OnePole.h"
#include "dsp/core/Tanh.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
using namespace EqBandCoefficients;

// Colour macros: Warmth, Honey, Bite, Silk.
struct ColourMacro
{
    int type;         // filter of the boost
    float centreHz;
    float q;
    float weightDb;   // largest boost is weight x 1.75 dB
};

constexpr std::array<ColourMacro, EqModule::numColourMacros> colourMacros { {
    { lowShelf, 180.0f, 0.72f, 6.5f },
    { bell, 820.0f, 0.78f, 5.8f },
    { bell, 3200.0f, 0.84f, 6.2f },
    { highShelf, 10500.0f, 0.62f, 7.5f },
} };

// How strongly each macro's amount drives the "Dirty" saturation.
constexpr std::array<float, EqModule::numColourMacros> dirtyWeights { 0.095f, 0.086f, 0.066f, 0.046f };

constexpr float toneRangeDb = 12.0f;        // tone gains are -1..1 of this
constexpr float amountThreshold = 0.001f;   // an amount is active above this
constexpr float bandRunThresholdDb = 0.1f;  // bands and cuts run beyond this many dB
constexpr float quietLevelDb = -58.0f;      // detectors act only above this wideband level
constexpr float levelFloorDb = -90.0f;
constexpr float cutFloorDb = -96.0f;        // the deepest cleanup cut
constexpr float centreChangeEpsilon = 1.1920929e-7f; // float epsilon
constexpr float deltaGain = 0.25118864f;    // 10^(-0.6): the delta is heard 12 dB down
constexpr int dryCopyBlocks = 4;            // dryCopy holds up to 4 x maxBlockSize samples

// After their settings stop moving, the detector-driven gains keep following
// stretch by stretch for about five of their slowest time constants (the
// 140 ms colour gain glide; the 85 ms cleanup release), by which time what is
// left of the move is far below a per-block step that could be heard.
constexpr double colourSettleSeconds = 0.7;
constexpr double cleanupSettleSeconds = 0.5;

// A colour boost this close to unity (about 0.001 dB) has faded out.
constexpr float fadedColourGain = 1.00012f;

using dspcore::decibelsToGain;

float coefficient (double sampleRate, double seconds) noexcept
{
    return (float) dspcore::poleForTime (seconds, sampleRate);
}

void updateEnvelope (float& envelope, float y, float attack, float release) noexcept
{
    const auto p = y * y;
    envelope = p > envelope ? (1.0f - attack) * p + attack * envelope
                            : (1.0f - release) * p + release * envelope;
}

using dspcore::Float4;

bool allZero (const float* values, int count) noexcept
{
    return std::all_of (values, values + count, [] (float v) { return v == 0.0f; });
}

// Up to four biquad detectors side by side, one per lane; idle lanes pass nothing.
using DetectorLanes = dspcore::BiquadSection<Float4>;

DetectorLanes detectorLanes (std::initializer_list<const EqFilterSet::Section*> sections) noexcept
{
    DetectorLanes lanes;
    lanes.b0 = 0.0f;
    int lane = 0;
    for (const auto* s : sections)
    {
        lanes.b0.set (lane, s->b0);
        lanes.b1.set (lane, s->b1);
        lanes.b2.set (lane, s->b2);
        lanes.a1.set (lane, s->a1);
        lanes.a2.set (lane, s->a2);
        lanes.s1.set (lane, s->s1);
        lanes.s2.set (lane, s->s2);
        ++lane;
    }
    return lanes;
}

void takeDetectorLane (const DetectorLanes& lanes, int lane, EqFilterSet::Section& section) noexcept
{
    section.s1 = lanes.s1.get (lane);
    section.s2 = lanes.s2.get (lane);
}

// One sample through every lane's detector and updateEnvelope(). A lane not
// heard keeps its detector state and lets its envelope fall by `release`.
void stepDetectorLanes (DetectorLanes& lanes, Float4& envelopes, float x, dspcore::Mask4 heard,
                        float attack, float release) noexcept
{
    auto stepped = lanes;
    const auto y = stepped.processSample (x);
    lanes.s1 = dspcore::select (heard, stepped.s1, lanes.s1);
    lanes.s2 = dspcore::select (heard, stepped.s2, lanes.s2);

    const auto p = y * y;
    const auto followed = dspcore::select (p > envelopes, Float4 (1.0f - attack) * p + Float4 (attack) * envelopes,
                                           Float4 (1.0f - release) * p + Float4 (release) * envelopes);
    envelopes = dspcore::select (heard, followed, envelopes * release);
}

// 10 log10 of four mean squares, floored at -90 dB.
Float4 meanSquareDecibels (Float4 e) noexcept { return dspcore::fastPowerToDecibels (e, levelFloorDb); }

Float4 clampUnit (Float4 v) noexcept { return dspcore::clamp (v, Float4 (0.0f), Float4 (1.0f)); }

// The lanes whose amount is above the threshold, or none while the signal is quiet.
dspcore::Mask4 heardLanes (Float4 amounts, bool loud) noexcept
{
    const auto threshold = loud ? amountThreshold : std::numeric_limits<float>::infinity();
    return amounts > threshold;
}

// One step of a gain's one-pole glide towards a target.
float glideStep (float gain, float target, float glide) noexcept
{
    return (1.0f - glide) * target + glide * gain;
}

// True when count targets are all equal and the gain is the glide's fixed
// point for them: the steps would leave it exactly as it is.
bool holdsGlideFixedPoint (float gain, const float* targets, int count, float glide) noexcept
{
    return std::all_of (targets, targets + count, [first = targets[0]] (float t) { return t == first; })
        && glideStep (gain, targets[0], glide) == gain;
}

void jumpToTarget (juce::SmoothedValue<float>& value) noexcept
{
    value.setCurrentAndTargetValue (value.getTargetValue());
}
} // namespace

//==============================================================================
EqModule::EqModule()
{
    // Body and Clarity bells, an Air high shelf, at their default places.
    const std::array<float, numToneBands> hz { 105.0f, 3000.0f, 10000.0f };
    const std::array<float, numToneBands> q { 1.0f, 0.7f, 0.707f };

    for (size_t b = 0; b < numToneBands; ++b)
    {
        playingBands[b].glide.setFrequency (hz[b]);
        playingBands[b].glide.setQ (q[b]);
        playingBands[b].glide.snapShape();
    }

    playingBands[2].type = highShelf;

    for (auto* shape : { &mudShape, &boxShape })
    {
        shape->setFrequency (shape == &mudShape ? mudHz : boxHz);
        shape->setQ (cleanupQ);
        shape->snapShape();
    }
}

void EqModule::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate > 0.0 ? spec.sampleRate : 44100.0;
    numChannels = juce::jmax (1, (int) spec.numChannels); // detectors always need channel 0
    maxBlockSize = (int) spec.maximumBlockSize;

    for (auto* amount : { &mudAmount, &boxAmount })
    {
        amount->reset (sampleRate, 0.05);
        jumpToTarget (*amount);
    }

    for (auto& amount : colourAmounts)
    {
        amount.reset (sampleRate, 0.12);
        jumpToTarget (amount);
    }

    for (size_t b = 0; b < playingBands.size(); ++b)
    {
        auto& band = playingBands[b];
        band.glide.setLength (sampleRate);

        // Tone gains start where they are set; parametric bands fade in from
        // 0 dB after every prepare.
        if (b < numToneBands)
            band.glide.snapGainToTarget();
        else
            band.glide.snapGain (0.0f);

        // The bands keep their settings across a prepare, but their filters
        // are reset to unity here: each is designed again when it next runs.
        band.filters.prepare (numChannels, makePeak (sampleRate, band.glide.getFrequency(), band.glide.getQ(), 1.0f));
        band.running = false;
        band.redesign = true;
    }

    for (size_t m = 0; m < colourMacros.size(); ++m)
    {
        const auto& macro = colourMacros[m];
        colourFilters[m].prepare (numChannels, makePeak (sampleRate, macro.centreHz, macro.q, 1.0f));
        colourDesignFactors[m] = -1.0f; // designed at its first block
        colourDetectors[m].prepare (numChannels, makeBandPass (sampleRate, macro.centreHz,
                                                               juce::jlimit (0.45f, 1.8f, 0.8f * macro.q)));
    }

    mudCutFilters.prepare (numChannels, makePeak (sampleRate, mudHz, cleanupQ, 1.0f));
    boxCutFilters.prepare (numChannels, makePeak (sampleRate, boxHz, cleanupQ, 1.0f));
    mudDetector.prepare (numChannels, makeBandPass (sampleRate, mudHz, 0.8f));
    boxDetector.prepare (numChannels, makeBandPass (sampleRate, boxHz, 0.8f));
    mudCutEngaged = boxCutEngaged = false;
    mudShape.setLength (sampleRate);
    boxShape.setLength (sampleRate);

    mudEnvelope = boxEnvelope = widebandEnvelope = 0.0f;
    loudMeanSquare = dspcore::smallestPowerAbove (quietLevelDb);
    colourEnvelopes.fill (0.0f);
    mudGain = boxGain = 1.0f;
    colourGains.fill (1.0f);
    colourSettleRemaining = cleanupSettleRemaining = 0;
    colourRampingIn = cleanupRampingIn = true;

    dryCopy.setSize (juce::jmax (1, numChannels), juce::jmax (1, dryCopyBlocks * maxBlockSize));
    dryCopy.clear();
    dryCopyLength = 0;

    cleanupCapture.prepare (sampleRate);

    updateCleanupCentres();
    glidesStarted = false;
    snapGlides();
}

void EqModule::startAtSettings() noexcept
{
    for (size_t b = 0; b < playingBands.size(); ++b)
    {
        playingBands[b].glide.snapGainToTarget();
        playingBands[b].redesign = true;
    }

    // The first block snaps frequencies, Q and the centres to their settings.
    glidesStarted = false;
}

// Frequencies, Q and the MUD/BOX centres jump to their settings, and the
// cleanup filters are designed there.
void EqModule::snapGlides() noexcept
{
    for (auto& band : playingBands)
    {
        if (band.glide.isShapeGliding())
            band.redesign = true;
        band.glide.snapShape();
    }

    mudShape.snapShape();
    boxShape.snapShape();
    designCleanupFilters (true);
}

//==============================================================================
void EqModule::setEqVoiceRange (float rangeIndexOverThree) noexcept
{
    const auto v = juce::jlimit (0.0f, 1.0f, rangeIndexOverThree);

    if (std::abs (v - voiceRange) <= 0.0005f)
        return;

    voiceRange = v;

    // A new voice range replaces any learned centres.
    if (useLearnedCentres.exchange (false))
        forceCleanupUpdate.store (true);
}

void EqModule::setEqCleanupTune (float octaves) noexcept
{
    const auto t = juce::jlimit (-1.0f, 1.0f, octaves);

    if (std::abs (t - cleanupTune) > 0.0005f)
        cleanupTune = t;
}

void EqModule::setEqCleanupOffsets (float mudOctaves, float boxOctaves) noexcept
{
    mudOffset = juce::jlimit (-10.0f, 10.0f, mudOctaves);
    boxOffset = juce::jlimit (-10.0f, 10.0f, boxOctaves);
}

void EqModule::setEqToneGains (float body, float clarity, float air) noexcept
{
    const std::array<float, numToneBands> gains { body, clarity, air };

    for (size_t b = 0; b < numToneBands; ++b)
        playingBands[b].glide.setGainTarget (juce::jlimit (-1.0f, 1.0f, gains[b]) * toneRangeDb);
}

void EqModule::setEqToneFrequencies (float newBodyHz, float newClarityHz, float newAirHz) noexcept
{
    playingBands[0].glide.setFrequency (juce::jlimit (50.0f, 250.0f, newBodyHz));
    playingBands[1].glide.setFrequency (juce::jlimit (1000.0f, 6000.0f, newClarityHz));
    playingBands[2].glide.setFrequency (juce::jlimit (6000.0f, 16000.0f, newAirHz));
}

void EqModule::setEqToneQs (float newBodyQ, float newClarityQ, float newAirQ) noexcept
{
    const std::array<float, numToneBands> qs { newBodyQ, newClarityQ, newAirQ };

    for (size_t b = 0; b < numToneBands; ++b)
        playingBands[b].glide.setQ (juce::jlimit (0.3f, 3.0f, qs[b]));
}

void EqModule::setEqToneTypes (int newBodyType, int newClarityType, int newAirType) noexcept
{
    const std::array<int, numToneBands> types { newBodyType, newClarityType, newAirType };

    for (size_t b = 0; b < numToneBands; ++b)
    {
        const auto type = juce::jlimit (0, 4, types[b]);
        auto& band = playingBands[b];

        // A new type takes effect at the next block.
        if (band.type != type)
        {
            band.type = type;
            band.redesign = true;
        }
    }
}

void EqModule::setEqCleanupBands (float mud, float box, float q) noexcept
{
    mudAmount.setTargetValue (juce::jlimit (0.0f, 1.0f, mud));
    boxAmount.setTargetValue (juce::jlimit (0.0f, 1.0f, box));

    const auto newQ = juce::jlimit (0.4f, 3.5f, q);

    if (std::abs (newQ - cleanupQ) > 0.001f)
    {
        cleanupQ = newQ;
        cleanupQChanged = true;
        analysisDefaultQ.store (newQ, std::memory_order_relaxed);
    }
}

void EqModule::setEqColour (float warmth, float honey, float bite, float silk, int character) noexcept
{
    const std::array<float, numColourMacros> amounts { warmth, honey, bite, silk };

    for (size_t m = 0; m < amounts.size(); ++m)
        colourAmounts[m].setTargetValue (juce::jlimit (0.0f, 1.0f, amounts[m]));

    colourCharacter = juce::jlimit (0, 1, character);
}

void EqModule::setEqBand (int index, bool on, float freqHz, float gainDb, float q, int type) noexcept
{
    if (index < 0 || index >= numBands)
        return;

    const auto f = juce::jlimit (20.0f, 20000.0f, freqHz);
    const auto g = juce::jlimit (-18.0f, 18.0f, gainDb);
    const auto newQ = juce::jlimit (0.1f, 10.0f, q);
    const auto t = juce::jlimit (0, 4, type);
    auto& band = bands[(size_t) index];
    auto& playing = playingBands[numToneBands + (size_t) index];

    if (band.on != on || band.type != t || std::abs (band.freqHz - f) > 0.1f
        || std::abs (band.gainDb - g) > 0.01f || std::abs (band.q - newQ) > 0.001f)
    {
        band = { on, f, g, newQ, t };
        playing.glide.setFrequency (f);
        playing.glide.setQ (newQ);

        if (playing.type != t)
        {
            playing.type = t;
            playing.redesign = true;
        }
    }

    playing.glide.setGainTarget (on ? g : 0.0f);
}

//==============================================================================
// MUD/BOX centres from the voice range (or the learned centres), the tune and
// the offsets; the cut filters and detectors glide there.
void EqModule::updateCleanupCentres() noexcept
{
    float mudBase, boxBase;

    if (useLearnedCentres.load (std::memory_order_acquire))
    {
        mudBase = learnedMudHz.load (std::memory_order_relaxed);
        boxBase = learnedBoxHz.load (std::memory_order_relaxed);
    }
    else
    {
        // "Vocal" 150/700 Hz up to "Wide" 350/900 Hz.
        mudBase = 150.0f + 200.0f * voiceRange;
        boxBase = 700.0f + 200.0f * voiceRange;
    }

    const auto tune = std::exp2 (cleanupTune);
    display.mudBaseHz = tune * mudBase;
    display.boxBaseHz = tune * boxBase;

    mudHz = juce::jlimit (20.0f, 20000.0f, tune * mudBase * std::exp2 (mudOffset));
    boxHz = juce::jlimit (20.0f, 20000.0f, tune * boxBase * std::exp2 (boxOffset));
    display.mudHz = mudHz;
    display.boxHz = boxHz;

    mudShape.setFrequency (mudHz);
    boxShape.setFrequency (boxHz);
    mudShape.setQ (cleanupQ);
    boxShape.setQ (cleanupQ);
}

// The detectors, and with withCuts the cut filters at unity, at the centres
// and Q in use. The designs limit the frequency below Nyquist, so an offset
// that pushes a centre past it at a low rate still gives stable filters.
void EqModule::designCleanupFilters (bool withCuts) noexcept
{
    const auto q = mudShape.getQ();
    const auto detectorQ = juce::jlimit (0.45f, 2.2f, 0.8f * q);
    const auto cutQ = juce::jlimit (0.4f, 3.5f, q);

    mudDetector.setCoefficients (makeBandPass (sampleRate, mudShape.getFrequency(), detectorQ));
    boxDetector.setCoefficients (makeBandPass (sampleRate, boxShape.getFrequency(), detectorQ));

    if (withCuts)
    {
        mudCutFilters.setCoefficients (makePeak (sampleRate, mudShape.getFrequency(), cutQ, 1.0f));
        boxCutFilters.setCoefficients (makePeak (sampleRate, boxShape.getFrequency(), cutQ, 1.0f));
        mudCutEngaged = boxCutEngaged = false;
    }
}

//==============================================================================
void EqModule::process (juce::AudioBuffer<float>& buffer) noexcept
{
    captureCleanupAutoInput (buffer);

    const auto n = buffer.getNumSamples();
    const auto prepared = mudDetector.getNumChannels() > 0;

    if (n <= 0 || buffer.getNumChannels() <= 0 || ! prepared)
        return;

    // Cleanup centres.
    const auto forced = forceCleanupUpdate.exchange (false, std::memory_order_acq_rel);

    if (forced || cleanupQChanged
        || std::abs (appliedVoiceRange - voiceRange) > centreChangeEpsilon
        || std::abs (appliedTune - cleanupTune) > centreChangeEpsilon
        || std::abs (appliedMudOffset - mudOffset) > centreChangeEpsilon
        || std::abs (appliedBoxOffset - boxOffset) > centreChangeEpsilon)
    {
        appliedVoiceRange = voiceRange;
        appliedTune = cleanupTune;
        appliedMudOffset = mudOffset;
        appliedBoxOffset = boxOffset;
        cleanupQChanged = false;
        updateCleanupCentres();
    }

    if (! glidesStarted)
    {
        snapGlides();
        glidesStarted = true;
    }

    processBands (buffer, n);
    processColour (buffer, n);
    cleanupRampingIn = cleanupRampingIn && (mudAmount.isSmoothing() || boxAmount.isSmoothing());

    if (! cleanupMode)
    {
        display.mudCutDb = 0.0f;
        display.boxCutDb = 0.0f;
        return;
    }

    if (cleanupDeltaActive)
    {
        dryCopyLength = juce::jmin (n, dryCopy.getNumSamples());
        const auto channels = juce::jmin (buffer.getNumChannels(), dryCopy.getNumChannels());

        for (int ch = 0; ch < channels; ++ch)
        {
            if (buffer.hasBeenCleared())
                dryCopy.clear (ch, 0, dryCopyLength);
            else
                dryCopy.copyFrom (ch, 0, buffer, ch, 0, dryCopyLength);
        }
    }

    processCleanup (buffer, n);
}

// A tone band runs while its gain is away from 0 dB (so a Low/High Cut tone
// band filters only while its gain is above 0.1 dB in size); a parametric band
// while it is on or its gain has not yet faded to within 0.1 dB of 0.
bool EqModule::runsAtRest (size_t playingIndex) const noexcept
{
    const auto gain = std::abs (playingBands[playingIndex].glide.getGainDb());

    if (playingIndex < numToneBands)
        return gain > bandRunThresholdDb;

    return bands[playingIndex - numToneBands].on || gain >= bandRunThresholdDb;
}

void EqModule::processBands (juce::AudioBuffer<float>& buffer, int numSamples) noexcept
{
    // A band not heard takes a new frequency or Q at once; one heard glides there.
    auto gliding = false;

    for (size_t b = 0; b < playingBands.size(); ++b)
    {
        auto& band = playingBands[b];

        if (band.glide.isShapeGliding() && ! band.glide.isGainGliding() && ! runsAtRest (b))
        {
            band.glide.snapShape();
            band.redesign = true;
        }

        gliding = gliding || band.glide.isGliding();
    }

    // The glides advance first and the filters are designed from the values
    // reached, so the last stretch of a glide lands exactly on its target. A
    // band keeps running to the end of its gain's glide, so one fading out
    // stops at its target rather than 0.1 dB short of it.
    dspcore::forEachGlideStretch (numSamples, gliding, [&] (int offset, int length)
    {
        std::array<EqFilterSet*, numToneBands + numBands> running;
        auto count = 0;

        for (size_t b = 0; b < playingBands.size(); ++b)
        {
            auto& band = playingBands[b];
            const auto moving = band.glide.isGliding();
            band.glide.advance (length);

            if (! (moving || runsAtRest (b)))
            {
                band.running = false;
                continue;
            }

            // A band that starts afresh begins from silence at its design;
            // one moving slides to its new design across the stretch.
            if (! band.running)
            {
                band.filters.reset();
                band.filters.setCoefficients (band.glide.design (band.type, sampleRate));
            }
            else if (moving)
            {
                band.filters.rampTo (band.glide.design (band.type, sampleRate), length);
            }
            else if (band.redesign)
            {
                band.filters.setCoefficients (band.glide.design (band.type, sampleRate));
            }

            band.redesign = false;
            band.running = true;
            running[(size_t) count++] = &band.filters;
        }

        // Every running band in series, in one pass over the stretch.
        EqFilterSet::processCascade (running.data(), count, buffer, offset, length);
    });
}

// The band's level relative to the whole signal decides how much it lacks:
// the gain each macro heads for, per sample, from the detector envelopes.
void EqModule::computeColourTargets (const float* wideband, const float (*envelopes)[detectionChunk],
                                     const float (*amountPowers)[detectionChunk],
                                     float (*targets)[detectionChunk], int count) noexcept
{
    // need = (centre - h) / width; Silk's is computed as (0.5 - h) x 0.125.
    static constexpr float needCentres[] { 5.0f, 3.5f, 2.5f, 0.5f };
    static constexpr float needWidths[] { 7.0f, 6.0f, 7.0f, 8.0f };

    // Where a band stands between -12 dB and centre - width dB against the
    // whole signal, its need and its presence are both exactly 1, so the
    // logarithm can be skipped. The window, as mean-square ratios, is narrowed
    // by 1e-3 dB, far beyond the rounding of the logarithms, so a sample it
    // admits gets exactly 1 from both clamps of the full formula too (a
    // sample heard is loud, so neither level is near the -90 dB floor; one
    // not heard boosts by 0 dB either way).
    static constexpr float fullPresenceRatio = 0.0631103f; // 10^(-11.999 / 10)
    static constexpr float fullNeedRatios[] { 0.630812f, 0.562211f, 0.354731f, 0.177786f }; // 10^((centre - width - 0.001) / 10)

    // Four samples at a time. An amount power of 0 gives a boost of 0 dB and
    // a gain of exactly 1, as the scalar form below does by skipping; a macro
    // off for the whole run is filled with 1 at once. The wideband levels are
    // worked out only for the groups of four that need them.
    alignas (16) float levels[detectionChunk];
    uint32_t levelsDone = 0; // one bit per group of four
    static_assert (detectionChunk / 4 <= 32);

    const auto levelsAt = [&] (int i)
    {
        const auto bit = 1u << (i / 4);

        if ((levelsDone & bit) == 0)
        {
            meanSquareDecibels (Float4::load (wideband + i)).store (levels + i);
            levelsDone |= bit;
        }

        return Float4::load (levels + i);
    };

    for (size_t m = 0; m < colourMacros.size(); ++m)
    {
        if (allZero (amountPowers[m], count))
        {
            std::fill (targets[m], targets[m] + count, 1.0f);
            continue;
        }

        // The gains of the last four boosts, reused while the boosts repeat.
        Float4 lastBoosts (std::numeric_limits<float>::quiet_NaN());
        Float4 lastGains (1.0f);

        for (int i = 0; i < count; i += 4)
        {
            const auto envelope = Float4::load (envelopes[m] + i);
            const auto wide = Float4::load (wideband + i);
            const auto full = (envelope >= wide * fullPresenceRatio) & (envelope <= wide * fullNeedRatios[m]);
            Float4 need (1.0f), presence (1.0f);

            if (! full.all())
            {
                const auto h = meanSquareDecibels (envelope) - levelsAt (i);
                const auto lack = Float4 (needCentres[m]) - h;
                need = clampUnit (m == 3 ? lack * 0.125f : lack / needWidths[m]);
                presence = clampUnit ((h + 36.0f) / 24.0f);
            }

            auto boostDb = need * colourMacros[m].weightDb * 1.75f;
            boostDb = boostDb * Float4::load (amountPowers[m] + i) * presence;

            if (! (boostDb == lastBoosts).all())
            {
                lastBoosts = boostDb;
                lastGains = dspcore::fastDecibelsToGain (boostDb);
            }

            lastGains.store (targets[m] + i);
        }
    }
}

void EqModule::clearColourDisplay() noexcept
{
    colourMaxBoostSmoothed = 0.0f;
    colourBandDbSmoothed.fill (0.0f);
    display.colourMaxBoostDb = 0.0f;
    display.warmthDb = display.honeyDb = display.biteDb = display.silkDb = 0.0f;
}

void EqModule::processColour (juce::AudioBuffer<float>& buffer, int numSamples) noexcept
{
    auto anyActive = false, amountsMoving = false;

    for (const auto& amount : colourAmounts)
    {
        amountsMoving = amountsMoving || amount.isSmoothing();
        anyActive = anyActive || amount.isSmoothing() || amount.getCurrentValue() > amountThreshold
                    || amount.getTargetValue() > amountThreshold;
    }

    colourRampingIn = colourRampingIn && amountsMoving;

    // With every amount at 0 the boosts still glide home to unity before the
    // filters stop, so a macro turned down fades out rather than dropping out.
    const auto fadingOut = ! anyActive
                           && std::any_of (colourGains.begin(), colourGains.end(), [] (float g) { return g > fadedColourGain; });

    if (! anyActive && ! fadingOut)
    {
        clearColourDisplay();
        return;
    }

    // While an amount moves, and until the boosts have settled after it, the
    // boost filters follow their gains stretch by stretch; at rest they take
    // the gain reached at the end of each block. The amounts' ramp in after a
    // prepare is the stage starting up and follows per block, so fixed
    // settings come in the same way whether or not anything is automated.
    if (amountsMoving && ! colourRampingIn)
        colourSettleRemaining = (int) std::ceil (colourSettleSeconds * sampleRate);

    const auto stretchwise = fadingOut || colourSettleRemaining > 0;
    colourSettleRemaining = juce::jmax (0, colourSettleRemaining - numSamples);

    std::array<float, numColourMacros> boosts {};
    auto maxBoost = 0.0f;
    const auto gainsBefore = colourGains;

    dspcore::forEachGlideStretch (numSamples, stretchwise, [&] (int offset, int length)
    {
        detectColour (buffer.getReadPointer (0) + offset, length);

        std::array<EqFilterSet*, numColourMacros> boostFilters;
        maxBoost = 0.0f;

        for (size_t m = 0; m < colourMacros.size(); ++m)
        {
            const auto& macro = colourMacros[m];
            const auto boost = colourGains[m] > 0.0f ? dspcore::gainToDecibelsInFloat (colourGains[m], 0.0f) : 0.0f;
            const auto factor = decibelsToGain (boost);
            boosts[m] = boost;
            maxBoost = juce::jmax (maxBoost, boost);

            boostFilters[m] = &colourFilters[m];

            // A boost that has not moved keeps its design.
            if (factor == colourDesignFactors[m])
                continue;

            const auto design = macro.type == lowShelf  ? makeLowShelf (sampleRate, macro.centreHz, macro.q, factor)
                              : macro.type == highShelf ? makeHighShelf (sampleRate, macro.centreHz, macro.q, factor)
                                                        : makePeak (sampleRate, macro.centreHz, macro.q, factor);
            if (stretchwise)
                colourFilters[m].rampTo (design, length);
            else
                colourFilters[m].setCoefficients (design);

            colourDesignFactors[m] = factor;
        }

        EqFilterSet::processCascade (boostFilters.data(), numColourMacros, buffer, offset, length);

        if (colourCharacter == 1)
            applyDirty (buffer, offset, length);
    });

    // The float glide stalls a little short of unity (a few 1e-4 above it);
    // a fade that moves no further is home.
    if (fadingOut && colourGains == gainsBefore)
        colourGains.fill (1.0f);

    const auto b = (float) dspcore::poleForInterval ((double) numSamples / sampleRate, 0.070);
    const auto settle = [] (float v) { return v < 0.04f ? 0.0f : v; };

    colourMaxBoostSmoothed = settle (b * colourMaxBoostSmoothed + (1.0f - b) * maxBoost);
    display.colourMaxBoostDb = colourMaxBoostSmoothed;

    for (size_t m = 0; m < colourMacros.size(); ++m)
        colourBandDbSmoothed[m] = settle ((1.0f - b) * boosts[m] + b * colourBandDbSmoothed[m]);

    display.warmthDb = colourBandDbSmoothed[0];
    display.honeyDb = colourBandDbSmoothed[1];
    display.biteDb = colourBandDbSmoothed[2];
    display.silkDb = colourBandDbSmoothed[3];
}

// "Dirty": a gentle saturation whose drive follows the macros' amounts.
void EqModule::applyDirty (juce::AudioBuffer<float>& buffer, int startSample, int numSamples) noexcept
{
    auto drive = 0.0f;
    for (size_t m = 0; m < colourMacros.size(); ++m)
        drive += dirtyWeights[m] * colourAmounts[m].getCurrentValue();

    drive = juce::jlimit (0.0f, 1.0f, drive);

    if (drive <= amountThreshold)
        return;

    const auto k = 1.0f + 2.2f * drive;
    const auto normaliser = 1.0f / dspcore::exactTanh (k);

    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
    {
        auto* data = buffer.getWritePointer (ch, startSample);
        for (int i = 0; i < numSamples; ++i)
            data[i] += drive * (dspcore::exactTanh (k * data[i]) * normaliser - data[i]);
    }
}

// The macros' detectors, envelopes and gains over numSamples samples of the
// first channel: each gain glides, sample by sample, towards the boost its
// band lacks.
void EqModule::detectColour (const float* detectorInput, int numSamples) noexcept
{
    const auto attack = coefficient (sampleRate, 0.045);
    const auto release = coefficient (sampleRate, 0.320);
    const auto glide = coefficient (sampleRate, 0.140);

    // amount^0.48 changes only while an amount glides: kept from sample to sample.
    std::array<float, numColourMacros> poweredFrom, powered;
    poweredFrom.fill (-1.0f);
    powered.fill (0.0f);

    // Detectors and envelopes in locals for the sample loop.
    std::array<EqFilterSet::Section, numColourMacros> detectors;
    for (size_t m = 0; m < colourMacros.size(); ++m)
        detectors[m] = colourDetectors[m].getSection (0);

    auto envelopes = colourEnvelopes;
    auto wide = widebandEnvelope;

    // The same detectors and envelopes, one macro per lane.
    auto lanes = detectorLanes ({ &detectors[0], &detectors[1], &detectors[2], &detectors[3] });
    auto envelopeLanes = Float4::loadUnaligned (envelopes.data());

    for (int start = 0; start < numSamples; start += detectionChunk)
    {
        const auto length = juce::jmin (detectionChunk, numSamples - start);
        const auto padded = (length + 3) & ~3;
        alignas (16) float wideband[detectionChunk];
        alignas (16) float amounts[numColourMacros][detectionChunk];
        alignas (16) float envelopeRuns[numColourMacros][detectionChunk];
        alignas (16) float amountPowers[numColourMacros][detectionChunk];
        alignas (16) float targets[numColourMacros][detectionChunk];

        for (size_t m = 0; m < colourMacros.size(); ++m)
            for (int i = 0; i < length; ++i)
                amounts[m][i] = colourAmounts[m].getNextValue();

        // Envelopes, sample by sample, the four macros' detectors side by side
        // in the lanes of one vector. A macro that is off or not heard keeps
        // its detector state, lets its envelope fall and gets an amount power
        // of 0, which makes its boost 0 dB below.
        for (int i = 0; i < length; ++i)
        {
            const auto x = detectorInput[start + i];
            updateEnvelope (wide, x, attack, release);
            wideband[i] = wide;
            const auto loud = wide >= loudMeanSquare;
            const auto heard = heardLanes (Float4 (amounts[0][i], amounts[1][i], amounts[2][i], amounts[3][i]), loud);

            stepDetectorLanes (lanes, envelopeLanes, x, heard, attack, release);

            alignas (16) float envelopeNow[numColourMacros];
            envelopeLanes.store (envelopeNow);
            const auto heardBits = heard.bits();

            for (size_t m = 0; m < colourMacros.size(); ++m)
            {
                envelopeRuns[m][i] = envelopeNow[m];

                if ((heardBits & (1 << m)) == 0)
                {
                    amountPowers[m][i] = 0.0f;
                    continue;
                }

                if (amounts[m][i] != poweredFrom[m])
                {
                    poweredFrom[m] = amounts[m][i];
                    powered[m] = std::pow (amounts[m][i], 0.48f);
                }

                amountPowers[m][i] = powered[m];
            }
        }

        for (int i = length; i < padded; ++i)
        {
            wideband[i] = 1.0f;
            for (size_t m = 0; m < colourMacros.size(); ++m)
                envelopeRuns[m][i] = 1.0f, amountPowers[m][i] = 0.0f;
        }

        computeColourTargets (wideband, envelopeRuns, amountPowers, targets, padded);

        // Each macro's gain glides towards its target; the four one-pole
        // recursions side by side, so they overlap instead of queueing.
        auto gains = colourGains;

        for (int i = 0; i < length; ++i)
            for (size_t m = 0; m < colourMacros.size(); ++m)
                gains[m] = (1.0f - glide) * targets[m][i] + glide * gains[m];

        colourGains = gains;
    }

    envelopeLanes.storeUnaligned (envelopes.data());
    for (size_t m = 0; m < colourMacros.size(); ++m)
        takeDetectorLane (lanes, (int) m, detectors[m]);

    widebandEnvelope = wide;
    colourEnvelopes = envelopes;

    for (size_t m = 0; m < colourMacros.size(); ++m)
    {
        colourDetectors[m].setState (0, detectors[m]);
        colourDetectors[m].snapToZero();
    }
}

void EqModule::processCleanup (juce::AudioBuffer<float>& buffer, int numSamples) noexcept
{
    // While a centre, the Q or an amount moves, and until the cuts have
    // settled after it, the cut filters follow their gains stretch by stretch
    // and slide between designs (the detectors follow a moving centre too); at
    // rest each cut takes the gain reached at the end of the block. The
    // amounts' ramp in after a prepare follows per block, as the colour
    // amounts' does.
    const auto shapeMoving = mudShape.isShapeGliding() || boxShape.isShapeGliding();
    const auto amountsMoving = mudAmount.isSmoothing() || boxAmount.isSmoothing();

    if (shapeMoving || (amountsMoving && ! cleanupRampingIn))
        cleanupSettleRemaining = (int) std::ceil (cleanupSettleSeconds * sampleRate);

    const auto stretchwise = cleanupSettleRemaining > 0;
    cleanupSettleRemaining = juce::jmax (0, cleanupSettleRemaining - numSamples);

    dspcore::forEachGlideStretch (numSamples, stretchwise, [&] (int offset, int length)
    {
        if (shapeMoving)
        {
            mudShape.advance (length);
            boxShape.advance (length);
            designCleanupFilters (false);
        }

        detectCleanup (buffer.getReadPointer (0) + offset, length);

        std::array<EqFilterSet*, 2> cuts;
        auto numCuts = 0;

        // A cut runs while it is deeper than 0.1 dB. Stretch by stretch it
        // slides into and out of its design, so one that stops fades out to
        // unity across its last stretch first.
        const auto applyCut = [&] (float gain, const EqBandGlide& shape, EqFilterSet& filters, bool& engaged)
        {
            const auto g = dspcore::gainToDecibelsInFloat (gain, cutFloorDb);
            const auto centreHz = shape.getFrequency();
            const auto q = shape.getQ();

            if (g < -bandRunThresholdDb)
            {
                const auto design = makePeak (sampleRate, centreHz, q, decibelsToGain (g));

                if (stretchwise)
                {
                    if (! engaged)
                        filters.setCoefficients (makePeak (sampleRate, centreHz, q, 1.0f));
                    filters.rampTo (design, length);
                }
                else
                {
                    filters.setCoefficients (design);
                }

                cuts[(size_t) numCuts++] = &filters;
                engaged = true;
            }
            else if (engaged)
            {
                const auto unity = makePeak (sampleRate, centreHz, q, 1.0f);

                if (stretchwise)
                {
                    filters.rampTo (unity, length);
                    cuts[(size_t) numCuts++] = &filters;
                }
                else
                {
                    filters.setCoefficients (unity);
                }

                engaged = false;
            }
        };

        applyCut (mudGain, mudShape, mudCutFilters, mudCutEngaged);
        applyCut (boxGain, boxShape, boxCutFilters, boxCutEngaged);
        EqFilterSet::processCascade (cuts.data(), numCuts, buffer, offset, length);
    });

    const auto b = (float) dspcore::poleForInterval ((double) numSamples / sampleRate, 0.050);
    const auto displayDb = [] (float gain, float amount)
    {
        return amount > amountThreshold ? juce::jmax (-60.0f, dspcore::gainToDecibels (gain, levelFloorDb)) : 0.0f;
    };
    const auto settle = [] (float v) { return std::abs (v) < 0.05f ? 0.0f : v; };

    mudCutDbSmoothed = settle ((1.0f - b) * displayDb (mudGain, mudAmount.getCurrentValue()) + b * mudCutDbSmoothed);
    boxCutDbSmoothed = settle ((1.0f - b) * displayDb (boxGain, boxAmount.getCurrentValue()) + b * boxCutDbSmoothed);
    display.mudCutDb = mudCutDbSmoothed;
    display.boxCutDb = boxCutDbSmoothed;
}

// Both cuts' detectors, envelopes and gains over numSamples samples of the
// first channel: each gain glides, sample by sample, towards the cut its
// band's build-up asks for.
void EqModule::detectCleanup (const float* detectorInput, int numSamples) noexcept
{
    const auto attack = coefficient (sampleRate, 0.010);
    const auto release = coefficient (sampleRate, 0.085);
    const auto glide = coefficient (sampleRate, 0.025);

    // Detectors and envelopes in locals for the sample loop.
    auto mud = mudDetector.getSection (0), box = boxDetector.getSection (0);
    auto mudLevel = mudEnvelope, boxLevel = boxEnvelope, wide = widebandEnvelope;

    // Both detectors and envelopes in lanes 0 (MUD) and 1 (BOX); lanes 2 and 3 idle.
    auto lanes = detectorLanes ({ &mud, &box });
    Float4 levelLanes (mudLevel, boxLevel, 0.0f, 0.0f);

    for (int start = 0; start < numSamples; start += detectionChunk)
    {
        const auto length = juce::jmin (detectionChunk, numSamples - start);
        const auto padded = (length + 3) & ~3;
        alignas (16) float wideband[detectionChunk];
        alignas (16) float envelopes[2][detectionChunk];
        alignas (16) float amountRoots[2][detectionChunk];
        alignas (16) float targets[2][detectionChunk];


        // Both cuts' detectors and envelopes, sample by sample. A cut that is
        // off lets its envelope fall; one that is off or not heard gets an
        // amount root of 0, which makes its cut 0 dB below.
        for (int i = 0; i < length; ++i)
        {
            const auto x = detectorInput[start + i];
            const auto am = mudAmount.getNextValue();
            const auto ab = boxAmount.getNextValue();
            updateEnvelope (wide, x, attack, release);
            wideband[i] = wide;
            const auto loud = wide >= loudMeanSquare;

            const Float4 amount (am, ab, 0.0f, 0.0f);
            stepDetectorLanes (lanes, levelLanes, x, heardLanes (amount, true), attack, release);

            alignas (16) float levelNow[4], rootNow[4];
            levelLanes.store (levelNow);
            dspcore::keepWhere (heardLanes (amount, loud), dspcore::sqrt (amount)).store (rootNow);

            for (int c = 0; c < 2; ++c)
                envelopes[c][i] = levelNow[c], amountRoots[c][i] = rootNow[c];
        }

        for (int i = length; i < padded; ++i)
        {
            wideband[i] = 1.0f;
            for (int c = 0; c < 2; ++c)
                envelopes[c][i] = 1.0f, amountRoots[c][i] = 0.0f;
        }

        computeCleanupTargets (wideband, envelopes, amountRoots, targets, padded);

        // Each cut's gain glides towards its target, both recursions side by
        // side; a cut at its limit or off for a while is usually settled.
        if (holdsGlideFixedPoint (mudGain, targets[0], length, glide)
            && holdsGlideFixedPoint (boxGain, targets[1], length, glide))
            continue;

        auto mudG = mudGain, boxG = boxGain;

        for (int i = 0; i < length; ++i)
        {
            mudG = glideStep (mudG, targets[0][i], glide);
            boxG = glideStep (boxG, targets[1][i], glide);
        }

        mudGain = mudG;
        boxGain = boxG;
    }

    mudLevel = levelLanes.get (0), boxLevel = levelLanes.get (1);
    takeDetectorLane (lanes, 0, mud);
    takeDetectorLane (lanes, 1, box);

    widebandEnvelope = wide;
    mudEnvelope = mudLevel;
    boxEnvelope = boxLevel;
    mudDetector.setState (0, mud);
    boxDetector.setState (0, box);
    mudDetector.snapToZero();
    boxDetector.snapToZero();
}

// The gain each MUD/BOX cut heads for, per sample. The cut deepens with the
// band's level relative to the whole signal (J) and with its absolute level
// (Z), and never exceeds 8.75 x sqrt(amount) + 0.25 dB.
void EqModule::computeCleanupTargets (const float* wideband, const float (*envelopes)[detectionChunk],
                                      const float (*amountRoots)[detectionChunk],
                                      float (*targets)[detectionChunk], int count) noexcept
{
    static constexpr float relativeOffsets[] { 15.0f, 17.0f }; // MUD, BOX
    static constexpr float zWeight = 0.55f * 0.28f;

    // A soft knee 6 dB wide around 0, of four values.
    const auto kneeOf = [] (Float4 v)
    {
        const auto t = v + 3.0f;
        const auto curve = dspcore::keepWhere (v > Float4 (-3.0f), t * t * (1.0f / 12.0f));
        return dspcore::select (v > Float4 (3.0f), v, curve);
    };

    // The band-to-wideband mean-square ratio at or above which a cut sits at
    // its limit, 8.75 x sqrt (amount) + 0.25 dB: where the knee of J is
    // straight, 0.55 (band dB - level dB + offset + 7 s) >= limit. The ratio
    // is raised by 1e-3 dB, far beyond the rounding of the logarithms, so a
    // sample it admits gets exactly the limit from the full formula too (a
    // cut is on only where the signal is loud, so neither level is near the
    // -90 dB floor). A lane whose cut is off, or whose limit lies in the
    // knee's curve, gets a ratio no envelope reaches.
    const auto limitRatiosFor = [] (Float4 s, Float4 most, float offset)
    {
        const auto db = (most * (1.0f / 0.55f) - s * 7.0f) + (1.0e-3f - offset);
        const auto ratios = dspcore::fastDecibelsToGain (db * 2.0f); // 10^(db / 10); db is above -17 here
        const auto straight = (s > Float4 (0.0f)) & (most > Float4 (0.55f * 3.0f + 0.01f));
        return dspcore::select (straight, ratios, Float4 (std::numeric_limits<float>::infinity()));
    };

    // Four samples at a time. An amount root of 0 gives a cut of 0 dB and a
    // gain of exactly 1; a cut off
    // for the whole run is filled with 1 at once. The cheaper logarithm and
    // exponential serve here: a loud band's cut sits at its limit,
    // 8.75 x sqrt (amount) + 0.25 dB, which rounding in the detector does not
    // move; that is also why four samples at the limit skip the logarithms.
    for (int c = 0; c < 2; ++c)
    {
        if (allZero (amountRoots[c], count))
        {
            std::fill (targets[c], targets[c] + count, 1.0f);
            continue;
        }

        // The limit ratios change only with the amount roots; the gains of the
        // last four cuts are kept and reused while the cuts repeat.
        const Float4 nan (std::numeric_limits<float>::quiet_NaN());
        auto lastRoots = nan, limitRatios = nan, lastCuts = nan;
        Float4 lastGains (1.0f);

        for (int i = 0; i < count; i += 4)
        {
            const auto s = Float4::load (amountRoots[c] + i);
            const auto most = s * 8.75f + 0.25f;
            const auto wide = Float4::load (wideband + i);
            const auto envelope = Float4::load (envelopes[c] + i);

            if (! (s == lastRoots).all())
            {
                lastRoots = s;
                limitRatios = limitRatiosFor (s, most, relativeOffsets[c]);
            }

            auto cut = most;

            if (! (envelope >= wide * limitRatios).all())
            {
                const auto level = meanSquareDecibels (wide);
                const auto bandLevel = meanSquareDecibels (envelope);
                const auto relative = (bandLevel - level) + relativeOffsets[c];
                const auto j = kneeOf (relative + s * 7.0f) * 0.55f;
                const auto z = kneeOf (bandLevel + s * 30.0f) * zWeight;
                const auto deepest = dspcore::select (j < z, z, j); // jmax (j, z)
                cut = dspcore::max (Float4 (0.0f), dspcore::min (most, deepest));
                cut = dspcore::keepWhere (s > Float4 (0.0f), cut);
            }

            if (! (cut == lastCuts).all())
            {
                lastCuts = cut;
                lastGains = dspcore::fastDecibelsToGain (-cut);
            }

            lastGains.store (targets[c] + i);
        }
    }
}

void EqModule::processEqCleanupDelta (juce::AudioBuffer<float>& buffer) noexcept
{
    const auto n = buffer.getNumSamples();

    if (! (active && cleanupMode && cleanupDeltaActive))
    {
        buffer.clear();
        return;
    }

    const auto dryChannels = dryCopy.getNumChannels();
    const auto length = juce::jmin (n, dryCopyLength);

    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
    {
        auto* out = buffer.getWritePointer (ch);

        if (ch >= dryChannels)
        {
            juce::FloatVectorOperations::clear (out, n);
            continue;
        }

        const auto* dry = dryCopy.getReadPointer (ch);

        for (int i = 0; i < length; ++i)
            out[i] = (dry[i] - out[i]) * deltaGain;

        if (length < n)
            juce::FloatVectorOperations::clear (out + length, n - length);
    }
}

//==============================================================================
void EqModule::captureCleanupAutoInput (const juce::AudioBuffer<float>& buffer) noexcept
{
    cleanupCapture.captureBlock (buffer);
}

void EqModule::beginCleanupAutoListen()
{
    cleanupAnalyzer.invalidate();
    cleanupCapture.beginListen();
}

CleanupAutoResult EqModule::runCleanupAutoAnalysis()
{
    if (cleanupCapture.takeCompletedRecording (analysisInput))
        cleanupAnalyzer.analyse (analysisInput, sampleRate, analysisDefaultQ.load (std::memory_order_relaxed));

    return cleanupAnalyzer.getResult();
}

void EqModule::applyCleanupAutoResult (float newMudHz, float newBoxHz, float tuneOctaves) noexcept
{
    const auto mud = juce::jlimit (120.0f, 430.0f, newMudHz);
    const auto box = juce::jlimit (520.0f, 1250.0f, newBoxHz);
    const auto tune = juce::jlimit (-1.0f, 1.0f, tuneOctaves);

    if (useLearnedCentres.load()
        && std::abs (mud - learnedMudHz.load()) <= 0.5f
        && std::abs (box - learnedBoxHz.load()) <= 0.5f
        && std::abs (tune - learnedTune.load()) <= 0.0005f)
        return;

    // Values first, then the flags the audio thread looks at.
    learnedMudHz.store (mud);
    learnedBoxHz.store (box);
    learnedTune.store (tune);
    useLearnedCentres.store (true, std::memory_order_release);
    forceCleanupUpdate.store (true, std::memory_order_release);
}

void EqModule::resetCleanupAuto() noexcept
{
    cleanupCapture.stopListening();
    cleanupAnalyzer.reset();
}
