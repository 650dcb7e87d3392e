// Key and scale detection of the tuning module: confident notes feed a
// decaying pitch-class histogram, notes held long enough a second one, and
// every eighth note the candidate keys are scored against major and minor key
// profiles, with hysteresis against the key already detected.
#include "effects/TuningModule.h"

#include <algorithm>
#include <cmath>

namespace
{
using Profile = std::array<double, 12>;

constexpr Profile majorProfile { 0.238, 0.006, 0.111, 0.006, 0.137, 0.094, 0.016, 0.214, 0.009, 0.080, 0.008, 0.081 };
constexpr Profile minorProfile { 0.220, 0.006, 0.104, 0.123, 0.019, 0.103, 0.012, 0.214, 0.062, 0.022, 0.061, 0.052 };

// Pearson correlation of the histogram rotated to key k against a profile.
double correlation (const std::array<double, 12>& p, const Profile& profile, int k)
{
    double meanP = 0.0, meanQ = 0.0;
    for (int j = 0; j < 12; ++j)
    {
        meanP += p[(size_t) ((k + j) % 12)];
        meanQ += profile[(size_t) j];
    }
    meanP /= 12.0;
    meanQ /= 12.0;

    double products = 0.0, squaresP = 0.0, squaresQ = 0.0;
    for (int j = 0; j < 12; ++j)
    {
        const auto dp = p[(size_t) ((k + j) % 12)] - meanP;
        const auto dq = profile[(size_t) j] - meanQ;
        products += dp * dq;
        squaresP += dp * dp;
        squaresQ += dq * dq;
    }

    return products / (std::sqrt (squaresP * squaresQ) + 1e-9);
}

struct KeyEvidence
{
    std::array<double, 12> p {};  // histogram shares
    std::array<double, 12> c {};  // shares boosted by held notes
    double largest = 1e-9;

    double corr (const Profile& profile, int k) const { return correlation (p, profile, k); }
    double at (int pitchClass) const { return c[(size_t) (((pitchClass % 12) + 12) % 12)] / largest; }

    double score (int k) const
    {
        return std::max (corr (majorProfile, k), corr (minorProfile, k)) * 0.4 + at (k + 7) * 0.08 + at (k) * 0.45
               + std::max (at (k + 3), at (k + 4)) * 0.07;
    }
};

// The three pitch classes with the largest boosted share; equal values keep
// the lower class first.
std::array<int, 3> strongestClasses (const std::array<double, 12>& c)
{
    std::array<int, 3> order { -1, -1, -1 };
    for (int i = 0; i < 12; ++i)
    {
        for (size_t slot = 0; slot < 3; ++slot)
        {
            if (order[slot] < 0 || c[(size_t) i] > c[(size_t) order[slot]])
            {
                for (size_t later = 2; later > slot; --later)
                    order[later] = order[later - 1];
                order[slot] = i;
                break;
            }
        }
    }
    return order;
}
} // namespace

void TuningModule::addNoteToKeyHistogram (float pitch, float noteConfidence)
{
    const auto note = (int) std::round (pitch);
    const auto pitchClass = ((note % 12) + 12) % 12;
    const auto weight = std::clamp ((noteConfidence - 0.45f) * 2.4f, 0.4f, 1.2f);

    if (noteRunLength != 0 && pitchClass != noteRunClass)
        noteRunLength = 1;
    else
        ++noteRunLength;
    noteRunClass = pitchClass;

    constexpr float decay = 0.99995f;
    histogramWeight *= decay;
    heldNoteCount *= decay;
    for (size_t i = 0; i < 12; ++i)
    {
        keyHistogram[i] *= decay;
        heldNoteHistogram[i] *= decay;
    }

    keyHistogram[(size_t) pitchClass] += weight;
    histogramWeight += weight;

    if (++notesSinceKeyScan > 7)
    {
        notesSinceKeyScan = 0;
        detectKey();
    }
}

void TuningModule::closeNoteRun()
{
    if (noteRunLength > 20 && noteRunClass >= 0)
    {
        heldNoteHistogram[(size_t) noteRunClass] += 1.0f;
        heldNoteCount += 1.0f;
    }

    noteRunLength = 0;
    noteRunClass = -1;
}

void TuningModule::detectKey()
{
    double sum = 0.0;
    for (auto bin : keyHistogram)
        sum += bin;
    if (sum < 100.0)
        return;

    KeyEvidence evidence;
    const double held = heldNoteCount;
    const auto boost = std::min (held / 5.0, 1.0) * 3.0;
    double largest = 0.0;
    for (size_t i = 0; i < 12; ++i)
    {
        evidence.p[i] = keyHistogram[i] / sum;
        evidence.c[i] = (held > 1.0 ? heldNoteHistogram[i] / held : 0.0) * boost + evidence.p[i];
        largest = std::max (largest, evidence.c[i]);
    }
    evidence.largest = std::max (1e-9, largest);

    const auto candidates = strongestClasses (evidence.c);
    int best = candidates[0];
    double bestScore = std::max (evidence.score (best), -1e9);
    for (size_t i = 1; i < 3; ++i)
    {
        const auto s = evidence.score (candidates[i]);
        if (s > bestScore)
        {
            best = candidates[i];
            bestScore = s;
        }
    }

    const auto minor3 = evidence.c[(size_t) ((best + 3) % 12)];
    const auto major3 = evidence.c[(size_t) ((best + 4) % 12)];
    const auto cMaj = evidence.corr (majorProfile, best);
    const auto cMin = evidence.corr (minorProfile, best);
    int key = best, scale = 0;
    double ref = 0.0;

    if (major3 > minor3 * 1.05)
        ref = cMaj;
    else if (minor3 > major3 * 1.05)
        scale = 1, ref = cMin;
    else
        scale = cMaj < cMin ? 1 : 0, ref = std::max (cMaj, cMin);

    const auto relativeMinor = (best + 9) % 12;
    if (evidence.corr (minorProfile, relativeMinor) - ref > 0.2)
        key = relativeMinor, scale = 1, ref = evidence.corr (minorProfile, relativeMinor);

    const auto relativeMajor = (best + 3) % 12;
    if (evidence.corr (majorProfile, relativeMajor) - ref > 0.2)
        key = relativeMajor, scale = 0;

    const bool sameKey = key == detectedKey && scale == detectedScale;

    // Hysteresis holds the detected key against a rival key scoring less than
    // 0.08 above it. The score belongs to the key note, not the scale, so a
    // new scale on the detected key is taken at once: held, a scale guessed
    // from the first notes could never be corrected.
    if (keyValid && key != detectedKey && bestScore - evidence.score (detectedKey) < 0.08)
    {
        if (sameKey)
            keyStableCount = std::min (keyStableCount + 1, 99);
        return;
    }

    keyStableCount = sameKey ? std::min (keyStableCount + 1, 99) : 0;
    detectedKey = key;
    detectedScale = scale;
    keyValid = true;
}
