#pragma once

#include "dsp/core/BiquadCascade.h"

namespace dspcore
{
// Slides a biquad section's coefficients in equal steps, one per sample, from
// where they are to a new design over a stretch. A filter whose design glides
// is redesigned once per stretch (forEachGlideStretch) and moves between the
// designs sample by sample instead of stepping at each stretch: a cutoff
// sweeping several octaves in 25 ms steps audibly even at 32 samples a
// stretch, and not at all this way. The stability region of a second-order
// section is convex in (a1, a2), so every point between two stable designs
// is stable too.
//
//   ramp.start (section, target, length);
//   per sample: y = section.processSample (x); ramp.step (section);
//   after the stretch: ramp.finish (section);  // exactly on the target
template <typename Sample>
class BiquadCoefficientRamp
{
public:
    // A ramp from the section's coefficients to the target's over numSamples
    // samples (at least one); the states of both are ignored.
    void start (const BiquadSection<Sample>& section, const BiquadSection<Sample>& target, int numSamples) noexcept
    {
        const auto perSample = Sample (BiquadSection<Sample>::precision (1.0 / (numSamples > 1 ? numSamples : 1)));
        increments.b0 = (target.b0 - section.b0) * perSample;
        increments.b1 = (target.b1 - section.b1) * perSample;
        increments.b2 = (target.b2 - section.b2) * perSample;
        increments.a1 = (target.a1 - section.a1) * perSample;
        increments.a2 = (target.a2 - section.a2) * perSample;
        end = target;
    }

    // One sample along: the coefficients move one step; the state is untouched.
    void step (BiquadSection<Sample>& section) const noexcept
    {
        section.b0 = section.b0 + increments.b0;
        section.b1 = section.b1 + increments.b1;
        section.b2 = section.b2 + increments.b2;
        section.a1 = section.a1 + increments.a1;
        section.a2 = section.a2 + increments.a2;
    }

    // The coefficients exactly on the target, whatever rounding the steps
    // gathered; the state is kept.
    void finish (BiquadSection<Sample>& section) const noexcept
    {
        section.b0 = end.b0;
        section.b1 = end.b1;
        section.b2 = end.b2;
        section.a1 = end.a1;
        section.a2 = end.a2;
    }

private:
    BiquadSection<Sample> increments, end;
};
} // namespace dspcore
