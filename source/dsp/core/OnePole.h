#pragma once

#include "dsp/core/Float4.h"

#include <algorithm>
#include <cmath>

namespace dspcore
{
// The pole p = exp (-1 / (seconds * rate)) of a one-pole smoother with time
// constant `seconds`: each sample keeps p of the distance to the target, so
// after `seconds` about 63 % of a step has been covered. Zero (no smoothing)
// for a time or rate that is not positive. The step size per sample is 1 - p.
inline double poleForTime (double seconds, double rate) noexcept
{
    const auto samples = seconds * rate;
    return samples > 0.0 ? std::exp (-1.0 / samples) : 0.0;
}

// The pole exp (-2 pi f / rate) of a one-pole low-pass whose corner is f Hz.
inline double poleForFrequency (double hz, double rate) noexcept
{
    return rate > 0.0 ? std::exp (-2.0 * 3.14159265358979323846 * std::max (hz, 0.0) / rate) : 0.0;
}

// The step 1 - p of those poles: the share of the remaining distance a
// one-pole closes each sample, for the form y += (x - y) * step. Computed as
// -expm1 so that long times keep their digits. A chunk of n samples at once
// is one step at the rate / n.
inline double stepForTime (double seconds, double rate) noexcept
{
    const auto samples = seconds * rate;
    return samples > 0.0 ? -std::expm1 (-1.0 / samples) : 1.0;
}

inline double stepForFrequency (double hz, double rate) noexcept
{
    return rate > 0.0 ? -std::expm1 (-2.0 * 3.14159265358979323846 * std::max (hz, 0.0) / rate) : 1.0;
}

// One step of an envelope follower: towards input with attackPole while the
// input lies above the envelope, with releasePole otherwise.
inline float followAttackRelease (float envelope, float input, float attackPole, float releasePole) noexcept
{
    const auto c = input > envelope ? attackPole : releasePole;
    return (1.0f - c) * input + c * envelope;
}

// The pole of one update interval of intervalSeconds, for a smoother with
// time constant `seconds` updated once per block or per frame:
// exp (-intervalSeconds / seconds), poleForTime raised to the interval's length
// in samples. Zero (no smoothing) for a time that is not positive; 1 (no
// change) for an interval of no length.
inline double poleForInterval (double intervalSeconds, double seconds) noexcept
{
    return seconds > 0.0 ? std::exp (-std::max (intervalSeconds, 0.0) / seconds) : 0.0;
}

// The step 1 - p of that pole, for the form y += (x - y) * step: 1 (straight
// to the target) for a time that is not positive; 0 for an interval of no length.
inline double stepForInterval (double intervalSeconds, double seconds) noexcept
{
    return seconds > 0.0 ? -std::expm1 (-std::max (intervalSeconds, 0.0) / seconds) : 1.0;
}

// y = x + p (y - x) per sample. Against a held target the float steps stop
// once p (y - x) rounds back onto y - x: within 0.5 / (1 - p) units in the last
// place (about 1e-5 relative for a 1 ms time at 48 kHz). T is float or Float4
// (four independent smoothers sharing one pole).
template <typename T>
struct OnePoleSmoother
{
    void setTime (double seconds, double rate) noexcept { pole = (float) poleForTime (seconds, rate); }
    void setPole (float newPole) noexcept { pole = newPole; }
    void reset (T value = T (0.0f)) noexcept { state = value; }

    T process (T target) noexcept
    {
        state = target + T (pole) * (state - target);
        return state;
    }

    float pole = 0.0f;
    T state = T (0.0f);
};
} // namespace dspcore
