#include "gui/editor/KestrelDuneAudioProcessorEditor.h"

#include "gui/foundation/UiFonts.h"
#include "processor/KestrelDuneAudioProcessor.h"

KestrelDuneAudioProcessorEditor::KestrelDuneAudioProcessorEditor (KestrelDuneAudioProcessor& owner)
    : juce::AudioProcessorEditor (owner)
{
    setLookAndFeel (&lookAndFeel);
    lookAndFeel.setPalette (makeDefaultThemePalette());
    setSize (canvasWidth / 2, canvasHeight / 2);
}

KestrelDuneAudioProcessorEditor::~KestrelDuneAudioProcessorEditor()
{
    setLookAndFeel (nullptr);
}

void KestrelDuneAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff1b1d22));
    g.setColour (juce::Colours::white);
    g.setFont (makeUiFont (28.0f, juce::Font::bold));
    g.drawText ("KestrelDune", getLocalBounds(), juce::Justification::centred);
}
