/*
 * Tests the pitch detector stage of TuningModule by filling its analysis ring through capture and
 * calling detectPitch directly, without process. It checks how frame size, FFT size and lag range
 * scale with the rate. It also covers how confidence rises on a steady tone and decays on silence
 * or noise, and how far one detection follows an octave jump. Further tests confirm that the FFT
 * difference function matches the direct sum and that DoubleFft matches the DFT definition.
 */
#include "effects/TuningModule.h"
#include "processor/PowerOfTwoFft.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace tuningpitchdetectortest
{
namespace
{
constexpr double twoPi = 6.283185307179586;

// Returns the module by value; the tests below also copy a module to run two detections from
// identical state.
TuningModule preparedModule (double rate)
{
    TuningModule module;
    module.prepare ({ rate, 512, 2 });
    return module;
}

// Fills the analysis ring with a harmonic tone (or noise) as the capture
// would, starting at sample offset start.
void captureTone (TuningModule& module, double hz, int start, int count, float level = 0.3f)
{
    juce::AudioBuffer<float> block (1, count);
    for (int i = 0; i < count; ++i)
    {
        // start offsets the time so consecutive captures continue one waveform; the harmonic phase
        // offsets keep it from being symmetric.
        const auto t = (start + i) / module.sampleRate;
        block.setSample (0, i, level * (float) (std::sin (twoPi * hz * t) + 0.5 * std::sin (twoPi * 2 * hz * t + 0.4)
                                                + 0.25 * std::sin (twoPi * 3 * hz * t + 1.1)));
    }
    module.capture (block);
}

void captureNoise (TuningModule& module, int count, unsigned seed)
{
    // A fixed seed makes the noise the same on every run, so the decay counts in the tests are
    // repeatable.
    std::mt19937 generator (seed);
    std::uniform_real_distribution<float> uniform (-0.5f, 0.5f);
    juce::AudioBuffer<float> block (1, count);
    for (int i = 0; i < count; ++i)
        block.setSample (0, i, uniform (generator));
    module.capture (block);
}
} // namespace

TEST (TuningPitchDetector, frameAndLagRangesFollowTheRate)
{
    struct Case
    {
        double rate;
        int frame, minLag, maxLag, fftSize;
    };
    const Case cases[] {
        { 44100.0, 2029, 49, 630, 3072 },
        { 48000.0, 2208, 53, 686, 3072 },
        { 96000.0, 4096, 106, 1372, 6144 },
        { 192000.0, 4096, 213, 2048, 6144 },
    };

    for (const auto& c : cases)
    {
        auto module = preparedModule (c.rate);
        EXPECT_EQ (module.frameSize, c.frame) << c.rate;
        EXPECT_EQ (module.fftSize, c.fftSize) << c.rate;
        const auto range = TuningModule::lagRangeFor (c.rate, module.frameSize);
        EXPECT_EQ (range.minLag, c.minLag) << c.rate;
        EXPECT_EQ (range.maxLag, c.maxLag) << c.rate;
    }

    // At a rate so high that the shortest period passes the longest lag the
    // frame allows, the detector leaves its outputs alone instead of reading
    // past its buffers.
    auto extreme = preparedModule (4.0e6);
    // At 4 MHz even a full frame of a 1 kHz tone cannot give a usable lag, and both readouts must
    // stay at 0.
    captureTone (extreme, 1000.0, 0, extreme.frameSize);
    extreme.detectPitch();
    EXPECT_EQ (extreme.pitchHz, 0.0f);
    EXPECT_EQ (extreme.confidence, 0.0f);
}

TEST (TuningPitchDetector, steadyToneConvergesWithRisingConfidence)
{
    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        auto module = preparedModule (rate);
        // The hop the module uses between detections, at least 128 samples and otherwise a quarter
        // frame; each capture adds exactly one hop of new tone.
        const auto hop = std::max (128, module.frameSize / 4);
        float previousConfidence = 0.0f;
        captureTone (module, 220.0, 0, module.frameSize);

        for (int h = 0; h < 12; ++h)
        {
            module.detectPitch();
            // Confidence must never fall between detections of an unchanging tone.
            EXPECT_GE (module.confidence, previousConfidence) << rate << " hop " << h;
            previousConfidence = module.confidence;
            captureTone (module, 220.0, module.frameSize + h * hop, hop);
        }

        EXPECT_NEAR (module.pitchHz, 220.0f, 0.2f) << rate;
        EXPECT_GT (module.confidence, 0.6f) << rate;
    }
}

TEST (TuningPitchDetector, silenceAndNoiseDecayConfidenceAndZeroThePitch)
{
    for (bool noise : { false, true })
    {
        auto module = preparedModule (48000.0);
        captureTone (module, 220.0, 0, module.frameSize);
        for (int h = 0; h < 8; ++h)
            module.detectPitch();
        ASSERT_GT (module.confidence, 0.5f);

        if (noise)
            captureNoise (module, module.frameSize, 3);
        else
        {
            juce::AudioBuffer<float> silence (1, module.frameSize);
            silence.clear();
            module.capture (silence);
        }

        int hops = 0;
        while (module.pitchHz > 0.0f && hops < 50)
        {
            const auto before = module.confidence;
            module.detectPitch();
            // Each unvoiced detection scales confidence by exactly 0.75; from above 0.5 it takes
            // at least 7 steps to fall below 0.08, hence more than 3 hops.
            EXPECT_FLOAT_EQ (module.confidence, before * 0.75f) << (noise ? "noise" : "silence");
            ++hops;
        }
        EXPECT_LT (module.confidence, 0.08f);
        EXPECT_EQ (module.pitchHz, 0.0f);
        EXPECT_GT (hops, 3);
    }
}

TEST (TuningPitchDetector, outOfRangePeriodsAreNotChosen)
{
    struct Case
    {
        double rate, hz;
        bool found;
    };
    // At 192 kHz the longest lag is 2048 samples: 93.75 Hz is the lowest pitch.
    const Case cases[] { { 44100.0, 110.0, true }, { 192000.0, 100.0, true }, { 192000.0, 80.0, false } };

    for (const auto& c : cases)
    {
        auto module = preparedModule (c.rate);
        captureTone (module, c.hz, 0, module.frameSize);
        for (int h = 0; h < 6; ++h)
            module.detectPitch();
        if (c.found)
            EXPECT_NEAR (module.pitchHz, c.hz, c.hz * 0.01) << c.rate << " " << c.hz;
        else
            EXPECT_GT (std::abs (module.pitchHz - c.hz), c.hz * 0.05) << c.rate << " " << c.hz;
    }
}

TEST (TuningPitchDetector, octaveJumpIsFollowedSlowly)
{
    auto module = preparedModule (48000.0);
    captureTone (module, 200.0, 0, module.frameSize);
    module.detectPitch();
    ASSERT_NEAR (module.pitchHz, 200.0f, 0.5f);

    captureTone (module, 400.0, 0, module.frameSize);
    module.detectPitch();
    // One detection after the tone doubles moves the pitch only 8% of the way to a quarter octave
    // up: 200·(1 + 0.08·0.189) ≈ 203 Hz.
    EXPECT_NEAR (module.pitchHz / 200.0f, 1.0f + 0.08f * (std::pow (2.0f, 0.25f) - 1.0f), 0.002f);
}

TEST (TuningPitchDetector, fftDifferenceAgreesWithTheDirectSum)
{
    for (double rate : { 44100.0, 96000.0 })
    {
        auto fftModule = preparedModule (rate);
        ASSERT_TRUE (fftModule.useFftDifference);
        captureTone (fftModule, 187.0, 0, fftModule.frameSize);
        // Copied after the capture, so both modules hold the same ring and differ only in how the
        // difference function is computed.
        auto direct = fftModule;
        direct.useFftDifference = false;

        fftModule.detectPitch();
        direct.detectPitch();

        EXPECT_NEAR (fftModule.pitchHz, direct.pitchHz, 1e-3f) << rate;
        EXPECT_NEAR (fftModule.confidence, direct.confidence, 1e-4f) << rate;
        const auto maxLag = TuningModule::lagRangeFor (rate, fftModule.frameSize).maxLag;
        // Lag 0 is skipped; every lag up to maxLag must agree, not only the one chosen.
        for (int tau = 1; tau <= maxLag; ++tau)
            ASSERT_NEAR (fftModule.differenceBuffer[(size_t) tau], direct.differenceBuffer[(size_t) tau], 2e-4f) << rate << " lag " << tau;
    }
}

TEST (DoubleFft, matchesTheDefiningSums)
{
    std::mt19937 generator (11);
    std::uniform_real_distribution<double> uniform (-1.0, 1.0);

    for (int n : { 2, 4, 8, 16, 32, 64, 128, 1024 })
    {
        DoubleFft fft;
        fft.setSize ((unsigned) n);
        std::vector<std::complex<double>> input ((size_t) n), output ((size_t) n), back ((size_t) n);
        for (auto& v : input)
            v = { uniform (generator), uniform (generator) };

        // The last argument is scratch space owned by the FFT object, sized by setSize.
        fft.forward (n, 1, input.data(), output.data(), fft.working.data());
        for (int k = 0; k < n; ++k)
        {
            std::complex<double> expected;
            for (int j = 0; j < n; ++j)
                expected += input[(size_t) j] * std::polar (1.0, -twoPi * j * k / n);
            ASSERT_NEAR (std::abs (output[(size_t) k] - expected), 0.0, 1e-9 * n) << "n " << n << " bin " << k;
        }

        // The inverse is unscaled, so a round trip returns n times the input; the check divides by
        // n.
        fft.inverse (n, 1, output.data(), back.data(), fft.working.data());
        for (int j = 0; j < n; ++j)
            ASSERT_NEAR (std::abs (back[(size_t) j] / (double) n - input[(size_t) j]), 0.0, 1e-12 * n) << "n " << n;
    }
}
} // namespace tuningpitchdetectortest
