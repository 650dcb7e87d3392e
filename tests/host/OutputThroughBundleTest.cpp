/*
 * Renders synthetic audio through the built bundle with the host tool and checks what comes out.
 * The first test builds a very hot stereo file from three segments. It renders that file with
 * three limiter look-ahead times and requires the reported output peak to stay at the ceiling. The
 * second test builds a voice-like tone and switches most processing sections on, in both modes. It
 * requires every rendered sample to be finite and the output RMS to stay within 12 dB of the
 * input.
 */
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cmath>

namespace outputthroughbundletest
{
// What a host hears at the output of the bundle.

TEST (OutputThroughBundle, limiterHoldsTheCeilingOnHotInput)
{
    testsupport::ScratchFolder scratch;
    const auto in = scratch.file ("hot.wav");
    const auto out = scratch.file ("out.wav");

    // +24 dB over full scale: a square, then drum-like bursts, then an fs/4 sine.
    const double rate = 48000.0;
    // One second of stereo at 48 kHz, split into three 16000-sample segments.
    juce::AudioBuffer<float> hot (2, 48000);
    // A fixed seed makes the noisy bursts identical on every run.
    juce::Random random (9);
    for (int i = 0; i < 48000; ++i)
    {
        float v;
        // 15.85 is 10^(24/20), the +24 dB amplitude. The square flips sign every 60 samples, a
        // 120-sample period.
        if (i < 16000)
            v = ((i / 60) % 2 == 0) ? 15.85f : -15.85f;
        else if (i < 32000)
            v = ((i % 4000) < 300 ? 15.85f * std::exp (-(float) (i % 4000) / 60.0f) : 0.0f) * (random.nextFloat() * 2.0f - 1.0f);
        else
            v = 15.85f * std::sin ((float) i * juce::MathConstants<float>::halfPi + 0.3f);
        hot.setSample (0, i, v);
        hot.setSample (1, i, v);
    }
    testsupport::writeWav (in, hot, rate);

    for (const char* lookahead : { "0", "2", "5" })
    {
        const auto run = testsupport::runHost ({ "render", testsupport::bundlePath().getFullPathName(), in.getFullPathName(),
                                                 out.getFullPathName(), "--set", juce::String ("limiterLookaheadMs=") + lookahead,
                                                 "--random-blocks" });
        ASSERT_EQ (run.exitCode, 0) << run.output;
        // The ceiling default is -1 dB, and 1e-3 dB of slack absorbs rounding in the reported
        // figure.
        EXPECT_LE (run.figure ("peak_out_db").getDoubleValue(), -1.0 + 1.0e-3) << "look-ahead " << lookahead << " ms";
    }
}

TEST (OutputThroughBundle, everySectionOnStaysFiniteAndNearTheInputLevel)
{
    testsupport::ScratchFolder scratch;
    const auto in = scratch.file ("voice.wav");
    const auto out = scratch.file ("out.wav");

    // A voice-like signal: a gliding harmonic tone with syllable envelopes and a little hiss.
    const double rate = 44100.0;
    // Two seconds at 44.1 kHz.
    juce::AudioBuffer<float> voice (2, 88200);
    juce::Random random (4);
    double phase = 0.0;
    for (int i = 0; i < 88200; ++i)
    {
        // The fundamental glides between 110 and 170 Hz at 0.7 Hz. Phase is accumulated rather
        // than computed from f0·t, so the glide stays continuous.
        const auto f0 = 140.0 + 30.0 * std::sin (2.0 * M_PI * 0.7 * i / rate);
        phase += 2.0 * M_PI * f0 / rate;
        // A 3 Hz envelope between 0 and 1 imitates syllables.
        const auto envelope = 0.5 + 0.5 * std::sin (2.0 * M_PI * 3.0 * i / rate);
        // The harmonic sum peaks at most 0.2 × 1.75 = 0.35, plus hiss within ±0.0015.
        const auto v = (float) (envelope * 0.2 * (std::sin (phase) + 0.5 * std::sin (2 * phase) + 0.25 * std::sin (3 * phase)))
                       + 0.003f * (random.nextFloat() - 0.5f);
        voice.setSample (0, i, v);
        voice.setSample (1, i, v);
    }
    testsupport::writeWav (in, voice, rate);

    // Mode 0 and mode 1 are each rendered with the same set of sections switched on.
    for (const char* mode : { "0", "1" })
    {
        const auto run = testsupport::runHost ({ "render", testsupport::bundlePath().getFullPathName(), in.getFullPathName(),
                                                 out.getFullPathName(), "--random-blocks", "--set", juce::String ("mode=") + mode,
                                                 "--set", "cleanOn=1", "--set", "cleanGateAmount=40%", "--set", "cleanClickSensitivity=50%",
                                                 "--set", "inputHpfEnable=1", "--set", "micPreOn=1", "--set", "micPreDrive=50%",
                                                 "--set", "eqOn=1", "--set", "eqMode=1", "--set", "mud=50%", "--set", "box=40%",
                                                 "--set", "deesserOn=1", "--set", "dynamicsOn=1", "--set", "peak=50%", "--set", "level=50%",
                                                 "--set", "tapeOn=1", "--set", "tapeSat=50%" });
        ASSERT_EQ (run.exitCode, 0) << run.output;

        juce::AudioBuffer<float> rendered;
        double renderedRate = 0.0;
        int bits = 0;
        ASSERT_TRUE (testsupport::readAudio (out, rendered, renderedRate, bits));
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < rendered.getNumSamples(); ++i)
                ASSERT_TRUE (std::isfinite (rendered.getSample (ch, i)));

        // Compression takes level away faster than the make-up returns it in two
        // seconds, but the voice must not collapse or blow up.
        EXPECT_NEAR (run.figure ("rms_out_db").getDoubleValue(), run.figure ("rms_in_db").getDoubleValue(), 12.0) << "mode " << mode;
    }
}
} // namespace outputthroughbundletest
