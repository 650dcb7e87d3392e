#pragma once

// What a Cleanup AUTO analysis found, returned by value to the editor.
struct CleanupAutoResult
{
    float mudHz = 250.0f;        // 140..380 Hz, or 250 when no MUD build-up was accepted
    float boxHz = 800.0f;        // 600..1100 Hz, or 800
    float mudProminence = 0.0f;  // 0..12, how far the MUD region stands above the voice's tilt
    float boxProminence = 0.0f;  // 0..12
    float suggestedQ = 1.0f;     // 0.4..3.5, Q for the cleanup cuts
    bool valid = false;          // an analysis finished since the last listen start (or a reset)
};
