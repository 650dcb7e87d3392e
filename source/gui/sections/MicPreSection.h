#pragma once

#include "gui/foundation/AutoListener.h"
#include "gui/foundation/ChipButton.h"
#include "gui/foundation/DetentRotarySlider.h"
#include "gui/foundation/ParameterAttachments.h"
#include "gui/foundation/SectionBase.h"
#include "gui/foundation/SectionDropdown.h"
#include "gui/sections/AutoVoiceStats.h"

#include <juce_audio_processors/juce_audio_processors.h>

// The MIC PRE card: preamp Type and Focus dropdowns, DRIVE and MIX knobs,
// AUTO GAIN, and an AUTO listen that picks a restrained Type, Focus, Drive
// and Mix from the voice's level, peaks and crest. The editor's timer feeds
// the listen. Message thread only.
class MicPreSection : public SectionBase
{
public:
    explicit MicPreSection (juce::AudioProcessorValueTreeState& tree);
    ~MicPreSection() override;

    std::function<void()> onAutoStarted;
    std::function<void (bool applied)> onAutoFinished;

    void resized() override;
    void updatePowerState() override;

    void startMicPreAuto();
    void finishMicPreAuto();
    void updateMicPreTypeText();
    void setMicPreControlsEnabled (bool on);

    // The AUTO choice for gathered statistics, before quantising.
    struct AutoChoice
    {
        int type = 0, focus = 1;
        float driveTarget = 0.09f, mixTarget = 0.45f;
    };
    static AutoChoice chooseAutoSettings (const AutoVoiceStats& stats);
    static bool hasEnoughVoice (const AutoVoiceStats& stats);

    // The target rounded to the step, or the current value when that is
    // within the tolerance of it, so small differences keep the user's value.
    float quantizeAutoTarget (const juce::String& parameterId, float target, float step, float tolerance) const;
    void setChoiceParameter (const juce::String& parameterId, int index);
    void setParameterPlain (const juce::String& parameterId, float plainValue);

    juce::AudioProcessorValueTreeState& parameters;
    ChipButton autoChip { "AUTO" }, autoGainChip { "AUTO GAIN" };
    SectionDropdown typeDropdown { "Type" }, focusDropdown { "Focus" };
    ComboBoxBinding typeAttachment, focusAttachment;
    DetentRotarySlider driveKnob, mixKnob;
    SliderBinding driveAttachment, mixAttachment;
    ButtonBinding autoGainAttachment;
    juce::Label driveCaption, mixCaption;
    bool listening = false;
    AutoListener listener;
    AutoVoiceStats stats;

private:
    bool isPowerSwitchOn() const;
    void setUpDropdowns();
    void setUpKnobs();
    void setTooltips();
    void knobMoved (DetentRotarySlider& knob, const juce::String& prefix);
    void dropdownChanged (juce::ComboBox& box);

    std::unique_ptr<juce::ParameterAttachment> powerListener;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MicPreSection)
};
