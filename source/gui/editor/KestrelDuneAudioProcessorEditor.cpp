#include "gui/editor/KestrelDuneAudioProcessorEditor.h"

#include "processor/KestrelDuneAudioProcessor.h"

KestrelDuneAudioProcessorEditor::KestrelDuneAudioProcessorEditor (KestrelDuneAudioProcessor& owner)
    : juce::AudioProcessorEditor (owner)
{
    setSize (canvasWidth / 2, canvasHeight / 2);
}

void KestrelDuneAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff1b1d22));
    g.setColour (juce::Colours::white);
    g.setFont (28.0f);
    g.drawText ("KestrelDune", getLocalBounds(), juce::Justification::centred);
}
