#pragma once

#include "gui/foundation/ChipButton.h"
#include "gui/foundation/DetentRotarySlider.h"
#include "gui/foundation/ParameterAttachments.h"
#include "gui/foundation/SectionBase.h"
#include "gui/foundation/SectionDropdown.h"
#include "gui/scope/EqCurveState.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>

// The EQ card: a mode dropdown picks the EQ's job, TONE (Body, Clarity,
// Air), CLEANUP (dynamic Mud and Box with shared Q and Tune) or COLOUR
// (four guarded sweetening amounts and a Clean/Dirty character); only the
// chosen job's controls show. A mode-aware AUTO asks the editor to run the
// matching analysis. The card also fills the scope's curve record from its
// controls. Message thread only.
class EqSection : public SectionBase
{
public:
    explicit EqSection (juce::AudioProcessorValueTreeState& tree);
    ~EqSection() override;

    std::function<void()> onEqCurveChanged;
    std::function<void()> onCleanupAutoRequested;
    std::function<void()> onEqAutoRequested;
    std::function<void()> onColourAutoRequested;

    void paint (juce::Graphics& g) override { SectionBase::paint (g); }
    void resized() override;
    void updatePowerState() override;

    void setAutoRunning (bool running, const juce::String& text);
    EqCurveState makeEqCurveState (float hpfHz, float lpfHz, float bodyHz, float clarityHz, float airHz,
                                   float bodyQ, float clarityQ, float airQ) const;
    void updateEqModeVisibility();
    void setEqControlsEnabled (bool on);

    // The knobs' value texts.
    static juce::String gainText (double value);
    static juce::String depthText (double value);
    static juce::String tuneText (double value);
    static juce::String qText (double value);
    static juce::String colourText (double value);

    enum KnobIndex { body, clarity, air, mud, box, tune, q, warmth, honey, bite, silk, knobCount };
    DetentRotarySlider& knob (int index) const { return *knobs[(size_t) index]; }
    juce::Label& caption (int index) { return captions[(size_t) index]; }

    juce::AudioProcessorValueTreeState& parameters;
    SectionDropdown modeBox { "EQ Mode" };
    ComboBoxBinding modeAttachment;
    std::array<std::unique_ptr<DetentRotarySlider>, knobCount> knobs;
    std::array<SliderBinding, knobCount> knobAttachments;
    SectionDropdown rangeBox { "Range" }, characterBox { "Character" };
    ComboBoxBinding rangeAttachment, characterAttachment;
    ChipButton deltaChip { "DELTA" }, autoGainChip { "AUTO GAIN" }, autoChip { "AUTO" };
    ButtonBinding deltaAttachment, autoGainAttachment;
    std::array<juce::Label, 12> captions; // the knobs' captions in knob order, then RANGE
    bool autoRunning = false;
    // The MUD and BOX cut centres in use, which the editor's timer keeps
    // current; the focus read-outs of the Cleanup knobs show them.
    float mudCentreHz = 250.0f, boxCentreHz = 800.0f;

    // The band a bell of this centre and Q acts on: its edges an octave
    // bandwidth of 2 asinh (1 / 2Q) / ln 2 apart, centred on it.
    static juce::Range<float> bandAround (float centreHz, float q);

    // One knob's identity: its name, parameter, caption, knob flags, value
    // text and the kind of focus event it posts.
    struct KnobSpec
    {
        const char* name;
        const char* parameterId;
        const char* caption;
        int scale;
        bool bipolar;
        juce::String (*valueText) (double);
        int focusKind;
    };

private:
    static const std::array<KnobSpec, knobCount>& knobSpecs();

    void setUpModeBox();
    void setUpKnobs();
    void setUpDropdownsAndChips();
    void setUpListeners();
    void setTooltips();
    void knobMoved (int index);
    juce::Range<float> focusBandOf (int index) const;
    void autoClicked();
    int modeId() const { return modeBox.getSelectedId(); }
    void layoutKnobRow (juce::Rectangle<int> body, std::initializer_list<int> knobIndices, int usableWidth, int usableHeight);
    void layoutCleanupKnobs (int top, int innerWidth, int usableHeight);

    std::unique_ptr<juce::ParameterAttachment> powerListener, modeListener;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EqSection)
};
