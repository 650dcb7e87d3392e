/*
 * Holds the eight factory presets as one table, with a parameter ID in each row and a preset in
 * each column, and writes one column into the parameter state. A cell is a float: NaN skips the
 * parameter, infinity goes to setParameterOn, and a finite number goes to setParameterPlainValue,
 * which clamps it to the parameter's range and converts it to the normalised form before notifying
 * the host. Each named apply function passes a fixed column index, so a new preset needs a new
 * column in every row, a larger numColumns and its own function.
 */
#include "state/FactoryPresets.h"

#include <cmath>
#include <limits>

namespace
{
// Cells of the preset table: a blank leaves the parameter at its default, "on"
// turns a switch on, any other number is a plain value in the parameter's unit
// (a choice by its index).
static constexpr float blank = std::numeric_limits<float>::quiet_NaN();
// Infinity is never a usable plain value, so it can mark a switch without clashing with any number
// in the table.
static constexpr float on = std::numeric_limits<float>::infinity();

// Columns, in order: Clean Voice, Warm Broadcast, Natural Singer, Vocal Suite,
// Broadcast Voiceover, Modern Lead Vocal, Pop Hard Tune, Intimate Podcast.
static constexpr int numColumns = 8;

// A row with fewer than numColumns cells would fill the rest with 0, which writes a real value,
// not a blank.
struct PresetRow
{
    // Looked up by exact string, so an ID that differs from the layout's in any character matches
    // no parameter.
    const char* id;
    // Indexed by preset column, 0 to 7, in the order listed above the table.
    float values[numColumns];
};

// The tone values are fractions of their control's travel: 0.06666667 is the
// float nearest to 1/15, 0.041666668 to 1/24 and so on.
static constexpr PresetRow presetTable[] {
    { "inputEnabled",         { on, on, on, on, on, on, on, on } },
    { "inputHpfEnable",       { on, on, on, on, on, on, on, on } },
    { "inputHpfHz",           { 80, 75, 70, 75, 80, 90, 90, 85 } },
    { "cleanOn",              { on, on, blank, blank, on, on, on, on } },
    { "cleanGateAmount",      { 0.28f, 0.36f, blank, blank, 0.42f, 0.34f, 0.34f, 0.4f } },
    { "cleanGateAuto",        { on, on, blank, blank, on, on, on, on } },
    { "micPreOn",             { blank, on, blank, blank, on, on, blank, on } },
    { "micPreAutoGain",       { blank, on, blank, blank, on, on, blank, on } },
    { "micPreType",           { blank, 1, blank, blank, 1, 0, blank, 0 } },
    { "micPreDrive",          { blank, 0.11f, blank, blank, 0.12f, 0.12f, blank, 0.08f } },
    { "micPreMix",            { blank, 0.42f, blank, blank, 0.48f, 0.35f, blank, 0.4f } },
    { "eqOn",                 { on, on, on, blank, on, on, on, on } },
    { "eqAutoGain",           { on, on, on, on, on, on, on, on } },
    { "body",                 { 0.06666667f, 0.11666667f, 0.05f, blank, 0.1f, 0.06666667f, 0.041666668f, 0.13333334f } },
    { "clarity",              { 0.083333336f, 0.125f, 0.125f, blank, 0.2f, 0.18333334f, 0.16666667f, 0.11666667f } },
    { "air",                  { 0.05f, 0.06666667f, 0.13333334f, blank, 0.125f, 0.2f, 0.21666665f, 0.041666668f } },
    { "deesserOn",            { blank, on, on, blank, on, on, on, on } },
    { "deesserAmount",        { blank, 0.18f, 0.16f, blank, 0.18f, 0.2f, 0.2f, 0.14f } },
    { "deesserFreqHz",        { blank, blank, blank, blank, 6800, 7200, 7400, blank } },
    { "deesserWidth",         { blank, 0.62f, 0.58f, blank, 0.66f, 0.64f, 0.62f, 0.6f } },
    { "deesserReleaseMs",     { blank, 92, 108, blank, 96, 88, 84, 100 } },
    { "dynamicsOn",           { on, on, on, blank, on, on, on, on } },
    { "dynAutoGain",          { on, on, on, on, on, on, on, on } },
    { "dynStyle",             { blank, blank, blank, blank, 1, 2, 2, 0 } },
    { "peak",                 { 0.24f, 0.34f, 0.22f, blank, 0.46f, 0.4f, 0.46f, 0.3f } },
    { "level",                { 0.16f, 0.26f, 0.16f, blank, 0.34f, 0.24f, 0.3f, 0.34f } },
    { "dynMix",               { 0.85f, 0.9f, 0.78f, blank, 0.92f, 0.86f, 0.9f, 1 } },
    { "tapeOn",               { blank, blank, blank, blank, blank, on, blank, blank } },
    { "tapeAutoGain",         { blank, blank, blank, blank, blank, on, blank, blank } },
    { "tapeMode",             { blank, blank, blank, blank, blank, 2, blank, blank } },
    { "tapeSat",              { blank, blank, blank, blank, blank, 0.09f, blank, blank } },
    { "tapeTone",             { blank, blank, blank, blank, blank, 0.04f, blank, blank } },
    { "tuningOn",             { blank, blank, on, on, blank, on, on, blank } },
    { "tuningMode",           { blank, blank, 0, 0, blank, 0, 2, blank } },
    { "tuningAmount",         { blank, blank, 0.48f, 0.62f, blank, 0.62f, 1, blank } },
    { "tuningAttack",         { blank, blank, 0.85f, 0.62f, blank, 0.26f, 0, blank } },
    { "tuningSmoothing",      { blank, blank, 0.9f, 0.78f, blank, 0.52f, 0, blank } },
    { "tuningHumanize",       { blank, blank, 0.8f, 0.55f, blank, 0.34f, 0, blank } },
    { "tuningFormant",        { blank, blank, 0.5f, 0.5f, blank, 0.5f, 0, blank } },
    { "tuningRange",          { blank, blank, 2, 7, blank, 2.5f, 12, blank } },
    { "tuningAutoRelease",    { blank, blank, 0.72f, 0.56f, blank, 0.62f, 0.2f, blank } },
    { "tuningStyle",          { blank, blank, 3, 3, blank, 3, 3, blank } },
    { "effectOn",             { blank, blank, blank, on, blank, on, on, blank } },
    { "effectType",           { blank, blank, blank, blank, blank, 3, blank, blank } },
    { "effectHarmonyOn",      { blank, blank, blank, on, blank, blank, blank, blank } },
    { "effectHarmonyVoice1",  { blank, blank, blank, 7, blank, blank, blank, blank } },
    { "effectHarmonyVoice2",  { blank, blank, blank, 0, blank, blank, blank, blank } },
    { "effectHarmonyVoice3",  { blank, blank, blank, 0, blank, blank, blank, blank } },
    { "effectHarmonyLevel1",  { blank, blank, blank, 0.18f, blank, blank, blank, blank } },
    { "effectHarmonyLevel2",  { blank, blank, blank, 0, blank, blank, blank, blank } },
    { "effectHarmonyLevel3",  { blank, blank, blank, 0, blank, blank, blank, blank } },
    { "effectHarmonyMix",     { blank, blank, blank, 0.1f, blank, blank, blank, blank } },
    { "effectHarmonyWidth",   { blank, blank, blank, 0.34f, blank, blank, blank, blank } },
    { "effectDelayOn",        { blank, blank, blank, blank, blank, blank, on, blank } },
    { "effectDelayMode",      { blank, blank, blank, blank, blank, blank, 0, blank } },
    { "effectDelaySync",      { blank, blank, blank, blank, blank, blank, on, blank } },
    { "effectDelayDivision",  { blank, blank, blank, blank, blank, blank, 3, blank } },
    { "effectDelayFeedback",  { blank, blank, blank, blank, blank, blank, 0.28f, blank } },
    { "effectDelayDuck",      { blank, blank, blank, blank, blank, blank, 0.8f, blank } },
    { "effectDelayWidth",     { blank, blank, blank, blank, blank, blank, 0.55f, blank } },
    { "effectDelayMix",       { blank, blank, blank, blank, blank, blank, 0.14f, blank } },
    { "effectReverbOn",       { blank, blank, blank, on, blank, on, on, blank } },
    { "effectReverbMode",     { blank, blank, blank, 2, blank, 2, 2, blank } },
    { "effectReverbSize",     { blank, blank, blank, 0.34f, blank, 0.42f, 0.3f, blank } },
    { "effectReverbPredelay", { blank, blank, blank, 18, blank, 38, 22, blank } },
    { "effectReverbTone",     { blank, blank, blank, 0.46f, blank, 0.58f, blank, blank } },
    { "effectReverbDuck",     { blank, blank, blank, 0.78f, blank, 0.78f, 0.76f, blank } },
    { "effectReverbWidth",    { blank, blank, blank, 0.68f, blank, blank, blank, blank } },
    { "effectReverbMix",      { blank, blank, blank, 0.11f, blank, 0.12f, 0.1f, blank } },
    { "outputOn",             { on, on, on, on, on, on, on, on } },
    { "limiterOn",            { on, on, on, on, on, on, on, on } },
    { "limiterCeilingDb",     { -1, -1, -1, -1, -1, -1, -1, -1 } },
};

// Every write of one preset is independent of the others, so the order of the
// rows does not change the result.
void applyColumn (juce::AudioProcessorValueTreeState& state, int column)
{
    for (const auto& row : presetTable)
    {
        // column must lie in 0 to 7; the apply functions below pass only those indices.
        const auto value = row.values[column];
        // NaN compares unequal to every value, itself included, so isnan is the only test that
        // finds a blank.
        if (std::isnan (value))
            continue;

        // Finite values, choice indices among them, go through the plain-value path; a choice cell
        // of 2 is written as plain value 2 within its range.
        if (std::isinf (value))
            setParameterOn (state, row.id);
        else
            setParameterPlainValue (state, row.id, value);
    }
}
} // namespace

void setParameterPlainValue (juce::AudioProcessorValueTreeState& state, const juce::String& id, float plainValue)
{
    auto* parameter = state.getParameter (id);
    // getParameter returns null for an ID that is not in the layout, so such a row writes nothing.
    if (parameter == nullptr)
        return;

    const auto& range = parameter->getNormalisableRange();
    // Clamping before convertTo0to1 keeps the normalised value in 0 to 1; a value of 90 on a range
    // ending at 80 is written as 80.
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (juce::jlimit (range.start, range.end, plainValue)));
}

void setParameterOn (juce::AudioProcessorValueTreeState& state, const juce::String& id)
{
    // Normalised 1.0 is the top of any range, so used on a non-switch ID this would set that
    // parameter to its maximum.
    if (auto* parameter = state.getParameter (id))
        parameter->setValueNotifyingHost (1.0f);
}

// Each index must match this preset's column in the order listed above the table.
void applyCleanVoicePreset (juce::AudioProcessorValueTreeState& state) { applyColumn (state, 0); }
void applyWarmBroadcastPreset (juce::AudioProcessorValueTreeState& state) { applyColumn (state, 1); }
void applyNaturalSingerPreset (juce::AudioProcessorValueTreeState& state) { applyColumn (state, 2); }
void applyVocalSuitePreset (juce::AudioProcessorValueTreeState& state) { applyColumn (state, 3); }
void applyBroadcastVoiceoverPreset (juce::AudioProcessorValueTreeState& state) { applyColumn (state, 4); }
void applyModernLeadVocalPreset (juce::AudioProcessorValueTreeState& state) { applyColumn (state, 5); }
void applyPopHardTunePreset (juce::AudioProcessorValueTreeState& state) { applyColumn (state, 6); }
void applyIntimatePodcastPreset (juce::AudioProcessorValueTreeState& state) { applyColumn (state, 7); }
