/*
 * Pure functions behind the layers' curves and axes: a soft-knee compressor curve, a sketched tape
 * frequency response built from a voicing row, mappings from dB or frequency to plot positions,
 * the Clean tools' profiles, and a Catmull-Rom history curve flattened to lines. None of them
 * keeps state. tapeResponseDb calls tapeBumpDb, and both ease saturation through the same
 * tapeDrive.
 */
#include "gui/scope/ScopeLayerMath.h"

#include "dsp/core/Decibels.h"
#include "gui/foundation/CurveFlattening.h"

#include <cmath>

namespace scopelayermath
{
// Below the knee's start (t − k/2) the output equals the input, and past its end it is t + d/r;
// between the two, a quadratic joins them. For example, t −20, r 4, k 6 and in −20 give d 0, e 3
// and an output of −20 − 0.75·9/12 = −20.5625.
float softKneeOutputDb (float in, float t, float r, float k)
{
    if (r <= 1.0f)
        return in;
    const auto e = k / 2.0f;
    // With k at 0, e is 0 and this test plus the next one cover every input, so the division by 2k
    // is never reached.
    if (in <= t - e)
        return in;
    const auto d = in - t;
    if (d >= e)
        return t + d / r;
    return in + (1.0f / r - 1.0f) * (d + e) * (d + e) / (2.0f * k);
}

float operatingInputDb (float t, float r, float reductionDb)
{
    // Inverts the curve above the knee. A reduction R = (in − t)(1 − 1/r) gives in = t + R·r/(r −
    // 1); for example, t −20, r 4 and R 6 give −12. Ratios at or below 1.01 return t, which keeps
    // the division away from near zero.
    return r > 1.01f ? t + reductionDb * r / (r - 1.0f) : t;
}

TapeVoicing tapeVoicing (int speedIndex)
{
    // The fields follow TapeVoicing's order: bumpHz, cornerHz, bumpFloor, driveOffset, bumpWidth,
    // hfDepth. The default row matches row 1 except for driveOffset, which is row 2's.
    switch (speedIndex)
    {
        case 0: return { 55.0f, 13500.0f, 0.08f, 0.22f, 0.75f, 0.08f };
        case 1: return { 72.0f, 21000.0f, 0.045f, 0.17f, 0.85f, 0.04f };
        case 2: return { 95.0f, 30000.0f, 0.018f, 0.13f, 0.95f, 0.015f };
        default: return { 72.0f, 21000.0f, 0.045f, 0.13f, 0.85f, 0.04f };
    }
}

namespace
{
// Saturation scaled by 0.95 plus the voicing's offset, clamped to 0..1. Saturation 0.5 on row 1
// gives 0.475 + 0.17 = 0.645.
float tapeDrive (float saturation, const TapeVoicing& v) { return juce::jlimit (0.0f, 1.0f, 0.95f * saturation + v.driveOffset); }
} // namespace

float tapeBumpDb (float saturation, float headBump, const TapeVoicing& v)
{
    const auto t = tapeDrive (saturation, v);
    const auto over = juce::jmax (headBump - 1.0f, 0.0f);
    // Only a head bump above 1 adds the squared term; up to 1, only the floor term grows. With
    // headBump 0, lin is 1, so the bump is 0 dB.
    const auto lin = (0.3f * t + 0.7f) * over * over + juce::jlimit (0.0f, 1.0f, headBump) * v.bumpFloor * (0.55f * t + 0.6f) + 1.0f;
    return lin > 0.0f ? dspcore::gainToDecibels (lin, -100.0f) : -100.0f;
}

float tapeResponseDb (float f, float saturation, float headBump, float tone, const TapeVoicing& v)
{
    const auto t = tapeDrive (saturation, v);
    // The high-frequency loss deepens with drive, from 0.35 to 1 times hfDepth.
    const auto depth = (0.65f * t + 0.35f) * v.hfDepth;
    // A larger bumpWidth narrows the bump. The spread is 0.72/√bumpWidth octaves, so a width of
    // 0.85 gives about 0.78.
    const auto spread = 0.72f / std::sqrt (v.bumpWidth);
    const auto variance = spread * spread;
    const auto tilt = 0.35f * tone;

    const auto ratio = f / v.cornerHz;
    // A 1/√(1 + r⁴) roll-off in dB, scaled by depth. It is about −3 dB times depth at the corner
    // and falls 12 dB per octave well above it; the gain is floored at 0.001 before conversion.
    const auto loss = depth * dspcore::gainToDecibels (juce::jmax (1.0f / std::sqrt (1.0f + ratio * ratio * ratio * ratio), 0.001f));
    const auto octaves = std::log2 (f / v.bumpHz);
    // The bump is a Gaussian in octaves around bumpHz. It is at full height there and about 61 %
    // of it one spread away.
    auto h = loss + tapeBumpDb (saturation, headBump, v) * std::exp (-0.5f * octaves * octaves / variance);
    if (std::abs (tilt) > 0.001f)
    {
        // The tilt pivots at 800 Hz. Below it, the tilt runs to −6·tilt dB at 0 Hz; above it, it
        // rises to +6·tilt dB at 7200 Hz and stays flat beyond. Tone 1 gives tilt 0.35, which is
        // ±2.1 dB.
        if (f < 800.0f)
            h += (1.0f - f / 800.0f) * (-6.0f * tilt);
        else
            h += juce::jmin ((f - 800.0f) / 19200.0f * 3.0f, 1.0f) * 6.0f * tilt;
    }
    return h;
}

float tapePushDrive (float pushDb)
{
    // Push is clamped to 0..18 dB and eased quadratically, so 9 dB gives 2.65·0.25 + 0.35 ≈ 1.01.
    const auto e = juce::jlimit (0.0f, 1.0f, pushDb / 18.0f);
    return 2.65f * e * e + 0.35f;
}

float cleanDbToY (juce::Rectangle<int> p, float db)
{
    const auto top = (float) p.getY() + 12.0f, bottom = (float) p.getBottom() - 12.0f;
    // Levels are clamped to −80..0 dB, so values outside pin to the insets. −40 dB lands halfway
    // between them.
    return top + (bottom - top) * (-juce::jlimit (-80.0f, 0.0f, db) / 80.0f);
}

float reductionDbToY (juce::Rectangle<int> p, float db)
{
    // Positive dB reads as the top, and −12 dB sits at half the height.
    return (float) p.getY() + juce::jlimit (0.0f, 1.0f, -db / 24.0f) * (float) p.getHeight();
}

float historyValueToY (juce::Rectangle<int> p, float v) { return (float) p.getY() + juce::jlimit (0.0f, 1.0f, v) * (float) p.getHeight(); }

// The tool numbers follow scopelayertext::CleanTool: 3 is denoise, 5 debreath, 2 deroom. Gate,
// declick and anything else get no wash.
float cleanProfile (int tool, float u)
{
    switch (tool)
    {
        case 3:
        {
            // Smoothstep from 0 at u 0.35 up to 1 at the right edge.
            const auto s = juce::jlimit (0.0f, 1.0f, (u - 0.35f) / 0.65f);
            return s * s * (3.0f - 2.0f * s);
        }
        // A triangle peaking at u 0.55 and reaching 0 at 0.10 and 1.0. Tool 2's triangle peaks at
        // 0.35 and reaches 0 at 0 and 0.70.
        case 5: return juce::jlimit (0.0f, 1.0f, 1.0f - std::abs (u - 0.55f) / 0.45f);
        case 2: return juce::jlimit (0.0f, 1.0f, 1.0f - std::abs (u - 0.35f) / 0.35f);
        default: return 0.0f;
    }
}

float focusTopFrequency (double sampleRate)
{
    // A rate of zero or less falls back to 24 kHz. 44.1 kHz gives 22050, capped to 20000; 8 kHz
    // gives 4000.
    const auto nyquist = sampleRate > 0.0 ? sampleRate / 2.0 : 24000.0;
    return (float) juce::jlimit (2000.0, 24000.0, juce::jmin (20000.0, nyquist));
}

int focusFrequencyToX (juce::Rectangle<int> p, float hz, float topHz)
{
    const auto lo = std::log10 (20.0f), hi = std::log10 (topHz);
    // Log position from 20 Hz to topHz, with hz clamped first. Scaling by width − 1 puts topHz on
    // the plot's last column.
    const auto u = juce::jlimit (0.0f, 1.0f, (std::log10 (juce::jlimit (20.0f, topHz, hz)) - lo) / (hi - lo));
    return p.getX() + juce::roundToInt ((float) (p.getWidth() - 1) * u);
}

std::pair<float, float> focusBandRange (float lowHz, float highHz, float centreHz, float widthHz, float topHz)
{
    auto lo = lowHz, hi = highHz;
    // The edges win whenever either one is positive. Centre and width apply only when both edges
    // are 0 or below: a centre of 1000 and width of 400 give 800..1200.
    if (lo <= 0.0f && hi <= 0.0f && centreHz > 0.0f && widthHz > 0.0f)
    {
        lo = centreHz - widthHz / 2.0f;
        hi = centreHz + widthHz / 2.0f;
    }
    if (hi < lo)
        std::swap (lo, hi);
    return { juce::jlimit (0.0f, topHz, lo), juce::jlimit (0.0f, topHz, hi) };
}

float sectionFrequencyToX (juce::Rectangle<int> p, float hz)
{
    const auto lo = std::log10 (20.0f), hi = std::log10 (20000.0f);
    // Unlike focusFrequencyToX, this spans the full width as a float, so 20 kHz maps to x + width.
    return (float) p.getX() + (float) p.getWidth() * (std::log10 (juce::jlimit (20.0f, 20000.0f, hz)) - lo) / (hi - lo);
}

juce::Path smoothHistoryPath (const std::array<juce::Point<float>, 256>& p, float tolerance)
{
    juce::Path path;
    smoothHistoryPath (p, path, tolerance);
    return path;
}

void smoothHistoryPath (const std::array<juce::Point<float>, 256>& p, juce::Path& path, float tolerance)
{
    // Indices are clamped, so each end point stands in for its missing neighbour: p[0] serves as
    // p[-1], and p[255] as p[256] and p[257].
    auto at = [&p] (int i) { return p[(size_t) juce::jlimit (0, 255, i)]; };
    path.clear();
    path.startNewSubPath (p[0]);
    // 255 segments join the 256 points.
    for (int i = 0; i < 255; ++i)
    {
        // Converts Catmull-Rom to Bézier: each control point is a sixth of the neighbours'
        // difference away from its end point.
        const auto c1 = at (i) + (at (i + 1) - at (i - 1)) / 6.0f;
        const auto c2 = at (i + 1) - (at (i + 2) - at (i)) / 6.0f;
        curveflattening::addCubicAsLines (path, at (i), c1, c2, at (i + 1), tolerance);
    }
}

float historyTolerance (int deviceScale)
{
    // 0.05 panel units at scale 1 and 0.025 at scale 2. Scales below 1 count as 1.
    return 0.05f / (float) juce::jmax (1, deviceScale);
}
} // namespace scopelayermath
