/*
 * Turns a mono capture into statistics for 256-sample frames in one pass, then refines them step
 * by step. analyseFrames fills energy, band envelopes, breath score, zero-crossing rate and flux.
 * measureLevels takes the noise floor and speech level from energy percentiles. detectGaps flags
 * quiet stretches between speech and sets gapAmbient. gateScores copies a frame's score only where
 * every energy gate passes. detectGaps needs the Levels from measureLevels, and gateScores needs
 * both the gap flags and gapAmbient, so these calls must run in that order.
 */
#include "analysis/BreathFrameAnalysis.h"

#include "analysis/AnalysisBandSplit.h"
#include "dsp/core/Clamp.h"
#include "dsp/core/OnePole.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace BreathFrameAnalysis
{
namespace
{
using dspcore::clamp01;

using dspcore::followAttackRelease;


// Five cascaded low-passes split a sample into six bands; the state restarts
// at chunk boundaries.
class FrameFollower
{
public:
    // Each band follows with 5 ms attack and 12 ms release; the total uses 6 ms and 30 ms, so it
    // decays more slowly than the bands.
    explicit FrameFollower (double rate)
        : bandAttack ((float) dspcore::poleForTime (0.005, rate)), bandRelease ((float) dspcore::poleForTime (0.012, rate)),
          totalAttack ((float) dspcore::poleForTime (0.006, rate)), totalRelease ((float) dspcore::poleForTime (0.03, rate))
    {
        // Five low-pass cutoffs set the edges between the six bands.
        static constexpr float cutoffs[5] = { 80.0f, 500.0f, 2000.0f, 5000.0f, 10000.0f };
        analysisbands::prepareLowPasses (filters, cutoffs, rate, frameSize);
        restart();
    }

    void restart()
    {
        analysisbands::resetLowPasses (filters);
        // These starting values match the floors that push keeps, so ratios and logs downstream
        // never start from zero.
        envelopes.fill (1e-10f);
        previousEnvelopes.fill (0.0f);
        total = 1e-8f;
        previousSample = 0.0f;
        crossings = 0;
    }

    void push (float x, bool countCrossing)
    {
        // A sign change is counted when exactly one of the two samples is above zero, so zero
        // counts with the negatives; the caller passes false for the first sample so the zeroed
        // previousSample cannot add a crossing.
        if (countCrossing && ((x > 0.0f) != (previousSample > 0.0f)))
            ++crossings;
        previousSample = x;

        std::array<float, numBands> rectified;
        analysisbands::splitSample (filters, x, rectified.data());
        for (auto& band : rectified)
            band = std::abs (band);

        float sum = 0.0f;
        for (size_t i = 0; i < numBands; ++i)
        {
            envelopes[i] = std::max (followAttackRelease (envelopes[i], rectified[i], bandAttack, bandRelease), 1e-10f);
            sum += rectified[i];
        }
        // The total follows the sum of the rectified band outputs, not the raw sample.
        total = std::max (followAttackRelease (total, sum, totalAttack, totalRelease), 1e-8f);
    }

    void storeFrame (Frames& frames, int64_t m)
    {
        frames.energy[static_cast<size_t> (m)] = total;
        frames.score[static_cast<size_t> (m)] = spectralBreathScore (envelopes.data());
        std::copy (envelopes.begin(), envelopes.end(), frames.bands.begin() + m * numBands);
        // zcr is crossings per sample in the frame: 32 crossings give 0.125.
        frames.zcr[static_cast<size_t> (m)] = static_cast<float> (crossings) * (1.0f / frameSize);

        // Flux is the L1 change of the envelopes since the last stored frame relative to their
        // sum: envelopes summing to 2 that moved by 0.5 in total give 0.25. After construction or
        // a restart, previousEnvelopes are zero, so the change equals the sum.
        float change = 0.0f, sum = 0.0f;
        for (size_t i = 0; i < numBands; ++i)
        {
            change += std::abs (envelopes[i] - previousEnvelopes[i]);
            sum += envelopes[i];
        }
        frames.flux[static_cast<size_t> (m)] = sum > 1e-10f ? change / sum : 0.0f;
        previousEnvelopes = envelopes;
        // Only the crossing count restarts per frame; the envelope state carries into the next
        // frame.
        crossings = 0;
    }

private:
    analysisbands::LowPasses<numBands - 1> filters;
    std::array<float, numBands> envelopes {}, previousEnvelopes {};
    float bandAttack, bandRelease, totalAttack, totalRelease;
    float total = 1e-8f, previousSample = 0.0f;
    int crossings = 0;
};

// Takes the values by copy so that sorting leaves frames.energy in frame order; the index is
// floor(size·share), so 100 values at 0.9 give index 90. The vector must not be empty.
float percentile (std::vector<float> values, double share)
{
    std::sort (values.begin(), values.end());
    return values[static_cast<size_t> (static_cast<double> (values.size()) * share)];
}

float lerp (float atZero, float atOne, float s) noexcept { return atZero + (atOne - atZero) * s; }

// run counts consecutive quiet frames; reaching minGap re-arms the hold every frame. Once the run
// breaks, the hold counts down, except while energy sits between quiet and cancel. Energy above
// cancel drops it at once. At 44100 Hz, minGap is 6 frames and hold is 68. Without valid speech,
// every frame is a gap.
std::vector<uint8_t> walkGaps (const Frames& frames, bool speechValid, float quiet, float cancel, double rate)
{
    const auto minGap = std::max (1, static_cast<int> (rate * 0.035 / frameSize));
    const auto hold = std::max (1, static_cast<int> (rate * 0.4 / frameSize));
    std::vector<uint8_t> gap (static_cast<size_t> (frames.count));
    int run = 0, held = 0;

    for (size_t m = 0; m < gap.size(); ++m)
    {
        const auto e = frames.energy[m];
        run = speechValid && e < quiet ? run + 1 : 0;
        if (run >= minGap)
            held = hold;
        else if (held > 0 && ! (speechValid && e >= quiet && e < cancel))
            --held;
        if (held > 0 && speechValid && e > cancel)
            held = 0;
        gap[m] = held > 0 || ! speechValid;
    }
    return gap;
}
} // namespace

// The six blend weights sum to 1, so the blend stays in 0..1; raising it to 1.5 lowers middling
// values (0.5 becomes about 0.354).
float spectralBreathScore (const float* e) noexcept
{
    std::array<float, numBands> E {};
    float total = 1e-10f, peak = 0.0f;
    for (size_t i = 0; i < numBands; ++i)
    {
        E[i] = std::max (e[i], 1e-10f);
        peak = std::max (peak, E[i]);
    }
    total = E[0] + E[1] + E[2] + E[3] + E[4] + E[5] + 1e-10f;

    // Geometric over arithmetic mean of the four middle bands is at most 1; scaling by 1.1 and
    // clamping lets nearly flat spectra reach 1.
    const auto geometric = std::exp ((std::log (E[1]) + std::log (E[2]) + std::log (E[3]) + std::log (E[4])) / 4.0f);
    const auto flat = clamp01 (1.1f * geometric / ((E[1] + E[2] + E[3] + E[4]) / 4.0f + 1e-10f));
    // lowMid maps the share of bands 0–2 from 0.18..0.55 onto 0..1.
    const auto lowMid = clamp01 (((E[0] + E[1] + E[2]) / total - 0.18f) / 0.37f);

    // q0, q1 and q2 each penalise weight in the top bands: their share of the total, their ratio
    // to bands 1–2, and a centroid from 3000 Hz (full score) to 5500 Hz (zero). u keeps the
    // harshest of the three.
    const auto q0 = 1.0f - clamp01 (((E[4] + E[5]) / total - 0.2f) / 0.22f);
    const auto q1 = 1.0f - clamp01 (((E[4] + E[5]) / (E[1] + E[2] + 1e-10f) - 0.5f) / 1.2f);
    const auto centroid = (290.0f * E[1] + 1250.0f * E[2] + 3500.0f * E[3] + 7500.0f * E[4] + 15000.0f * E[5]) / total;
    const auto q2 = 1.0f - clamp01 ((centroid - 3000.0f) / 2500.0f);
    const auto u = std::min ({ q0, q1, q2 });

    // v rewards a share of bands 0–1 from 0.06 to 0.28; w penalises band 1 at 1.5 to 4 times the
    // mean of bands 2–4; c penalises a peak at 1.8 to 5 times the mean band.
    const auto v = clamp01 (((E[0] + E[1]) / total - 0.06f) / 0.22f);
    const auto w = 1.0f - clamp01 ((E[1] / ((E[2] + E[3] + E[4]) / 3.0f + 1e-10f) - 1.5f) / 2.5f);
    const auto c = 1.0f - clamp01 ((peak / (total / 6.0f + 1e-10f) - 1.8f) / 3.2f);

    // Each weak cue scales the result down linearly below its threshold, on top of the blend: flat
    // 0.15 alone halves the score.
    auto damping = 1.0f;
    if (flat < 0.3f)
        damping = flat / 0.3f;
    if (u < 0.4f)
        damping *= u / 0.4f;
    if (c < 0.3f)
        damping *= c / 0.3f;
    if (v < 0.15f)
        damping *= v / 0.15f;

    const auto blend = 0.08f * lowMid + 0.22f * flat + 0.22f * u + 0.12f * w + 0.12f * c + 0.24f * v;
    return clamp01 (std::pow (blend, 1.5f) * damping);
}

Frames analyseFrames (const float* samples, int64_t count, std::vector<int64_t> chunkOffsets, double rate,
                      const std::function<void (float)>& progress)
{
    Frames frames;
    // A trailing partial frame is dropped: 1000 samples give 3 frames, and the last 232 samples
    // are pushed but never stored.
    frames.count = count / frameSize;
    const auto n = static_cast<size_t> (frames.count);
    for (auto* a : { &frames.energy, &frames.score, &frames.zcr, &frames.flux, &frames.stab, &frames.gated })
        a->assign (n, 0.0f);
    frames.bands.assign (n * numBands, 0.0f);
    frames.gap.assign (n, 0);

    // Sorting lets a single forward pointer follow the offsets, and the inner loop skips
    // duplicates; an offset of 0 needs no restart because the follower starts fresh.
    std::sort (chunkOffsets.begin(), chunkOffsets.end());
    auto boundary = chunkOffsets.begin();
    FrameFollower follower (rate);
    int inFrame = 0;
    int64_t m = 0;

    for (int64_t i = 0; i < count; ++i)
    {
        if (boundary != chunkOffsets.end() && *boundary == i)
        {
            while (boundary != chunkOffsets.end() && *boundary == i)
                ++boundary;
            if (i > 0)
                follower.restart();
        }
        follower.push (samples[i], i > 0);

        if (++inFrame < frameSize)
            continue;
        inFrame = 0;
        if (m < frames.count)
        {
            follower.storeFrame (frames, m++);
            // Progress is reported every 256 frames as 0.05 + 0.55·m/count.
            if (m % 256 == 0 && progress)
                progress (0.05f + 0.55f * static_cast<float> (m) / static_cast<float> (frames.count));
        }
    }
    return frames;
}

Levels measureLevels (const Frames& frames, float s)
{
    Levels levels;
    if (frames.count <= 0)
        return levels;
    levels.noiseFloor = percentile (frames.energy, 0.1);
    levels.speechLevel = percentile (frames.energy, 0.9);
    // Speech counts as present when the 90th-percentile energy exceeds 5 times the 10th. As s runs
    // from 0 to 1, the gap threshold rises from 6% to 20% of the speech level and the cancel level
    // from 20% to 40%.
    levels.speechValid = levels.speechLevel > 5.0f * levels.noiseFloor;
    levels.gapThresh = (0.06f + 0.14f * s) * levels.speechLevel;
    levels.gapCancelLvl = (0.2f + 0.2f * s) * levels.speechLevel;
    return levels;
}

void computeStability (Frames& frames)
{
    const auto n = frames.count;
    for (int64_t m = 0; m < n; ++m)
    {
        // The window covers frames m−4..m+4, clipped at the ends, so a value near 1 means steady
        // energy around the frame.
        const auto first = frames.energy.begin() + std::max<int64_t> (0, m - 4);
        const auto last = frames.energy.begin() + std::min<int64_t> (n, m + 5);
        const auto [lo, hi] = std::minmax_element (first, last);
        frames.stab[static_cast<size_t> (m)] = *hi <= 1e-10f ? 1.0f : *lo / *hi;
    }
}

void detectGaps (Frames& frames, Levels& levels, double rate)
{
    frames.gap = walkGaps (frames, levels.speechValid, levels.gapThresh, levels.gapCancelLvl, rate);
    const auto gapFrames = std::count (frames.gap.begin(), frames.gap.end(), uint8_t { 1 });
    // With valid speech but fewer than 2% of frames flagged (say 15 of 1000), the walk is repeated
    // with fixed thresholds of 30% and 50% of the speech level.
    if (frames.count > 0 && static_cast<double> (gapFrames) / static_cast<double> (frames.count) < 0.02 && levels.speechValid)
        frames.gap = walkGaps (frames, true, 0.3f * levels.speechLevel, 0.5f * levels.speechLevel, rate);

    std::vector<float> ambient;
    for (size_t m = 0; m < frames.gap.size(); ++m)
        if (frames.gap[m] != 0)
            ambient.push_back (frames.energy[m]);
    // gapAmbient is the 25th-percentile energy of gap frames when there are at least four of them,
    // and it never falls below the noise floor.
    levels.gapAmbient = levels.noiseFloor;
    if (ambient.size() >= 4)
    {
        std::sort (ambient.begin(), ambient.end());
        levels.gapAmbient = ambient[ambient.size() / 4];
    }
    levels.gapAmbient = std::max (levels.gapAmbient, levels.noiseFloor);
}

void gateScores (Frames& frames, Levels& levels, float s)
{
    // At s = 0.5 these are 3.5, 0.029 and 1.825.
    levels.breathContrastMin = lerp (5.0f, 2.0f, s);
    levels.speechRelFloor = lerp (0.05f, 0.008f, s);
    levels.floorMult = lerp (2.5f, 1.15f, s);

    for (size_t m = 0; m < frames.gated.size(); ++m)
    {
        const auto e = frames.energy[m];
        const auto ratio = levels.noiseFloor > 1e-10f ? e / levels.noiseFloor : 0.0f;
        // A frame passes when it is at least floorMult times the noise floor, inside a gap, at
        // least breathContrastMin times gapAmbient, and, with valid speech, between speechRelFloor
        // and half of the speech level. A noise floor of 1e-10 or below gives ratio 0 and fails.
        const auto passes = ratio >= levels.floorMult
                         && ! (levels.speechValid && e > 0.5f * levels.speechLevel)
                         && frames.gap[m] != 0
                         && e >= levels.breathContrastMin * levels.gapAmbient
                         && ! (levels.speechValid && e < levels.speechRelFloor * levels.speechLevel);
        frames.gated[m] = passes ? frames.score[m] : 0.0f;
    }
}
} // namespace BreathFrameAnalysis
