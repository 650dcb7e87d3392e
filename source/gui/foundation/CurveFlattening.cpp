#include "gui/foundation/CurveFlattening.h"

#include <array>
#include <cmath>

namespace curveflattening
{
namespace
{
using Point = juce::Point<float>;

struct Cubic
{
    Point p0, c1, c2, p3;
    int depth;
};

// A cubic lies within three quarters of its control points' furthest
// distance from its chord; a chord of no length measures from its end.
bool isFlat (const Cubic& c, float tolerance)
{
    const auto chord = c.p3 - c.p0;
    const auto length = std::hypot (chord.x, chord.y);
    auto distance = [&] (Point p) {
        const auto v = p - c.p0;
        return length > 1.0e-6f ? std::abs (v.x * chord.y - v.y * chord.x) / length : std::hypot (v.x, v.y);
    };
    return 0.75f * juce::jmax (distance (c.c1), distance (c.c2)) <= tolerance;
}

constexpr int deepestHalving = 10;
} // namespace

void addCubicAsLines (juce::Path& path, Point start, Point c1, Point c2, Point end, float tolerance)
{
    // Depth-first, first half first, so the lines come out in order.
    std::array<Cubic, deepestHalving + 2> pending;
    size_t count = 0;
    pending[count++] = { start, c1, c2, end, 0 };
    while (count > 0)
    {
        const auto c = pending[--count];
        if (c.depth >= deepestHalving || isFlat (c, tolerance))
        {
            path.lineTo (c.p3);
            continue;
        }
        const auto a = (c.p0 + c.c1) * 0.5f, b = (c.c1 + c.c2) * 0.5f, d = (c.c2 + c.p3) * 0.5f;
        const auto ab = (a + b) * 0.5f, bd = (b + d) * 0.5f;
        const auto mid = (ab + bd) * 0.5f;
        pending[count++] = { mid, bd, d, c.p3, c.depth + 1 };
        pending[count++] = { c.p0, a, ab, mid, c.depth + 1 };
    }
}
} // namespace curveflattening
