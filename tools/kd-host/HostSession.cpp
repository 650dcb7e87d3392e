#include "HostSession.h"

#include "FactoryPresetValues.h"

bool HostSession::setParameterPlain (juce::AudioPluginInstance& plugin, const juce::String& assignment, juce::String& error)
{
    const auto id = assignment.upToFirstOccurrenceOf ("=", false, false).trim();
    const auto valueText = assignment.fromFirstOccurrenceOf ("=", false, false).trim();
    auto* parameter = findParameter (plugin, id);

    if (parameter == nullptr)
    {
        error = "unknown parameter " + id;
        return false;
    }

    // A number, optionally followed by the unit the parameter shows ("60%", "6.5k", "-3 dB").
    const auto numberPart = valueText.initialSectionContainingOnly ("0123456789+-.eE");
    if (numberPart.isEmpty() || ! numberPart.containsAnyOf ("0123456789"))
    {
        error = "not a number for " + id + ": " + valueText;
        return false;
    }

    const auto plain = numberPart.getDoubleValue();
    float normalised = 0.0f;

    if (parameter->isDiscrete() && parameter->getNumSteps() > 1)
    {
        // Choices by index and bools as 0 or 1: the VST3 layer maps step k of
        // n steps to k / (n - 1).
        const auto steps = parameter->getNumSteps();
        normalised = (float) juce::jlimit (0.0, 1.0, plain / (double) (steps - 1));
    }
    else
    {
        // A continuous parameter takes the value the way a user types it into
        // the host's field, read by the plug-in's own text parsing: in the
        // units the parameter shows ("-6" dB, "60%" for an amount, "6.5k" Hz).
        // VST3 carries no other route from a plain value to the host's 0..1.
        normalised = parameter->getValueForText (valueText);
    }

    parameter->beginChangeGesture();
    parameter->setValueNotifyingHost (normalised);
    parameter->endChangeGesture();
    return true;
}

bool HostSession::open (const HostOptions& options, double sampleRate, int blockSize, int channels, juce::String& error)
{
    rate = sampleRate;
    maxBlock = juce::jmax (1, blockSize);
    transport.setBpm (options.getDouble ("bpm", 120.0));

    instance = loader.load (options.bundle, rate, maxBlock, error);
    if (instance == nullptr)
        return false;

    const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);

    if (! instance->setBusesLayout (layout))
    {
        error = "the plug-in refused a " + juce::String (channels) + "-channel layout";
        return false;
    }

    const auto stateFile = options.getValue ("state");
    if (stateFile.isNotEmpty())
    {
        juce::MemoryBlock data;
        if (! juce::File::getCurrentWorkingDirectory().getChildFile (stateFile).loadFileAsData (data))
        {
            error = "cannot read state file " + stateFile;
            return false;
        }
        instance->setStateInformation (data.getData(), (int) data.getSize());
    }

    if (options.values.containsKey ("preset"))
        if (! FactoryPresetValues().applyNamed (*instance, options.getValue ("preset"), error))
            return false;

    for (const auto& assignment : options.sets)
        if (! setParameterPlain (*instance, assignment, error))
            return false;

    transport.setSampleRate (rate);
    instance->setPlayHead (&transport);
    instance->setNonRealtime (options.hasFlag ("offline"));
    return true;
}

void HostSession::prepare()
{
    instance->setRateAndBufferSizeDetails (rate, maxBlock);
    instance->prepareToPlay (rate, maxBlock);
    settle();
}

void HostSession::settle()
{
    // A VST3 plug-in announces its latency after activation through an
    // asynchronous restart request; run the message loop until it arrived.
    const auto before = instance->getLatencySamples();
    for (int i = 0; i < 20; ++i)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
        if (instance->getLatencySamples() != before)
            break;
    }
}

void HostSession::process (juce::AudioBuffer<float>& buffer)
{
    midi.clear();
    instance->processBlock (buffer, midi);
    transport.advance (buffer.getNumSamples());
}

void HostSession::release()
{
    if (instance != nullptr)
        instance->releaseResources();
}

bool HostSession::saveStateIfAsked (const HostOptions& options, juce::String& error)
{
    const auto file = options.getValue ("save-state");
    if (file.isEmpty())
        return true;

    juce::MessageManager::getInstance()->runDispatchLoopUntil (150);

    juce::MemoryBlock state;
    instance->getStateInformation (state);
    if (juce::File::getCurrentWorkingDirectory().getChildFile (file).replaceWithData (state.getData(), state.getSize()))
        return true;

    error = "cannot write state file " + file;
    return false;
}
