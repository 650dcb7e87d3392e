/*
 * Tests the plugin's saved state in two ways: the real processor's getStateInformation and
 * setStateInformation round trip, and a SavedState wired through StateFixture to recording hooks,
 * so each restore side effect (trim, gain bypass, modes, suspension, log lines) can be counted.
 * Analysis results travel as Base64 payload attributes of the root element. The tests check that
 * these payloads are rescaled to the prepared rate, reset on malformed input, left out when too
 * large, and read consistently while another thread publishes. The A/B slots are checked to
 * restore only as a complete pair.
 */
#include "StateTestHelpers.h"

#include "analysis/AnalysisPayloadCodec.h"
#include "state/StateKeys.h"
#include "state/StateValidator.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <type_traits>

namespace savedstatetest
{
using namespace statetest;

namespace
{
void makeBreathReady (BreathAnalyzer& analyzer, double rate, std::vector<BreathRegion> regions)
{
    // Publishes a result straight away, so the analyzer holds a map for save() to write.
    analyzer.publishResult (std::move (regions), rate);
}

// A copy of an analyzer's published map (an empty one when none is published).
template <typename Analyzer>
auto mapOf (const Analyzer& analyzer)
{
    // Map is deduced from what the handle points to, so the helper serves every analyzer type.
    const auto map = analyzer.readMap();
    using Map = std::remove_cv_t<std::remove_reference_t<decltype (*map.get())>>;
    // The map is copied out, so later restores through the same analyzer do not change a value a
    // caller already holds.
    return map ? *map.get() : Map {};
}

juce::String base64Of (const juce::MemoryOutputStream& out)
{
    // Base64 is the form in which a payload is stored as a root attribute, as the breathAnalysisV1
    // edits below use it.
    return juce::Base64::toBase64 (out.getData(), out.getDataSize());
}

juce::MemoryBlock blockWithRoot (StateFixture& fixture, const std::function<void (juce::XmlElement&)>& edit)
{
    // Saves the fixture's current state, lets the caller edit the root element, then wraps it
    // again in the binary block form, so a test can craft attributes that save() itself never
    // writes.
    auto xml = xmlOfBlock (fixture.save());
    edit (*xml);
    return makeBlock (*xml);
}
} // namespace

TEST (SavedState, randomisedParametersRestoreExactlyAndSaveAgainByteIdentical)
{
    // Three seeds give three different random settings, and each one must survive a restore and a
    // second save unchanged.
    for (int seed = 1; seed <= 3; ++seed)
    {
        SCOPED_TRACE (seed);
        juce::Random random (seed);
        KestrelDuneAudioProcessor first;
        randomiseParameters (first, random);

        juce::MemoryBlock saved;
        first.getStateInformation (saved);

        KestrelDuneAudioProcessor second;
        second.setStateInformation (saved.getData(), (int) saved.getSize());
        EXPECT_EQ (parameterValues (second), parameterValues (first));

        juce::MemoryBlock savedAgain;
        second.getStateInformation (savedAgain);
        // Byte equality means restore reproduces every value the save writes, not only the
        // parameter values compared above.
        EXPECT_EQ (savedAgain, saved);
    }
}

TEST (SavedState, blockIsTheBinaryXmlFormWithTheRootProperties)
{
    StateFixture fixture;
    fixture.trim = 2.5f;
    fixture.gainBypassed = true;
    const auto block = fixture.save();
    const auto* bytes = static_cast<const unsigned char*> (block.getData());

    // The framing is 4 bytes of magic, a 4-byte little-endian text length and one trailing zero
    // byte, 9 bytes in all; a 1000-byte block therefore carries 991 bytes of XML text, the value
    // the length field must hold.
    ASSERT_GT (block.getSize(), 9u);
    EXPECT_EQ (juce::String::fromUTF8 ((const char*) bytes, 4), "VC2!");
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes + 4), (juce::uint32) block.getSize() - 9);
    EXPECT_EQ (bytes[block.getSize() - 1], 0);

    // The text starts after the 8 header bytes and stops before the terminating zero.
    const auto text = juce::String::fromUTF8 ((const char*) bytes + 8, (int) block.getSize() - 9);
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
    // Neither a carriage return nor a newline may appear, so the XML is written on a single line.
    EXPECT_FALSE (text.containsAnyOf ("\r\n"));

    const auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "Parameters");
    // There is one child element per child of the live parameter tree, so nothing is added or lost
    // in the XML form.
    EXPECT_EQ (xml->getNumChildElements(), fixture.processor.getParameters().state.getNumChildren());
    EXPECT_EQ (xml->getStringAttribute ("stateVersion"), "4");
    EXPECT_EQ (xml->getStringAttribute ("stateFormatVersion"), "4");
    EXPECT_EQ (xml->getStringAttribute ("createdWithVersion"), "0.9.0-beta.1");
    EXPECT_EQ (xml->getStringAttribute ("createdWithBuild"), "1");
    EXPECT_EQ (xml->getStringAttribute ("edition"), "beta");
    // These are the fixture values set above: gainBypassed true is written as "1" and trim 2.5 as
    // outputAutoTrim.
    EXPECT_EQ (xml->getStringAttribute ("gainBypass"), "1");
    EXPECT_EQ (xml->getDoubleAttribute ("outputAutoTrim"), 2.5);
    EXPECT_EQ (xml->getStringAttribute ("abShowingA"), "1");
    // With no A/B slots and no published analysis, none of the optional keys is written, not even
    // as an empty attribute.
    for (const auto* absent : { "abStateA", "abStateB", "breathAnalysisV1", "roomAnalysisV1", "noiseAnalysisV1" })
        EXPECT_FALSE (xml->hasAttribute (absent)) << absent;
}

TEST (SavedState, restoreSetsTrimBypassModesAndAuditionFromTheTree)
{
    // Each row edits the saved root and gives the trim and gain bypass that the hooks must
    // receive.
    struct Row
    {
        const char* name;
        std::function<void (juce::XmlElement&)> edit;
        float trim;
        bool gainBypassed;
    };
    // Trim is clamped into a range: 5000 and the text "inf" both give 1024, 0 gives 0.000001, and
    // a missing key gives 1.0. A missing gainBypass reads as off, while rows that leave it alone
    // keep the true that the fixture saved.
    const Row rows[] = {
        { "no trim, no gain bypass", [] (auto& x) { x.removeAttribute ("outputAutoTrim"); x.removeAttribute ("gainBypass"); }, 1.0f, false },
        { "trim 5000", [] (auto& x) { x.setAttribute ("outputAutoTrim", 5000.0); }, 1024.0f, true },
        { "trim 0", [] (auto& x) { x.setAttribute ("outputAutoTrim", 0.0); }, 0.000001f, true },
        { "trim text inf", [] (auto& x) { x.setAttribute ("outputAutoTrim", "inf"); }, 1024.0f, true },
        { "trim 0.5, bypass 0", [] (auto& x) { x.setAttribute ("outputAutoTrim", 0.5); x.setAttribute ("gainBypass", 0); }, 0.5f, false },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        StateFixture fixture;
        fixture.gainBypassed = true;
        // These parameter values are saved into the block and must reach the hooks on restore,
        // whatever the row changes.
        fixture.setParameter ("deesserDelta", 1.0f);
        fixture.setParameter ("cleanAuditionDelta", 1.0f);
        fixture.setParameter ("globalBypass", 1.0f);
        fixture.setParameter ("mode", 1.0f);
        const auto block = blockWithRoot (fixture, row.edit);

        // The fixture is not prepared, which decides the engine-mode, modes-applied and suspension
        // expectations below.
        fixture.restore (block);
        EXPECT_EQ (fixture.trim, row.trim);
        EXPECT_EQ (fixture.gainBypassed, row.gainBypassed);
        EXPECT_EQ (fixture.auditionSelector, 3) << "the de-esser delta wins over Clean";
        EXPECT_EQ (fixture.settledBypass, 1);
        EXPECT_EQ (fixture.engineMode, 1) << "not prepared: the mode goes straight to the engine";
        EXPECT_EQ (fixture.modesApplied, 0);
        // Each restore requests exactly one oversampling check.
        EXPECT_EQ (fixture.oversamplingChecks, 1);
        // When not prepared, processing is never suspended.
        EXPECT_TRUE (fixture.suspendCalls.empty());
        // Only the begin and end lines are logged, and the begin line carries the block size in
        // bytes.
        ASSERT_EQ (fixture.logLines.size(), 2);
        EXPECT_EQ (fixture.logLines[0], "setStateInformation: begin bytes=" + juce::String ((int) block.getSize()));
        EXPECT_EQ (fixture.logLines[1], "setStateInformation: end");
    }

    StateFixture prepared;
    // When prepared, restore applies modes and latency once instead of setting the engine mode,
    // and it suspends processing.
    prepared.prepared = true;
    prepared.rate = 48000.0;
    prepared.restore (prepared.save());
    EXPECT_EQ (prepared.modesApplied, 1);
    EXPECT_EQ (prepared.engineMode, -1);
    EXPECT_EQ (prepared.suspendCalls, (std::vector<bool> { true, false })) << "processing pauses around the analysis readers";
    // This fixture sets no delta parameter, so the selector is 0.
    EXPECT_EQ (prepared.auditionSelector, 0);
}

TEST (SavedState, slotsRestoreAsAPairAndShowingADefaultsToTrue)
{
    StateFixture fixture;
    auto& parameters = fixture.processor.getParameters();
    fixture.setParameter ("inputGainDb", 3.0f);
    const auto treeA = parameters.copyState();
    fixture.setParameter ("inputGainDb", -6.0f);
    const auto treeB = parameters.copyState();

    // The braced values fill slot A, slot B and the showing-A flag, here with B showing.
    fixture.state.getSnapshots().replace ({ treeA, treeB, false });
    const auto both = fixture.save();
    fixture.state.getSnapshots().replace ({ treeA, {}, true });
    const auto onlyA = fixture.save();
    fixture.state.getSnapshots().replace ({});
    const auto none = fixture.save();
    // Slot A is valid here, but B does not decode and abShowingA is removed.
    const auto badB = blockWithRoot (fixture, [&] (auto& x)
    {
        x.setAttribute ("abStateA", stateTreeToXmlText (treeA));
        x.setAttribute ("abStateB", "not base64!");
        x.removeAttribute ("abShowingA");
    });

    fixture.restore (both);
    auto slots = fixture.state.getSnapshots().read();
    ASSERT_TRUE (slots.slotA.isValid() && slots.slotB.isValid());
    // Each slot keeps its own inputGainDb: 3 in A and -6 in B.
    EXPECT_DOUBLE_EQ ((double) findParamChild (slots.slotA, "inputGainDb")["value"], 3.0);
    EXPECT_DOUBLE_EQ ((double) findParamChild (slots.slotB, "inputGainDb")["value"], -6.0);
    // A restored slot is a plain parameter tree, with no slot attributes nested inside it.
    EXPECT_FALSE (slots.slotA.hasProperty ("abStateA") || slots.slotA.hasProperty ("abStateB"));
    EXPECT_FALSE (slots.showingA);

    // The slots are refilled with a valid pair before each restore, so empty slots afterwards
    // prove the restore cleared them. A block with only A, or with a B that fails to decode, drops
    // both slots rather than restoring one alone.
    for (const auto* block : { &onlyA, &none, &badB })
    {
        fixture.state.getSnapshots().replace ({ treeA, treeB, false });
        fixture.restore (*block);
        slots = fixture.state.getSnapshots().read();
        EXPECT_FALSE (slots.slotA.isValid());
        EXPECT_FALSE (slots.slotB.isValid());
    }
    // Only the last block, badB, is checked here, because it is the one whose abShowingA was
    // removed.
    EXPECT_TRUE (slots.showingA) << "absent abShowingA means A";
}

TEST (SavedState, readyAnalysesTravelAndAreRescaledToThePreparedRate)
{
    StateFixture source;
    // Positions are stored at 44100 Hz and the target is prepared at 48000 Hz, so each sample
    // position is scaled by 48000/44100: 44100 becomes 48000, 88200 becomes 96000, and the room
    // region starting at 22050 becomes 24000.
    makeBreathReady (source.processor.getBreathAnalyzer(), 44100.0, { { 44100, 88200, 50000, 80000, 0.8f, 0.1f } });
    source.processor.getRoomAnalyzer().publishResult ({ { 22050, 44100, 30000, 40000, 0.6f, { 1, 2, 3, 4 } } }, 44100.0);
    NoiseMap noise;
    noise.sampleRate = 44100.0;
    noise.humHz = 60.0f;
    noise.floorDb[2] = -55.0f;
    source.processor.getNoiseAnalyzer().publishResult (noise);

    const auto block = source.save();

    StateFixture target;
    target.prepared = true;
    target.rate = 48000.0;
    target.restore (block);

    const auto& breath = target.processor.getBreathAnalyzer();
    EXPECT_EQ (breath.status.state.load(), AnalysisStatus::ready);
    EXPECT_EQ (breath.status.found.load(), 1);
    // A restored result counts as a finished analysis, with progress at 1.
    EXPECT_EQ (breath.status.progress.load(), 1.0f);
    EXPECT_EQ (mapOf (breath).sampleRate, 48000.0);
    ASSERT_EQ (mapOf (breath).regions.size(), 1u);
    EXPECT_EQ (mapOf (breath).regions[0].start, 48000);
    EXPECT_EQ (mapOf (breath).regions[0].end, 96000);
    ASSERT_EQ (mapOf (target.processor.getRoomAnalyzer()).regions.size(), 1u);
    EXPECT_EQ (mapOf (target.processor.getRoomAnalyzer()).regions[0].start, 24000);
    // Values that are not positions, such as the room band figures, pass through unscaled.
    EXPECT_EQ (mapOf (target.processor.getRoomAnalyzer()).regions[0].band[3], 4.0f);
    EXPECT_EQ (target.processor.getNoiseAnalyzer().status.state.load(), AnalysisStatus::ready);
    EXPECT_EQ (target.processor.getNoiseAnalyzer().status.found.load(), 0);
    EXPECT_EQ (mapOf (target.processor.getNoiseAnalyzer()).humHz, 60.0f);
    EXPECT_EQ (mapOf (target.processor.getNoiseAnalyzer()).floorDb[2], -55.0f);

    // A key that does not decode, a truncated payload, or one with a value no
    // analysis writes resets the result as if the key were absent: nothing of
    // the project loaded before stays.
    const auto truncatedPayload = [&]
    {
        juce::MemoryOutputStream out;
        writeBreathPayload (out, 44100.0, { { 1, 2, 1, 2, 0.5f, 0.5f } });
        // Leaving out the last 4 bytes ends the payload early, inside its single region.
        return juce::Base64::toBase64 (out.getData(), out.getDataSize() - 4);
    }();
    const auto payloadOf = [] (std::vector<BreathRegion> regions)
    {
        juce::MemoryOutputStream out;
        writeBreathPayload (out, 44100.0, regions);
        return base64Of (out);
    };
    const juce::String malformed[] = {
        "%%%", truncatedPayload,
        payloadOf ({ { 5000, 6000, 5000, 6000, 0.5f, 0.0f }, { 1000, 2000, 1000, 2000, 0.5f, 0.0f } }), // not sorted
        payloadOf ({ { 1000, 2000, 1000, 2000, 1.5f, 0.0f } }),                                         // confidence above 1
        payloadOf ({ { 1000, 2000, 2500, 2600, 0.5f, 0.0f } }),                                         // core outside the region
    };
    // Each case first restores the good block so a ready result exists; the malformed restore must
    // then leave the analyzer idle, with no map at all rather than the earlier one.
    for (const auto& text : malformed)
    {
        SCOPED_TRACE (text);
        target.restore (block);
        ASSERT_EQ (breath.status.state.load(), AnalysisStatus::ready);
        target.restore (blockWithRoot (source, [&] (auto& x) { x.setAttribute ("breathAnalysisV1", text); }));
        EXPECT_EQ (breath.status.state.load(), AnalysisStatus::idle);
        EXPECT_EQ (breath.status.found.load(), 0);
        EXPECT_EQ (breath.readMap().get(), nullptr);
        // 60000 lies inside the restored region (48000 to 96000 after rescaling), so a zero weight
        // shows that no stale map answers.
        EXPECT_EQ (breath.getBreathWeightAt (60000), 0.0f);
    }
    // Brings the ready breath and room results back before the absent-key case.
    target.restore (block);

    // An absent key clears a ready result but leaves a running analysis alone.
    target.processor.getRoomAnalyzer().status.state = AnalysisStatus::running;
    target.restore (blockWithRoot (source, [] (auto& x)
    {
        x.removeAttribute ("breathAnalysisV1");
        x.removeAttribute ("roomAnalysisV1");
    }));
    EXPECT_EQ (breath.status.state.load(), AnalysisStatus::idle);
    EXPECT_EQ (breath.readMap().get(), nullptr);
    // The running room analysis keeps its state and the map it had before the restore.
    EXPECT_EQ (target.processor.getRoomAnalyzer().status.state.load(), AnalysisStatus::running);
    EXPECT_EQ (mapOf (target.processor.getRoomAnalyzer()).regions.size(), 1u);
}

TEST (SavedState, oversizedAnalysesAreLeftOutSoTheParametersSurvive)
{
    StateFixture fixture;
    juce::Random random (9);
    randomiseParameters (fixture.processor, random);

    // About 3.6 MB of breath payload (4.8 MB as Base64) and a small room payload.
    std::vector<BreathRegion> many (90000, BreathRegion { 1, 2, 1, 2, 0.5f, 0.5f });
    // 90000 identical regions make the breath payload too large for the state limit.
    makeBreathReady (fixture.processor.getBreathAnalyzer(), 48000.0, std::move (many));
    fixture.processor.getRoomAnalyzer().publishResult ({ { 10, 20, 12, 18, 0.5f, {} } }, 48000.0);

    const auto block = fixture.save();
    // Leaving out the breath payload keeps the whole block within maxStateBytes.
    EXPECT_LE (block.getSize(), (size_t) stateLimits::maxStateBytes);
    // The single log line names the key that was left out; the small room payload stays in the
    // block.
    ASSERT_EQ (fixture.logLines.size(), 1);
    EXPECT_TRUE (fixture.logLines[0].startsWith ("getStateInformation: left out breathAnalysisV1")) << fixture.logLines[0];

    const auto xml = xmlOfBlock (block);
    EXPECT_FALSE (xml->hasAttribute ("breathAnalysisV1"));
    EXPECT_TRUE (xml->hasAttribute ("roomAnalysisV1"));

    KestrelDuneAudioProcessor fresh;
    // A fresh processor both validates and loads the block, and every parameter value matches the
    // source.
    const auto result = validateStateData (block.getData(), (int) block.getSize(), fresh.getParameters());
    ASSERT_TRUE (result.ok) << result.message;
    fresh.setStateInformation (block.getData(), (int) block.getSize());
    EXPECT_EQ (parameterValues (fresh), parameterValues (fixture.processor));
}

// A restore made before any prepare keeps the stored positions, and the first
// prepare moves them to its rate instead of dropping the result.
TEST (SavedState, analysesRestoredBeforePrepareFollowTheFirstPreparedRate)
{
    StateFixture source;
    makeBreathReady (source.processor.getBreathAnalyzer(), 44100.0, { { 44100, 88200, 50000, 80000, 0.8f, 0.1f } });
    const auto block = source.save();

    StateFixture target;
    // The target is not prepared, so the restore keeps the 44100 positions and marks the map as
    // waiting for a rate.
    target.restore (block);
    auto& breath = target.processor.getBreathAnalyzer();
    EXPECT_EQ (mapOf (breath).sampleRate, 44100.0);
    EXPECT_EQ (mapOf (breath).regions[0].start, 44100);
    EXPECT_TRUE (mapOf (breath).awaitsRate);

    // The first prepare rescales 44100 to 48000, clears awaitsRate and keeps the ready state.
    breath.prepare (48000.0, 2);
    EXPECT_EQ (breath.status.state.load(), AnalysisStatus::ready);
    EXPECT_EQ (mapOf (breath).sampleRate, 48000.0);
    EXPECT_EQ (mapOf (breath).regions[0].start, 48000);
    EXPECT_FALSE (mapOf (breath).awaitsRate);

    // A new run drops the restored map; the map it publishes is never moved.
    ASSERT_TRUE (breath.beginRun());
    EXPECT_EQ (breath.readMap().get(), nullptr);
    breath.publishResult ({ { 48000, 96000, 50000, 90000, 0.8f, 0.1f } }, 48000.0);
    EXPECT_FALSE (mapOf (breath).awaitsRate);

    // From here on it is an ordinary result: same rate keeps it, another drops it.
    breath.prepare (48000.05, 2);
    EXPECT_EQ (mapOf (breath).regions[0].start, 48000);
    breath.prepare (44100.0, 2);
    EXPECT_EQ (breath.status.state.load(), AnalysisStatus::idle);
    EXPECT_EQ (breath.readMap().get(), nullptr);
}

// Saves taken while an analysis thread keeps starting new runs always carry one
// complete run: every region of a payload comes from the same run.
TEST (SavedState, saveReadsAConsistentResultWhileNewRunsStart)
{
    BreathAnalyzer analyzer;
    std::atomic<bool> stop { false };

    std::thread runs ([&]
    {
        // Run n publishes n % 50 + 1 regions, with all four positions set to n; for example, run
        // 73 gives 24 regions that each start and end at 73.
        for (int64_t run = 1; ! stop.load(); ++run)
        {
            // When beginRun refuses, the thread loops on without publishing.
            if (! analyzer.beginRun())
                continue;
            analyzer.publishResult (std::vector<BreathRegion> ((size_t) (run % 50 + 1), BreathRegion { run, run, run, run, 0.5f, 0.5f }),
                                    48000.0);
            // Yielding gives the saving loop time to run between publishes.
            std::this_thread::yield();
        }
    });

    int payloads = 0;
    // The loop stops after 2000 payloads or 5 seconds, whichever comes first.
    const auto deadline = juce::Time::getMillisecondCounter() + 5000;
    while (payloads < 2000 && juce::Time::getMillisecondCounter() < deadline)
    {
        juce::MemoryOutputStream out;
        // A false return means nothing was written, and such a pass is not counted.
        if (! analyzer.writeState (out))
            continue;

        ++payloads;
        // A rate of 0.0 reads the payload without rescaling, so the positions stay equal to run
        // numbers.
        const auto payload = readBreathPayload (out.getData(), out.getDataSize(), 0.0);
        ASSERT_TRUE (payload.has_value());
        // The first region's start names the run, and the region count and every end must match
        // that run, so a payload that mixed two runs would fail.
        const auto run = payload->regions.front().start;
        ASSERT_EQ (payload->regions.size(), (size_t) (run % 50 + 1));
        for (const auto& region : payload->regions)
            ASSERT_EQ (region.end, run);
    }

    stop = true;
    runs.join();
    // At least one payload must have been checked, or the loop proved nothing.
    EXPECT_GT (payloads, 0);
}

TEST (SavedState, restoreIsRefusedWhileRunningAndKeepsTheOldResultOnFailure)
{
    BreathAnalyzer analyzer;
    juce::MemoryOutputStream good;
    writeBreathPayload (good, 48000.0, {});

    // A running analysis refuses the restore and its state is left as it was.
    analyzer.status.state = AnalysisStatus::running;
    EXPECT_FALSE (analyzer.restoreState (good.getData(), good.getDataSize(), 48000.0));
    EXPECT_EQ (analyzer.status.state.load(), AnalysisStatus::running);

    analyzer.status.state = AnalysisStatus::idle;
    ASSERT_TRUE (analyzer.restoreState (good.getData(), good.getDataSize(), 48000.0));
    EXPECT_EQ (analyzer.status.state.load(), AnalysisStatus::ready) << "an empty result is still a ready one";
    EXPECT_EQ (analyzer.status.progress.load(), 1.0f);

    juce::MemoryOutputStream saved;
    ASSERT_TRUE (analyzer.writeState (saved));
    // An empty ready result is written as 16 bytes.
    EXPECT_EQ (saved.getDataSize(), 16u);

    juce::MemoryOutputStream one;
    writeBreathPayload (one, 48000.0, { { 100, 900, 200, 800, 0.5f, 0.0f } });
    ASSERT_TRUE (analyzer.restoreState (one.getData(), one.getDataSize(), 48000.0));
    EXPECT_EQ (analyzer.status.found.load(), 1);

    // A payload one byte short fails, and the earlier one-region result stays in place.
    EXPECT_FALSE (analyzer.restoreState (one.getData(), one.getDataSize() - 1, 48000.0)) << "one byte short";
    EXPECT_EQ (analyzer.status.state.load(), AnalysisStatus::ready);
    EXPECT_EQ (analyzer.status.found.load(), 1);
    EXPECT_EQ (mapOf (analyzer).regions.size(), 1u);

    // A payload that ends right after its rate holds no regions.
    ASSERT_TRUE (analyzer.restoreState (good.getData(), 12, 0.0));
    EXPECT_EQ (analyzer.status.state.load(), AnalysisStatus::ready);
    EXPECT_EQ (analyzer.status.found.load(), 0);
    EXPECT_EQ (mapOf (analyzer).sampleRate, 48000.0) << "no current rate keeps the stored one";
}
} // namespace savedstatetest
