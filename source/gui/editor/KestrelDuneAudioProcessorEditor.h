#pragma once

#include "gui/foundation/CustomLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_audio_processors/juce_audio_processors.h>

class KestrelDuneAudioProcessor;

// The plug-in's editor window. For now it shows the product name on the
// editor's fixed canvas, scaled down to fit a common screen.
class KestrelDuneAudioProcessorEditor : public juce::AudioProcessorEditor
{
public:
    explicit KestrelDuneAudioProcessorEditor (KestrelDuneAudioProcessor& owner);
    ~KestrelDuneAudioProcessorEditor() override;

    void paint (juce::Graphics& g) override;

    static constexpr int canvasWidth = 840;
    static constexpr int canvasHeight = 1140;

private:
    // Constructed before any child and set on the editor, so every child
    // inherits it.
    CustomLookAndFeel lookAndFeel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KestrelDuneAudioProcessorEditor)
};
