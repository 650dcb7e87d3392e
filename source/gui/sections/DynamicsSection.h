#pragma once

#include "gui/foundation/AutoListener.h"
#include "gui/foundation/ChipButton.h"
#include "gui/foundation/DetentRotarySlider.h"
#include "gui/foundation/ParameterAttachments.h"
#include "gui/foundation/SectionBase.h"
#include "gui/foundation/SectionDropdown.h"
#include "gui/sections/AutoVoiceStats.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

// The DYNAMICS card: the fast Peak and slow Level stages of the two-stage
// compressor, their order (the flow arrow), the parallel blend, Input Push,
// slow Auto Gain and an AUTO that sets all of them from the voice. The basic
// view shows PEAK, LEVEL and PARALLEL; ADV swaps them for a ratio / attack /
// release grid per stage. The editor's timer feeds the AUTO listen.
// Message thread only.
class DynamicsSection : public SectionBase,
                        public juce::Button::Listener
{
public:
    // The stage-order switch: an arrow pointing from the first stage to the
    // second, orange (Peak first) or teal (Level first).
    class FlowArrowButton : public juce::Button
    {
    public:
        FlowArrowButton() : juce::Button ("Signal Flow") {}
        void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    };

    explicit DynamicsSection (juce::AudioProcessorValueTreeState& tree);
    ~DynamicsSection() override;

    std::function<void (bool open)> onAdvancedToggled;
    std::function<void()> onAutoStarted;
    std::function<void (bool applied)> onAutoFinished;

    void paintOverChildren (juce::Graphics&) override;
    void resized() override;
    void updatePowerState() override;
    void buttonClicked (juce::Button*) override;

    void applyPowerState (bool on);
    void updateAdvancedVisibility();

    void startDynamicsAuto();
    // One editor tick of a listen: the input level and peak (linear) at
    // nowSec. Finishes the listen on the tick that reports done.
    void feedAutoListen (float level, float peak, double nowSec);
    void finishDynamicsAuto();

    juce::AudioProcessorValueTreeState& parameters;
    SectionDropdown inputPushDropdown { "Input Push" };
    ComboBoxBinding inputPushAttachment;
    ChipButton autoChip { "AUTO" }, autoGainChip { "AUTO GAIN" }, advChip { "ADV" };
    bool advancedOpen = false;
    bool listening = false;
    AutoListener listener;
    AutoVoiceStats stats;

    DetentRotarySlider peakKnob, peakRatioKnob, peakAttackKnob, peakReleaseKnob;
    SliderBinding peakAttachment, peakRatioAttachment, peakAttackAttachment, peakReleaseAttachment;
    FlowArrowButton flowArrow;
    ButtonBinding flowAttachment;
    DetentRotarySlider levelKnob, levelRatioKnob, levelAttackKnob, levelReleaseKnob, parallelKnob;
    SliderBinding levelAttachment, levelRatioAttachment, levelAttackAttachment, levelReleaseAttachment, parallelAttachment;
    ButtonBinding autoGainAttachment;

    juce::Label peakCaption, levelCaption, parallelCaption;
    juce::Label peakRatioCaption, peakAttackCaption, peakReleaseCaption;
    juce::Label levelRatioCaption, levelAttackCaption, levelReleaseCaption;
    juce::Label ratioHeader, attackHeader, releaseHeader, peakRowLabel, levelRowLabel;

    int dividerX = 0, dividerY = 0, dividerWidth = 0;

private:
    void setUpDropdown();
    void setUpKnobs();
    void setUpCaptions();
    void setUpListeners();
    void setTooltips();
    bool isPowerSwitchOn() const;
    void postPercent (const juce::String& prefix, float value);
    void postFlowText();
    void layoutBasicView (juce::Rectangle<int> body, int innerWidth, int innerHeight);
    void layoutAdvancedView (int header, int innerWidth, int innerHeight);
    void parkBasicControls();
    void parkAdvancedControls();

    std::unique_ptr<juce::ParameterAttachment> powerListener, advancedListener;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DynamicsSection)
};
