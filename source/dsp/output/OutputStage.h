#pragma once

#include "dsp/GainModule.h"
#include "dsp/core/Glide.h"
#include "dsp/output/LookaheadLimiter.h"

// The last step of every chunk: output trim, the output level ramp and the
// look-ahead limiter, then removal of non-finite samples and a hard clamp to
// +-1. The engine owns one, sets its values every chunk and copies the
// limiter's gain reduction into the telemetry after process().
class OutputStage
{
public:
    static constexpr double levelGlideSeconds = 0.02;

    OutputStage() = default;

    // Message thread: prepares the trim gain and the limiter at the base rate.
    void prepare (const juce::dsp::ProcessSpec& spec);

    // Audio thread: processes the chunk in place.
    void process (const juce::dsp::AudioBlock<float>& block) noexcept;

    void setOutputOn (bool shouldBeOn) noexcept { outputOn = shouldBeOn; }
    bool isOutputOn() const noexcept { return outputOn; }

    // Output level ("outputLoudness") in dB; a change glides over
    // levelGlideSeconds, per sample (the first setting after a prepare ramps
    // over the block).
    void setOutputLevelDb (float levelDb) noexcept;
    float getOutputLevelFactor() const noexcept { return levelFactor; }

    // The trim gain module and the limiter take their own setters.
    GainModule& getGainModule() noexcept { return outputGain; }
    LookaheadLimiter& getLimiter() noexcept { return limiter; }
    const LookaheadLimiter& getLimiter() const noexcept { return limiter; }

    // Limiter delay while the output stage is on, in samples at the base rate.
    int getLatencySamples() const noexcept;

    // The limiter's gain reduction of the last chunk in dB; 0 with the output off.
    float getReportedReductionDb() const noexcept { return reportedReduction; }

private:
    static void applyRamp (const juce::dsp::AudioBlock<float>& block, float from, float to) noexcept;
    void applyLevelGlide (const juce::dsp::AudioBlock<float>& block) noexcept;

    GainModule outputGain;
    LookaheadLimiter limiter;
    bool outputOn = true;
    float levelFactor = 1.0f;
    float previousLevelFactor = 1.0f;
    float reportedReduction = 0.0f;
    // From a prepare until trim and level first reach their settings, or the
    // level moves after its first setting; their moves then are no reason for
    // the limiter to ease.
    bool settlingFromPrepare = true;
    bool levelSetSincePrepare = false;
    dspcore::LinearGlide levelGlide;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OutputStage)
};
