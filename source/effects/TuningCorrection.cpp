// Target choice and correction smoothing of the tuning module: the sung pitch
// is followed by a fast reference and a slower note pitch, the note pitch
// picks a target from the key and scale in force, the target is held against
// small wobbles and the correction glides toward target - reference.
#include "effects/TuningModule.h"

#include "effects/ScaleTable.h"
#include "effects/TuningPitchMath.h"

#include <algorithm>
#include <cmath>

namespace
{
using tuningmath::midiFromHz;
using tuningmath::voicing;
using tuningmath::chunkStep;

// How long a nearer candidate must stand, and how still the sung pitch must
// be meanwhile: within stillSemitones of a 30 ms follower of it (a glide
// through a note at the detector's speed runs several times further ahead).
constexpr float candidateSettleSeconds = 0.025f;
constexpr float stillSemitones = 0.2f;
constexpr double stillFollowerSeconds = 0.03;
// A new note has arrived once the pitch stands still this closely: the
// detector's approach is then within about a tenth of a semitone.
constexpr float arrivedSemitones = 0.05f;
} // namespace

float TuningModule::chooseCandidate() const
{
    const auto nearest = std::round (notePitch);
    const auto octave = std::floor (notePitch / 12.0f);

    bool keyInForce = ! autoKey;
    int key = manualKey, scale = manualScale;
    if (autoKey && isKeyEstablished())
    {
        keyInForce = true;
        key = detectedKey;
        scale = detectedScale;
    }

    if (! keyInForce || targetMode == 2 || scale == 10)
        return nearest;

    float candidate = nearest;
    float bestDistance = 128.0f;
    for (auto degree : getScaleTable (scale))
    {
        for (float o : { octave - 1.0f, octave, octave + 1.0f })
        {
            const auto note = (float) key + 12.0f * o + (float) degree;
            const auto distance = std::abs (note - notePitch);
            if (distance < bestDistance)
            {
                bestDistance = distance;
                candidate = note;
            }
        }
    }

    // "Auto" keeps a sung out-of-scale semitone held within 0.1 semitone when
    // no scale note lies within half a semitone.
    if (targetMode == 0 && std::abs (nearest - notePitch) < 0.1f && std::abs (candidate - notePitch) > 0.5f)
        candidate = nearest;

    return candidate;
}

// Target hold. A note more than 1.5 semitones from the held target is taken
// at once. A nearer candidate is taken once it has been proposed for
// candidateSettleSeconds while the sung pitch stood still and lay nearer to it
// than to the held target: a singer off toward the previous note still gets
// the new one, a pitch gliding through notes on its way to another is never
// still long enough, and a vibrato around the held note never lies nearer to
// a neighbour for long.
void TuningModule::holdTarget (float candidate, float raw, float seconds)
{
    if (smoothing < 0.05f || heldTarget < 0.0f || framesOnTarget <= 0)
    {
        heldTarget = pendingTarget = candidate;
        pendingSeconds = 0.0f;
        framesOnTarget = 1;
        return;
    }

    framesOnTarget = std::min (framesOnTarget + 1, 1 << 30);

    if (std::abs (candidate - heldTarget) <= 0.0001f)
    {
        pendingSeconds = 0.0f;
        return;
    }

    if (std::abs (candidate - pendingTarget) > 0.0001f)
    {
        pendingTarget = candidate;
        pendingSeconds = 0.0f;
    }

    const auto heldDistance = std::abs (heldTarget - raw);
    const auto nearerToCandidate = std::abs (candidate - raw) < heldDistance;
    const auto still = stillPitch >= 0.0f && std::abs (raw - stillPitch) <= stillSemitones;
    if (! nearerToCandidate)
        pendingSeconds = 0.0f;
    else if (still)
        pendingSeconds += seconds;

    if (heldDistance > 1.5f || pendingSeconds >= candidateSettleSeconds)
    {
        heldTarget = candidate;
        pendingSeconds = 0.0f;
        framesOnTarget = 1;
    }
}

void TuningModule::updateCorrection (int numSamples)
{
    runHop (numSamples);

    float desired = 0.0f;
    if (pitchHz > 20.0f && confidence > 0.4f)
    {
        const auto raw = midiFromHz (pitchHz);

        if (stillPitch < 0.0f || std::abs (raw - stillPitch) > 3.0f)
            stillPitch = raw;
        else
            stillPitch += (raw - stillPitch) * chunkStep (numSamples, stillFollowerSeconds, sampleRate);
        const auto arrived = std::abs (raw - stillPitch) <= arrivedSemitones;

        // The reference follows the sung pitch exactly until a new note has
        // arrived (the pitch first stands still); only then is it smoothed, so
        // a target taken during the approach is measured from where the voice
        // lands, not from a point of the glide.
        const auto referenceTau = std::max ((double) smoothing * smoothing * 0.45 + 0.004, 0.006);
        if (referencePitch < 0.0f || std::abs (raw - referencePitch) > 3.0f || ! referenceArrived)
        {
            referencePitch = raw;
            referenceArrived = arrived;
        }
        else
        {
            referencePitch += (raw - referencePitch) * chunkStep (numSamples, referenceTau, sampleRate);
        }

        if (confidence > 0.5f)
            addNoteToKeyHistogram (referencePitch, confidence);

        // The note pitch, too, is smoothed only once the sung pitch stands
        // still: during a glide or the approach to a note it is the pitch itself.
        if (notePitch < 0.0f || std::abs (raw - notePitch) > 0.75f || ! arrived)
            notePitch = raw;
        else
            notePitch += (raw - notePitch) * chunkStep (numSamples, 0.07, sampleRate);

        holdTarget (chooseCandidate(), raw, (float) (numSamples / sampleRate));

        if (lastTarget >= 0.0f && std::abs (heldTarget - lastTarget) > 0.0001f)
        {
            referencePitch = raw;
            referenceArrived = arrived;
        }
        lastTarget = targetReadout = heldTarget;

        desired = std::clamp (heldTarget - referencePitch, -rangeSemitones, rangeSemitones);
        if (humanize * 35.0f > std::abs (desired) * 100.0f)
            desired = 0.0f;
    }

    const auto v = voicing (confidence);
    float weight = v;
    if (v >= 0.5f)
    {
        heldCorrection = desired;
        unvoicedSeconds = 0.0f;
    }
    else
    {
        unvoicedSeconds += (float) (numSamples / sampleRate);
        if (unvoicedSeconds < 0.22f && heldTarget >= 0.0f)
        {
            weight = 1.0f;
            desired = heldCorrection;
        }
    }

    double tau;
    if (v < 0.2f)
        tau = autoRelease * 0.3 + 0.01;
    else if (attack < 0.02f)
        tau = 0.0008;
    else
        tau = (double) attack * attack * 0.32 + 0.003 + (double) smoothing * smoothing * 0.04;
    tau = std::max (tau, 0.0001);

    correction += (desired * amount * weight - correction) * chunkStep (numSamples, tau, sampleRate);

    if (v < 0.05f)
    {
        closeNoteRun();
        framesOnTarget = 0;
        targetReadout = referencePitch = lastTarget = notePitch = stillPitch = -1.0f;
    }
}
