#pragma once

#include "dsp/core/Glide.h"
#include "dsp/eq/EqBandCoefficients.h"

#include <cmath>

// The design values of one EQ band (a tone band or a parametric band) as they
// glide: the gain in dB, the frequency and the Q, each over 20 ms, frequency
// and Q evenly in octaves. At rest a band is designed from exactly the values
// set, so once it has arrived it sounds as if it had never moved.
class EqBandGlide
{
public:
    static constexpr double glideSeconds = 0.02;

    EqBandGlide() noexcept { snapShape(); }

    // The glides' length at the band's rate; every value holds where it is.
    void setLength (double sampleRate) noexcept
    {
        for (auto* glide : { &gainDb, &octaves, &qOctaves })
            glide->setLength (glideSeconds, sampleRate);
    }

    void setGainTarget (float db) noexcept { gainDb.setTarget (db); }
    void snapGain (float db) noexcept { gainDb.snapTo (db); }
    void snapGainToTarget() noexcept { gainDb.snapTo (gainDb.getTarget()); }

    void setFrequency (float hz) noexcept
    {
        if (hz != targetHz)
            octaves.setTarget (std::log2 (targetHz = hz));
    }

    void setQ (float q) noexcept
    {
        if (q != targetQ)
            qOctaves.setTarget (std::log2 (targetQ = q));
    }

    // Frequency and Q jump to their targets: at a start, or while the band is
    // not heard.
    void snapShape() noexcept
    {
        octaves.snapTo (std::log2 (targetHz));
        qOctaves.snapTo (std::log2 (targetQ));
    }

    bool isGliding() const noexcept { return gainDb.isGliding() || isShapeGliding(); }
    bool isGainGliding() const noexcept { return gainDb.isGliding(); }
    bool isShapeGliding() const noexcept { return octaves.isGliding() || qOctaves.isGliding(); }

    void advance (int numSamples) noexcept
    {
        gainDb.advance (numSamples);
        octaves.advance (numSamples);
        qOctaves.advance (numSamples);
    }

    float getGainDb() const noexcept { return gainDb.getCurrent(); }
    float getFrequency() const noexcept { return octaves.isGliding() ? std::exp2 (octaves.getCurrent()) : targetHz; }
    float getQ() const noexcept { return qOctaves.isGliding() ? std::exp2 (qOctaves.getCurrent()) : targetQ; }

    // The band's design of the given type at the values reached.
    EqBandCoefficients::Array design (int type, double sampleRate) const noexcept
    {
        return EqBandCoefficients::makeBand (type, getFrequency(), getQ(), getGainDb(), sampleRate);
    }

private:
    dspcore::LinearGlide gainDb, octaves, qOctaves;
    float targetHz = 1000.0f, targetQ = 1.0f;
};
