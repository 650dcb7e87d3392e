/*
 * Tests the processor's lifecycle from outside. It covers processing before preparation and after
 * release, clamping in prepareToPlay, program and state properties, which bus layouts are
 * accepted, mono-to-stereo routing, and whether a finished room analysis survives a second
 * prepare. Each test builds its own processor, so no state carries from one test to the next. The
 * helper below pairs one input bus with one output bus for the layout checks.
 */
#include "processor/KestrelDuneAudioProcessor.h"

#include <gtest/gtest.h>

namespace processorlifecycletest
{
namespace
{
// Builds a layout with exactly one input bus and one output bus, the shape that
// checkBusesLayoutSupported is probed with. A layout with no output bus is built by hand further
// down instead.
juce::AudioProcessor::BusesLayout makeLayout (const juce::AudioChannelSet& in, const juce::AudioChannelSet& out)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (in);
    layout.outputBuses.add (out);
    return layout;
}
} // namespace

TEST (ProcessorLifecycle, outputsSilenceUntilPrepared)
{
    KestrelDuneAudioProcessor processor;
    juce::AudioBuffer<float> buffer (2, 256);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 256; ++i)
            buffer.setSample (ch, i, 0.5f);

    juce::MidiBuffer midi;
    // The processor is not yet prepared, so the block of 0.5 samples must come out all zero rather
    // than be passed through.
    processor.processBlock (buffer, midi);
    EXPECT_EQ (buffer.getMagnitude (0, 256), 0.0f);

    processor.prepareToPlay (48000.0, 256);
    // Calling releaseResources right after prepare returns the processor to the unprepared state.
    // Only sample 0 is refilled because the rest of the buffer is still zero from the first call.
    processor.releaseResources();
    buffer.setSample (0, 0, 0.5f);
    processor.processBlock (buffer, midi);
    EXPECT_EQ (buffer.getMagnitude (0, 256), 0.0f) << "released processors output silence too";
}

TEST (ProcessorLifecycle, prepareClampsTheBlockSizeAndKeepsTheRate)
{
    KestrelDuneAudioProcessor processor;
    // A maximum block size of 0 is raised to 1, while the sample rate is kept exactly as given.
    processor.prepareToPlay (48000.0, 0);
    EXPECT_TRUE (processor.isPrepared());
    EXPECT_EQ (processor.getPreparedMaxBlockSize(), 1);
    EXPECT_EQ (processor.getPreparedSampleRate(), 48000.0);
}

TEST (ProcessorLifecycle, programsBypassAndStateProperties)
{
    KestrelDuneAudioProcessor processor;
    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getProgramName (0), "Default");
    // Index 1 is past the single program, and the expected result is an empty name rather than a
    // failure.
    EXPECT_EQ (processor.getProgramName (1), "");
    EXPECT_EQ (processor.getName(), "KestrelDune");

    auto* bypass = dynamic_cast<juce::RangedAudioParameter*> (processor.getBypassParameter());
    ASSERT_NE (bypass, nullptr);
    EXPECT_EQ (bypass->getParameterID(), "globalBypass");

    // The state tree carries its own properties next to the parameters: a version number, the
    // analyzer flag and the stored trim. The trim is 1.0 before any auto-level run.
    const auto state = processor.getParameters().state;
    EXPECT_EQ (state.getType().toString(), "Parameters");
    EXPECT_EQ ((int) state.getProperty ("stateVersion"), 4);
    EXPECT_EQ ((bool) state.getProperty ("analyzerOpen"), false);
    EXPECT_EQ ((double) state.getProperty ("outputAutoTrim"), 1.0);
}

TEST (ProcessorLifecycle, acceptsMonoAndStereoOnly)
{
    KestrelDuneAudioProcessor processor;
    const auto mono = juce::AudioChannelSet::mono();
    const auto stereo = juce::AudioChannelSet::stereo();
    const auto surround = juce::AudioChannelSet::create5point1();

    EXPECT_TRUE (processor.checkBusesLayoutSupported (makeLayout (mono, stereo)));
    EXPECT_TRUE (processor.checkBusesLayoutSupported (makeLayout (stereo, mono)));
    EXPECT_TRUE (processor.checkBusesLayoutSupported (makeLayout (mono, mono)));
    EXPECT_FALSE (processor.checkBusesLayoutSupported (makeLayout (stereo, surround)));
    // A disabled input counts as unsupported even when the output is stereo.
    EXPECT_FALSE (processor.checkBusesLayoutSupported (makeLayout (juce::AudioChannelSet::disabled(), stereo)));

    // A layout with an input bus but no output bus at all is rejected as well.
    juce::AudioProcessor::BusesLayout noOutput;
    noOutput.inputBuses.add (stereo);
    EXPECT_FALSE (processor.checkBusesLayoutSupported (noOutput));
}

TEST (ProcessorLifecycle, monoInputFeedsBothOutputs)
{
    KestrelDuneAudioProcessor processor;
    // The layout must be accepted before prepare, so that prepareToPlay sets the engine up for
    // mono in and stereo out.
    ASSERT_TRUE (processor.setBusesLayout (makeLayout (juce::AudioChannelSet::mono(), juce::AudioChannelSet::stereo())));
    processor.prepareToPlay (44100.0, 64);

    juce::AudioBuffer<float> buffer (2, 64);
    juce::MidiBuffer midi;

    // Past the look-ahead of the default POST path, both channels carry the signal.
    for (int block = 0; block < 8; ++block)
    {
        buffer.clear();
        for (int i = 0; i < 64; ++i)
            buffer.setSample (0, i, 0.25f * (float) std::sin (0.1 * (block * 64 + i)));

        processor.processBlock (buffer, midi);

        // The right channel must equal the left sample for sample in every block, including the
        // first blocks that still fall inside the look-ahead.
        for (int i = 0; i < 64; ++i)
            ASSERT_EQ (buffer.getSample (1, i), buffer.getSample (0, i));
    }
    // Only the last block is checked for level, since earlier blocks may still be delayed silence.
    // The threshold of 0.1 sits well below the sine's 0.25 peak.
    EXPECT_GT (buffer.getMagnitude (1, 0, 64), 0.1f);
}

TEST (ProcessorLifecycle, finishedAnalysisSurvivesOnlyAPrepareAtTheSameRate)
{
    KestrelDuneAudioProcessor processor;
    processor.prepareToPlay (48000.0, 512);

    auto& room = processor.getRoomAnalyzer();
    // Publishing a result at 48000 Hz gives the analyzer a finished analysis with one region.
    room.publishResult ({ RoomRegion {} }, 48000.0);

    // 48000.05 Hz is taken as the same rate, so the ready state, the found count and the map are
    // all kept. The capture buffer is still resized to 60 seconds at the new rate: 60 × 48000.05 =
    // 2880003 samples.
    processor.prepareToPlay (48000.05, 512);
    EXPECT_EQ (room.status.state.load(), AnalysisStatus::ready);
    EXPECT_EQ (room.status.found.load(), 1);
    EXPECT_NE (room.readMap().get(), nullptr);
    EXPECT_EQ (room.capture.capacity, (int64_t) (60.0 * 48000.05));

    // A genuinely different rate discards the analysis: the state goes back to idle, with no map
    // and no regions found.
    processor.prepareToPlay (44100.0, 512);
    EXPECT_EQ (room.status.state.load(), AnalysisStatus::idle);
    EXPECT_EQ (room.readMap().get(), nullptr);
    EXPECT_EQ (room.status.found.load(), 0);
}
} // namespace processorlifecycletest
