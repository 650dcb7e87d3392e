/*
 * Checks that the processor's processBlock does no heap allocation. Each call, and only that call,
 * is wrapped in a testsupport::ScopedAllocationCounter, and the test fails with the block's
 * details when the count is above zero. Parameters are set through the ProcessorFixture and
 * buffers are sized before each counter is made, so only work inside processBlock is counted. The
 * first test drives every stage with random block sizes and scheduled changes of mode, bypass,
 * placement and automation. The second attaches a HostTransport so the analyzers record, and
 * publishes a breath map partway through.
 */
#include "ProcessorFixture.h"
#include "kd-host/HostTransport.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <tuple>

namespace allocationtest
{
// processBlock must never touch the heap. Every stage of the chain is switched
// on, and modes, oversampling, bypass and block sizes change between blocks
// while a voice-like signal plays; at the end the host swings continuous
// settings back and forth, so their glides and crossfades run too.
TEST (AudioThread, processBlockNeverAllocates)
{
    // Without counting, every counter would read zero and the test would pass without checking
    // anything, so it is skipped instead.
    if (! testsupport::allocationCounting)
        GTEST_SKIP() << "allocation counting is off in the sanitizer build";

    // Two full runs, starting in mode 1 and then in mode 0; block 100 flips to the other value, so
    // each run also crosses the switch in one direction.
    for (const float mode : { 1.0f, 0.0f })
    {
        ProcessorFixture f;
        // Applied before prepare, so every listed stage is on from the first block.
        const std::pair<const char*, float> everything[] {
            { "mode", mode }, { "cleanOn", 1.0f }, { "cleanGateAmount", 0.6f }, { "cleanClickSensitivity", 0.7f },
            { "cleanDenoiseAmount", 0.5f }, { "cleanDeroomAmount", 0.5f }, { "cleanDebreathAmount", 0.5f },
            { "inputHpfEnable", 1.0f }, { "inputLpfEnable", 1.0f }, { "inputMono", 1.0f }, { "inputPolarity", 1.0f },
            { "micPreOn", 1.0f }, { "micPreDrive", 0.6f }, { "eqOn", 1.0f }, { "eqMode", 1.0f }, { "mud", 0.5f },
            { "box", 0.5f }, { "body", 0.4f }, { "air", 0.3f }, { "eqColourWarmth", 0.5f }, { "eqColourSilk", 0.5f },
            { "deesserOn", 1.0f }, { "deesserAmount", 0.7f }, { "dynamicsOn", 1.0f }, { "peak", 0.6f }, { "level", 0.6f },
            { "tapeOn", 1.0f }, { "tapeSat", 0.6f }, { "tapeWow", 0.5f }, { "tapeVibe", 0.5f },
            { "outputOn", 1.0f }, { "limiterOn", 1.0f }, { "limiterLookaheadMs", 5.0f }, { "outputLoudness", 6.0f },
            { "tuningOn", 1.0f }, { "tuningAmount", 1.0f }, { "tuningKey", 0.0f }, { "tuningMode", 1.0f },
            { "effectOn", 1.0f }, { "effectHarmonyOn", 1.0f }, { "effectCharacterOn", 1.0f }, { "effectCharacterPitch", -4.0f },
            { "effectDelayOn", 1.0f }, { "effectReverbOn", 1.0f },
        };
        // Settings a host automates in the last blocks, so every glide, sub-block
        // walk and alignment crossfade runs: each swings between these two values.
        const std::tuple<const char*, float, float> moving[] {
            { "inputGainDb", -6.0f, 6.0f }, { "inputHpfHz", 40.0f, 160.0f }, { "air", -1.0f, 1.0f }, { "peqFreq_3", 200.0f, 5000.0f },
            { "mud", 0.0f, 0.8f }, { "eqColourWarmth", 0.0f, 0.7f }, { "deesserFreqHz", 3000.0f, 9000.0f }, { "level", 0.0f, 0.9f },
            { "dynMix", 0.2f, 1.0f }, { "micPreMix", 0.0f, 1.0f }, { "cleanGateAmount", 0.0f, 0.8f }, { "cleanDenoiseAmount", 0.0f, 0.6f },
            { "effectHarmonyMix", 0.0f, 0.8f }, { "effectCharacterMix", 0.0f, 1.0f }, { "effectDelayFeedback", 0.1f, 0.8f },
            { "effectReverbTone", 0.0f, 1.0f }, { "limiterCeilingDb", -9.0f, 0.0f }, { "limiterLookaheadMs", 0.0f, 5.0f },
            { "outputGainDb", -6.0f, 6.0f },
        };
        for (const auto& [id, value] : everything)
            f.set (id, value);
        // All eight parametric bands are on, with even bands at +4 and odd bands at -4 (band 3
        // gets -4).
        for (int band = 1; band <= 8; ++band)
        {
            f.set (("peqOn_" + juce::String (band)).toRawUTF8(), 1.0f);
            f.set (("peqGain_" + juce::String (band)).toRawUTF8(), band % 2 == 0 ? 4.0f : -4.0f);
        }

        // The largest block drawn later is 512, so no block exceeds the prepared size.
        f.prepare (48000.0, 512);

        // Allocated here, outside any counter; setSize below passes avoidReallocating as true, so
        // shrinking and regrowing up to 512 samples reuses this storage.
        juce::AudioBuffer<float> buffer (2, 512);
        juce::Random random (5);
        double phase = 0.0;

        for (int block = 0; block < 400; ++block)
        {
            // nextInt (512) gives 0 to 511, so sizes run from 1 to 512 samples and are never zero.
            const int size = 1 + random.nextInt (512);
            buffer.setSize (2, size, false, false, true);
            for (int i = 0; i < size; ++i)
            {
                // A sine peaking at 0.3 whose amplitude swells between 0 and 1 at a hundredth of
                // its own frequency, plus up to ±0.01 of noise, identical on both channels.
                const auto v = (float) (0.3 * std::sin (phase) * (0.5 + 0.5 * std::sin (phase * 0.01))) + 0.02f * (random.nextFloat() - 0.5f);
                // Phase step for 170 Hz at 48 kHz, about 0.0223 radians per sample.
                phase += 2.0 * juce::MathConstants<double>::pi * 170.0 / 48000.0;
                buffer.setSample (0, i, v);
                buffer.setSample (1, i, v);
            }

            if (block == 100) f.set ("mode", 1.0f - mode);
            if (block == 150) f.set ("globalBypass", 1.0f);
            if (block == 160) f.set ("globalBypass", 0.0f);
            if (block == 200) f.set ("deesserPlacement", 0.0f);
            if (block == 250) f.set ("dynamicsOn", 0.0f);
            if (block == 260) f.set ("dynamicsOn", 1.0f);
            // From block 270 each moving setting holds for seven blocks and then swaps: blocks 266
            // to 272 share block / 7 == 38 (low), so 270 to 272 sit low, 273 to 279 high, 280 to
            // 286 low, and so on.
            if (block >= 270)
                for (const auto& [id, low, high] : moving)
                    f.set (id, (block / 7) % 2 == 0 ? low : high);

            // Made only after the buffer fill and any f.set call, so their work is not counted.
            testsupport::ScopedAllocationCounter counter;
            f.processor.processBlock (buffer, f.midi);
            if (counter.count() > 0)
                ADD_FAILURE() << "mode " << mode << ", block " << block << " of " << size << " samples: " << counter.count() << " allocations";
        }
    }
}

// While the host plays, Clean records every analyzer capture and, once a breath
// map is published, the de-breath stage follows it: neither touches the heap.
TEST (AudioThread, capturesAndTheBreathMapNeverAllocate)
{
    if (! testsupport::allocationCounting)
        GTEST_SKIP() << "allocation counting is off in the sanitizer build";

    ProcessorFixture f;
    HostTransport transport;
    f.processor.setPlayHead (&transport);
    f.set ("mode", 1.0f);
    f.set ("cleanOn", 1.0f);
    f.set ("cleanDebreathAmount", 0.8f);
    f.prepare (48000.0, 512);

    juce::AudioBuffer<float> buffer (2, 512);
    juce::Random random (11);
    for (int block = 0; block < 300; ++block)
    {
        // The map arrives halfway through, so earlier blocks run de-breath with no map and later
        // blocks follow it.
        if (block == 150)
        {
            std::vector<BreathRegion> regions;
            // One region every 9600 samples over 480000 samples gives 50 regions of 4800 samples
            // each, with the other two positions 960 and 3840 samples into each; the vector grows
            // here, outside the counter.
            for (int64_t start = 0; start < 48000 * 10; start += 9600)
                regions.push_back ({ start, start + 4800, start + 960, start + 3840, 0.9f, 0.0f });
            f.processor.getBreathAnalyzer().publishResult (std::move (regions), 48000.0);
        }

        const int size = 1 + random.nextInt (512);
        buffer.setSize (2, size, false, false, true);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < size; ++i)
                buffer.setSample (c, i, 0.2f * (random.nextFloat() - 0.5f));

        testsupport::ScopedAllocationCounter counter;
        f.processor.processBlock (buffer, f.midi);
        if (counter.count() > 0)
            ADD_FAILURE() << "block " << block << " of " << size << " samples: " << counter.count() << " allocations";
        // Advanced after the block, so the next block's timeline position continues where this one
        // ended.
        transport.advance (size);
    }

    EXPECT_GT (f.processor.getBreathAnalyzer().capture.writtenCount, 0) << "the breath capture recorded before the map";
    // The room capture's written count equalling the transport position means every sample of
    // every block was recorded.
    EXPECT_EQ (f.processor.getRoomAnalyzer().capture.writtenCount, transport.getSamplePosition()) << "every block recorded";
}
} // namespace allocationtest
