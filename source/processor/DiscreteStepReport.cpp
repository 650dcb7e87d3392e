/*
 * Watches every bool and choice parameter of a processor and, in a VST3 build, answers a host
 * write that the parameter settled onto a different step by sending that step back through the
 * host's component handler. The constructor records the creating thread as the host thread and
 * builds a table from parameter index to watched parameter. parameterValueChanged checks the
 * wrapper, the thread and the difference, then calls tellHost. setComponentHandler must have
 * supplied a handler first, since tellHost drops every report while none is held.
 */
#include "processor/DiscreteStepReport.h"

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wshadow", "-Wnon-virtual-dtor", "-Wunused-parameter", "-Wextra-semi",
                                     "-Wzero-as-null-pointer-constant", "-Wold-style-cast", "-Wsign-conversion")
#include <pluginterfaces/base/funknown.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

#include <cmath>

namespace
{
// Off the step by more than float rounding of the step's own normalised value.
constexpr float discreteStepTolerance = 1.0e-6f;

bool isOnOffOrChoice (const juce::AudioProcessorParameter* parameter)
{
    // Only these two types count as on/off or choice, so other stepped parameter types are not
    // watched.
    return dynamic_cast<const juce::AudioParameterBool*> (parameter) != nullptr
        || dynamic_cast<const juce::AudioParameterChoice*> (parameter) != nullptr;
}

// The VST3 parameter ID the plug-in wrapper gives a parameter: the hash of its
// string ID with the sign bit cleared (the wrapper's Studio One compatible IDs).
Steinberg::Vst::ParamID vst3ParamIdOf (const juce::RangedAudioParameter& parameter)
{
    // Masking after the cast to uint32 keeps the low 31 bits, so every ID stays below 2^31.
    return (Steinberg::Vst::ParamID) ((juce::uint32) parameter.getParameterID().hashCode() & 0x7fffffffu);
}
} // namespace

struct DiscreteStepReport::Handler
{
    // queryInterface has already added a reference, so owned() adopts it without adding another,
    // and the IPtr releases it when replaced or destroyed.
    Steinberg::IPtr<Steinberg::Vst::IComponentHandler> componentHandler;
};

// hostThread is the constructing thread, so the object must be built on the thread where the host
// makes its writes.
DiscreteStepReport::DiscreteStepReport (juce::AudioProcessor& processorToWatch)
    : processor (processorToWatch), hostThread (juce::Thread::getCurrentThreadId()), handler (std::make_unique<Handler>())
{
    const auto& parameters = processor.getParameters();
    // One slot per parameter index, null for parameters that are not watched, so a listener call
    // finds its parameter by index without searching.
    watchedByIndex.assign ((size_t) parameters.size(), nullptr);

    for (auto* parameter : parameters)
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        // Parameters that are not ranged or not bool/choice keep their null slot and get no
        // listener.
        if (ranged == nullptr || ! isOnOffOrChoice (parameter))
            continue;

        watchedByIndex[(size_t) parameter->getParameterIndex()] = ranged;
        // Each listener added here is removed in the destructor, which walks the same non-null
        // slots.
        parameter->addListener (this);
    }
}

DiscreteStepReport::~DiscreteStepReport()
{
    for (auto* parameter : watchedByIndex)
        if (parameter != nullptr)
            parameter->removeListener (this);
}

void DiscreteStepReport::setComponentHandler (Steinberg::FUnknown* unknown)
{
    Steinberg::Vst::IComponentHandler* found = nullptr;
    // A null pointer, or an object without the interface, clears the handler, so later writes go
    // unanswered until a handler is set again.
    if (unknown != nullptr
        && unknown->queryInterface (Steinberg::Vst::IComponentHandler::iid, reinterpret_cast<void**> (&found)) == Steinberg::kResultOk)
        handler->componentHandler = Steinberg::owned (found);
    else
        handler->componentHandler = nullptr;
}

juce::RangedAudioParameter* DiscreteStepReport::findWatched (int parameterIndex) const
{
    // Negative or out-of-table indices answer null, the same as an unwatched parameter.
    if (parameterIndex < 0 || (size_t) parameterIndex >= watchedByIndex.size())
        return nullptr;
    return watchedByIndex[(size_t) parameterIndex];
}

// Runs on the writing thread, after the parameter has taken its step.
void DiscreteStepReport::parameterValueChanged (int parameterIndex, float newValue)
{
    auto* parameter = findWatched (parameterIndex);
    // Other wrappers have no VST3 component handler to answer through.
    if (parameter == nullptr || processor.wrapperType != juce::AudioProcessor::wrapperType_VST3)
        return;

    // Writes from any other thread are dropped here, with nothing queued.
    if (juce::Thread::getCurrentThreadId() != hostThread)
        return;

    // Compares the step the parameter holds with the value this call carries. A switch written
    // 0.14 holds 0.0, the gap of 0.14 exceeds the tolerance and the host is told 0.0; a write of
    // exactly 1.0 leaves no gap and sends nothing.
    const auto step = parameter->getValue();
    if (std::abs (step - newValue) > discreteStepTolerance)
        tellHost (*parameter, step);
}

void DiscreteStepReport::tellHost (const juce::RangedAudioParameter& parameter, float step)
{
    auto* componentHandler = handler->componentHandler.get();
    if (componentHandler == nullptr)
        return;

    const auto id = vst3ParamIdOf (parameter);
    // Begin, perform and end under one ID make the report a single complete edit for the host.
    componentHandler->beginEdit (id);
    componentHandler->performEdit (id, (double) step);
    componentHandler->endEdit (id);
}
