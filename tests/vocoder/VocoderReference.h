#pragma once

#include <juce_core/juce_core.h>

#include <vector>

// Access to the vocoder reference data: the folder named by KD_VOCODER_REFERENCE, else
// tests/data/vocoder in the repository.
namespace vocoderreference
{
juce::File folder();

// The parsed manifest.json (a void var when it cannot be read).
juce::var manifest();

// Names of every input the manifest lists.
juce::StringArray inputNames();

// Raw little-endian arrays; empty when the file is missing.
std::vector<double> readDoubles (const juce::String& fileName);
std::vector<double> readFloatsAsDoubles (const juce::String& fileName);
} // namespace vocoderreference
