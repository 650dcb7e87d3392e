/*
 * Keeps one raw pointer per processing parameter to the atomic float that the parameter tree holds
 * for it, plus eight-slot arrays for the parametric EQ bands, all starting null.
 * bindParameterPointers fills the table from the tree. After that, the audio code reads values
 * through readValue, readBool and readInt, which load with relaxed ordering. The helpers
 * dereference without a null check, so each pointer must be bound to an ID present in the tree
 * before it is read. The table owns nothing, so its pointers are only usable while the tree that
 * holds the atomics exists.
 */
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>

// Pointers to the atomic plain values of the processing parameters, bound once
// after the parameter tree exists. The audio thread reads parameters only
// through this table, never by ID.
struct ParameterPointers
{
    using Value = std::atomic<float>*;

    // Each Value is a non-owning pointer. The nullptr initialisers make an unbound field read as
    // null instead of holding an indeterminate address.
    Value air = nullptr, airHz = nullptr, airQ = nullptr, airType = nullptr;
    Value body = nullptr, bodyHz = nullptr, bodyQ = nullptr, bodyType = nullptr;
    Value box = nullptr;
    Value clarity = nullptr, clarityHz = nullptr, clarityQ = nullptr, clarityType = nullptr;
    Value cleanAuditionDelta = nullptr, cleanClickSensitivity = nullptr, cleanClickWindowMs = nullptr;
    Value cleanDebreathAmount = nullptr, cleanDebreathML = nullptr, cleanDebreathSensitivity = nullptr;
    Value cleanDenoiseAmount = nullptr, cleanDenoisePresence = nullptr, cleanDenoiseSmoothMs = nullptr;
    Value cleanDeroomAmount = nullptr, cleanDeroomPresence = nullptr, cleanDeroomTailMs = nullptr;
    Value cleanGateAmount = nullptr, cleanGateAttackMs = nullptr, cleanGateAuto = nullptr, cleanGateReleaseMs = nullptr;
    Value cleanOn = nullptr, cleanupQ = nullptr, cleanupTune = nullptr, cleanupMudOffset = nullptr, cleanupBoxOffset = nullptr;
    Value deesserAmount = nullptr, deesserDelta = nullptr, deesserFreqHz = nullptr, deesserOn = nullptr;
    Value deesserPlacement = nullptr, deesserReleaseMs = nullptr, deesserSens = nullptr, deesserWidth = nullptr;
    Value dynMix = nullptr, dynPeakFirst = nullptr, dynStyle = nullptr, dynamicsOn = nullptr, dynAutoGain = nullptr;
    Value effectCharacterDrive = nullptr, effectCharacterMix = nullptr, effectCharacterMonster = nullptr;
    Value effectCharacterOn = nullptr, effectCharacterPitch = nullptr, effectCharacterShift = nullptr, effectCharacterSub = nullptr;
    Value effectDelayDivision = nullptr, effectDelayDuck = nullptr, effectDelayFeedback = nullptr, effectDelayMix = nullptr;
    Value effectDelayMode = nullptr, effectDelayOn = nullptr, effectDelaySat = nullptr, effectDelaySync = nullptr;
    Value effectDelayTimeMs = nullptr, effectDelayTone = nullptr, effectDelayWidth = nullptr;
    Value effectHarmonyLevel1 = nullptr, effectHarmonyLevel2 = nullptr, effectHarmonyLevel3 = nullptr;
    Value effectHarmonyMix = nullptr, effectHarmonyOn = nullptr, effectHarmonyScaleAware = nullptr;
    Value effectHarmonyVoice1 = nullptr, effectHarmonyVoice2 = nullptr, effectHarmonyVoice3 = nullptr, effectHarmonyWidth = nullptr;
    Value effectOn = nullptr;
    Value effectReverbDuck = nullptr, effectReverbMix = nullptr, effectReverbMode = nullptr, effectReverbOn = nullptr;
    Value effectReverbPredelay = nullptr, effectReverbSat = nullptr, effectReverbSize = nullptr, effectReverbTone = nullptr;
    Value effectReverbWidth = nullptr;
    Value eqCleanupDelta = nullptr, eqColourBite = nullptr, eqColourCharacter = nullptr, eqColourHoney = nullptr;
    Value eqColourSilk = nullptr, eqColourWarmth = nullptr, eqMode = nullptr, eqOn = nullptr, eqAutoGain = nullptr;
    Value globalBypass = nullptr;
    Value inputEnabled = nullptr, inputGainDb = nullptr, inputHpfEnable = nullptr, inputHpfHz = nullptr;
    Value inputLpfEnable = nullptr, inputLpfHz = nullptr, inputMono = nullptr, inputPolarity = nullptr;
    Value level = nullptr, levelAttackMs = nullptr, levelRatio = nullptr, levelReleaseMs = nullptr;
    Value limiterCeilingDb = nullptr, limiterLookaheadMs = nullptr, limiterOn = nullptr, limiterReleaseMs = nullptr;
    Value meterSource = nullptr;
    Value micPreAutoGain = nullptr, micPreDrive = nullptr, micPreMix = nullptr, micPreMode = nullptr, micPreOn = nullptr, micPreType = nullptr;
    Value mode = nullptr, mud = nullptr;
    Value outputGainDb = nullptr, outputLoudness = nullptr, outputOn = nullptr, oversampling = nullptr;
    Value peak = nullptr, peakAttackMs = nullptr, peakRatio = nullptr, peakReleaseMs = nullptr;
    Value tapeAutoGain = nullptr, tapeMode = nullptr, tapeOn = nullptr, tapeSat = nullptr, tapePush = nullptr;
    Value tapeTone = nullptr, tapeBias = nullptr, tapeBump = nullptr, tapeVibe = nullptr, tapeWow = nullptr;
    Value tuningAmount = nullptr, tuningAttack = nullptr, tuningAutoRelease = nullptr, tuningFormant = nullptr;
    Value tuningHumanize = nullptr, tuningKey = nullptr, tuningMode = nullptr, tuningOn = nullptr;
    Value tuningRange = nullptr, tuningScale = nullptr, tuningSmoothing = nullptr;
    Value voiceRange = nullptr;

    // Five arrays of eight, with one slot per parametric EQ band at indices 0 to 7. The {}
    // initialiser value-initialises every slot to null, the same as the scalar fields.
    std::array<Value, 8> peqFreq {}, peqGain {}, peqOn {}, peqQ {}, peqType {};
};

// Fills every pointer from the tree; an ID missing from the tree stays null.
void bindParameterPointers (ParameterPointers& pointers, juce::AudioProcessorValueTreeState& tree);

// Reading helpers with the audio thread's conventions.
inline float readValue (const std::atomic<float>* p) noexcept { return p->load (std::memory_order_relaxed); }
// Treats 0.5 and above as on. A switch stored as 0 or 1 reads false or true, and a value such as
// 0.49 still reads false.
inline bool readBool (const std::atomic<float>* p) noexcept { return readValue (p) >= 0.5f; }
// The cast truncates toward zero, so a stored 2.0 reads 2 and 2.7 also reads 2. A choice index
// reads exactly only while the tree stores it as a whole number.
inline int readInt (const std::atomic<float>* p) noexcept { return (int) readValue (p); }
