#include "gui/foundation/RoundStroke.h"

#include <gtest/gtest.h>

#include <cmath>

namespace roundstroketest
{
namespace
{
juce::Path zigzag()
{
    juce::Path p;
    juce::Random random (7);
    p.startNewSubPath (4.0f, 40.0f);
    for (int x = 5; x < 196; ++x)
        p.lineTo ((float) x, 40.0f + random.nextFloat() * 24.0f - 12.0f);
    return p;
}

juce::Path smoothCurve()
{
    juce::Path p;
    p.startNewSubPath (6.0f, 60.0f);
    for (int i = 0; i < 24; ++i)
        p.cubicTo (6.0f + i * 8.0f + 3.0f, 20.0f + (float) (i % 3) * 9.0f, 6.0f + i * 8.0f + 5.0f, 70.0f - (float) (i % 4) * 11.0f,
                   14.0f + i * 8.0f, 45.0f + std::sin ((float) i) * 20.0f);
    return p;
}

juce::Path doublingBack()
{
    juce::Path p;
    p.startNewSubPath (20.0f, 40.0f);
    p.lineTo (120.0f, 40.0f);
    p.lineTo (60.0f, 40.0f); // straight back along itself
    p.lineTo (60.0f, 70.0f);
    p.lineTo (61.0f, 10.0f); // a hairpin
    p.lineTo (180.0f, 60.0f);
    p.startNewSubPath (150.0f, 20.0f); // a second sub-path
    p.lineTo (190.0f, 25.0f);
    return p;
}

juce::Image draw (int scale, const std::function<void (juce::Graphics&)>& paint)
{
    juce::Image image (juce::Image::ARGB, 200 * scale, 80 * scale, true);
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale ((float) scale));
    g.setColour (juce::Colours::white);
    paint (g);
    return image;
}

struct Difference
{
    double meanPerCoveredPixel = 0.0;
    double coverageRatio = 0.0;
    double shareApart = 0.0; // of the covered pixels, those more than an eighth of full coverage apart
};

Difference compare (const juce::Image& ours, const juce::Image& framework)
{
    Difference d;
    double sum = 0.0, oursTotal = 0.0, theirsTotal = 0.0;
    int covered = 0, apart = 0;
    for (int y = 0; y < ours.getHeight(); ++y)
        for (int x = 0; x < ours.getWidth(); ++x)
        {
            const int a = ours.getPixelAt (x, y).getAlpha(), b = framework.getPixelAt (x, y).getAlpha();
            apart += std::abs (a - b) > 32 ? 1 : 0;
            sum += std::abs (a - b);
            oursTotal += a;
            theirsTotal += b;
            covered += (a > 0 || b > 0) ? 1 : 0;
        }
    d.meanPerCoveredPixel = covered > 0 ? sum / covered : 0.0;
    d.coverageRatio = theirsTotal > 0.0 ? oursTotal / theirsTotal : 1.0;
    d.shareApart = covered > 0 ? (double) apart / covered : 0.0;
    return d;
}

// The outline covers what the framework's stroke with curved joints and
// rounded ends covers: the same ink in all, a level or two apart on average
// (the arcs' chords differ) and hardly a pixel further (where a short
// segment turns sharply the framework's joint, cut at the crossing of the
// offset lines, leaves a sliver out), at either device scale, for jagged and
// smooth paths, paths that double back on themselves and several sub-paths.
TEST (RoundStroke, CoversWhatTheFrameworksRoundStrokeCovers)
{
    const struct
    {
        const char* name;
        juce::Path path;
    } paths[] { { "zigzag", zigzag() }, { "smooth", smoothCurve() }, { "doubling back", doublingBack() } };

    for (const auto& c : paths)
        for (const auto thickness : { 0.8f, 1.6f, 4.0f, 6.2f })
            for (const auto scale : { 1, 2 })
            {
                const auto ours = draw (scale, [&] (juce::Graphics& g) { roundstroke::stroke (g, c.path, thickness); });
                const auto framework = draw (scale, [&] (juce::Graphics& g) {
                    g.strokePath (c.path, juce::PathStrokeType (thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
                });
                const auto d = compare (ours, framework);
                const auto label = juce::String (c.name) + " " + juce::String (thickness) + " px at scale " + juce::String (scale);
                EXPECT_NEAR (d.coverageRatio, 1.0, 0.01) << label;
                EXPECT_LT (d.meanPerCoveredPixel, 2.0) << label;
                EXPECT_LT (d.shareApart, 0.005) << label;
            }
}

TEST (RoundStroke, FewerEdgesOnAJaggedTrace)
{
    juce::Path ours, framework;
    roundstroke::makeOutline (zigzag(), 4.0f, 1.0f, ours);
    juce::PathStrokeType (4.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded).createStrokedPath (framework, zigzag(), {}, 1.0f);
    const auto points = [] (const juce::Path& p) {
        int n = 0;
        for (juce::Path::Iterator it (p); it.next();)
            ++n;
        return n;
    };
    EXPECT_LT (points (ours) * 2, points (framework));
}

TEST (RoundStroke, NothingForNothing)
{
    juce::Path outline;
    roundstroke::makeOutline ({}, 4.0f, 1.0f, outline);
    EXPECT_TRUE (outline.isEmpty());
    juce::Path dot;
    dot.startNewSubPath (10.0f, 10.0f);
    dot.lineTo (10.0f, 10.0f);
    roundstroke::makeOutline (dot, 4.0f, 1.0f, outline);
    EXPECT_TRUE (outline.isEmpty()) << "a path of one point draws nothing, as the framework's stroke";
    roundstroke::makeOutline (zigzag(), 0.0f, 1.0f, outline);
    EXPECT_TRUE (outline.isEmpty());
}
} // namespace
} // namespace roundstroketest
