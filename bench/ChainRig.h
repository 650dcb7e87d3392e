#pragma once

#include "kd-host/HostTransport.h"
#include "processor/KestrelDuneAudioProcessor.h"

#include <cmath>
#include <utility>
#include <vector>

// The processor as the chain benchmark and the chain renderer run it: in this
// process at 48 kHz stereo in 512-sample blocks, fed a voice-like recording (syllables on a gliding pitch with
// formants, sibilants, breaths and a noise floor) with a running transport,
// so the analysis-driven stages and detectors see what they would in use.
namespace chainrig
{
constexpr double benchRate = 48000.0;
constexpr int benchBlock = 512;
constexpr int benchChannels = 2;
constexpr double voiceSeconds = 4.0;

// Four seconds of a synthetic voice, computed once and played in a loop.
class VoiceRecording
{
public:
    VoiceRecording() : audio (benchChannels, (int) (voiceSeconds * benchRate))
    {
        const auto twoPi = juce::MathConstants<double>::twoPi;
        juce::Random random (11);
        double glottalPhase = 0.0;
        float sibilantState = 0.0f, breathState = 0.0f, floorState = 0.0f;
        const int length = audio.getNumSamples();

        for (int i = 0; i < length; ++i)
        {
            const double t = (double) i / benchRate;

            // Syllables at about 4 per second, a pause every second word.
            const double syllable = std::fmod (t * 4.1, 1.0);
            const bool inPause = std::fmod (t, 1.6) > 1.35;
            const double voicedEnvelope = inPause ? 0.0 : std::pow (std::sin (juce::MathConstants<double>::pi * syllable), 0.6);

            // Pitch glides between about 110 and 190 Hz with a little vibrato.
            const double f0 = 150.0 + 40.0 * std::sin (twoPi * 0.37 * t) + 3.0 * std::sin (twoPi * 5.5 * t);
            glottalPhase += f0 / benchRate;
            glottalPhase -= std::floor (glottalPhase);

            // The vowel's first two formants wander with the syllable.
            const double f1 = 500.0 + 250.0 * std::sin (twoPi * 1.3 * t);
            const double f2 = 1500.0 + 500.0 * std::sin (twoPi * 0.9 * t + 1.0);

            double voiced = 0.0;
            for (int h = 1; h * f0 < 7500.0; ++h)
            {
                const double f = h * f0;
                const double formants = 1.0 / (1.0 + std::pow ((f - f1) / 180.0, 2.0))
                                        + 0.6 / (1.0 + std::pow ((f - f2) / 250.0, 2.0))
                                        + 0.25 / (1.0 + std::pow ((f - 2800.0) / 400.0, 2.0));
                voiced += (0.3 / h + formants * 0.5 / std::sqrt ((double) h)) * std::sin (twoPi * h * glottalPhase);
            }

            // Sibilants at the end of some syllables: noise above about 5 kHz.
            const float white = random.nextFloat() * 2.0f - 1.0f;
            const bool sibilant = ! inPause && syllable > 0.82 && std::fmod (std::floor (t * 4.1), 3.0) == 0.0;
            const float high = white - sibilantState;
            sibilantState = white;
            const double sibilance = sibilant ? 0.12 * high : 0.0;

            // A breath in each pause: low-passed noise.
            breathState += 0.08f * (white - breathState);
            const double breath = inPause ? 0.05 * std::sin (juce::MathConstants<double>::pi * (std::fmod (t, 1.6) - 1.35) / 0.25) * breathState * 4.0
                                          : 0.0;

            // Room noise about 60 dB down.
            floorState += 0.3f * (white - floorState);
            const double noiseFloor = 0.001 * floorState;

            const auto sample = (float) (0.12 * voicedEnvelope * voiced + sibilance + breath + noiseFloor);
            audio.setSample (0, i, sample);
            audio.setSample (1, i, 0.92f * sample + 0.0005f * white);
        }
    }

    // Copies the next block into the buffer, wrapping around at the end.
    void read (juce::AudioBuffer<float>& buffer)
    {
        const int length = audio.getNumSamples();
        for (int i = 0; i < buffer.getNumSamples();)
        {
            const int count = std::min (buffer.getNumSamples() - i, length - position);
            for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                buffer.copyFrom (ch, i, audio, ch, position, count);
            i += count;
            position = (position + count) % length;
        }
    }

private:
    juce::AudioBuffer<float> audio;
    int position = 0;
};

inline VoiceRecording& sharedVoice()
{
    static VoiceRecording voice;
    return voice;
}

using Settings = std::vector<std::pair<const char*, float>>;

// Every section off: the cost of the block road alone.
const Settings allOff {
    { "inputEnabled", 0.0f }, { "outputOn", 0.0f }, { "limiterOn", 0.0f },
};

// Every stage that is built, working audibly.
inline Settings everyStageOn()
{
    Settings s {
        { "cleanOn", 1.0f }, { "cleanGateAmount", 0.5f }, { "cleanClickSensitivity", 0.7f },
        { "cleanDenoiseAmount", 0.5f }, { "cleanDeroomAmount", 0.5f }, { "cleanDebreathAmount", 0.5f },
        { "inputHpfEnable", 1.0f }, { "inputLpfEnable", 1.0f }, { "inputLpfHz", 18000.0f },
        { "micPreOn", 1.0f }, { "micPreDrive", 0.6f },
        { "eqOn", 1.0f }, { "eqMode", 1.0f }, { "mud", 0.5f }, { "box", 0.5f }, { "body", 0.4f }, { "clarity", 0.3f },
        { "air", 0.3f }, { "eqColourWarmth", 0.5f }, { "eqColourSilk", 0.5f },
        { "deesserOn", 1.0f }, { "deesserAmount", 0.7f },
        { "dynamicsOn", 1.0f }, { "peak", 0.6f }, { "level", 0.6f },
        { "tapeOn", 1.0f }, { "tapeSat", 0.6f }, { "tapeWow", 0.5f }, { "tapeVibe", 0.5f },
        { "outputOn", 1.0f }, { "limiterOn", 1.0f }, { "limiterLookaheadMs", 5.0f }, { "outputLoudness", 3.0f },
        { "tuningOn", 1.0f }, { "tuningAmount", 0.8f },
        // Every effect; the character 9 semitones down runs the grain path and
        // the vocoder (on its own thread) without hearing the vocoder, so two
        // renders stay identical.
        { "effectOn", 1.0f }, { "effectHarmonyOn", 1.0f }, { "effectHarmonyVoice1", 4.0f }, { "effectHarmonyVoice2", 2.0f },
        { "effectCharacterOn", 1.0f }, { "effectCharacterPitch", -9.0f }, { "effectCharacterSub", 0.3f },
        { "effectCharacterDrive", 0.2f }, { "effectCharacterMonster", 0.3f }, { "effectCharacterMix", 0.7f },
        { "effectDelayOn", 1.0f }, { "effectDelayMode", 2.0f }, { "effectDelayFeedback", 0.5f }, { "effectDelayMix", 0.3f },
        { "effectReverbOn", 1.0f }, { "effectReverbMode", 1.0f }, { "effectReverbMix", 0.3f },
    };

    for (int band = 1; band <= 8; ++band)
    {
        static const char* const onIds[] { "peqOn_1", "peqOn_2", "peqOn_3", "peqOn_4", "peqOn_5", "peqOn_6", "peqOn_7", "peqOn_8" };
        static const char* const gainIds[] { "peqGain_1", "peqGain_2", "peqGain_3", "peqGain_4",
                                             "peqGain_5", "peqGain_6", "peqGain_7", "peqGain_8" };
        s.push_back ({ onIds[band - 1], 1.0f });
        s.push_back ({ gainIds[band - 1], band % 2 == 0 ? 3.0f : -3.0f });
    }

    return s;
}

// The processor in a host's hands: settings applied as plain values, the
// analyses the Clean stages need marked finished, blocks of voice played.
class ChainRig
{
public:
    ChainRig (const Settings& settings, float mode, float oversampling)
    {
        set ("mode", mode);
        set ("oversampling", oversampling);
        for (const auto& [id, value] : settings)
            set (id, value);
        start();
    }

    // A factory preset, with exactly the values the plug-in's preset menu sets.
    explicit ChainRig (int factoryPreset)
    {
        processor.getPresetManager().applyFactoryPreset (factoryPreset);
        start();
    }

    void processBlock()
    {
        sharedVoice().read (buffer);
        processor.processBlock (buffer, midi);
        transport.advance (benchBlock);
    }

    const juce::AudioBuffer<float>& output() const { return buffer; }

    // The latency the processor reports to its host.
    int latency() const { return processor.getLatencySamples(); }

    // A parameter change as a host sends it between blocks.
    void set (const char* id, float plain)
    {
        auto* parameter = processor.getParameters().getParameter (id);
        jassert (parameter != nullptr);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
    }

private:
    void start()
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (juce::AudioChannelSet::stereo());
        layout.outputBuses.add (juce::AudioChannelSet::stereo());
        processor.setBusesLayout (layout);
        transport.setSampleRate (benchRate);
        processor.setPlayHead (&transport);
        processor.setRateAndBufferSizeDetails (benchRate, benchBlock);
        processor.prepareToPlay (benchRate, benchBlock);

        // The analysis-driven Clean stages run only on a finished analysis.
        processor.getRoomAnalyzer().status.state.store (AnalysisStatus::ready);
        processor.getNoiseAnalyzer().status.state.store (AnalysisStatus::ready);
        processor.getBreathAnalyzer().status.state.store (AnalysisStatus::ready);

        // Settle smoothers and stage ramps before timing, with the host's
        // timer running, so the latency it reports is the one in force.
        for (int i = 0; i < 200; ++i)
        {
            processBlock();
            processor.runHousekeeping();
        }
    }

    juce::ScopedJuceInitialiser_GUI juce;
    KestrelDuneAudioProcessor processor;
    HostTransport transport;
    juce::AudioBuffer<float> buffer { benchChannels, benchBlock };
    juce::MidiBuffer midi;
};

constexpr float live = 0.0f, post = 1.0f;
constexpr float oversamplingOff = 0.0f, oversampling2x = 1.0f;

// One stage on, everything else off.
inline Settings stageAlone (const Settings& stage)
{
    Settings settings = allOff;
    settings.insert (settings.end(), stage.begin(), stage.end());
    return settings;
}

// Each stage alone, with the settings it has in everyStageOn().
struct NamedStage
{
    const char* name;
    Settings settings;
};

// The effects' delay in a voicing at a time (ms), with feedback, saturation,
// ducking and some cross-feed on.
inline Settings delay (float mode, float timeMs)
{
    return { { "effectOn", 1.0f },          { "effectDelayOn", 1.0f },         { "effectDelayMode", mode },
             { "effectDelayTimeMs", timeMs }, { "effectDelayFeedback", 0.6f }, { "effectDelaySat", 0.3f },
             { "effectDelayDuck", 0.5f },    { "effectDelayWidth", 0.4f },      { "effectDelayMix", 0.5f } };
}

// The effects' reverb in a voicing, with saturation and ducking on.
inline Settings reverb (float mode)
{
    return { { "effectOn", 1.0f },       { "effectReverbOn", 1.0f },    { "effectReverbMode", mode },
             { "effectReverbSat", 0.3f }, { "effectReverbDuck", 0.5f }, { "effectReverbMix", 0.5f },
             { "effectReverbWidth", 0.7f } };
}

inline std::vector<NamedStage> stageTable()
{
    Settings eq { { "eqOn", 1.0f }, { "eqMode", 1.0f }, { "mud", 0.5f }, { "box", 0.5f }, { "body", 0.4f },
                  { "clarity", 0.3f }, { "air", 0.3f }, { "eqColourWarmth", 0.5f }, { "eqColourSilk", 0.5f } };
    for (const auto& entry : everyStageOn())
        if (juce::String (entry.first).startsWith ("peq"))
            eq.push_back (entry);

    return {
        { "InputFilters", { { "inputEnabled", 1.0f }, { "inputHpfEnable", 1.0f }, { "inputLpfEnable", 1.0f }, { "inputLpfHz", 18000.0f } } },
        { "Gate", { { "cleanOn", 1.0f }, { "cleanGateAmount", 0.5f } } },
        { "DeClick", { { "cleanOn", 1.0f }, { "cleanClickSensitivity", 0.7f } } },
        { "Denoise", { { "cleanOn", 1.0f }, { "cleanDenoiseAmount", 0.5f } } },
        { "DeBreath", { { "cleanOn", 1.0f }, { "cleanDebreathAmount", 0.5f } } },
        { "DeRoom", { { "cleanOn", 1.0f }, { "cleanDeroomAmount", 0.5f } } },
        { "MicPre", { { "micPreOn", 1.0f }, { "micPreDrive", 0.6f } } },
        { "Eq", eq },
        { "DeEsser", { { "deesserOn", 1.0f }, { "deesserAmount", 0.7f } } },
        { "Dynamics", { { "dynamicsOn", 1.0f }, { "peak", 0.6f }, { "level", 0.6f } } },
        { "Tape", { { "tapeOn", 1.0f }, { "tapeSat", 0.6f }, { "tapeWow", 0.5f }, { "tapeVibe", 0.5f } } },
        { "Output", { { "outputOn", 1.0f }, { "limiterOn", 1.0f }, { "limiterLookaheadMs", 5.0f }, { "outputLoudness", 3.0f } } },
        { "DelayTape", delay (2.0f, 300.0f) },
        { "DelayAnalogLong", delay (1.0f, 700.0f) },
        { "DelayDigitalShort", delay (0.0f, 12.0f) },
        { "ReverbHall", reverb (1.0f) },
        { "ReverbPlate", reverb (2.0f) },
        { "ReverbRoom", reverb (0.0f) },
    };
}
} // namespace chainrig
