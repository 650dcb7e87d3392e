/*
 * Holds the Clean AUTO flow's timing constants and, for each Clean tool, a fixed set of chip
 * texts: an idle tooltip, a play prompt, a reading label, and the progress below which that label
 * shows. textsOf returns references to function-local statics, so the caller may keep them for the
 * life of the program. playText and whole build the small strings the chips show.
 */
#pragma once

#include "gui/sections/CleanSection.h"

// The Clean AUTO flow's timing and the texts its chips show per tool.
namespace cleanflow
{
inline constexpr int flowTimerMs = 100;
inline constexpr float minimumCaptureSeconds = 0.5f;
// This is counted in flow timer ticks, so 5 ticks at 100 ms is half a second.
inline constexpr int ticksUntilPlaybackStopped = 5;
inline constexpr int ticksBetweenLookups = 30; // 3 s at the flow timer's rate

struct FlowTexts
{
    const char* idleTooltip;
    const char* playTooltip;
    const char* readingTooltip;
    float readingBelow; // progress under which the chip says "READING..."
};

// Any tool value other than the De-Breath, Deroom and Denoise constants falls to the default and
// gets the Click texts.
inline const FlowTexts& textsOf (int tool)
{
    static const FlowTexts debreath { "De-Breath Auto - analyze the track, build a breath map, and set restrained reduction.",
                                      "Press Play over a representative vocal passage; De-Breath analysis starts when playback stops.",
                                      "Reading full audio track...", 0.05f };
    static const FlowTexts deroom { "Deroom Auto - analyze room reflections, build a track map, and set restrained reduction/preserve values.",
                                    "Save the REAPER project, then play representative room and voice; Deroom analysis starts when playback stops.",
                                    "Analyzing room reverb...", 0.01f };
    static const FlowTexts denoise { "Denoise Auto - analyze steady noise and voice, build a track profile, and set restrained reduction/preserve values.",
                                     "Save the project, then play representative noise and voice for Denoise analysis.",
                                     "Analyzing noise profile...", 0.01f };
    static const FlowTexts click { "Click Auto - analyze impulse clicks and set a conservative detection amount.",
                                   "Save the project, then play a passage containing the clicks for analysis.",
                                   "Analyzing audio for clicks...", 0.01f };
    switch (tool)
    {
        case CleanSection::debreathTool: return debreath;
        case CleanSection::deroomTool: return deroom;
        case CleanSection::denoiseTool: return denoise;
        default: return click;
    }
}

// fromUTF8 reads the escaped bytes as UTF-8 rather than in the local code page.
inline juce::String playText() { return juce::String::fromUTF8 ("\xe2\x96\xb6 PLAY"); }

// The int cast truncates toward zero: 2.9 shows as "2" and -2.9 as "-2".
inline juce::String whole (float value) { return juce::String ((int) value); }
} // namespace cleanflow
