/*
 * Turns what the Gate, EQ, Colour and Cleanup listens gathered into parameter proposals and keeps
 * no state of its own. Gate levels go into an 81-bin histogram of whole dB, which
 * levelHistogramInsert fills and levelHistogramPercentile reads back. decideGateThreshold combines
 * three percentiles with the voiced share and the mean crest. For EQ and Colour,
 * spectrumBandLevelDb measures each band once per frame and the sums are averaged here; EQ results
 * then pass through snapToCurrentDb and colour amounts through shapeColourAmount. decideCleanup
 * maps two prominences and their frequencies to a tune offset, two cut amounts and a Q.
 */
#include "gui/editor/AutoAnalysisFormulas.h"

#include "dsp/core/Decibels.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>

namespace autoformulas
{
void levelHistogramInsert (GateAutoState::Histogram& histogram, float db)
{
    // Non-finite levels count as -80 dB. The level is clamped to -80..0 and shifted so that -80 dB
    // falls in bin 0 and 0 dB in bin 80; for example, -23.4 dB rounds to bin 57.
    const auto bin = (int) std::lround (juce::jlimit (-80.0f, 0.0f, std::isfinite (db) ? db : -80.0f) + 80.0f);
    ++histogram[(size_t) juce::jlimit (0, 80, bin)];
}

float levelHistogramPercentile (const GateAutoState::Histogram& histogram, int count, float fraction)
{
    if (count <= 0)
        return -80.0f;

    // The target is the rank of the percentile frame, kept between 1 and count. With count 40 and
    // fraction 0.18, ceil(7.2) gives 8, so the bin of the eighth quietest frame is returned.
    const auto target = juce::jlimit (1, count, (int) std::ceil ((double) count * fraction));
    int sum = 0;
    for (int bin = 0; bin <= 80; ++bin)
    {
        sum += histogram[(size_t) bin];
        // The first bin whose running sum reaches the target maps back to dB by subtracting 80.
        if (sum >= target)
            return (float) (bin - 80);
    }
    // Reached only when the histogram holds fewer entries than count says.
    return 0.0f;
}

float spectrumBandLevelDb (const float* magnitudes, int bins, double sampleRate, float loHz, float hiHz)
{
    // A null array, fewer than 3 bins, or a zero, negative or NaN sample rate all give the -100 dB
    // floor.
    if (magnitudes == nullptr || bins < 3 || ! (sampleRate > 0.0))
        return -100.0f;

    const auto last = bins - 1;
    const auto nyquist = sampleRate * 0.5;
    // Bins run linearly from DC at 0 to Nyquist at the last bin. At 48 kHz with 513 bins, 110 Hz
    // maps to floor(110 / 24000 * 512) = 2. Bin 0 is never included.
    auto first = (int) std::floor (loHz / nyquist * last);
    first = first <= 0 ? 1 : juce::jmin (first, last);
    // The upper edge rounds up and is clamped so the range never ends before first or past the
    // last bin. A band lying wholly above Nyquist collapses to the last bin.
    const auto end = juce::jlimit (first, last, (int) std::ceil (hiHz / nyquist * last));

    double sumSquares = 0.0;
    int used = 0;
    for (int i = first; i <= end; ++i)
    {
        const auto m = magnitudes[i];
        // Zero, negative and non-finite magnitudes are left out of both the sum and the count, so
        // the result is the RMS of the usable bins only.
        if (std::isfinite (m) && m > 0.0f)
        {
            sumSquares += (double) m * m;
            ++used;
        }
    }

    if (used == 0)
        return -100.0f;
    // The mean power is converted to dB and floored at -100.
    return juce::jmax (-100.0f, (float) dspcore::powerToDecibels (sumSquares / used));
}

float snapToCurrentDb (float currentParameterValue, float proposalDb)
{
    // The parameter holds dB divided by 12, so a stored 0.25 reads as 3 dB.
    const auto current = currentParameterValue * 12.0f;
    const auto proposal = std::round (proposalDb * 4.0f) / 4.0f;
    // For example, with a current value of 3 dB and a proposal of 3.3 dB, the proposal rounds to
    // 3.25. That is within 0.35, so 3 is kept and a tiny change never nudges the parameter.
    return std::abs (current - proposal) <= 0.35f ? current : proposal;
}

float shapeColourAmount (float raw, float scale, float cap, float limit)
{
    const auto v = raw * scale;
    // The scaled amount is clamped to 0..cap, normalised and raised to 1.55, which keeps small
    // inputs near zero. With raw 2, scale 1.22 and cap 5: 2.44 / 5 = 0.488, and 0.488^1.55 ≈
    // 0.329.
    const auto d = std::pow (juce::jlimit (0.0f, cap, v) / cap, 1.55f);
    // The result is then capped at limit and rounded to 0.025 steps, so 0.329 becomes 0.325.
    return std::round (juce::jlimit (0.0f, limit, d) / 0.025f) * 0.025f;
}

float cleanupAmountFromProminence (float p)
{
    // A prominence at or below 2.5, or a NaN, cuts nothing.
    if (! (p > 2.5f))
        return 0.0f;

    // t maps 2.5..12 onto 0..1, and the smoothstep 3t² - 2t³ scales it to at most 0.1. A
    // prominence of 7.25 gives t = 0.5 and an amount of 0.05.
    const auto t = juce::jlimit (0.0f, 1.0f, (p - 2.5f) / 9.5f);
    return juce::jlimit (0.0f, 0.1f, (3.0f - 2.0f * t) * t * t * 0.1f);
}

std::optional<float> decideGateThreshold (const GateAutoState& s, float currentGateAmount)
{
    const auto n = s.countedFrames, v = s.voicedFrames;
    const auto w = s.voicedWeight;
    // A proposal needs more than 31 counted frames, more than 9 voiced frames and a voiced weight
    // of at least 3.5.
    if (! (n > 31 && v > 9 && w >= 3.5f))
        return std::nullopt;

    const auto low = levelHistogramPercentile (s.voicedLevels, v, 0.18f);
    const auto median = levelHistogramPercentile (s.voicedLevels, v, 0.5f);
    const auto noise = levelHistogramPercentile (s.noiseLevels, s.noiseFrames, 0.88f);
    const auto ratio = juce::jlimit (0.0f, 1.0f, (float) v / (float) n);
    const auto crestMean = s.weightedCrestDb / juce::jmax (w, 0.0001f);
    // The floor sits 13.5 dB below the 18th-percentile voiced level. It goes up to 2.5 dB lower as
    // the voiced share falls, and 1.5 dB lower again when the mean crest is under 8 dB.
    const auto floor = low - ((1.0f - ratio) * 2.5f + 13.5f + (crestMean < 8.0f ? 1.5f : 0.0f));

    // With more than four noise frames, a level 6 dB over the 88th-percentile noise wins when it
    // lies above the floor. The result is then held at least 9 dB under the low voiced level and
    // 14 dB under the median, and clamped to -68..-38 dB.
    auto t = noise + 6.0f > floor && s.noiseFrames > 4 ? noise + 6.0f : floor;
    t = std::min ({ t, low - 9.0f, median - 14.0f });
    auto threshold = std::round (juce::jlimit (-68.0f, -38.0f, t));

    // A threshold the user already set close by is kept as it is.
    if (currentGateAmount > 0.001f)
    {
        // The current amount maps back to dB as amount * 45 - 70, the inverse of the write in
        // finishGate. When the two are more than 2.5 dB apart, the result moves three quarters of
        // the way to the new threshold. With current -50 and new -60, round(-57.5) gives -58.
        const auto c = currentGateAmount * 45.0f - 70.0f;
        threshold = std::abs (c - threshold) <= 2.5f ? c : std::round (0.25f * c + 0.75f * threshold);
    }
    return threshold;
}

std::optional<EqProposal> decideEq (const SpectrumAutoState& s, float currentBody, float currentClarity, float currentAir)
{
    if (s.frames <= 15)
        return std::nullopt;

    const auto n = (double) s.frames;
    const auto low = (float) (s.lowSum / n), mid = (float) (s.midSum / n);
    const auto presence = (float) (s.presenceSum / n), air = (float) (s.airSum / n);

    // Each band is compared with the mid band. A low band 4 dB over mid gives a Body of -0.92 dB.
    // Clarity aims for presence 1.5 dB under mid and Air for air 8 dB under mid, each clamped to
    // its own range.
    const auto body = juce::jlimit (-2.0f, 1.8f, -(low - mid) * 0.23f);
    const auto clarity = juce::jlimit (-1.3f, 2.0f, (-(presence - mid) - 1.5f) * 0.2f);
    const auto airDb = juce::jlimit (-1.4f, 1.9f, (-(air - mid) - 8.0f) * 0.13f);
    return EqProposal { snapToCurrentDb (currentBody, body), snapToCurrentDb (currentClarity, clarity),
                        snapToCurrentDb (currentAir, airDb) };
}

ColourProposal decideColour (const SpectrumAutoState& s, bool duringMasterAuto)
{
    ColourProposal out;
    // With fewer than 5 frames, the default amounts below are still shaped and capped.
    out.sparse = s.frames < 5;

    float warmth = 2.0f, honey = 1.55f, bite = 1.35f, silk = 1.6f;
    if (! out.sparse)
    {
        // The Colour listen sums its gate band where EQ AUTO sums its low band.
        const auto n = (double) s.frames;
        const auto g = (float) (s.lowSum / n), m = (float) (s.midSum / n);
        const auto p = (float) (s.presenceSum / n), a = (float) (s.airSum / n);
        const auto mean = (m + g + p) / 3.0f;
        // Each amount grows only once a band misses its reference by more than a margin. Warmth
        // grows when mid exceeds the gate-band average by 1.5 dB, honey when mid is 0.9 dB under
        // the three-band mean, bite when presence is 1.1 dB under that mean, and silk when air is
        // 5.2 dB under presence.
        warmth = juce::jmax (m - g - 1.5f, 0.0f) * 0.28f;
        honey = juce::jmax (mean - m - 0.9f, 0.0f) * 0.25f;
        bite = juce::jmax (mean - p - 1.1f, 0.0f) * 0.23f;
        silk = juce::jmax (p - a - 5.2f, 0.0f) * 0.2f;
    }

    // During master AUTO, amounts are scaled less and capped lower.
    const auto scale = duringMasterAuto ? 0.72f : 1.22f;
    const auto warmLimit = duringMasterAuto ? 0.16f : 0.34f;
    const auto edgeLimit = duringMasterAuto ? 0.13f : 0.28f;
    out.warmth = shapeColourAmount (warmth, scale, 5.0f, warmLimit);
    out.honey = shapeColourAmount (honey, scale, 4.4f, warmLimit);
    out.bite = shapeColourAmount (bite, scale, 4.8f, edgeLimit);
    out.silk = shapeColourAmount (silk, scale, 5.8f, edgeLimit);

    const auto warmSide = out.honey + out.warmth;
    // Character 1 is chosen only outside master AUTO. It requires a total of at most 0.22, a warm
    // side above 0.12, and a warm side more than 1.8 times bite plus silk.
    out.character = ! duringMasterAuto && out.bite + warmSide + out.silk <= 0.22f && warmSide > 0.12f
                            && warmSide > (out.silk + out.bite) * 1.8f
                        ? 1 : 0;
    return out;
}

CleanupProposal decideCleanup (const CleanupAutoResult& r, int voiceRangeIndex)
{
    CleanupProposal out;
    // Clamped copies are used for the bars and weights; the amounts below still read the raw
    // prominences.
    const auto d = juce::jlimit (0.0f, 10.0f, r.mudProminence);
    const auto b = juce::jlimit (0.0f, 10.0f, r.boxProminence);
    // Mud needs a prominence of 2.5 and box needs 2.8.
    out.apply = d >= 2.5f || b >= 2.8f;
    if (! out.apply)
        return out;

    if (b * 0.38f + d * 0.62f >= 1.75f)
    {
        // Voice range index 0..3 raises both reference frequencies by up to 200 Hz. Index 3 moves
        // them from 700 and 150 Hz to 900 and 350 Hz.
        const auto shift = (float) juce::jlimit (0, 3, voiceRangeIndex) / 3.0f * 200.0f;
        const auto tb = std::log2 (r.boxHz / (shift + 700.0f));
        const auto tm = std::log2 (r.mudHz / (shift + 150.0f));
        // Each prominence's weight is at least 0.08, so both offsets always enter the average, and
        // mud's weight counts 1.25 times as much.
        const auto wb = juce::jmax (b - 0.6f, 0.08f);
        const auto wm = juce::jmax (d - 0.6f, 0.08f) * 1.25f;
        out.tune = true;
        // The weighted octave offset is rounded to 0.05 octave and clamped to ±0.75.
        out.tuneOctaves = juce::jlimit (-0.75f, 0.75f, std::round (((tb * wb + tm * wm) / (wb + wm)) / 0.05f) * 0.05f);
    }

    out.mud = d >= 2.5f ? cleanupAmountFromProminence (r.mudProminence) : 0.0f;
    out.box = b >= 2.8f ? cleanupAmountFromProminence (r.boxProminence) : 0.0f;
    // Q is clamped to 1.05..1.75, or to 1.05..2.05 once either prominence reaches 6, then rounded
    // to tenths.
    const auto qMax = juce::jmax (d, b) >= 6.0f ? 2.05f : 1.75f;
    out.q = std::round (juce::jlimit (1.05f, qMax, r.suggestedQ) * 10.0f) * 0.1f;
    return out;
}
} // namespace autoformulas
