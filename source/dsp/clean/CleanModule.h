#pragma once

#include "dsp/clean/CleanGate.h"
#include "dsp/clean/DeClicker.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <cstdint>
#include <vector>

struct BreathAnalyzer;
struct ClickAnalyzer;

// The cleanup stage of the voice chain, run on the base-rate block before
// tuning. Its five stages always run in this order: de-click, denoise,
// de-breath, de-room and the look-ahead gate, each only while its switch is on
// for the chunk. Everything the stages remove is collected into one delta
// signal, aligned with the cleaned output; it drives the activity meter and,
// while Clean is auditioned, replaces the output. The module also gathers the
// Clean status values that the engine copies into its telemetry.
class CleanModule
{
public:
    // Chain switches, rewritten before every chunk (see setStageEnables).
    bool on = false;
    bool live = false;
    bool gateOn = false;
    bool deroomOn = false;
    bool denoiseOn = false;
    bool declickOn = false;
    bool debreathOn = false;
    bool auditionDelta = false;

    // What the switches are computed from, once per chunk.
    struct EnableInputs
    {
        bool cleanOn = false;          // "cleanOn" >= 0.5
        bool post = false;             // "mode" is not LIVE
        int auditionSelector = 0;      // 1 = Clean audition
        float gateAmount = 0.0f;
        float deroomAmount = 0.0f;
        float denoiseAmount = 0.0f;
        float clickSensitivity = 0.0f;
        float debreathAmount = 0.0f;
        bool roomReady = false;        // analysis states are ready (3)
        bool noiseReady = false;
        bool breathReady = false;
    };

    // Status values, valid after process(); the engine copies them into its telemetry.
    struct Status
    {
        float gateReductionDb = 0.0f;
        float gateGain = 0.0f;
        float denoiseReductionDb = 0.0f;
        float deroomReductionDb = 0.0f;
        float debreathReductionDb = 0.0f;
        float cleanActivity = 0.0f;
        float clickActivity = 0.0f;
        int32_t clicksInBlock = 0;
        bool debreathMapActive = false;
        int64_t debreathPosition = -1;
        int32_t breathRegionCount = 0;
        int64_t breathFirstRegionStart = -1;
        int64_t breathLastRegionEnd = -1;
        float debreathPeakWeight = 0.0f;
        int32_t breathSelfTest = -1;
    };

    // Stage indices of the delta delay rings: the latency-bearing stages after de-click.
    enum DeltaStage
    {
        denoiseDeltaStage = 0,
        debreathDeltaStage = 1,
        deroomDeltaStage = 2,
        gateDeltaStage = 3
    };

    CleanModule() = default;

    // Sizes every buffer and ring and prepares the stages; returns the delta ring length.
    int prepare (const juce::dsp::ProcessSpec& spec);

    void setStageEnables (const EnableInputs& inputs) noexcept;

    // The raw parameter values of one chunk; each goes to its stage's smoother.
    void setCleanParameters (float gateAmount, float gateAttackMs, float gateReleaseMs, bool gateAuto,
                             float deroomAmount, float deroomTailMs, float deroomPresence,
                             float denoiseAmount, float denoiseSmoothMs, float denoisePresence,
                             float clickSensitivity, float clickWindowMs,
                             float debreathAmount, float debreathSensitivity) noexcept;

    // The host sample position of this chunk, -1 when the host gives none or is
    // stopped. A jump of the denoiser's position resets its noise profile.
    void setTimelinePosition (int64_t position) noexcept;

    // LIVE runs the gate without look-ahead.
    void setLive (bool isLive) noexcept;

    // Cleans the buffer in place; true when it now holds the audition signal
    // (what Clean removed) instead of the cleaned audio.
    bool process (juce::AudioBuffer<float>& buffer);

    // Samples by which the enabled stages delay the signal.
    int getLatencySamples() const noexcept;

    const Status& getStatus() const noexcept { return status; }

    void setClickAnalyzer (const ClickAnalyzer* analyzer) noexcept { deClicker.setClickAnalyzer (analyzer); }

    DeClicker& getDeClicker() noexcept { return deClicker; }
    CleanGate& getGate() noexcept { return gate; }

private:
    struct DeltaDelayRing
    {
        std::array<std::vector<float>, 2> channels;
        std::array<int, 2> writePositions {};
    };

    void delayDeltaForStage (int stage, int latency, int channels, int numSamples) noexcept;
    float smoothActivity (float target, int numSamples) noexcept;
    void updateMeters (const juce::dsp::AudioBlock<float>& block) noexcept;
    float computeActivityTarget (int channels, int numSamples) const noexcept;

    // Slots of the denoise, de-breath and de-room stages. Each runs its stage
    // (or reads or writes its values) once that stage is built in; until then a
    // slot does nothing and reports no latency and no reduction.
    void prepareDenoiser (const juce::dsp::ProcessSpec&) {}       // prepares the denoiser stage
    void prepareDeRoom (const juce::dsp::ProcessSpec&) {}         // prepares the de-room stage
    void prepareDeBreather (const juce::dsp::ProcessSpec&) {}     // prepares the de-breath stage
    void attachDeltaToAnalysisStages (CleanDeltaBuffer*) {}       // sets the delta pointer of denoiser, de-breather and de-room
    void runDenoiser (const juce::dsp::AudioBlock<float>&) {}     // runs the denoiser stage
    void runDeBreather (const juce::dsp::AudioBlock<float>&) {}   // runs the de-breath stage
    void runDeRoom (const juce::dsp::AudioBlock<float>&) {}       // runs the de-room stage
    int denoiserLatency() const noexcept { return 0; }            // the denoiser's latencySamples
    int deBreatherLatency() const noexcept { return 0; }          // the de-breather's latency
    int deRoomLatency() const noexcept { return 0; }              // the de-room latency (2048)
    void setDeBreatherUpstreamLatency (int) noexcept {}           // the de-breather's upstream latency
    void setDeRoomUpstreamLatency (int) noexcept {}               // the de-room stage's upstream latency
    void setDenoiserParameters (float, float, float) noexcept {}  // amount, smoothing ms and presence of the denoiser
    void setDeRoomParameters (float, float, float) noexcept {}    // amount, tail ms and presence of the de-room stage
    void setDeBreatherParameters (float, float) noexcept {}       // amount and sensitivity of the de-breather
    int64_t denoiserPosition() const noexcept { return -1; }      // the denoiser's timelinePosition
    void setDenoiserPosition (int64_t) noexcept {}                // sets the denoiser's timelinePosition
    void resetDenoiserProfile() noexcept {}                       // Denoiser::resetProfileState
    void setDeBreatherPosition (int64_t) noexcept {}              // the de-breather's timeline position
    void setDeRoomPosition (int64_t) noexcept {}                  // the de-room stage's timeline position
    float denoiserReductionDb() const noexcept { return 0.0f; }   // the denoiser's reductionDb
    float deRoomReductionDb() const noexcept { return 0.0f; }     // the de-room stage's reduction
    float deBreatherDepthDb() const noexcept { return 0.0f; }     // the de-breather's depth
    bool deBreatherMapActive() const noexcept { return false; }   // the de-breather's map path active flag
    int64_t deBreatherBlockPosition() const noexcept { return -1; } // the de-breather's block position
    float deBreatherPeakWeight() const noexcept { return 0.0f; }  // the de-breather's peak weight
    const BreathAnalyzer* deBreatherAnalyzer() const noexcept { return nullptr; } // the de-breather's breath analysis

    Status status;
    juce::AudioBuffer<float> dryBuffer;
    juce::AudioBuffer<float> deltaBuffer;
    std::array<DeltaDelayRing, 4> deltaDelayRings;
    double sampleRate = 44100.0;
    float activity = 0.0f;

    DeClicker deClicker;
    CleanGate gate;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CleanModule)
};
