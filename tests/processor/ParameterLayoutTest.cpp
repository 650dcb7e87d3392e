/*
 * Checks the parameter layout the processor builds: how many IDs there are, that none repeats and
 * their host order, how mapped ranges turn 0..1 positions into plain values and back, the meta and
 * automation flags, value text, and the table of value pointers. Each test constructs a fresh
 * processor and reads its parameter tree; nothing is prepared or processed.
 */
#include "processor/KestrelDuneAudioProcessor.h"
#include "processor/ParameterIds.h"
#include "processor/ParameterLayout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <type_traits>

namespace parameterlayouttest
{
namespace
{
// One round trip: normalised to plain within tolerance, and plain back to normalised within 1e-4.
struct RangeCase
{
    const char* id;
    float normalised;
    float plain;
    float tolerance;
};
} // namespace

TEST (ParameterLayout, idsAreDistinctAndBandIdsFollowTheIndex)
{
    KestrelDuneAudioProcessor processor;
    const auto& params = processor.getParameters().processor.getParameters();
    // Exactly 200 parameters; the set must also hold 200, so no ID repeats.
    ASSERT_EQ (params.size(), 200);

    std::set<juce::String> ids;
    for (auto* p : params)
        ids.insert (dynamic_cast<juce::RangedAudioParameter*> (p)->getParameterID());
    EXPECT_EQ (ids.size(), 200u);

    // Band helpers take a 0-based index and give a 1-based suffix: 0 becomes "peqOn_1".
    EXPECT_EQ (peqOnId (0), "peqOn_1");
    EXPECT_EQ (peqTypeId (7), "peqType_8");
    EXPECT_EQ (peqFreqId (2), "peqFreq_3");

    // hostNumber is 1-based, so 68 reads params[67].
    auto idAt = [&] (int hostNumber) { return dynamic_cast<juce::RangedAudioParameter*> (params[hostNumber - 1])->getParameterID(); };
    EXPECT_EQ (idAt (1), "globalBypass");
    EXPECT_EQ (idAt (68), "peqOn_1");
    EXPECT_EQ (idAt (107), "peqType_8");
    EXPECT_EQ (idAt (108), "deesserOn");
    EXPECT_EQ (idAt (200), "limiterAdvOpen");
}

TEST (ParameterLayout, mappedRangesPlaceValuesWhereExpected)
{
    KestrelDuneAudioProcessor processor;
    auto& tree = processor.getParameters();

    // inputHpfHz at 0.5 gives the geometric mean sqrt (20 x 200), about 63.2 Hz; micPreDrive at
    // 0.5 gives 0.5^1.6, about 0.33; deesserAmount is checked from the plain side, with 0.25 at
    // 0.25^(1/1.6).
    const RangeCase cases[] {
        { "inputHpfHz", 0.5f, std::sqrt (20.0f * 200.0f), 0.01f },
        { "peqFreq_1", 0.5f, std::sqrt (20.0f * 20000.0f), 0.1f },
        { "peqFreq_8", 0.0f, 20.0f, 0.001f },
        { "peqFreq_8", 1.0f, 20000.0f, 0.5f },
        { "micPreDrive", 0.5f, std::pow (0.5f, 1.6f), 1.0e-4f },
        { "eqColourWarmth", 0.5f, std::pow (0.5f, 1.35f), 1.0e-4f },
        { "eqColourBite", 0.5f, std::pow (0.5f, 1.45f), 1.0e-4f },
        { "deesserAmount", std::pow (0.25f, 1.0f / 1.6f), 0.25f, 1.0e-4f },
        { "deesserReleaseMs", 0.5f, 80.0f, 0.01f },
        { "limiterReleaseMs", 0.5f, 100.0f, 0.01f },
        { "effectDelayFeedback", 1.0f, 0.95f, 1.0e-6f },
        { "tapeBump", 1.0f, 2.0f, 1.0e-6f },
        { "tapePush", 1.0f, 18.0f, 1.0e-6f },
        { "outputLoudness", 0.0f, -9.0f, 1.0e-6f },
        { "peqGain_1", 0.5f, 0.0f, 1.0e-4f },
    };

    for (const auto& c : cases)
    {
        auto* p = tree.getParameter (c.id);
        ASSERT_NE (p, nullptr) << c.id;
        EXPECT_NEAR (p->convertFrom0to1 (c.normalised), c.plain, c.tolerance) << c.id << " at " << c.normalised;
        EXPECT_NEAR (p->convertTo0to1 (c.plain), c.normalised, 1.0e-4f) << c.id << " of " << c.plain;
    }

    // Mapped ranges stay inside their limits for positions outside 0..1.
    auto* drive = tree.getParameter ("micPreDrive");
    // Positions outside 0..1 clamp: 1.5 gives 1.0, a plain -1 gives 0, and -0.5 gives the 20 Hz
    // floor.
    EXPECT_FLOAT_EQ (drive->convertFrom0to1 (1.5f), 1.0f);
    EXPECT_FLOAT_EQ (drive->convertTo0to1 (-1.0f), 0.0f);
    auto* hpf = tree.getParameter ("inputHpfHz");
    EXPECT_FLOAT_EQ (hpf->convertFrom0to1 (-0.5f), 20.0f);
}

TEST (ParameterLayout, centredSkewsAreComputedInSinglePrecision)
{
    // The expected skews equal ln 0.5 / ln ((centre - start) / (end - start)): 60/230 gives 0.5158
    // and 80/480 gives 0.3869.
    EXPECT_NEAR (makeCentredRange (20.0f, 250.0f, 80.0f).skew, 0.5158363f, 1.0e-6f);
    EXPECT_NEAR (makeCentredRange (20.0f, 500.0f, 100.0f).skew, 0.3868528f, 1.0e-6f);
}

TEST (ParameterLayout, metaAndAutomationFlags)
{
    KestrelDuneAudioProcessor processor;
    int notAutomatable = 0;
    for (auto* p : processor.getParameters().processor.getParameters())
    {
        const auto id = dynamic_cast<juce::RangedAudioParameter*> (p)->getParameterID();
        // Only these two IDs are meta parameters; 11 parameters in all are not automatable.
        EXPECT_EQ (p->isMetaParameter(), id == "cleanAuditionDelta" || id == "eqCleanupDelta") << id;
        notAutomatable += p->isAutomatable() ? 0 : 1;
    }
    EXPECT_EQ (notAutomatable, 11);
}

TEST (ParameterLayout, textsAreWholeWhateverLengthTheHostAsks)
{
    KestrelDuneAudioProcessor processor;
    auto* lpf = processor.getParameters().getParameter ("inputLpfHz");
    // Even with a maximum length of 2, the top of the range reads in full as "20 kHz".
    EXPECT_EQ (lpf->getText (1.0f, 2), "20 kHz");
}
// Every entry of the table of value pointers (read by the audio thread and
// the editor's tick instead of looking IDs up) points at a parameter's own
// value, each at a different one: an entry left unbound would be read as
// its fallback for good. The table holds nothing but such pointers.
TEST (ParameterLayout, everyValuePointerIsBoundToItsOwnParameter)
{
    KestrelDuneAudioProcessor processor;
    using Value = ParameterPointers::Value;
    // Standard layout, and a size that is a whole number of Values, let the table be read as a
    // flat array of count entries.
    static_assert (std::is_standard_layout_v<ParameterPointers> && sizeof (ParameterPointers) % sizeof (Value) == 0);
    const auto& table = processor.getParameterPointers();
    const auto* entries = reinterpret_cast<const Value*> (&table);
    const auto count = sizeof (ParameterPointers) / sizeof (Value);

    // Each table entry must be one of the parameters' raw value pointers, and no two entries may
    // share one.
    std::set<const std::atomic<float>*> values;
    for (auto* p : processor.getParameters().processor.getParameters())
        values.insert (processor.getParameters().getRawParameterValue (dynamic_cast<juce::RangedAudioParameter*> (p)->getParameterID()));
    std::set<Value> seen;
    for (size_t i = 0; i < count; ++i)
    {
        EXPECT_EQ (values.count (entries[i]), 1u) << "entry " << i;
        EXPECT_TRUE (seen.insert (entries[i]).second) << "entry " << i << " repeats another";
    }
    // One named field, checked against a direct lookup by its ID.
    EXPECT_EQ (table.micPreMode, processor.getParameters().getRawParameterValue (parameterIdTable::micPreMode));
}
} // namespace parameterlayouttest
