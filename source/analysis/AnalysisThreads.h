#pragma once

#include "processor/KestrelDuneAudioProcessor.h"

// The processor's analysis worker threads. The processor stops each one with
// its time-out before it replaces or destroys it; every run also watches the
// exit request, so a stop ends it between steps.

// Analyses what the breath capture recorded while the host played.
class KestrelDuneAudioProcessor::AnalysisThread : public juce::Thread
{
public:
    AnalysisThread (BreathAnalyzer& analyzerToRun, float sensitivityAtStart)
        : juce::Thread ("BreathAnalysis"), analyzer (analyzerToRun), sensitivity (sensitivityAtStart)
    {
    }

    void run() override;

private:
    BreathAnalyzer& analyzer;
    const float sensitivity;
};

// Reads the breath media list into the breath capture and analyses it.
class KestrelDuneAudioProcessor::OfflineAnalysisThread : public juce::Thread
{
public:
    explicit OfflineAnalysisThread (KestrelDuneAudioProcessor& owner)
        : juce::Thread ("OfflineAnalysis"), processor (owner), projectRate (owner.preparedSampleRate)
    {
    }

    void run() override;

private:
    KestrelDuneAudioProcessor& processor;
    // Read once, on the message thread that starts the run.
    const double projectRate;
};

// Reads the room media list into the room capture and analyses it.
class KestrelDuneAudioProcessor::RoomOfflineAnalysisThread : public juce::Thread
{
public:
    explicit RoomOfflineAnalysisThread (KestrelDuneAudioProcessor& owner)
        : juce::Thread ("RoomOfflineAnalysis"), processor (owner), projectRate (owner.preparedSampleRate)
    {
    }

    void run() override;

private:
    KestrelDuneAudioProcessor& processor;
    const double projectRate;
};

// Reads the noise media list into the noise capture and analyses it.
class KestrelDuneAudioProcessor::NoiseOfflineAnalysisThread : public juce::Thread
{
public:
    explicit NoiseOfflineAnalysisThread (KestrelDuneAudioProcessor& owner)
        : juce::Thread ("NoiseOfflineAnalysis"), processor (owner), projectRate (owner.preparedSampleRate)
    {
    }

    void run() override;

private:
    KestrelDuneAudioProcessor& processor;
    const double projectRate;
};

// Reads the click media list into the click capture and analyses it.
class KestrelDuneAudioProcessor::ClickOfflineAnalysisThread : public juce::Thread
{
public:
    explicit ClickOfflineAnalysisThread (KestrelDuneAudioProcessor& owner)
        : juce::Thread ("ClickOfflineAnalysis"), processor (owner), projectRate (owner.preparedSampleRate)
    {
    }

    void run() override;

private:
    KestrelDuneAudioProcessor& processor;
    const double projectRate;
};
