#include "ProcessorFixture.h"

#include <gtest/gtest.h>

#include <thread>

namespace deltaconcurrencytest
{
// Deltas switched from two threads at once (the host's automation on the audio
// thread, the editor on the message thread) end with the selector agreeing
// with the parameters.
TEST (ParameterReactions, auditionSelectorAgreesWithTheParametersAfterConcurrentChanges)
{
    ProcessorFixture f;
    f.prepare (48000.0, 64);
    const char* ids[] { "cleanAuditionDelta", "eqCleanupDelta", "deesserDelta" };

    for (int round = 0; round < 20; ++round)
    {
        auto toggler = [&f, &ids] (unsigned seed)
        {
            juce::Random random ((juce::int64) seed);
            for (int i = 0; i < 500; ++i)
                f.set (ids[random.nextInt (3)], random.nextBool() ? 1.0f : 0.0f);
        };

        std::thread audio (toggler, (unsigned) (round * 2 + 1));
        std::thread message (toggler, (unsigned) (round * 2 + 2));
        audio.join();
        message.join();

        // The timer makes the deltas exclusive again; one chunk settles the selector.
        f.processor.runHousekeeping();
        juce::AudioBuffer<float> buffer (2, 64);
        buffer.clear();
        f.processor.processBlock (buffer, f.midi);

        const auto selector = f.processor.getAuditionSelector();
        int on = 0, which = 0;
        for (int i = 0; i < 3; ++i)
            if (f.processor.getParameters().getParameter (ids[i])->getValue() >= 0.5f)
            {
                ++on;
                which = i + 1;
            }

        EXPECT_LE (on, 1) << "round " << round;
        EXPECT_EQ (selector, which) << "round " << round;
    }
}
} // namespace deltaconcurrencytest
