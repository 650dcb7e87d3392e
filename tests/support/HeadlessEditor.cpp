// The processor's editor for test builds without the editor library
// (KD_BUILD_GUI=OFF, the scalar build): the processor's table of virtual
// functions names createEditor, so a test executable that links the processor
// needs a definition even though no test opens an editor there.
#include "processor/KestrelDuneAudioProcessor.h"

juce::AudioProcessorEditor* KestrelDuneAudioProcessor::createEditor()
{
    return nullptr;
}
