#include "effects/TuningModule.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <vector>

namespace tuningtargetholdtest
{
// The tuner's choice of note as a singer meets it: a voice-like tone (eight
// harmonics) sings a C major melody with every note off its scale note,
// sometimes reached by a short glide, and the module corrects it in C major
// at amount 100 % with the other controls at their defaults. What the module
// asks the shifter for (sung pitch + correction) must land on each note.

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 256;
constexpr double twoPi = 6.283185307179586;

// C4 D4 E4 F4 E4 F4 G4 A4 B4 C5 B4 A4: whole tones, the semitone steps E-F,
// F-E and B-C, and a fourth.
const std::vector<int> melody { 60, 62, 64, 65, 64, 65, 67, 69, 71, 72, 71, 69 };

struct Singing
{
    double noteSeconds = 1.0;
    double glideSeconds = 0.0;
    bool towardPrevious = true; // detuned toward the note before, else alternating sharp and flat
    double detuneCents = 35.0;
};

double sungOffset (const Singing& singing, size_t note)
{
    const auto cents = singing.detuneCents / 100.0;
    if (! singing.towardPrevious)
        return note % 2 == 0 ? cents : -cents;
    if (note == 0)
        return -cents;
    return melody[note] > melody[note - 1] ? -cents : cents;
}

// The sung pitch (MIDI number) at time t.
double sungPitch (const Singing& singing, double t)
{
    const auto note = std::min (melody.size() - 1, (size_t) (t / singing.noteSeconds));
    const auto pitch = melody[note] + sungOffset (singing, note);
    const auto intoNote = t - (double) note * singing.noteSeconds;
    if (note == 0 || intoNote >= singing.glideSeconds)
        return pitch;
    const auto from = melody[note - 1] + sungOffset (singing, note - 1);
    return from + (pitch - from) * intoNote / singing.glideSeconds;
}

TuningModule makeTuner (int targetMode, float smoothing)
{
    TuningModule module;
    module.prepare ({ rate, blockSize, 2 });
    module.enabled = true;
    module.liveMode = true;
    module.autoKey = false;
    module.manualKey = 0;
    module.manualScale = 0;
    module.targetMode = targetMode;
    module.amount = 1.0f;
    module.attack = 0.25f;
    module.smoothing = smoothing;
    module.humanize = 0.35f;
    module.rangeSemitones = 12.0f;
    module.autoRelease = 0.5f;
    return module;
}

// Sings `pitchAt` for `seconds` into the module's analysis and target choice,
// calling `afterBlock` (time at the block's middle, sung pitch there) after each block.
template <typename PitchAt, typename AfterBlock>
void sing (TuningModule& module, double seconds, PitchAt&& pitchAt, AfterBlock&& afterBlock)
{
    juce::AudioBuffer<float> block (2, blockSize);
    double phase = 0.0;
    const auto blocks = (int) (seconds * rate / blockSize);
    for (int b = 0; b < blocks; ++b)
    {
        for (int i = 0; i < blockSize; ++i)
        {
            const auto t = (b * blockSize + i) / rate;
            phase += twoPi * 440.0 * std::pow (2.0, (pitchAt (t) - 69.0) / 12.0) / rate;
            double v = 0.0;
            for (int h = 1; h <= 8; ++h)
                v += std::sin (h * phase) / h;
            block.setSample (0, i, (float) (0.15 * v));
            block.setSample (1, i, (float) (0.15 * v));
        }
        module.capture (block);
        module.updateCorrection (blockSize);
        const auto middle = (b * blockSize + blockSize / 2) / rate;
        afterBlock (middle, pitchAt (middle));
    }
}

// The worst distance (cents) from its scale note of what each note asks the
// shifter for, over the last third of the note.
std::vector<double> worstCentsPerNote (int targetMode, float smoothing, const Singing& singing)
{
    auto module = makeTuner (targetMode, smoothing);
    std::vector<double> worst (melody.size(), 0.0);
    sing (module, singing.noteSeconds * (double) melody.size(), [&] (double t) { return sungPitch (singing, t); },
          [&] (double t, double sung)
          {
              const auto note = (size_t) (t / singing.noteSeconds);
              if (note >= melody.size() || t - (double) note * singing.noteSeconds < singing.noteSeconds * 2.0 / 3.0)
                  return;
              const auto landed = sung + module.correction;
              worst[note] = std::max (worst[note], std::abs (landed - melody[note]) * 100.0);
          });
    return worst;
}

const char* modeName (int mode) { return mode == 0 ? "Auto" : (mode == 1 ? "Scale Only" : "Chromatic"); }
} // namespace

TEST (TuningTargetHold, detunedMelodiesLandOnEveryNoteInEachModeAndSmoothing)
{
    for (int mode : { 0, 1, 2 })
        for (float smoothing : { 0.55f, 0.0f })
            for (double noteSeconds : { 1.0, 0.5 })
                for (double glideSeconds : { 0.0, 0.06 })
                    for (bool towardPrevious : { true, false })
                    {
                        const Singing singing { noteSeconds, glideSeconds, towardPrevious };
                        const auto worst = worstCentsPerNote (mode, smoothing, singing);

                        juce::String line;
                        line << modeName (mode) << ", smoothing " << smoothing << ", " << noteSeconds << " s notes, glide "
                             << glideSeconds << " s, " << (towardPrevious ? "toward previous" : "alternating") << ":";
                        for (auto cents : worst)
                            line << " " << juce::roundToInt (cents);
                        std::cout << "[ cents ] " << line << std::endl;

                        for (size_t note = 0; note < worst.size(); ++note)
                            EXPECT_LT (worst[note], 20.0) << line << " (note " << note << ")";
                    }
}

TEST (TuningTargetHold, vibratoAroundAHeldNoteKeepsOneTarget)
{
    for (int mode : { 0, 1, 2 })
        for (double vibratoHz : { 5.0, 6.0 })
        {
            auto module = makeTuner (mode, 0.55f);
            std::vector<float> targets;
            sing (module, 2.0, [vibratoHz] (double t) { return 64.0 + 0.4 * std::sin (twoPi * vibratoHz * t); },
                  [&] (double t, double) { if (t > 0.3) targets.push_back (module.targetReadout); });

            for (auto target : targets)
                ASSERT_EQ (target, 64.0f) << modeName (mode) << ", vibrato at " << vibratoHz << " Hz";
        }
}

TEST (TuningTargetHold, autoKeepsAChromaticNoteThatIsReallyHeld)
{
    // D4, then C#4 held on pitch: C major has no C#, but "Auto" keeps a held
    // semitone; "Scale Only" moves it to a scale note.
    for (int mode : { 0, 1 })
    {
        auto module = makeTuner (mode, 0.55f);
        float lastTarget = -1.0f;
        sing (module, 2.0, [] (double t) { return t < 0.7 ? 62.0 : 61.02; }, [&] (double, double) { lastTarget = module.targetReadout; });

        if (mode == 0)
            EXPECT_EQ (lastTarget, 61.0f) << "Auto";
        else
            EXPECT_TRUE (lastTarget == 60.0f || lastTarget == 62.0f) << "Scale Only gave " << lastTarget;
    }
}
} // namespace tuningtargetholdtest
