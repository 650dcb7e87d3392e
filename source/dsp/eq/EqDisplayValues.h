#pragma once

// The EQ read-outs that the editor shows for the path in use. The audio thread
// writes them as plain floats once per block and the editor's timer reads them
// without locking; a torn or one-block-old value is harmless for a display.
struct EqDisplayValues
{
    float mudCutDb = 0.0f;         // dB of the MUD cut gain, 0 or negative
    float boxCutDb = 0.0f;         // dB of the BOX cut gain, 0 or negative
    float mudBaseHz = 250.0f;      // MUD centre before the offset
    float boxBaseHz = 800.0f;      // BOX centre before the offset
    float mudHz = 250.0f;          // MUD cut centre in use
    float boxHz = 800.0f;          // BOX cut centre in use
    float colourMaxBoostDb = 0.0f; // largest colour boost, 0 or positive
    float warmthDb = 0.0f;
    float honeyDb = 0.0f;
    float biteDb = 0.0f;
    float silkDb = 0.0f;
};
