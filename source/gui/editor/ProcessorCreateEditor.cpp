#include "gui/editor/KestrelDuneAudioProcessorEditor.h"
#include "processor/Diagnostics.h"
#include "processor/KestrelDuneAudioProcessor.h"

// The processor's editor factory lives with the editor, so the processing
// library needs no GUI code.
juce::AudioProcessorEditor* KestrelDuneAudioProcessor::createEditor()
{
    writeLoadLog ("Processor: createEditor");
    return new KestrelDuneAudioProcessorEditor (*this);
}
