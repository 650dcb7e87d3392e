#include "dsp/BiquadLanes.h"

#include "dsp/BiquadFilter.h"

#include <cmath>

void BiquadLanes::setLane (int lane, Shape shape, double sampleRate, double frequency, double q) noexcept
{
    BiquadFilter design;
    switch (shape)
    {
        case highPass: design.setHighPass (sampleRate, frequency, q); break;
        case lowPass: design.setLowPass (sampleRate, frequency, q); break;
        case bandPass: design.setBandPass (sampleRate, frequency, q); break;
    }

    const auto c = design.getCoefficients();
    const auto l = (size_t) lane;
    b0[l] = c.b0;
    b1[l] = c.b1;
    b2[l] = c.b2;
    a1[l] = c.a1;
    a2[l] = c.a2;
}

void BiquadLanes::snapToZero() noexcept
{
    for (auto* state : { &s1, &s2 })
        for (auto& v : *state)
            if (! (std::abs (v) > 1.0e-15f))
                v = 0.0f;
}
