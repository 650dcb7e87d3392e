#pragma once

#include "dsp/core/BiquadDesign.h"
#include "dsp/core/Double2.h"
#include "dsp/core/Float4.h"

#include <array>
#include <type_traits>

namespace dspcore
{
// One second-order section in transposed direct form II:
//   y = b0 x + s1;  s1 = b1 x - a1 y + s2;  s2 = b2 x - a2 y.
// Sample is float (one channel), Float4 (four independent filters: channels,
// bands or branches as lanes, each lane with its own coefficients), a type
// built on Float4 lanes that has its arithmetic (processSample only), or Double2
// (two channels in double, for corners low enough that float coefficients
// would move the response). Coefficients are rounded to the sample's precision.
//
// Denormals: call flushTinyState() once per block (not per sample). State
// values whose magnitude is below tinyState (1e-15, about -300 dB, far below
// anything audible and far above the float denormal range from 1.2e-38) are
// set to 0, so a decaying tail never runs on denormals; a NaN state is cleared too.
template <typename Sample>
struct BiquadSection
{
    static constexpr float tinyState = 1.0e-15f;

    // The same coefficients in every lane.
    void setCoefficients (const BiquadCoefficients& c) noexcept
    {
        b0 = Sample (precision (c.b0));
        b1 = Sample (precision (c.b1));
        b2 = Sample (precision (c.b2));
        a1 = Sample (precision (c.a1));
        a2 = Sample (precision (c.a2));
    }

    // One lane's coefficients (Float4 sections only).
    void setLaneCoefficients (int lane, const BiquadCoefficients& c) noexcept
    {
        b0.set (lane, (float) c.b0);
        b1.set (lane, (float) c.b1);
        b2.set (lane, (float) c.b2);
        a1.set (lane, (float) c.a1);
        a2.set (lane, (float) c.a2);
    }

    void reset() noexcept { s1 = s2 = Sample (0.0f); }

    Sample processSample (Sample x) noexcept
    {
        const auto y = b0 * x + s1;
        s1 = b1 * x - a1 * y + s2;
        s2 = b2 * x - a2 * y;
        return y;
    }

    void processInPlace (float* samples, int count) noexcept
    {
        for (int i = 0; i < count; ++i)
            samples[i] = processSample (samples[i]);
    }

    void flushTinyState() noexcept
    {
        s1 = keepWhere (abs (s1) > Sample (tinyState), s1);
        s2 = keepWhere (abs (s2) > Sample (tinyState), s2);
    }

    // A designed double as the sample type's scalar: float for float and Float4.
    static auto precision (double value) noexcept
    {
        if constexpr (std::is_same_v<Sample, Double2>)
            return value;
        else
            return (float) value;
    }

    Sample b0 { 1.0f }, b1 { 0.0f }, b2 { 0.0f }, a1 { 0.0f }, a2 { 0.0f };
    Sample s1 { 0.0f }, s2 { 0.0f };
};

// Up to maxSections sections run in series; the first activeSections are used
// (all of them by default). Sections start as identity.
template <typename Sample, int maxSections>
struct BiquadCascade
{
    static_assert (maxSections > 0);

    BiquadSection<Sample>& section (int index) noexcept { return sections[(size_t) index]; }
    const BiquadSection<Sample>& section (int index) const noexcept { return sections[(size_t) index]; }

    void setActiveSections (int count) noexcept { activeSections = count < 0 ? 0 : (count > maxSections ? maxSections : count); }
    int getActiveSections() const noexcept { return activeSections; }

    void reset() noexcept
    {
        for (auto& s : sections)
            s.reset();
    }

    Sample processSample (Sample x) noexcept
    {
        for (int i = 0; i < activeSections; ++i)
            x = sections[(size_t) i].processSample (x);
        return x;
    }

    void processInPlace (float* samples, int count) noexcept
    {
        for (int i = 0; i < count; ++i)
            samples[i] = processSample (samples[i]);
    }

    void flushTinyState() noexcept
    {
        for (auto& s : sections)
            s.flushTinyState();
    }

    std::array<BiquadSection<Sample>, (size_t) maxSections> sections {};
    int activeSections = maxSections;
};
} // namespace dspcore
