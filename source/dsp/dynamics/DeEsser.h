#pragma once

#include "dsp/core/BiquadCascade.h"
#include "dsp/core/BiquadRamp.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <vector>

// The sibilance reducer of a path chain. The voice is split at a crossover
// below the sibilance frequency; a band-pass on the high band, compared with
// the low band's envelope, detects sibilance, and only the band-passed part of
// the high band is cut, through a short look-ahead (none in LIVE). With delta
// on it outputs what it removes instead.
class DeEsser
{
public:
    DeEsser() = default;

    // Message thread, processing stopped.
    void prepare (const juce::dsp::ProcessSpec& spec);

    // Audio thread: processes the block in place.
    void process (const juce::dsp::AudioBlock<float>& block) noexcept;

    // Look-ahead 0 when live, else the prepared look-ahead; clears the delay.
    void setLiveMode (bool live) noexcept;

    // Audio thread, while the stage does not run: the signal at the stage's
    // place in the chain. The stage keeps the latest stretch of its input
    // whether it runs or not, and when it starts again it first runs its
    // crossover, look-ahead, band-passes and envelopes over that stretch, so
    // its output starts from the signal rather than from silence (which the
    // enable ramp would let through as a click).
    void listenWhileIdle (const juce::dsp::AudioBlock<float>& block) noexcept;

    // Targets set every chunk by the block road; clamped here and glided: while
    // frequency, width, amount or sensitivity move, the filters and the gain
    // curve follow in stretches of at most 32 samples (the release, a time,
    // once per block).
    void setAmount (float amount) noexcept { retarget (amountSmoothed, amountSet, juce::jlimit (0.0f, 1.0f, amount)); }
    void setFrequency (float hz) noexcept { retarget (splitSmoothed, splitSet, juce::jlimit (2000.0f, 12000.0f, hz)); }
    void setWidth (float width) noexcept { retarget (widthSmoothed, widthSet, juce::jlimit (0.0f, 1.0f, width)); }
    void setSensitivity (float s) noexcept { retarget (sensitivitySmoothed, sensitivitySet, juce::jlimit (0.0f, 1.0f, s)); }
    void setReleaseMs (float ms) noexcept { releaseSmoothed.setTargetValue (juce::jlimit (20.0f, 250.0f, ms)); }
    void setDelta (bool shouldOutputDelta) noexcept { delta = shouldOutputDelta; }
    bool isDeltaOn() const noexcept { return delta; }

    // Set by the chain each block: enable ramp above 1e-4 or the stage switched on.
    void setActive (bool isActive) noexcept { active = isActive; }
    bool isActive() const noexcept { return active; }

    // Samples of delay this stage adds at the chain rate (0 in LIVE).
    int getLookAheadInUse() const noexcept { return currentLookAhead; }
    int getLookAhead() const noexcept { return lookAhead; }

    // Meter values for the telemetry.
    float getReductionOut() const noexcept { return reductionOut; }
    float getDetectorOut() const noexcept { return detectorOut; }
    float getSplitOut() const noexcept { return splitOut; }

    // Copies every running value from another instance prepared with the same
    // spec, without allocating; lets a chain fork the stage for a crossfade.
    void copyStateFrom (const DeEsser& other) noexcept;

private:
    // Pass one, per channel pair: crossover, look-ahead delay and the two
    // band-passes, into the frames below; for a single pair also pass two.
    template <bool alsoDetect, bool rampCoefficients>
    void splitBands (const juce::dsp::AudioBlock<float>& block, int pair, int n, float& detectorPeak) noexcept;
    // Pass two: envelopes and detector across all channels.
    void detectSibilance (int channels, int n, float& detectorPeak) noexcept;
    // Passes one and two over a block (one loop for a single pair), then the
    // look-ahead ring's position moves on by the block.
    void splitAndDetect (const juce::dsp::AudioBlock<float>& block, int channels, int n, float& detectorPeak) noexcept;
    // The gain each detector value asks for (in targetTrace, dB then gain).
    void decibelsOfReduction (int n) noexcept;
    // The reductions in targetTrace from dB to gains.
    void gainsOfReduction (int n) noexcept;
    // Pass three: the gain follower with its hold.
    void followGain (int n, float& lowestGain) noexcept;
    // Pass four: the delayed bands with the band-passed part cut by the gain.
    void writeOutput (const juce::dsp::AudioBlock<float>& block, int channels, int n) noexcept;
    // Where channel ch's values sit in its pair's frames.
    size_t frameOffset (int ch) const noexcept { return (size_t) ((ch / 2) * maximumBlock * 4 + (ch % 2)); }
    using Section = dspcore::BiquadSection<dspcore::Float4>;
    // The coefficients of the crossover sections (both alike) and the band-passes.
    struct FilterDesign
    {
        Section crossover, band;
    };
    FilterDesign designOf (double crossover, double centre, double q) const noexcept;
    FilterDesign designFor (float split, float width) const noexcept;
    void applyDesign (const FilterDesign& design) noexcept;
    void updateFilters (float split, float width) noexcept;
    // Sets a glided value's target; a change after its first setting since the
    // prepare ends the settling from the prepare.
    void retarget (juce::SmoothedValue<float>& value, bool& setSincePrepare, float target) noexcept;
    // Moves every filter's coefficients from their design to the one for
    // split and width in equal steps over the next length samples.
    void rampFiltersTo (float split, float width, int length) noexcept;
    // Takes the gliding settings for the next stretch of length samples:
    // redesigns the filters when the split or width moved (ramping to the new
    // design over the stretch when rampFilters is set), and sets the curve.
    void takeStretchSettings (int length, bool rampFilters) noexcept;
    // Keeps the block's first channels in the input history ring.
    void rememberInput (const juce::dsp::AudioBlock<float>& block, int channels, int n) noexcept;
    // Runs the split and the detector envelopes from a cleared state over the
    // input history, in blocks of at most the prepared size; no output.
    void primeFromHistory() noexcept;
    void designFilters (double crossover, double centre, double q) noexcept;

    double sampleRate = 44100.0;
    int maximumBlock = 512;
    int numChannels = 2;
    bool active = false;
    bool delta = false;

    // Per channel pair: lanes { high 0, high 1, low 0, low 1 } of the two
    // crossover sections, and { detector 0, detector 1, output 0, output 1 }.
    std::vector<dspcore::BiquadSection<dspcore::Float4>> crossoverA, crossoverB, bandPasses;
    int numPairs = 1;
    // While a stretch ramps the filters: the crossover's and the band-passes'
    // slide to the new design, the same for every pair.
    dspcore::BiquadCoefficientRamp<dspcore::Float4> crossoverRamp, bandRamp;
    bool rampingFilters = false;
    // From a prepare until the smoothers first settle on their first settings
    // (or one of them moves) they move once per block: a fixed setting is the
    // stage starting up, not a move.
    bool settlingFromPrepare = true;
    bool amountSet = false, splitSet = false, widthSet = false, sensitivitySet = false;

    juce::SmoothedValue<float> splitSmoothed, widthSmoothed, sensitivitySmoothed, amountSmoothed, releaseSmoothed;

    // Per channel pair the envelopes { sibilance 0, sibilance 1, low 0, low 1,
    // fast high 0, fast high 1, slow high 0, slow high 1 }.
    std::vector<float> envelopeLanes;
    // Block constants of the envelopes and the gain computer.
    struct BlockTimes
    {
        float sibilanceAttack = 0.0f, sibilanceRelease = 0.0f, lowAttack = 0.0f, lowRelease = 0.0f;
        float fast = 0.0f, slow = 0.0f, gainAttack = 0.0f, gainRelease = 0.0f;
        float floorDb = 0.0f, floorGain = 1.0f, knee = 8.0f, ratio = 2.0f, threshold = 0.5f;
    };
    BlockTimes times;

    float gain = 1.0f;
    float blockReduction = 0.0f;
    float smoothedReduction = 0.0f;
    float smoothedDetector = 0.0f;
    int hold = 0, holdLength = 1;
    int lookAhead = 22;
    int currentLookAhead = 22;
    // Per channel pair a ring of lookAhead + 1 frames { high 0, high 1, low 0, low 1 }.
    std::vector<float> delayRing;
    int ringIndex = 0;
    float lastSplit = -1.0f, lastWidth = -1.0f;

    // Per channel pair and sample, 4-float frames: the crossover output { high,
    // low } (for a single pair its high envelopes instead), the band-pass output
    // { detector, output } and the delayed { high, low }.
    std::vector<float> bandFrames, bandPassFrames, delayedFrames;
    // Per sample of a block: the detector, the gain it asks for, the gain applied
    // (a single pair's split first keeps its largest envelopes in the first two).
    std::vector<float> detectorTrace, targetTrace, gainTrace;

    float reductionOut = 0.0f;
    float detectorOut = 0.0f;
    float splitOut = 6500.0f;

    // The latest input (a ring per channel, look-ahead plus 20 ms long), the
    // next position written, and whether the stage must prime before it runs.
    juce::AudioBuffer<float> inputHistory, primeBlock;
    int historyLength = 1, historyWrite = 0;
    bool primePending = true;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DeEsser)
};
