/*
 * Tests outputauto::click against the parameter tree. Given whether auto-level is running and
 * whether a measured trim is held, the function writes a limiter preset and starts the
 * measurement, stops a running measurement, or asks through a callback for the trim to be cleared.
 * A GestureRecorder on the processor logs each parameter gesture in order, so the tests check
 * which parameters were written and in what order, not just their final values.
 */
#include "gui/sections/OutputAutoPreset.h"
#include "gui/support/GuiTestSupport.h"
#include "GestureRecorder.h"

#include <gtest/gtest.h>

namespace outputautopresettest
{
namespace
{
using sectiontest::GestureRecorder;

struct OutputAutoFixture
{
    float plain (const char* id)
    {
        auto* p = fixture.parameters().getParameter (id);
        // Turns the stored normalized value back into the parameter's plain units through its
        // range.
        return p->convertFrom0to1 (p->getValue());
    }

    outputauto::ClickAction click (bool autoLevelOn, bool trimActive)
    {
        // The clear callback only counts its calls, so a test can tell whether clearing was
        // requested.
        return outputauto::click (fixture.parameters(), autoLevelOn, trimActive, [this] { ++clearRequests; });
    }

    guitest::GuiFixture fixture;
    int clearRequests = 0;
};

TEST (OutputAutoPreset, WritesTheSafeLimiterAsSeparateGesturesInOrder)
{
    OutputAutoFixture f;
    f.fixture.setParameter ("globalBypass", 1.0f);
    f.fixture.setParameter ("outputOn", 0.0f);
    f.fixture.setParameter ("limiterOn", 0.0f);
    f.fixture.setParameter ("limiterCeilingDb", -6.0f);
    f.fixture.setParameter ("limiterReleaseMs", 300.0f);
    f.fixture.setParameter ("limiterLookaheadMs", 0.0f);
    GestureRecorder recorder (f.fixture.processor);

    // From idle, each preset parameter gets its own gesture in this order, with auto-level last.
    // The values end at ceiling -1 dB, release 80 ms, lookahead 2 ms and bypass off.
    EXPECT_EQ (f.click (false, false), outputauto::ClickAction::started);
    EXPECT_EQ (recorder.gestures, (std::vector<juce::String> { "globalBypass", "outputOn", "limiterOn", "limiterCeilingDb",
                                                               "limiterReleaseMs", "limiterLookaheadMs", "outputAutoLevel" }));
    EXPECT_NEAR (f.plain ("limiterCeilingDb"), -1.0f, 1.0e-3f);
    EXPECT_NEAR (f.plain ("limiterReleaseMs"), 80.0f, 0.5f);
    EXPECT_NEAR (f.plain ("limiterLookaheadMs"), 2.0f, 1.0e-3f);
    EXPECT_GE (f.plain ("outputAutoLevel"), 0.5f);
    EXPECT_LT (f.plain ("globalBypass"), 0.5f);
}

TEST (OutputAutoPreset, SettingsAlreadyInPlaceAreNotWrittenButTheMeasurementStarts)
{
    OutputAutoFixture f;
    // Release is the only preset value moved away from the fixture default. The test expects the
    // other preset values to be defaults already, so only the auto-level gesture appears.
    f.fixture.setParameter ("limiterReleaseMs", 80.0f);
    GestureRecorder recorder (f.fixture.processor);
    f.click (false, false);
    EXPECT_EQ (recorder.gestures, (std::vector<juce::String> { "outputAutoLevel" }));
}

TEST (OutputAutoPreset, LitChipStopsOrClearsWithoutThePreset)
{
    struct Case { const char* name; bool autoLevelOn; bool trimActive; outputauto::ClickAction action;
                  std::vector<juce::String> gestures; int clears; };
    // A running measurement is stopped by writing auto-level off. A held trim with auto-level off
    // writes nothing and asks once for a clear. In both cases the ceiling stays at -6 dB, because
    // the preset is not applied.
    for (const auto& c : { Case { "running measurement", true, true, outputauto::ClickAction::stopped, { "outputAutoLevel" }, 0 },
                           Case { "measured trim", false, true, outputauto::ClickAction::clearTrim, {}, 1 } })
    {
        OutputAutoFixture f;
        f.fixture.setParameter ("limiterCeilingDb", -6.0f);
        f.fixture.setParameter ("outputAutoLevel", c.autoLevelOn ? 1.0f : 0.0f);
        GestureRecorder recorder (f.fixture.processor);
        EXPECT_EQ (f.click (c.autoLevelOn, c.trimActive), c.action) << c.name;
        EXPECT_EQ (recorder.gestures, c.gestures) << c.name;
        EXPECT_EQ (f.clearRequests, c.clears) << c.name;
        EXPECT_LT (f.plain ("outputAutoLevel"), 0.5f) << c.name;
        EXPECT_NEAR (f.plain ("limiterCeilingDb"), -6.0f, 1.0e-3f) << c.name;
    }
}
} // namespace
} // namespace outputautopresettest
