#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>

// Tape machine model at 7.5, 15 and 30 ips: input drive, a hysteresis-flavoured
// tanh saturation with record bias, head bump, high-frequency loss, tilt tone,
// a low-frequency reference that keeps the lows near the input, and wow and
// flutter. The modulation adds the difference between a moving and a fixed read
// of one delay line, so the dry path has no delay and the stage no latency.
// It fades itself in and out over about 5 ms. Only the first two channels are
// processed.
class TapeStage
{
public:
    enum Speed
    {
        speed7_5 = 0,
        speed15 = 1,
        speed30 = 2
    };

    static constexpr int ringSize = 2048;

    TapeStage() = default;

    // Audio thread, every chunk; values are clamped here.
    void setParameters (bool on, int speed, float saturation, float pushDb, float tone, float bias, float bump,
                        float flutter, float wow) noexcept;

    // Message thread, processing stopped: clears state and jumps every smoothed
    // value and both fades to their targets.
    void prepare (double chainRate) noexcept;

    // Audio thread: in place. Does nothing once switched off and faded out.
    void process (juce::AudioBuffer<float>& buffer) noexcept;

    // True while the stage is switched on or still fading out.
    bool isRunning() const noexcept { return on || enable > 1.0e-4f; }
    float getEnable() const noexcept { return enable; }

private:
    struct SpeedTable
    {
        float inputLowPassHz, bumpHz, bumpQ, topLossHz, saturationOffset, biasBase, bumpDepth, topLossBlend,
            lowReferenceHz, lowReferenceAmount, wowHz, wowDepth, flutter1Hz, flutter1Depth, flutter2Hz,
            flutter2Depth, modulationLimit;
    };

    static const SpeedTable& tableFor (int speed) noexcept;

    struct ChannelState
    {
        float hysteresis = 0.0f, toneLowPass = 0.0f, bumpState1 = 0.0f, bumpState2 = 0.0f, dcPrevIn = 0.0f,
              dcPrevOut = 0.0f, inputLowPass = 0.0f, topLowPass1 = 0.0f, topLowPass2 = 0.0f,
              previousInput = 0.0f, lowRefIn = 0.0f, lowRefOut = 0.0f, delaySamples = 0.0f;
    };

    struct Smoothed
    {
        float push = 0.0f, saturation = 0.0f, tone = 0.0f, bias = 0.0f, bump = 0.45f, flutter = 0.0f, wow = 0.0f;
    };

    // What the sample loop needs from the smoothed controls: worked out per
    // sample while they move, once per block when they have settled.
    struct Derived
    {
        float p = 0.0f, biasOffset = 0.0f, feedback = 0.0f, saturationDrive = 1.0f, wetAmount = 0.0f;
        float saturationScale = 1.0f / 0.81f; // 1 / (0.81 saturationDrive)
        // The saturator carries its last tanh times tanhWeight (0.09 feedback),
        // the form the next drive adds; these turn it back into the hysteresis
        // update and the scaled output.
        float tanhWeight = 0.0108f, hysteresisPerWeighted = 1.0f / 0.12f, outputPerWeighted = 1.0f / (0.81f * 0.0108f);
        bool pushOn = false;
        float pushCurve = 1.0f, inversePushCurve = 1.0f, pushMix = 0.0f, pushBoost = 1.0f;
        float bumpGain = 0.0f, blend = 0.0f;
        bool toneOn = false;
        float toneHigh = 1.0f, toneLow = 1.0f, lowReference = 0.0f;
        float wow = 0.0f, wowShape = 1.0f, flutter = 0.0f, flutterShape = 1.0f, outputGain = 1.0f;
    };

    static Derived derive (const Smoothed& sm, const SpeedTable& table) noexcept;
    // One call of process: the block's constants, its running copies of the
    // smoothers and channel states, and the steps a chunk goes through.
    class Block;
    // Stores a sample in a channel's ring, and in its copy past the end.
    void writeRing (size_t channel, int index, float value) noexcept;
    static float driveGainFor (float smoothedPush) noexcept;
    static float modulationTarget (float smoothedWow, float smoothedFlutter) noexcept;
    // Fills stepSines and stepCosines for these steps unless they hold them already.
    void updateStepTables (const float (&steps)[3]) noexcept;

    bool on = false;
    int mode = speed30;
    float saturation = 0.09f;
    float push = 0.0f;
    float tone = 0.0f;
    float bias = 0.0f;
    float bump = 0.45f;
    float flutter = 0.0f;
    float wow = 0.0f;
    double sampleRate = 44100.0;

    Smoothed smoothed;
    float enable = 0.0f;
    float modulation = 0.0f;

    std::array<ChannelState, 2> channelStates {};
    float flutterPhase = 0.0f, wowPhase = 0.0f, flutter2Phase = 0.0f;
    // Samples per chunk of precomputed LFO sines.
    static constexpr int lfoChunk = 64;
    // sin and cos of j steps of each LFO for j < lfoChunk, from which a
    // chunk's sines follow given the sine and cosine at its start. Kept
    // across blocks with the steps they were made for, and rebuilt only when
    // the rate or the speed changes those steps.
    std::array<std::array<float, lfoChunk>, 3> stepSines {}, stepCosines {};
    std::array<float, 3> tabledSteps { -1.0f, -1.0f, -1.0f };
    // Copies of each ring's first samples after its end, so that a 4-point
    // read is always four consecutive floats.
    static constexpr int ringGuard = 3;
    std::array<std::array<float, ringSize + ringGuard>, 2> ring {};
    int writeIndex = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TapeStage)
};
