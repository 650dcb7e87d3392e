#include "processor/KestrelDuneAudioProcessor.h"

// The factory function the plug-in wrapper calls for every new instance.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new KestrelDuneAudioProcessor();
}
