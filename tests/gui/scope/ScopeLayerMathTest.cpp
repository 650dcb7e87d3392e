/*
 * Pins the scope's layer arithmetic with hand-traced numbers: the soft-knee compressor curve and
 * its operating point, the tape voicings with their head bump, tone tilt and push drive, the
 * level, reduction and frequency axes, the focus band, the smoothed history path, and where a
 * status chip sits in a plot. Each test calls the functions directly and compares with worked
 * values, so any change to a formula shows up as a numeric mismatch. The history tests also draw
 * the path next to a Catmull-Rom cubic reference, with a bound on the pixel difference.
 */
#include "gui/foundation/RoundStroke.h"
#include "gui/scope/ScopeLayerDrawing.h"
#include "gui/scope/ScopeLayerMath.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace scopelayermathtest
{
namespace
{
using namespace scopelayermath;

TEST (ScopeLayerMath, SoftKneeCurve)
{
    // The values fit the quadratic knee: at the threshold, -20 + (1/4 - 1)·5²/(2·10) = -20 -
    // 0.9375.
    EXPECT_FLOAT_EQ (softKneeOutputDb (-20.0f, -20.0f, 4.0f, 10.0f), -20.9375f);
    EXPECT_FLOAT_EQ (softKneeOutputDb (-25.0f, -20.0f, 4.0f, 10.0f), -25.0f) << "the knee meets the unity line at t - k/2";
    EXPECT_FLOAT_EQ (softKneeOutputDb (-15.0f, -20.0f, 4.0f, 10.0f), -18.75f) << "and the ratio line at t + k/2";
    // A knee of 2 spans -21 to -19, so -12 lies on the ratio line: -20 + 8/4 = -18.
    EXPECT_FLOAT_EQ (softKneeOutputDb (-12.0f, -20.0f, 4.0f, 2.0f), -18.0f);
    EXPECT_FLOAT_EQ (softKneeOutputDb (-10.0f, -20.0f, 1.0f, 10.0f), -10.0f) << "ratio 1 is unity";
    EXPECT_FLOAT_EQ (softKneeOutputDb (-10.0f, -20.0f, 2.0f, 0.0f), -15.0f) << "a zero knee is the hard knee";
    EXPECT_FLOAT_EQ (softKneeOutputDb (-20.0f, -20.0f, 2.0f, 0.0f), -20.0f);
    // A zero knee exactly at the threshold is the case that must stay finite.
    EXPECT_TRUE (std::isfinite (softKneeOutputDb (-20.0f, -20.0f, 2.0f, 0.0f)));
}

TEST (ScopeLayerMath, OperatingPoint)
{
    // This is the input whose reduction is 6 dB at 4:1. It sits 8 dB over the threshold and comes
    // out 2 dB over, so -12 in gives -18 out, as the next check confirms.
    const auto in = operatingInputDb (-20.0f, 4.0f, 6.0f);
    EXPECT_FLOAT_EQ (in, -12.0f);
    EXPECT_FLOAT_EQ (softKneeOutputDb (in, -20.0f, 4.0f, 2.0f), -18.0f);
    EXPECT_FLOAT_EQ (operatingInputDb (-20.0f, 1.01f, 6.0f), -20.0f) << "a ratio of 1.01 or less sits at the threshold";
}

TEST (ScopeLayerMath, TapeFlatLineAt15Ips)
{
    const auto v = tapeVoicing (1);
    EXPECT_NEAR ((0.65f * 0.17f + 0.35f) * v.hfDepth * 20.0f, 0.3684f, 1.0e-4f);
    EXPECT_FLOAT_EQ (tapeBumpDb (0.0f, 0.0f, v), 0.0f);
    // With no bump and no tilt, the 15 ips voicing is flat at 1 kHz and only slightly down at 20
    // kHz.
    EXPECT_NEAR (tapeResponseDb (1000.0f, 0.0f, 0.0f, 0.0f, v), 0.0f, 0.001f);
    EXPECT_NEAR (tapeResponseDb (20000.0f, 0.0f, 0.0f, 0.0f, v), -0.05f, 0.01f) << "about 0.05 dB lower at 20 kHz";
}

TEST (ScopeLayerMath, TapeHeadBump)
{
    const auto v = tapeVoicing (0);
    // A bump of 1 with 2 as the second figure gives a linear gain of 2.092 at the centre, 6.41 dB.
    EXPECT_NEAR (tapeBumpDb (1.0f, 2.0f, v), 20.0f * std::log10 (2.092f), 1.0e-4f);
    EXPECT_NEAR (tapeBumpDb (1.0f, 2.0f, v), 6.41f, 0.01f);
    // Centred at 55 Hz: the response there is the bump less a trace of HF loss.
    EXPECT_NEAR (tapeResponseDb (55.0f, 1.0f, 2.0f, 0.0f, v), 6.41f, 0.01f);
    EXPECT_LT (tapeResponseDb (110.0f, 1.0f, 2.0f, 0.0f, v), 6.41f * 0.5f) << "an octave away is well down";
}

TEST (ScopeLayerMath, TapeToneTilt)
{
    const auto v = tapeVoicing (2);
    auto tiltAt = [&v] (float hz) { return tapeResponseDb (hz, 0.0f, 0.0f, 1.0f, v) - tapeResponseDb (hz, 0.0f, 0.0f, 0.0f, v); };
    // The tilt rises linearly in hertz from 0 at 800 Hz to 2.1 dB at 7200 Hz. At 4000 Hz,
    // 3200/6400 of the way, it is 1.05 dB.
    EXPECT_NEAR (tiltAt (7200.0f), 2.1f, 1.0e-4f);
    EXPECT_NEAR (tiltAt (20000.0f), 2.1f, 1.0e-4f) << "held to 20 kHz";
    EXPECT_NEAR (tiltAt (4000.0f), 2.1f * 3200.0f * 3.0f / 19200.0f, 1.0e-4f);
    // Below 800 Hz the tilt goes the other way, reaching -2.0475 dB at 20 Hz.
    EXPECT_NEAR (tiltAt (20.0f), -2.0475f, 1.0e-4f);
    EXPECT_NEAR (tiltAt (800.0f), 0.0f, 1.0e-5f);
}

TEST (ScopeLayerMath, TapeVoicingsAndPushDrive)
{
    EXPECT_EQ (tapeVoicing (0).bumpHz, 55.0f);
    EXPECT_EQ (tapeVoicing (2).cornerHz, 30000.0f);
    // An index outside the table falls back to a generic row with a 72 Hz bump.
    const auto other = tapeVoicing (-1);
    EXPECT_EQ (other.bumpHz, 72.0f);
    EXPECT_EQ (other.driveOffset, 0.13f) << "the generic row, not 15 ips";
    // Push drive is 0.35 at zero, reaches 3 at 18 and stays at 3 beyond.
    EXPECT_FLOAT_EQ (tapePushDrive (18.0f), 3.0f);
    EXPECT_FLOAT_EQ (tapePushDrive (0.0f), 0.35f);
    EXPECT_FLOAT_EQ (tapePushDrive (40.0f), 3.0f);
}

TEST (ScopeLayerMath, CleanScalesAndProfiles)
{
    const juce::Rectangle<int> plot (10, 20, 300, 200);
    // The plot runs from y 20 to 220. The level scale leaves 12 px at each end: 0 dB at 32, -80 dB
    // at 208, -40 dB midway at 120, and anything lower is held at 208.
    EXPECT_FLOAT_EQ (cleanDbToY (plot, 0.0f), 32.0f);
    EXPECT_FLOAT_EQ (cleanDbToY (plot, -80.0f), 208.0f);
    EXPECT_FLOAT_EQ (cleanDbToY (plot, -200.0f), 208.0f);
    EXPECT_FLOAT_EQ (cleanDbToY (plot, -40.0f), 120.0f);
    // The reduction scale puts -12 dB at the plot's middle and +3 dB at its top. A history value
    // of 2 lands on the bottom edge.
    EXPECT_FLOAT_EQ (reductionDbToY (plot, -12.0f), 120.0f);
    EXPECT_FLOAT_EQ (reductionDbToY (plot, 3.0f), 20.0f);
    EXPECT_FLOAT_EQ (historyValueToY (plot, 2.0f), 220.0f);

    // These pinned points show mode 3 at 0 up to 0.2, half at 0.675 and full at 1. Mode 2 is half
    // at 0.175, full at 0.35 and back to 0 by 0.8.
    EXPECT_FLOAT_EQ (cleanProfile (3, 0.2f), 0.0f);
    EXPECT_FLOAT_EQ (cleanProfile (3, 0.675f), 0.5f);
    EXPECT_FLOAT_EQ (cleanProfile (3, 1.0f), 1.0f);
    EXPECT_FLOAT_EQ (cleanProfile (5, 0.55f), 1.0f);
    EXPECT_FLOAT_EQ (cleanProfile (5, 0.1f), 0.0f);
    EXPECT_FLOAT_EQ (cleanProfile (2, 0.35f), 1.0f);
    EXPECT_NEAR (cleanProfile (2, 0.175f), 0.5f, 1.0e-6f);
    EXPECT_FLOAT_EQ (cleanProfile (2, 0.8f), 0.0f);
}

TEST (ScopeLayerMath, FocusAxisAndBand)
{
    // The top is half the sample rate, held to 20 kHz. A zero rate falls back to 20 kHz, and a
    // rate of 2000 gives 2000.
    EXPECT_EQ (focusTopFrequency (48000.0), 20000.0f);
    EXPECT_EQ (focusTopFrequency (16000.0), 8000.0f);
    EXPECT_EQ (focusTopFrequency (0.0), 20000.0f);
    EXPECT_EQ (focusTopFrequency (2000.0), 2000.0f);

    const juce::Rectangle<int> plot (20, 10, 501, 200);
    // The axis is logarithmic from 20 Hz to the top and ends at the last pixel column, x + width -
    // 1 = 520. 632.456 Hz, the geometric mean of 20 and 20000, lands midway at 270.
    EXPECT_EQ (focusFrequencyToX (plot, 20.0f, 20000.0f), 20);
    EXPECT_EQ (focusFrequencyToX (plot, 20000.0f, 20000.0f), 520);
    EXPECT_EQ (focusFrequencyToX (plot, 632.456f, 20000.0f), 270);
    EXPECT_EQ (focusFrequencyToX (plot, 10000.0f, 8000.0f), 520) << "past the top is the right edge";

    // Without explicit edges, the band is the centre plus and minus half the width: 6000 ± 2000/2
    // gives 5000..7000.
    const auto [lo, hi] = focusBandRange (0.0f, 0.0f, 6000.0f, 2000.0f, 20000.0f);
    EXPECT_EQ (lo, 5000.0f);
    EXPECT_EQ (hi, 7000.0f);
    // Explicit edges given the wrong way round come back sorted, and an upper edge above the top
    // is cut to it.
    const auto swapped = focusBandRange (7000.0f, 5000.0f, 0.0f, 0.0f, 20000.0f);
    EXPECT_EQ (swapped.first, 5000.0f);
    EXPECT_EQ (swapped.second, 7000.0f);
    EXPECT_EQ (focusBandRange (6000.0f, 10000.0f, 0.0f, 0.0f, 8000.0f).second, 8000.0f);
    EXPECT_EQ (focusBandRange (0.0f, 0.0f, 6000.0f, 0.0f, 20000.0f).first, 0.0f) << "no width, no band";
}

TEST (ScopeLayerMath, SectionAxis)
{
    const juce::Rectangle<int> plot (10, 0, 600, 100);
    // Unlike the focus axis, this one spans x to x + width, 10..610. It clamps outside 20 Hz..20
    // kHz and puts the geometric mean, 632.456 Hz, at 310.
    EXPECT_FLOAT_EQ (sectionFrequencyToX (plot, 20.0f), 10.0f);
    EXPECT_FLOAT_EQ (sectionFrequencyToX (plot, 20000.0f), 610.0f);
    EXPECT_FLOAT_EQ (sectionFrequencyToX (plot, 5.0f), 10.0f);
    EXPECT_FLOAT_EQ (sectionFrequencyToX (plot, 30000.0f), 610.0f);
    EXPECT_NEAR (sectionFrequencyToX (plot, 632.456f), 310.0f, 1.0e-3f);
}

TEST (ScopeLayerMath, HistoryPathPassesThroughItsPoints)
{
    std::array<juce::Point<float>, 256> points;
    // Readings alternate between 0 and 10, the sharpest zigzag, so any overshoot of the curve
    // shows.
    for (size_t i = 0; i < points.size(); ++i)
        points[i] = { (float) i, i % 2 == 0 ? 0.0f : 10.0f };
    // The path must end exactly on the last reading.
    const auto path = smoothHistoryPath (points, 0.05f);
    EXPECT_EQ (path.getCurrentPosition(), points[255]);
    const auto bounds = path.getBounds();
    EXPECT_FLOAT_EQ (bounds.getX(), 0.0f);
    EXPECT_FLOAT_EQ (bounds.getRight(), 255.0f);
    EXPECT_GE (bounds.getY(), -2.0f) << "uniform Catmull-Rom overshoots only a little";

    // Written as lines whose corners include every point.
    std::vector<juce::Point<float>> corners;
    for (juce::Path::Iterator it (path); it.next();)
    {
        EXPECT_NE (it.elementType, juce::Path::Iterator::cubicTo);
        corners.push_back ({ it.x1, it.y1 });
    }
    for (const auto& p : points)
        EXPECT_NE (std::find (corners.begin(), corners.end(), p), corners.end()) << p.toString();
}

// Drawn, the lines give the pixels of the smooth curve itself (flattened by
// the framework), at either device scale: strokes and the area beneath.
TEST (ScopeLayerMath, HistoryPathDrawsAsTheSmoothCurve)
{
    std::array<juce::Point<float>, 256> points;
    juce::Random random (3);
    auto level = 40.0f;
    for (size_t i = 0; i < points.size(); ++i)
    {
        level = juce::jlimit (5.0f, 75.0f, level + random.nextFloat() * 6.0f - 3.0f);
        // Readings 121..159 hold a flat 20, so a long straight stretch is checked beside the
        // random walk.
        points[i] = { 4.0f + 0.75f * (float) i, i > 120 && i < 160 ? 20.0f : level };
    }
    juce::Path cubic;
    // Clamping the index makes the first and last segments reuse the end points as their outer
    // neighbours.
    auto at = [&points] (int i) { return points[(size_t) juce::jlimit (0, 255, i)]; };
    cubic.startNewSubPath (points[0]);
    for (int i = 0; i < 255; ++i)
        cubic.cubicTo (at (i) + (at (i + 1) - at (i - 1)) / 6.0f, at (i + 1) - (at (i + 2) - at (i)) / 6.0f, at (i + 1));

    for (const auto scale : { 1, 2 })
    {
        const auto lines = smoothHistoryPath (points, historyTolerance (scale));
        auto draw = [scale] (const juce::Path& curve) {
            juce::Image image (juce::Image::ARGB, 200 * scale, 80 * scale, true);
            juce::Graphics g (image);
            g.addTransform (juce::AffineTransform::scale ((float) scale));
            g.setColour (juce::Colours::white.withAlpha (0.3f));
            auto area = curve;
            area.lineTo (196.0f, 80.0f);
            area.lineTo (4.0f, 80.0f);
            area.closeSubPath();
            g.fillPath (area);
            for (const auto width : { 1.0f, 4.0f })
                roundstroke::stroke (g, curve, width);
            return image;
        };
        const auto ours = draw (lines), smooth = draw (cubic);
        int worst = 0;
        double sum = 0.0;
        for (int y = 0; y < ours.getHeight(); ++y)
            for (int x = 0; x < ours.getWidth(); ++x)
            {
                // Only alpha is compared, since both draws use the same white colour.
                const auto d = std::abs (ours.getPixelAt (x, y).getAlpha() - smooth.getPixelAt (x, y).getAlpha());
                worst = juce::jmax (worst, d);
                sum += d;
            }
        // The line version may differ by at most 12 levels at any pixel, and by under 0.1 level on
        // average.
        EXPECT_LE (worst, 12) << "scale " << scale;
        EXPECT_LT (sum / (ours.getWidth() * ours.getHeight()), 0.1) << "scale " << scale;
    }
}

// A history that stands still for the most part, as a quiet compressor's
// does, takes a line per reading there.
TEST (ScopeLayerMath, HistoryPathOfAQuietHistoryTakesALinePerReading)
{
    std::array<juce::Point<float>, 256> points;
    for (size_t i = 0; i < points.size(); ++i)
        points[i] = { 2.0f * (float) i, i > 200 && i < 220 ? 30.0f : 10.0f };
    size_t lines = 0;
    for (juce::Path::Iterator it (smoothHistoryPath (points, 0.05f)); it.next();)
        lines += it.elementType == juce::Path::Iterator::lineTo ? 1 : 0;
    // Each of the 255 gaps needs at least one line. Only the step from 10 to 30 and back may add
    // more, up to four per reading across those 20 readings.
    EXPECT_LT (lines, 255u + 4u * 20u);
    EXPECT_GE (lines, 255u);
}
} // namespace

namespace
{
TEST (ScopeLayerDrawing, StatusChipStaysInsideThePlot)
{
    using scopelayerdraw::statusChipBounds;
    const juce::Rectangle<int> plot (10, 20, 200, 100);
    // The plot spans x 10..210 and y 20..120. A request wider than the plot is cut to 200 - 12 =
    // 188 and held 6 px from the left edge.
    const auto wide = statusChipBounds (plot, 300.0f, 210.0f, 28.0f);
    EXPECT_EQ (wide, juce::Rectangle<float> (16.0f, 28.0f, 188.0f, 17.0f)) << "w - 12 wide, 6 px from the left edge";

    // A narrow request grows to the 56 px minimum, and its right edge sits at 210 - 6 = 204.
    const auto small = statusChipBounds (plot, 20.0f, 210.0f, 28.0f);
    EXPECT_EQ (small, juce::Rectangle<float> (148.0f, 28.0f, 56.0f, 17.0f)) << "56 px, 6 px from the right edge";

    // A width of 60 gains 12 px of padding, giving 72.
    EXPECT_EQ (statusChipBounds (plot, 60.0f, 210.0f, 28.0f).getWidth(), 72.0f);
    // An anchor of 0 is pulled in to x 16, and a top of 500 is pulled up to 120 - 6 - 17 = 97, so
    // the chip ends 6 px above the bottom.
    EXPECT_EQ (statusChipBounds (plot, 20.0f, 0.0f, 500.0f).getPosition(), juce::Point<float> (16.0f, 97.0f));
}
} // namespace
} // namespace scopelayermathtest
