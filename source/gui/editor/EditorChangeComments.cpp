// The editor's change comments: a tip in the speech bubble when a choice
// such as the Clean tool, the tape speed or the delay division changes.

#include "gui/editor/KestrelDuneAudioProcessorEditor.h"

#include "gui/editor/EditorParameterWrites.h"

namespace
{
// One list of lines per index; an index beyond the table says nothing.
using LinesPerIndex = std::initializer_list<juce::StringArray>;

// Returns the lines at index, or an empty list for a negative index or one past the table's end.
juce::StringArray linesFor (LinesPerIndex table, int index)
{
    if (index < 0 || index >= (int) table.size())
        return {};
    return *(table.begin() + index);
}

// 0, 1 or anything else, from the value rounded to the nearest integer.
int threeWay (float value)
{
    // Rounds first, so 0.4 gives 0, 1.2 gives 1, and 2.0, 3 or -1 all give 2.
    const auto i = juce::roundToInt (value);
    return i == 0 || i == 1 ? i : 2;
}
} // namespace

// Unlike the other comments, this one does not wait for hintCommentsArmed. A text other than FLAT,
// LOWCUT or PHONE shows nothing.
void KestrelDuneAudioProcessorEditor::commentOnInputFilterChange (const juce::String& text)
{
    if (text == "FLAT")
        showRandomCatComment ({ "Input filters are flat. Good when the recording is already clean or you want the full bandwidth through the chain." });
    else if (text == "LOWCUT")
        showRandomCatComment ({ "LOWCUT removes sub rumble before the chain. A solid first move for close vocal mics." });
    else if (text == "PHONE")
        showRandomCatComment ({ "PHONE narrows the band for comms, lo-fi voice, or fitting a vocal behind a dense mix." });
}

void KestrelDuneAudioProcessorEditor::commentOnTapeSpeedChange (float value)
{
    // hintCommentsArmed gates each parameter-driven comment below, so the callbacks can fire
    // without showing anything while it is false.
    if (! hintCommentsArmed)
        return;

    // Indices 0, 1 and 2 select the 7.5, 15 and 30 ips lines. A value that rounds to 2 or more, or
    // to a negative number, lands on the 30 ips lines.
    showRandomCatComment (linesFor ({
        { "7.5 ips is the warmest machine: the broadest low-end bloom, softer highs, and the most obvious baseline tape colour.",
          "7.5 ips leans vintage and rounded. BUMP adds more broad weight around an already warm machine response." },
        { "15 ips is the balanced machine: audible oxide and head colour, controlled low-end weight, and a natural top.",
          "15 ips is the middle lane. It keeps tape glue and broad head weight without softening the vocal too much." },
        { "30 ips is the tight, hi-fi machine: clearer top and less low-end bloom, while retaining the baseline oxide and head colour.",
          "30 ips keeps the tape polish controlled and open. Add SAT or PUSH when you want the machine to speak more loudly." },
    }, threeWay (value)));
}

void KestrelDuneAudioProcessorEditor::commentOnMicPreTypeChange (float value)
{
    if (! hintCommentsArmed)
        return;

    // Uses the same three-way mapping: 0 is Tube, 1 is Transformer, and anything else is Solid
    // State. Each entry holds two lines, and both are passed to showRandomCatComment.
    showRandomCatComment (linesFor ({
        { "Tube is the softest pre flavor: rounded saturation and smoother upper mids.",
          "Tube mode works well when the vocal needs density without sharp edges." },
        { "Transformer adds weight and punch. Loudness is matched automatically so the extra impact is tonal, not a gain trick.",
          "Transformer is the bold pre flavor: thicker low mids and a more forward hit." },
        { "Solid State is faster and more forward, with a harder odd-harmonic edge at higher DRIVE.",
          "Solid State keeps the preamp feel tight, with less roundness than Tube or Transformer. Use MIX to keep the edge controlled." },
    }, threeWay (value)));
}

void KestrelDuneAudioProcessorEditor::commentOnCleanToolChange (float value)
{
    if (! hintCommentsArmed)
        return;

    // Five entries with one line each, in the order Gate, De-Room, De-Noise, Click, De-Breath. The
    // second argument to choiceIndexFromValue equals the last index, 4.
    showRandomCatComment (linesFor ({
        { "Gate mode trims low-level bleed. Raise AMOUNT until room falls away, but stop before quiet words or sentence tails are chopped." },
        { "De-Room reduces ambience. Analyze first when possible, then keep PRESENCE high if the voice starts dulling." },
        { "De-Noise targets steady noise. Analyze a representative section, then use PRESENCE to protect consonants." },
        { "Click cleanup catches sharp ticks and mouth noises. Analyze when you can, then keep sensitivity only as high as needed." },
        { "De-Breath uses a track analysis map. AMOUNT sets reduction, NATURAL softens the boundaries, and ML enables the trained classifier." },
    }, editorwrites::choiceIndexFromValue (value, 4)));
}

void KestrelDuneAudioProcessorEditor::commentOnTuningStyleChange (float value)
{
    if (! hintCommentsArmed)
        return;

    // Four styles with last index 3, in the order Natural, Modern, Hard Tune, Manual.
    showRandomCatComment (linesFor ({
        { "Natural tuning preserves vibrato and slides. Good when the performance should still feel human." },
        { "Modern tuning is more confident and audible, but still follows musical scale choices." },
        { "Hard Tune snaps fast. Set KEY/SCALE deliberately unless you want the chromatic effect." },
        { "Manual tuning leaves the knobs alone. Good for saved custom settings." },
    }, editorwrites::choiceIndexFromValue (value, 3)));
}

void KestrelDuneAudioProcessorEditor::commentOnEffectViewChange (float value)
{
    // This comment also needs the vocal tools window to exist and be visible, so a view change
    // made while that window is closed stays silent.
    if (! hintCommentsArmed || vocalToolsWindow == nullptr || ! vocalToolsWindow->isVisible())
        return;

    // Views in order: Harmony, Character, Delay, Reverb.
    showRandomCatComment (linesFor ({
        { "Harmony view edits interval voices. Start with one voice, set IN KEY, then add width or extra voices." },
        { "Character view reshapes the voice. BODY moves from lean to full vocal weight; MIX decides whether it is a layer or the whole sound." },
        { "Delay is a send-style return: MIX adds wet repeats, and DUCK sidechains only those repeats. The dry lead stays at unity." },
        { "Reverb is a send-style return: MIX adds the wet space, PREDLY separates it, and DUCK compresses only the tail. The lead stays at unity." },
    }, editorwrites::choiceIndexFromValue (value, 3)));
}

void KestrelDuneAudioProcessorEditor::commentOnDelayModeChange (float value)
{
    if (! hintCommentsArmed)
        return;

    // Modes in order: Digital, Analog, Tape, Slapback, with last index 3.
    showRandomCatComment (linesFor ({
        { "Digital delay is the cleanest repeat. Use it when timing matters more than texture." },
        { "Analog delay darkens and softens repeats. It sits behind vocals without fighting the lead." },
        { "Tape delay adds saturation and wobble. Great for character throws and looser tails." },
        { "Slapback is the short vocal echo setting. Keep MIX low for width, higher for obvious retro bounce." },
    }, editorwrites::choiceIndexFromValue (value, 3)));
}

void KestrelDuneAudioProcessorEditor::commentOnDelayDivisionChange (float value)
{
    if (! hintCommentsArmed)
        return;

    // Six divisions share four texts. Indices 0 and 1 both give the quarter line, 3 and 4 give the
    // bounce line, 2 gives the eighth line and 5 the sixteenth line.
    const juce::String quarter = "Quarter-note delays leave big spaces. Dotted quarters feel wider and more syncopated.";
    const juce::String bounce = "Dotted and triplet eighths add bounce. Use DUCK when the rhythm starts stepping on the lead.";
    showRandomCatComment (linesFor ({
        { quarter },
        { quarter },
        { "Eighth-note delay is the dependable vocal throw: rhythmic, but usually not too busy." },
        { bounce },
        { bounce },
        { "Sixteenth-note delay is tight and energetic. Keep FEEDBACK controlled unless you want a spray of repeats." },
    }, editorwrites::choiceIndexFromValue (value, 5)));
}

void KestrelDuneAudioProcessorEditor::commentOnReverbModeChange (float value)
{
    if (! hintCommentsArmed)
        return;

    // Modes in order: Room, Hall, Plate, Chamber, with last index 3.
    showRandomCatComment (linesFor ({
        { "Room reverb is the tight space. Good for placing a dry voice without making it sound washed." },
        { "Hall reverb is the wide tail. Use PREDLY and DUCK to keep words clear in front of it." },
        { "Plate reverb gives a bright vocal sheen. Darken TONE if sibilance starts to splash." },
        { "Chamber reverb is smoother and denser than Room. Useful when Plate is too shiny and Hall is too large." },
    }, editorwrites::choiceIndexFromValue (value, 3)));
}
