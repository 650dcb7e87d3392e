#pragma once

#include "processor/KestrelDuneAudioProcessor.h"
#include "state/SavedState.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

namespace statetest
{
// Every parameter of the processor as its normalised value, in order.
inline std::vector<float> parameterValues (juce::AudioProcessor& processor)
{
    std::vector<float> values;
    for (auto* parameter : processor.getParameters())
        values.push_back (parameter->getValue());
    return values;
}

// Sets every parameter to a random legal value (a step of a choice or switch,
// anywhere in a continuous range), as a host or the editor would.
inline void randomiseParameters (juce::AudioProcessor& processor, juce::Random& random)
{
    for (auto* parameter : processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        const auto normalised = random.nextFloat();
        parameter->setValueNotifyingHost (ranged != nullptr ? ranged->convertTo0to1 (ranged->convertFrom0to1 (normalised)) : normalised);
    }
}

// A block in the framework's binary XML form around any text.
inline juce::MemoryBlock makeBlock (const juce::String& text)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    const auto utf8 = text.toUTF8();
    out.writeInt (0x21324356);
    out.writeInt ((int) utf8.sizeInBytes() - 1);
    out.write (utf8.getAddress(), utf8.sizeInBytes() - 1);
    out.writeByte (0);
    out.flush();
    return block;
}

inline juce::MemoryBlock makeBlock (const juce::XmlElement& xml)
{
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (xml, block);
    return block;
}

inline std::unique_ptr<juce::XmlElement> xmlOfBlock (const juce::MemoryBlock& block)
{
    return juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
}

// A processor with its own SavedState wired to recording test doubles in place
// of the processor fields that the state code reads and writes.
struct StateFixture
{
    KestrelDuneAudioProcessor processor;

    bool prepared = false;
    double rate = 0.0;
    std::vector<bool> suspendCalls;
    bool gainBypassed = false;
    float trim = 1.0f;
    int settledBypass = -1;
    int modesApplied = 0;
    int engineMode = -1;
    int oversamplingChecks = 0;
    int auditionSelector = -1;
    juce::StringArray logLines;

    SavedState state { processor.getParameters(), processor.getBreathAnalyzer(), processor.getRoomAnalyzer(),
                       processor.getNoiseAnalyzer(), makeHooks() };

    ProcessorStateHooks makeHooks()
    {
        ProcessorStateHooks hooks;
        hooks.isPrepared = [this] { return prepared; };
        hooks.preparedSampleRate = [this] { return rate; };
        hooks.suspendProcessing = [this] (bool s) { suspendCalls.push_back (s); };
        hooks.isGainBypassed = [this] { return gainBypassed; };
        hooks.setGainBypassed = [this] (bool b) { gainBypassed = b; };
        hooks.outputAutoTrim = [this] { return trim; };
        hooks.restoreOutputAutoTrim = [this] (float t) { trim = t; };
        hooks.settleGlobalBypass = [this] (bool b) { settledBypass = b ? 1 : 0; };
        hooks.applyModesAndLatency = [this] { ++modesApplied; };
        hooks.setEngineMode = [this] (int m) { engineMode = m; };
        hooks.requestOversamplingCheck = [this] { ++oversamplingChecks; };
        hooks.setAuditionSelector = [this] (int s) { auditionSelector = s; };
        hooks.writeLoadLog = [this] (const juce::String& line) { logLines.add (line); };
        return hooks;
    }

    juce::MemoryBlock save()
    {
        juce::MemoryBlock block;
        state.save (block);
        return block;
    }

    void restore (const juce::MemoryBlock& block) { state.restore (block.getData(), (int) block.getSize()); }

    void setParameter (const char* id, float plain)
    {
        auto* parameter = processor.getParameters().getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
    }

    float plainValue (const char* id) { return processor.getParameters().getRawParameterValue (id)->load(); }
};
} // namespace statetest
