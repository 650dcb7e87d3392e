/*
 * Fills one lane of a four-lane biquad from the shared designer, and clears tiny running state in
 * all four lanes with one vector operation per state array.
 */
#include "dsp/BiquadLanes.h"

#include "dsp/core/BiquadCascade.h"

void BiquadLanes::setLane (int lane, Shape shape, double sampleRate, double frequency, double q) noexcept
{
    namespace design = dspcore::biquadDesign;
    // The design is rounded to float before the lane stores it. lane indexes the four-element
    // arrays directly, so it must be 0 to 3.
    const auto c = (shape == highPass  ? design::highPass (sampleRate, frequency, q)
                    : shape == lowPass ? design::lowPass (sampleRate, frequency, q)
                                       : design::bandPass (sampleRate, frequency, q))
                       .roundedToFloat();
    const auto l = (size_t) lane;
    b0[l] = (float) c.b0;
    b1[l] = (float) c.b1;
    b2[l] = (float) c.b2;
    a1[l] = (float) c.a1;
    a2[l] = (float) c.a2;
}

void BiquadLanes::snapToZero() noexcept
{
    for (auto* state : { &s1, &s2 })
    {
        auto lanes = dspcore::Float4::load (state->data());
        // Lanes whose magnitude is not above tinyState become zero. s1 and s2 are treated alike.
        lanes = dspcore::keepWhere (dspcore::abs (lanes) > dspcore::BiquadSection<float>::tinyState, lanes);
        lanes.store (state->data());
    }
}
