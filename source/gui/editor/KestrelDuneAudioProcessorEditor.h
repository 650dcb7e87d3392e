#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_audio_processors/juce_audio_processors.h>

class KestrelDuneAudioProcessor;

// The plug-in's editor window. For now it shows the product name on the
// editor's fixed canvas, scaled down to fit a common screen.
class KestrelDuneAudioProcessorEditor : public juce::AudioProcessorEditor
{
public:
    explicit KestrelDuneAudioProcessorEditor (KestrelDuneAudioProcessor& owner);
    ~KestrelDuneAudioProcessorEditor() override = default;

    void paint (juce::Graphics& g) override;

    static constexpr int canvasWidth = 840;
    static constexpr int canvasHeight = 1140;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KestrelDuneAudioProcessorEditor)
};
