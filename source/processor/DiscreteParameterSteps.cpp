#include "processor/DiscreteParameterSteps.h"

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wshadow", "-Wnon-virtual-dtor", "-Wunused-parameter", "-Wextra-semi",
                                     "-Wzero-as-null-pointer-constant", "-Wold-style-cast", "-Wsign-conversion")
#include <pluginterfaces/base/funknown.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

#include <cmath>

namespace
{
// Off a step by more than float rounding of the step's own normalised value.
constexpr float offStepTolerance = 1.0e-6f;

bool isSwitchOrChoice (const juce::AudioProcessorParameter* parameter)
{
    return dynamic_cast<const juce::AudioParameterBool*> (parameter) != nullptr
        || dynamic_cast<const juce::AudioParameterChoice*> (parameter) != nullptr;
}

// The VST3 parameter ID the plug-in wrapper gives a parameter: the hash of its
// string ID with the sign bit cleared (the wrapper's Studio One compatible IDs).
Steinberg::Vst::ParamID vst3IdOf (const juce::RangedAudioParameter& parameter)
{
    return (Steinberg::Vst::ParamID) ((juce::uint32) parameter.getParameterID().hashCode() & 0x7fffffffu);
}
} // namespace

struct DiscreteParameterSteps::Handler
{
    Steinberg::IPtr<Steinberg::Vst::IComponentHandler> componentHandler;
};

DiscreteParameterSteps::DiscreteParameterSteps (juce::AudioProcessor& processorToWatch)
    : processor (processorToWatch), hostThread (juce::Thread::getCurrentThreadId()), handler (std::make_unique<Handler>())
{
    const auto& parameters = processor.getParameters();
    slotOfIndex.assign ((size_t) parameters.size(), -1);

    for (auto* parameter : parameters)
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        if (ranged == nullptr || ! isSwitchOrChoice (parameter))
            continue;

        slotOfIndex[(size_t) parameter->getParameterIndex()] = (int) watched.size();
        watched.push_back ({ ranged, std::make_unique<std::atomic<bool>> (false) });
        parameter->addListener (this);
    }
}

DiscreteParameterSteps::~DiscreteParameterSteps()
{
    for (auto& entry : watched)
        entry.parameter->removeListener (this);
}

void DiscreteParameterSteps::setComponentHandler (Steinberg::FUnknown* unknown)
{
    Steinberg::Vst::IComponentHandler* found = nullptr;
    if (unknown != nullptr
        && unknown->queryInterface (Steinberg::Vst::IComponentHandler::iid, reinterpret_cast<void**> (&found)) == Steinberg::kResultOk)
        handler->componentHandler = Steinberg::owned (found);
    else
        handler->componentHandler = nullptr;
}

float DiscreteParameterSteps::stepOf (const juce::RangedAudioParameter& parameter, float normalised)
{
    return parameter.convertTo0to1 (parameter.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, normalised)));
}

const DiscreteParameterSteps::Watched* DiscreteParameterSteps::find (int parameterIndex) const
{
    if (parameterIndex < 0 || (size_t) parameterIndex >= slotOfIndex.size() || slotOfIndex[(size_t) parameterIndex] < 0)
        return nullptr;
    return &watched[(size_t) slotOfIndex[(size_t) parameterIndex]];
}

// Runs on whatever thread wrote the value, the audio thread included: off the
// host's thread it only stores the step and raises a flag.
void DiscreteParameterSteps::parameterValueChanged (int parameterIndex, float newValue)
{
    const auto* entry = find (parameterIndex);
    if (entry == nullptr)
        return;

    auto& parameter = *entry->parameter;
    const auto step = stepOf (parameter, newValue);
    if (std::abs (step - newValue) <= offStepTolerance)
        return;

    // A choice keeps its index already; a switch would keep the raw value.
    // The rest of this notification carries on with the written value, which
    // every listener of the tree turns into the same step.
    if (parameter.getValue() != step)
        static_cast<juce::AudioProcessorParameter&> (parameter).setValue (step);

    if (processor.wrapperType == juce::AudioProcessor::wrapperType_Undefined)
        return;

    // Only the host's own thread may call the handler: the thread that
    // created the plug-in, where a VST3 host also sets parameters. (On Linux
    // the framework's message thread inside the plug-in is another one.)
    const auto onHostThread = juce::Thread::getCurrentThreadId() == hostThread;
    if (! (onHostThread && tellHost (parameter, step)))
        entry->pending->store (true);
}

bool DiscreteParameterSteps::tellHost (const juce::RangedAudioParameter& parameter, float step)
{
    auto* componentHandler = handler->componentHandler.get();
    if (componentHandler == nullptr)
        return false;

    const auto id = vst3IdOf (parameter);
    componentHandler->beginEdit (id);
    const auto result = componentHandler->performEdit (id, (double) step);
    componentHandler->endEdit (id);
    return result == Steinberg::kResultOk || result == Steinberg::kResultTrue;
}

void DiscreteParameterSteps::announcePending()
{
    for (auto& entry : watched)
    {
        if (! entry.pending->exchange (false))
            continue;

        // Written again on the message thread, outside any host write, the
        // plug-in wrapper passes the step on to the host as an edit.
        auto& parameter = *entry.parameter;
        parameter.beginChangeGesture();
        parameter.setValueNotifyingHost (stepOf (parameter, parameter.getValue()));
        parameter.endChangeGesture();
    }
}
