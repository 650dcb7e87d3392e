// The parameter hint comments: one attachment per hinted parameter, created
// silent and armed at the end of construction, each saying a short tip when
// its parameter changes (subject to the commentator's switch and spacing).

#include "gui/editor/KestrelDuneAudioProcessorEditor.h"

#include "gui/editor/EditorParameterWrites.h"
#include "processor/KestrelDuneAudioProcessor.h"
#include "processor/ParameterIds.h"

#include <cmath>

namespace
{
// The once-only tip slots of the hintShown flags.
constexpr int deltaTipSlot = 8;
// These slot numbers index hintShown, apart from slot 0 used by the welcome and slots 11, 12, 14
// and 15 used by the De-esser and Dynamics hooks. showHintOnce ignores any slot at or above
// hintSlotCount.
constexpr int deesserDeltaTipSlot = 13;
constexpr int outputAutoTipSlot = 17;
} // namespace

// A parameter id that is not in the tree is skipped without error. The attachment is kept in
// hintAttachments, has no undo manager, and passes the callback the parameter's value in its own
// range rather than 0 to 1.
void KestrelDuneAudioProcessorEditor::addParameterCallback (const juce::String& parameterId, std::function<void (float)> callback)
{
    auto* parameter = processorRef.getParameters().getParameter (parameterId);
    if (parameter == nullptr)
        return;

    hintAttachments.push_back (std::make_unique<juce::ParameterAttachment> (*parameter, std::move (callback), nullptr));
}

// hintCommentsArmed is read at every change, so changes made before it is set say nothing.
void KestrelDuneAudioProcessorEditor::addHint (const juce::String& parameterId, std::function<void (float)> onChange)
{
    // The wrapper captures onChange by copy, so the caller's function lives as long as the
    // attachment does.
    addParameterCallback (parameterId, [this, onChange] (float value)
    {
        if (hintCommentsArmed)
            onChange (value);
    });
}

// Each change that lands at or above the threshold comments, compared in the parameter's own
// units: for tapeSat at 0.28, a move to 0.3 comments and a move to 0.2 is silent.
void KestrelDuneAudioProcessorEditor::addHintWhenAtLeast (const juce::String& parameterId, float threshold, juce::StringArray lines)
{
    addHint (parameterId, [this, threshold, lines] (float value)
    {
        // showRandomCatComment still applies the 8000 ms spacing and the comment switch, so a
        // quick run of changes says one line.
        if (value >= threshold)
            showRandomCatComment (lines);
    });
}

// Values from 0.5 up pick onLine and lower values pick offLine; with quietDuringMasterAuto set,
// nothing is said while isMasterAutoRunning() reports true.
void KestrelDuneAudioProcessorEditor::addHintOnOff (const juce::String& parameterId, juce::String onLine, juce::String offLine,
                                                    bool quietDuringMasterAuto)
{
    addHint (parameterId, [this, onLine, offLine, quietDuringMasterAuto] (float value)
    {
        if (! (quietDuringMasterAuto && isMasterAutoRunning()))
            showRandomCatComment ({ value >= 0.5f ? onLine : offLine });
    });
}

void KestrelDuneAudioProcessorEditor::addHintPerChoice (const juce::String& parameterId, juce::StringArray linePerIndex)
{
    addHint (parameterId, [this, linePerIndex] (float value)
    {
        // The highest index passed is the line count minus one, so the three-line eqMode list gets
        // a highest index of 2.
        const auto index = editorwrites::choiceIndexFromValue (value, linePerIndex.size() - 1);
        // The chosen line is wrapped in a one-line list, so pickOtherIndex has no choice and
        // returns 0.
        showRandomCatComment ({ linePerIndex[index] });
    });
}

// The line is said only when the switch turns on, and through showHintOnce, so each slot speaks at
// most once while its flag stays set; turning the switch off is silent.
void KestrelDuneAudioProcessorEditor::addOneTimeTip (const juce::String& parameterId, int slot, juce::String line,
                                                     bool quietDuringMasterAuto)
{
    addHint (parameterId, [this, slot, line, quietDuringMasterAuto] (float value)
    {
        if (value >= 0.5f && ! (quietDuringMasterAuto && isMasterAutoRunning()))
            showHintOnce (slot, line);
    });
}

// The hint attachments are created group by group in this order, and none of them speaks until
// hintCommentsArmed is set.
void KestrelDuneAudioProcessorEditor::createHintAttachments()
{
    addTapeAndGeneralHints();
    addCleanEqAndDynamicsHints();
    addOutputAndTuningHints();
    addEffectHints();
}

void KestrelDuneAudioProcessorEditor::addTapeAndGeneralHints()
{
    addHintWhenAtLeast (parameterIdTable::tapeSat, 0.28f, {
        "Tape SAT is independent from PUSH. It adds asymmetric oxide and hysteresis harmonics on top of the machine's built-in colour.",
        "SAT is the harmonic control: keep it low for oxide polish, or raise it for a more obviously coloured tape transfer." });
    // 3.0 is compared with the plain PUSH value, not with a 0-to-1 fraction.
    addHintWhenAtLeast (parameterIdTable::tapePush, 3.0f, {
        "PUSH raises the tape operating level into a fixed magnetic knee. The machine has no detector to pump the vocal; AUTO GAIN levels the section slowly if you leave it on.",
        "PUSH is density, not the SAT control. Use it to hold crests into the tape knee while SAT sets the oxide harmonics." });
    addHintWhenAtLeast (parameterIdTable::tapeBump, 0.7f, {
        "BUMP is broad playback-head weight, tuned by tape speed. 100% is calibrated; 200% is deliberately obvious.",
        "Head Bump adds a wide low-frequency lift rather than narrow resonance or extra noise. Change speed to move its character." });
    // The absolute value lets BIAS comment on either side of CAL: -0.2 and 0.2 both comment, and
    // 0.1 does not.
    addHint (parameterIdTable::tapeBias, [this] (float value)
    {
        if (std::abs (value) >= 0.15f)
            showRandomCatComment ({ "BIAS moves record-head alignment away from CAL, changing even-harmonic colour without adding hiss.",
                                    "CAL is the centred bias reference. Move either way for a different record-head harmonic balance." });
    });
    // Only switching bypass on comments; switching it off is silent.
    addHintWhenAtLeast (parameterIdTable::globalBypass, 0.5f, {
        "Bypass is on: you are hearing the dry signal. Flip it back to compare the chain at the same level.",
        "Bypass lets you check the whole chain honestly. Match loudness before deciding." });
    addHint (parameterIdTable::oversampling, [this] (float value)
    {
        // With 1 as the highest index, index 1 gives the 2X line and index 0 the OFF line. When
        // the header's quality click writes this parameter it also comments, and the 8000 ms
        // spacing lets only the first of the two lines show.
        showRandomCatComment ({ editorwrites::choiceIndexFromValue (value, 1) == 1
                                    ? "OS 2X is the final-quality POST choice when CPU allows. Switching quality may briefly re-prepare the chain."
                                    : "Oversampling OFF is lightest on CPU. LIVE always uses OFF; POST can switch between OFF and 2X." });
    });
}

void KestrelDuneAudioProcessorEditor::addCleanEqAndDynamicsHints()
{
    addHintWhenAtLeast (parameterIdTable::cleanOn, 0.5f, {
        "Clean is on. Gate is the live-safe tool; De-Room, De-Noise, Click, and De-Breath are strongest after analysis.",
        "Clean handles problems before tone shaping. Use DELTA to check that you are removing junk, not performance." });
    // The Clean tool view, tuning style, effect view, and the delay and reverb choices hand their
    // values to dedicated commentOn helpers.
    addHint (parameterIdTable::cleanModeView, [this] (float value) { commentOnCleanToolChange (value); });
    // The tip is shown once, the first time Clean DELTA is switched on.
    addOneTimeTip (parameterIdTable::cleanAuditionDelta, deltaTipSlot,
                   "DELTA auditions only what Clean is removing. If you hear words or tone in there, reduce AMOUNT or adjust the mode.");
    addHintWhenAtLeast (parameterIdTable::eqOn, 0.5f, {
        "EQ is on. TONE shapes, CLEANUP reduces problem build-up, and COLOUR adds smart additive sweetening.",
        "EQ is best after cleanup. Shape with BODY, CLARITY, and AIR, switch to CLEANUP for mud/box, or COLOUR for tasteful lift." });
    // The Mic Pre, Tape and EQ AUTO GAIN switches, like Dynamics AUTO GAIN below, pass true, so
    // they stay silent while Master AUTO runs.
    addHintOnOff (parameterIdTable::micPreAutoGain,
                  "Mic Pre AUTO GAIN is on. It continuously matches the preamp's output loudness to its input so Drive changes tone, not level.",
                  "Mic Pre AUTO GAIN is off. Type, Focus, and Drive now keep their raw level change, so match loudness manually when comparing.", true);
    addHintOnOff (parameterIdTable::tapeAutoGain,
                  "Tape AUTO GAIN is on. A deliberately slow matcher holds the section's average loudness steady so SAT, PUSH, and BUMP read as colour, not volume.",
                  "Tape AUTO GAIN is off. The machine's calibrated raw levels pass through, so PUSH and BUMP will change loudness.", true);
    addHintOnOff (parameterIdTable::eqAutoGain,
                  "EQ AUTO GAIN is on. It continuously keeps EQ output near its input so tone changes are easier to judge honestly.",
                  "EQ AUTO GAIN is off. Boosts and cuts now keep their raw level change, so match loudness manually when comparing.", true);
    // There is one line per mode index: index 0 gives TONE, 1 gives CLEANUP and 2 gives COLOUR.
    addHintPerChoice (parameterIdTable::eqMode, {
        "EQ TONE mode is the broad three-knob shaper: BODY for weight, CLARITY for intelligibility, AIR for top.",
        "EQ CLEANUP dynamically reduces mud and box buildup. Drag the MUD/BOX scope handles for frequency, use the knobs for depth, and check DELTA.",
        "EQ COLOUR mode adds dynamic WARMTH, HONEY, BITE, and SILK. CLEAN stays polished; DIRTY adds a little analog-style edge." });
    addHintWhenAtLeast (parameterIdTable::deesserOn, 0.5f, {
        "De-Esser is on. Set FREQ where the S hurts, then raise AMOUNT only until the edge settles.",
        "De-Esser should reduce the sting, not remove consonants. Use DELTA if you are unsure." });
    // The De-Esser DELTA tip uses slot 13 and speaks once, on the first switch-on.
    addOneTimeTip (parameterIdTable::deesserDelta, deesserDeltaTipSlot,
                   "De-Esser DELTA plays only the sibilance being reduced. If vowels appear, narrow WIDTH or lower AMOUNT.");
    // Index 1 of placement gives the POST line, and any other index gives the PRE line.
    addHint (parameterIdTable::deesserPlacement, [this] (float value)
    {
        showRandomCatComment ({ editorwrites::choiceIndexFromValue (value, 1) == 1
                                    ? "De-Esser POST trims brightness after dynamics. Useful when compression or saturation brings esses forward."
                                    : "De-Esser PRE catches sibilance before compression, which can keep dynamics from exaggerating esses." });
    });
    addHintWhenAtLeast (parameterIdTable::dynamicsOn, 0.5f, {
        "Dynamics is on. FLOW decides whether fast Peak or slower Level comes first; each Amount at zero bypasses its stage.",
        "Dynamics can make a voice feel finished quickly. Use PARALLEL for movement and AUTO GAIN for slow average makeup, not syllable riding." });
    addHintOnOff (parameterIdTable::dynAutoGain,
                  "Dynamics AUTO GAIN slowly restores measured average compression loss while voice is present, then holds through pauses. It is not a fast AGC.",
                  "Dynamics AUTO GAIN is off. You are hearing the raw level loss from Peak, Level, and the Parallel blend.", true);
    addHintPerChoice (parameterIdTable::dynStyle, {
        "Input Push LOW keeps the peak and level stages cleaner. Good when the performance already feels close.",
        "Input Push STUDIO is the nominal peak into level voice chain. Start here for normal control.",
        "Input Push HOT drives the peak stage harder before levelling. Great for presence, but watch consonants." });
    // Flow passes false, so it still comments while Master AUTO runs.
    addHintOnOff (parameterIdTable::dynPeakFirst,
                  "Signal flow is Peak into Level: fast transient control first, smooth levelling after.",
                  "Signal flow is Level into Peak: smoother levelling first, then fast peak control catches the edge.", false);
}

void KestrelDuneAudioProcessorEditor::addOutputAndTuningHints()
{
    addHintWhenAtLeast (parameterIdTable::outputOn, 0.5f, {
        "Output is on. TRIM sets final manual level, PUSH drives limiter density, and CEILING sets the peak limit.",
        "Output is the final check. Use PUSH for deliberate density, then run AUTO so louder does not trick you." });
    addHintWhenAtLeast (parameterIdTable::limiterOn, 0.5f, {
        "Limiter is on. CEILING sets the maximum peak; the GR meter shows how much it is working.",
        "Limiter catches the last peaks. If GR stays pinned, lower Output PUSH, TRIM, or earlier Dynamics before chasing more level." });
    // The Output AUTO tip passes true, so it waits for a switch-on that happens while Master AUTO
    // is not running.
    addOneTimeTip (parameterIdTable::outputAutoLevel, outputAutoTipSlot,
                   "Output AUTO enables a safe limiter setup, measures a short pass, and truly matches the input loudness without boosting quiet material toward a target.",
                   true);
    addHintWhenAtLeast (parameterIdTable::tuningOn, 0.5f, {
        "Tuning is on. LIVE uses the zero-latency Live Safe engine; POST uses the full finishing engine.",
        "Tuning works best when KEY and SCALE are right. Use Find Key, then adjust AMOUNT and SMOOTH by ear." });
    addHint (parameterIdTable::tuningStyle, [this] (float value) { commentOnTuningStyleChange (value); });
    // The lines follow the mode index: 0 gives AUTO, 1 gives SCALE ONLY and 2 gives CHROMATIC.
    addHintPerChoice (parameterIdTable::tuningMode, {
        "Tuning AUTO follows KEY/SCALE but allows obvious passing notes. It is the safest mode for sung vocals.",
        "SCALE ONLY keeps every correction inside the selected key. Great for hooks; less forgiving if the key is wrong.",
        "CHROMATIC ignores key and snaps to the nearest semitone. Good for hard-tune effects or material with shifting harmony." });
    addHint (parameterIdTable::tuningScale, [this] (float value)
    {
        // With 10 as the highest index, only index 10 gets the chromatic line, and every other
        // scale gets the general line.
        showRandomCatComment ({ editorwrites::choiceIndexFromValue (value, 10) == 10
                                    ? "Chromatic scale removes key restrictions. Use it when the song modulates, or when correction should stay pitch-nearest."
                                    : "Scale changed. If the correction starts jumping to strange notes, run Find Key on a clear phrase and compare." });
    });
}

void KestrelDuneAudioProcessorEditor::addEffectHints()
{
    addHintWhenAtLeast (parameterIdTable::effectOn, 0.5f, {
        "FX Master is on. Each Harmony, Character, Delay, or Reverb module still needs its own ON switch; the four modules can run together.",
        "Creative FX is active. Delay and Reverb are unity-dry send returns, while Harmony and Character use aligned blends in POST." });
    addHint (parameterIdTable::effectType, [this] (float value) { commentOnEffectViewChange (value); });
    addHintWhenAtLeast (parameterIdTable::effectHarmonyOn, 0.5f, {
        "Harmony is POST-only and latency-aligned. Pick one interval first, blend with MIX, then use IN KEY after confirming the key/scale." });
    // IN KEY passes false, so it comments on both on and off, even during Master AUTO.
    addHintOnOff (parameterIdTable::effectHarmonyScaleAware,
                  "IN KEY keeps harmony voices diatonic to the tuning scale. It is cleaner for musical stacks.",
                  "IN KEY is off, so harmony voices use fixed intervals. This can sound bolder, but check for clashes against the song.", false);
    addHintWhenAtLeast (parameterIdTable::effectCharacterOn, 0.5f, {
        "Character is POST-only. BODY shapes vocal weight; FORMANT, PITCH, SUB, DRIVE, and MIX stay independent and production-focused." });
    addHintWhenAtLeast (parameterIdTable::effectDelayOn, 0.5f, {
        "Delay is on as a unity-dry send return. MIX adds repeats; DUCK compresses only that wet return while words are present." });
    // Both DUCK hints speak from 0.08 upward in the parameter's own units, so settings near zero
    // stay quiet.
    addHintWhenAtLeast (parameterIdTable::effectDelayDuck, 0.08f, {
        "Delay DUCK sidechains the wet return from the dry vocal. It can move repeats about 16 dB behind words, but it never lowers the lead." });
    addHint (parameterIdTable::effectDelayMode, [this] (float value) { commentOnDelayModeChange (value); });
    // SYNC comments only when switched on, never when switched off.
    addHintWhenAtLeast (parameterIdTable::effectDelaySync, 0.5f, {
        "Delay SYNC is on. Choose the note division, then shape repeats with FEEDBACK, TONE, and DUCK." });
    addHint (parameterIdTable::effectDelayDivision, [this] (float value) { commentOnDelayDivisionChange (value); });
    addHintWhenAtLeast (parameterIdTable::effectReverbOn, 0.5f, {
        "Reverb is on as a unity-dry send return. PREDLY separates the tail; DUCK compresses only that wet return and never lowers the lead." });
    addHintWhenAtLeast (parameterIdTable::effectReverbDuck, 0.08f, {
        "Reverb DUCK sidechains the wet return from the dry vocal. It can move the tail about 14 dB behind words, then releases into the gaps." });
    addHint (parameterIdTable::effectReverbMode, [this] (float value) { commentOnReverbModeChange (value); });
}
