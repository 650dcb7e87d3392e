#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include "dsp/AutoGainMatcher.h"
#include "dsp/BlockDelay.h"
#include "dsp/core/AlignmentFade.h"
#include "dsp/core/Glide.h"
#include "effects/GrainPitchShifter.h"
#include "effects/PitchTracker.h"
#include "effects/WorldPitchShifter.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

// The effects section of one path chain: harmony, character, delay and reverb,
// each behind its own 14 ms enable ramp, then blended against the untouched
// block by the 8 ms FX-master ramp that follows "effectOn". Harmony adds
// shifted voices to the latency-aligned lead (POST chain only). Character
// mixes a shifted, driven and body-tilted voice against the dry one (POST
// chain only); for deep downward shifts it crossfades in the vocoder pitch
// shifter, which runs on its own thread. Delay and reverb add their wet return
// to the dry signal. Everything is sized in prepare; process does not
// allocate.
//
// Settings that shape the sound glide to each new value (about 20 ms) instead
// of stepping at the block: gains per sample, filters redesigned every few
// samples while a glide runs. The harmony's and the character's latency
// follows their switches (and the harmony's voice choices), never a knob: at
// mix 0, or while nothing needs shifting, the voice still passes through the
// delay line that aligns it, and the pitch engines rest. Where a knob starts
// or stops the character's engines, its output crossfades from the old
// rendering to the new, both made for the fade (the harmony's voices fade in
// and out by their gains); where a voice choice moves the harmony's lead in
// time, the lead crossfades from the old alignment to the new.
struct EffectsCore
{
    bool on = false;          // "effectOn"
    bool liveChain = false;
    float masterRamp = 0.0f;  // FX-master ramp, 0 dry .. 1 processed ("wetSm")
    double sampleRate = 44100.0;
    double tempoBpm = 120.0;  // host tempo for the synced delay

    float detectedPitchHz = 0.0f;
    float pitchConfidence = 0.0f;
    int key = 0;
    int scale = 0;
    bool keyValid = false;

    struct Harmony
    {
        bool on = false;
        float ramp = 0.0f;
        float mix = 0.5f;
        int voices[3] { 4, 0, 0 };
        float levels[3] { 0.8f, 0.6f, 0.5f };
        bool scaleAware = true;
        float width = 0.6f;
    } harmony;

    struct Character
    {
        bool on = false;
        float ramp = 0.0f;
        float shift = 0.0f, pitch = 0.0f, sub = 0.0f, drive = 0.0f, monster = 0.0f, mix = 1.0f;
        float smoothedMix = 1.0f;
    } character;

    struct Delay
    {
        bool on = false, sync = false;
        int mode = 0, division = 2;
        float timeMs = 300.0f, feedback = 0.35f, tone = 0.5f, saturation = 0.0f, duck = 0.0f, width = 0.0f, mix = 0.3f;
        float ramp = 0.0f;
    } delay;

    struct Reverb
    {
        bool on = false;
        int mode = 1;
        float size = 0.5f, predelayMs = 20.0f, tone = 0.5f, saturation = 0.0f, duck = 0.0f, width = 1.0f, mix = 0.25f;
        float ramp = 0.0f;
    } reverb;

    // Latencies of the pitch engines the section would run.
    int harmonyShifterLatency = 0;
    int vocoderLatency = 0;

    // Starts the vocoder pitch shifter's thread: call only for the path chains.
    void prepare (const juce::dsp::ProcessSpec& spec);
    void process (juce::AudioBuffer<float>& buffer);
    void reset();

    // Semitones a harmony voice choice (1..6) is shifted by under the current
    // settings and pitch context; 0 for "Off" and "Double".
    float harmonyInterval (int voice) const noexcept;

    // True while the character settings need the shifting path (false for
    // sub only). The output is late by the vocoder latency either way.
    bool isCharacterFullPath() const noexcept;

    // True while a harmony voice choice is a shifted voice (1..6), which
    // makes the lead late by the shifters' latency whatever the mix.
    bool hasShiftedHarmonyVoice() const noexcept;

    // How late the harmony's and the character's output comes on this chain
    // (the harmony's lead stays late until its last shifted voice has faded
    // out): the latency their loudness matchers measure the input with.
    int getHarmonyLatency() const noexcept;
    int getCharacterLatency() const noexcept { return liveChain ? 0 : vocoderLatency; }

    // Share of the vocoder in the character's shifted voice (0 grain only .. 1 vocoder only).
    float getCharacterWorldBlend() const noexcept { return characterState.worldBlend; }

    // Real-time playback: the vocoder works on its thread; offline renders: inline.
    void setVocoderBackgroundMode (bool background) noexcept { worldShifter->setBackgroundMode (background); }

    // The delay: time in samples it aims for now (after sync and clamps).
    int getDelayTargetSamples() const noexcept;

    // The framework reverb's room size and damping for the current settings.
    struct TankSettings
    {
        float roomSize, damping, tankWidth;
    };
    TankSettings getTankSettings() const noexcept;

private:
    using StageProcess = void (EffectsCore::*) (juce::AudioBuffer<float>&);
    using StageReset = void (EffectsCore::*)();

    void processStage (juce::AudioBuffer<float>& buffer, bool stageOn, float& ramp, StageProcess run, StageReset clear);
    void settleStagesThatAreOn() noexcept;
    void prepareHarmony (int channels, int maximumBlock);
    bool areHarmonyVoicesSounding() const noexcept;
    void processMatchedHarmony (juce::AudioBuffer<float>& buffer);
    void processHarmony (juce::AudioBuffer<float>& buffer);
    void startHarmonyVoices() noexcept;
    void runHarmonyShifters (const juce::AudioBuffer<float>& buffer) noexcept;
    void alignLead (juce::AudioBuffer<float>& buffer, bool delayed) noexcept;
    void delayLead (juce::AudioBuffer<float>& buffer, bool replace) noexcept;
    void addHarmonyVoices (juce::AudioBuffer<float>& buffer, float norm) noexcept;
    void processDoubleVoices (juce::AudioBuffer<float>& buffer) noexcept;
    void resetHarmony();
    void processCharacterMatched (juce::AudioBuffer<float>& buffer);
    void processCharacter (juce::AudioBuffer<float>& buffer);
    void chooseCharacterRendering (bool shifting) noexcept;
    void followCharacterSettings() noexcept;
    void switchCharacterRendering (bool shifting) noexcept;
    void addCharacterSub (float* const* data, int channels, int length, bool fadingSide, float& mixState);
    void processCharacterFull (juce::AudioBuffer<float>& buffer, int channels, const float* const* lateDry, bool fadingSide,
                               float& mixState, float mixTarget);
    void shiftCharacterVoice (juce::AudioBuffer<float>& buffer, int length);
    void driveCharacterVoice (float* wet, int length) const noexcept;
    void mixCharacterChannel (juce::AudioBuffer<float>& buffer, int ch, const float* lateDry, bool fadingSide, float& mixState,
                              float mixTarget);
    struct SubOctave;
    float characterSubSample (float x, SubOctave& s) const noexcept;
    float characterFormantFactor() const noexcept;
    float characterMixStep() const noexcept;
    void clearCharacterRings() noexcept;
    void clearCharacterState() noexcept;
    void prepareCharacter (int channels, int maximumBlock);
    void resetCharacter();
    void processDelay (juce::AudioBuffer<float>& buffer);
    void resetDelay();
    void processReverb (juce::AudioBuffer<float>& buffer);
    void processReverbStretch (juce::AudioBuffer<float>& buffer, int offset, int count, const Reverb& settings,
                               const Reverb* from, float* angles);
    static TankSettings tankSettingsFor (const Reverb& settings) noexcept;
    void resetReverb();
    void writeDebugLine();

    static void copyForBlend (const juce::AudioBuffer<float>& from, juce::AudioBuffer<float>& to);

    // While a crossfade runs: the other rendering of the block's first
    // channels is made in alignScratch (for the harmony's lead, the block kept
    // on time), then blended with the one the effect made in place, from the
    // old to the new.
    void copyToAlignScratch (const juce::AudioBuffer<float>& buffer, int channels) noexcept;
    void blendAlignments (dspcore::AlignmentFade& fade, juce::AudioBuffer<float>& buffer, int channels,
                          bool inPlaceIsNew) noexcept;
    float smoothingStep (double seconds) const noexcept;

    // A setting that glides: its field in the effect's settings and its glide.
    template <typename Settings>
    struct GlidedField
    {
        float Settings::*field;
        dspcore::LinearGlide& glide;
    };

    // Starts each glide towards its field of settings, or puts it there at
    // once on the first block after a reset (so a render at fixed settings
    // never glides); true while any of them moves.
    template <typename Settings, size_t count>
    static bool followSettings (const Settings& settings, const GlidedField<Settings> (&fields)[count], bool snap) noexcept
    {
        bool gliding = false;
        for (const auto& f : fields)
        {
            if (snap)
                f.glide.snapTo (settings.*f.field);
            else
                f.glide.setTarget (settings.*f.field);
            gliding = gliding || f.glide.isGliding();
        }
        return gliding;
    }

    // settings with each glided field where its glide stands samples on.
    template <typename Settings, size_t count>
    static Settings advanceSettings (Settings settings, const GlidedField<Settings> (&fields)[count], int samples) noexcept
    {
        for (const auto& f : fields)
            settings.*f.field = f.glide.advance (samples);
        return settings;
    }

    // The length of the settings' glides and of the alignment crossfades.
    static constexpr double settingGlideSeconds = 0.02;
    static constexpr double alignmentFadeSeconds = 0.02;

    // Set by prepare: the first block settles the ramps of the effects that are on.
    bool firstBlockSincePrepare = true;

    juce::AudioBuffer<float> stageDry, fxDry, effectScratch;
    // Two channels of the maximum block: the harmony's lead on time while it
    // crossfades between alignments; the character's late dry voice for its
    // shifting path, which becomes the other rendering while it crossfades.
    juce::AudioBuffer<float> alignScratch;

    static constexpr int doubleRingLength = 4096;
    struct DoubleChannel
    {
        std::array<float, doubleRingLength> ring {};
        int write = 0;
        float lowPass = 0.0f, highPass = 0.0f;
    };
    struct HarmonyState
    {
        PitchTracker tracker;
        std::array<GrainPitchShifter, 3> shifters;
        BlockDelay leadDelay;        // the lead, the shifters' latency late
        bool leadDelayed = false;    // the lead's alignment: late by the shifters' latency
        dspcore::AlignmentFade leadFade;
        bool fresh = true;           // nothing has run since the reset
        bool voicesRunning = false;  // the tracker and shifters ran on the last block
        int voiceWarmup = 0;         // samples before restarted shifters give their voices
        dspcore::LinearGlide width;
        std::array<float, 3> voiceGains {};
        float doubleAmount = 0.0f, doublePhase = 0.0f;
        std::array<DoubleChannel, 2> doubles;
    } harmonyState;
    AutoGainMatcher harmonyAutoGain;

    struct DelayChannel
    {
        float tiltLow = 0.0f, loopLowPass = 0.0f, loopHighPass = 0.0f, saturatorState = 0.0f, hissState = 0.0f;
        uint32_t hissSeed = 0;
    };
    struct DelayState
    {
        std::array<juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::Lagrange3rd>, 2> lines;
        int lineCount = 0;
        float smoothedDelay = 0.0f, smoothedMix = 0.0f, lfoPhase1 = 0.0f, lfoPhase2 = 0.0f;
        float duckEnvelope = 0.0f, duckFollowerDb = -42.0f;
        std::array<DelayChannel, 2> channels;
        dspcore::LinearGlide feedback, tone, saturation, duck, width;
        bool fresh = true;
    } delayState;

    // The sub-octave generator of one channel.
    struct SubOctave
    {
        float lowPass = 0.0f, output = 0.0f, previous = 0.0f, phase = 0.0f, increment = 0.0f;
        int counter = 0;
    };
    struct CharacterChannel
    {
        SubOctave sub;
        SubOctave fadingSub;        // the sub of the rendering faded out
        float bodyLowPass = 0.0f;
    };
    struct CharacterState
    {
        PitchTracker tracker;
        GrainPitchShifter shifter;
        BlockDelay grainDelay;        // delays the grain path to the vocoder latency
        BlockDelay dryDelay;          // the dry voice, the vocoder latency late
        float worldBlend = 0.0f;      // share of the vocoder in the wet voice: a step per block, walked per sample
        bool shifting = false;        // the shifting path renders the output (else the late dry voice)
        bool fresh = true;            // nothing has run since the reset
        dspcore::AlignmentFade fade;  // from the other rendering to this one
        float fadingMix = 0.0f;       // the smoothed mix of the rendering faded out
        int wetWarmup = 0;            // samples before a restarted full path lets its wet voice in
        dspcore::LinearGlide sub, drive, body;
        float subLowPassStep = 1.0f;  // one-pole steps of the sub-octave follower at the prepared rate
        float subSmoothingStep = 0.0f;
        std::array<CharacterChannel, 2> channels;
    } characterState;
    AutoGainMatcher characterAutoGain;
    std::unique_ptr<WorldPitchShifter> worldShifter = std::make_unique<WorldPitchShifter>();

    struct ReverbChannel
    {
        std::vector<float> preDelayRing;
        int preDelayWrite = 0;
        std::array<float, 128> modulationRing {};
        int modulationWrite = 0;
        float tiltLow = 0.0f, toneLowPass = 0.0f, toneLowCut = 0.0f, saturatorState = 0.0f, noiseState = 0.0f;
        uint32_t noiseSeed = 0;
    };
    struct ReverbState
    {
        juce::Reverb tank;
        std::array<ReverbChannel, 2> channels;
        float modulationPhase = 0.0f, smoothedMix = 0.0f, duckEnvelope = 0.0f, duckFollowerDb = -42.0f;
        dspcore::LinearGlide size, tone, saturation, duck, width, mix;
        bool fresh = true;
    } reverbState;
};
