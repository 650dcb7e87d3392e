/*
 * Checks curveflattening::addCubicAsLines on a table of cubic Bézier segments. Each curve is
 * flattened into a path and its points are read back, then the true curve is sampled densely to
 * measure how far it strays from those lines. One test bounds that distance by the tolerance and
 * checks that the last point is the curve's end. The other checks that flat spans take one line,
 * and that an S-curve needs fewer lines than the framework's flattening iterator at the same
 * tolerance.
 */
#include "gui/foundation/CurveFlattening.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace curveflatteningtest
{
namespace
{
using Point = juce::Point<float>;

struct Cubic
{
    const char* name;
    Point p0, c1, c2, p3;

    // Bernstein form of the cubic. For example, t = 0.5 gives u = 0.5 and weights 1/8, 3/8, 3/8,
    // 1/8, so "straight" yields (15, 7.5).
    Point at (float t) const
    {
        const auto u = 1.0f - t;
        return p0 * (u * u * u) + c1 * (3.0f * u * u * t) + c2 * (3.0f * u * t * t) + p3 * (t * t * t);
    }
};

std::vector<Point> linesOf (const Cubic& c, float tolerance)
{
    // The subpath starts at p0 so that the appended lines join on from the curve's start; points
    // then holds p0 followed by each line's end.
    juce::Path path;
    path.startNewSubPath (c.p0);
    curveflattening::addCubicAsLines (path, c.p0, c.c1, c.c2, c.p3, tolerance);
    std::vector<Point> points;
    for (juce::Path::Iterator it (path); it.next();)
    {
        // A curve or close element here would mean the call added something other than straight
        // lines.
        EXPECT_TRUE (it.elementType == juce::Path::Iterator::startNewSubPath || it.elementType == juce::Path::Iterator::lineTo) << c.name;
        points.push_back ({ it.x1, it.y1 });
    }
    return points;
}

float distanceToLines (Point p, const std::vector<Point>& points)
{
    auto best = std::numeric_limits<float>::max();
    Point nearest;
    // With fewer than two points no segment exists and float max is returned, which fails the
    // tolerance check.
    for (size_t i = 0; i + 1 < points.size(); ++i)
        best = juce::jmin (best, juce::Line<float> (points[i], points[i + 1]).getDistanceFromPoint (p, nearest));
    return best;
}

// A line written as a cubic, a near-flat bend, an inflection, a self-looping curve, and one whose
// endpoints coincide.
const Cubic cubics[] {
    { "straight", { 0, 0 }, { 10, 5 }, { 20, 10 }, { 30, 15 } },
    { "gentle bend", { 0, 0 }, { 1, 0.1f }, { 2, 0.2f }, { 3, 0.25f } },
    { "s-curve", { 0, 0 }, { 40, -30 }, { -10, 60 }, { 30, 30 } },
    { "loop", { 0, 0 }, { 50, 40 }, { -20, 40 }, { 30, 0 } },
    { "ends together", { 5, 5 }, { 25, -10 }, { -15, -10 }, { 5, 5 } },
};
} // namespace

TEST (CurveFlattening, LinesKeepWithinTheToleranceOfTheCurveAndEndAtItsEnd)
{
    for (const auto& c : cubics)
        for (const auto tolerance : { 0.025f, 0.05f, 0.5f })
        {
            const auto points = linesOf (c, tolerance);
            ASSERT_GE (points.size(), 2u) << c.name;
            EXPECT_EQ (points.back(), c.p3) << c.name;
            auto worst = 0.0f;
            // 2001 samples, t stepping by 0.0005 from 0 to 1, each measured to its nearest
            // segment.
            for (int i = 0; i <= 2000; ++i)
                worst = juce::jmax (worst, distanceToLines (c.at ((float) i / 2000.0f), points));
            // Allows 1% over the tolerance plus 1e-4 for float rounding.
            EXPECT_LE (worst, tolerance * 1.01f + 1.0e-4f) << c.name << " at " << tolerance;
        }
}

// A flat span is one line, and a gentle one a few: a history curve through
// closely spaced readings, which the framework's flattening writes as three
// lines a span, keeps its tolerance with far fewer.
TEST (CurveFlattening, FlatPartsTakeOneLine)
{
    EXPECT_EQ (linesOf (cubics[0], 0.05f).size(), 2u) << "a start and one line";
    EXPECT_EQ (linesOf (cubics[1], 0.1f).size(), 2u);

    const auto curve = cubics[2];
    juce::Path framework;
    framework.startNewSubPath (curve.p0);
    framework.cubicTo (curve.c1, curve.c2, curve.p3);
    size_t frameworkLines = 0;
    for (juce::PathFlatteningIterator it (framework, {}, 0.05f); it.next();)
        ++frameworkLines;
    // Subtracting 1 drops the start point, so lines are compared with the iterator's segment
    // count.
    EXPECT_LT (linesOf (curve, 0.05f).size() - 1, frameworkLines);
}
} // namespace curveflatteningtest
