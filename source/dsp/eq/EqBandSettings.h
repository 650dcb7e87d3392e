#pragma once

// The settings of one parametric EQ band as the setters last stored them.
struct EqBandSettings
{
    bool on = false;
    float freqHz = 1000.0f;
    float gainDb = 0.0f;
    float q = 1.0f;
    int type = 0; // EqBandCoefficients::BandType
};
