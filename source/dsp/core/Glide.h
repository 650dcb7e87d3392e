#pragma once

#include <algorithm>
#include <cmath>

namespace dspcore
{
// A control value that moves to each new target in a straight line over a set
// number of samples and then holds the target exactly, so once it arrives the
// stage that reads it runs as if it had never moved. A new target while it
// moves starts a fresh glide from where it is. The arithmetic is that of a
// linear smoothed value: the step is (target - current) / length and the last
// step lands on the target itself.
class LinearGlide
{
public:
    // The glide's length: seconds at rate, at least one sample. The value
    // holds where it is.
    void setLength (double seconds, double rate) noexcept
    {
        lengthInSamples = std::max (1, (int) std::floor (seconds * rate));
        snapTo (target);
    }

    // Jumps to value at once and holds it.
    void snapTo (float value) noexcept
    {
        current = target = value;
        remaining = 0;
    }

    // Starts gliding towards a new target; the same target again changes nothing.
    void setTarget (float newTarget) noexcept
    {
        if (newTarget == target)
            return;

        target = newTarget;
        remaining = lengthInSamples;
        step = (target - current) / (float) remaining;
    }

    bool isGliding() const noexcept { return remaining > 0; }
    float getCurrent() const noexcept { return current; }
    float getTarget() const noexcept { return target; }
    int getLengthInSamples() const noexcept { return lengthInSamples; }

    // One sample along; returns the new value.
    float next() noexcept
    {
        if (remaining <= 0)
            return current;

        current = --remaining > 0 ? current + step : target;
        return current;
    }

    // numSamples along at once; returns the new value.
    float advance (int numSamples) noexcept
    {
        if (remaining <= 0 || numSamples <= 0)
            return current;

        if (numSamples >= remaining)
        {
            remaining = 0;
            current = target;
        }
        else
        {
            remaining -= numSamples;
            current += step * (float) numSamples;
        }
        return current;
    }

private:
    float current = 0.0f, target = 0.0f, step = 0.0f;
    int remaining = 0;
    int lengthInSamples = 1;
};

// A positive value (a frequency, a Q) that glides evenly in octaves: its log2
// moves in a straight line. At rest it is exactly the value set, not the
// value back from log2, so once it has arrived the filter designed from it is
// the one it would have had without the glide.
class OctaveGlide
{
public:
    explicit OctaveGlide (float initial = 1.0f) noexcept { snapTo (initial); }

    // The glide's length: seconds at rate. The value holds at its target.
    void setLength (double seconds, double rate) noexcept { octaves.setLength (seconds, rate); }

    // Jumps to value at once and holds it.
    void snapTo (float value) noexcept { octaves.snapTo (std::log2 (target = value)); }

    // Starts gliding towards a new value; the same value again changes nothing.
    void setTarget (float value) noexcept
    {
        if (value != target)
            octaves.setTarget (std::log2 (target = value));
    }

    bool isGliding() const noexcept { return octaves.isGliding(); }
    float getTarget() const noexcept { return target; }
    float getCurrent() const noexcept { return octaves.isGliding() ? std::exp2 (octaves.getCurrent()) : target; }
    void advance (int numSamples) noexcept { octaves.advance (numSamples); }

private:
    LinearGlide octaves;
    float target = 1.0f;
};

// The longest stretch of samples for which a stage holds what it derives from
// gliding values (filter coefficients, gains) while they move: about 0.7 ms at
// 48 kHz, short enough that the steps lie far above the hearing's resolution
// of a changing sound.
inline constexpr int maxGlideSubBlock = 32;

// Walks a block of numSamples in the stretches a stage processes between
// updates of its derived values: the whole block at once while nothing glides,
// else stretches of at most maxGlideSubBlock samples. body (offset, length) is
// called for each stretch in order.
template <typename Body>
void forEachGlideStretch (int numSamples, bool gliding, Body&& body)
{
    if (! gliding)
    {
        if (numSamples > 0)
            body (0, numSamples);
        return;
    }

    for (int offset = 0; offset < numSamples; offset += maxGlideSubBlock)
        body (offset, std::min (maxGlideSubBlock, numSamples - offset));
}
} // namespace dspcore
