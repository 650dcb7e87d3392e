/*
 * Unit tests for the Dio, StoneMask, CheapTrick and D4C analysis routines, driven by a synthetic
 * harmonic tone with a fixed F0. They check frame counts, handling of silence, too-short and
 * out-of-range inputs, tracking accuracy, repeatability across calls, and that a reused Dio
 * workspace gives the same contour as a fresh one. Rows supplies the per-frame row pointers, all
 * into one contiguous block, through which the envelope and aperiodicity routines write their
 * results.
 */
#include "vocoder/CheapTrick.h"
#include "vocoder/D4C.h"
#include "vocoder/Dio.h"
#include "vocoder/StoneMask.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace vocoderanalysistest
{
using namespace vocoder;

namespace
{
// A harmonic tone with a formant-like tilt and a little noise, F0 fixed.
std::vector<double> harmonicTone (int fs, double seconds, double f0)
{
    // The length is truncated from seconds * fs; 0.3 s at 44100 Hz gives 13230 samples, and a
    // length of 0 gives an empty vector.
    std::vector<double> x ((size_t) (seconds * fs));
    // A fixed seed makes every call with the same arguments return the same samples, noise
    // included.
    uint32_t seed = 12345u;

    for (size_t n = 0; n < x.size(); ++n)
    {
        double v = 0.0;

        // Harmonics stop below 0.45 fs or at 40; each is weighted by a Gaussian bump centred on
        // 700 Hz (width 400 Hz) and divided by its number. For 150 Hz at 44100 Hz, all 40
        // harmonics fit (6000 Hz < 19845 Hz).
        for (int k = 1; k * f0 < 0.45 * fs && k <= 40; ++k)
            v += std::exp (-0.5 * std::pow ((k * f0 - 700.0) / 400.0, 2.0)) / k * std::sin (2.0 * M_PI * k * f0 * (double) n / fs);

        // A 32-bit linear congruential step; unsigned overflow wraps modulo 2^32.
        seed = seed * 1664525u + 1013904223u;
        // seed / 2^32 lies in [0, 1); subtracting 0.5 centres it, and the 1e-4 scale keeps the
        // noise far below the 0.3-scaled tone.
        x[n] = 0.3 * v + 1.0e-4 * ((double) seed / 4294967296.0 - 0.5);
    }

    return x;
}

struct Rows
{
    // Row i starts at data + i * bins; the pointers stay valid while the Rows object lives,
    // because data is never resized.
    Rows (int frames, int bins) : data ((size_t) frames * (size_t) bins), pointers ((size_t) frames)
    {
        for (int i = 0; i < frames; ++i)
            pointers[(size_t) i] = data.data() + (size_t) i * (size_t) bins;
    }

    std::vector<double> data;
    std::vector<double*> pointers;
};
} // namespace

TEST (VocoderDio, FrameCountsAndSilence)
{
    // Both counts match one frame per 5 ms from time zero plus one: 8192 / 44100 s ≈ 185.8 ms
    // gives 37 + 1 = 38, and 8192 / 48000 s ≈ 170.7 ms gives 34 + 1 = 35.
    EXPECT_EQ (dioFrameCount (44100, 8192, 5.0), 38);
    EXPECT_EQ (dioFrameCount (48000, 8192, 5.0), 35);

    DioSettings settings;
    initDioSettings (settings);
    const std::vector<double> silence (8192, 0.0);
    const int frames = dioFrameCount (44100, 8192, settings.framePeriodMs);
    // Prefilling f0 with -1 means any frame the routine fails to write will fail the zero check.
    std::vector<double> positions ((size_t) frames), f0 ((size_t) frames, -1.0);
    estimateF0Dio (silence.data(), 8192, 44100, settings, positions.data(), f0.data());

    for (int i = 0; i < frames; ++i)
    {
        EXPECT_EQ (f0[(size_t) i], 0.0);
        // Each position is the frame index times the 5 ms period, in seconds.
        EXPECT_DOUBLE_EQ (positions[(size_t) i], i * 0.005);
    }
}

// Too short for a frame to survive the contour fixing: every F0 is written as 0, not left
// as the caller's memory held it.
TEST (VocoderDio, ShortSignalWritesUnvoicedFrames)
{
    DioSettings settings;
    initDioSettings (settings);

    for (int length : { 0, 1, 9, 500, 1300 })
    {
        SCOPED_TRACE (length);
        const auto x = harmonicTone (44100, length / 44100.0, 150.0);
        const int frames = dioFrameCount (44100, length, settings.framePeriodMs);
        // NaN never compares equal to 0, so any slot left unwritten fails the check.
        std::vector<double> positions ((size_t) frames), f0 ((size_t) frames, std::numeric_limits<double>::quiet_NaN());
        estimateF0Dio (x.data(), length, 44100, settings, positions.data(), f0.data());

        for (double v : f0)
            EXPECT_EQ (v, 0.0);
    }
}

TEST (VocoderDio, SteadyToneIsTrackedWithUnvoicedEdges)
{
    DioSettings settings;
    initDioSettings (settings);

    // Speed 1 and speed 4 must both track the tone.
    for (int speed : { 1, 4 })
    {
        SCOPED_TRACE (speed);
        settings.speed = speed;
        const auto x = harmonicTone (22050, 0.5, 180.0);
        const int frames = dioFrameCount (22050, (int) x.size(), settings.framePeriodMs);
        std::vector<double> positions ((size_t) frames), f0 ((size_t) frames);
        estimateF0Dio (x.data(), (int) x.size(), 22050, settings, positions.data(), f0.data());

        // The frame at time zero is unvoiced; only frames at least 10 frames (50 ms) from either
        // end must lie within 1 Hz of 180 Hz.
        EXPECT_EQ (f0[0], 0.0);

        for (int i = 10; i < frames - 10; ++i)
            EXPECT_NEAR (f0[(size_t) i], 180.0, 1.0) << "frame " << i;
    }
}

// One workspace carried through analyses of other signals, lengths, rates and speeds
// gives exactly the contour a fresh analysis gives: what it keeps is only reused for
// the same sizes and settings.
TEST (VocoderDio, WorkspaceGivesTheSameContourAsAFreshAnalysis)
{
    struct Case
    {
        int fs, length, speed;
        double f0;
    };
    // The cases change F0, rate, length and speed between runs, and the last case goes back to
    // 44100 Hz, 8192 samples and speed 1 after a speed-4 run, so the workspace must be correct
    // after every kind of change.
    const Case cases[] { { 44100, 8192, 1, 150.0 }, { 44100, 8192, 1, 210.0 }, { 48000, 8192, 1, 120.0 },
                         { 48000, 6000, 1, 120.0 }, { 22050, 8192, 4, 180.0 }, { 44100, 8192, 1, 95.0 } };
    DioSettings settings;
    initDioSettings (settings);
    DioWorkspace workspace;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.fs << " Hz, " << c.length << " samples, speed " << c.speed << ", " << c.f0 << " Hz");
        settings.speed = c.speed;
        const auto x = harmonicTone (c.fs, c.length / (double) c.fs, c.f0);
        const int frames = dioFrameCount (c.fs, c.length, settings.framePeriodMs);
        std::vector<double> positions ((size_t) frames), fresh ((size_t) frames), kept ((size_t) frames);
        estimateF0Dio (x.data(), c.length, c.fs, settings, positions.data(), fresh.data());
        // The only difference from the call above is the shared workspace; EXPECT_EQ on the
        // vectors demands bit-identical contours.
        estimateF0Dio (x.data(), c.length, c.fs, settings, positions.data(), kept.data(), &workspace);

        EXPECT_EQ (kept, fresh);
        // Besides matching, the mid-signal frame must lie within 2% of the tone's F0.
        EXPECT_NEAR (fresh[(size_t) frames / 2], c.f0, 0.02 * c.f0);
    }
}

TEST (VocoderStoneMask, RangeLimitsAndSilence)
{
    const int fs = 44100;
    const auto tone = harmonicTone (fs, 0.3, 150.0);
    const std::vector<double> silence (tone.size(), 0.0);
    // Frame 4 sits at time zero, so its window reaches before the signal; the other frames sit
    // mid-signal at 0.15 s.
    const double positions[] = { 0.15, 0.15, 0.15, 0.15, 0.0, 0.15 };
    // F0 values of 0, 40 and 3700 must come back as 0; 140 is a coarse guess near the 150 Hz tone,
    // and 152 is already close.
    const double f0[] = { 0.0, 40.0, 3700.0, 140.0, 150.0, 152.0 };
    double refined[6];
    refineF0StoneMask (tone.data(), (int) tone.size(), fs, positions, f0, 6, refined);

    EXPECT_EQ (refined[0], 0.0);
    EXPECT_EQ (refined[1], 0.0);
    EXPECT_EQ (refined[2], 0.0);
    EXPECT_NEAR (refined[3], 150.0, 0.05); // a coarse 140 Hz is pulled onto the tone
    EXPECT_NEAR (refined[4], 150.0, 15.0); // a window reaching before the start repeats x[0]
    EXPECT_NEAR (refined[5], 150.0, 0.05);

    // The single-position measurement behind a refinement.
    const int half = (int) (fs * 1.5 / 150.0 + 1.0);
    std::vector<double> baseTime ((size_t) (2 * half + 1));

    for (size_t j = 0; j < baseTime.size(); ++j)
        baseTime[j] = ((double) j - half) / fs;

    EXPECT_NEAR (stoneMaskMeanF0 (tone.data(), (int) tone.size(), fs, 0.15, 150.0, 4096, (2.0 * half + 1.0) / fs, baseTime.data(),
                                  (int) baseTime.size()),
                 150.0, 0.05);

    refineF0StoneMask (silence.data(), (int) silence.size(), fs, positions, f0, 6, refined);
    // Silence gives nothing to refine, so the coarse 140 must come back exactly.
    EXPECT_EQ (refined[3], 140.0); // nothing to measure: the coarse value stands
}

TEST (VocoderCheapTrick, UnusableF0IsAnalysedAs500HzAndRunsRepeat)
{
    const int fs = 44100;
    CheapTrickSettings settings;
    initCheapTrickSettings (fs, settings);
    // 2048 holds at both 44100 and 48000 Hz; the size doubles to 4096 at 88200 and 96000 Hz.
    EXPECT_EQ (settings.fftSize, 2048);
    EXPECT_EQ (cheapTrickFftSize (48000, settings), 2048);
    EXPECT_EQ (cheapTrickFftSize (88200, settings), 4096);
    EXPECT_EQ (cheapTrickFftSize (96000, settings), 4096);

    const auto x = harmonicTone (fs, 0.3, 200.0);
    const int bins = settings.fftSize / 2 + 1;
    const double positions[] = { 0.1, 0.1, 0.1, 0.0, 0.3 };
    const double f0[] = { 0.0, 500.0, 60.0, 200.0, 200.0 };

    // Each call reseeds its noise, so a frame's row depends only on the frame's place in
    // the call: compare frames analysed at the same place.
    auto rowOf = [&] (double position, double frameF0, const std::vector<double>& signal) {
        // Each rowOf call analyses a single frame into a fresh one-row block, so every compared
        // row comes from frame 0 of its own call.
        Rows rows (1, bins);
        estimateEnvelopeCheapTrick (signal.data(), (int) signal.size(), fs, &position, &frameF0, 1, settings, rows.pointers.data());
        return rows.data;
    };

    EXPECT_EQ (rowOf (0.1, 0.0, x), rowOf (0.1, 500.0, x));
    // The bound works out to 132300 / 2045 ≈ 64.7 Hz.
    EXPECT_EQ (rowOf (0.1, 60.0, x), rowOf (0.1, 500.0, x)); // 60 Hz is below fs * 3 / (2048 - 3)

    Rows first (5, bins), second (5, bins);
    estimateEnvelopeCheapTrick (x.data(), (int) x.size(), fs, positions, f0, 5, settings, first.pointers.data());
    estimateEnvelopeCheapTrick (x.data(), (int) x.size(), fs, positions, f0, 5, settings, second.pointers.data());
    // Two identical calls must give bit-identical rows, since each call reseeds its noise.
    EXPECT_EQ (first.data, second.data);

    // Every value must be finite and strictly positive, even for frames at the signal's edges.
    for (double v : first.data)
        ASSERT_TRUE (std::isfinite (v) && v > 0.0);

    const std::vector<double> silence (x.size(), 0.0);
    Rows quiet (5, bins);
    estimateEnvelopeCheapTrick (silence.data(), (int) silence.size(), fs, positions, f0, 5, settings, quiet.pointers.data());

    // Silence must still give finite, positive values rather than zeros or logs of zero.
    for (double v : quiet.data)
        ASSERT_TRUE (std::isfinite (v) && v > 0.0);

    // A length of 0 must give exactly the rows a full-length silent signal gives; this overwrites
    // second.
    estimateEnvelopeCheapTrick (silence.data(), 0, fs, positions, f0, 5, settings, second.pointers.data()); // no samples at all
    EXPECT_EQ (second.data, quiet.data);
}

TEST (VocoderD4C, UnvoicedFramesStayFullyAperiodic)
{
    const int fs = 44100;
    D4CSettings settings;
    initD4CSettings (settings);
    const auto x = harmonicTone (fs, 0.3, 150.0);
    const double positions[] = { 0.1, 0.15, 0.2 };
    const double f0[] = { 0.0, 0.0, 0.0 };
    // 1025 bins is 2048 / 2 + 1, matching the FFT size passed below.
    Rows rows (3, 1025);
    estimateAperiodicityD4C (x.data(), (int) x.size(), fs, positions, f0, 3, 2048, settings, rows.pointers.data());

    // Unvoiced frames get exactly 1 - 1e-12 in every bin.
    for (double v : rows.data)
        ASSERT_EQ (v, 1.0 - 1.0e-12);
}

TEST (VocoderD4C, VoicedToneIsPeriodicAtLowFrequenciesAndRepeats)
{
    D4CSettings settings;
    initD4CSettings (settings);

    // 8 and 12 kHz put the voicing test's 7900 Hz boundary above the Nyquist bin; 22.05 kHz
    // leaves two coarse bands; 44.1 kHz is the usual case; 30 Hz F0 is tested as 40 Hz.
    for (const auto& [fs, f0Value] : { std::pair { 8000, 150.0 }, std::pair { 12000, 150.0 }, std::pair { 22050, 150.0 },
                                       std::pair { 44100, 150.0 }, std::pair { 44100, 30.0 } })
    {
        SCOPED_TRACE (testing::Message() << fs << " Hz, F0 " << f0Value);
        const auto x = harmonicTone (fs, 0.4, f0Value);
        // 1024 gives 513 bins, and bins / 10 is bin 51: about 2196 Hz at 44100 Hz and about 398 Hz
        // at 8000 Hz.
        const int fftSize = 1024;
        const int bins = fftSize / 2 + 1;
        const double positions[] = { 0.15, 0.2 };
        const double f0[] = { f0Value, f0Value };
        Rows first (2, bins), second (2, bins);
        estimateAperiodicityD4C (x.data(), (int) x.size(), fs, positions, f0, 2, fftSize, settings, first.pointers.data());
        estimateAperiodicityD4C (x.data(), (int) x.size(), fs, positions, f0, 2, fftSize, settings, second.pointers.data());
        // Two identical calls must agree bit for bit.
        EXPECT_EQ (first.data, second.data);

        for (double v : first.data)
            ASSERT_TRUE (v > 0.0 && v <= 1.0) << v;

        // The periodicity check is skipped for the 30 Hz case.
        if (f0Value > 40.0)
        {
            EXPECT_LT (first.pointers[0][bins / 10], 0.5); // analysed: low bins are mostly periodic
        }
    }
}
} // namespace vocoderanalysistest
