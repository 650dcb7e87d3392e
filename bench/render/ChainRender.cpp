// Renders the benchmark's chain settings to raw float files and compares two
// such renders, so that a change made for speed can be checked to leave the
// output the same up to float rounding, and a change of latency to leave it
// the same but for its delay.
//
//   kd_chain_render render DIR [SECONDS]   one DIR/<case>.f32 and DIR/<case>.latency per case
//   kd_chain_render compare DIR_A DIR_B [TOLERANCE]
//
// Each .f32 file holds the rendered blocks, channels interleaved per block; the
// .latency file the latency the processor reported. compare lines the two
// renders up by the difference of their latencies, over the samples both hold,
// and prints the largest difference of every case; it fails when one is above
// its tolerance: TOLERANCE for every case when given; otherwise 1e-5 (-100 dB
// of full scale) for a stage alone, where float rounding stays near 1e-6, and
// 1e-3 (-60 dB) for the whole chain and the factory presets. Their figure is
// looser because the EQ colour shelves are low-frequency float biquads, which
// turn a last-bit change in their input or coefficients into differences of a
// few 1e-4.
#include "../ChainRig.h"

#include <array>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <memory>

namespace
{
using namespace chainrig;

struct Case
{
    std::string name;
    Settings settings;
    float mode;
    int factoryPreset = -1; // when set, the preset's values instead of settings and mode
};

// The tuner and the effects that only the whole chain runs otherwise, each
// alone; the character twice: shifted as in the chain, and driven hard unshifted.
std::vector<Case> effectCases()
{
    const Settings character { { "effectOn", 1.0f },        { "effectCharacterOn", 1.0f },      { "effectCharacterPitch", -9.0f },
                               { "effectCharacterSub", 0.3f }, { "effectCharacterDrive", 0.2f }, { "effectCharacterMonster", 0.3f },
                               { "effectCharacterMix", 0.7f } };
    const Settings characterDriven { { "effectOn", 1.0f }, { "effectCharacterOn", 1.0f }, { "effectCharacterSub", 0.8f },
                                     { "effectCharacterDrive", 1.0f }, { "effectCharacterMix", 1.0f } };
    const Settings harmony { { "effectOn", 1.0f }, { "effectHarmonyOn", 1.0f }, { "effectHarmonyVoice1", 4.0f },
                             { "effectHarmonyVoice2", 2.0f } };
    const Settings tuning { { "tuningOn", 1.0f }, { "tuningAmount", 0.8f } };
    return { { "stageCharacter", stageAlone (character), post },
             { "stageCharacterDriven", stageAlone (characterDriven), post },
             { "stageHarmony", stageAlone (harmony), post },
             { "stageTuning", stageAlone (tuning), post } };
}

std::vector<Case> cases()
{
    std::vector<Case> all { { "chainAllOnPost2x", everyStageOn(), post }, { "chainAllOnLive", everyStageOn(), live } };
    for (auto& stage : stageTable())
        all.push_back ({ "stage" + std::string (stage.name), stageAlone (stage.settings), post });
    for (auto& effect : effectCases())
        all.push_back (std::move (effect));

    juce::ScopedJuceInitialiser_GUI juceInit;
    KestrelDuneAudioProcessor presetSource;
    const auto& presets = presetSource.getPresetManager().getFactoryPresets();
    for (int i = 0; i < (int) presets.size(); ++i)
        all.push_back ({ "preset" + presets[(size_t) i].name.removeCharacters (" -").toStdString(), {}, post, i });
    return all;
}

std::unique_ptr<ChainRig> rigFor (const Case& c)
{
    if (c.factoryPreset >= 0)
        return std::make_unique<ChainRig> (c.factoryPreset);
    return std::make_unique<ChainRig> (c.settings, c.mode, oversampling2x);
}

int render (const juce::File& folder, double seconds)
{
    folder.createDirectory();
    const int blocks = (int) std::ceil (seconds * benchRate / benchBlock);
    for (auto& c : cases())
    {
        const auto rig = rigFor (c);
        std::ofstream out (folder.getChildFile (c.name + ".f32").getFullPathName().toStdString(), std::ios::binary);
        for (int b = 0; b < blocks; ++b)
        {
            rig->processBlock();
            for (int ch = 0; ch < benchChannels; ++ch)
                out.write (reinterpret_cast<const char*> (rig->output().getReadPointer (ch)),
                           (std::streamsize) (sizeof (float) * (size_t) benchBlock));
        }
        folder.getChildFile (c.name + ".latency").replaceWithText (juce::String (rig->latency()));
        std::cout << "rendered " << c.name << ", latency " << rig->latency() << "\n";
    }
    return 0;
}

// One render's channels, each a run of samples, and the latency it reported.
struct Render
{
    std::array<std::vector<float>, benchChannels> channels;
    int latency = 0;
};

bool readRender (const juce::File& folder, const std::string& name, Render& render)
{
    juce::MemoryBlock data;
    if (! folder.getChildFile (name + ".f32").loadFileAsData (data))
        return false;

    const auto* samples = static_cast<const float*> (data.getData());
    const auto blocks = data.getSize() / (sizeof (float) * benchChannels * benchBlock);
    for (size_t b = 0; b < blocks; ++b)
        for (size_t ch = 0; ch < benchChannels; ++ch)
        {
            const auto* block = samples + (b * benchChannels + ch) * benchBlock;
            render.channels[ch].insert (render.channels[ch].end(), block, block + benchBlock);
        }

    render.latency = folder.getChildFile (name + ".latency").loadFileAsString().getIntValue();
    return blocks > 0;
}

constexpr double stageTolerance = 1.0e-5;
constexpr double chainTolerance = 1.0e-3;

// tolerance < 0: each case's default.
int compare (const juce::File& a, const juce::File& b, double tolerance)
{
    bool allWithin = true;
    for (auto& c : cases())
    {
        Render left, right;
        if (! readRender (a, c.name, left) || ! readRender (b, c.name, right)
            || left.channels[0].size() != right.channels[0].size())
        {
            std::cout << c.name << ": missing or of different length\n";
            allWithin = false;
            continue;
        }

        // Sample i of the left render is sample i + shift of the right one.
        const auto shift = right.latency - left.latency;
        const auto length = (int) left.channels[0].size();
        double largest = 0.0, peak = 0.0;
        for (size_t ch = 0; ch < benchChannels; ++ch)
            for (int i = std::max (0, -shift); i < std::min (length, length - shift); ++i)
            {
                const auto l = left.channels[ch][(size_t) i];
                largest = std::max (largest, (double) std::abs (l - right.channels[ch][(size_t) (i + shift)]));
                peak = std::max (peak, (double) std::abs (l));
            }

        const auto limit = tolerance >= 0.0 ? tolerance : (c.name.rfind ("stage", 0) == 0 ? stageTolerance : chainTolerance);
        const bool within = largest <= limit && std::abs (shift) < length / 2;
        allWithin = allWithin && within;
        std::printf ("%-28s latency %d -> %d, largest difference %.3g (%.1f dB), peak %.3g%s\n", c.name.c_str(), left.latency,
                     right.latency, largest, juce::Decibels::gainToDecibels (largest, -200.0), peak, within ? "" : "  ABOVE TOLERANCE");
    }
    return allWithin ? 0 : 1;
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juceInit;
    const juce::StringArray args (argv + 1, argc - 1);
    if (args.size() >= 2 && args[0] == "render")
        return render (juce::File::getCurrentWorkingDirectory().getChildFile (args[1]),
                       args.size() > 2 ? args[2].getDoubleValue() : 4.0);
    if (args.size() >= 3 && args[0] == "compare")
        return compare (juce::File::getCurrentWorkingDirectory().getChildFile (args[1]),
                        juce::File::getCurrentWorkingDirectory().getChildFile (args[2]),
                        args.size() > 3 ? args[3].getDoubleValue() : -1.0);

    std::cerr << "usage: kd_chain_render render DIR [SECONDS] | compare DIR_A DIR_B [TOLERANCE]\n";
    return 2;
}
