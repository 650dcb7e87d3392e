#pragma once

#include "dsp/clean/CleanTestSignals.h"
#include "dsp/clean/DeClicker.h"

#include <algorithm>
#include <vector>

namespace cleantest
{
// A de-clicker's output and what it removed (its delta), per channel.
struct DeClickerRun
{
    std::vector<std::vector<float>> output, removed;
};

// Runs a de-clicker of its own, prepared and set as a Clean module or the
// processor sets theirs, in blocks of the given size. Blocks from offFrom up to
// offUntil are left out (output and delta 0), as for a stage switched off; the
// stage restarts from reset at offUntil, as a Clean module restarts it.
inline DeClickerRun runDeClickerAlone (const std::vector<std::vector<float>>& input, double rate, float sensitivity, int blockSize,
                                       int offFrom = -1, int offUntil = -1)
{
    const int channels = (int) input.size();
    DeClicker stage;
    stage.prepare ({ rate, 256, (juce::uint32) channels });
    stage.setSensitivity (sensitivity);
    CleanDeltaBuffer delta (channels, blockSize);
    stage.delta = &delta;

    DeClickerRun run;
    run.removed = input;
    run.output = runBlocks (input, blockSize, [&] (juce::AudioBuffer<float>& buffer, int start)
    {
        delta.clear();
        if (start == offUntil)
            stage.reset();

        if (start >= offFrom && start < offUntil)
            buffer.clear();
        else
            stage.process (juce::dsp::AudioBlock<float> (buffer));

        for (int ch = 0; ch < channels; ++ch)
            std::copy_n (delta.getReadPointer (ch), buffer.getNumSamples(), run.removed[(size_t) ch].begin() + start);
    });
    return run;
}
} // namespace cleantest
