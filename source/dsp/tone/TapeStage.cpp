#include "dsp/tone/TapeStage.h"
#include "dsp/ChannelPair.h"
#include "dsp/FastSine.h"
#include "dsp/tone/TapeTanh.h"
#include "dsp/core/BiquadCascade.h"
#include "dsp/core/Constants.h"
#include "dsp/core/Decibels.h"
#include "dsp/core/OnePole.h"

#include <cmath>

namespace
{
// The pole of a one-pole low-pass at corner hz.
float poleFor (float hz, float rate) noexcept { return (float) dspcore::poleForFrequency (hz, rate); }

// v moves toward target by the part (1 - pole): the scalar path's input low-pass.
[[maybe_unused]] void follow (float& v, float target, float pole) noexcept { v = target + pole * (v - target); }

// v + k (target - v) == v: the smoother sits on its float fixed point and stays there.
bool settled (float v, float target, float k) noexcept { return v + k * (target - v) == v; }

// sines[j] = sin (start + j step) for j < count, as sin start cos (j step)
// + cos start sin (j step) from tables of the second factors: two sines per
// chunk in place of one per sample. A function of its own, with arrays that
// cannot overlap, so that the loop vectorises.
void fillSines (float* __restrict sines, const float* __restrict stepSines, const float* __restrict stepCosines,
                float start, int count) noexcept
{
    const auto sine = lfoSine (start), cosine = lfoSine (start + dspcore::halfPi<float>);
    for (int j = 0; j < count; ++j)
        sines[j] = sine * stepCosines[j] + cosine * stepSines[j];
}
} // namespace

const TapeStage::SpeedTable& TapeStage::tableFor (int speed) noexcept
{
    static constexpr SpeedTable tables[3] = {
        // 7.5 ips
        { 16500.0f, 55.0f, 0.75f, 13500.0f, 0.22f, 0.16f, 0.08f, 0.08f, 90.0f, 0.16f, 0.4f, 0.0014f, 5.2f, 0.00055f,
          7.3f, 0.00018f, 0.6f },
        // 15 ips
        { 24000.0f, 72.0f, 0.85f, 21000.0f, 0.17f, 0.1f, 0.045f, 0.04f, 75.0f, 0.2f, 0.45f, 0.0007f, 5.8f, 0.00028f,
          7.9f, 0.0001f, 0.4f },
        // 30 ips
        { 34000.0f, 95.0f, 0.95f, 30000.0f, 0.13f, 0.055f, 0.018f, 0.015f, 65.0f, 0.24f, 0.5f, 0.00032f, 6.4f,
          0.00013f, 8.6f, 0.00005f, 0.26f },
    };
    return tables[juce::jlimit (0, 2, speed)];
}

void TapeStage::setParameters (bool shouldBeOn, int speed, float newSaturation, float pushDb, float newTone,
                               float newBias, float newBump, float newFlutter, float newWow) noexcept
{
    on = shouldBeOn;
    mode = juce::jlimit (0, 2, speed);
    saturation = juce::jlimit (0.0f, 1.0f, newSaturation);
    push = juce::jlimit (0.0f, 18.0f, pushDb);
    tone = juce::jlimit (-1.0f, 1.0f, newTone);
    bias = juce::jlimit (-1.0f, 1.0f, newBias);
    bump = juce::jlimit (0.0f, 2.0f, newBump);
    flutter = juce::jlimit (0.0f, 1.0f, newFlutter);
    wow = juce::jlimit (0.0f, 1.0f, newWow);
}

void TapeStage::prepare (double chainRate) noexcept
{
    sampleRate = chainRate;
    channelStates = {};

    smoothed.push = push;
    smoothed.saturation = saturation;
    smoothed.tone = tone;
    smoothed.bias = bias;
    smoothed.bump = bump;
    smoothed.flutter = flutter;
    smoothed.wow = wow;

    enable = on ? 1.0f : 0.0f;
    modulation = (flutter > 0.001f || wow > 0.001f) ? 1.0f : 0.0f;

    flutterPhase = wowPhase = flutter2Phase = 0.0f;
    for (auto& channelRing : ring)
        channelRing.fill (0.0f);
    writeIndex = 0;
}

inline void TapeStage::writeRing (size_t channel, int index, float value) noexcept
{
    ring[channel][(size_t) index] = value;
    if (index < ringGuard)
        ring[channel][(size_t) (index + ringSize)] = value;
}

void TapeStage::updateStepTables (const float (&steps)[3]) noexcept
{
    for (size_t osc = 0; osc < 3; ++osc)
    {
        if (tabledSteps[osc] == steps[osc])
            continue;

        tabledSteps[osc] = steps[osc];
        for (int j = 0; j < lfoChunk; ++j)
        {
            const auto angle = (float) j * steps[osc];
            stepSines[osc][(size_t) j] = lfoSine (angle);
            stepCosines[osc][(size_t) j] = lfoSine (angle + dspcore::halfPi<float>);
        }
    }
}

float TapeStage::modulationTarget (float smoothedWow, float smoothedFlutter) noexcept
{
    const auto depthControl = juce::jlimit (0.0f, 1.0f, (std::max (smoothedWow, smoothedFlutter) - 0.002f) / 0.028f);
    return (3.0f - 2.0f * depthControl) * depthControl * depthControl;
}

float TapeStage::driveGainFor (float smoothedPush) noexcept
{
    const auto overdrive = juce::jlimit (0.0f, 1.0f, (smoothedPush - 12.0f) / 6.0f);
    return dspcore::decibelsToGain (3.0f * overdrive * overdrive + 0.3f * smoothedPush);
}

TapeStage::Derived TapeStage::derive (const Smoothed& sm, const SpeedTable& table) noexcept
{
    Derived d;
    const auto p = juce::jlimit (0.0f, 1.15f, 0.95f * sm.saturation + table.saturationOffset);
    d.p = p;
    d.biasOffset = juce::jlimit (-0.22f, 0.3f, 0.18f * sm.bias + table.biasBase) * p * 0.018f * (0.65f * p + 1.0f);
    d.feedback = 0.1f * p + 0.12f;
    d.saturationDrive = 1.0f + 1.05f * p + 2.35f * p * p;
    d.saturationScale = (float) (1.0 / (0.81 * (double) d.saturationDrive));
    d.tanhWeight = 0.09f * d.feedback;
    d.hysteresisPerWeighted = (float) (0.09 / (double) d.tanhWeight);
    d.outputPerWeighted = (float) ((double) d.saturationScale / (double) d.tanhWeight);
    d.wetAmount = juce::jlimit (0.0f, 1.0f, 0.58f * p + 0.18f);

    const auto pushAmount = sm.push / 18.0f;
    d.pushOn = pushAmount > 1.0e-4f;
    const auto amount = std::min (pushAmount, 1.0f);
    d.pushCurve = 3.0f * amount + 1.0f;
    d.inversePushCurve = 1.0f / d.pushCurve;
    d.pushMix = 0.55f * amount;
    d.pushBoost = 1.0f + 0.1f * amount;

    const auto bumpOver = std::max (sm.bump - 1.0f, 0.0f);
    d.bumpGain = juce::jlimit (0.0f, 1.0f, sm.bump) * table.bumpDepth * (0.55f * p + 0.6f)
                 + (0.3f * p + 0.7f) * bumpOver * bumpOver;
    d.blend = (0.65f * p + 0.35f) * table.topLossBlend;

    d.toneOn = std::abs (sm.tone) > 0.001f;
    d.toneHigh = 1.0f + 0.22f * sm.tone;
    d.toneLow = 1.0f - 0.22f * sm.tone;

    d.lowReference = (1.0f - 0.25f * p) * table.lowReferenceAmount;
    d.wow = sm.wow;
    d.wowShape = 1.0f - 0.22f * sm.wow;
    d.flutter = sm.flutter;
    d.flutterShape = 1.0f - 0.55f * sm.flutter;
    d.outputGain = 1.0f + 0.06f * p * p;
    return d;
}

// Forced inline, every step: as calls inside the saturator's loop they would
// spill its registers around every sample, and the block's state would be
// reloaded after every store to the buffer.
#define KD_TAPE_STEP [[gnu::always_inline]] inline

class TapeStage::Block
{
public:
    // The LFO sines of a chunk, kept apart from the block's state: the sine
    // fill takes their address, and the state must not escape with it. Two
    // slots, so a settled block can finish one chunk while it saturates the next.
    struct Chunks
    {
        float lfo[2][2][3][lfoChunk];
    };

    KD_TAPE_STEP Block (TapeStage& owner, juce::AudioBuffer<float>& buffer, int channelCount, Chunks& chunkValues) noexcept;

    // Runs the block chunk by chunk, then stores the running state back.
    KD_TAPE_STEP void run() noexcept
    {
        for (int chunkStart = 0; chunkStart < n; chunkStart += lfoChunk)
        {
            const auto count = std::min (lfoChunk, n - chunkStart);
            const auto slot = (chunkStart / lfoChunk) & 1;
            if (needLfo)
                fillLfo (count, slot);

            if (! steady)
                runMovingChunk (chunkStart, count, slot);
            else if (en < 1.0e-4f)
                writeDryChunk (chunkStart, count);
            else
                runSettledChunk (chunkStart, count, slot);
        }

        for (int j = 0; j < pending.count; ++j)
            finishPending (j);

        storeBack();
    }

private:
    using Float4 = dspcore::Float4;
    // The sample path runs on both channels side by side so that the two
    // tanh of a step share one register. With one channel the second lane
    // runs on a copy of the first and its state is never stored.
    using Pair = std::array<float, 2>;

    // The filter states after the push, both channels in the lanes of a pair.
    struct FinishStates
    {
        ChannelPair topLowPass1, topLowPass2, toneLowPass, lowRefIn, lowRefOut, delaySamples, dcPrevIn,
            dcPrevOut;
    };

    // A settled chunk saturated and pushed, waiting for its remainder.
    struct PendingChunk
    {
        int start = 0, count = 0, slot = 0;
    };

    KD_TAPE_STEP void setFilterConstants() noexcept;
    KD_TAPE_STEP void loadStates() noexcept;
    KD_TAPE_STEP void saturate (Float4& v) noexcept;
    KD_TAPE_STEP Pair saturatePair (const Pair& x) noexcept;
    KD_TAPE_STEP float applyPush (float wv, float shaped) const noexcept;
    KD_TAPE_STEP ChannelPair readRings (ChannelPair position) const noexcept;
    KD_TAPE_STEP ChannelPair headAndTone (ChannelPair x, ChannelPair wv) noexcept;
    KD_TAPE_STEP ChannelPair modulatedRead (ChannelPair out, int w, ChannelPair delayTarget) noexcept;
    KD_TAPE_STEP ChannelPair finishPair (ChannelPair x, ChannelPair wv, int w, ChannelPair delayTarget) noexcept;
    KD_TAPE_STEP float delayTargetFor (const float* sines) const noexcept;
    KD_TAPE_STEP void store (int i, ChannelPair out) noexcept;
    KD_TAPE_STEP void finishPending (int j) noexcept;
    KD_TAPE_STEP void fillLfo (int count, int slot) noexcept;
    KD_TAPE_STEP void writeDryChunk (int chunkStart, int count) noexcept;
    KD_TAPE_STEP void runSettledChunk (int chunkStart, int count, int slot) noexcept;
    KD_TAPE_STEP void pushChunk (std::array<std::array<float, lfoChunk>, 2>& sat, int count) noexcept;
    KD_TAPE_STEP void stepSmoothers() noexcept;
    KD_TAPE_STEP void followControls() noexcept;
    KD_TAPE_STEP void runMovingChunk (int chunkStart, int count, int slot) noexcept;
    KD_TAPE_STEP void storeBack() noexcept;

    TapeStage& stage;
    const int n, channels;
    const float targetEnable, rate;
    const SpeedTable table; // a local copy: the sample loop's stores cannot alias it

    float k = 0.0f, kd = 0.0f, baseDelay = 0.0f;
    int wholeBaseDelay = -1;
    float flutterStep = 0.0f, wowStep = 0.0f, flutter2Step = 0.0f;
    float inputPole = 0.0f, topPole1 = 0.0f, topPole2 = 0.0f, tonePole = 0.0f, lowRefPole = 0.0f;
    // The head bump: a band-pass (unit gain at its centre) whose output is added back, scaled.
    dspcore::BiquadSection<ChannelPair> headBump;

    Smoothed sm;
    float en = 0.0f, mod = 0.0f;
    bool steady = false, needLfo = false, guardDelay = true;
    Derived dv;
    float gainForPush = 0.0f, driveGain = 1.0f, inverseDriveGain = 1.0f;

    std::array<float*, 2> data;
    std::array<ChannelState, 2> states;
    Float4 hysteresisBefore, lastWeighted, inputLowPass, previousInput;
    FinishStates fs;
    float phaseWow = 0.0f, phaseFlutter = 0.0f, phaseFlutter2 = 0.0f;

    PendingChunk pending;
    Chunks& chunks;
    // Where each channel's modulated read heads for, per sample of a settled chunk.
    float delayTargets[2][2][lfoChunk];
    std::array<std::array<std::array<float, lfoChunk>, 2>, 2> saturated;
};

TapeStage::Block::Block (TapeStage& owner, juce::AudioBuffer<float>& buffer, int channelCount, Chunks& chunkValues) noexcept
    : stage (owner),
      n (buffer.getNumSamples()),
      channels (channelCount),
      targetEnable (owner.on ? 1.0f : 0.0f),
      rate ((float) (owner.sampleRate > 0.0 ? owner.sampleRate : 44100.0)),
      table (tableFor (owner.mode)),
      data { buffer.getWritePointer (0), buffer.getWritePointer (channelCount - 1) },
      chunks (chunkValues)
{
    setFilterConstants();

    sm = stage.smoothed;
    en = stage.enable;
    mod = stage.modulation;

    // Once every smoother sits on its float fixed point it stays there, and
    // all that derives from the controls is constant over the block.
    steady = settled (sm.wow, stage.wow, k) && settled (sm.flutter, stage.flutter, k) && settled (en, targetEnable, k)
             && settled (sm.push, stage.push, k) && settled (sm.bump, stage.bump, k) && settled (sm.tone, stage.tone, k)
             && settled (sm.saturation, stage.saturation, k) && settled (sm.bias, stage.bias, k)
             && settled (mod, modulationTarget (sm.wow, sm.flutter), k);

    dv = derive (Smoothed (sm), SpeedTable (table));
    gainForPush = sm.push;
    driveGain = driveGainFor (sm.push); // recomputed only while the push moves
    // The sample path multiplies by these reciprocals in place of dividing.
    inverseDriveGain = 1.0f / driveGain;

    loadStates();

    phaseWow = stage.wowPhase;
    phaseFlutter = stage.flutterPhase;
    phaseFlutter2 = stage.flutter2Phase;
    needLfo = ! steady || mod > 1.0e-4f;
    if (needLfo)
        stage.updateStepTables ({ wowStep, flutterStep, flutter2Step });
}

// The smoothing steps, the modulation's timing and the filters' poles at this
// rate and speed.
void TapeStage::Block::setFilterConstants() noexcept
{
    k = (float) dspcore::stepForTime (0.005, rate);
    // Base delay of the modulation reads, 5 ms; kept inside the ring at very high rates.
    baseDelay = std::min (0.005f * rate, (float) (ringSize - 8));
    // At a whole-sample base delay the fixed read lands on a stored sample.
    wholeBaseDelay = baseDelay == std::floor (baseDelay) ? (int) baseDelay : -1;
    kd = (float) dspcore::stepForTime (0.0015, rate);
    flutterStep = dspcore::twoPi<float> * table.flutter1Hz / rate;
    wowStep = dspcore::twoPi<float> * table.wowHz / rate;
    flutter2Step = dspcore::twoPi<float> * table.flutter2Hz / rate;

    inputPole = poleFor (table.inputLowPassHz, rate);
    topPole1 = poleFor (table.topLossHz, rate);
    topPole2 = poleFor (0.85f * table.topLossHz, rate);
    tonePole = poleFor (800.0f, rate);
    lowRefPole = poleFor (table.lowReferenceHz, rate);

    headBump.setCoefficients (dspcore::biquadDesign::bandPass (rate, table.bumpHz, table.bumpQ));
}

// The channel states into the lanes the steps run on.
//
// The saturator runs on both channels in float lanes laid out as [left, right,
// left, right], the layout asymmetricTanh works on, so its recursion stays in
// registers from step to step. The hysteresis is carried one step behind, as
// its value before the last step and that step's tanh, weighted by the
// drive's 0.09 feedback inside the tanh's numerator: the next drive then waits
// on the tanh through one add, and the update itself runs beside it. The
// input low-pass and its last output share that layout, so a sample's values
// enter it without repacking.
void TapeStage::Block::loadStates() noexcept
{
    states = stage.channelStates;
    const auto lanesOf = [this] (float ChannelState::*member) noexcept
    { return Float4 (states[0].*member, states[1].*member, states[0].*member, states[1].*member); };
    hysteresisBefore = lanesOf (&ChannelState::hysteresis);
    // 0.91 h + 0.09 h == h: no step pending
    lastWeighted = Float4 (dv.tanhWeight) * hysteresisBefore;
    inputLowPass = lanesOf (&ChannelState::inputLowPass);
    previousInput = lanesOf (&ChannelState::previousInput);

    const auto pairOf = [this] (float ChannelState::*member) noexcept
    { return ChannelPair (states[0].*member, states[1].*member); };
    headBump.s1 = pairOf (&ChannelState::bumpState1);
    headBump.s2 = pairOf (&ChannelState::bumpState2);
    fs = { pairOf (&ChannelState::topLowPass1),
           pairOf (&ChannelState::topLowPass2), pairOf (&ChannelState::toneLowPass), pairOf (&ChannelState::lowRefIn),
           pairOf (&ChannelState::lowRefOut),   pairOf (&ChannelState::delaySamples), pairOf (&ChannelState::dcPrevIn),
           pairOf (&ChannelState::dcPrevOut) };

    // The read's delay is at or below one sample only in a cleared state.
    // Each step moves it toward a target of at least baseDelay minus the
    // modulation limit, so a block that starts with both lanes above two
    // samples, with that floor above two as well, never needs the guard.
    guardDelay = ! (std::min (states[0].delaySamples, states[1].delaySamples) > 2.0f
                    && baseDelay - table.modulationLimit > 2.0f);
}

// One step of the hysteresis saturator: each value moves toward the tanh of
// its driven self, which the hysteresis state follows.
void TapeStage::Block::saturate (Float4& v) noexcept
{
    // feedback * h with h = 0.91 h' + 0.09 y' (the last step's update):
    // the part in h' is formed while y' is still on its way.
    const auto settledPart = (Float4 (dv.saturationDrive) * v + dv.biasOffset) + Float4 (0.91f * dv.feedback) * hysteresisBefore;
    const auto drivenX = settledPart + lastWeighted;
    hysteresisBefore = 0.91f * hysteresisBefore + Float4 (dv.hysteresisPerWeighted) * lastWeighted;
    lastWeighted = tapetanh::asymmetricTanh (drivenX, dv.tanhWeight);
    const auto scaled = lastWeighted * dv.outputPerWeighted;
    v = v + Float4 (dv.wetAmount) * (scaled - v);
}

// Input low-pass and the saturator on both channels: the part of a sample
// that recurses through tanh. Returns the value that enters the push.
TapeStage::Block::Pair TapeStage::Block::saturatePair (const Pair& x) noexcept
{
    const auto driven = Float4 (driveGain) * Float4 (x[0], x[1], x[0], x[1]);
    inputLowPass = driven + Float4 (inputPole) * (inputLowPass - driven);
    auto q = inputLowPass;
    auto half = 0.5f * (q + previousInput);
    previousInput = q;

    if (dv.p >= 5.0e-4f)
    {
        saturate (half);
        saturate (q);
    }

    const auto wv = (0.5f * (half + q)) * inverseDriveGain;
    return Pair { wv.get (0), wv.get (1) };
}

// The push: wv blended toward tanh (curve wv) / curve, given that tanh.
float TapeStage::Block::applyPush (float wv, float shaped) const noexcept
{
    return (wv + dv.pushMix * (shaped * dv.inversePushCurve - wv)) * dv.pushBoost;
}

// The 4-point Catmull-Rom read of each channel's ring at its own fractional
// position.
ChannelPair TapeStage::Block::readRings (ChannelPair position) const noexcept
{
    int left, right;
    ChannelPair t, p0, p1, p2, p3;
    position.floorAndFraction (left, right, t);
    ChannelPair::transposeFour (&stage.ring[0][(size_t) ((left - 1) & (ringSize - 1))],
                                &stage.ring[1][(size_t) ((right - 1) & (ringSize - 1))], p0, p1, p2, p3);
    const ChannelPair two (2.0f), three (3.0f), four (4.0f), five (5.0f);
    return p1
           + ChannelPair (0.5f) * t
                 * (p2 - p0 + t * (two * p0 - five * p1 + four * p2 - p3 + t * (three * (p1 - p2) + p3 - p0)));
}

// Head bump, top loss, tone and the low reference on the pushed value wv of
// the input x.
ChannelPair TapeStage::Block::headAndTone (ChannelPair x, ChannelPair wv) noexcept
{
    using P = ChannelPair;
    const auto band = headBump.processSample (wv);

    const auto z = wv + band * P (dv.bumpGain);

    fs.topLowPass1 = z + P (topPole1) * (fs.topLowPass1 - z);
    fs.topLowPass2 = fs.topLowPass1 + P (topPole2) * (fs.topLowPass2 - fs.topLowPass1);
    auto out = P (1.0f - dv.blend) * z + P (dv.blend) * fs.topLowPass2;

    if (dv.toneOn)
    {
        fs.toneLowPass = out + P (tonePole) * (fs.toneLowPass - out);
        out = P (dv.toneHigh) * (out - fs.toneLowPass) + P (dv.toneLow) * fs.toneLowPass;
    }

    fs.lowRefIn = x + P (lowRefPole) * (fs.lowRefIn - x);
    fs.lowRefOut = out + P (lowRefPole) * (fs.lowRefOut - out);
    return out + P (dv.lowReference) * (fs.lowRefIn - fs.lowRefOut);
}

// Writes out into the rings at w and adds the difference between the moving
// and the fixed read while the modulation is on; the read's delay follows
// delayTarget, or glides back to the base delay.
ChannelPair TapeStage::Block::modulatedRead (ChannelPair out, int w, ChannelPair delayTarget) noexcept
{
    using P = ChannelPair;
    stage.writeRing (0, w, out.left());
    if (channels > 1)
        stage.writeRing (1, w, out.right());

    if (guardDelay)
        fs.delaySamples = P::replaceAtOrBelow (fs.delaySamples, P (1.0f), P (baseDelay));

    if (mod > 1.0e-4f)
    {
        fs.delaySamples = fs.delaySamples + P (kd) * (delayTarget - fs.delaySamples);

        const auto moving = readRings (P ((float) w) - fs.delaySamples);
        const auto& ring = stage.ring;
        const auto fixed = wholeBaseDelay >= 0 ? P (ring[0][(size_t) ((w - wholeBaseDelay) & (ringSize - 1))],
                                                     ring[1][(size_t) ((w - wholeBaseDelay) & (ringSize - 1))])
                                               : readRings (P ((float) w - baseDelay));
        return out + (moving - fixed) * P (mod);
    }

    fs.delaySamples = fs.delaySamples + P (0.02f) * (P (baseDelay) - fs.delaySamples);
    return out;
}

// Everything after the push, both channels at once: head bump, top loss,
// tone, low reference, the modulated read and the DC blocker. Writes the ring
// at w and returns the faded output.
ChannelPair TapeStage::Block::finishPair (ChannelPair x, ChannelPair wv, int w, ChannelPair delayTarget) noexcept
{
    using P = ChannelPair;
    const auto out = modulatedRead (headAndTone (x, wv), w, delayTarget);

    const auto a = P (dv.outputGain) * out;
    const auto y = a - fs.dcPrevIn + P (0.9998f) * fs.dcPrevOut;
    fs.dcPrevIn = a;
    fs.dcPrevOut = y;

    return P (1.0f - en) * x + P (en) * y;
}

// The delay the modulated read heads for, given a channel's three LFO sines
// at a sample: the base delay moved by wow and flutter.
float TapeStage::Block::delayTargetFor (const float* sines) const noexcept
{
    const auto s = sines[0] * table.wowDepth * dv.wowShape * dv.wow
                   + (sines[lfoChunk] * table.flutter1Depth + sines[2 * lfoChunk] * table.flutter2Depth)
                         * dv.flutterShape * dv.flutter;
    return baseDelay + juce::jlimit (-table.modulationLimit, table.modulationLimit, 2.0f * baseDelay * s);
}

// Writes a finished pair back to the buffer: the right lane only where there
// is a second channel.
void TapeStage::Block::store (int i, ChannelPair out) noexcept
{
    data[0][i] = out.left();
    if (channels > 1)
        data[1][i] = out.right();
}

void TapeStage::Block::finishPending (int j) noexcept
{
    const auto i = pending.start + j;
    const auto& sat = saturated[(size_t) pending.slot];
    const auto& targets = delayTargets[pending.slot];
    const auto target = mod > 1.0e-4f ? ChannelPair (targets[0][j], targets[channels - 1][j]) : ChannelPair (baseDelay);
    store (i, finishPair ({ data[0][i], data[1][i] }, { sat[0][(size_t) j], sat[1][(size_t) j] },
                          (stage.writeIndex + i) & (ringSize - 1), target));
}

// The chunk's LFO sines per channel, and with settled controls the delay
// targets they give.
void TapeStage::Block::fillLfo (int count, int slot) noexcept
{
    const float starts[3] = { phaseWow, phaseFlutter, phaseFlutter2 };
    for (int j = 0; j < count; ++j)
    {
        phaseWow += wowStep;
        phaseFlutter += flutterStep;
        phaseFlutter2 += flutter2Step;
    }

    for (int c = 0; c < channels; ++c)
    {
        static constexpr float channelPhase[3] = { 0.15f, 0.08f, 0.05f };
        for (int osc = 0; osc < 3; ++osc)
            fillSines (chunks.lfo[slot][c][osc], stage.stepSines[(size_t) osc].data(), stage.stepCosines[(size_t) osc].data(),
                       channelPhase[osc] * (float) c + starts[osc], count);

        // With the controls settled the targets do not depend on the
        // saturator, so they are formed for the chunk in a loop that vectorises.
        if (steady)
            for (int j = 0; j < count; ++j)
                delayTargets[slot][c][j] = delayTargetFor (&chunks.lfo[slot][c][0][j]);
    }
}

// Faded out and settled: the input only goes into the rings.
void TapeStage::Block::writeDryChunk (int chunkStart, int count) noexcept
{
    for (int c = 0; c < channels; ++c)
        for (int j = 0; j < count; ++j)
            stage.writeRing ((size_t) c, (stage.writeIndex + chunkStart + j) & (ringSize - 1), data[(size_t) c][chunkStart + j]);
}

// Settled controls: the chunk runs in stages, so only the saturator's
// recursion is done sample by sample and the push's tanh overlaps across
// samples. The recursion is bound by its latency, so the previous chunk's
// remainder runs in the same loop beside it, on state the saturator does not
// touch.
void TapeStage::Block::runSettledChunk (int chunkStart, int count, int slot) noexcept
{
    auto& sat = saturated[(size_t) slot];
    for (int j = 0; j < count; ++j)
    {
        const auto wv = saturatePair ({ data[0][chunkStart + j], data[1][chunkStart + j] });
        sat[0][(size_t) j] = wv[0];
        sat[1][(size_t) j] = wv[1];
        if (j < pending.count)
            finishPending (j);
    }
    for (int j = count; j < pending.count; ++j)
        finishPending (j);

    if (dv.pushOn)
        pushChunk (sat, count);

    pending = { chunkStart, count, slot };
}

// The push on a saturated chunk, its tanh four samples at a time.
void TapeStage::Block::pushChunk (std::array<std::array<float, lfoChunk>, 2>& sat, int count) noexcept
{
    std::array<float, lfoChunk> pushed;
    for (size_t c = 0; c < (size_t) channels; ++c)
    {
        for (int j = 0; j < count; ++j)
            pushed[(size_t) j] = dv.pushCurve * sat[c][(size_t) j];
        dspcore::fastTanhBlock (pushed.data(), count);
        for (int j = 0; j < count; ++j)
            sat[c][(size_t) j] = applyPush (sat[c][(size_t) j], pushed[(size_t) j]);
    }
}

// One step of every smoother toward its control.
void TapeStage::Block::stepSmoothers() noexcept
{
    sm.wow += k * (stage.wow - sm.wow);
    sm.flutter += k * (stage.flutter - sm.flutter);
    en += k * (targetEnable - en);
    sm.push += k * (stage.push - sm.push);
    sm.bump += k * (stage.bump - sm.bump);
    mod += k * (modulationTarget (sm.wow, sm.flutter) - mod);
    sm.tone += k * (stage.tone - sm.tone);
    sm.saturation += k * (stage.saturation - sm.saturation);
    sm.bias += k * (stage.bias - sm.bias);
}

// What derives from the smoothed controls, again after they moved.
void TapeStage::Block::followControls() noexcept
{
    if (sm.push != gainForPush)
    {
        gainForPush = sm.push;
        driveGain = driveGainFor (sm.push);
        inverseDriveGain = 1.0f / driveGain;
    }
    const auto previousWeight = dv.tanhWeight;
    // derive takes copies, so that no reference into the block escapes.
    dv = derive (Smoothed (sm), SpeedTable (table));
    // The carried tanh moves to the new weight.
    lastWeighted = lastWeighted * (dv.tanhWeight / previousWeight);
}

// Moving controls: every sample steps the smoothers and runs the whole path.
void TapeStage::Block::runMovingChunk (int chunkStart, int count, int slot) noexcept
{
    for (int j = 0; j < count; ++j)
    {
        const auto i = chunkStart + j;
        const auto w = (stage.writeIndex + i) & (ringSize - 1);
        stepSmoothers();

        if (en < 1.0e-4f)
        {
            for (int c = 0; c < channels; ++c)
                stage.writeRing ((size_t) c, w, data[(size_t) c][i]);
            continue;
        }

        followControls();
        const Pair x { data[0][i], data[1][i] };
        auto wv = saturatePair (x);
        if (dv.pushOn)
        {
            Pair shaped { dv.pushCurve * wv[0], dv.pushCurve * wv[1] };
            shaped = { dspcore::fastTanh (shaped[0]), dspcore::fastTanh (shaped[1]) };
            for (size_t c = 0; c < 2; ++c)
                wv[c] = applyPush (wv[c], shaped[c]);
        }
        const auto target = mod > 1.0e-4f ? ChannelPair (delayTargetFor (&chunks.lfo[slot][0][0][j]),
                                                         delayTargetFor (&chunks.lfo[slot][channels - 1][0][j]))
                                          : ChannelPair (baseDelay);
        store (i, finishPair ({ x[0], x[1] }, { wv[0], wv[1] }, w, target));
    }
}

// The running state back into the stage, and its phases and ring position
// moved on by the block.
void TapeStage::Block::storeBack() noexcept
{
    const auto hysteresis = 0.91f * hysteresisBefore + Float4 (dv.hysteresisPerWeighted) * lastWeighted;
    const auto storeLanes = [this] (float ChannelState::*member, Float4 value) noexcept
    {
        states[0].*member = value.get (0);
        states[1].*member = value.get (1);
    };
    storeLanes (&ChannelState::hysteresis, hysteresis);
    storeLanes (&ChannelState::inputLowPass, inputLowPass);
    storeLanes (&ChannelState::previousInput, previousInput);
    const auto storePair = [this] (float ChannelState::*member, ChannelPair value) noexcept
    {
        states[0].*member = value.left();
        states[1].*member = value.right();
    };
    storePair (&ChannelState::bumpState1, headBump.s1);
    storePair (&ChannelState::bumpState2, headBump.s2);
    storePair (&ChannelState::topLowPass1, fs.topLowPass1);
    storePair (&ChannelState::topLowPass2, fs.topLowPass2);
    storePair (&ChannelState::toneLowPass, fs.toneLowPass);
    storePair (&ChannelState::lowRefIn, fs.lowRefIn);
    storePair (&ChannelState::lowRefOut, fs.lowRefOut);
    storePair (&ChannelState::delaySamples, fs.delaySamples);
    storePair (&ChannelState::dcPrevIn, fs.dcPrevIn);
    storePair (&ChannelState::dcPrevOut, fs.dcPrevOut);
    for (size_t c = 0; c < (size_t) channels; ++c)
        stage.channelStates[c] = states[c];
    stage.smoothed = sm;
    stage.enable = en;
    stage.modulation = mod;

    stage.flutterPhase = std::fmod (stage.flutterPhase + (float) n * flutterStep, dspcore::twoPi<float>);
    stage.wowPhase = std::fmod (stage.wowPhase + (float) n * wowStep, dspcore::twoPi<float>);
    stage.flutter2Phase = std::fmod (stage.flutter2Phase + (float) n * flutter2Step, dspcore::twoPi<float>);
    stage.writeIndex = (stage.writeIndex + n) & (ringSize - 1);
}

void TapeStage::process (juce::AudioBuffer<float>& buffer) noexcept
{
    const auto n = buffer.getNumSamples();
    const auto channels = std::min (2, buffer.getNumChannels());

    if (channels <= 0 || n <= 0)
        return;

    if (! on && enable <= 1.0e-4f)
    {
        enable = 0.0f;
        modulation = 0.0f;
        return;
    }

    Block::Chunks lfo;
    Block block (*this, buffer, channels, lfo);
    block.run();
}
