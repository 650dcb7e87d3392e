/*
 * Estimates an F0 contour from a waveform. The input is decimated and its mean removed, then
 * low-cut in the frequency domain. For each band, the spectrum is multiplied by a Nuttall window
 * spectrum and inverse-transformed, and the intervals between four kinds of zero crossing of the
 * filtered signal give per-frame rate estimates. Their mean is the band's candidate and their
 * spread, relative to the candidate, is its score. The lowest-scoring band wins per frame, and
 * fixContour removes jumps and short voiced runs, then extends the remaining runs through the
 * candidates. A DioWorkspace keeps plans and kept spectra between calls for as long as the
 * parameters stay the same.
 */
#include "vocoder/Dio.h"

#include "dsp/core/Constants.h"

#include "vocoder/SignalRoutines.h"
#include "vocoder/VocoderFft.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace vocoder
{
namespace
{
static constexpr double rejectedScore = 100000.0;         // score of a band without a candidate
static constexpr double lowCutFrequency = 50.0;           // Hz, the input's low-cut filter

// Locations (s) and rates (Hz) of the intervals between consecutive negative-going
// zero crossings of v.
struct EventSeries
{
    std::vector<double> locations;
    std::vector<double> rates;
    int count = 0;
};

// A crossing is v[i] > 0 and v[i+1] <= 0; its sub-sample position comes from linear interpolation,
// e.g. v[3] = 0.5, v[4] = -0.5 gives 4 - 0.5 / -1 = 4.5. The first crossing only starts the
// series, so count is one less than the number of crossings, and each interval is stored at its
// midpoint in seconds.
void findNegativeCrossings (const double* v, int n, double actualRate, EventSeries& series)
{
    series.count = 0;
    series.rates.clear();
    series.locations.clear();
    double previousFine = 0.0;
    int edges = 0;

    for (int i = 0; i < n - 1; ++i)
    {
        if (v[i] > 0.0 && v[i + 1] <= 0.0)
        {
            const int p = i + 1;
            const double fine = p - v[p - 1] / (v[p] - v[p - 1]);

            if (edges > 0)
            {
                series.rates.push_back (actualRate / (fine - previousFine));
                series.locations.push_back ((previousFine + fine) * 0.5 / actualRate);
                ++series.count;
            }

            previousFine = fine;
            ++edges;
        }
    }
}

// Builds a zero-phase high-pass kernel, a unit impulse minus a Hann low-pass normalised to sum 1,
// centred at index 0 with its left half wrapped to the end. Example with length 3: Hann 0.5, 1,
// 0.5 sums to 2, giving -0.25, -0.5, -0.25; after the shift and +1, h[0] = 0.5 and h[1] =
// h[fftSize-1] = -0.25.
void designLowCut (int length, int fftSize, double* h)
{
    for (int i = 1; i <= length; ++i)
        h[i - 1] = 0.5 - 0.5 * std::cos (i * 2.0 * 3.141592653589793 / (length + 1));

    for (int i = length; i < fftSize; ++i)
        h[i] = 0.0;

    double sum = 0.0;

    for (int i = 0; i < length; ++i)
        sum += h[i];

    for (int i = 0; i < length; ++i)
        h[i] = -h[i] / sum;

    const int centre = (length - 1) / 2;

    for (int i = 0; i < centre; ++i)
        h[fftSize - centre + i] = h[i];

    for (int i = 0; i < length; ++i)
        h[i] = h[i + centre];

    h[0] += 1.0;
}

// realBuffer is both the forward input and the backward output, and bandSpectrum is both the
// forward output and the backward input. The plans are made on these buffers' data, so the vectors
// must not be reallocated after the plans exist. Copying is disabled so the destructor cannot
// destroy the same plans twice.
struct DioWork
{
    int fftSize = 0;
    int yLength = 0;
    double actualRate = 0.0;
    std::vector<double> realBuffer;
    std::vector<ComplexValue> ySpectrum;
    std::vector<ComplexValue> bandSpectrum;
    VocoderFftPlan forward;
    VocoderFftPlan backward;
    // Spectra that depend only on the sizes, the rate and the band: empty until first made.
    std::vector<ComplexValue> lowCutSpectrum;
    // One kept window spectrum per band, sized to the band count when the cache is built.
    std::vector<std::vector<ComplexValue>> bandWindowSpectra;

    DioWork() = default;
    ~DioWork()
    {
        destroyPlan (forward);
        destroyPlan (backward);
    }

    JUCE_DECLARE_NON_COPYABLE (DioWork)
};

// The spectrum `make` leaves in bandSpectrum after one forward transform of the real
// buffer it fills, made once and kept in `kept`.
template <typename Fill>
const std::vector<ComplexValue>& keptSpectrum (DioWork& work, std::vector<ComplexValue>& kept, Fill fill)
{
    // An empty vector means not yet made; a changed parameter key replaces the whole cache, so a
    // kept spectrum never outlives the sizes it was made for.
    if (kept.empty())
    {
        auto& s = work.realBuffer;
        std::fill (s.begin(), s.end(), 0.0);
        fill (s.data());
        executePlan (work.forward);
        kept.assign (work.bandSpectrum.begin(), work.bandSpectrum.begin() + work.fftSize / 2 + 1);
    }
    return kept;
}

// a x b for bins 0 .. fftSize/2, into `out`.
void multiplySpectra (const std::vector<ComplexValue>& a, const std::vector<ComplexValue>& b, int fftSize, std::vector<ComplexValue>& out)
{
    // A bin-wise complex product, i.e. circular convolution of the two real sequences. `out` may
    // be the same vector as `a`, as in computeInputSpectrum, because both factors of a bin are
    // read into p and q before that bin is written.
    for (int i = 0; i <= fftSize / 2; ++i)
    {
        const auto p = a[(size_t) i];
        const auto q = b[(size_t) i];
        out[(size_t) i] = { p.re * q.re - p.im * q.im, p.re * q.im + p.im * q.re };
    }
}

// Leaves the low-cut spectrum of the zero-mean, zero-padded signal in ySpectrum, which every band
// then reuses. With ratio 1, yLength is xLength + 1, so the mean also counts one padded zero.
void computeInputSpectrum (const double* x, int xLength, int ratio, DioWork& work)
{
    auto& y = work.realBuffer;
    std::fill (y.begin(), y.end(), 0.0);

    if (ratio == 1)
        std::copy (x, x + xLength, y.begin());
    else
        decimateSignal (x, xLength, ratio, y.data());

    double mean = 0.0;

    for (int i = 0; i < work.yLength; ++i)
        mean += y[(size_t) i];

    mean /= work.yLength;

    for (int i = 0; i < work.yLength; ++i)
        y[(size_t) i] -= mean;

    for (int i = work.yLength; i < work.fftSize; ++i)
        y[(size_t) i] = 0.0;

    // forward writes into bandSpectrum; keep the signal's spectrum in ySpectrum.
    executePlan (work.forward);
    std::copy (work.bandSpectrum.begin(), work.bandSpectrum.begin() + work.fftSize / 2 + 1, work.ySpectrum.begin());

    // Low-cut length is round(actualRate / 50) * 2 + 1, e.g. 882 * 2 + 1 = 1765 taps at 44100 Hz.
    const auto& lowCut = keptSpectrum (work, work.lowCutSpectrum, [&work] (double* h) {
        designLowCut (roundHalfAway (work.actualRate / lowCutFrequency) * 2 + 1, work.fftSize, h);
    });
    multiplySpectra (work.ySpectrum, lowCut, work.fftSize, work.ySpectrum);
}

// The Nuttall window of 4 * half samples acts as a low-pass near `boundary`. Example: actualRate
// 44100 and boundary 100 give half = round(220.5) = 221, an 884-sample window and a 442-sample
// shift.
void bandCandidates (DioWork& work, int band, double boundary, const double* framePositions, int frameCount, double f0Floor,
                     double f0Ceiling, std::vector<EventSeries>& events, double* candidates, double* scores)
{
    const int half = roundHalfAway (work.actualRate / boundary * 0.5);
    const int fftSize = work.fftSize;
    const int yLength = work.yLength;
    auto& s = work.realBuffer;

    const auto& window = keptSpectrum (work, work.bandWindowSpectra[(size_t) band], [half] (double* w) { nuttallWindow (half * 4, w); });
    multiplySpectra (work.ySpectrum, window, fftSize, work.bandSpectrum);
    executePlan (work.backward);

    // Removes the window's delay of 2 * half samples so the events line up with the frame times.
    for (int i = 0; i < yLength; ++i)
        s[(size_t) i] = s[(size_t) (i + 2 * half)];

    // The four series are the negative-going crossings of the filtered signal, of its negation, of
    // its first difference and of the negated difference.
    findNegativeCrossings (s.data(), yLength, work.actualRate, events[0]);

    for (int i = 0; i < yLength; ++i)
        s[(size_t) i] = -s[(size_t) i];

    findNegativeCrossings (s.data(), yLength, work.actualRate, events[1]);

    for (int i = 0; i < yLength - 1; ++i)
        s[(size_t) i] = s[(size_t) i] - s[(size_t) i + 1];

    findNegativeCrossings (s.data(), yLength - 1, work.actualRate, events[2]);

    for (int i = 0; i < yLength - 1; ++i)
        s[(size_t) i] = -s[(size_t) i];

    findNegativeCrossings (s.data(), yLength - 1, work.actualRate, events[3]);

    // Each series needs at least three intervals to be interpolated over frames; otherwise every
    // frame of this band is rejected.
    const bool enoughEvents = std::all_of (events.begin(), events.end(), [] (const EventSeries& e) { return e.count >= 3; });

    if (! enoughEvents)
    {
        for (int i = 0; i < frameCount; ++i)
        {
            candidates[i] = 0.0;
            scores[i] = rejectedScore;
        }

        return;
    }

    // Series-major layout: series e at frame i is rates[e * frameCount + i].
    std::vector<double> rates (4 * (size_t) frameCount);

    for (int e = 0; e < 4; ++e)
        interpolateLinear (events[(size_t) e].locations.data(), events[(size_t) e].rates.data(), events[(size_t) e].count,
                           framePositions, frameCount, rates.data() + (size_t) e * (size_t) frameCount);

    for (int i = 0; i < frameCount; ++i)
    {
        const double r0 = rates[(size_t) i];
        const double r1 = rates[(size_t) (frameCount + i)];
        const double r2 = rates[(size_t) (2 * frameCount + i)];
        const double r3 = rates[(size_t) (3 * frameCount + i)];
        // The candidate is the mean of the four rates and the score their sample deviation.
        // Example: 100, 102, 98, 100 give c = 100 and score sqrt(8 / 3) ≈ 1.63.
        const double c = (r0 + r1 + r2 + r3) * 0.25;
        double score = std::sqrt (((r0 - c) * (r0 - c) + (r1 - c) * (r1 - c) + (r2 - c) * (r2 - c) + (r3 - c) * (r3 - c)) / 3.0);
        double candidate = c;

        // A candidate must lie within this band's octave [boundary / 2, boundary] and within
        // [f0Floor, f0Ceiling].
        if (c > boundary || c < boundary / 2.0 || c > f0Ceiling || c < f0Floor)
        {
            candidate = 0.0;
            score = rejectedScore;
        }

        candidates[i] = candidate;
        scores[i] = score;
    }
}

// The candidate of frame `target` nearest to the linear prediction from `current` and
// `previous`, or 0 when it is further than allowedRange from the prediction.
double selectBestF0 (double current, double previous, const std::vector<std::vector<double>>& candidates, int target,
                     double allowedRange)
{
    // Half-step linear extrapolation, current + (current - previous) / 2; e.g. 200 after 190
    // predicts 205.
    const double reference = (current * 3.0 - previous) * 0.5;
    double best = candidates[0][(size_t) target];
    double minimumError = std::abs (reference - best);

    for (size_t band = 1; band < candidates.size(); ++band)
    {
        const double error = std::abs (reference - candidates[band][(size_t) target]);

        if (error < minimumError)
        {
            minimumError = error;
            best = candidates[band][(size_t) target];
        }
    }

    // The test is a relative error: with allowedRange 0.1 and reference 205, a best of 230 gives
    // |1 - 230/205| ≈ 0.122 and is dropped to 0.
    return std::abs (1.0 - best / reference) > allowedRange ? 0.0 : best;
}

// Always odd. Example: a 5 ms period and an f0Floor of 71 give (int)(0.5 + 2.82) = 3, so the
// result is 7 frames.
int voiceRangeMinimumOf (double framePeriodMs, double f0Floor)
{
    return (int) (0.5 + 1000.0 / framePeriodMs / f0Floor) * 2 + 1;
}

// Runs in four steps: clear the edges and large jumps, remove voiced runs shorter than
// voiceRangeMinimum, then extend the survivors forward and backward through the candidates. The
// caller ensures frameCount > voiceRangeMinimum, so the edge indices stay in range.
void fixContour (const std::vector<double>& best, const std::vector<std::vector<double>>& candidates, double framePeriodMs,
                 double f0Floor, double allowedRange, double* f0)
{
    const int frameCount = (int) best.size();
    const int voiceRangeMinimum = voiceRangeMinimumOf (framePeriodMs, f0Floor);

    std::vector<double> base = best;

    for (int i = 0; i < voiceRangeMinimum; ++i)
    {
        base[(size_t) i] = 0.0;
        base[(size_t) (frameCount - 1 - i)] = 0.0;
    }

    std::vector<double> step1 ((size_t) frameCount, 0.0);

    // A frame whose relative change from the previous frame reaches allowedRange is cleared;
    // frames below voiceRangeMinimum stay 0.
    for (int i = voiceRangeMinimum; i < frameCount; ++i)
    {
        const double change = std::abs ((base[(size_t) i] - base[(size_t) i - 1]) / (1.0e-12 + base[(size_t) i]));
        step1[(size_t) i] = change < allowedRange ? base[(size_t) i] : 0.0;
    }

    const int centre = (voiceRangeMinimum - 1) / 2;
    std::vector<double> step2 = step1;

    // A frame survives only if every frame within `centre` of it is voiced, so any voiced run
    // shorter than 2 * centre + 1 frames vanishes entirely.
    for (int i = centre; i < frameCount - centre; ++i)
        for (int j = -centre; j <= centre; ++j)
            if (step1[(size_t) (i + j)] == 0.0)
            {
                step2[(size_t) i] = 0.0;
                break;
            }

    // A negative edge is the last voiced frame before a gap; a positive edge is the first voiced
    // frame after one. Frame 0 and the last frame are always 0 here, so j - 1 and j + 1 below stay
    // in range.
    std::vector<int> negativeEdges, positiveEdges;

    for (int i = 1; i < frameCount; ++i)
    {
        if (step2[(size_t) i] == 0.0 && step2[(size_t) i - 1] != 0.0)
            negativeEdges.push_back (i - 1);
        else if (step2[(size_t) i - 1] == 0.0 && step2[(size_t) i] != 0.0)
            positiveEdges.push_back (i);
    }

    std::vector<double> step3 = step2;

    // Each run is extended forward until a prediction fails or the next run's end is reached.
    for (size_t k = 0; k < negativeEdges.size(); ++k)
    {
        const int limit = k + 1 < negativeEdges.size() ? negativeEdges[k + 1] : frameCount - 1;

        for (int j = negativeEdges[k]; j < limit; ++j)
        {
            step3[(size_t) j + 1] = selectBestF0 (step3[(size_t) j], step3[(size_t) j - 1], candidates, j + 1, allowedRange);

            if (step3[(size_t) j + 1] == 0.0)
                break;
        }
    }

    std::copy (step3.begin(), step3.end(), f0);

    // Backward extension works on f0, from the last positive edge down to the previous positive
    // edge, or down to frame 1 for the first edge.
    for (int k = (int) positiveEdges.size() - 1; k >= 0; --k)
    {
        const int limit = k == 0 ? 1 : positiveEdges[(size_t) k - 1];

        for (int j = positiveEdges[(size_t) k]; j > limit; --j)
        {
            f0[j - 1] = selectBestF0 (f0[j], f0[j + 1], candidates, j - 1, allowedRange);

            if (f0[j - 1] == 0.0)
                break;
        }
    }
}

} // namespace

// Key holds every parameter that fixes sizes, band boundaries and kept spectra; allowedRange is
// left out because it is used only in fixContour.
struct DioWorkspace::Cache
{
    struct Key
    {
        int fs = 0, xLength = 0;
        double framePeriodMs = 0.0, f0Floor = 0.0, f0Ceiling = 0.0, channelsPerOctave = 0.0;
        int speed = 0;

        bool operator== (const Key&) const = default;
    };

    Key key;
    DioWork work;
};

namespace
{
void dioEstimateBody (const double* x, int xLength, int fs, double framePeriodMs, double f0Floor, double f0Ceiling,
                      double channelsPerOctave, int speed, double allowedRange, double* framePositions, double* f0,
                      DioWorkspace* workspace)
{
    // Example: floor 71, ceiling 800 and 2 channels per octave give log2(11.27) * 2 = 6.99, so 1 +
    // 6 = 7 bands. The first boundary is 71 * 2^0.5 ≈ 100.4 Hz.
    const int bandCount = 1 + (int) (std::log (f0Ceiling / f0Floor) / dspcore::ln2<double> * channelsPerOctave);
    std::vector<double> boundaries ((size_t) bandCount);

    for (int i = 0; i < bandCount; ++i)
        boundaries[(size_t) i] = f0Floor * std::pow (2.0, (i + 1) / channelsPerOctave);

    // Speeds below 2 mean no decimation; the decimation factor is capped at 12.
    const int ratio = speed < 2 ? 1 : std::min (speed, 12);
    const int frameCount = dioFrameCount (fs, xLength, framePeriodMs);

    for (int i = 0; i < frameCount; ++i)
        framePositions[i] = i * framePeriodMs / 1000.0;

    // Too short for the contour fixing to keep any frame: every frame is unvoiced.
    if (frameCount <= voiceRangeMinimumOf (framePeriodMs, f0Floor))
    {
        std::fill (f0, f0 + frameCount, 0.0);
        return;
    }

    // Without a caller workspace, a local one is built and discarded on every call.
    DioWorkspace localWorkspace;
    auto& cache = workspace != nullptr ? *workspace : localWorkspace;
    const int yLength = 1 + xLength / ratio;
    const double actualRate = (double) fs / ratio;
    // Leaves room beyond the signal for the longest band window (that of the lowest boundary) and
    // the low-cut kernel.
    const int fftSize = suitableFftSize (yLength + 4 * (int) (1.0 + actualRate / boundaries[0] / 2.0)
                                         + 2 * roundHalfAway (actualRate / lowCutFrequency) + 1);
    const DioWorkspace::Cache::Key key { fs, xLength, framePeriodMs, f0Floor, f0Ceiling, channelsPerOctave, speed };

    if (cache.cache == nullptr || ! (cache.cache->key == key))
    {
        cache.cache = std::make_unique<DioWorkspace::Cache>();
        cache.cache->key = key;
        auto& fresh = cache.cache->work;
        fresh.yLength = yLength;
        fresh.actualRate = actualRate;
        fresh.fftSize = fftSize;
        fresh.realBuffer.assign ((size_t) fftSize, 0.0);
        fresh.ySpectrum.assign ((size_t) fftSize / 2 + 1, ComplexValue {});
        fresh.bandSpectrum.assign ((size_t) fftSize / 2 + 1, ComplexValue {});
        // The plans are made after the buffers are sized, which the plan binding in DioWork
        // requires.
        fresh.forward = makeRealToComplexPlan (fftSize, fresh.realBuffer.data(), fresh.bandSpectrum.data(), estimateFlag);
        fresh.backward = makeComplexToRealPlan (fftSize, fresh.bandSpectrum.data(), fresh.realBuffer.data(), estimateFlag);
        fresh.bandWindowSpectra.resize ((size_t) bandCount);
    }

    auto& work = cache.cache->work;
    computeInputSpectrum (x, xLength, ratio, work);

    std::vector<std::vector<double>> candidates ((size_t) bandCount, std::vector<double> ((size_t) frameCount));
    std::vector<std::vector<double>> scores ((size_t) bandCount, std::vector<double> ((size_t) frameCount));
    std::vector<EventSeries> events (4);

    for (int band = 0; band < bandCount; ++band)
    {
        auto& c = candidates[(size_t) band];
        auto& s = scores[(size_t) band];
        bandCandidates (work, band, boundaries[(size_t) band], framePositions, frameCount, f0Floor, f0Ceiling, events, c.data(), s.data());

        // Makes the spread relative to the candidate. A rejected candidate of 0 scores about 1e17,
        // so it loses to any accepted one.
        for (int i = 0; i < frameCount; ++i)
            s[(size_t) i] = s[(size_t) i] / (c[(size_t) i] + 1.0e-12);
    }

    std::vector<double> best ((size_t) frameCount);

    // Picks the lowest normalised score per frame; on a tie the lower band is kept.
    for (int i = 0; i < frameCount; ++i)
    {
        double bestScore = scores[0][(size_t) i];
        best[(size_t) i] = candidates[0][(size_t) i];

        for (int band = 1; band < bandCount; ++band)
        {
            if (scores[(size_t) band][(size_t) i] < bestScore)
            {
                bestScore = scores[(size_t) band][(size_t) i];
                best[(size_t) i] = candidates[(size_t) band][(size_t) i];
            }
        }
    }

    fixContour (best, candidates, framePeriodMs, f0Floor, allowedRange, f0);
}
} // namespace

DioWorkspace::DioWorkspace() = default;
DioWorkspace::~DioWorkspace() = default;

void initDioSettings (DioSettings& option)
{
    option = DioSettings {};
}

int32_t dioFrameCount (int32_t fs, int32_t xLength, double framePeriodMs)
{
    // Example: 44100 samples at 44100 Hz with a 5 ms period give 1 + 200 = 201 frames.
    return 1 + (int32_t) (1000.0 * xLength / fs / framePeriodMs);
}

// framePositions and f0 must each hold dioFrameCount(fs, xLength, option.framePeriodMs) values; a
// workspace passed in keeps its plans for later calls with the same parameters.
void estimateF0Dio (const double* x, int32_t xLength, int32_t fs, const DioSettings& option, double* framePositions, double* f0,
                    DioWorkspace* workspace)
{
    dioEstimateBody (x, xLength, fs, option.framePeriodMs, option.f0Floor, option.f0Ceiling, option.channelsPerOctave,
                     option.speed, option.allowedRange, framePositions, f0, workspace);
}
} // namespace vocoder
