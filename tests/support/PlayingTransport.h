#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace testsupport
{
// A host transport that plays from `position` (in samples at `rate`) at
// 120 BPM in 4/4, as kd-host gives the plug-in; a test moves it along with
// the blocks it renders.
struct PlayingTransport : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setIsPlaying (true);
        info.setTimeInSamples (position);
        info.setTimeInSeconds ((double) position / rate);
        info.setBpm (120.0);
        info.setTimeSignature (juce::AudioPlayHead::TimeSignature { 4, 4 });
        info.setPpqPosition ((double) position / rate * 2.0);
        return info;
    }

    juce::int64 position = 0;
    double rate = 48000.0;
};
} // namespace testsupport
