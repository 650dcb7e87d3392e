#pragma once

#include <juce_core/juce_core.h>

// The command line of kd-host: COMMAND BUNDLE [ARGS] [OPTIONS].
struct HostOptions
{
    juce::String command;
    juce::String bundle;
    juce::StringArray positional;
    juce::StringArray sets;        // every --set ID=VALUE, in order
    juce::StringArray timedSets;   // every --at SECONDS:ID=VALUE, in order
    juce::StringPairArray values;  // options that take a value, by name without dashes
    juce::StringArray flags;       // options without a value

    bool hasFlag (const juce::String& name) const { return flags.contains (name); }
    juce::String getValue (const juce::String& name, const juce::String& fallback = {}) const;
    int getInt (const juce::String& name, int fallback) const;
    double getDouble (const juce::String& name, double fallback) const;

    // Parses argv; returns false with a message when the line is malformed.
    static bool parse (const juce::StringArray& args, HostOptions& result, juce::String& error);
};
