#pragma once

#include "gui/foundation/DetentRotarySlider.h"
#include "gui/foundation/ParameterAttachments.h"
#include "gui/foundation/SectionBase.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <memory>
#include <vector>

// The FX card of the Vocal Tools window: one view at a time of the Harmony,
// Character, Delay or Reverb module, with a row of dropdowns and buttons and
// a row of knobs, the FX master button and the power lamp of the module in
// view. A user gesture on any of its controls switches the module in view on
// (the touch rule); host automation and restores never do. Three dropdowns
// load starting points into one module each. Message thread only.
class EffectsSection : public SectionBase,
                       private juce::AudioProcessorParameter::Listener
{
public:
    enum View { harmony = 0, character, delay, reverb };
    enum Dropdown { voice1 = 0, voice2, voice3, delayPreset, delayMode, delayDivision, reverbPreset, reverbMode, voiceType };

    explicit EffectsSection (juce::AudioProcessorValueTreeState& tree);
    ~EffectsSection() override;

    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;
    void updatePowerState() override;

    // Shows the controls of currentView (and essentials), hides the rest and
    // lays out again.
    void updateView();

    // The touch rule: switches the module in view on when it is off.
    void autoEnableCurrentModule();
    // The power lamp's action: flips the module in view.
    void toggleCurrentModule();
    // Repaints when the lamp's on-state changed since the last call.
    void refreshPowerLamp();

    // Writes a plain value inside its own gesture, even when it is there.
    void setParameterPlain (const juce::String& parameterId, float plainValue);
    void applyVoiceTypePreset();
    void applyDelayPreset();
    void applyReverbPreset();

    // The knob of a parameter, or null.
    DetentRotarySlider* findKnob (const juce::String& parameterId) const;
    // Caption texts of the knobs in view, in order.
    juce::StringArray getVisibleKnobCaptions() const;

    static constexpr int knobCount = 25;
    static constexpr int dropdownCount = 9;

    int currentView = harmony;
    bool windowStyle = false;
    bool essentials = false;
    bool constructed = false;
    bool lampOn = false;
    std::array<juce::AudioParameterBool*, 4> moduleOnParams {};
    std::array<std::atomic<float>*, 4> moduleOnValues {};
    bool liveMode = false;

    // Set while code of the window writes effect parameters in gestures of
    // its own, which are no user touches of this card.
    bool touchRuleSuspended = false;

    std::array<std::unique_ptr<DetentRotarySlider>, knobCount> knobs;
    std::array<juce::Label, knobCount> knobCaptions;
    std::array<juce::ComboBox, dropdownCount> dropdowns;
    std::array<juce::Label, dropdownCount> dropdownCaptions;
    juce::TextButton inKeyButton { "IN KEY" }, syncButton { "SYNC" }, fxButton { "FX" };
    juce::Label fxMasterLabel;

    struct KnobPair
    {
        juce::Label* caption = nullptr;
        DetentRotarySlider* knob = nullptr;
    };
    std::vector<KnobPair> visibleKnobPairs;

private:
    int viewIndex() const noexcept { return juce::jlimit (0, 3, currentView); }
    bool isModuleInViewOn() const noexcept;
    // SYNC as the parameter holds it (the button when there is none).
    bool isSyncOn() const;
    void buildKnobs();
    void buildDropdowns();
    void buildButtons();
    void createAttachments();
    void installCallbacks();
    void listenForGestures (bool add);
    void collectVisibleKnobPairs();
    void placeControlRow (juce::Rectangle<int> row);
    void layoutKnobRow (juce::Rectangle<int> area);
    void applyPresetHead (const char* firstOn, const char* secondOn);
    void paintWindowCard (juce::Graphics&);
    void paintPowerLampAndBadge (juce::Graphics&, bool on);
    void paintLiveVeil (juce::Graphics&, juce::Rectangle<float> body);

    void parameterValueChanged (int, float) override {}
    void parameterGestureChanged (int parameterIndex, bool gestureIsStarting) override;

    juce::AudioProcessorValueTreeState& parameters;
    std::vector<juce::RangedAudioParameter*> watchedParameters;
    std::vector<SliderBinding> sliderAttachments;
    std::vector<ComboBoxBinding> comboAttachments;
    std::vector<ButtonBinding> buttonAttachments;
    std::unique_ptr<juce::ParameterAttachment> modeAttachment, syncListener;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EffectsSection)
};
