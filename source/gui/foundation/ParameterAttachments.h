#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

// How the cards bind controls to parameters and react to parameter changes.
// Bindings always exist; the framework attachment inside is absent when the
// tree lacks the parameter, and the control then keeps its own range and
// value and writes nothing. Message thread only.

template <typename Attachment>
struct ParameterBinding
{
    std::unique_ptr<Attachment> attachment;
    bool isBound() const noexcept { return attachment != nullptr; }
};

// A button bound to a parameter, as the framework's button attachment binds
// it, with one difference: a change of the parameter (host automation, a
// preset, a restore, an AUTO result) only shows on the button. The
// framework's attachment announces such a change as a click, so a button's
// onClick and click listeners would run without anyone clicking; here they
// run for a user's click alone, which writes the new state in one gesture.
class ButtonStateAttachment : private juce::Button::Listener
{
public:
    ButtonStateAttachment (juce::RangedAudioParameter& parameter, juce::Button& button, juce::UndoManager* undoManager);
    ~ButtonStateAttachment() override;

private:
    void buttonClicked (juce::Button*) override;

    juce::Button& button;
    juce::ParameterAttachment attachment;
};

using SliderBinding = std::unique_ptr<ParameterBinding<juce::SliderParameterAttachment>>;
using ComboBoxBinding = std::unique_ptr<ParameterBinding<juce::ComboBoxParameterAttachment>>;
using ButtonBinding = std::unique_ptr<ParameterBinding<ButtonStateAttachment>>;

// The attachment gives the slider the parameter's range, default, value and
// text functions at once: a card installs its own value formatter after
// this call, or the formatter is lost.
SliderBinding makeSliderAttachment (juce::AudioProcessorValueTreeState& tree, const juce::String& parameterId, juce::Slider& slider);

// The combo's items must carry ids 1..n in the order of the choices.
ComboBoxBinding makeComboBoxAttachment (juce::AudioProcessorValueTreeState& tree, const juce::String& parameterId, juce::ComboBox& combo);

ButtonBinding makeButtonAttachment (juce::AudioProcessorValueTreeState& tree, const juce::String& parameterId, juce::Button& button);

// What a listener hands its card with each change, worked out from the
// parameter's plain value at the moment of the change.
enum class ListenerFlag
{
    none,        // always false
    onSwitch,    // value >= 0.5
    liveMode     // value < 0.5: "mode" is LIVE (0) rather than POST (1)
};

bool listenerFlagFor (ListenerFlag rule, float plainValue) noexcept;

// Whether a switch parameter is on now (plain value at least 0.5); false when
// the tree lacks it.
bool isSwitchOn (juce::AudioProcessorValueTreeState& tree, const juce::String& parameterId);

// A listener on one parameter for one card. Every change, from any thread,
// reaches the callback on the message thread; the callback only posts the
// reaction, with a weak pointer to the card and the flag, to a later turn of
// the message loop. There the reaction runs if the card still exists. Two
// changes before that turn give two reactions, in order. Call
// sendInitialUpdate() on the result to post one reaction for the current
// value.
template <typename Card>
std::unique_ptr<juce::ParameterAttachment> makeParameterListener (juce::RangedAudioParameter& parameter, Card& card,
                                                                  ListenerFlag flag,
                                                                  std::function<void (Card&, bool)> reaction)
{
    auto* cardPointer = &card;
    return std::make_unique<juce::ParameterAttachment> (parameter, [cardPointer, flag, reaction] (float plainValue)
    {
        juce::Component::SafePointer<juce::Component> weakCard (cardPointer);
        const bool value = listenerFlagFor (flag, plainValue);
        juce::MessageManager::callAsync ([weakCard, value, reaction]
        {
            if (auto* target = dynamic_cast<Card*> (weakCard.getComponent()))
                reaction (*target, value);
        });
    }, nullptr);
}

// A card following one of its switches from the moment it is made: looks the
// parameter up by ID, listens as makeParameterListener does with the
// onSwitch flag, and posts one reaction for the current value. Null when the
// tree lacks the parameter.
template <typename Card>
std::unique_ptr<juce::ParameterAttachment> followSwitch (juce::AudioProcessorValueTreeState& tree, const juce::String& parameterId,
                                                        Card& card, std::function<void (Card&, bool)> reaction)
{
    auto* parameter = tree.getParameter (parameterId);
    if (parameter == nullptr)
        return nullptr;
    auto listener = makeParameterListener<Card> (*parameter, card, ListenerFlag::onSwitch, std::move (reaction));
    listener->sendInitialUpdate();
    return listener;
}
