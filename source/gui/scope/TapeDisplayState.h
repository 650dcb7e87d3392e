#pragma once

// What the Tape panel shows in the scope's tape view. The default has every
// field zero or false.
struct TapeDisplayState
{
    bool on = false;
    float saturation = 0.0f, push = 0.0f, bump = 0.0f, bias = 0.0f;
    float tone = 0.0f;       // -1 darker .. +1 brighter
    float wowFlutter = 0.0f; // the larger of the wow and flutter values
    int modeIndex = 0;       // 0 = 7.5 ips, 1 = 15 ips, 2 = 30 ips; -1 none selected
};
