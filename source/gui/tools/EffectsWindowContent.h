#pragma once

#include "gui/foundation/DetentRotarySlider.h"
#include "gui/foundation/ParameterAttachments.h"
#include "gui/header/HeaderBar.h"
#include "gui/tools/CreativeToolTile.h"
#include "gui/tools/EffectsSection.h"
#include "processor/EngineTelemetry.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// The content of the Vocal Tools window: a header with the title, the SUITE
// PRESET dropdown and a beat screen; the tuning card with its TUNING button,
// STYLE, MODE, KEY and SCALE dropdowns, Find Key and knobs; the "Creative FX"
// row with the Advanced/Essentials button and four tiles that choose the
// effect view; and the EffectsSection. A 50 ms timer animates the header,
// follows the host beat, runs Find Key, refreshes the tiles and the tuning
// status, and shows the window's own tooltips. It changes processing only by
// writing parameters. Message thread only.
class EffectsWindowContent : public juce::Component,
                             private juce::Timer,
                             private juce::AudioProcessorParameter::Listener
{
public:
    EffectsWindowContent (juce::AudioProcessorValueTreeState& parameters, const EngineTelemetry* telemetry);
    ~EffectsWindowContent() override;

    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;

    // One step of the 50 ms timer; tests call it with a clock of their own.
    void timerCallback() override;

    // Layout.
    void setAdvancedView (bool advanced);
    void layoutTuningArea (juce::Rectangle<int> card);

    // Tuning.
    void applyTuningStyle (float styleValue);
    void updateTuningControlStates();
    void findKeyClicked();
    void stepFindKey (double elapsedMs);

    // Tiles and suite presets.
    void setEffectView (int view);
    void updateTileStates();
    void applySuitePreset (int presetId);
    void setParameterPlain (const juce::String& parameterId, float plainValue);

    // Tooltips.
    void updateWindowTooltip();
    void hideWindowTooltip();
    juce::Rectangle<int> layoutWindowTooltip (const juce::String& text, juce::Point<int> pointer) const;
    void paintWindowTooltip (juce::Graphics&);

    // The window's dark dropdown style, shared by its five dropdowns.
    static void styleWindowDropdown (juce::ComboBox&);

    // Painting helpers.
    void paintHeaderScreen (juce::Graphics&, juce::Rectangle<float> area);
    juce::String getStatusPillText() const;

    // Callbacks the editor installs.
    std::function<HeaderBar::BeatInfo()> beatProvider;
    std::function<void()> onFindKeyStarted;
    std::function<void (bool advanced)> onAdvancedToggled;
    // The framework's millisecond counter; tests replace it.
    std::function<juce::uint32()> millisecondCounter { [] { return juce::Time::getMillisecondCounter(); } };
    // Where the pointer is, in screen coordinates, or nothing for a touch
    // source; tests replace it.
    std::function<std::optional<juce::Point<float>>()> pointerScreenPosition;

    static constexpr int findKeyDurationMs = 8000;
    static constexpr int findKeyEarliestResultMs = 6000; // remaining time: 2 s after the click

    const EngineTelemetry* telemetry;
    juce::AudioProcessorValueTreeState* parameters;
    EffectsSection effectsSection;
    std::vector<std::unique_ptr<CreativeToolTile>> tiles;
    std::array<std::atomic<float>*, 4> moduleOnValues {};
    int effectView = 0;
    juce::Rectangle<int> headerArea, tuningArea, creativeRowArea;
    bool tuningEnabled = false;
    bool isLive = false;
    float statusStrength = 0.0f, statusConfidence = 0.0f;
    float animationPhase = 0.0f;
    bool advancedView = false;

    juce::String tipPendingText;
    juce::Component::SafePointer<juce::Component> tipPendingComponent;
    juce::String tipText;
    juce::Rectangle<int> tipBounds;
    juce::Point<int> tipPointer, tipAnchor;
    juce::uint32 tipHoverStartMs = 0;
    bool tipVisible = false;

    double beatPhase = 0.0;
    bool beatActive = false;
    float beatPulse = 0.0f;

    juce::TextButton tuningButton { "TUNING" }, advancedButton { "Advanced" };
    juce::Label suitePresetLabel;
    juce::ComboBox suitePresetBox;
    juce::Label styleLabel, modeLabel, keyLabel, scaleLabel;
    juce::ComboBox styleBox, modeBox, keyBox, scaleBox;
    juce::TextButton findKeyButton { "Find Key" };
    bool findKeyActive = false;
    double findKeyRemainingMs = 0.0;
    std::array<std::unique_ptr<DetentRotarySlider>, 7> knobs;
    std::array<juce::Label, 7> knobLabels;

private:
    void buildTuningControls();
    void buildTuningKnobs();
    void listenToTuningParameters();
    void buildAdvancedButton();
    void buildSuitePreset();
    void buildTiles();
    // Shows a view; a tile or preset writes "effectType" every time, opening
    // the window only when the view differs from it.
    void showEffectView (int view, bool writeWhenUnchanged);
    void finishFindKey (bool found);
    void stepBeat();
    void stepTuningStatus();
    void paintHeader (juce::Graphics&);
    void paintTuningCard (juce::Graphics&);
    void paintStatusPill (juce::Graphics&);
    void paintCreativeRow (juce::Graphics&);
    juce::Component* findTooltipSource (juce::Point<int> point, juce::String& text);

    void parameterValueChanged (int, float) override {}
    void parameterGestureChanged (int, bool gestureIsStarting) override;

    juce::uint32 lastTickMs = 0;
    juce::uint32 findKeyServedAtStart = 0;
    bool writingSuitePreset = false;
    juce::RangedAudioParameter* styleParameter = nullptr;

    ButtonBinding tuningAttachment;
    std::vector<std::unique_ptr<juce::ParameterAttachment>> tuningListeners;
    ComboBoxBinding styleAttachment, modeAttachment, keyAttachment, scaleAttachment;
    std::array<SliderBinding, 7> knobAttachments;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EffectsWindowContent)
};
