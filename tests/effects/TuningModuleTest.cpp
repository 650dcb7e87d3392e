/*
 * Tests TuningModule by driving it the way a host would, through prepare and process on stereo
 * blocks of a synthetic harmonic tone. The tests then read the module's public state: pitch,
 * confidence, correction, target, strengths, key readouts and buffer sizes. ToneRig keeps one
 * module and a running phase, so consecutive run calls form one continuous tone. It reports how
 * far the output strayed from the input and the largest sample-to-sample step. PostRender records
 * whole input and output streams, so the POST path's delay and pitch can be measured. Some tests
 * call single stages directly (chooseCandidate, holdTarget) after setting the fields those stages
 * read.
 */
#include "effects/TuningModule.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <utility>
#include <vector>

namespace tuningmoduletest
{
namespace
{
constexpr double twoPi = 6.283185307179586;

// A stereo harmonic tone rendered block by block through the module.
struct ToneRig
{
    // The rig owns its module, so each test that builds a ToneRig starts from a freshly prepared
    // module with the settings fixed in the constructor.
    TuningModule module;
    double rate = 48000.0;
    // Kept across run calls so changing hz between calls continues the waveform without a phase
    // jump.
    double phase = 0.0;

    explicit ToneRig (bool on, bool live = true, double sampleRate = 48000.0) : rate (sampleRate)
    {
        // Prepare comes before the field writes, so these settings are not subject to whatever
        // prepare resets.
        module.prepare ({ rate, 256, 2 });
        module.enabled = on;
        module.liveMode = live;
        // Key detection is off and the key is fixed at key 0, scale 0, so the tests that do not
        // set a key get predictable targets; learnsTheKey turns autoKey back on.
        module.autoKey = false;
        module.manualKey = 0;
        module.manualScale = 0;
        module.targetMode = 1;
        module.amount = 1.0f;
        // Smoothing, attack and humanize at zero make the correction jump straight to its target,
        // which the near-exact correction checks rely on.
        module.smoothing = module.attack = module.humanize = 0.0f;
    }

    // Steps are tracked on channel 0 only and persist across run calls; a test zeroes them before
    // the stretch it wants to measure.
    float largestOutputStep = 0.0f, largestInputStep = 0.0f;
    float lastOutput = 0.0f, lastInput = 0.0f;

    // Returns the largest change any sample saw.
    float run (double hz, int blocks, int blockSize = 256)
    {
        float largestChange = 0.0f;
        juce::AudioBuffer<float> block (2, blockSize);
        for (int b = 0; b < blocks; ++b)
        {
            for (int i = 0; i < blockSize; ++i)
            {
                // With hz 0 the phase stops advancing, so the rig feeds a constant sample value
                // with no period for the length of the call.
                phase += twoPi * hz / rate;
                const auto v = 0.2f * (float) (std::sin (phase) + 0.5 * std::sin (2 * phase) + 0.3 * std::sin (3 * phase));
                block.setSample (0, i, v);
                block.setSample (1, i, 0.8f * v);
            }
            juce::AudioBuffer<float> input;
            // The unprocessed copy is needed because process works in place; comparing against it
            // gives the per-sample change the function returns.
            input.makeCopyOf (block);
            module.process (block);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < blockSize; ++i)
                    largestChange = std::max (largestChange, std::abs (block.getSample (ch, i) - input.getSample (ch, i)));
            for (int i = 0; i < blockSize; ++i)
            {
                // lastOutput and lastInput carry over from the previous block, so a jump at a
                // block boundary is counted too.
                largestOutputStep = std::max (largestOutputStep, std::abs (block.getSample (0, i) - lastOutput));
                largestInputStep = std::max (largestInputStep, std::abs (input.getSample (0, i) - lastInput));
                lastOutput = block.getSample (0, i);
                lastInput = input.getSample (0, i);
            }
        }
        return largestChange;
    }
};

// Converts Hz to a fractional MIDI note with A4 = 440 Hz = 69; for example midi(452) =
// 12·log2(452/440) + 69 ≈ 69.466.
float midi (double hz) { return (float) (12.0 * std::log2 (hz / 440.0) + 69.0); }
} // namespace

TEST (TuningModule, prepareSizesEverythingAndResetsReadouts)
{
    TuningModule module;
    module.pitchHz = 300.0f;
    module.detectedKey = 4;
    // A sample rate of 0 is passed on purpose; the module is expected to fall back to 44100 Hz.
    module.prepare ({ 0.0, 128, 2 });
    EXPECT_EQ (module.sampleRate, 44100.0);
    EXPECT_EQ (module.frameSize, 2029);
    EXPECT_EQ (module.analysisRing.size(), 2029u);
    EXPECT_EQ (module.differenceBuffer.size(), 1016u);
    EXPECT_EQ (module.liveShifters[0].ring.size(), 6174u);
    // The live shifter window is 12 ms of samples at the fallback rate, 529.2.
    EXPECT_FLOAT_EQ (module.liveShifters[1].window, 44100.0f * 0.012f);
    EXPECT_EQ (module.pitchHz, 0.0f);
    EXPECT_EQ (module.targetReadout, -1.0f);
    // prepare clears the pitch and target readouts (target -1 means none) but leaves the key it
    // has learned.
    EXPECT_EQ (module.detectedKey, 4) << "the detected key survives a reset";
}

TEST (TuningModule, candidateFollowsKeyScaleAndMode)
{
    struct Case
    {
        const char* name;
        bool autoKey;
        bool established;
        int mode, key, scale;
        float notePitch, expected;
    };
    // Mode 0 is auto, 1 is scale only and 2 is chromatic, as the case names show. Scale 0 with key
    // 0 gives the C major degrees the cases land on: 61.05 lies 1.05 from 60 and 0.95 from 62, so
    // scale only picks 62. Scale 9 is the minor pentatonic, so with key 0, 61.5 sits 1.5 from both
    // 60 and 63 and the tie goes to 60.
    const Case cases[] {
        { "no key yet: nearest", true, false, 1, 0, 0, 60.8f, 61.0f },
        { "detected key in force", true, true, 1, 0, 0, 60.8f, 60.0f },
        { "scale only moves to the scale", false, false, 1, 0, 0, 61.05f, 62.0f },
        { "auto keeps a held semitone", false, false, 0, 0, 0, 61.05f, 61.0f },
        { "auto moves a loose semitone", false, false, 0, 0, 0, 60.8f, 60.0f },
        { "chromatic mode", false, false, 2, 0, 0, 61.4f, 61.0f },
        { "chromatic scale", false, false, 1, 0, 10, 66.3f, 66.0f },
        { "A minor pentatonic", false, false, 1, 9, 9, 70.9f, 72.0f },
        { "ties keep the first degree", false, false, 1, 0, 9, 61.5f, 60.0f },
        { "next octave", false, false, 1, 0, 0, 71.8f, 72.0f },
    };

    for (const auto& c : cases)
    {
        TuningModule module;
        module.autoKey = c.autoKey;
        module.targetMode = c.mode;
        module.manualKey = c.key;
        module.manualScale = c.scale;
        module.detectedKey = 0;
        module.detectedScale = 0;
        // These three fields together make the detected key count as established; without them the
        // auto key case falls back to the nearest semitone.
        if (c.established)
        {
            module.keyValid = true;
            module.histogramWeight = 300.0f;
            module.keyStableCount = 5;
        }
        module.notePitch = c.notePitch;
        EXPECT_FLOAT_EQ (module.chooseCandidate(), c.expected) << c.name;
    }
}

TEST (TuningModule, targetHoldSwitchesOnFarOrSettledNearerCandidates)
{
    // Three calls of 10 ms each make up the 25 ms a nearer candidate must be held still before it
    // is taken.
    constexpr float call = 0.01f; // seconds each call stands for
    TuningModule module;
    module.smoothing = 0.5f;
    module.holdTarget (60.0f, 60.2f, call);
    ASSERT_EQ (module.heldTarget, 60.0f);

    // 1.6 semitones from the held target: at once.
    module.holdTarget (62.0f, 61.6f, call);
    EXPECT_EQ (module.heldTarget, 62.0f);

    // Sung 0.3 below the next note, nearer to it than to the held one: taken
    // once proposed for 25 ms with the pitch still.
    module.stillPitch = 62.7f;
    for (int n = 1; n <= 3; ++n)
    {
        module.holdTarget (63.0f, 62.7f, call);
        // The candidate is proposed on calls 1 and 2 without being taken and is adopted on call 3,
        // the first at or past 25 ms.
        EXPECT_EQ (module.heldTarget, n <= 2 ? 62.0f : 63.0f) << "call " << n;
    }

    // A candidate the pitch is not nearer to is never taken.
    for (int n = 0; n < 10; ++n)
        module.holdTarget (64.0f, 63.4f, call);
    EXPECT_EQ (module.heldTarget, 63.0f);

    // Nor a nearer one the pitch is moving through.
    module.stillPitch = 63.2f;
    for (int n = 0; n < 10; ++n)
        module.holdTarget (64.0f, 63.6f, call);
    EXPECT_EQ (module.heldTarget, 63.0f);

    // Without smoothing every candidate is taken at once.
    module.smoothing = 0.0f;
    module.holdTarget (64.0f, 63.4f, call);
    EXPECT_EQ (module.heldTarget, 64.0f);
}

TEST (TuningModule, correctsTowardTheTargetWithinRangeAndHumanize)
{
    struct Case
    {
        const char* name;
        double hz;
        int scale;
        float humanize, range, target, expected;
    };
    // A tone 0.3 semitone above A4, about 447.7 Hz; humanize 1.0 absorbs this offset while
    // humanize 0.5 lets the full -0.3 through.
    const auto sharp03 = 440.0 * std::pow (2.0, 0.3 / 12.0);
    // Note 65.4 under scale 8 is pulled to 64; the needed -1.4 is clipped to -1.0 when the range
    // is 1 semitone and passes whole when the range is 2.
    const auto between = 440.0 * std::pow (2.0, (65.4 - 69.0) / 12.0);
    const Case cases[] {
        { "452 Hz to A4", 452.0, 0, 0.0f, 12.0f, 69.0f, 69.0f - midi (452.0) },
        { "humanize swallows a small correction", sharp03, 0, 1.0f, 12.0f, 69.0f, 0.0f },
        { "humanize passes a larger one", sharp03, 0, 0.5f, 12.0f, 69.0f, -0.3f },
        { "range limits the correction", between, 8, 0.0f, 1.0f, 64.0f, -1.0f },
        { "within range", between, 8, 0.0f, 2.0f, 64.0f, -1.4f },
        { "a tone on the scale needs none", 440.0, 0, 0.0f, 12.0f, 69.0f, 0.0f },
    };

    for (const auto& c : cases)
    {
        ToneRig rig (true);
        rig.module.humanize = c.humanize;
        rig.module.rangeSemitones = c.range;
        rig.module.manualScale = c.scale;
        // 400 blocks of 256 samples is about 2.1 s at 48 kHz, long enough for detection and the
        // correction to settle.
        rig.run (c.hz, 400);
        EXPECT_NEAR (rig.module.correction, c.expected, 0.01f) << c.name;
        EXPECT_EQ (rig.module.targetReadout, c.target) << c.name;
    }
}

TEST (TuningModule, correctsAtEveryRate)
{
    for (double rate : { 44100.0, 96000.0, 192000.0 })
    {
        ToneRig rig (true, true, rate);
        // Two seconds' worth of 256-sample blocks at each rate, so the settling time is the same
        // in seconds.
        rig.run (452.0, (int) (2.0 * rate / 256));
        // 452 Hz needs 69 - 69.466 ≈ -0.466 semitone at every rate.
        EXPECT_NEAR (rig.module.correction, 69.0f - midi (452.0), 0.01f) << rate;
        EXPECT_GT (rig.module.liveStrength, 0.9f) << rate;
    }
}

TEST (TuningModule, learnsTheKeyFromSungNotesAndThenUsesIt)
{
    // A minor arpeggio A-C-E, half a second a note with short breaths between
    // (the detector would glide through the notes between otherwise), with the
    // key left automatic.
    ToneRig rig (true);
    rig.module.autoKey = true;
    for (int round = 0; round < 8; ++round)
    {
        for (double hz : { 220.0, 261.63, 329.63 })
        {
            // 94 blocks is about 0.5 s per note at 48 kHz and the 38 silent blocks about 0.2 s;
            // eight rounds of A, C and E give the key histogram its weight.
            rig.run (hz, 94);
            rig.run (0.0, 38);
        }
    }

    ASSERT_TRUE (rig.module.isKeyEstablished());
    // Key 9 with scale 1 is A minor, the key the arpeggio spells.
    EXPECT_EQ (rig.module.detectedKey, 9);
    EXPECT_EQ (rig.module.detectedScale, 1);

    // "Scale Only" now pulls a sung F#4 (not in A minor) to a note of A minor.
    rig.run (369.99, 200);
    // 369.99 Hz is note 66, which is not in A minor; its neighbours in the key are 65 and 67, and
    // either one is accepted.
    const auto target = (int) rig.module.targetReadout;
    EXPECT_TRUE (target == 65 || target == 67) << target;
}

TEST (TuningModule, shortGapsHoldTheCorrectionLongOnesReleaseIt)
{
    ToneRig rig (true);
    // With autoRelease at 0, only the gap length decides whether the correction is held.
    rig.module.autoRelease = 0.0f;
    rig.run (452.0, 400);
    const auto corrected = rig.module.correction;
    ASSERT_LT (corrected, -0.4f);

    // Silence decays confidence below voicing within a few hops; 0.1 s is held.
    rig.run (0.0, 18);
    EXPECT_NEAR (rig.module.correction, corrected, 0.02f);

    rig.run (0.0, 60);
    EXPECT_NEAR (rig.module.correction, 0.0f, 0.01f);
    EXPECT_EQ (rig.module.targetReadout, -1.0f);
}

TEST (TuningModule, liveLeavesNearlyInTuneAudioBitIdentical)
{
    // Once the detector has settled on the tone.
    ToneRig rig (true);
    // Only 0.015 semitone sharp, below the 0.02 semitone at which the wet path fades out, so after
    // settling the output must equal the input exactly.
    const auto hz = 440.0 * std::pow (2.0, 0.015 / 12.0);
    rig.run (hz, 400);
    EXPECT_EQ (rig.run (hz, 300), 0.0f);
    EXPECT_GT (rig.module.confidence, 0.5f);
}

TEST (TuningModule, reachingTheNoteFadesTheShifterOutWithoutAStep)
{
    // Shifting 452 Hz down, then the singer lands on A4: the correction falls
    // below 0.02 semitone and the wet signal fades instead of cutting to dry.
    ToneRig rig (true);
    rig.run (452.0, 300);
    ASSERT_GT (rig.module.liveStrength, 0.9f);
    // The step maxima are reset so that only the transition onto 440 Hz is measured.
    rig.largestOutputStep = rig.largestInputStep = 0.0f;
    rig.run (440.0, 100);
    // The output may step at most 5% more than the input, so the wet-to-dry fade introduces no
    // discontinuity.
    EXPECT_LE (rig.largestOutputStep, rig.largestInputStep * 1.05f);
    EXPECT_LT (rig.module.liveStrength, 0.2f);

    // Once faded, the audio passes bit-identical.
    rig.run (440.0, 200);
    EXPECT_EQ (rig.run (440.0, 20), 0.0f);
}

TEST (TuningModule, offLeavesAudioUntouchedWhileReadoutsUpdate)
{
    // With tuning off the module still analyses, so pitch, confidence and key histogram advance
    // while the audio is untouched.
    ToneRig rig (false, true);
    EXPECT_EQ (rig.run (452.0, 300), 0.0f);
    EXPECT_NEAR (rig.module.pitchHz, 452.0f, 0.5f);
    EXPECT_GT (rig.module.confidence, 0.5f);
    EXPECT_GT (rig.module.histogramWeight, 100.0f);
}

namespace
{
// Renders a stereo harmonic tone (R at 0.8 of L plus a small side tone)
// through the module and keeps input and output.
struct PostRender
{
    std::vector<float> inL, inR, outL, outR;

    void run (TuningModule& module, double hz, int blocks, int blockSize = 256, double gain = 0.2)
    {
        juce::AudioBuffer<float> block (2, blockSize);
        for (int b = 0; b < blocks; ++b)
        {
            for (int i = 0; i < blockSize; ++i)
            {
                // Time comes from the number of samples rendered so far, which keeps the tone
                // continuous across run calls and lets outputs be matched to inputs by index.
                const auto t = (double) inL.size() / module.sampleRate;
                const auto phase = twoPi * hz * t;
                const auto v = gain * (std::sin (phase) + 0.5 * std::sin (2 * phase) + 0.3 * std::sin (3 * phase));
                inL.push_back ((float) v);
                // The 97 Hz component is on R only, so the side signal (L - R) is never zero and
                // its delay can be checked exactly.
                inR.push_back ((float) (0.8 * v + gain * 0.1 * std::sin (twoPi * 97.0 * t)));
                block.setSample (0, i, inL.back());
                block.setSample (1, i, inR.back());
            }
            module.process (block);
            for (int i = 0; i < blockSize; ++i)
            {
                outL.push_back (block.getSample (0, i));
                outR.push_back (block.getSample (1, i));
            }
        }
    }
};

// Finds the strongest frequency between low and high in 0.05 Hz steps. It correlates a
// Hann-windowed slice of the last 16384 samples with a complex tone at each step. x must hold at
// least 16384 samples, or start underflows.
double frequencyOf (const std::vector<float>& x, double rate, double low, double high)
{
    const size_t length = 16384, start = x.size() - length;
    double best = low, bestPower = -1.0;
    for (auto hz = low; hz <= high; hz += 0.05)
    {
        std::complex<double> sum;
        for (size_t i = 0; i < length; ++i)
            sum += (0.5 - 0.5 * std::cos (twoPi * (double) i / (double) length)) * (double) x[start + i]
                   * std::polar (1.0, -twoPi * hz * (double) i / rate);
        if (std::norm (sum) > bestPower)
            bestPower = std::norm (sum), best = hz;
    }
    return best;
}
} // namespace

TEST (TuningModule, postLatencyIsOneStretcherBlock)
{
    // Each expected latency is 0.06 s of samples: 2646/44100, 2880/48000, 5760/96000.
    for (const auto& [rate, expected] : { std::pair { 44100.0, 2646 }, std::pair { 48000.0, 2880 }, std::pair { 96000.0, 5760 } })
    {
        ToneRig rig (true, false, rate);
        // Latency is reported only in POST mode with tuning enabled; LIVE mode and tuning off both
        // report 0.
        EXPECT_EQ (rig.module.getStretchLatency(), expected) << rate;
        rig.module.liveMode = true;
        EXPECT_EQ (rig.module.getStretchLatency(), 0) << rate;
        rig.module.liveMode = false;
        rig.module.enabled = false;
        EXPECT_EQ (rig.module.getStretchLatency(), 0) << rate;
    }
}

// Amount 0: the mid passes the stretcher at ratio 1 and the side is delayed
// by exactly the latency, so the output is the input one latency later.
TEST (TuningModule, postAtAmountZeroDelaysTheInputByTheLatency)
{
    ToneRig rig (true, false);
    rig.module.amount = 0.0f;
    PostRender render;
    render.run (rig.module, 220.0, 200);
    const auto delay = (size_t) rig.module.getStretchLatency();

    double error = 0.0, power = 0.0;
    // Starting at three latencies skips the start-up samples that come before the delayed input is
    // fully in the output.
    for (auto t = 3 * delay; t < render.outL.size(); ++t)
    {
        const auto side = 0.5f * (render.outL[t] - render.outR[t]);
        const auto expectedSide = 0.5f * (render.inL[t - delay] - render.inR[t - delay]);
        // The side is a pure delay and must match to float precision, while the mid goes through
        // the stretcher and is only required to stay within 5% RMS error.
        ASSERT_NEAR (side, expectedSide, 1.0e-6f) << "sample " << t;
        error += std::pow (render.outL[t] - render.inL[t - delay], 2.0);
        power += std::pow (render.inL[t - delay], 2.0);
    }
    EXPECT_LT (std::sqrt (error / power), 0.05);
    EXPECT_NEAR (rig.module.pitchHz, 220.0f, 0.5f);
}

TEST (TuningModule, postCorrectsTheMidAndReportsStrength)
{
    ToneRig rig (true, false);
    PostRender render;
    render.run (rig.module, 452.0, 400);
    // A tolerance of 0.29% of 440 Hz is about 5 cents; the 420 to 470 Hz search covers both the
    // input and the target.
    EXPECT_NEAR (frequencyOf (render.outL, 48000.0, 420.0, 470.0), 440.0, 440.0 * 0.0029);
    EXPECT_NEAR (rig.module.appliedCorrection, rig.module.correction, 1.0e-6f);
    EXPECT_GT (rig.module.strengthReadout, 0.9f);
}

// Switching tuning off, or POST to LIVE, and back never replays audio the
// stretcher or the side ring held from before.
TEST (TuningModule, reengagingPostNeverReplaysOldAudio)
{
    for (const bool viaLive : { false, true })
    {
        ToneRig rig (true, false);
        PostRender render;
        render.run (rig.module, 300.0, 100);

        if (viaLive)
            rig.module.liveMode = true;
        else
            rig.module.enabled = false;
        // Four blocks in the other state leave any audio held from before in the stretcher and
        // side ring.
        render.run (rig.module, 300.0, 4);
        rig.module.enabled = true;
        rig.module.liveMode = false;

        const auto before = render.outL.size();
        // Gain 0 renders exact zeros, so any non-zero output sample after re-engaging must come
        // from held state.
        render.run (rig.module, 300.0, 20, 256, 0.0);
        for (auto t = before; t < render.outL.size(); ++t)
        {
            ASSERT_EQ (render.outL[t], 0.0f) << (viaLive ? "via LIVE, " : "via off, ") << "sample " << t - before;
            ASSERT_EQ (render.outR[t], 0.0f) << (viaLive ? "via LIVE, " : "via off, ") << "sample " << t - before;
        }
    }
}

TEST (TuningModule, liveShiftsTheToneAndReportsStrength)
{
    ToneRig rig (true);
    EXPECT_GT (rig.run (452.0, 400), 0.01f);
    EXPECT_GT (rig.module.liveStrength, 0.9f);
    EXPECT_GT (rig.module.strengthReadout, 0.9f);

    // Switching tuning off decays the correction with a 0.14 s time constant.
    rig.module.enabled = false;
    const auto before = rig.module.correction;
    rig.run (452.0, 1);
    // One 256-sample block at 48 kHz with a 0.14 s time constant scales the correction by
    // exp(-256/6720) ≈ 0.963.
    EXPECT_NEAR (rig.module.correction, before * std::exp (-256.0f / (0.14f * 48000.0f)), 1e-5f);
}

TEST (TuningModule, anyBlockSizeAndLayoutIsSafe)
{
    for (int channels : { 0, 1, 2, 3 })
    {
        TuningModule module;
        module.prepare ({ 44100.0, 64, 2 });
        module.enabled = true;
        // Even channel counts run LIVE and odd ones POST, so both paths see 0 to 3 channels.
        module.liveMode = channels % 2 == 0;
        module.amount = 1.0f;
        // The sizes include 0 and 65, one more than the 64 the module was prepared for.
        for (int n : { 0, 1, 7, 64, 65 })
        {
            juce::AudioBuffer<float> block (channels, n);
            for (int ch = 0; ch < channels; ++ch)
                for (int i = 0; i < n; ++i)
                    block.setSample (ch, i, 0.1f * (float) std::sin (0.06 * i));
            module.process (block);
            for (int ch = 0; ch < channels; ++ch)
                for (int i = 0; i < n; ++i)
                    ASSERT_TRUE (std::isfinite (block.getSample (ch, i)));
        }
    }

    // Unprepared: nothing to analyse or shift, nothing breaks.
    TuningModule unprepared;
    juce::AudioBuffer<float> block (2, 32);
    block.clear();
    unprepared.process (block);
    EXPECT_EQ (unprepared.pitchHz, 0.0f);
}
} // namespace tuningmoduletest
