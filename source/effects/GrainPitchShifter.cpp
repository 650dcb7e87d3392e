/*
 * Each incoming sample goes into a power-of-two input ring whose head is mirrored past its end,
 * and the mark tracker may then report a new analysis mark. When it does, output grains up to that
 * mark are overlap-added into grainSum and weightSum. Each output sample is the weight-normalised
 * sum read latency samples behind the write position; that slot is then cleared for reuse, and a
 * gain follower pulls the output's loudness toward the input's. The first mark is the largest
 * absolute sample of a recent stretch; later marks are found by a correlation search around the
 * predicted position. process does nothing until prepare has sized the buffers.
 */
#include "effects/GrainPitchShifter.h"
#include "dsp/core/Constants.h"
#include "dsp/core/OnePole.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace
{
// Truncation after adding plus or minus 0.5 rounds ties away from zero: 2.5 gives 3, -2.5 gives -3
// and 0.0 gives 0.
int64_t roundHalfAway (double v) noexcept
{
    return (int64_t) (v > 0.0 ? v + 0.5 : v - 0.5);
}

// Catmull-Rom cubic through p0..p3 at fraction f between p1 and p2.
float catmullRom (float p0, float p1, float p2, float p3, float f) noexcept
{
    // Horner form of the cubic; it gives p1 at f = 0 and p2 at f = 1, so neighbouring segments
    // join without a step.
    return p1 + 0.5f * f * (p2 - p0 + f * (2.0f * p0 - 5.0f * p1 + 4.0f * p2 - p3 + f * (3.0f * (p1 - p2) + p3 - p0)));
}

// Sum of a[k] b[k] over count samples, in double, in four partial sums.
double dot (const float* a, const float* b, int count) noexcept
{
    double s[4] {};
    int k = 0;
    // Whole blocks of four go to separate lanes and the rest to the tail loop: a count of 10 fills
    // the lanes from k = 0 and 4, then adds k = 8 and 9 directly.
    for (; k + 4 <= count; k += 4)
        for (int lane = 0; lane < 4; ++lane)
            s[lane] += (double) a[k + lane] * (double) b[k + lane];
    double sum = (s[0] + s[1]) + (s[2] + s[3]);
    for (; k < count; ++k)
        sum += (double) a[k] * (double) b[k];
    return sum;
}
} // namespace

void GrainPitchShifter::prepare (double newSampleRate)
{
    sampleRate = newSampleRate > 0.0 ? newSampleRate : 44100.0;
    // At 44.1 kHz, maxPeriod is 588 (75 Hz), minPeriod is 40 (1100 Hz) and latency is 2940, which
    // match the header's defaults.
    maxPeriod = (int) std::ceil (sampleRate / 75.0);
    minPeriod = std::max (4, (int) std::floor (sampleRate / 1100.0));
    latency = 5 * maxPeriod;

    // The ring becomes the smallest power of two of at least 13 x maxPeriod + 8192, which is 16384
    // at 44.1 kHz. It must be a power of two because every index, including a negative int64 one,
    // is wrapped with & ringMask.
    ringSize = 1;
    while (ringSize < 13 * maxPeriod + 8192)
        ringSize *= 2;
    ringMask = ringSize - 1;

    // One coefficient serves both the input and output energy followers, so they smooth alike.
    energyCoefficient = (float) dspcore::stepForTime (0.15, sampleRate);

    // The mirror holds the longest run a mark search reads: 2 x its half-window
    // + 1, the half-window being at most maxPeriod and at least 8.
    inputRing.assign ((size_t) (ringSize + 2 * std::max (maxPeriod, 8) + 8), 0.0f);
    grainSum.assign ((size_t) ringSize, 0.0f);
    weightSum.assign ((size_t) ringSize, 0.0f);
    reset();
}

void GrainPitchShifter::reset() noexcept
{
    std::fill (inputRing.begin(), inputRing.end(), 0.0f);
    std::fill (grainSum.begin(), grainSum.end(), 0.0f);
    std::fill (weightSum.begin(), weightSum.end(), 0.0f);
    marks.fill (0);
    inputEnergy = outputEnergy = 0.0f;
    markCount = markWrite = 0;
    writeCount = markPos = 0;
    synthTime = nextMark = 0.0;
    tracking = synthesising = false;
    // periodHint is also overwritten here, to sampleRate / 200 (220.5 at 44.1 kHz).
    hintSmooth = periodHint = period = (float) (sampleRate / 200.0);
}

void GrainPitchShifter::process (float* samples, int count) noexcept
{
    if (grainSum.empty())
        return;
    for (int i = 0; i < count; ++i)
        samples[i] = processSample (samples[i]);
}

float GrainPitchShifter::processSample (float x) noexcept
{
    const auto slot = (size_t) (writeCount & ringMask);
    inputRing[slot] = x;
    // Slots that fall inside the mirrored head are written twice, so inputRun can hand searchMark
    // a contiguous stretch that crosses the end of the ring.
    if (slot < inputRing.size() - (size_t) ringSize)
        inputRing[slot + (size_t) ringSize] = x;
    inputEnergy += (x * x - inputEnergy) * energyCoefficient;
    hintSmooth += (periodHint - hintSmooth) * 0.05f;

    // findNextMark runs before writeCount is incremented, so inside it writeCount is still the
    // index of x.
    const auto mark = findNextMark();
    ++writeCount;
    if (mark >= 0)
        placeGrains (mark);

    // writeCount is already one past x, so j is the sample latency positions before x; the first
    // latency outputs are zero.
    const auto j = writeCount - 1 - latency;
    if (j < 0)
        return 0.0f;

    const auto at = (size_t) (j & ringMask);
    // The weight floor of 1 only stops thin overlap from being boosted: a weight of 0.3 with a sum
    // of 0.15 gives 0.15, not 0.5.
    const auto y = grainSum[at] / std::max (weightSum[at], 1.0f);
    // Clearing the slot after reading lets grains for the next lap of the ring accumulate from
    // zero.
    grainSum[at] = weightSum[at] = 0.0f;
    outputEnergy += (y * y - outputEnergy) * energyCoefficient;
    // Gain is the square root of the energy ratio, kept within 0.5 to 2: input energy four times
    // the output's gives 2. Near silence in either follower leaves the gain at 1.
    const auto gain = inputEnergy > 1.0e-10f && outputEnergy > 1.0e-10f
                          ? std::clamp (std::sqrt (inputEnergy / outputEnergy), 0.5f, 2.0f)
                          : 1.0f;
    return y * gain;
}

int64_t GrainPitchShifter::findNextMark() noexcept
{
    const auto n = writeCount;
    if (! tracking)
    {
        // The first mark is the absolute peak of the maxPeriod samples before n. It is taken once
        // n exceeds 2 x maxPeriod, and the period is seeded from the smoothed hint.
        if (n <= 2 * (int64_t) maxPeriod)
            return -1;
        markPos = peakIndex (n - maxPeriod, n - 1);
        storeMark (markPos);
        tracking = true;
        period = hintSmooth;
        nextMark = (double) markPos + hintSmooth;
        return markPos;
    }

    // Later marks wait until enough input exists past the prediction. With a hint of 200,
    // lookAhead is 100 and radius is 80, so for nextMark 1000.4 (center 1000) the search waits
    // until n - 1 reaches 1180.
    auto lookAhead = (int) (periodHint * 0.5f);
    lookAhead = lookAhead < 8 ? 8 : std::min (lookAhead, maxPeriod);
    const auto radius = (int) (periodHint * 0.4f);
    const auto center = roundHalfAway (nextMark);
    if (n - 1 < center + lookAhead + radius)
        return -1;

    const auto previous = markPos;
    // searchMark reads markPos as its reference before this assignment replaces it, so the match
    // is against the previous mark.
    markPos = searchMark (center, radius);
    storeMark (markPos);

    const auto distance = markPos - previous;
    // Only distances strictly between minPeriod and maxPeriod move the period, by 0.3 of the
    // error. The result is then held within 0.8 to 1.25 times the hint and within the period
    // limits. For example, period 200, hint 200 and distance 230 give 209.
    if (minPeriod < distance && distance < maxPeriod)
        period += ((float) distance - period) * 0.3f;
    period = std::min (std::max (period, 0.8f * periodHint), 1.25f * periodHint);
    period = std::min (std::max (period, (float) minPeriod), (float) maxPeriod);

    // The next prediction steps by the raw hint, not by the smoothed period.
    nextMark = (double) markPos + periodHint;
    return markPos;
}

// The candidate within radius of center whose neighbourhood best matches the
// one around the latest mark (normalised cross-correlation), with a small
// penalty for straying from the predicted position.
int64_t GrainPitchShifter::searchMark (int64_t center, int radius) const noexcept
{
    auto half = (int) (period * 0.5f);
    // Half-windows under 8 become 8, and longer ones are capped at maxPeriod, which is what the
    // mirror length in prepare allows for.
    half = half > 7 ? std::min (half, maxPeriod) : 8;
    const auto length = 2 * half + 1;

    const auto* reference = inputRun (markPos - half);
    const auto referenceNorm = std::sqrt (dot (reference, reference, length));

    const auto first = center - radius;
    const auto* run = inputRun (first - half);
    auto energy = dot (run, run, length);
    const auto spread = (double) std::max (radius, 1);

    auto best = first;
    auto bestScore = -1.0e300;
    // The penalty is 0.1 x (offset / radius)^2, so a candidate at the edge of the radius loses 0.1
    // of correlation. Because the comparison is strict, ties keep the earliest candidate.
    for (int64_t i = first; i <= center + radius; ++i)
    {
        if (i > first)
        {
            // Slide the candidate's energy by one sample.
            const auto leaving = (double) input (i - half - 1);
            const auto entering = (double) input (i + half);
            // The max with zero stops rounding drift in the sliding sum from going negative.
            energy = std::max (0.0, energy + entering * entering - leaving * leaving);
        }

        const auto offset = (double) (i - center) / spread;
        const auto score = dot (reference, inputRun (i - half), length) / ((std::sqrt (energy) + 1.0e-9) * (referenceNorm + 1.0e-9))
                           - 0.1 * offset * offset;
        if (score > bestScore)
        {
            bestScore = score;
            best = i;
        }
    }
    return best;
}

int64_t GrainPitchShifter::peakIndex (int64_t first, int64_t last) const noexcept
{
    auto best = first;
    auto bestValue = std::abs (input (first));
    // Ties keep the earliest index.
    for (auto i = first + 1; i <= last; ++i)
        if (std::abs (input (i)) > bestValue)
        {
            bestValue = std::abs (input (i));
            best = i;
        }
    return best;
}

void GrainPitchShifter::storeMark (int64_t position) noexcept
{
    marks[(size_t) markWrite] = position;
    markWrite = (markWrite + 1) % markSlots;
    // Marks wrap over markSlots entries, so once 128 are stored each new one replaces the oldest.
    markCount = std::min (markCount + 1, markSlots);
}

int64_t GrainPitchShifter::closestMark (int64_t position) const noexcept
{
    // placeGrains is only reached after storeMark, so at least one slot holds a mark. Once the
    // buffer is full, all 128 slots are compared, and ties keep the lower slot.
    auto best = marks[0];
    for (int slot = 1; slot < markCount; ++slot)
        if (std::llabs (marks[(size_t) slot] - position) < std::llabs (best - position))
            best = marks[(size_t) slot];
    return best;
}

// Output grains up to the new mark, one every period / ratio samples, each cut
// around the analysis mark nearest to where it lands.
void GrainPitchShifter::placeGrains (int64_t mark) noexcept
{
    if (! synthesising)
    {
        // Synthesis starts at the first mark.
        synthTime = (double) mark;
        synthesising = true;
    }
    if ((double) mark - synthTime > 2.0 * maxPeriod)
        synthTime = (double) mark - period;  // catch up after a gap

    const auto shift = std::max (ratio, 1.0e-3f);
    auto halfLength = period;
    // Raising pitch shortens grains to period / ratio but not below 0.75 periods, so a ratio of 2
    // gives 0.75 x period. Ratios under 0.8 lengthen grains to 1.2 periods. The result is rounded
    // and held within 8 to 2 x maxPeriod.
    if (shift > 1.02f)
        halfLength = period * std::max (1.0f / shift, 0.75f);
    else if (shift < 0.8f)
        halfLength = period * 1.2f;
    auto t = (int) roundHalfAway (halfLength);
    t = t < 8 ? 8 : std::min (t, 2 * maxPeriod);

    // Grains are spaced period / ratio apart, at least one sample: a period of 200 at ratio 1.5
    // gives a hop of 133.3.
    const auto hop = std::max ((double) period / shift, 1.0);
    while (synthTime < (double) mark)
    {
        const auto w = roundHalfAway (synthTime);
        // The fractional part of synthTime is passed on so that addGrain reads its source offset
        // by that fraction.
        addGrain (w, synthTime - (double) w, closestMark (w), t);
        synthTime += hop;
    }
}

void GrainPitchShifter::addGrain (int64_t centre, double fraction, int64_t source, int halfLength) noexcept
{
    // The Hann window 0.5 - 0.5 cos (2 pi E / 2t) by a rotating phasor.
    const auto step = dspcore::twoPi<double> / (2.0 * halfLength);
    const auto stepCos = std::cos (step), stepSin = std::sin (step);
    double c = 1.0, s = 0.0;

    // The window is taken before each rotation, so it is 0 at e = 0 and at e = 2t, and 1 at e = t.
    for (int e = 0; e <= 2 * halfLength; ++e)
    {
        const auto window = (float) (0.5 - 0.5 * c);
        const auto nextC = c * stepCos - s * stepSin;
        s = s * stepCos + c * stepSin;
        c = nextC;

        const auto position = centre - halfLength + e;
        if (position < 0)
            continue;

        // The source is read formant samples per output sample: with formant 1.5 and t = 100, e =
        // 0 reads around source - 150.
        const auto from = (double) source + (double) (e - halfLength) * formant - fraction;
        const auto whole = (int64_t) std::floor (from);
        // Skipping whole - 1 < 0 keeps the four interpolation taps from reaching before the first
        // input sample.
        if (whole - 1 < 0)
            continue;

        const auto value = catmullRom (input (whole - 1), input (whole), input (whole + 1), input (whole + 2),
                                       (float) (from - (double) whole));
        const auto at = (size_t) (position & ringMask);
        grainSum[at] += value * window;
        weightSum[at] += window;
    }
}
