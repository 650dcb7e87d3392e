#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// The transport kd-host gives the plug-in: playing from a sample position at
// a tempo (120 BPM unless set) in 4/4, moved on by every processed block. The
// tests and benchmarks that run the processor in process give it the same.
class HostTransport : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setIsPlaying (true);
        info.setTimeInSamples (samplePosition);
        info.setTimeInSeconds ((double) samplePosition / sampleRate);
        info.setBpm (bpm);
        info.setTimeSignature (juce::AudioPlayHead::TimeSignature { 4, 4 });
        info.setPpqPosition ((double) samplePosition / sampleRate * bpm / 60.0);
        return info;
    }

    void advance (int numSamples) { samplePosition += numSamples; }
    void moveTo (juce::int64 sample) { samplePosition = sample; }
    juce::int64 getSamplePosition() const { return samplePosition; }
    void setSampleRate (double rate) { sampleRate = rate; }
    void setBpm (double newBpm) { bpm = newBpm; }

private:
    juce::int64 samplePosition = 0;
    double sampleRate = 48000.0;
    double bpm = 120.0;
};
