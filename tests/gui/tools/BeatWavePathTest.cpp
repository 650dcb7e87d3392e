/*
 * Tests buildBeatWavePath by reading back the straight-line points of the path it returns. A
 * stopped beat should draw a fixed burst scaled by the gain. A running beat should swell with the
 * pulse and shift with the phase. A segment count of 0 should still give one segment.
 */
#include "gui/tools/BeatWavePath.h"

#include <gtest/gtest.h>

#include <vector>

namespace beatwavepathtest
{
namespace
{
// Only move-to and line-to points are kept, so the checks assume a path of straight segments; any
// curve elements would be skipped.
std::vector<juce::Point<float>> pointsOf (const juce::Path& path)
{
    std::vector<juce::Point<float>> points;
    for (juce::Path::Iterator it (path); it.next();)
        if (it.elementType == juce::Path::Iterator::startNewSubPath || it.elementType == juce::Path::Iterator::lineTo)
            points.emplace_back (it.x1, it.y1);
    return points;
}

// The area is 300 by 40 at (10, 20). With 2 segments each spans 150 px, and the centre line sits
// at y 40 with a half-height of 20.
const juce::Rectangle<float> area (10.0f, 20.0f, 300.0f, 40.0f);

TEST (BeatWavePath, AStoppedBeatDrawsThePlainBurstWhateverThePulse)
{
    // Two segments of 15 points each are expected. The pulse 0.9 and phase 0.3 must leave the
    // stopped burst unchanged.
    const auto points = pointsOf (buildBeatWavePath (area, 0.55f, false, 0.9f, 0.3, 2));
    ASSERT_EQ (points.size(), 30u);
    // Segment 0, point 6: the burst's peak (x 0.32, y 1.00) at gain 0.55.
    EXPECT_NEAR (points[6].x, 10.0f + 150.0f * 0.32f, 1.0e-3f);
    EXPECT_NEAR (points[6].y, 40.0f - 20.0f * 0.55f, 1.0e-3f);
    // Segment 1 is mirrored: x fraction 1 - 0.32, y negated.
    EXPECT_NEAR (points[21].x, 10.0f + 150.0f * (1.0f + 0.68f), 1.0e-3f);
    EXPECT_NEAR (points[21].y, 40.0f + 20.0f * 0.55f, 1.0e-3f);
    // The mirrored segment runs from its right end back to its left.
    EXPECT_FLOAT_EQ (points.front().x, 10.0f);
    EXPECT_FLOAT_EQ (points[15].x, 310.0f);
    EXPECT_FLOAT_EQ (points.back().x, 160.0f);
}

TEST (BeatWavePath, ARunningBeatSwellsWithThePulseAndWobblesWithThePhase)
{
    const auto quiet = pointsOf (buildBeatWavePath (area, 0.55f, true, 0.0f, 0.0, 2));
    const auto loud = pointsOf (buildBeatWavePath (area, 0.55f, true, 1.0f, 0.0, 2));
    const auto shifted = pointsOf (buildBeatWavePath (area, 0.55f, true, 1.0f, 0.25, 2));
    EXPECT_NEAR (quiet[6].y, 40.0f - 20.0f * 0.55f, 1.0e-3f);
    // The running gain comes from the pulse, not the 0.55 gain: 1 + 0.1·sin(10.2) ≈ 0.93. That
    // puts the peak near y 40 − 18.6 = 21.4.
    const float expectedGain = 1.0f * (1.0f + 0.1f * std::sin (6.0f * 1.7f));
    EXPECT_NEAR (loud[6].y, 40.0f - 20.0f * expectedGain, 1.0e-3f);
    // A phase of 0.25 must move the same peak point by more than 0.01 px.
    EXPECT_GT (std::abs (shifted[6].y - loud[6].y), 0.01f);
}

TEST (BeatWavePath, HasAtLeastOneSegment)
{
    // A count of zero is raised to one segment, giving that segment's 15 points.
    EXPECT_EQ (pointsOf (buildBeatWavePath (area, 0.55f, false, 0.0f, 0.0, 0)).size(), 15u);
}
} // namespace
} // namespace beatwavepathtest
