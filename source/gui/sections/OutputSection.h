#pragma once

#include "gui/foundation/ChipButton.h"
#include "gui/foundation/DetentRotarySlider.h"
#include "gui/foundation/ParameterAttachments.h"
#include "gui/foundation/SectionBase.h"
#include "gui/sections/GrMeterWell.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>

// The OUTPUT card: final trim, push into the limiter, the limiter's ceiling
// (and, in the advanced view, release and look-ahead), the limiter switch,
// the Output AUTO chip that starts the processor's output auto level, and
// the gain-reduction well. The editor's timer hands it the limiter's gain
// reduction and whether a measured trim is in effect. It changes processing
// only by writing parameters. Message thread only.
class OutputSection : public SectionBase,
                      private juce::Button::Listener
{
public:
    explicit OutputSection (juce::AudioProcessorValueTreeState& tree);
    ~OutputSection() override;

    std::function<void (bool open)> onAdvancedToggled;
    std::function<void()> onClearAutoTrim;

    void resized() override;
    void updatePowerState() override;

    // The limiter's reduction in dB (non-finite or negative gives 0, at most
    // 24), stored as the well's reading; repaints the well when it moved.
    void setGainReduction (float grDb);
    float getGainReduction() const noexcept { return well.grDb; }

    // The editor's per-tick write of the well: its bar target (0..1) and
    // whether output and limiter are both on.
    void setWell (float target, bool active);

    juce::AudioProcessorValueTreeState& parameters;
    DetentRotarySlider trimKnob, ceilingKnob, pushKnob, releaseKnob, lookKnob;
    SliderBinding trimAttachment, ceilingAttachment, pushAttachment, releaseAttachment, lookAttachment;
    juce::Label trimCaption, ceilingCaption, pushCaption, releaseCaption, lookCaption;
    GrMeterWell well { juce::Colour (0xfff08530u) };
    ChipButton advChip { "ADV" }, limChip { "LIM" }, autoChip { "AUTO" };

    bool advancedOpen = false;
    bool limiterEnabled = true;
    bool autoLevelOn = false;
    bool trimActive = false; // written by the editor's timer
    bool powered = true;

private:
    struct KnobSpec;
    static const KnobSpec& specFor (int index);
    DetentRotarySlider& knobAt (int index);
    SliderBinding& attachmentAt (int index);
    juce::Label& captionAt (int index);

    void buttonClicked (juce::Button*) override;
    void setUpKnobs();
    void setUpChips();
    void setUpListeners();
    void setUpFocusAndTooltips();
    void knobMoved (int index);
    void writeSwitch (const char* parameterId, bool on);
    bool isPowerSwitchOn() const;

    void applyPowerState (bool on);
    void refreshLimiterControls();
    void applyAdvancedView();

    std::unique_ptr<juce::ParameterAttachment> powerListener, advListener, limiterListener, autoLevelListener;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OutputSection)
};
