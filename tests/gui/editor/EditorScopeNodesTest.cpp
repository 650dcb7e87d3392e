/*
 * Drives the editor's scope-node handlers directly, with no mouse, and reads back the plain
 * parameter values they write and the text of the cat bubble. Going by the checks, node 0 has no
 * node, 1 is the input high-pass, 3 body, 4 clarity, 6 MUD, and from 9 on the nodes are custom EQ
 * bands (9 is band 2, 10 band 3). Each test builds a fresh NodeFixture, whose members come up in
 * declaration order, so the boot screen is off before the editor exists.
 */
#include "gui/editor/EditorParameterWrites.h"
#include "gui/editor/KestrelDuneAudioProcessorEditor.h"
#include "gui/support/GuiTestSupport.h"

#include <gtest/gtest.h>

namespace editorscopenodestest
{
namespace
{
using Editor = KestrelDuneAudioProcessorEditor;

struct NodeFixture
{
    guitest::ScopedEnvironmentVariable noWelcome { "KD_SCREEN_BOOT", juce::String ("0") };
    guitest::ManualClock clock { 100000.0 };
    guitest::GuiFixture fixture;
    std::unique_ptr<Editor> editor { dynamic_cast<Editor*> (fixture.processor.createEditor()) };

    // Passes -99 as readPlain's fallback, a value that none of the checks here expects.
    float plain (const juce::String& id) { return editorwrites::readPlain (fixture.parameters(), id, -99.0f); }
    // A hidden bubble reads as an empty string, so "no hint shown" is an isEmpty check.
    juce::String bubble() { return editor->getCatBubble()->isVisible() ? editor->getCatBubble()->getText() : juce::String(); }
};
} // namespace

TEST (EditorScopeNodes, DragsWriteTheirParametersWithinRange)
{
    NodeFixture f;
    // 500 Hz against the 250 Hz MUD base is log2 (500 / 250) = 1 octave of offset.
    f.editor->handleScopeNodeDrag (6, 500.0f, 0.0f);
    EXPECT_NEAR (f.plain ("cleanupMudOffset"), 1.0f, 1e-3f) << "MUD base centre 250 Hz";
    // The frequency is floored at 20 Hz first, so the offset is log2 (20 / 250), about -3.64.
    f.editor->handleScopeNodeDrag (6, 10.0f, 0.0f);
    EXPECT_NEAR (f.plain ("cleanupMudOffset"), std::log2 (20.0f / 250.0f), 1e-3f) << "10 Hz counts as 20 Hz";

    f.editor->handleScopeNodeDrag (3, 150.0f, 15.0f);
    EXPECT_FLOAT_EQ (f.plain ("body"), 1.0f) << "+15 dB is kept at +12 dB";
    EXPECT_NEAR (f.plain ("bodyHz"), 150.0f, 1.0f);

    // Both values are clamped: 50 kHz to 20 kHz and -30 dB to -18 dB.
    f.editor->handleScopeNodeDrag (10, 50000.0f, -30.0f); // band 3
    EXPECT_FLOAT_EQ (f.plain ("peqGain_3"), -18.0f);
    EXPECT_NEAR (f.plain ("peqFreq_3"), 20000.0f, 1.0f);

    f.editor->handleScopeNodeDrag (1, 120.0f, 0.0f);
    EXPECT_NEAR (f.plain ("inputHpfHz"), 120.0f, 0.5f);
    // No expectation follows: the call only has to return without writing anything.
    f.editor->handleScopeNodeDrag (0, 120.0f, 5.0f); // no node: nothing
}

TEST (EditorScopeNodes, BandAddTakesTheFirstFreeBand)
{
    NodeFixture f;
    for (int n : { 1, 2 })
    {
        f.fixture.setParameter ("peqOn_" + juce::String (n), 1.0f);
        f.fixture.setParameter ("peqGain_" + juce::String (n), 3.0f);
    }
    // Band 3 is on, but at 0.2 dB with type 0, and the add still picks it, so a type-0 band this
    // close to flat counts as free; its Q of 4 is reset to 1.
    f.fixture.setParameter ("peqOn_3", 1.0f);
    f.fixture.setParameter ("peqGain_3", 0.2f);
    f.fixture.setParameter ("peqType_3", 0.0f);
    f.fixture.setParameter ("peqQ_3", 4.0f);

    f.editor->addCustomEqBand (700.0f, -4.0f);
    EXPECT_NEAR (f.plain ("peqFreq_3"), 700.0f, 1.0f);
    EXPECT_FLOAT_EQ (f.plain ("peqGain_3"), -4.0f);
    EXPECT_FLOAT_EQ (f.plain ("peqQ_3"), 1.0f);
    EXPECT_FLOAT_EQ (f.plain ("peqType_3"), 0.0f) << "the band keeps its type";
    EXPECT_TRUE (f.bubble().startsWith ("Custom EQ band added."));
}

TEST (EditorScopeNodes, AllBandsBusyIncludingACutAtZeroGain)
{
    NodeFixture f;
    for (int n = 1; n <= 8; ++n)
    {
        f.fixture.setParameter ("peqOn_" + juce::String (n), 1.0f);
        // Band 5 is the only one at 0 dB; with the type set below it still counts as busy, so the
        // add writes nothing.
        f.fixture.setParameter ("peqGain_" + juce::String (n), n == 5 ? 0.0f : 6.0f);
    }
    f.fixture.setParameter ("peqType_5", 3.0f); // a Low Cut at 0 dB is in use

    f.editor->addCustomEqBand (700.0f, -4.0f);
    EXPECT_FLOAT_EQ (f.plain ("peqGain_5"), 0.0f);
    EXPECT_TRUE (f.bubble().startsWith ("All 8 custom EQ bands are busy."));
}

TEST (EditorScopeNodes, TypeAndQChangesAndTheirHints)
{
    NodeFixture f;
    f.editor->setScopeNodeType (3, 5);
    EXPECT_TRUE (f.bubble().isEmpty()) << "type 5 does not exist: nothing at all";

    f.editor->setScopeNodeType (1, 2);
    EXPECT_TRUE (f.bubble().startsWith ("EQ node type changed.")) << "no type parameter, but the hint shows";
    f.editor->setScopeNodeType (4, 1);
    EXPECT_FLOAT_EQ (f.plain ("clarityType"), 1.0f);

    // Seeds the bubble with a known text, so the checks can tell whether the next call replaced
    // it.
    f.editor->showCatComment ("-", 10);
    f.editor->setScopeNodeQ (9, 2.5f);
    EXPECT_NEAR (f.plain ("peqQ_2"), 2.5f, 1e-3f);
    EXPECT_TRUE (f.bubble().startsWith ("Scroll over an EQ node"));

    f.editor->showCatComment ("-", 10);
    f.editor->setScopeNodeQ (6, 2.0f);
    EXPECT_EQ (f.bubble(), "-") << "MUD has no Q: nothing at all";
}
} // namespace editorscopenodestest
