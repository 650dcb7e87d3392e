#pragma once

#include "dsp/core/Glide.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cstdint>

class ScopeFifo;

// Microphone-preamp colouration with three models ("TUBE", "TRANSFORMER",
// "SOLID STATE"), a three-way voicing, drive and an equal-power dry/wet mix.
// The lower band (below 4.5 kHz) is saturated by the model's shaper on two
// half-sample points, band-limited and DC-blocked; a little low body and the
// untouched top are added back, an envelope compresses gently and a trace of
// level-dependent noise is added. Only the first two channels are coloured.
//
// Drive and mix glide over glideSeconds; while they move the model's settings
// follow per chunk of 32 samples and the dry/wet gains per sample. A drive
// that reaches 0 (the stage then passes the block untouched) fades the stage
// out along the same glide, and one that leaves 0 fades it in.
class MicPre
{
public:
    enum Type
    {
        typeTube = 0,
        typeTransformer = 1,
        typeSolidState = 2
    };

    enum Voicing
    {
        voicingLow = 0,
        voicingFull = 1,
        voicingHigh = 2
    };

    static constexpr std::uint32_t seedLeft = 0x91E10DA5u;
    static constexpr std::uint32_t seedRight = 0xC2B2AE35u;
    static constexpr double glideSeconds = 0.02;

    MicPre() = default;

    // Message thread, processing stopped: stores the chain rate, clears all
    // state and reseeds the noise so the noise sequence repeats after a prepare.
    void prepare (double chainRate) noexcept;

    // Audio thread, every chunk: type and voicing stored as given (unknown
    // values act as "TRANSFORMER" and "FULL"), drive and mix clamped to 0..1
    // and glided to (the first call after a prepare takes them at once).
    void setParameters (int newType, int newMode, float newDrive, float newMix) noexcept;

    // The two scope taps of the stage (signal entering and leaving it); null
    // pointers are allowed and push nothing.
    void setScopeFifos (ScopeFifo* before, ScopeFifo* after) noexcept;
    void pushInputScope (const juce::AudioBuffer<float>& buffer) const noexcept;
    void pushOutputScope (const juce::AudioBuffer<float>& buffer) const noexcept;

    // Audio thread: the model, in place. A drive below 0.001 leaves the block
    // untouched whatever the mix.
    void process (juce::AudioBuffer<float>& buffer) noexcept;

private:
    struct ChannelState
    {
        float dcPreviousInput = 0.0f, dcPreviousOutput = 0.0f;
        float outputLowPass1 = 0.0f, outputLowPass2 = 0.0f;
        float solidTiltLow = 0.0f, solidTiltHigh = 0.0f;
        // Kept in double: the trackers run in double, two steps at a time (see
        // subtractTrackers), and a float state would round differently with
        // every chunk boundary.
        double tubeTrack1 = 0.0, tubeTrack2 = 0.0;
        float transformerBias = 0.0f, transformerLowPass = 0.0f;
        float previousSplit = 0.0f;
        float bodyLowPass = 0.0f;
        float splitLowPass = 0.0f;
        float envelope = 0.0f;
        float noise = 0.0f;
        std::uint32_t noiseSeed = 0;
    };

    // The model's shaper, with everything that depends only on the drive and
    // voicing worked out once per block.
    struct Shaper
    {
        float kT = 0.0f, kX = 0.0f;
        float tubeBias = 0.0f, tubeBiasReturn = 0.0f, tubeDrive = 1.0f, tubeGain = 1.0f, tubeOutputDrive = 1.0f,
              tubeLevel = 1.0f;
        float solidEven = 0.0f, solidH = 0.0f, solidDrive = 1.0f, solidCeiling = 1.0f, solidOutputDrive = 1.0f,
              solidLevel = 1.0f;
        float transformerOffset = 0.0f, transformerBiasAmount = 0.0f, transformerDrive = 1.0f,
              transformerWarmth = 0.0f, transformerSecondDrive = 1.0f, transformerOutputDrive = 1.0f,
              transformerLevel = 1.0f;
    };

    using Pair = std::array<float, 2>;
    using States = std::array<ChannelState, 2>;

    static Shaper makeShaper (float h, float g, double rate) noexcept;

    // Samples per chunk of the shaper's stages, which is also the stretch over
    // which the settings hold while drive or mix glide.
    static constexpr int chunkSize = dspcore::maxGlideSubBlock;

    // The shaper's input and output for a chunk: per channel, the half-sample
    // point and the sample itself, in turn, as the shaper sees them.
    using ShaperLane = std::array<float, 2 * chunkSize>;

    // The model's shaper on a chunk of both channels, in stages: each tanh
    // runs over the whole chunk, so the work of many samples overlaps.
    template <int model>
    static void shapeChunk (const Shaper& s, States& states, std::array<ShaperLane, 2>& values, int count) noexcept;

    // Everything the sample loop needs, fixed for one block.
    struct BlockSettings
    {
        Shaper shaper;
        int voicing = voicingFull;
        float outputStep = 0.0f, bodyStep = 0.0f, splitStep = 0.0f, envelopeStep = 0.0f, tiltLowStep = 0.0f,
              tiltHighStep = 0.0f;
        float body = 0.0f, top = 0.0f, depth = 0.0f, level = 1.0f, noiseScale = 0.0f, wet = 1.0f, dry = 0.0f;
    };

    // The solid-state shaper's stages after its tanh, in place.
    static void solidCeilingStages (const Shaper& s, float* values, int count) noexcept;

    // Both channels of a chunk interleaved, sample by sample.
    using ChannelPairs = std::array<float, 2 * chunkSize>;

    // The per-sample filters, compressor and noise after the shaper, both
    // channels side by side: the wet output of a chunk from its shaped lower
    // band and its untouched top.
    template <int model>
    static void colourChunk (const BlockSettings& b, States& states, const ChannelPairs& shaped, const ChannelPairs& top,
                             ChannelPairs& wetOut, int count) noexcept;

    // The model over the block in chunks; while gliding, drive, mix and the
    // stage's presence move along their glides (b then holds the settings
    // where they start).
    template <int model, bool gliding>
    void processModel (juce::AudioBuffer<float>& buffer, int channels, BlockSettings b) noexcept;
    template <bool gliding>
    void processModelOfType (juce::AudioBuffer<float>& buffer, int channels, int modelType, const BlockSettings& b) noexcept;

    // Everything the sample loop needs for a drive and mix.
    BlockSettings settingsFor (int modelType, int voicing, float d, float m) const noexcept;

    int type = typeTube;
    int mode = voicingFull;
    float drive = 0.0f;
    float mix = 1.0f;
    // Drive and mix as they glide to the values set, and how present the
    // stage is (1 while the drive is above the threshold, 0 below).
    dspcore::LinearGlide driveGlide, mixGlide, presence;
    bool parametersSet = false;
    double sampleRate = 44100.0;
    std::array<ChannelState, 2> states {};

    ScopeFifo* fifoBefore = nullptr;
    ScopeFifo* fifoAfter = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MicPre)
};
