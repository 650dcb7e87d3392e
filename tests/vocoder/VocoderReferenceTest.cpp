/*
 * Compares each vocoder stage with the reference outputs listed in the manifest: the FFT, noise
 * draws, Dio, StoneMask, CheapTrick, D4C and real-time synthesis. The inputs are loaded once per
 * suite into a static vector that every test walks. Each stage is fed the stored outputs of the
 * stage before it rather than this code's own (StoneMask refines the stored Dio F0, and CheapTrick
 * and D4C read the stored StoneMask F0 and positions), so a failure points at one stage. Settings
 * start from the routines' defaults, with named fields overwritten from the manifest's "options".
 */
#include "vocoder/VocoderReference.h"

#include "vocoder/CheapTrick.h"
#include "vocoder/D4C.h"
#include "vocoder/Dio.h"
#include "vocoder/NoiseState.h"
#include "vocoder/StoneMask.h"
#include "vocoder/VocoderFft.h"
#include "vocoder/VocoderSynthesizer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

namespace vocoderreferencetest
{
using namespace vocoder;

namespace
{
// One manifest input with the reference outputs the tests compare against.
struct ReferenceInput
{
    juce::String name;
    int fs = 0;
    int fftSize = 0;
    int bins = 0;
    // The reference stores every stride-th frame's rows; 1 means every frame is stored.
    int stride = 1;
    std::vector<double> x;
    std::vector<double> positions;
    std::vector<double> f0Dio;
    std::vector<double> f0StoneMask;
    // The stored rows are concatenated, each bins long.
    std::vector<double> spectrogram;
    std::vector<double> aperiodicity;
    std::vector<double> synthesis;
};

std::vector<ReferenceInput> loadInputs()
{
    std::vector<ReferenceInput> inputs;
    const auto manifest = vocoderreference::manifest();

    for (const auto& name : vocoderreference::inputNames())
    {
        // manifest() re-parses the file here, once for every input.
        const auto info = manifest["inputs"][juce::Identifier (name)];
        ReferenceInput input;
        input.name = name;
        input.fs = (int) info["fs"];
        input.fftSize = (int) info["fft_size"];
        input.bins = (int) info["bins"];
        input.stride = (int) info["stride"];
        input.x = vocoderreference::readFloatsAsDoubles (name + "_input.f32");
        input.positions = vocoderreference::readDoubles (name + "_temporal_positions.f64");
        input.f0Dio = vocoderreference::readDoubles (name + "_f0_dio.f64");
        input.f0StoneMask = vocoderreference::readDoubles (name + "_f0_stonemask.f64");
        input.spectrogram = vocoderreference::readDoubles (name + "_spectrogram.f64");
        input.aperiodicity = vocoderreference::readDoubles (name + "_aperiodicity.f64");
        input.synthesis = vocoderreference::readDoubles (name + "_synth_realtime.f64");
        inputs.push_back (std::move (input));
    }

    return inputs;
}

double option (const char* stage, const char* name)
{
    return (double) vocoderreference::manifest()["options"][stage][name];
}

// Rows of every frame, allocated as the analyses expect them.
struct Rows
{
    Rows (int frames, int bins) : data ((size_t) frames * (size_t) bins), pointers ((size_t) frames)
    {
        for (int i = 0; i < frames; ++i)
            pointers[(size_t) i] = data.data() + (size_t) i * (size_t) bins;
    }

    std::vector<double> data;
    std::vector<double*> pointers;
};

double relativeError (double value, double expected)
{
    // The 1e-300 floor avoids dividing by zero; when the expected value is 0, any nonzero result
    // gives a very large error.
    return std::abs (value - expected) / std::max (std::abs (expected), 1.0e-300);
}

// Compares the stored rows (every stride-th frame) with our rows.
void expectRowsMatch (const ReferenceInput& input, const Rows& rows, const std::vector<double>& expected, double tolerance)
{
    // Integer division: storedRows is the number of complete rows stored.
    const int storedRows = (int) (expected.size() / (size_t) input.bins);
    ASSERT_GT (storedRows, 0);
    double worst = 0.0;
    int worstRow = 0;

    for (int r = 0; r < storedRows; ++r)
    {
        // Stored row r is frame r * stride; with stride 4, row 3 is frame 12.
        const double* ours = rows.pointers[(size_t) (r * input.stride)];

        for (int k = 0; k < input.bins; ++k)
        {
            const double error = relativeError (ours[k], expected[(size_t) (r * input.bins + k)]);

            // Written as a negated <= so that a NaN error replaces the current worst rather than
            // being skipped.
            if (! (error <= worst))
            {
                worst = error;
                worstRow = r * input.stride;
            }
        }
    }

    EXPECT_LE (worst, tolerance) << "worst relative error in frame " << worstRow;
}

class VocoderReference : public ::testing::Test
{
protected:
    // All tests in the suite share the loaded inputs; clearing them after the suite frees the
    // arrays.
    static void SetUpTestSuite() { inputs = loadInputs(); }
    static void TearDownTestSuite() { inputs.clear(); }

    static std::vector<ReferenceInput> inputs;
};

std::vector<ReferenceInput> VocoderReference::inputs;
} // namespace

TEST_F (VocoderReference, ManifestListsReadableInputs)
{
    // An empty list means the manifest was missing or listed nothing; the message names the folder
    // searched.
    ASSERT_FALSE (inputs.empty()) << "no inputs in " << vocoderreference::folder().getFullPathName();

    for (const auto& input : inputs)
    {
        SCOPED_TRACE (input.name.toStdString());
        const auto info = vocoderreference::manifest()["inputs"][juce::Identifier (input.name)];
        EXPECT_EQ ((int) input.x.size(), (int) info["x_length"]);
        EXPECT_EQ ((int) input.f0Dio.size(), (int) info["f0_length"]);
        EXPECT_EQ ((int) input.synthesis.size(), (int) info["rt_length"]);
        // Stored spectrogram size must equal stored_frames times bins.
        EXPECT_EQ (input.spectrogram.size(), (size_t) (int) info["stored_frames"] * (size_t) input.bins);
    }
}

TEST_F (VocoderReference, FftRowsMatch)
{
    int sets = 0;
    const auto manifest = vocoderreference::manifest();

    if (auto* files = manifest["files"].getDynamicObject())
    {
        for (const auto& property : files->getProperties())
        {
            const auto name = property.name.toString();

            // Only files named fft…_input.f64 count; the stem before the first underscore names
            // that set's forward and inverse files.
            if (! (name.startsWith ("fft") && name.endsWith ("_input.f64")))
                continue;

            SCOPED_TRACE (name.toStdString());
            const auto stem = name.upToFirstOccurrenceOf ("_", false, false);
            auto x = vocoderreference::readDoubles (name);
            const auto forward = vocoderreference::readDoubles (stem + "_forward.f64");
            const auto inverse = vocoderreference::readDoubles (stem + "_inverse_c2r.f64");
            const int n = (int) x.size();
            // The forward reference interleaves re and im for n / 2 + 1 bins, which is n + 2
            // doubles.
            ASSERT_EQ ((int) forward.size(), n + 2);
            ASSERT_EQ ((int) inverse.size(), n);

            std::vector<ComplexValue> spectrum ((size_t) n);
            std::vector<double> back ((size_t) n);
            auto forwardPlan = makeRealToComplexPlan (n, x.data(), spectrum.data(), estimateFlag);
            auto inversePlan = makeComplexToRealPlan (n, spectrum.data(), back.data(), estimateFlag);
            executePlan (forwardPlan);
            executePlan (inversePlan);

            const double scale = n; // the spectrum's magnitudes grow with n
            for (int k = 0; k <= n / 2; ++k)
            {
                // Bin k's real part is stored at 2k and its imaginary part at 2k + 1.
                EXPECT_NEAR (spectrum[(size_t) k].re, forward[(size_t) (2 * k)], 1.0e-12 * scale) << "bin " << k;
                EXPECT_NEAR (spectrum[(size_t) k].im, forward[(size_t) (2 * k + 1)], 1.0e-12 * scale) << "bin " << k;
            }

            for (int j = 0; j < n; ++j)
                EXPECT_NEAR (back[(size_t) j], inverse[(size_t) j], 1.0e-12 * scale) << "sample " << j;

            destroyPlan (forwardPlan);
            destroyPlan (inversePlan);
            ++sets;
        }
    }

    // At least one FFT set must have been found, so an empty file list cannot pass silently.
    EXPECT_GT (sets, 0);
}

TEST_F (VocoderReference, RandomNumbersMatch)
{
    const auto expected = vocoderreference::readDoubles ("randn_first16.f64");
    ASSERT_EQ (expected.size(), 16u);
    NoiseState state;
    reseedNoise (state);

    // Each draw after reseeding must equal the stored value exactly.
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ (gaussianNoise (state), expected[i]) << "draw " << i;
}

TEST_F (VocoderReference, DioF0MatchesFrameByFrame)
{
    DioSettings settings;
    initDioSettings (settings);
    // Defaults come first, then every estimation option from the manifest overrides them.
    settings.framePeriodMs = option ("f0_estimation", "frame_period_ms");
    settings.f0Floor = option ("f0_estimation", "f0_floor_hz");
    settings.f0Ceiling = option ("f0_estimation", "f0_ceil_hz");
    settings.channelsPerOctave = option ("f0_estimation", "channels_in_octave");
    settings.speed = (int) option ("f0_estimation", "speed");
    settings.allowedRange = option ("f0_estimation", "allowed_range");

    for (const auto& input : inputs)
    {
        SCOPED_TRACE (input.name.toStdString());
        const int frames = dioFrameCount (input.fs, (int) input.x.size(), settings.framePeriodMs);
        // The frame count must match before the stored arrays are indexed by frame.
        ASSERT_EQ (frames, (int) input.f0Dio.size());
        std::vector<double> positions ((size_t) frames), f0 ((size_t) frames);
        estimateF0Dio (input.x.data(), (int) input.x.size(), input.fs, settings, positions.data(), f0.data());

        for (int i = 0; i < frames; ++i)
        {
            EXPECT_NEAR (positions[(size_t) i], input.positions[(size_t) i], 1.0e-12);
            // Voiced or unvoiced must agree on every frame; F0 itself is compared, to 0.1%, only
            // where the reference is voiced.
            EXPECT_EQ (f0[(size_t) i] > 0.0, input.f0Dio[(size_t) i] > 0.0) << "frame " << i;

            if (input.f0Dio[(size_t) i] > 0.0)
            {
                EXPECT_LE (relativeError (f0[(size_t) i], input.f0Dio[(size_t) i]), 1.0e-3) << "frame " << i;
            }
        }
    }
}

TEST_F (VocoderReference, StoneMaskF0MatchesFrameByFrame)
{
    for (const auto& input : inputs)
    {
        SCOPED_TRACE (input.name.toStdString());
        const int frames = (int) input.f0Dio.size();
        std::vector<double> refined ((size_t) frames);
        // The stored Dio F0 and positions are the input, so only StoneMask is being tested here.
        refineF0StoneMask (input.x.data(), (int) input.x.size(), input.fs, input.positions.data(), input.f0Dio.data(), frames,
                           refined.data());

        for (int i = 0; i < frames; ++i)
        {
            EXPECT_EQ (refined[(size_t) i] > 0.0, input.f0StoneMask[(size_t) i] > 0.0) << "frame " << i;

            if (input.f0StoneMask[(size_t) i] > 0.0)
            {
                EXPECT_LE (relativeError (refined[(size_t) i], input.f0StoneMask[(size_t) i]), 1.0e-3) << "frame " << i;
            }
        }
    }
}

TEST_F (VocoderReference, CheapTrickRowsMatch)
{
    for (const auto& input : inputs)
    {
        SCOPED_TRACE (input.name.toStdString());
        CheapTrickSettings settings;
        initCheapTrickSettings (input.fs, settings);
        settings.q1 = option ("spectral_envelope", "q1");
        settings.f0Floor = option ("spectral_envelope", "f0_floor_hz");
        // The size is computed after q1 and f0Floor are set, because cheapTrickFftSize reads the
        // settings.
        settings.fftSize = cheapTrickFftSize (input.fs, settings);
        ASSERT_EQ (settings.fftSize, input.fftSize);

        const int frames = (int) input.f0StoneMask.size();
        Rows rows (frames, input.bins);
        estimateEnvelopeCheapTrick (input.x.data(), (int) input.x.size(), input.fs, input.positions.data(),
                                    input.f0StoneMask.data(), frames, settings, rows.pointers.data());
        // The rows are checked to a relative 1e-9; for D4C below it is 1e-8.
        expectRowsMatch (input, rows, input.spectrogram, 1.0e-9);
    }
}

TEST_F (VocoderReference, D4CRowsMatch)
{
    for (const auto& input : inputs)
    {
        SCOPED_TRACE (input.name.toStdString());
        D4CSettings settings;
        initD4CSettings (settings);
        // Only the threshold is taken from the options; the rest stay at their defaults.
        settings.threshold = option ("aperiodicity", "threshold");

        const int frames = (int) input.f0StoneMask.size();
        Rows rows (frames, input.bins);
        estimateAperiodicityD4C (input.x.data(), (int) input.x.size(), input.fs, input.positions.data(),
                                 input.f0StoneMask.data(), frames, input.fftSize, settings, rows.pointers.data());
        expectRowsMatch (input, rows, input.aperiodicity, 1.0e-8);
    }
}

TEST_F (VocoderReference, RealTimeSynthesisMatches)
{
    const double framePeriod = option ("realtime_synthesis", "frame_period_ms");
    const int bufferSize = (int) option ("realtime_synthesis", "buffer_size");
    // Frame period, buffer size and queue depth come from the manifest so that the buffers line up
    // with the stored output.
    const int queueFrames = (int) option ("realtime_synthesis", "queue_frames");

    for (const auto& input : inputs)
    {
        SCOPED_TRACE (input.name.toStdString());
        const auto& expected = input.synthesis;
        const int frames = (int) input.f0StoneMask.size();
        std::vector<const double*> envelopeRows ((size_t) frames), aperiodicityRows ((size_t) frames);

        // The synthesizer needs a row for every frame. Where the reference stores only some
        // rows, the rest come from our own analyses (checked against the stored rows above).
        Rows ownEnvelope (frames, input.bins), ownAperiodicity (frames, input.bins);

        // Own rows are computed only when some are missing, using default settings apart from the
        // input's FFT size.
        if (input.stride != 1)
        {
            CheapTrickSettings cheapTrick;
            initCheapTrickSettings (input.fs, cheapTrick);
            cheapTrick.fftSize = input.fftSize;
            D4CSettings d4c;
            initD4CSettings (d4c);
            estimateEnvelopeCheapTrick (input.x.data(), (int) input.x.size(), input.fs, input.positions.data(),
                                        input.f0StoneMask.data(), frames, cheapTrick, ownEnvelope.pointers.data());
            estimateAperiodicityD4C (input.x.data(), (int) input.x.size(), input.fs, input.positions.data(),
                                     input.f0StoneMask.data(), frames, input.fftSize, d4c, ownAperiodicity.pointers.data());
        }

        for (int i = 0; i < frames; ++i)
        {
            const bool stored = input.stride == 1;
            // With stride 1 the rows point straight into the stored arrays at i * bins.
            envelopeRows[(size_t) i] = stored ? input.spectrogram.data() + (size_t) i * (size_t) input.bins : ownEnvelope.pointers[(size_t) i];
            aperiodicityRows[(size_t) i] = stored ? input.aperiodicity.data() + (size_t) i * (size_t) input.bins
                                                  : ownAperiodicity.pointers[(size_t) i];
        }

        VocoderSynthesizer synth;
        initSynthesizer (input.fs, framePeriod, input.fftSize, bufferSize, queueFrames, synth);
        std::vector<double> output;

        for (int i = 0; i < frames; ++i)
        {
            // Frames are queued one at a time and each must be accepted; after each one, every
            // ready buffer is drained, appending bufferSize samples of synth.buffer to the output.
            ASSERT_EQ (queueSynthesisFrames (input.f0StoneMask.data() + i, 1, envelopeRows.data() + i, aperiodicityRows.data() + i, synth), 1);

            while (synthesizeNextBuffer (synth) == 1)
                output.insert (output.end(), synth.buffer.begin(), synth.buffer.begin() + bufferSize);
        }

        // The synthesizer is released before the comparison, since the output has already been
        // copied out.
        releaseSynthesizer (synth);
        // The total length must match exactly before samples are compared.
        ASSERT_EQ (output.size(), expected.size());

        double peak = 0.0;
        double worst = 0.0;
        size_t worstIndex = 0;

        for (size_t n = 0; n < expected.size(); ++n)
        {
            peak = std::max (peak, std::abs (expected[n]));

            // The same negated comparison as in expectRowsMatch, so a NaN difference replaces the
            // current worst.
            if (! (std::abs (output[n] - expected[n]) <= worst))
            {
                worst = std::abs (output[n] - expected[n]);
                worstIndex = n;
            }
        }

        // The bound is absolute, scaled by the reference's peak: 1e-9 of the largest stored
        // magnitude.
        EXPECT_LE (worst, 1.0e-9 * peak) << "worst at sample " << worstIndex;
    }
}
} // namespace vocoderreferencetest
