#pragma once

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

    MicPre() = default;

    // Message thread, processing stopped: stores the chain rate, clears all
    // state and reseeds the noise so the noise sequence repeats after a prepare.
    void prepare (double chainRate) noexcept;

    // Audio thread, every chunk: type and voicing stored as given (unknown
    // values act as "TRANSFORMER" and "FULL"), drive and mix clamped to 0..1.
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
        float tubeTrack1 = 0.0f, tubeTrack2 = 0.0f;
        float transformerBias = 0.0f, transformerLowPass = 0.0f;
        float previousSplit = 0.0f;
        float bodyLowPass = 0.0f;
        float splitLowPass = 0.0f;
        float envelope = 0.0f;
        float noise = 0.0f;
        std::uint32_t noiseSeed = 0;
    };

    struct Shaper
    {
        int type = typeTransformer;
        float h = 0.0f, g = 0.0f;
        float kT = 0.0f, kX = 0.0f;
    };

    static float shape (const Shaper& s, ChannelState& state, float input) noexcept;

    int type = typeTube;
    int mode = voicingFull;
    float drive = 0.0f;
    float mix = 1.0f;
    double sampleRate = 44100.0;
    std::array<ChannelState, 2> states {};

    ScopeFifo* fifoBefore = nullptr;
    ScopeFifo* fifoAfter = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MicPre)
};
