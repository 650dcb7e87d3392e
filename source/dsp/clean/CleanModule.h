#pragma once

#include "dsp/clean/CleanGate.h"
#include "dsp/clean/DeClicker.h"
#include "dsp/clean/DeBreather.h"
#include "dsp/clean/DeRoom.h"
#include "dsp/clean/Denoiser.h"
#include "dsp/BlockDelay.h"
#include "dsp/core/AlignmentFade.h"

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
//
// Clean's delay depends only on its switch and the mode, never on an amount or
// an analysis: in POST with Clean on, every stage POST can run delays the
// signal by its latency, a stage that does not act passing its input through
// a delay line of that length, so a host never has to move the track when a
// knob leaves 0 or an analysis finishes. In LIVE, and while Clean is off, it
// adds no delay.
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
        int auditionSelector = 0;      // an auditionDelta value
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

    // Sizes every buffer and delay line and prepares the stages.
    void prepare (const juce::dsp::ProcessSpec& spec);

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

    // LIVE runs the gate on time, without look-ahead; POST runs the delayed
    // stages. process crossfades from one to the other when the mode changes.
    void setLive (bool isLive) noexcept { live = isLive; }

    // Cleans the buffer in place; true when it now holds the audition signal
    // (what Clean removed) instead of the cleaned audio.
    //
    // In POST with Clean on, a stage that is out passes its input through a
    // delay line of its latency (the delta of the stages before it too) and
    // keeps its own delay line fed; switched in, it resumes over that line and
    // its output is faded in over alignmentFadeSeconds from its delayed input,
    // the delta with it. Switched out, it runs on for the same fade, its
    // delayed input faded in over its output. Neither moves the output in time.
    //
    // Clean switched on in POST, or POST chosen with Clean on, starts every
    // stage empty: the on-time signal fades out over alignmentFadeSeconds while
    // the signal entering the stages fades in, and it leaves them their latency
    // later, so nothing is replayed from before. Clean switched off, or LIVE
    // chosen, lets the stages run on for the same fade while the on-time
    // signal fades in over their output. Stage switches wait for that fade.
    bool process (juce::AudioBuffer<float>& buffer);

    // The crossfade from one alignment to the other when a stage or Clean switches.
    static constexpr double alignmentFadeSeconds = 0.010;

    // Samples by which Clean delays the signal: in POST with Clean on the sum
    // of every stage's latency, whether the stage acts or not; else 0.
    int getLatencySamples() const noexcept;

    const Status& getStatus() const noexcept { return status; }

    void setClickAnalyzer (const ClickAnalyzer* analyzer) noexcept { deClicker.setClickAnalyzer (analyzer); }
    void setBreathAnalyzer (const BreathAnalyzer* analyzer) noexcept { deBreather.setBreathAnalyzer (analyzer); }
    void setRoomAnalyzer (const RoomAnalyzer* analyzer) noexcept { deRoom.setRoomAnalyzer (analyzer); }
    void setNoiseAnalyzer (const NoiseAnalyzer* analyzer) noexcept { denoiser.setNoiseAnalyzer (analyzer); }

    DeClicker& getDeClicker() noexcept { return deClicker; }
    CleanGate& getGate() noexcept { return gate; }

private:
    // The stages in their order.
    enum Stage
    {
        declickStage,
        denoiseStage,
        debreathStage,
        deroomStage,
        gateStage,
        numStages
    };

    // How one stage stands in the signal path.
    struct StageSwitch
    {
        bool engaged = false;  // its alignment is what leaves it, or will be once the fade ends
        bool fadingIn = false; // the running fade brings the stage in (else takes it out)
        bool lineKept = false; // its delay line took the last chunk's input (the stage ran or was fed)
        dspcore::AlignmentFade fade;

        bool runs() const noexcept { return engaged || fade.isActive(); }
    };

    bool isEnabled (Stage stage) const noexcept;
    // The samples by which the stage delays the signal in the path it runs in now.
    int stageLatency (Stage stage) const noexcept;
    // Starts the crossfade between the on-time and the delayed path when Clean
    // or the mode switches; the first chunk after prepare takes its path at once.
    void followAlignment() noexcept;
    // The delayed path starts with every stage and line empty, the stages
    // switched as their amounts and analyses ask, and the gate looking ahead.
    void startDelayedPath() noexcept;
    // The delayed path has faded out: every stage is out, the gate on time.
    void endDelayedPath() noexcept;
    void setGateOnTime() noexcept;
    void runStages (juce::AudioBuffer<float>& buffer, const juce::dsp::AudioBlock<float>& block, bool collect, bool delayedPath);
    // Calls call (the stage's record).
    template <typename Call>
    void withStage (Stage stage, Call&& call);
    // Moves each stage's switch on by a chunk: starts the fade of a stage that
    // switches, resumes or resets a stage that comes in, and resets a stage
    // whose line starts to be fed after it was left stale.
    void switchStages() noexcept;
    void resetStage (Stage stage) noexcept;
    void resumeStage (Stage stage) noexcept;
    void feedStage (Stage stage, const juce::dsp::AudioBlock<float>& block) noexcept;
    // The delta ring that carries the earlier stages' delta across a stage's latency; -1 for none.
    static int deltaStageOf (Stage stage) noexcept;
    // One stage over the block: run, faded in or out, or passed through its
    // delay (fed) while it is out.
    template <typename Run>
    void runSwitchedStage (Stage stage, juce::AudioBuffer<float>& buffer, const juce::dsp::AudioBlock<float>& block,
                           bool collect, bool delayedPath, Run&& run);
    // The stage's input as it leaves the stage's delay, and the delta up to it, for a fade.
    void keepStageInput (Stage stage, const juce::AudioBuffer<float>& buffer, bool collect, bool delayedPath) noexcept;
    // Blends the buffer and the delta with another side of each, with the
    // same weights: written into them, whichever side the fade brings in.
    void blendWithDelta (dspcore::AlignmentFade& fade, juce::AudioBuffer<float>& buffer, juce::AudioBuffer<float>& otherAudio,
                         juce::AudioBuffer<float>& otherDelta, bool collect, bool intoIsNew) noexcept;
    // While Clean changes path: the on-time side and its delta, kept for the blend.
    void keepOnTimeSide (const juce::AudioBuffer<float>& buffer, bool collect) noexcept;
    void clearDeltaRing (int stage) noexcept;
    void keepDeltaRing (int stage) noexcept;
    void delayDeltaForStage (int stage, int latency, int channels, int numSamples) noexcept;
    float smoothActivity (float target, int numSamples) noexcept;
    void updateMeters (const juce::dsp::AudioBlock<float>& block) noexcept;
    float computeActivityTarget (int channels, int numSamples) const noexcept;

    // The denoise, de-breath and de-room stages.
    void prepareDenoiser (const juce::dsp::ProcessSpec& spec) { denoiser.prepare (spec); }
    void prepareDeRoom (const juce::dsp::ProcessSpec& spec) { deRoom.prepare (spec); }
    void prepareDeBreather (const juce::dsp::ProcessSpec& spec) { deBreather.prepare (spec); }
    void attachDeltaToAnalysisStages (CleanDeltaBuffer* buffer)
    {
        denoiser.delta = buffer;
        deBreather.delta = buffer;
        deRoom.delta = buffer;
    }
    void runDenoiser (const juce::dsp::AudioBlock<float>& block) { denoiser.process (block); }
    void runDeBreather (const juce::dsp::AudioBlock<float>& block) { deBreather.process (block); }
    void runDeRoom (const juce::dsp::AudioBlock<float>& block) { deRoom.process (block); }
    int denoiserLatency() const noexcept { return denoiser.getLatencySamples(); }
    int deBreatherLatency() const noexcept { return deBreather.getLatencySamples(); }
    int deRoomLatency() const noexcept { return deRoom.getLatencySamples(); }
    void setDeBreatherUpstreamLatency (int samples) noexcept { deBreather.setUpstreamLatency (samples); }
    void setDeRoomUpstreamLatency (int samples) noexcept { deRoom.setUpstreamLatency (samples); }
    void setDenoiserParameters (float amount, float smoothingMs, float presence) noexcept
    {
        denoiser.setAmount (amount);
        denoiser.setSmoothingMs (smoothingMs);
        denoiser.setPresence (presence);
    }
    void setDeRoomParameters (float amount, float tailMs, float presence) noexcept
    {
        deRoom.setAmount (amount);
        deRoom.setTailMs (tailMs);
        deRoom.setPresence (presence);
    }
    void setDeBreatherParameters (float amount, float sensitivity) noexcept
    {
        deBreather.setAmount (amount);
        deBreather.setSensitivity (sensitivity);
    }
    int64_t denoiserPosition() const noexcept { return denoiser.getTimelinePosition(); }
    void setDenoiserPosition (int64_t position) noexcept { denoiser.setTimelinePosition (position); }
    void resetDenoiserProfile() noexcept { denoiser.resetProfileState(); }
    void setDeBreatherPosition (int64_t position) noexcept { deBreather.setTimelinePosition (position); }
    void setDeRoomPosition (int64_t position) noexcept { deRoom.setTimelinePosition (position); }
    float denoiserReductionDb() const noexcept { return denoiser.getReductionDb(); }
    float deRoomReductionDb() const noexcept { return deRoom.getReductionDb(); }
    float deBreatherDepthDb() const noexcept { return deBreather.getDepthDb(); }
    bool deBreatherMapActive() const noexcept { return deBreather.isMapPathActive(); }
    int64_t deBreatherBlockPosition() const noexcept { return deBreather.getBlockPosition(); }
    float deBreatherPeakWeight() const noexcept { return deBreather.getPeakWeight(); }
    const BreathAnalyzer* deBreatherAnalyzer() const noexcept { return deBreather.getBreathAnalyzer(); }

    Status status;
    juce::AudioBuffer<float> dryBuffer;
    juce::AudioBuffer<float> deltaBuffer;
    std::array<BlockDelay, 4> deltaDelays;
    std::array<bool, 4> deltaRingKept {}; // each ring took the delta of every chunk since it was cleared

    // The stages' switches, and which of them could come in by their amount or
    // their analysis (Clean on, and the mode they need).
    std::array<StageSwitch, numStages> stageSwitches;
    std::array<bool, numStages> armed {};

    // Each stage's input delayed by its latency: what leaves a stage that does
    // not act, and its delayed input while it fades in or out.
    std::array<BlockDelay, numStages> stageDelays;

    // Which path leaves Clean: the delayed one (POST, Clean on) or the input on
    // time; the fade between them, and the on-time side kept for it.
    bool delayedAlignment = false;
    bool alignmentChosen = false; // a chunk has run since prepare
    dspcore::AlignmentFade alignmentFade;
    float onTimeGain = 1.0f;      // the on-time side's gain: LIVE's gate, held over a fade out of it
    juce::AudioBuffer<float> onTimeSide, onTimeDelta;

    // A fading stage's delayed input and the delta up to it (the old side when
    // it comes in, the new one when it goes out), and the channel pointers of a blend.
    juce::AudioBuffer<float> stageInput, deltaInput;
    std::vector<float*> stageSides;
    std::vector<const float*> inputSides;
    double sampleRate = 44100.0;
    float activity = 0.0f;

    DeClicker deClicker;
    Denoiser denoiser;
    DeRoom deRoom;
    CleanGate gate;
    DeBreather deBreather;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CleanModule)
};
