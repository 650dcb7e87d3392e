#pragma once

#include "gui/foundation/AutoListener.h"
#include "gui/foundation/ChipButton.h"
#include "gui/foundation/DetentRotarySlider.h"
#include "gui/foundation/ParameterAttachments.h"
#include "gui/foundation/SectionBase.h"
#include "gui/sections/AutoVoiceStats.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <optional>
#include <vector>

// The INPUT card: input gain, the input high- and low-pass cutoffs, the
// FLAT / LOWCUT / PHONE filter shortcuts and an AUTO listen that sets a
// conservative gain plus an 80 Hz low-cut. It only writes parameters and
// reports to the editor through its callbacks; the editor's timer feeds the
// AUTO listen. Message thread only.
class InputSection : public SectionBase
{
public:
    explicit InputSection (juce::AudioProcessorValueTreeState& tree);
    ~InputSection() override;

    std::function<void()> onEqCurveChanged;
    std::function<void (const juce::String&)> onInputFilterPreset;
    std::function<void()> onAutoStarted;
    std::function<void (bool applied)> onAutoFinished;

    void resized() override;
    void updatePowerState() override;

    void startInputAuto();
    void finishInputAuto();

    void applyInputFlat();
    void toggleInputLowCut();
    void toggleInputPhone();
    // The cutoffs the scope draws: a filter that is off draws as none.
    float shownHighPassHz() const;
    float shownLowPassHz() const;
    static constexpr float offHighPassHz = 20.0f, offLowPassHz = 20000.0f;

    bool isInputLowCut() const;
    bool isInputPhone() const;
    void refreshInputShortcuts();

    // A gesture-wrapped plain write; skipped when the parameter is missing
    // or already within 0.0005 of the target.
    void setParameterPlain (const juce::String& parameterId, float plainValue);

    static juce::String formatFrequency (float hz);
    void updateInputGainText();

    // The AUTO result for the gathered statistics and noise floor, before
    // the "no needless change" rule; nullopt when there was too little voice.
    static std::optional<float> computeAutoGain (const AutoVoiceStats& stats, float noiseFloorDb);

    juce::AudioProcessorValueTreeState& parameters;
    ChipButton autoChip { "AUTO" }, flatChip { "FLAT" }, lowCutChip { "LOWCUT" }, phoneChip { "PHONE" };
    DetentRotarySlider gainKnob, hpfKnob, lpfKnob;
    SliderBinding gainAttachment, hpfAttachment, lpfAttachment;
    juce::Label gainLabel, hpfLabel, lpfLabel;
    bool listening = false;
    AutoListener listener;
    AutoVoiceStats stats;

private:
    float rawValue (const char* id, float fallback) const;
    bool isSwitchOn (const char* id) const;
    void setUpKnobs();
    void setUpChips();
    void filterKnobMoved (DetentRotarySlider& knob, int kind, const juce::String& prefix);
    void filterDragStarted (const char* enableId);
    void applyFilterSetting (bool hpfOn, float hpfHz, bool lpfOn, float lpfHz, const juce::String& name);

    std::vector<std::unique_ptr<juce::ParameterAttachment>> filterSwitchListeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InputSection)
};
