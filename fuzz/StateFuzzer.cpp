// libFuzzer entry for everything that reads saved state from outside: the
// state block validator, the A/B slot text reader and the three analysis
// payload readers. The first input byte picks the reader; the rest is its input.

#include "processor/ParameterLayout.h"
#include "state/AbSnapshots.h"
#include "analysis/AnalysisPayloadCodec.h"
#include "state/StateValidator.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdint>
#include <cstdlib>

namespace
{
// Just enough of a processor to own the real parameter tree.
class FuzzProcessor : public juce::AudioProcessor
{
public:
    FuzzProcessor() : parameters (*this, nullptr, "Parameters", createParameterLayout()) {}

    const juce::String getName() const override { return "fuzz"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

    juce::AudioProcessorValueTreeState parameters;
};

FuzzProcessor* processor = nullptr;

void writeSeed (const juce::File& folder, const char* name, char selector, const void* data, size_t size)
{
    juce::MemoryBlock block (&selector, 1);
    block.append (data, size);
    folder.getChildFile (name).replaceWithData (block.getData(), block.getSize());
}

// Valid inputs of every kind, so the fuzzer starts from the real formats.
void writeSeeds (const juce::File& folder)
{
    folder.createDirectory();

    auto tree = processor->parameters.copyState();
    tree.setProperty ("stateFormatVersion", 4, nullptr);
    tree.setProperty ("abShowingA", true, nullptr);
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (*tree.createXml(), block);
    writeSeed (folder, "state", 0, block.getData(), block.getSize());

    const auto slot = stateTreeToXmlText (tree);
    writeSeed (folder, "slot", 1, slot.toRawUTF8(), slot.getNumBytesAsUTF8());

    juce::MemoryOutputStream breath, room, noise;
    writeBreathPayload (breath, 44100.0, { { 100, 900, 200, 800, 0.5f, 0.25f }, { 1000, 2000, 1100, 1900, 1.0f, 0.0f } });
    writeRoomPayload (room, 48000.0, { { 10, 20, 12, 18, 0.5f, { 0.1f, 0.2f, 0.3f, 0.4f } } });
    NoisePayload noisePayload;
    noisePayload.sampleRate = 48000.0;
    noisePayload.regions.push_back ({ 0, 48000, 100, 47900, 1.0f, { 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f } });
    writeNoisePayload (noise, noisePayload);
    writeSeed (folder, "breath", 2, breath.getData(), breath.getDataSize());
    writeSeed (folder, "room", 3, room.getData(), room.getDataSize());
    writeSeed (folder, "noise", 4, noise.getData(), noise.getDataSize());
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    // Both live until the process ends: the fuzzer exits without unwinding, and
    // tearing JUCE down from a static destructor frees its shutdown list twice.
    static auto* juceInitialiser = new juce::ScopedJuceInitialiser_GUI();
    juce::ignoreUnused (juceInitialiser);
    processor = new FuzzProcessor();

    if (const auto* seedFolder = std::getenv ("KD_FUZZ_SEED_DIR"))
        writeSeeds (juce::File (seedFolder));

    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;

    const auto* body = data + 1;
    const auto bodySize = size - 1;
    // A current rate of 0 (not prepared) or one of the usual host rates.
    static constexpr double rates[] = { 0.0, 22050.0, 44100.0, 48000.0, 96000.0, 192000.0 };
    const auto rate = rates[(data[0] >> 4) % 6];

    switch (data[0] % 5)
    {
        case 0:
            validateStateData (bodySize > 0 ? body : nullptr, (int) bodySize, processor->parameters);
            break;
        case 1:
        {
            // A slot text reaches the reader as a property of a parsed (valid UTF-8) document.
            const auto* text = reinterpret_cast<const char*> (body);
            if (juce::CharPointer_UTF8::isValidString (text, (int) bodySize))
                readEmbeddedState (juce::String::fromUTF8 (text, (int) bodySize), processor->parameters);
            break;
        }
        case 2:
            readBreathPayload (body, bodySize, rate);
            break;
        case 3:
            readRoomPayload (body, bodySize, rate);
            break;
        default:
            readNoisePayload (body, bodySize, rate);
            break;
    }
    return 0;
}
