#pragma once

#include "dsp/core/Glide.h"
#include "dsp/eq/EqBandCoefficients.h"

// The design values of one EQ band (a tone band or a parametric band) as they
// glide: the gain in dB, the frequency and the Q, each over 20 ms, frequency
// and Q evenly in octaves. At rest a band is designed from exactly the values
// set, so once it has arrived it sounds as if it had never moved.
class EqBandGlide
{
public:
    static constexpr double glideSeconds = 0.02;

    // The glides' length at the band's rate; every value holds where it is.
    void setLength (double sampleRate) noexcept
    {
        gainDb.setLength (glideSeconds, sampleRate);
        frequency.setLength (glideSeconds, sampleRate);
        q.setLength (glideSeconds, sampleRate);
    }

    void setGainTarget (float db) noexcept { gainDb.setTarget (db); }
    void snapGain (float db) noexcept { gainDb.snapTo (db); }
    void snapGainToTarget() noexcept { gainDb.snapTo (gainDb.getTarget()); }

    void setFrequency (float hz) noexcept { frequency.setTarget (hz); }
    void setQ (float newQ) noexcept { q.setTarget (newQ); }

    // Frequency and Q jump to their targets: at a start, or while the band is
    // not heard.
    void snapShape() noexcept
    {
        frequency.snapTo (frequency.getTarget());
        q.snapTo (q.getTarget());
    }

    bool isGliding() const noexcept { return gainDb.isGliding() || isShapeGliding(); }
    bool isGainGliding() const noexcept { return gainDb.isGliding(); }
    bool isShapeGliding() const noexcept { return frequency.isGliding() || q.isGliding(); }

    void advance (int numSamples) noexcept
    {
        gainDb.advance (numSamples);
        frequency.advance (numSamples);
        q.advance (numSamples);
    }

    float getGainDb() const noexcept { return gainDb.getCurrent(); }
    float getFrequency() const noexcept { return frequency.getCurrent(); }
    float getQ() const noexcept { return q.getCurrent(); }

    // The band's design of the given type at the values reached.
    EqBandCoefficients::Array design (int type, double sampleRate) const noexcept
    {
        return EqBandCoefficients::makeBand (type, getFrequency(), getQ(), getGainDb(), sampleRate);
    }

private:
    dspcore::LinearGlide gainDb;
    dspcore::OctaveGlide frequency { 1000.0f }, q { 1.0f };
};
