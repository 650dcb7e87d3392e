#include "gui/foundation/RoundStroke.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace roundstroke
{
namespace
{
using Point = juce::Point<float>;

constexpr float arcTolerancePx = 0.05f;
constexpr float gentleTurnCosine = 0.9f; // turns under about 25 degrees

// The chord angle that keeps an arc of the radius (device pixels) within the
// tolerance of the circle.
float chordAngle (float radiusPx)
{
    if (radiusPx <= arcTolerancePx)
        return juce::MathConstants<float>::halfPi;
    return juce::jmin (juce::MathConstants<float>::halfPi, 2.0f * std::acos (1.0f - arcTolerancePx / radiusPx));
}

struct Outliner
{
    juce::Path& out;
    float radius;
    float chord;
    float chordCosine;

    // An arc about centre from centre + from to centre + to (both offsets
    // of the radius), turning by sweep (0 to a half turn) in the direction
    // of rising angles; its first point is already in the outline. The
    // chords' ends are stepped round by one rotation, and the last is the
    // given end itself.
    void arc (Point centre, Point from, Point to, float sweep) const
    {
        const auto steps = juce::jmax (1, (int) std::ceil (sweep / chord));
        const auto step = sweep / (float) steps;
        const auto c = std::cos (step), s = std::sin (step);
        auto v = from;
        for (int i = 1; i < steps; ++i)
        {
            v = { v.x * c - v.y * s, v.x * s + v.y * c };
            out.lineTo (centre + v);
        }
        out.lineTo (centre + to);
    }

    Point leftNormal (Point d) const
    {
        const auto len = std::hypot (d.x, d.y);
        return { d.y / len * radius, -d.x / len * radius };
    }

    // One side of the polyline, from its first point to its last, offset to
    // the left of the direction of travel. Where the path turns away from
    // this side (or doubles back) an arc about the turn's point joins the
    // offset segments; where it turns towards it they meet at their
    // crossing, or, when they do not cross within both (a short segment in
    // a sharp turn), through the turn's own point.
    void side (const std::vector<Point>& p, bool startsSubPath) const
    {
        const auto n = p.size();
        auto d = p[1] - p[0];
        auto normal = leftNormal (d);
        if (startsSubPath)
            out.startNewSubPath (p[0] + normal);
        else
            out.lineTo (p[0] + normal);
        for (size_t i = 1; i + 1 < n; ++i)
        {
            const auto e = p[i + 1] - p[i];
            const auto nextNormal = leftNormal (e);
            const auto turn = d.x * e.y - d.y * e.x; // > 0: turning right, so this side is outside
            if (turn > 0.0f || (turn == 0.0f && d.x * e.x + d.y * e.y < 0.0f))
            {
                out.lineTo (p[i] + normal);
                // The angle between the normals, from their own cross and dot
                // products (a turn too small for the angles' rounding never
                // reads as a whole circle); one chord needs no angle at all.
                const auto cross = normal.x * nextNormal.y - normal.y * nextNormal.x;
                const auto dot = normal.x * nextNormal.x + normal.y * nextNormal.y;
                if (turn != 0.0f && dot >= chordCosine * radius * radius)
                    out.lineTo (p[i] + nextNormal);
                else
                    arc (p[i], normal, nextNormal, turn == 0.0f ? juce::MathConstants<float>::pi : juce::jmax (0.0f, std::atan2 (cross, dot)));
            }
            else
            {
                innerJoin (p[i - 1] + normal, d, p[i] + nextNormal, e, p[i]);
            }
            d = e;
            normal = nextNormal;
        }
        out.lineTo (p[n - 1] + normal);
    }

    // The offset segment from a along d meets the one from b along e, on the
    // inside of the turn at pivot.
    void innerJoin (Point a, Point d, Point b, Point e, Point pivot) const
    {
        const auto denominator = d.x * e.y - d.y * e.x;
        if (denominator != 0.0f)
        {
            const auto ab = b - a;
            const auto t = (ab.x * e.y - ab.y * e.x) / denominator;
            const auto u = (ab.x * d.y - ab.y * d.x) / denominator;
            if (t >= 0.0f && t <= 1.0f && u >= 0.0f && u <= 1.0f)
            {
                out.lineTo (a + d * t);
                return;
            }
        }
        out.lineTo (a + d);
        // A gentle turn leaves a sliver of the inside between the segments'
        // ends too thin to see; a sharp one is drawn through its own point,
        // so the inside is covered however short the segments are.
        const auto turnCosine = (d.x * e.x + d.y * e.y) / std::sqrt ((d.x * d.x + d.y * d.y) * (e.x * e.x + e.y * e.y));
        if (turnCosine < gentleTurnCosine)
            out.lineTo (pivot);
        out.lineTo (b);
    }

    // A half circle about the polyline's last point, from its left side
    // round the end to its right.
    void endCap (const std::vector<Point>& p) const
    {
        const auto n = p.size();
        const auto normal = leftNormal (p[n - 1] - p[n - 2]);
        arc (p[n - 1], normal, -normal, juce::MathConstants<float>::pi);
    }

    // The outline of an open polyline of at least two distinct points: one
    // side out, the end cap, the other side back, the start cap.
    void polyline (std::vector<Point>& p) const
    {
        side (p, true);
        endCap (p);
        std::reverse (p.begin(), p.end());
        side (p, false);
        endCap (p);
        out.closeSubPath();
    }
};
} // namespace

void makeOutline (const juce::Path& source, float thickness, float pixelScale, juce::Path& outline)
{
    outline.clear();
    outline.setUsingNonZeroWinding (true);
    if (! (thickness > 0.0f))
        return;

    const auto chord = chordAngle (0.5f * thickness * juce::jmax (pixelScale, 0.01f));
    const Outliner outliner { outline, 0.5f * thickness, chord, std::cos (chord) };
    // Kept from one outline to the next (drawing happens on the message
    // thread alone), so a trace drawn every frame reuses its storage.
    static std::vector<Point> points;
    points.clear();
    juce::PathFlatteningIterator it (source, {}, juce::Path::defaultToleranceForMeasurement / juce::jmax (pixelScale, 0.01f));
    const auto flush = [&] {
        if (points.size() >= 2)
            outliner.polyline (points);
        points.clear();
    };
    while (it.next())
    {
        if (it.subPathIndex == 0)
        {
            flush();
            points.emplace_back (it.x1, it.y1);
        }
        const Point next (it.x2, it.y2);
        if (next.getDistanceSquaredFrom (points.back()) > 1.0e-8f)
            points.push_back (next);
        if (it.closesSubPath)
        {
            // Closed sub-paths keep the framework's stroke.
            outline.clear();
            juce::PathStrokeType (thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded)
                .createStrokedPath (outline, source, {}, juce::jmax (pixelScale, 0.01f));
            return;
        }
    }
    flush();
}

void stroke (juce::Graphics& g, const juce::Path& path, float thickness)
{
    // Cleared, not freed, by makeOutline: the next stroke reuses its storage.
    static juce::Path outline;
    makeOutline (path, thickness, g.getInternalContext().getPhysicalPixelScaleFactor(), outline);
    g.fillPath (outline);
}

void stroke (juce::Graphics& g, const juce::Path& path, juce::Colour colour, float thickness)
{
    g.setColour (colour);
    stroke (g, path, thickness);
}
} // namespace roundstroke
