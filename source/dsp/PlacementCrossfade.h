#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// Click-free change of a stage's place in a chain (the de-esser before or after
// dynamics). While a change runs, the chain renders the old order into this
// helper's scratch buffer with a forked copy of the stages (copyStateFrom) and
// the new order into its own buffer with the real stages; mix() then blends
// them. The new order is first given a short settling time in which only the
// old order is heard (the forked delay lines and filters still hold signal from
// the other place), then the two are crossfaded with equal power (cos/sin).
//
// Chain usage per block:
//   on a change:   placementFade.start(); shadowStages.copyStateFrom (stages);
//   while active:  auto& old = placementFade.copyToOldPath (buffer);
//                  render old order on `old` with the shadow stages;
//                  render new order on `buffer` with the real stages;
//                  placementFade.mix (buffer);
// A change during a running transition starts a new one from the current order.
class PlacementCrossfade
{
public:
    static constexpr double settleSeconds = 0.005;
    static constexpr double fadeSeconds = 0.010;

    PlacementCrossfade() = default;

    // Message thread: sizes the scratch for the chain's rate, block and channels.
    void prepare (double sampleRate, int maximumBlockSize, int numChannels);

    // Ends any transition.
    void reset() noexcept;

    // Audio thread: begins a transition (flag set, counter 0).
    void start() noexcept;
    bool isActive() const noexcept { return active; }

    // Copies the block into the scratch and returns a view of it (same channel
    // count, up to the prepared size, and sample count) for the old order.
    juce::AudioBuffer<float>& copyToOldPath (const juce::AudioBuffer<float>& input) noexcept;

    // Blends the old order (scratch) into newPath in place and advances the
    // transition; channels the scratch does not hold keep the new order.
    void mix (juce::AudioBuffer<float>& newPath) noexcept;

    int getSettleSamples() const noexcept { return settleSamples; }
    int getFadeSamples() const noexcept { return fadeSamples; }

private:
    juce::AudioBuffer<float> scratch;
    juce::AudioBuffer<float> oldPath;
    int settleSamples = 1;
    int fadeSamples = 1;
    int counter = 0;
    bool active = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PlacementCrossfade)
};
