/*
 * Builds the full parameter layout. Small helpers turn a flag set, a range and text callbacks into
 * bool, choice and float parameters. Range factories supply logarithmic, power-law and
 * centre-skewed mappings. createParameterLayout pushes every parameter, in a fixed order, into one
 * list and then hands ownership to the layout. Parametric-band IDs are built from a prefix and a
 * one-based band number, so other code can find a band's parameters by index. Custom value text
 * comes from the ValueTexts functions passed in.
 */
#include "processor/ParameterLayout.h"

#include "processor/ParameterIds.h"
#include "processor/SteppedSwitchParameter.h"
#include "processor/ValueTexts.h"

#include <cmath>

namespace
{
using ParameterList = std::vector<std::unique_ptr<juce::RangedAudioParameter>>;
using TextFunction = juce::String (*) (float);
using ParseFunction = float (*) (const juce::String&);

// Bit flags combined with | and read by addBool and addChoice; plainParameter sets none, so the
// parameter is automatable and not meta. addFloat and makePercentParameter take no flags, so their
// parameters keep the default automatable attributes.
enum Flags
{
    plainParameter = 0,
    notAutomatable = 1,
    metaParameter = 2
};

// Every parameter gets version hint 0.
juce::ParameterID makeId (const juce::String& id) { return juce::ParameterID { id, 0 }; }

// Stores a SteppedSwitchParameter through the RangedAudioParameter pointer. notAutomatable turns
// automation off and metaParameter marks it as meta; both flags may be set at once.
void addBool (ParameterList& params, const juce::String& id, const juce::String& name, bool defaultValue, int flags = plainParameter)
{
    auto attributes = juce::AudioParameterBoolAttributes()
                          .withAutomatable ((flags & notAutomatable) == 0)
                          .withMeta ((flags & metaParameter) != 0);

    params.push_back (std::make_unique<SteppedSwitchParameter> (makeId (id), name, defaultValue, attributes));
}

// Uses the same flag handling as addBool. defaultIndex selects into choices, so 1 with { "LIVE",
// "POST" } makes POST the default.
void addChoice (ParameterList& params, const juce::String& id, const juce::String& name,
                const juce::StringArray& choices, int defaultIndex, int flags = plainParameter)
{
    auto attributes = juce::AudioParameterChoiceAttributes()
                          .withAutomatable ((flags & notAutomatable) == 0)
                          .withMeta ((flags & metaParameter) != 0);

    params.push_back (std::make_unique<juce::AudioParameterChoice> (makeId (id), name, choices, defaultIndex, attributes));
}

// Builds a float parameter whose display and parse come from plain function pointers. Either
// pointer may be null, and a null one leaves that direction to the parameter's built-in
// conversion. The label is always attached, even when it is empty.
void addFloat (ParameterList& params, const juce::String& id, const juce::String& name,
               juce::NormalisableRange<float> range, float defaultValue, const juce::String& label,
               TextFunction toText, ParseFunction fromText)
{
    auto attributes = juce::AudioParameterFloatAttributes().withLabel (label);

    // Every text function returns the whole text, whatever length the host asks for.
    if (toText != nullptr)
        attributes = attributes.withStringFromValueFunction ([toText] (float v, int) { return toText (v); });

    if (fromText != nullptr)
        attributes = attributes.withValueFromStringFunction ([fromText] (const juce::String& t) { return fromText (t); });

    // defaultValue is given in real units, not normalised.
    params.push_back (std::make_unique<juce::AudioParameterFloat> (makeId (id), name, range, defaultValue, attributes));
}

// Band numbers in IDs are one-based: bandIndex 0 with "peqOn_" gives "peqOn_1".
juce::String bandId (const char* prefix, int bandIndex) { return juce::String (prefix) + juce::String (bandIndex + 1); }
} // namespace

// Public ID lookups for a parametric band. createParameterLayout registers exactly these IDs for
// bands 0 to numBands - 1, so callers must pass the same zero-based index.
juce::String peqOnId (int bandIndex) { return bandId ("peqOn_", bandIndex); }
juce::String peqFreqId (int bandIndex) { return bandId ("peqFreq_", bandIndex); }
juce::String peqGainId (int bandIndex) { return bandId ("peqGain_", bandIndex); }
juce::String peqQId (int bandIndex) { return bandId ("peqQ_", bandIndex); }
juce::String peqTypeId (int bandIndex) { return bandId ("peqType_", bandIndex); }

// Logarithmic mapping between minimum and maximum. Both must be positive and different, because
// their logs are taken and the gap between the logs is divided by. Each normalised step is an
// equal ratio: with 20 to 200 Hz, t = 0.5 gives exp((ln 20 + ln 200) / 2), about 63.2 Hz.
juce::NormalisableRange<float> makeLogRange (float minimum, float maximum)
{
    const auto logMin = std::log (minimum);
    const auto logMax = std::log (maximum);

    // The lambdas compute from the captured logs; they use the start and end arguments only to
    // clamp the result.
    auto fromNormalised = [logMin, logMax] (float start, float end, float t)
    {
        t = juce::jlimit (0.0f, 1.0f, t);
        return juce::jlimit (start, end, std::exp (logMin + t * (logMax - logMin)));
    };

    auto toNormalised = [logMin, logMax] (float start, float end, float v)
    {
        // Clamping before the log keeps zero or negative input away from std::log.
        v = juce::jlimit (start, end, v);
        return juce::jlimit (0.0f, 1.0f, (std::log (v) - logMin) / (logMax - logMin));
    };

    // The snap only clamps into range and applies no step interval, so values stay continuous.
    auto snap = [] (float start, float end, float v) { return juce::jlimit (start, end, v); };

    return { minimum, maximum, fromNormalised, toNormalised, snap };
}

// Power-law mapping over a fixed 0 to 1 range: the real value is t^exponent, and the inverse takes
// the exponent-th root. With exponent 1.6, half travel gives 0.5^1.6, about 0.33, and 0.33 maps
// back to about 0.5. An exponent above 1 therefore spends more travel on small values. exponent
// must not be zero.
juce::NormalisableRange<float> makePowerRange (float exponent)
{
    auto fromNormalised = [exponent] (float start, float end, float t)
    {
        t = juce::jlimit (0.0f, 1.0f, t);
        return juce::jlimit (start, end, start + (end - start) * std::pow (t, exponent));
    };

    auto toNormalised = [exponent] (float start, float end, float v)
    {
        // The proportion is clamped before pow, so a value outside the range cannot give a
        // negative base.
        const auto proportion = juce::jlimit (0.0f, 1.0f, (v - start) / (end - start));
        return juce::jlimit (0.0f, 1.0f, std::pow (proportion, 1.0f / exponent));
    };

    auto snap = [] (float start, float end, float v) { return juce::jlimit (start, end, v); };

    return { 0.0f, 1.0f, fromNormalised, toNormalised, snap };
}

// Linear range whose skew puts centre at the middle of the control: with 20 to 250 ms and centre
// 80, half travel reads 80 ms.
juce::NormalisableRange<float> makeCentredRange (float minimum, float maximum, float centre)
{
    juce::NormalisableRange<float> range (minimum, maximum);
    range.setSkewForCentre (centre);
    return range;
}

// Linear 0 to 1 float with no label, shown and parsed as a percentage; used here for the harmony,
// character, delay and reverb amounts. It is returned rather than pushed, so the caller appends it
// in place.
std::unique_ptr<juce::AudioParameterFloat> makePercentParameter (const juce::String& id,
                                                                 const juce::String& name,
                                                                 float defaultValue)
{
    auto attributes = juce::AudioParameterFloatAttributes()
                          .withStringFromValueFunction ([] (float v, int) { return formatPercentText (v); })
                          .withValueFromStringFunction ([] (const juce::String& t) { return parsePercentText (t); });

    return std::make_unique<juce::AudioParameterFloat> (makeId (id), name, juce::NormalisableRange<float> (0.0f, 1.0f),
                                                        defaultValue, attributes);
}

// Parameters reach the layout in exactly the order they are pushed below, section by section, from
// the global controls to the limiter.
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    ParameterList params;
    // 200 is only a capacity hint; the vector grows past it if more parameters are added.
    params.reserve (200);

    addBool (params, parameterIdTable::globalBypass, "Bypass", false);
    // Choice defaults are indices: 1 selects POST here and 2X on the next line.
    addChoice (params, parameterIdTable::mode, "Mode", { "LIVE", "POST" }, 1);
    addChoice (params, parameterIdTable::oversampling, "Oversampling", { "OFF", "2X" }, 1);
    // Meter source, analyzer source and the hold switch are notAutomatable, so they are registered
    // without automation.
    addChoice (params, parameterIdTable::meterSource, "Meter Source", { "IN", "OUT" }, 1, notAutomatable);
    addChoice (params, parameterIdTable::analyzerSource, "Analyzer Source", { "IN", "OUT" }, 1, notAutomatable);
    addBool (params, parameterIdTable::analyzerHold, "Hold", false, notAutomatable);
    // Input and output gain run linearly from -24 to +24 dB with no step; the default is 0 dB.
    addFloat (params, parameterIdTable::inputGainDb, "Input Gain", juce::NormalisableRange<float> (-24.0f, 24.0f), 0.0f, "dB", formatGainDecibelText, parseNumberText);
    addFloat (params, parameterIdTable::outputGainDb, "Output Gain", juce::NormalisableRange<float> (-24.0f, 24.0f), 0.0f, "dB", formatGainDecibelText, parseNumberText);
    addBool (params, parameterIdTable::inputEnabled, "Input Enabled", true);
    addBool (params, parameterIdTable::inputMono, "Input Mono", false);
    addBool (params, parameterIdTable::inputPolarity, "Input Polarity", false);
    addBool (params, parameterIdTable::inputHpfEnable, "Input HPF", false);
    // Filter corners use the log mapping. The HPF defaults to 80 Hz within 20 to 200 Hz, and the
    // LPF starts at the 20 kHz top of its range.
    addFloat (params, parameterIdTable::inputHpfHz, "Input HPF Hz", makeLogRange (20.0f, 200.0f), 80.0f, "Hz", formatFrequencyText, parseFrequencyText);
    addBool (params, parameterIdTable::inputLpfEnable, "Input LPF", false);
    addFloat (params, parameterIdTable::inputLpfHz, "Input LPF Hz", makeLogRange (2000.0f, 20000.0f), 20000.0f, "Hz", formatFrequencyText, parseFrequencyText);
    addBool (params, parameterIdTable::cleanOn, "Clean", false);
    // Gate amount is stored as 0 to 1 with an empty label, and formatPercentText and
    // parsePercentText handle its text, as for most 0 to 1 amounts below.
    addFloat (params, parameterIdTable::cleanGateAmount, "Gate", juce::NormalisableRange<float> (0.0f, 1.0f), 0.0f, "", formatPercentText, parsePercentText);
    // Attack runs from 0.1 to 25 ms linearly with no skew, default 1.5 ms, and is displayed
    // through formatGateAttackText.
    addFloat (params, parameterIdTable::cleanGateAttackMs, "Attack", juce::NormalisableRange<float> (0.1f, 25.0f), 1.5f, "ms", formatGateAttackText, parseNumberText);
    addFloat (params, parameterIdTable::cleanGateReleaseMs, "Release", juce::NormalisableRange<float> (20.0f, 400.0f), 120.0f, "ms", formatMillisecondsText, parseNumberText);
    addBool (params, parameterIdTable::cleanGateAuto, "Gate Auto", true);
    addFloat (params, parameterIdTable::cleanDeroomAmount, "Deroom Amount", juce::NormalisableRange<float> (0.0f, 1.0f), 0.0f, "", formatPercentText, parsePercentText);
    addFloat (params, parameterIdTable::cleanDeroomTailMs, "Deroom Tail", juce::NormalisableRange<float> (0.0f, 500.0f), 120.0f, "ms", formatMillisecondsText, parseNumberText);
    addFloat (params, parameterIdTable::cleanDeroomPresence, "Deroom Presence", juce::NormalisableRange<float> (0.0f, 1.0f), 0.0f, "", formatPercentText, parsePercentText);
    addFloat (params, parameterIdTable::cleanDenoiseAmount, "Denoise Amount", juce::NormalisableRange<float> (0.0f, 1.0f), 0.0f, "", formatPercentText, parsePercentText);
    addFloat (params, parameterIdTable::cleanDenoiseSmoothMs, "Denoise Smooth", juce::NormalisableRange<float> (0.0f, 200.0f), 40.0f, "ms", formatMillisecondsText, parseNumberText);
    addFloat (params, parameterIdTable::cleanDenoisePresence, "Denoise Presence", juce::NormalisableRange<float> (0.0f, 1.0f), 0.0f, "", formatPercentText, parsePercentText);
    addFloat (params, parameterIdTable::cleanClickSensitivity, "Click Sensitivity", juce::NormalisableRange<float> (0.0f, 1.0f), 0.0f, "", formatPercentText, parsePercentText);
    addFloat (params, parameterIdTable::cleanClickWindowMs, "Click Window", juce::NormalisableRange<float> (0.0f, 200.0f), 20.0f, "ms", formatMillisecondsText, parseNumberText);
    addFloat (params, parameterIdTable::cleanDebreathAmount, "De-Breath Amount", juce::NormalisableRange<float> (0.0f, 1.0f), 0.0f, "", formatPercentText, parsePercentText);
    addFloat (params, parameterIdTable::cleanDebreathSensitivity, "De-Breath Natural", juce::NormalisableRange<float> (0.0f, 1.0f), 0.5f, "", formatPercentText, parsePercentText);
    addBool (params, parameterIdTable::cleanDebreathML, "De-Breath ML Mode", true);
    // View selector for the clean section; it is not automatable, and index 0 opens on GATE.
    addChoice (params, parameterIdTable::cleanModeView, "Clean Mode", { "GATE", "DEROOM", "DENOISE", "CLICK", "DEBREATH" }, 0, notAutomatable);
    // Marked metaParameter, as is the EQ cleanup delta switch further down; the de-esser delta
    // switch is a plain parameter.
    addBool (params, parameterIdTable::cleanAuditionDelta, "Clean Audition Delta", false, metaParameter);
    addBool (params, parameterIdTable::micPreOn, "Mic Pre", false);
    addBool (params, parameterIdTable::micPreAutoGain, "Mic Pre Auto Gain", true);
    addChoice (params, parameterIdTable::micPreType, "Type", { "TUBE", "TRANSFORMER", "SOLID STATE" }, 0);
    // Drive uses the power curve with exponent 1.6, so half travel sets about 0.33.
    addFloat (params, parameterIdTable::micPreDrive, "Drive", makePowerRange (1.6f), 0.0f, "", formatPercentText, parsePercentText);
    addChoice (params, parameterIdTable::micPreMode, "Focus", { "LOW", "FULL", "HIGH" }, 1);
    addFloat (params, parameterIdTable::micPreMix, "Mix", juce::NormalisableRange<float> (0.0f, 1.0f), 1.0f, "", formatPercentText, parsePercentText);
    addBool (params, parameterIdTable::eqOn, "EQ", false);
    addBool (params, parameterIdTable::eqAutoGain, "EQ Gain Aware", true);
    // EQ mode starts on Tone (index 0), and voice range on the next line starts on Vocal.
    addChoice (params, parameterIdTable::eqMode, "EQ Mode", { "Tone", "Cleanup", "Colour" }, 0);
    addChoice (params, parameterIdTable::voiceRange, "Voice Range", { "Vocal", "Low", "High", "Wide" }, 0);
    addFloat (params, parameterIdTable::cleanupTune, "Cleanup Tune", juce::NormalisableRange<float> (-1.0f, 1.0f), 0.0f, "", formatCleanupTuneText, parsePercentText);
    // The mud and box offsets pass null text functions, so their -10 to 10 values use the
    // parameter's default text conversion.
    addFloat (params, parameterIdTable::cleanupMudOffset, "Cleanup Mud Offset", juce::NormalisableRange<float> (-10.0f, 10.0f), 0.0f, "", nullptr, nullptr);
    addFloat (params, parameterIdTable::cleanupBoxOffset, "Cleanup Box Offset", juce::NormalisableRange<float> (-10.0f, 10.0f), 0.0f, "", nullptr, nullptr);
    // The range arguments are start, end, step interval and skew: Q moves in 0.01 steps, and a
    // skew below 1 gives more travel to the low end of 0.4 to 3.5.
    addFloat (params, parameterIdTable::cleanupQ, "Cleanup Q", juce::NormalisableRange<float> (0.4f, 3.5f, 0.01f, 0.75f), 1.0f, "", formatCleanupQText, parseNumberText);
    // The mud and box cut amounts use the same 1.6 power curve as drive, with their own cut text
    // functions.
    addFloat (params, parameterIdTable::mud, "Mud", makePowerRange (1.6f), 0.0f, "", formatCutText, parseCutText);
    addFloat (params, parameterIdTable::box, "Box", makePowerRange (1.6f), 0.0f, "", formatCutText, parseCutText);
    // The colour macros use gentler curves, 1.35 for warmth and honey and 1.45 for bite and silk,
    // and all four start at zero.
    addFloat (params, parameterIdTable::eqColourWarmth, "Colour Warmth", makePowerRange (1.35f), 0.0f, "", formatMacroPercentText, parsePercentText);
    addFloat (params, parameterIdTable::eqColourHoney, "Colour Honey", makePowerRange (1.35f), 0.0f, "", formatMacroPercentText, parsePercentText);
    addFloat (params, parameterIdTable::eqColourBite, "Colour Bite", makePowerRange (1.45f), 0.0f, "", formatMacroPercentText, parsePercentText);
    addFloat (params, parameterIdTable::eqColourSilk, "Colour Silk", makePowerRange (1.45f), 0.0f, "", formatMacroPercentText, parsePercentText);
    addChoice (params, parameterIdTable::eqColourCharacter, "Colour Character", { "Clean", "Dirty" }, 0);
    // Body, clarity and air gains are stored as -1 to 1; formatMacroDecibelText turns them into
    // text and parseMacroDecibelText reads them back.
    addFloat (params, parameterIdTable::body, "Body", juce::NormalisableRange<float> (-1.0f, 1.0f), 0.0f, "", formatMacroDecibelText, parseMacroDecibelText);
    addFloat (params, parameterIdTable::clarity, "Clarity", juce::NormalisableRange<float> (-1.0f, 1.0f), 0.0f, "", formatMacroDecibelText, parseMacroDecibelText);
    addFloat (params, parameterIdTable::air, "Air", juce::NormalisableRange<float> (-1.0f, 1.0f), 0.0f, "", formatMacroDecibelText, parseMacroDecibelText);
    // Each macro band has its own log frequency span, and the defaults of 105 Hz, 3 kHz and 10 kHz
    // lie inside them.
    addFloat (params, parameterIdTable::bodyHz, "Body Freq", makeLogRange (50.0f, 250.0f), 105.0f, "Hz", formatFrequencyText, parseFrequencyText);
    addFloat (params, parameterIdTable::clarityHz, "Clarity Freq", makeLogRange (1000.0f, 6000.0f), 3000.0f, "Hz", formatFrequencyText, parseFrequencyText);
    addFloat (params, parameterIdTable::airHz, "Air Freq", makeLogRange (6000.0f, 16000.0f), 10000.0f, "Hz", formatFrequencyText, parseFrequencyText);
    // Q uses a 0.8 skew from 0.3 to 3, with defaults of 1.0, 0.7 and 0.707.
    addFloat (params, parameterIdTable::bodyQ, "Body Q", juce::NormalisableRange<float> (0.3f, 3.0f, 0.01f, 0.8f), 1.0f, "", formatQText, parseNumberText);
    addFloat (params, parameterIdTable::clarityQ, "Clarity Q", juce::NormalisableRange<float> (0.3f, 3.0f, 0.01f, 0.8f), 0.7f, "", formatQText, parseNumberText);
    addFloat (params, parameterIdTable::airQ, "Air Q", juce::NormalisableRange<float> (0.3f, 3.0f, 0.01f, 0.8f), 0.707f, "", formatQText, parseNumberText);
    // All shape lists share one order (Bell, Low Shelf, High Shelf, Low Cut, High Cut), so index 2
    // on the air band means High Shelf.
    addChoice (params, parameterIdTable::bodyType, "Body Type", { "Bell", "Low Shelf", "High Shelf", "Low Cut", "High Cut" }, 0);
    addChoice (params, parameterIdTable::clarityType, "Clarity Type", { "Bell", "Low Shelf", "High Shelf", "Low Cut", "High Cut" }, 0);
    addChoice (params, parameterIdTable::airType, "Air Type", { "Bell", "Low Shelf", "High Shelf", "Low Cut", "High Cut" }, 2);
    addBool (params, parameterIdTable::eqCleanupDelta, "EQ Cleanup Delta", false, metaParameter);

    // Adds five parameters per band in a fixed order: on, frequency, gain, Q and type. Band 0 gets
    // IDs ending in _1 and names starting "PEQ 1".
    for (int band = 0; band < parameterIdTable::numBands; ++band)
    {
        const auto prefix = "PEQ " + juce::String (band + 1);
        addBool (params, peqOnId (band), prefix + " On", false);
        // Each band spans 20 Hz to 20 kHz on the log mapping and starts at 1 kHz.
        addFloat (params, peqFreqId (band), prefix + " Freq", makeLogRange (20.0f, 20000.0f), 1000.0f, "Hz", formatFrequencyText, parseFrequencyText);
        // Gain snaps to 0.1 dB from -18 to +18. Q snaps to 0.01 with a 0.4 skew, so most of its
        // travel covers low Q values.
        addFloat (params, peqGainId (band), prefix + " Gain", juce::NormalisableRange<float> (-18.0f, 18.0f, 0.1f), 0.0f, "dB", formatDecibelText, parseNumberText);
        addFloat (params, peqQId (band), prefix + " Q", juce::NormalisableRange<float> (0.1f, 10.0f, 0.01f, 0.4f), 1.0f, "", formatQText, parseNumberText);
        addChoice (params, peqTypeId (band), prefix + " Type", { "Bell", "Low Shelf", "High Shelf", "Low Cut", "High Cut" }, 0);
    }
    addBool (params, parameterIdTable::deesserOn, "De-Esser", false);
    addFloat (params, parameterIdTable::deesserAmount, "Amount", makePowerRange (1.6f), 0.25f, "", formatPercentText, parsePercentText);
    addFloat (params, parameterIdTable::deesserFreqHz, "Frequency", makeLogRange (2000.0f, 12000.0f), 6500.0f, "Hz", formatFrequencyText, parseFrequencyText);
    // Placement defaults to index 1, POST.
    addChoice (params, parameterIdTable::deesserPlacement, "PRE/POST", { "PRE", "POST" }, 1);
    addFloat (params, parameterIdTable::deesserWidth, "Width", juce::NormalisableRange<float> (0.0f, 1.0f), 0.62f, "", formatPercentText, parsePercentText);
    addFloat (params, parameterIdTable::deesserSens, "Sensitivity", juce::NormalisableRange<float> (0.0f, 1.0f), 0.5f, "", formatPercentText, parsePercentText);
    // Release is centre-skewed so that mid travel is 80 ms, while its default of 90 ms sits just
    // above that.
    addFloat (params, parameterIdTable::deesserReleaseMs, "Release", makeCentredRange (20.0f, 250.0f, 80.0f), 90.0f, "ms", formatMillisecondsText, parseNumberText);
    addBool (params, parameterIdTable::deesserDelta, "De-Esser Delta", false);
    addBool (params, parameterIdTable::deesserAdvOpen, "De-Esser ADV", false, notAutomatable);
    addBool (params, parameterIdTable::dynamicsOn, "Dynamics", false);
    addBool (params, parameterIdTable::dynAutoGain, "Dynamics Auto Gain", true);
    // Input push defaults to index 1, Studio.
    addChoice (params, parameterIdTable::dynStyle, "Input Push", { "Low", "Studio", "Hot" }, 1);
    addBool (params, parameterIdTable::dynAdvOpen, "Dynamics ADV", false, notAutomatable);
    addBool (params, parameterIdTable::dynPeakFirst, "Peak -> Level", true);
    addFloat (params, parameterIdTable::peak, "Peak Input", makePowerRange (1.6f), 0.0f, "", formatPercentText, parsePercentText);
    // Peak ratio moves in 0.1 steps from 4 to 20 with skew 0.55, which favours the low ratios. The
    // peak and level timing ranges below also use skews under 1 in the same way.
    addFloat (params, parameterIdTable::peakRatio, "Peak Ratio", juce::NormalisableRange<float> (4.0f, 20.0f, 0.1f, 0.55f), 8.0f, "", formatPeakRatioText, parsePeakRatioText);
    addFloat (params, parameterIdTable::peakAttackMs, "Peak Attack", juce::NormalisableRange<float> (0.02f, 0.8f, 0.01f, 0.45f), 0.08f, "", formatMillisecondsText, parseNumberText);
    addFloat (params, parameterIdTable::peakReleaseMs, "Peak Release", juce::NormalisableRange<float> (50.0f, 1100.0f, 1.0f, 0.45f), 120.0f, "", formatMillisecondsText, parseNumberText);
    addFloat (params, parameterIdTable::level, "Level Reduction", makePowerRange (1.6f), 0.0f, "", formatPercentText, parsePercentText);
    addFloat (params, parameterIdTable::levelRatio, "Level Ratio", juce::NormalisableRange<float> (2.0f, 5.0f, 0.1f, 0.65f), 3.5f, "", formatRatioText, parseNumberText);
    addFloat (params, parameterIdTable::levelAttackMs, "Level Attack", juce::NormalisableRange<float> (8.0f, 80.0f, 0.1f, 0.55f), 10.0f, "", formatMillisecondsText, parseNumberText);
    addFloat (params, parameterIdTable::levelReleaseMs, "Level Release", juce::NormalisableRange<float> (500.0f, 6000.0f, 1.0f, 0.55f), 1500.0f, "", formatMillisecondsText, parseNumberText);
    // Parallel mix defaults to 1.0, the top of the power range, which maps to normalised 1
    // exactly.
    addFloat (params, parameterIdTable::dynMix, "Parallel Mix", makePowerRange (1.6f), 1.0f, "", formatPercentText, parsePercentText);
    addBool (params, parameterIdTable::tapeOn, "Tape", false);
    addBool (params, parameterIdTable::tapeAutoGain, "Tape Auto Gain", true);
    // Tape speed defaults to index 2, 30 ips.
    addChoice (params, parameterIdTable::tapeMode, "Tape Speed", { "7.5 ips", "15 ips", "30 ips" }, 2);
    addBool (params, parameterIdTable::tapeAdvOpen, "Tape ADV", false, notAutomatable);
    addFloat (params, parameterIdTable::tapeSat, "Saturation", juce::NormalisableRange<float> (0.0f, 1.0f), 0.09f, "", formatPercentText, parsePercentText);
    // Tape push runs linearly from 0 to 18 dB, default 0.
    addFloat (params, parameterIdTable::tapePush, "Tape Push", juce::NormalisableRange<float> (0.0f, 18.0f), 0.0f, "dB", formatGainDecibelText, parseNumberText);
    addFloat (params, parameterIdTable::tapeTone, "Tape Tone", juce::NormalisableRange<float> (-1.0f, 1.0f), 0.0f, "", formatTapeToneText, parsePercentText);
    addFloat (params, parameterIdTable::tapeBias, "Tape Bias", juce::NormalisableRange<float> (-1.0f, 1.0f), 0.0f, "", formatTapeBiasText, parseTapeBiasText);
    // Head bump goes up to 2.0 rather than 1.0, defaults to 0.45, and is displayed through
    // formatHeadBumpText.
    addFloat (params, parameterIdTable::tapeBump, "Tape Head Bump", juce::NormalisableRange<float> (0.0f, 2.0f), 0.45f, "", formatHeadBumpText, parsePercentText);
    addFloat (params, parameterIdTable::tapeVibe, "Flutter", juce::NormalisableRange<float> (0.0f, 1.0f), 0.0f, "", formatPercentText, parsePercentText);
    addFloat (params, parameterIdTable::tapeWow, "Wow", juce::NormalisableRange<float> (0.0f, 1.0f), 0.0f, "", formatPercentText, parsePercentText);
    addBool (params, parameterIdTable::tuningOn, "Tuning", false);
    addChoice (params, parameterIdTable::tuningMode, "Tuning Mode", { "Auto", "Scale Only", "Chromatic" }, 0);
    // There are thirteen key choices: indices 0 to 11 are the pitch classes from C, and the
    // default 12 is Auto.
    addChoice (params, parameterIdTable::tuningKey, "Tuning Key", { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B", "Auto" }, 12);
    addChoice (params, parameterIdTable::tuningScale, "Tuning Scale", { "Major", "Minor", "Harm Minor", "Mel Minor", "Dorian", "Phrygian", "Lydian", "Mixolydian", "Maj Penta", "Min Penta", "Chromatic" }, 0);
    addFloat (params, parameterIdTable::tuningAmount, "Tuning Amount", juce::NormalisableRange<float> (0.0f, 1.0f), 0.6f, "", formatPercentText, parsePercentText);
    addFloat (params, parameterIdTable::tuningAttack, "Tuning Attack", juce::NormalisableRange<float> (0.0f, 1.0f), 0.25f, "", formatPercentText, parsePercentText);
    addFloat (params, parameterIdTable::tuningSmoothing, "Tuning Smoothing", juce::NormalisableRange<float> (0.0f, 1.0f), 0.55f, "", formatPercentText, parsePercentText);
    addFloat (params, parameterIdTable::tuningHumanize, "Tuning Humanize", juce::NormalisableRange<float> (0.0f, 1.0f), 0.35f, "", formatPercentText, parsePercentText);
    addFloat (params, parameterIdTable::tuningFormant, "Tuning Formant", juce::NormalisableRange<float> (0.0f, 1.0f), 0.5f, "", formatPercentText, parsePercentText);
    // Tuning range snaps to half-semitone steps between 1 and 24.
    addFloat (params, parameterIdTable::tuningRange, "Tuning Range", juce::NormalisableRange<float> (1.0f, 24.0f, 0.5f), 12.0f, "st", formatSemitoneRangeText, parseNumberText);
    addFloat (params, parameterIdTable::tuningAutoRelease, "Tuning Release", juce::NormalisableRange<float> (0.0f, 1.0f), 0.5f, "", formatPercentText, parsePercentText);
    // Style defaults to index 3, Manual, and is not automatable.
    addChoice (params, parameterIdTable::tuningStyle, "Tuning Style", { "Natural", "Modern", "Hard Tune", "Manual" }, 3, notAutomatable);
    addBool (params, parameterIdTable::effectOn, "Effects", false);
    addChoice (params, parameterIdTable::effectType, "Effect View", { "Harmony", "Character", "Delay", "Reverb" }, 0, notAutomatable);
    addBool (params, parameterIdTable::effectHarmonyOn, "Harmony", false);
    // Voice 1 defaults to index 4, 3rd Up; voices 2 and 3 start on Off.
    addChoice (params, parameterIdTable::effectHarmonyVoice1, "Harmony Voice 1", { "Off", "Oct Down", "5th Down", "3rd Down", "3rd Up", "5th Up", "Oct Up", "Double" }, 4);
    addChoice (params, parameterIdTable::effectHarmonyVoice2, "Harmony Voice 2", { "Off", "Oct Down", "5th Down", "3rd Down", "3rd Up", "5th Up", "Oct Up", "Double" }, 0);
    addChoice (params, parameterIdTable::effectHarmonyVoice3, "Harmony Voice 3", { "Off", "Oct Down", "5th Down", "3rd Down", "3rd Up", "5th Up", "Oct Up", "Double" }, 0);
    // Percent parameters are built whole by makePercentParameter and pushed directly rather than
    // through addFloat.
    params.push_back (makePercentParameter (parameterIdTable::effectHarmonyLevel1, "Harmony Level 1", 0.8f));
    params.push_back (makePercentParameter (parameterIdTable::effectHarmonyLevel2, "Harmony Level 2", 0.6f));
    params.push_back (makePercentParameter (parameterIdTable::effectHarmonyLevel3, "Harmony Level 3", 0.5f));
    addBool (params, parameterIdTable::effectHarmonyScaleAware, "Harmony Scale Aware", true);
    params.push_back (makePercentParameter (parameterIdTable::effectHarmonyMix, "Harmony Mix", 0.5f));
    params.push_back (makePercentParameter (parameterIdTable::effectHarmonyWidth, "Harmony Width", 0.6f));
    addBool (params, parameterIdTable::effectCharacterOn, "Character", false);
    addFloat (params, parameterIdTable::effectCharacterShift, "Character Formant", juce::NormalisableRange<float> (-1.0f, 1.0f), 0.0f, "", formatSignedAmountText, parsePercentText);
    // Character pitch snaps to whole semitones between -12 and +12.
    addFloat (params, parameterIdTable::effectCharacterPitch, "Character Pitch", juce::NormalisableRange<float> (-12.0f, 12.0f, 1.0f), 0.0f, "st", formatSemitoneText, parseNumberText);
    params.push_back (makePercentParameter (parameterIdTable::effectCharacterSub, "Character Sub", 0.0f));
    params.push_back (makePercentParameter (parameterIdTable::effectCharacterDrive, "Character Drive", 0.0f));
    addFloat (params, parameterIdTable::effectCharacterMonster, "Character Body", juce::NormalisableRange<float> (-1.0f, 1.0f), 0.0f, "", formatSignedPercentText, parsePercentText);
    params.push_back (makePercentParameter (parameterIdTable::effectCharacterMix, "Character Mix", 1.0f));
    addBool (params, parameterIdTable::effectDelayOn, "Delay", false);
    addChoice (params, parameterIdTable::effectDelayMode, "Delay Mode", { "Digital", "Analog", "Tape", "Slapback" }, 0);
    addBool (params, parameterIdTable::effectDelaySync, "Delay Sync", false);
    // Delay time snaps to 1 ms with skew 0.5. Half travel therefore gives 10 + 990 × 0.25, about
    // 257.5 ms, rather than the linear midpoint of 505 ms.
    addFloat (params, parameterIdTable::effectDelayTimeMs, "Delay Time", juce::NormalisableRange<float> (10.0f, 1000.0f, 1.0f, 0.5f), 300.0f, "ms", formatMillisecondsText, parseNumberText);
    // Division defaults to index 2, 1/8.
    addChoice (params, parameterIdTable::effectDelayDivision, "Delay Division", { "1/4", "1/4.", "1/8", "1/8.", "1/8T", "1/16" }, 2);
    // Feedback tops out at 0.95 rather than 1.
    addFloat (params, parameterIdTable::effectDelayFeedback, "Delay Feedback", juce::NormalisableRange<float> (0.0f, 0.95f), 0.35f, "", formatPercentText, parsePercentText);
    params.push_back (makePercentParameter (parameterIdTable::effectDelayTone, "Delay Tone", 0.5f));
    params.push_back (makePercentParameter (parameterIdTable::effectDelaySat, "Delay Saturation", 0.0f));
    params.push_back (makePercentParameter (parameterIdTable::effectDelayDuck, "Delay Duck", 0.0f));
    params.push_back (makePercentParameter (parameterIdTable::effectDelayWidth, "Delay Width", 0.0f));
    params.push_back (makePercentParameter (parameterIdTable::effectDelayMix, "Delay Mix", 0.3f));
    addBool (params, parameterIdTable::effectReverbOn, "Reverb", false);
    addChoice (params, parameterIdTable::effectReverbMode, "Reverb Mode", { "Room", "Hall", "Plate", "Chamber" }, 1);
    params.push_back (makePercentParameter (parameterIdTable::effectReverbSize, "Reverb Size", 0.5f));
    // Predelay snaps to whole milliseconds from 0 to 150.
    addFloat (params, parameterIdTable::effectReverbPredelay, "Reverb Predelay", juce::NormalisableRange<float> (0.0f, 150.0f, 1.0f), 20.0f, "ms", formatMillisecondsText, parseNumberText);
    params.push_back (makePercentParameter (parameterIdTable::effectReverbTone, "Reverb Tone", 0.5f));
    params.push_back (makePercentParameter (parameterIdTable::effectReverbSat, "Reverb Saturation", 0.0f));
    params.push_back (makePercentParameter (parameterIdTable::effectReverbDuck, "Reverb Duck", 0.0f));
    params.push_back (makePercentParameter (parameterIdTable::effectReverbWidth, "Reverb Width", 1.0f));
    params.push_back (makePercentParameter (parameterIdTable::effectReverbMix, "Reverb Mix", 0.25f));
    addBool (params, parameterIdTable::outputOn, "Output", true);
    // The auto-level switch is not automatable.
    addBool (params, parameterIdTable::outputAutoLevel, "Auto Level", false, notAutomatable);
    // Push runs from -9 to +9 dB in 0.1 dB steps.
    addFloat (params, parameterIdTable::outputLoudness, "Push", juce::NormalisableRange<float> (-9.0f, 9.0f, 0.1f), 0.0f, "dB", formatGainDecibelText, parseNumberText);
    addBool (params, parameterIdTable::limiterOn, "Limiter", true);
    addFloat (params, parameterIdTable::limiterCeilingDb, "Ceiling", juce::NormalisableRange<float> (-12.0f, 0.0f, 0.1f), -1.0f, "dB", formatGainDecibelText, parseNumberText);
    // Release is centre-skewed so that mid travel is 100 ms, which is also its default.
    addFloat (params, parameterIdTable::limiterReleaseMs, "Release", makeCentredRange (20.0f, 500.0f, 100.0f), 100.0f, "ms", formatMillisecondsText, parseNumberText);
    addFloat (params, parameterIdTable::limiterLookaheadMs, "Lookahead", juce::NormalisableRange<float> (0.0f, 5.0f, 0.1f), 2.0f, "ms", formatLookaheadText, parseNumberText);
    addBool (params, parameterIdTable::limiterAdvOpen, "Limiter ADV", false, notAutomatable);

    // Moving the unique pointers hands ownership of every parameter to the returned layout and
    // leaves params holding nulls.
    return { std::make_move_iterator (params.begin()), std::make_move_iterator (params.end()) };
}
