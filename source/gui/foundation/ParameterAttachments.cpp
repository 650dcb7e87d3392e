/*
 * Builds the bindings the header declares. bind looks the ID up and wraps a framework attachment,
 * or none, in a binding that always exists. The button attachment mirrors the parameter on the
 * toggle silently and writes only on clicks. The last two functions read a plain value against
 * 0.5.
 */
#include "gui/foundation/ParameterAttachments.h"

namespace
{
template <typename Attachment, typename Control>
std::unique_ptr<ParameterBinding<Attachment>> bind (juce::AudioProcessorValueTreeState& tree, const juce::String& id, Control& control)
{
    auto binding = std::make_unique<ParameterBinding<Attachment>>();
    // An unknown ID leaves the binding empty, so isBound() is false and the control is left
    // untouched.
    if (auto* parameter = tree.getParameter (id))
        binding->attachment = std::make_unique<Attachment> (*parameter, control, tree.undoManager);
    return binding;
}
} // namespace

SliderBinding makeSliderAttachment (juce::AudioProcessorValueTreeState& tree, const juce::String& parameterId, juce::Slider& slider)
{
    return bind<juce::SliderParameterAttachment> (tree, parameterId, slider);
}

ComboBoxBinding makeComboBoxAttachment (juce::AudioProcessorValueTreeState& tree, const juce::String& parameterId, juce::ComboBox& combo)
{
    return bind<juce::ComboBoxParameterAttachment> (tree, parameterId, combo);
}

ButtonStateAttachment::ButtonStateAttachment (juce::RangedAudioParameter& parameter, juce::Button& b, juce::UndoManager* undoManager)
    : button (b),
      attachment (parameter, [this] (float plainValue) { button.setToggleState (plainValue >= 0.5f, juce::dontSendNotification); },
                  undoManager)
{
    // Shows the current value before listening; the callback sets the toggle without notification,
    // so no click listener fires.
    attachment.sendInitialUpdate();
    button.addListener (this);
}

ButtonStateAttachment::~ButtonStateAttachment()
{
    button.removeListener (this);
}

void ButtonStateAttachment::buttonClicked (juce::Button*)
{
    // A user's click writes 1 or 0 as one complete gesture, recorded in the given undo manager.
    attachment.setValueAsCompleteGesture (button.getToggleState() ? 1.0f : 0.0f);
}

ButtonBinding makeButtonAttachment (juce::AudioProcessorValueTreeState& tree, const juce::String& parameterId, juce::Button& button)
{
    return bind<ButtonStateAttachment> (tree, parameterId, button);
}

bool listenerFlagFor (ListenerFlag rule, float plainValue) noexcept
{
    switch (rule)
    {
        case ListenerFlag::onSwitch: return plainValue >= 0.5f;
        case ListenerFlag::liveMode: return plainValue < 0.5f;
        case ListenerFlag::none: break;
    }
    // Reached for none, or for any value outside the enum.
    return false;
}

bool isSwitchOn (juce::AudioProcessorValueTreeState& tree, const juce::String& parameterId)
{
    const auto* value = tree.getRawParameterValue (parameterId);
    // A missing ID reads as off; 0.5 itself counts as on.
    return value != nullptr && value->load() >= 0.5f;
}
