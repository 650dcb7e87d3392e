#pragma once

#include "gui/foundation/AutoListener.h"
#include "gui/foundation/ChipButton.h"
#include "gui/foundation/DetentRotarySlider.h"
#include "gui/foundation/ParameterAttachments.h"
#include "gui/foundation/SectionBase.h"
#include "gui/foundation/SectionDropdown.h"
#include "gui/scope/TapeDisplayState.h"
#include "gui/sections/AutoVoiceStats.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>

// The TAPE card: tape speed, saturation, push and tone in the basic view;
// bias, head bump, wow and flutter (with a LINK chip that moves wow and
// flutter together) in the advanced view; AUTO GAIN; and an AUTO listen that
// chooses speed and restrained saturation, tone and transport motion. It
// changes processing only through its parameters and hands the scope a
// TapeDisplayState snapshot. Message thread only.
class TapeSection : public SectionBase
{
public:
    explicit TapeSection (juce::AudioProcessorValueTreeState& tree);
    ~TapeSection() override;

    std::function<void()> onAutoStarted;
    std::function<void (bool success)> onAutoFinished;
    std::function<void()> onTapeChanged;
    std::function<void (bool linked)> onLinkChanged;

    void resized() override;
    void updatePowerState() override;

    // The scope's tape snapshot from the knobs and the speed dropdown.
    TapeDisplayState getDisplayState() const;

    // AUTO: the chip (or Master AUTO) starts a listen, the editor feeds it
    // one reading per tick, and the tick that completes it finishes it.
    void startTapeAuto();
    // One editor tick of a running listen; finishes the listen when done.
    void feedTapeAuto (float level, float peak, double nowSeconds);
    void finishTapeAuto();

    // Writes a plain value (skipped when already within 0.0005) with the
    // LINK copy held off for the duration of the write.
    void setParameterPlain (const juce::String& parameterId, float plainValue);

    void setTapeAdvancedView();
    void applyPowerState (bool on);

    juce::AudioProcessorValueTreeState& parameters;
    SectionDropdown speedDropdown { "Mode" };
    ComboBoxBinding speedAttachment;
    ChipButton autoChip { "AUTO" }, autoGainChip { "AUTO GAIN" }, advChip { "ADV" }, linkChip { "LINK" };
    ButtonBinding autoGainAttachment;
    bool advancedOpen = false;
    bool linkGuard = false;

    DetentRotarySlider satKnob, pushKnob, toneKnob, biasKnob, bumpKnob, flutterKnob, wowKnob;
    SliderBinding satAttachment, pushAttachment, toneAttachment, biasAttachment, bumpAttachment, flutterAttachment, wowAttachment;
    juce::Label satCaption, pushCaption, toneCaption, biasCaption, bumpCaption, flutterCaption, wowCaption;

    bool listening = false;
    AutoListener listener;
    AutoVoiceStats stats;

private:
    struct KnobSpec;
    static const KnobSpec& specFor (int index);
    DetentRotarySlider& knobAt (int index);
    SliderBinding& attachmentAt (int index);
    juce::Label& captionAt (int index);

    void setUpDropdown();
    void setUpChips();
    void setUpKnobs();
    void setUpListeners();
    void installCallbacks();
    void knobMoved (int index);
    void speedChanged();
    void advClicked();
    void linkClicked();
    bool isPowerSwitchOn() const;
    void changed();

    std::unique_ptr<juce::ParameterAttachment> powerListener, advListener;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TapeSection)
};
