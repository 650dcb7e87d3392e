/*
 * Computes closed-form dB shapes for the scope's drawn EQ curve. Every filter or band gives a dB
 * offset at one frequency, and eqResponseDb adds them, because summing dB is the same as
 * multiplying the gains. The shelf, bell and cut shapes are public so other views can draw single
 * bands. The unnamed helpers add the Colour and Cleanup shapes, which have fixed centres and
 * widths.
 */
#include "gui/scope/ScopeResponse.h"

#include "dsp/core/Decibels.h"

#include <cmath>
#include <juce_core/juce_core.h>

namespace scoperesponse
{
namespace
{
// At or below hpfActiveAbove, and at or above lpfActiveBelow, an input filter or cut band counts
// as off and adds 0 dB.
constexpr float hpfActiveAbove = 21.0f;
constexpr float lpfActiveBelow = 19900.0f;
// Both widths follow bellDb's 1.5 / Q rule, for example 1.5 / 0.78 = 1.923.
constexpr float honeyWidthOctaves = 1.923077f;  // Q 0.78
constexpr float biteWidthOctaves = 1.7857144f;  // Q 0.84

// An arctangent step that is exactly 0.5 at the corner. It uses the linear ratio, not octaves, so
// at f = 2 × corner it is about 0.88, while at f = 0 it only falls to about 0.12.
float shelfStep (float f, float corner) { return std::atan ((f / corner - 1.0f) * 2.5f) / 3.14159f + 0.5f; }

float bellByWidth (float f, float centre, float gainDb, float widthOctaves)
{
    if (std::abs (gainDb) < 0.1f)
        return 0.0f;
    // d counts widths in octaves, so one width from the centre leaves exp (-1), about 37 % of the
    // gain. Example: 4 dB at 1.923 octaves from 820 Hz gives about 1.47 dB.
    const auto d = std::log2 (f / centre) / widthOctaves;
    return gainDb * std::exp (-d * d);
}

float colourTermsDb (float f, float warm, float honey, float bite, float silk)
{
    return lowShelfDb (f, 180.0f, warm) + bellByWidth (f, 820.0f, honey, honeyWidthOctaves)
           + bellByWidth (f, 3200.0f, bite, biteWidthOctaves) + highShelfDb (f, 10500.0f, silk);
}

// The width is fixed at 0.75 octaves and there is no small-gain cutoff; callers decide whether the
// dip applies.
float cleanupDipDb (float f, float centre, float cutDb)
{
    const auto d = std::log2 (f / centre) / 0.75f;
    return cutDb * std::exp (-d * d);
}
} // namespace

float highPassDb (float f, float corner)
{
    // r^4 / (r^4 + 1) is the squared Butterworth magnitude, 0.5 at the corner. Example: r 0.5
    // gives 0.0625 / 1.0625, about 0.059. The 1e-10 floor keeps the conversion away from zero when
    // f is 0.
    const auto r = f / corner;
    const auto r4 = r * r * r * r;
    return dspcore::powerToDecibels (juce::jmax (r4 / (r4 + 1.0f), 1.0e-10f));
}

float lowPassDb (float f, float corner)
{
    const auto r = f / corner;
    const auto r4 = r * r * r * r;
    return dspcore::powerToDecibels (juce::jmax (1.0f / (r4 + 1.0f), 1.0e-10f));
}

float lowShelfDb (float f, float corner, float gainDb)
{
    // 1 - step gives the full gain far below the corner and half the gain at it.
    return std::abs (gainDb) < 0.1f ? 0.0f : gainDb * (1.0f - shelfStep (f, corner));
}

float highShelfDb (float f, float corner, float gainDb)
{
    return std::abs (gainDb) < 0.1f ? 0.0f : gainDb * shelfStep (f, corner);
}

float bellDb (float f, float centre, float gainDb, float q) { return bellByWidth (f, centre, gainDb, 1.5f / q); }

float bandDb (float f, int type, float centre, float gainDb, float q)
{
    switch (type)
    {
        case 1: return lowShelfDb (f, centre, gainDb);
        case 2: return highShelfDb (f, centre, gainDb);
        // Cut types ignore gainDb and q entirely.
        case 3: return centre > hpfActiveAbove ? highPassDb (f, centre) : 0.0f;
        case 4: return centre < lpfActiveBelow ? lowPassDb (f, centre) : 0.0f;
        default: return bellDb (f, centre, gainDb, q);
    }
}

float inputFilterResponseDb (const EqCurveState& s, float f)
{
    auto db = 0.0f;
    if (s.hpfHz > hpfActiveAbove)
        db += highPassDb (f, s.hpfHz);
    if (s.lpfHz < lpfActiveBelow)
        db += lowPassDb (f, s.lpfHz);
    return db;
}

float eqResponseDb (const EqCurveState& s, float f, float mudCutDb, float boxCutDb)
{
    auto db = inputFilterResponseDb (s, f);
    db += bandDb (f, s.bodyType, s.bodyHz, s.bodyGainDb, s.bodyQ);
    db += bandDb (f, s.clarityType, s.clarityHz, s.clarityGainDb, s.clarityQ);
    db += bandDb (f, s.airType, s.airHz, s.airGainDb, s.airQ);

    for (const auto& band : s.bands)
        if (band.on)
            db += bandDb (f, band.type, band.freqHz, band.gainDb, band.q);

    if (s.colourMode)
    {
        // The square root makes small settings rise fast: 0.25 maps to 0.5, for example 2.5 dB of
        // warmth out of its 5 dB maximum.
        auto knob = [] (float v) { return std::sqrt (juce::jlimit (0.0f, 1.0f, v)); };
        db += colourTermsDb (f, knob (s.warmth) * 5.0f, knob (s.honey) * 4.4f, knob (s.bite) * 4.8f, knob (s.silk) * 5.8f);
    }

    if (s.cleanupMode)
    {
        // The dip depths come from the caller's smoothed arguments and only the centres come from
        // s. A dip applies only when its amount exceeds 0.01 and its depth is below -0.1 dB.
        if (s.mudAmount > 0.01f && mudCutDb < -0.1f)
            db += cleanupDipDb (f, s.mudHz, mudCutDb);
        if (s.boxAmount > 0.01f && boxCutDb < -0.1f)
            db += cleanupDipDb (f, s.boxHz, boxCutDb);
    }
    return db;
}

// Takes boosts already in dB, with no knob mapping and no colourMode check.
float colourResponseDb (float f, float warm, float honey, float bite, float silk)
{
    return colourTermsDb (f, warm, honey, bite, silk);
}
} // namespace scoperesponse
