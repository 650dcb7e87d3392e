#pragma once

// The Cleanup AUTO (MUD/BOX) run: listening, whether the learner reads the
// track's media instead of playback, and when it started (ms).
struct CleanupAutoRun
{
    bool listening = false;
    bool fromTrack = false;
    double startMs = 0.0;
};
