#pragma once

// What the Tape panel shows in the scope's tape view. The default has every
// field zero or false.
struct TapeDisplayState
{
    bool on = false;
    float saturation = 0.0f, push = 0.0f, bump = 0.0f, bias = 0.0f;
    float wowFlutter = 0.0f; // the larger of the wow and flutter values
    int modeIndex = 0;
};
