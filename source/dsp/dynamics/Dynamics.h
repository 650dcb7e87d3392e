#pragma once

#include "dsp/core/BiquadCascade.h"
#include "dsp/core/Glide.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <vector>

// Static compressor curve with a quadratic soft knee. All values in dB; the
// result is the gain change (0 or negative) for a detector level.
float dynamicsGainCurve (float level, float threshold, float ratio, float knee) noexcept;

// The two-stage compressor of a path chain: a fast peak stage and a slow level
// stage run per sample in a chosen order, each with threshold, ratio, soft
// knee, attack, program-dependent release and a reduction-dependent soft
// saturation, followed by a parallel dry/wet mix. It also produces the meter
// values the editor shows. Make-up gain is a separate step (DynamicsMakeup).
//
// While thresholds, ratios, pushes or amounts glide, the values the stages
// derive from them (knees and drives included) follow in stretches of at most
// 32 samples, and the mix moves per sample. A stage whose amount reaches 0
// fades out along presenceSeconds before it stops, and one that starts fades in.
class Dynamics
{
public:
    enum Style
    {
        styleLow = 0,
        styleStudio = 1,
        styleHot = 2
    };

    static constexpr double amountGlideSeconds = 0.05; // as the pushes and thresholds the amounts set
    static constexpr double presenceSeconds = 0.02;

    Dynamics() = default;

    // Message thread, processing stopped: sizes everything for the chain's spec.
    void prepare (const juce::dsp::ProcessSpec& spec);

    // Audio thread, every chunk. Argument order follows the block road's call;
    // values are clamped here and the continuous ones smoothed (the amounts
    // and the stages' presence are taken at once on the first call after a
    // prepare).
    void setParameters (int style, bool peakOn, bool levelOn, float peakAmount, float levelAmount, float mix,
                        float peakRatio, float levelRatio, float peakAttackMs, float peakReleaseMs,
                        float levelAttackMs, float levelReleaseMs, bool peakFirst) noexcept;

    // Audio thread: processes the block in place (at most the prepared channels).
    void process (const juce::dsp::AudioBlock<float>& block) noexcept;

    // Peak ratio choices: below 6 -> 4, below 10 -> 8, below 16 -> 12, else 20.
    static float snapPeakRatio (float ratio) noexcept;
    static float clampLevelRatio (float ratio) noexcept { return juce::jlimit (2.0f, 5.0f, ratio); }

    // Meter values for the editor (dB): peak, level and total reduction in
    // -30..0, input level in -100..0, average total reduction in -30..0.
    float getPeakReductionOut() const noexcept { return peakReductionOut; }
    float getLevelReductionOut() const noexcept { return levelReductionOut; }
    float getInputLevelOut() const noexcept { return inputLevelOut; }
    float getTotalReductionOut() const noexcept { return totalReductionOut; }
    float getAverageReductionOut() const noexcept { return averageReductionOut; }

    // Current gain reductions of the two stages (dB, 0 or below).
    float getPeakReduction() const noexcept { return peakReduction; }
    float getLevelReduction() const noexcept { return levelReduction; }

    // Copies every running value (detectors, reductions, smoothers, meters)
    // from another prepared instance of the same spec, without allocating.
    // Lets a chain fork the stage, e.g. for a placement crossfade.
    void copyStateFrom (const Dynamics& other) noexcept;

private:
    void updateStyleTargets() noexcept;
    // channelCount is 1 or 2, or 0 for any count up to maximumChannels; n is at most chunkLength.
    template <int channelCount>
    void processChunk (float* const* channels, int count, int n, float& inputPeak, double& reductionSum) noexcept;
    template <int channelCount>
    void runPeakStage (float* const* channels, int count, int n) noexcept;
    template <int channelCount>
    void runLevelStage (float* const* channels, int count, int n) noexcept;
    template <int channelCount>
    void detectAndFollowPeaks (const float* const* channels, int count, int n) noexcept;
    void applyPeakGain (float* const* channels, int count, int n) noexcept;
    template <int channelCount>
    void detectAndFollowLevels (const float* const* channels, int count, int n) noexcept;
    void applyLevelGain (float* const* channels, int count, int n) noexcept;
    void applyLevelGainWhileShapingFades (float* const* channels, int count, int n) noexcept;
    void writeMeterOutputs() noexcept;
    // Takes the gliding values for the next stretch of length samples and
    // works out what the stages derive from them.
    void takeStretchValues (int length) noexcept;
    // What makes the block run in stretches: any glide, or while settling
    // from a prepare only the amounts and presences.
    bool stretchesNeeded() const noexcept;
    // A stage fading in or out: its input is kept, then its output is blended
    // with it along the stage's presence, per sample.
    void keepStageInput (const float* const* channels, int count, int n) noexcept;
    void blendWithStageInput (dspcore::LinearGlide& presence, float* const* channels, int count, int n) noexcept;
    bool anythingGliding() const noexcept;

    struct BlockCoefficients
    {
        float peakThreshold = 0.0f, peakRatio = 8.0f, levelThreshold = 0.0f, levelRatio = 3.0f;
        float peakPush = 0.0f, levelPush = 0.0f;
        float peakPushDriveGain = 1.0f; // 10^(0.11 peakPush / 20), constant over the block
        float peakAttack = 0.0f, peakReleaseFast = 0.0f, peakReleaseSlow = 0.0f;
        float levelAttack = 0.0f, levelRelease = 0.0f, levelReleaseFast = 0.0f, levelReleaseSlow = 0.0f;
        float decay = 0.0f, levelMeanSquare = 0.0f, sustainStep = 0.0f;
        float peakKnee = 0.0f, levelKnee = 0.0f, peakDrive = 0.0f, levelDrive = 0.0f;
        bool peakActive = false, levelActive = false;
        float lowestPeak = 0.0f, lowestLevel = 0.0f;
    };

    static constexpr double peakEmphasisHz = 4200.0;
    static constexpr double level90Hz = 90.0;
    static constexpr double sideChainHighPassHz = 95.0;

    static constexpr int maximumChannels = 32;
    static constexpr int chunkLength = 256; // samples per pass over the scratch arrays below

    double sampleRate = 44100.0;
    int numChannels = 1;
    int maximumBlock = 512;

    bool peakOn = true, levelOn = true, peakFirst = true;
    float peakAmount = 0.0f, levelAmount = 0.0f;
    float peakRatio = 8.0f, levelRatio = 3.0f;
    int style = styleStudio;

    // The side-chain high-pass of each channel. A stereo or mono detector runs
    // channels 0 and 1 side by side as lanes of one section.
    dspcore::BiquadCoefficients sideChainDesign;
    std::vector<dspcore::BiquadSection<float>> sideChainHighPass;
    std::vector<float> peakEmphasisStates, levelLowPassStates, level90States, levelMeanSquares;
    float peakEmphasisCoefficient = 0.0f, level4200Coefficient = 0.0f, level90Coefficient = 0.0f;

    float peakReduction = 0.0f, levelReduction = 0.0f;
    int peakHold = 0, peakHoldLength = 1;
    float lastPeakTarget = 0.0f;
    float levelSustain = 0.0f;

    juce::AudioBuffer<float> dryBuffer;

    // The amounts as the knees and drives see them, and how present each
    // stage is (1 running, 0 stopped).
    dspcore::LinearGlide peakAmountGlide, levelAmountGlide, peakPresence, levelPresence;
    bool amountsSet = false;
    // 1 while the level stage's drive shapes the gained signal (drive above
    // 0.001), 0 while it does not; a gliding amount that crosses that line
    // crossfades between the two forms instead of switching.
    dspcore::LinearGlide levelShaping;
    bool levelShapingSet = false;
    // From a prepare until the smoothers first settle on the first settings
    // (or a setting moves), they move from their prepared values once per
    // block, as they always have, so a fixed setting sounds the same from its
    // first block.
    bool settlingFromPrepare = true;
    // A fading stage's input, per channel, for a stretch of at most 32 samples.
    std::array<float, maximumChannels * dspcore::maxGlideSubBlock> stageInput {};
    // The mix of each sample of a block while it glides.
    std::vector<float> mixTrace;

    juce::SmoothedValue<float> peakThresholdSmoothed, peakRatioSmoothed, peakAttackSmoothed, peakReleaseSmoothed,
        levelThresholdSmoothed, levelRatioSmoothed, levelAttackSmoothed, levelReleaseSmoothed, mixSmoothed,
        peakPushSmoothed, levelPushSmoothed;

    float peakMeter = 0.0f, levelMeter = 0.0f, averageMeter = 0.0f, inputLevel = -100.0f;
    float peakReductionOut = 0.0f, levelReductionOut = 0.0f, inputLevelOut = -100.0f, totalReductionOut = 0.0f,
          averageReductionOut = 0.0f;

    BlockCoefficients k;

    // Per-sample scratch of a chunk: a stage's detector level (dB; the peak
    // stage's with its push, the level stage's turned into its target) and the
    // two stages' reductions (dB) after each sample.
    std::array<float, chunkLength> detectorDb {}, peakTrace {}, levelTrace {};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Dynamics)
};
