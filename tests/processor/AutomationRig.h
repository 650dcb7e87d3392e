#pragma once

#include "ProcessorFixture.h"
#include "WholeTakeAnalyses.h"
#include "dsp/DspTestSignals.h"
#include "kd-host/HostTransport.h"

#include <cmath>
#include <functional>
#include <string>
#include <vector>

// A host automating one parameter while a steady tone plays, and what it makes
// audible: a 220 Hz tone at -12 dBFS has nothing above 2 kHz, so the peak of
// the output above 2 kHz (an 8th-order Butterworth high-pass) is what a click
// or a zipper adds, beside what the stage's own sound puts there (its
// harmonics, which a render held at either end shows).
namespace automationrig
{
constexpr double rate = 48000.0;
constexpr double toneHz = 220.0;
constexpr float toneAmplitude = 0.2512f; // -12 dBFS
constexpr double changeAt = 0.6;         // seconds of steady tone before the first change
constexpr double moveSeconds = 0.3;      // the ramp's length, and the time between the jump and its return
constexpr double settleSeconds = 0.3;    // after the last change
constexpr double measureFrom = changeAt - 0.1;
constexpr int rampSteps = 16;

using Settings = std::vector<std::pair<std::string, float>>;

// What the room analysis holds: de-room follows the room map over its
// regions; finished without a region, it runs its fallback (the tail
// suppressor, the tone correction and the presence lift).
enum class RoomAnalysis
{
    regions,
    noRegions
};

struct Case
{
    std::string id;
    Settings setup; // what the parameter needs to act on the tone
    float from, to; // plain values; from = to = 0 means the ends of its range
    RoomAnalysis room = RoomAnalysis::regions;
};

enum class Movement
{
    holdFrom,
    holdTo,
    ramp, // 16 steps from one end to the other over 0.3 s
    jump  // to the other end, and back after 0.3 s
};

// Parameter changes at sample times, applied before the host block that
// reaches them, as a host sends automation.
struct TimedChange
{
    int sample;
    float value;
};

inline std::vector<TimedChange> changesFor (Movement movement, float from, float to)
{
    const auto at = [] (double seconds) { return (int) std::lround (seconds * rate); };
    std::vector<TimedChange> changes;
    if (movement == Movement::ramp)
        for (int k = 0; k < rampSteps; ++k)
            changes.push_back ({ at (changeAt + moveSeconds * k / (rampSteps - 1)), from + (to - from) * (float) (k + 1) / rampSteps });
    else if (movement == Movement::jump)
        changes = { { at (changeAt), to }, { at (changeAt + moveSeconds), from } };
    return changes;
}

// The analyses the analysis-driven Clean stages need, covering the whole
// render, so they act on the tone as on a take.
inline void publishAnalyses (KestrelDuneAudioProcessor& p, RoomAnalysis room)
{
    const int64_t end = (int64_t) (10.0 * rate);
    wholetake::publishRoom (p, rate, end, room == RoomAnalysis::regions);
    wholetake::publishNoise (p, rate, end);
    wholetake::publishBreath (p, rate, end);
}

// The peak above 2 kHz, in dBFS, over both channels from measureFrom to the end.
inline double peakAbove2k (const juce::AudioBuffer<float>& output)
{
    double peak = -240.0;
    for (int ch = 0; ch < output.getNumChannels(); ++ch)
        peak = std::max (peak, dsptest::peakAboveDb (output, ch, (int) (measureFrom * rate), output.getNumSamples(), rate, 2000.0));
    return peak;
}

inline int renderLength() { return (int) std::lround ((changeAt + moveSeconds + settleSeconds) * rate); }

inline float rangeEnd (KestrelDuneAudioProcessor& p, const std::string& id, bool upper)
{
    auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (p.getParameters().getParameter (id));
    jassert (parameter != nullptr);
    const auto& range = parameter->getNormalisableRange();
    return upper ? range.end : range.start;
}

// The plain values the case moves between: the ends of the parameter's range
// unless the case names others.
inline std::pair<float, float> endsOf (const Case& c, KestrelDuneAudioProcessor& p)
{
    if (c.from != 0.0f || c.to != 0.0f)
        return { c.from, c.to };
    return { rangeEnd (p, c.id, false), rangeEnd (p, c.id, true) };
}

inline juce::AudioBuffer<float> steadyTone()
{
    const auto length = renderLength();
    juce::AudioBuffer<float> tone (2, length);
    for (int i = 0; i < length; ++i)
    {
        const auto v = toneAmplitude * (float) std::sin (2.0 * juce::MathConstants<double>::pi * toneHz * i / rate);
        tone.setSample (0, i, v);
        tone.setSample (1, i, v);
    }
    return tone;
}

// Renders the tone through a processor in POST at the default settings plus
// the case's set-up, in host blocks of blockSize, with the parameter moved as
// the movement says. The vocoder runs inline (offline rendering) so that every
// render of a case is the same up to the change.
inline juce::AudioBuffer<float> render (const Case& c, Movement movement, int blockSize)
{
    ProcessorFixture f;
    const auto [from, to] = endsOf (c, f.processor);
    for (const auto& [id, value] : c.setup)
        f.set (id.c_str(), value);
    f.set (c.id.c_str(), movement == Movement::holdTo ? to : from);

    f.processor.setNonRealtime (true);
    HostTransport transport;
    f.processor.setPlayHead (&transport);
    f.prepare (rate, blockSize);
    publishAnalyses (f.processor, c.room);

    auto output = steadyTone();
    const auto length = output.getNumSamples();
    const auto changes = changesFor (movement, from, to);
    size_t next = 0;
    for (int start = 0; start < length; start += blockSize)
    {
        while (next < changes.size() && changes[next].sample <= start)
            f.set (c.id.c_str(), changes[next++].value);

        const auto size = std::min (blockSize, length - start);
        float* channels[2] { output.getWritePointer (0, start), output.getWritePointer (1, start) };
        juce::AudioBuffer<float> view (channels, 2, size);
        transport.moveTo (start);
        f.processor.processBlock (view, f.midi);
    }

    f.processor.setPlayHead (nullptr);
    return output;
}

// What one case shows at one block size, in dBFS above 2 kHz.
struct Figures
{
    double steady = 0.0; // the higher of the renders held at either end
    double ramp = 0.0, jump = 0.0;
    bool acts = true; // the two held renders differ

    double rampLimit() const { return std::max (-60.0, steady + 10.0); }
    double jumpLimit() const { return std::max (-50.0, steady + 10.0); }
    bool clean() const { return ramp <= rampLimit() && jump <= jumpLimit(); }
};

using Renderer = std::function<juce::AudioBuffer<float> (Movement)>;

inline Figures measureWith (const Renderer& renderMoved)
{
    const auto heldFrom = renderMoved (Movement::holdFrom);
    const auto heldTo = renderMoved (Movement::holdTo);

    Figures figures;
    figures.steady = std::max (peakAbove2k (heldFrom), peakAbove2k (heldTo));
    figures.ramp = peakAbove2k (renderMoved (Movement::ramp));
    figures.jump = peakAbove2k (renderMoved (Movement::jump));

    double difference = 0.0;
    for (int ch = 0; ch < heldFrom.getNumChannels(); ++ch)
        for (int i = (int) (measureFrom * rate); i < heldFrom.getNumSamples(); ++i)
            difference = std::max (difference, (double) std::abs (heldFrom.getSample (ch, i) - heldTo.getSample (ch, i)));
    figures.acts = dsptest::toDb (difference) > -80.0;
    return figures;
}

inline Figures measure (const Case& c, int blockSize)
{
    return measureWith ([&] (Movement movement) { return render (c, movement, blockSize); });
}

inline const char* verdict (const Figures& figures)
{
    return ! figures.acts ? "does not act" : figures.clean() ? "clean" : "CLICKS";
}
} // namespace automationrig
