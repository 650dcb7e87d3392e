#pragma once

#include <juce_dsp/juce_dsp.h>

// The effects section of one path chain (harmony, character, delay, reverb)
// with the settings the engine hands it. The effects themselves are not built
// yet: the section passes audio through and adds no latency.
struct EffectsCore
{
    bool on = false;
    float masterRamp = 0.0f;
    double sampleRate = 44100.0;
    double tempoBpm = 120.0;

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
    } delay;

    struct Reverb
    {
        bool on = false;
        int mode = 1;
        float size = 0.5f, predelayMs = 20.0f, tone = 0.5f, saturation = 0.0f, duck = 0.0f, width = 1.0f, mix = 0.25f;
    } reverb;

    // Latencies of the pitch engines the section would run.
    int harmonyShifterLatency = 0;
    int vocoderLatency = 0;

    void prepare (const juce::dsp::ProcessSpec& spec) { sampleRate = spec.sampleRate; }
    void process (juce::AudioBuffer<float>&) {}
};
