#pragma once

#include "dsp/core/AlignmentFade.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <cstdint>
#include <limits>
#include <vector>

// Feed-forward brick-wall limiter for the output stage.
//
// The level detector takes the largest of the newest sample and three
// interpolated points between the two samples before it (4-point Lagrange), so
// peaks between samples count too. A 3 dB soft knee around the (smoothed)
// ceiling gives the target gain; the gain attacks in 0.2 ms, holds 2 ms and
// releases at half the release time, slowing to three times the release time
// once the limiting has lasted 20 ms. The signal runs through a delay of the
// look-ahead, and the gain applied to each delayed sample is the minimum over
// every gain computed while that sample was inside the delay, including the
// instantaneous target of the sample itself: the gain is already down when a
// peak leaves the delay, so gain reduction (not the final clamp) holds the
// ceiling. Every output sample is still clamped to the ceiling as a last guard.
//
// A change of look-ahead moves the output in time. The delay line holds both
// alignments, so the output crossfades from the old one to the new over
// alignmentFadeSeconds; a change that comes while a fade runs is taken when
// it has ended. While the ceiling ramps, each sample is clamped to the ceiling
// its gain was worked out for, which the delay carries along with it, and the
// gain is eased (see easeRing), as it is while the level feeding
// the limiter glides.
class LookaheadLimiter
{
public:
    static constexpr double maximumLookaheadSeconds = 0.005;
    static constexpr float minimumGain = 0.0625f;       // -24 dB: below that only the clamp limits
    static constexpr float minimumReportedDb = -48.0f;  // floor of the gain-reduction read-out
    static constexpr double alignmentFadeSeconds = 0.015;

    LookaheadLimiter();

    // Message thread: sizes the delay and window for the rate and channel count
    // and returns every running value to its start.
    void prepare (const juce::dsp::ProcessSpec& spec);

    // Audio thread: limits the first min(block, prepared) channels in place.
    void process (const juce::dsp::AudioBlock<float>& block) noexcept;

    // Setters, called by the block road every chunk.
    void setOn (bool shouldBeOn) noexcept;
    void setLive (bool isLiveMode) noexcept { live = isLiveMode; }
    void setCeilingDb (float ceilingDb) noexcept;       // clamped to -12..0, ramped over 15 ms
    void setReleaseMs (float releaseMs) noexcept;       // clamped to 20..500
    void setLookaheadMs (float lookaheadMs) noexcept;   // clamped to 0..5
    // Called before a block whose level the stage before has moved (a gain
    // glide): the limiter then eases its gain as while its ceiling moves.
    void noteLevelMoving() noexcept { levelMoving = true; }

    bool isOn() const noexcept { return on; }
    bool isLive() const noexcept { return live; }
    float getLookaheadMs() const noexcept { return lookaheadMs; }
    double getSampleRate() const noexcept { return sampleRate; }
    int getMaximumLookaheadSamples() const noexcept { return maximumLookahead; }

    // The delay the next block will apply, in samples: 0 when off or in LIVE,
    // else the look-ahead time rounded to the nearest sample. (While a change
    // of look-ahead crossfades, the output moves from the old delay to it.)
    int getLatencySamples() const noexcept;

    // Lowest window gain of the last block in dB (-48..0); 0 while off.
    float getReportedReductionDb() const noexcept { return reportedReduction; }

private:
    struct WindowEntry
    {
        uint32_t time = 0;
        float gain = 1.0f;
    };

    // Peaks below belowKnee are surely under the knee, peaks above aboveKnee
    // surely over it. The default bounds send every peak through targetGainFor
    // (used while the ceiling ramps).
    struct KneeBounds
    {
        float belowKnee = 0.0f;
        float aboveKnee = std::numeric_limits<float>::infinity();
    };

    static KneeBounds kneeBoundsFor (float ceilingDb) noexcept;
    int computeLookaheadSamples() const noexcept;
    void clearRunningState() noexcept;
    float targetGainFor (float peak, float ceilingDb, float ceilingLevel) const noexcept;
    forcedinline float pushWindow (float gain, int lookahead) noexcept;
    // Sanitises a stretch of every channel into recentInputs and writes the
    // true-peak estimate over the channels for each sample.
    void takeInputs (const juce::dsp::AudioBlock<float>& block, int numChannels, int offset, int length, float* peaks) noexcept;
    // The true-peak estimate over the channels of each sample of the stretch in recentInputs.
    void findPeaks (int numChannels, int length, float* peaks) const noexcept;
    // Passes a stretch through the delay, scaled by its window gains and clamped
    // to its ceiling levels (those of the samples leaving the delay while
    // delayedCeilings is set); during a look-ahead change the old alignment is
    // faded into the new.
    void delayAndApply (const juce::dsp::AudioBlock<float>& block, int numChannels, int offset, int length,
                        const float* windowGains, const float* ceilingLevels, bool delayedCeilings) noexcept;
    // One channel's stretch as it leaves a delay of delaySamples, gained and clamped, into output.
    void readAligned (const float* ring, const float* inputs, int delaySamples, int length, const float* windowGains,
                      const float* ceilings, const float* ceilingHistory, float* output) const noexcept;
    // Starts a crossfade to the wanted look-ahead when it differs from the one in use and no fade runs.
    void followLookahead (int wanted) noexcept;
    // Whether the stretch must clamp each sample to its own delayed ceiling:
    // while the ceiling ramps and until the last ramped sample has left the delay.
    bool beginCeilingTracking() noexcept;
    void endCeilingTracking (bool tracked, bool rampedAtStart, int length) noexcept;
    // Starts (or keeps) easing the window gain over windowSpan + 1 samples.
    void beginEasing (int windowSpan) noexcept;
    // The gain to apply for a window gain while easing; ends the easing where it may.
    float easedGain (float windowGain) noexcept;

    double sampleRate = 44100.0;
    int channels = 2;
    bool on = true;
    bool live = false;
    bool needsClear = false;
    int maximumLookahead = 0;
    int lookahead = 0;          // the alignment in use
    int previousLookahead = 0;  // the alignment faded out while the fade runs
    bool lookaheadSettled = false; // false until the first block takes the look-ahead without a fade
    dspcore::AlignmentFade alignmentFade;
    juce::AudioBuffer<float> oldAlignment; // a stretch of the old alignment per channel
    std::vector<float*> freshPointers;      // the output's channels at the stretch, for the fade
    float releaseMs = 100.0f;
    float lookaheadMs = 2.0f;

    juce::AudioBuffer<float> delayLines;
    int writeIndex = 0;
    int ringLength = 1;
    uint32_t sampleCounter = 0; // wraps; only differences of times are compared

    std::vector<WindowEntry> window;
    int windowHead = 0;
    int windowLength = 0;

    // Samples per stretch of the block taken at a time.
    static constexpr int stretch = 256;
    // The true-peak estimate reads the three inputs before each one.
    static constexpr int historyLength = 3;
    // Per channel: the three sanitised inputs before the current stretch,
    // then the stretch's own.
    juce::AudioBuffer<float> recentInputs;

    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> ceiling;
    // The ceiling level of each sample in the delay, kept while the ceiling
    // ramps (and until the ramped samples have left), at the delay's positions.
    std::vector<float> ceilingRing;
    bool ceilingTracked = false;
    int ceilingTrail = 0;
    // The ramp from the prepared ceiling to the first one set is plain (no
    // easing or per-sample clamp): a fixed ceiling is the stage starting up,
    // not a move; a later change of ceiling ends it.
    bool ceilingSettling = true;
    bool ceilingSetSincePrepare = false;
    bool ceilingMoving() const noexcept { return ceiling.isSmoothing() && ! ceilingSettling; }

    // Easing: while the ceiling ramps or the level feeding the limiter glides,
    // and for a while after, the gain applied is the window gain's average
    // over the last look-ahead + 1 samples. Every one of those window gains
    // covers the sample leaving the delay, so the average has come down to
    // that sample's gain by the time it leaves, and the steps a moving level
    // makes at each new peak are spread over the look-ahead. The easing then
    // crossfades back to the window gain, or ends at once where nothing in the
    // delay is limited.
    std::vector<float> easeRing;
    double easeSum = 0.0;
    int easeLength = 1, easeIndex = 0;
    int easeHoldSamples = 0, easeHoldRemaining = 0, easeBackLength = 1, easeBackPosition = 0;
    bool easing = false;
    bool levelMoving = false; // for the next block only
    float gain = 1.0f;
    int hold = 0;
    int limitingTime = 0;
    float blockMinimum = 0.0f;
    float reportedReduction = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LookaheadLimiter)
};
