/*
 * Unit tests for the vocoder's small numeric helpers, each fed a hand-built input whose answer can
 * be worked out by hand or from an invariant. Most tests call a routine once and compare element
 * by element. The noise test also checks that two separately reseeded states stay in lockstep. The
 * minimum-phase test uses one work record through init, compute, compute again after its
 * logSpectrum is overwritten, and release, in that order.
 */
#include "vocoder/FftWorkRecords.h"
#include "vocoder/NoiseState.h"
#include "vocoder/SignalRoutines.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace signalroutinestest
{
using namespace vocoder;

TEST (VocoderSignalRoutines, RoundingAndFftSizes)
{
    // Ties round away from zero in both directions (2.5 to 3, -2.5 to -3, 0.5 to 1); -0.4 and 1.49
    // show that non-ties round to the nearest integer.
    const std::pair<double, int> roundings[] = { { 2.5, 3 }, { -2.5, -3 }, { 0.5, 1 }, { 0.0, 0 }, { -0.4, 0 }, { 1.49, 1 } };

    for (const auto& [value, expected] : roundings)
        EXPECT_EQ (roundHalfAway (value), expected) << value;

    // The three cases give the smallest power of two strictly above the argument: 1000 gives 1024,
    // but 1024 itself gives 2048 and 1 gives 2.
    EXPECT_EQ (suitableFftSize (1000), 1024);
    EXPECT_EQ (suitableFftSize (1024), 2048);
    EXPECT_EQ (suitableFftSize (1), 2);
}

TEST (VocoderSignalRoutines, NoiseIsSeededAndRepeatable)
{
    // Each state is reseeded separately; identical sequences show that the seed alone fixes the
    // stream.
    NoiseState a, b;
    reseedNoise (a);
    reseedNoise (b);
    EXPECT_DOUBLE_EQ (gaussianNoise (a), -1.3276404961943626);
    EXPECT_DOUBLE_EQ (gaussianNoise (a), -0.6228553093969822);
    // Discarding b's first two draws keeps it in step with a, whose first two draws were used up
    // by the pinned checks above.
    gaussianNoise (b);
    gaussianNoise (b);

    double sum = 0.0, squares = 0.0;
    const int draws = 20000;

    for (int i = 0; i < draws; ++i)
    {
        const double v = gaussianNoise (a);
        // ASSERT_EQ demands bit-identical draws, not just close ones, and every draw must lie in
        // [-6, 6).
        ASSERT_EQ (v, gaussianNoise (b));
        ASSERT_GE (v, -6.0);
        ASSERT_LT (v, 6.0);
        sum += v;
        squares += v * v;
    }

    // Over 20000 draws the mean must be within 0.05 of 0 and the mean square within 0.05 of 1, as
    // for a unit normal.
    EXPECT_NEAR (sum / draws, 0.0, 0.05);
    EXPECT_NEAR (squares / draws, 1.0, 0.05);
}

TEST (VocoderSignalRoutines, DecimationWritesTheStatedNumberOfValues)
{
    const int n = 4096;
    std::vector<double> x ((size_t) n);

    for (int i = 0; i < n; ++i)
        x[(size_t) i] = std::sin (0.01 * i);

    // Each expected count is a little above n / ratio: 4096 / 11 ≈ 372.4 against 373, 4096 / 5 =
    // 819.2 against 821, 2048 against 2052.
    for (const auto& [ratio, expected] : { std::pair { 11, 373 }, std::pair { 5, 821 }, std::pair { 2, 2052 } })
    {
        // The NaN prefill marks unwritten slots; counting stops at the first NaN, so the count
        // assumes the output is one contiguous prefix.
        std::vector<double> y ((size_t) n, std::numeric_limits<double>::quiet_NaN());
        decimateSignal (x.data(), n, ratio, y.data());
        int written = 0;

        while (written < n && ! std::isnan (y[(size_t) written]))
            ++written;

        // The next check maps output j to input index (n - 1) % ratio + j * ratio, a grid that
        // ends on the last input sample; for ratio 11, 4095 % 11 = 3, so y[100] is compared with
        // sin(0.01 * 1103).
        EXPECT_EQ (written, expected) << "ratio " << ratio;
        // A slow sine passes the low-pass unchanged (up to the filter's ripple).
        EXPECT_NEAR (y[100], std::sin (0.01 * ((n - 1) % ratio + 100 * ratio)), 0.02) << "ratio " << ratio;
    }
}

TEST (VocoderSignalRoutines, LinearInterpolationHitsAbscissaeAndExtrapolates)
{
    // Between abscissae the value is linear (0.5 gives 2; 2.0 lies midway between 3 and -1, giving
    // 1), and outside it extends the end segments: -1 uses slope 2 to give -1, and 6 uses slope 1
    // from (4, 0) to give 2.
    const double x[] = { 0.0, 1.0, 3.0, 4.0 };
    const double y[] = { 1.0, 3.0, -1.0, 0.0 };
    const double points[] = { -1.0, 0.0, 0.5, 1.0, 2.0, 3.0, 4.0, 6.0 };
    const double expected[] = { -1.0, 1.0, 2.0, 3.0, 1.0, -1.0, 0.0, 2.0 };
    double result[8];
    interpolateLinear (x, y, 4, points, 8, result);

    for (int i = 0; i < 8; ++i)
        EXPECT_DOUBLE_EQ (result[i], expected[i]) << "at " << points[i];
}

TEST (VocoderSignalRoutines, SwapHalvesLeavesTheOddSampleAlone)
{
    const double x[] = { 1.0, 2.0, 3.0, 4.0, 5.0 };
    double y[] = { 0.0, 0.0, 0.0, 0.0, -7.0 };
    // For length 5, half is 2: y[0..1] takes x[2..3] and y[2..3] takes x[0..1]; y[4] keeps its -7
    // sentinel, so the odd last sample is neither copied nor touched.
    swapHalves (x, 5, y);
    EXPECT_EQ (std::vector<double> (y, y + 5), (std::vector<double> { 3.0, 4.0, 1.0, 2.0, -7.0 }));
}

TEST (VocoderSignalRoutines, DcCorrectionMirrorsBinsBelowF0)
{
    // With fs equal to fftSize each bin is 1 Hz wide, so an f0 in Hz is also a bin index.
    const int fftSize = 1024, fs = 1024; // 1 Hz per bin
    std::vector<double> spectrum (fftSize / 2 + 1);

    for (size_t k = 0; k < spectrum.size(); ++k)
        spectrum[k] = 1.0 + (double) k;

    auto low = spectrum;
    // Input and output are the same buffer, so the routine must work in place.
    correctDc (low.data(), 0.5, fs, fftSize, low.data()); // f0 below one bin: only bin 0 changes
    EXPECT_NE (low[0], spectrum[0]);

    for (size_t k = 1; k < low.size(); ++k)
        ASSERT_EQ (low[k], spectrum[k]);

    auto corrected = spectrum;
    correctDc (corrected.data(), 10.0, fs, fftSize, corrected.data()); // bin k gains bin 10 - k
    // With spectrum[k] = 1 + k, bin 3 becomes 4 + 8 = 12 and bin 10 becomes 11 + 1 = 12; bin 11
    // lies above f0 and stays 12.
    EXPECT_DOUBLE_EQ (corrected[3], spectrum[3] + spectrum[7]);
    EXPECT_DOUBLE_EQ (corrected[10], spectrum[10] + spectrum[0]);
    EXPECT_EQ (corrected[11], spectrum[11]);
}

TEST (VocoderSignalRoutines, LinearSmoothingKeepsAFlatSpectrumFlat)
{
    // At 44100 / 2048 ≈ 21.5 Hz per bin, the widths cover less than one bin (10 Hz), about 3.4
    // bins (73.3 Hz) and about 18.6 bins (400 Hz); a constant must survive all three within 1e-9.
    const int fftSize = 2048, fs = 44100;
    std::vector<double> flat (fftSize / 2 + 1, 2.5), smoothed (fftSize / 2 + 1);

    for (double width : { 10.0, 73.3, 400.0 })
    {
        smoothLinear (flat.data(), width, fs, fftSize, smoothed.data());

        for (double v : smoothed)
            ASSERT_NEAR (v, 2.5, 1.0e-9) << "width " << width;
    }
}

TEST (VocoderSignalRoutines, NuttallWindowIsSymmetricWithZeroEnds)
{
    // An odd length of 101 gives a centre sample at index 50 that must reach 1, with w[i] = w[100
    // - i] on either side.
    std::vector<double> w (101);
    nuttallWindow (101, w.data());
    EXPECT_NEAR (w.front(), 0.0, 1.0e-12);
    EXPECT_NEAR (w.back(), 0.0, 1.0e-12);
    EXPECT_NEAR (w[50], 1.0, 1.0e-12);

    for (int i = 0; i < 50; ++i)
        EXPECT_NEAR (w[(size_t) i], w[(size_t) (100 - i)], 1.0e-15);
}

TEST (VocoderSignalRoutines, MinimumPhaseOfAFlatSpectrumIsUnity)
{
    MinimumPhaseWork work;
    // The first compute runs on the log spectrum as init leaves it, and it must yield 1 + 0i in
    // all 129 bins (0 to 256 / 2).
    initMinimumPhaseWork (256, work);
    computeMinimumPhase (work);

    for (int k = 0; k <= 128; ++k)
    {
        EXPECT_NEAR (work.minimumPhaseSpectrum[(size_t) k].re, 1.0, 1.0e-15);
        EXPECT_NEAR (work.minimumPhaseSpectrum[(size_t) k].im, 0.0, 1.0e-15);
    }

    // A gain of g (log g in every bin) gives g with zero phase.
    std::fill (work.logSpectrum.begin(), work.logSpectrum.end(), std::log (3.0));
    computeMinimumPhase (work);
    // Bin 17 is one sample: exp(log 3) = 3 with zero phase in every bin.
    EXPECT_NEAR (work.minimumPhaseSpectrum[17].re, 3.0, 1.0e-12);
    EXPECT_NEAR (work.minimumPhaseSpectrum[17].im, 0.0, 1.0e-12);
    // Release pairs with the init above; the record is not used afterwards.
    releaseMinimumPhaseWork (work);
}
} // namespace signalroutinestest
