/*
 * Runs SpectralStretcher on one mono channel at 48 kHz in 256-sample chunks and judges the output
 * by single-frequency DFT probes over its last 16384 samples. Each test starts from a rig
 * configured with a 2880-sample block and a 720-sample hop at unity transpose, then sets its own
 * transpose factor. Level checks skip the first three blocks, so start-up and latency do not
 * count. The tests cover unity pass-through, pitch moves by a ratio, bypass after long silence,
 * and whether formant compensation keeps the spectral envelope's peak in place.
 */
#include "effects/SpectralStretcher.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace spectralstretchertest
{
namespace
{
constexpr double twoPi = 6.283185307179586;
constexpr double rate = 48000.0;
// The hop is a quarter of the block, and 3072 is the FFT length StretchStft uses for a 2880-sample
// block, which gives binHz = 15.625 Hz.
constexpr int block = 2880, hop = 720;
constexpr double binHz = rate / 3072.0;

std::vector<float> render (const std::function<double (double)>& signal, size_t n)
{
    std::vector<float> x (n);
    for (size_t i = 0; i < n; ++i)
        x[i] = (float) signal ((double) i / rate);
    return x;
}

// Each call hands over the same count of input and output samples, so the output has the input's
// length and stays aligned with it chunk by chunk.
std::vector<float> stretch (SpectralStretcher& stretcher, const std::vector<float>& input, int chunk = 256)
{
    std::vector<float> output (input.size());
    for (size_t start = 0; start < input.size(); start += (size_t) chunk)
    {
        const auto n = (int) std::min ((size_t) chunk, input.size() - start);
        const float* in[] = { input.data() + start };
        float* out[] = { output.data() + start };
        stretcher.process (in, n, out, n);
    }
    return output;
}

// Hann-windowed spectrum magnitude of the signal's tail at a frequency.
double magnitudeAt (const std::vector<float>& x, double hz, size_t length = 16384)
{
    // Correlating the windowed tail with a complex exponential at hz gives one DFT value at any
    // frequency, not only at FFT bin centres; x must hold at least `length` samples, and the
    // default 16384 covers the last ~0.34 s.
    const auto start = x.size() - length;
    std::complex<double> sum;
    for (size_t i = 0; i < length; ++i)
    {
        const auto w = 0.5 - 0.5 * std::cos (twoPi * (double) i / (double) length);
        sum += w * (double) x[start + i] * std::polar (1.0, -twoPi * hz * (double) i / rate);
    }
    return std::abs (sum);
}

double strongestFrequency (const std::vector<float>& x, double low, double high)
{
    double best = low, bestMagnitude = 0.0;
    // Steps through the range in 0.25 Hz increments; the first maximum wins ties, and best stays
    // at low if every magnitude is zero.
    for (auto hz = low; hz <= high; hz += 0.25)
        if (const auto m = magnitudeAt (x, hz); m > bestMagnitude)
            bestMagnitude = m, best = hz;
    return best;
}

double rms (const std::vector<float>& x, size_t from)
{
    double sum = 0.0;
    for (auto i = from; i < x.size(); ++i)
        sum += (double) x[i] * x[i];
    // RMS from index `from` to the end; the tests pass 3·block = 8640.
    return std::sqrt (sum / (double) (x.size() - from));
}

struct StretcherRig : ::testing::Test
{
    SpectralStretcher stretcher;

    // Each test gets a freshly configured stretcher; the formant test also calls SetUp itself to
    // reset between its cases.
    void SetUp() override
    {
        stretcher.configure (block, hop);
        stretcher.setTransposeFactor (1.0f, 0.0f);
        stretcher.reset();
    }
};

// Small corrections land within 5 cents; large shifts within a fifth of a
// bin (the interpolated phase history pulls a partial slightly toward the
// stronger of its two source bins).
struct ShiftCase
{
    // The first case's 440·0.0029 ≈ 1.28 Hz is about 5 cents at 440 Hz; the others allow binHz/5 =
    // 3.125 Hz.
    double inputHz, semitones, toleranceHz;
};

void PrintTo (const ShiftCase& c, std::ostream* out)
{
    *out << c.inputHz << " Hz by " << c.semitones << " st";
}

struct StretcherShift : StretcherRig, ::testing::WithParamInterface<ShiftCase>
{
};
} // namespace

TEST_F (StretcherRig, ratioOneKeepsFrequencyAndLevel)
{
    const auto input = render ([] (double t) { return 0.3 * std::sin (twoPi * 220.0 * t) + 0.1 * std::sin (twoPi * 660.0 * t); }, 48000);
    const auto output = stretch (stretcher, input);
    // The latency is one block, 2880 samples.
    EXPECT_EQ (stretcher.getLatency(), block);
    EXPECT_NEAR (strongestFrequency (output, 200.0, 240.0), 220.0, 0.5);
    // The level must be within 5% of the input's over everything after the first three blocks.
    EXPECT_NEAR (rms (output, 3 * block) / rms (input, 3 * block), 1.0, 0.05);
}

TEST_P (StretcherShift, tonesMoveByTheRatio)
{
    const auto [hz, semitones, toleranceHz] = GetParam();
    const auto ratio = std::pow (2.0, semitones / 12.0);
    // The search window of ±10% around hz·ratio keeps the tone's octave partial out; for example,
    // 600 Hz down 12 semitones is searched between 270 and 330 Hz, so 600 Hz is excluded.
    stretcher.setTransposeFactor ((float) ratio, 0.18f);
    const auto input = render ([hz = hz] (double t) { return 0.3 * std::sin (twoPi * hz * t) + 0.15 * std::sin (twoPi * 2.0 * hz * t); }, 48000);
    const auto output = stretch (stretcher, input);
    const auto expected = hz * ratio;
    EXPECT_NEAR (strongestFrequency (output, expected * 0.9, expected * 1.1), expected, toleranceHz);
    EXPECT_NEAR (rms (output, 3 * block) / rms (input, 3 * block), 1.0, 0.25);
}

// The first case pulls 452 Hz to 440 Hz: 12·log2(440/452) ≈ −0.47 semitones.
INSTANTIATE_TEST_SUITE_P (Shifts, StretcherShift,
                          ::testing::Values (ShiftCase { 452.0, 12.0 * std::log2 (440.0 / 452.0), 440.0 * 0.0029 },
                                             ShiftCase { 220.0, 2.0, binHz / 5.0 }, ShiftCase { 220.0, -2.0, binHz / 5.0 },
                                             ShiftCase { 150.0, 7.0, binHz / 5.0 }, ShiftCase { 600.0, -12.0, binHz / 5.0 }),
                          [] (const auto& shiftInfo)
                          {
                              // Test names come from the case's parameters, for example
                              // hz150Up700Cents, or hz452Down47Cents for the first case.
                              return "hz" + std::to_string ((int) shiftInfo.param.inputHz) + (shiftInfo.param.semitones < 0 ? "Down" : "Up")
                                     + std::to_string ((int) std::round (std::abs (shiftInfo.param.semitones) * 100.0)) + "Cents";
                          });

// After two blocks of digital silence the input passes unchanged and
// undelayed until sound returns; shorter silence is still processed.
TEST_F (StretcherRig, longSilencePassesThroughUndelayed)
{
    // A ratio of 1.1 makes the stretcher actually process the tone before the silence arrives.
    stretcher.setTransposeFactor (1.1f, 0.18f);
    auto input = render ([] (double t) { return 0.3 * std::sin (twoPi * 300.0 * t); }, 9600);
    stretch (stretcher, input);

    // 2·2880 + 512 = 6272 zeros, which is longer than two blocks.
    std::vector<float> silence (2 * block + 512, 0.0f);
    stretch (stretcher, silence);
    // The alternating 1e-9 and 0 samples are nonzero, so an exact vector match shows they came
    // through unchanged and undelayed rather than zeroed or shifted by the latency.
    std::vector<float> tiny (256);
    for (size_t i = 0; i < tiny.size(); ++i)
        tiny[i] = i % 2 == 0 ? 1.0e-9f : 0.0f;
    EXPECT_EQ (stretch (stretcher, tiny), tiny);
}

// Formants: a low voice-like tone whose harmonics follow one resonance. With
// formant compensation the resonance stays where it was; without, it moves
// with the pitch.
TEST_F (StretcherRig, formantCompensationKeepsTheEnvelopePeakInPlace)
{
    // Harmonics of 110 Hz below 5000 Hz are weighted by a Gaussian in octaves around 1100 Hz, 0.12
    // octave wide, so the tenth harmonic is the loudest; each harmonic h starts at phase h.
    constexpr double f0 = 110.0, formantHz = 1100.0;
    const auto voice = [] (double t)
    {
        double sum = 0.0;
        for (int h = 1; h * f0 < 5000.0; ++h)
        {
            const auto octaves = std::log2 (h * f0 / formantHz);
            sum += 0.2 * std::exp (-octaves * octaves / (2.0 * 0.12 * 0.12)) * std::sin (twoPi * h * f0 * t + h);
        }
        return sum;
    };
    const auto input = render (voice, 48000);

    // Among the shifted fundamental's harmonics below 4000 Hz, returns the frequency of the
    // loudest.
    const auto envelopePeak = [] (const std::vector<float>& x, double fundamental)
    {
        double best = 0.0, bestMagnitude = 0.0;
        for (int h = 1; h * fundamental < 4000.0; ++h)
            if (const auto m = magnitudeAt (x, h * fundamental); m > bestMagnitude)
                bestMagnitude = m, best = h * fundamental;
        return best;
    };

    for (const auto semitones : { -2.0, 2.0 })
    {
        const auto ratio = std::pow (2.0, semitones / 12.0);
        for (const auto keep : { true, false })
        {
            // Resets the stretcher so each case starts fresh; keepFormants is then set for that
            // case after SetUp.
            SetUp();
            stretcher.setTransposeFactor ((float) ratio, 0.18f);
            stretcher.keepFormants = keep;
            const auto peak = envelopePeak (stretch (stretcher, input), f0 * ratio);
            const auto octavesMoved = std::log2 (peak / formantHz);
            // At +2 semitones the ratio is ≈ 1.1225. Without compensation the peak should land
            // near 1100·1.1225 ≈ 1235 Hz, about 0.167 octave up, within 0.06 octave. With
            // compensation it must stay within a third of an octave of 1100 Hz.
            if (keep)
                EXPECT_LT (std::abs (octavesMoved), 1.0 / 3.0) << semitones << " st, peak at " << peak;
            else
                EXPECT_NEAR (octavesMoved, semitones / 12.0, 0.06) << semitones << " st, peak at " << peak;
        }
    }
}
} // namespace spectralstretchertest
