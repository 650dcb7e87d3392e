#include "Commands.h"
#include "HostSession.h"
#include "PluginLoader.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <iostream>
#include <iterator>
#include <limits>
#include <thread>
#include <vector>

// kd-host stress: the plug-in in the hands of a demanding host. For each
// channel count, sample rate and block-size plan it prepares (again, without
// releasing in between), plays a stream of noise, speech-like, silent,
// full-scale square and NaN/Inf/denormal-laced input on a separate audio
// thread that automates random parameters every 32 samples, while this
// (message) thread switches the mode, oversampling, bypass and every section,
// and saves and restores the state mid-stream. Every output sample is checked.
namespace
{
// The largest sample the plug-in may output.
constexpr float outputClamp = 4.0f;
// Samples of audio between two parameter changes from the audio thread.
constexpr int automationInterval = 32;
// A stalled audio thread fails the run after this long without a block.
constexpr double stallSeconds = 60.0;

// Switched from the message thread; never automated from the audio thread.
const juce::StringArray messageThreadSwitches {
    "mode", "oversampling", "globalBypass", "inputEnabled", "cleanOn", "micPreOn", "eqOn", "deesserOn", "dynamicsOn",
    "tapeOn", "tuningOn", "effectOn", "effectHarmonyOn", "effectCharacterOn", "effectDelayOn", "effectReverbOn",
    "outputOn", "limiterOn"
};

// "outputAutoLevel" is a one-shot measurement command that rewrites the
// saved trim when it ends; the three audition deltas are exclusive and the
// plug-in's timer switches the older ones off shortly after a newer one goes
// on. Either would make the state checks race with the plug-in itself.
const juce::StringArray neverAutomated { "outputAutoLevel", "cleanAuditionDelta", "eqCleanupDelta", "deesserDelta" };

enum class Signal { speech, noise, silence, square, laced };
constexpr Signal allSignals[] { Signal::speech, Signal::noise, Signal::silence, Signal::square, Signal::laced };

const char* signalName (Signal s)
{
    switch (s)
    {
        case Signal::speech:  return "speech";
        case Signal::noise:   return "noise";
        case Signal::silence: return "silence";
        case Signal::square:  return "square";
        case Signal::laced:   return "nan-inf-denormal";
    }
    return "?";
}

// A host block-size plan: a fixed size, zero-length calls between small
// blocks, or random sizes up to the prepared maximum.
struct BlockPlan
{
    juce::String name;
    int fixedSize;   // -1: random sizes
    int maxSize;     // what prepareToPlay is told

    int next (juce::Random& random, juce::int64 callIndex) const
    {
        if (fixedSize < 0)
            return random.nextInt (maxSize + 1);
        if (fixedSize == 0)
            return callIndex % 2 == 0 ? 0 : maxSize; // hosts send empty calls to flush parameters
        return fixedSize;
    }
};

// Input signals; each keeps its phase across blocks.
class SignalSource
{
public:
    explicit SignalSource (juce::int64 seed) : random (seed) {}

    void fill (juce::AudioBuffer<float>& buffer, int numSamples, Signal signal, double rate)
    {
        for (int i = 0; i < numSamples; ++i)
        {
            const auto value = next (signal, rate);
            for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                buffer.setSample (ch, i, ch == 0 || signal == Signal::laced ? value : 0.9f * value);
        }
    }

private:
    float speechSample (double rate)
    {
        // A few harmonics on a gliding pitch, shaped into syllables, with
        // bursts of noise for the sibilants.
        syllable += 4.0 / rate;
        syllable -= std::floor (syllable);
        pitch += (120.0 + 60.0 * std::sin (juce::MathConstants<double>::twoPi * syllable)) / rate;
        pitch -= std::floor (pitch);

        double voiced = 0.0;
        for (int h = 1; h <= 6; ++h)
            voiced += std::sin (juce::MathConstants<double>::twoPi * h * pitch) / h;

        const auto envelope = std::sin (juce::MathConstants<double>::pi * syllable);
        const auto hiss = syllable > 0.85 ? 0.15 * (random.nextFloat() * 2.0f - 1.0f) : 0.0;
        return (float) (0.3 * envelope * voiced + hiss);
    }

    float next (Signal signal, double rate)
    {
        ++counter;

        switch (signal)
        {
            case Signal::speech:  return speechSample (rate);
            case Signal::noise:   return 0.7f * (random.nextFloat() * 2.0f - 1.0f);
            case Signal::silence: return 0.0f;
            case Signal::square:
                squarePhase += 220.0 / rate;
                squarePhase -= std::floor (squarePhase);
                return squarePhase < 0.5 ? 1.0f : -1.0f;
            case Signal::laced:
            {
                // Stretches of pure denormals, and speech sprinkled with NaN,
                // infinities, huge values and denormals.
                if ((counter / 2048) % 3 == 2)
                    return (random.nextBool() ? 1.0f : -1.0f) * 1.0e-39f * (1.0f + random.nextFloat());

                const auto k = counter % 211;
                if (k == 0)   return std::numeric_limits<float>::quiet_NaN();
                if (k == 50)  return std::numeric_limits<float>::infinity();
                if (k == 100) return -std::numeric_limits<float>::infinity();
                if (k == 150) return 1.0e30f;
                if (k % 7 == 3) return 2.0e-39f;
                return speechSample (rate);
            }
        }
        return 0.0f;
    }

    juce::Random random;
    juce::int64 counter = 0;
    double syllable = 0.0, pitch = 0.0, squarePhase = 0.0;
};

// What the output checks found; written by the audio thread, read after it
// has been joined.
struct Findings
{
    juce::int64 nanSamples = 0, infSamples = 0, denormalSamples = 0, overClampSamples = 0;
    float peak = 0.0f;
    juce::String first;

    bool clean() const { return nanSamples + infSamples + denormalSamples + overClampSamples == 0; }

    void check (const juce::AudioBuffer<float>& buffer, int numSamples, const juce::String& where, juce::int64 position)
    {
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        {
            const auto* data = buffer.getReadPointer (ch);
            for (int i = 0; i < numSamples; ++i)
            {
                const auto x = data[i];
                const char* fault = nullptr;

                if (std::isnan (x))                          { ++nanSamples; fault = "NaN"; }
                else if (std::isinf (x))                     { ++infSamples; fault = "Inf"; }
                else if (std::fpclassify (x) == FP_SUBNORMAL) { ++denormalSamples; fault = "denormal"; }
                else
                {
                    peak = std::max (peak, std::abs (x));
                    if (std::abs (x) > outputClamp) { ++overClampSamples; fault = "above the clamp"; }
                }

                if (fault != nullptr && first.isEmpty())
                    first = juce::String (fault) + " (" + juce::String (x) + ") at " + where + ", channel " + juce::String (ch)
                            + ", stream sample " + juce::String (position + i);
            }
        }
    }
};

struct StressCase
{
    double rate;
    int channels;
    BlockPlan plan;
    juce::int64 segmentSamples;   // per signal

    juce::String describe() const
    {
        return juce::String (channels) + " ch, " + juce::String ((int) rate) + " Hz, blocks " + plan.name;
    }
};

// The host's audio thread for one case: plays every signal in turn, with
// parameter automation, and checks what comes out. After the planned stream
// it keeps playing until the message thread allows it to stop, so the state
// checks always run against a live stream.
class AudioThreadRun
{
public:
    AudioThreadRun (juce::AudioPluginInstance& pluginToUse, HostTransport& transportToUse,
                    const std::vector<juce::AudioProcessorParameter*>& automated, const StressCase& caseToRun,
                    juce::int64 seed, Findings& findingsToUse)
        : plugin (pluginToUse), transport (transportToUse), parameters (automated), stressCase (caseToRun),
          random (seed), source (seed + 1), findings (findingsToUse),
          buffer (caseToRun.channels, juce::jmax (1, caseToRun.plan.maxSize))
    {
        thread = std::thread ([this] { run(); });
    }

    ~AudioThreadRun() { join(); }

    void join()
    {
        if (thread.joinable())
            thread.join();
    }

    std::atomic<bool> automationPaused { false };
    std::atomic<bool> mayFinish { false };
    std::atomic<bool> finished { false };
    std::atomic<juce::int64> blocksDone { 0 };
    std::atomic<juce::int64> samplesDone { 0 };
    juce::int64 parameterChanges = 0;

private:
    void run()
    {
        const auto planned = stressCase.segmentSamples * (juce::int64) std::size (allSignals);
        const auto rotation = (int) random.nextInt ((int) std::size (allSignals));
        juce::int64 position = 0, calls = 0, sinceChange = 0;

        while (position < planned || ! mayFinish.load())
        {
            const auto segment = (position / stressCase.segmentSamples) % (juce::int64) std::size (allSignals);
            const auto signal = allSignals[(segment + rotation) % (juce::int64) std::size (allSignals)];
            const auto size = stressCase.plan.next (random, calls++);

            // One random parameter change for every 32 samples of audio.
            sinceChange += size;
            while (sinceChange >= automationInterval)
            {
                sinceChange -= automationInterval;
                if (! automationPaused.load() && ! parameters.empty())
                {
                    parameters[(size_t) random.nextInt ((int) parameters.size())]->setValue (random.nextFloat());
                    ++parameterChanges;
                }
            }

            buffer.setSize (stressCase.channels, size, false, false, true);
            source.fill (buffer, size, signal, stressCase.rate);

            plugin.processBlock (buffer, midi);
            transport.advance (size);
            midi.clear();

            findings.check (buffer, size, stressCase.describe() + ", " + signalName (signal) + " input, block of " + juce::String (size),
                            position);

            position += size;
            samplesDone.store (position);
            blocksDone.fetch_add (1);
        }

        finished.store (true);
    }

    juce::AudioPluginInstance& plugin;
    HostTransport& transport;
    const std::vector<juce::AudioProcessorParameter*>& parameters;
    const StressCase stressCase;
    juce::Random random;
    SignalSource source;
    Findings& findings;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
    std::thread thread;
};

// The IComponent chunk of a state saved through JUCE's VST3 host.
juce::MemoryBlock componentChunk (const juce::MemoryBlock& hostState)
{
    juce::MemoryBlock chunk;
    if (const auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize()))
        if (const auto* component = xml->getChildByName ("IComponent"))
            if (! chunk.fromBase64Encoding (component->getAllSubText()))
                chunk.reset();
    return chunk;
}

// The part of a saved host state that the plug-in wrote itself: the
// IComponent chunk without the private trailer JUCE's VST3 wrapper appends.
size_t pluginStateSize (const juce::MemoryBlock& hostState)
{
    const auto chunk = componentChunk (hostState);

    static constexpr const char* trailerMagic = "JUCEPrivateData";
    const auto magicLength = std::strlen (trailerMagic);
    auto size = chunk.getSize();
    const auto* bytes = static_cast<const char*> (chunk.getData());

    if (size >= magicLength + 2 * sizeof (juce::uint64) && std::memcmp (bytes + size - magicLength, trailerMagic, magicLength) == 0)
    {
        juce::uint64 privateSize = 0;
        std::memcpy (&privateSize, bytes + size - magicLength - sizeof (juce::uint64), sizeof (juce::uint64));
        const auto trailer = (size_t) privateSize + magicLength + 2 * sizeof (juce::uint64);
        size = trailer <= size ? size - trailer : 0;
    }

    return size;
}

// Where two saved states part: the printable text around the first
// differing byte of each plug-in chunk.
juce::String describeDifference (const juce::MemoryBlock& a, const juce::MemoryBlock& b)
{
    const auto first = componentChunk (a), second = componentChunk (b);
    const auto common = std::min (first.getSize(), second.getSize());
    size_t at = 0;
    while (at < common && first[at] == second[at])
        ++at;

    auto excerpt = [at] (const juce::MemoryBlock& block)
    {
        juce::String text;
        const auto start = at > 40 ? at - 40 : 0;
        for (auto i = start; i < std::min (block.getSize(), at + 40); ++i)
            text << (block[i] >= 32 && block[i] < 127 ? (char) block[i] : '.');
        return text;
    };

    return "first difference at byte " + juce::String ((juce::int64) at) + ": \"" + excerpt (first) + "\" against \"" + excerpt (second) + "\"";
}

bool isNumber (const juce::String& text)
{
    return text.isNotEmpty() && text.containsOnly ("0123456789.-+eE") && text.containsAnyOf ("0123456789");
}

// Whether two XML states say the same, numbers compared up to float
// rounding (a plain value converted to normalised and back may move by a
// float step or two).
bool sameXml (const juce::XmlElement& a, const juce::XmlElement& b, int& roundingDifferences)
{
    static constexpr double relativeRounding = 1.0e-6;

    if (a.getTagName() != b.getTagName() || a.getNumAttributes() != b.getNumAttributes()
        || a.getNumChildElements() != b.getNumChildElements() || a.isTextElement() != b.isTextElement())
        return false;

    if (a.isTextElement())
        return a.getText() == b.getText();

    for (int i = 0; i < a.getNumAttributes(); ++i)
    {
        const auto name = a.getAttributeName (i);
        const auto x = a.getAttributeValue (i), y = b.getStringAttribute (name);
        if (! b.hasAttribute (name))
            return false;
        if (x == y)
            continue;
        if (! isNumber (x) || ! isNumber (y))
            return false;

        const auto p = x.getDoubleValue(), q = y.getDoubleValue();
        if (std::abs (p - q) > relativeRounding * std::max ({ 1.0, std::abs (p), std::abs (q) }))
            return false;
        ++roundingDifferences;
    }

    for (int i = 0; i < a.getNumChildElements(); ++i)
        if (! sameXml (*a.getChildElement (i), *b.getChildElement (i), roundingDifferences))
            return false;

    return true;
}

class StressRun
{
public:
    StressRun (const HostOptions& optionsToUse, bool quickRun)
        : options (optionsToUse), quick (quickRun), random (optionsToUse.getInt ("seed", 1))
    {
    }

    int run()
    {
        const auto started = juce::Time::getMillisecondCounterHiRes();

        for (const int channels : { 1, 2 })
            if (! runChannelCount (channels))
                return fail (failure);

        const auto seconds = (juce::Time::getMillisecondCounterHiRes() - started) * 0.001;

        std::cout << "cases: " << cases << "\n"
                  << "blocks: " << blocks << "\n"
                  << "samples: " << samples << "\n"
                  << "audio_thread_parameter_changes: " << audioChanges << "\n"
                  << "message_thread_parameter_changes: " << messageChanges << "\n";

        if (stateSaved)
            std::cout << "state_round_trips: " << stateRoundTrips << "\n"
                      << "state_rounding_differences: " << stateRoundingDifferences << "\n";
        else
            std::cout << "state: not saved by the plug-in\n";

        std::cout << "nan_samples: " << findings.nanSamples << "\n"
                  << "inf_samples: " << findings.infSamples << "\n"
                  << "denormal_samples: " << findings.denormalSamples << "\n"
                  << "over_clamp_samples: " << findings.overClampSamples << "\n"
                  << "peak_out: " << findings.peak << "\n"
                  << "seconds: " << juce::String (seconds, 1) << "\n";

        if (! findings.clean())
            return fail ("stress failed: the output holds " + juce::String (findings.nanSamples) + " NaN, "
                         + juce::String (findings.infSamples) + " Inf, " + juce::String (findings.denormalSamples)
                         + " denormal and " + juce::String (findings.overClampSamples) + " over-clamp samples; the first: "
                         + findings.first);

        std::cout << "result: pass" << std::endl;
        return 0;
    }

private:
    std::vector<StressCase> makeCases (int channels) const
    {
        const std::vector<double> rates = quick ? std::vector<double> { 22050.0, 48000.0, 192000.0 }
                                                : std::vector<double> { 22050.0, 44100.0, 48000.0, 96000.0, 192000.0 };
        std::vector<BlockPlan> plans { { "0", 0, 32 }, { "1", 1, 1 }, { "17", 17, 17 } };
        if (! quick)
            plans.push_back ({ "64", 64, 64 });
        plans.push_back ({ "512", 512, 512 });
        if (! quick)
            plans.push_back ({ "4096", 4096, 4096 });
        plans.push_back ({ "random up to 8192", -1, 8192 });

        // Long enough to hear each signal settle, and at least a few blocks.
        const double segmentSeconds = quick ? 0.03 : 0.4;

        std::vector<StressCase> result;
        for (auto rate : rates)
            for (const auto& plan : plans)
                result.push_back ({ rate, channels, plan,
                                    juce::jmax ((juce::int64) (rate * segmentSeconds), (juce::int64) (quick ? 2 : 3) * plan.maxSize) });
        return result;
    }

    bool runChannelCount (int channels)
    {
        PluginLoader loader;
        juce::String error;
        auto instance = loader.load (options.bundle, 48000.0, 512, error);
        if (instance == nullptr)
            return setFailure (error);

        const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (set);
        layout.outputBuses.add (set);
        if (! instance->setBusesLayout (layout))
            return setFailure ("the plug-in refused a " + juce::String (channels) + "-channel layout");

        HostTransport transport;
        instance->setPlayHead (&transport);
        instance->setNonRealtime (false);

        std::vector<juce::AudioProcessorParameter*> automated, switches;
        for (const auto& id : messageThreadSwitches)
        {
            if (auto* parameter = findParameter (*instance, id))
                switches.push_back (parameter);
            else
                return setFailure ("the plug-in has no parameter " + id);
        }
        for (auto* parameter : instance->getParameters())
        {
            const bool excluded = std::find (switches.begin(), switches.end(), parameter) != switches.end()
                                  || std::any_of (neverAutomated.begin(), neverAutomated.end(),
                                                  [&] (const juce::String& id) { return findParameter (*instance, id) == parameter; });
            if (! excluded)
                automated.push_back (parameter);
        }

        double lastRate = 0.0;
        for (const auto& stressCase : makeCases (channels))
        {
            if (stressCase.rate != lastRate)
            {
                std::cout << "running: " << channels << " ch at " << (int) stressCase.rate << " Hz" << std::endl;
                lastRate = stressCase.rate;
            }

            if (! runCase (*instance, transport, automated, switches, stressCase))
                return false;
        }

        instance->releaseResources();
        return true;
    }

    bool runCase (juce::AudioPluginInstance& plugin, HostTransport& transport,
                  const std::vector<juce::AudioProcessorParameter*>& automated,
                  const std::vector<juce::AudioProcessorParameter*>& switches, const StressCase& stressCase)
    {
        // A new rate and block size, without releasing first. (JUCE's host
        // skips the prepare when its own rate and block size already match,
        // so they are not set beforehand.)
        transport.setSampleRate (stressCase.rate);
        plugin.prepareToPlay (stressCase.rate, stressCase.plan.maxSize);
        ++cases;

        AudioThreadRun audio (plugin, transport, automated, stressCase, random.nextInt64(), findings);
        bool stateChecked = false;
        bool ok = true;
        auto lastBlocks = audio.blocksDone.load();
        auto lastProgress = juce::Time::getMillisecondCounterHiRes();

        while (! audio.finished.load())
        {
            // The message thread's own changes: a mode, oversampling, bypass
            // or section switch every couple of milliseconds.
            auto* parameter = switches[(size_t) random.nextInt ((int) switches.size())];
            parameter->beginChangeGesture();
            parameter->setValueNotifyingHost (random.nextBool() ? 1.0f : 0.0f);
            parameter->endChangeGesture();
            ++messageChanges;

            juce::MessageManager::getInstance()->runDispatchLoopUntil (2);

            if (! stateChecked && audio.samplesDone.load() >= stressCase.segmentSamples)
            {
                ok = checkStateRoundTrip (plugin, audio, automated, switches, stressCase);
                stateChecked = true;
                if (! ok)
                    break;
            }

            if (stateChecked)
                audio.mayFinish.store (true);

            const auto now = juce::Time::getMillisecondCounterHiRes();
            if (audio.blocksDone.load() != lastBlocks)
            {
                lastBlocks = audio.blocksDone.load();
                lastProgress = now;
            }
            else if (now - lastProgress > stallSeconds * 1000.0)
            {
                // A stuck audio thread cannot be joined: report and leave.
                std::cerr << "kd-host: stress failed: the audio thread stalled in processBlock (" << stressCase.describe() << ")" << std::endl;
                std::_Exit (1);
            }
        }

        audio.mayFinish.store (true);
        audio.join();

        blocks += audio.blocksDone.load();
        samples += audio.samplesDone.load();
        audioChanges += audio.parameterChanges;

        if (! ok)
            return false;

        if (! findings.clean())
            return setFailure ("stress failed at " + stressCase.describe() + ": " + findings.first);

        return true;
    }

    // Lets the audio thread deliver every queued change and the message loop
    // pass the plug-in's notifications back.
    static void settle (AudioThreadRun& audio)
    {
        const auto target = audio.blocksDone.load() + 4;
        while (audio.blocksDone.load() < target && ! audio.finished.load())
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }

    // Switches and choices are equal when they select the same step (a
    // switch may keep any value above one half). Other values may differ by
    // the rounding of the plain-to-normalised conversion: a saved plain value
    // can come back a few float steps away on a log range.
    static bool sameSetting (const juce::AudioProcessorParameter& parameter, float a, float b)
    {
        static constexpr float conversionRounding = 2.0e-6f; // about 16 float steps near 1

        const auto steps = parameter.getNumSteps();
        if (parameter.isDiscrete() && steps > 1 && steps < 0x7fffffff)
            return juce::roundToInt (a * (float) (steps - 1)) == juce::roundToInt (b * (float) (steps - 1));
        return std::abs (a - b) <= conversionRounding;
    }

    static std::vector<float> values (juce::AudioPluginInstance& plugin)
    {
        std::vector<float> result;
        for (auto* parameter : plugin.getParameters())
            result.push_back (parameter->getValue());
        return result;
    }

    // Saves the state mid-stream, restores it, scrambles the parameters,
    // restores it again and demands the same parameter values and the same
    // saved bytes each time.
    bool checkStateRoundTrip (juce::AudioPluginInstance& plugin, AudioThreadRun& audio,
                              const std::vector<juce::AudioProcessorParameter*>& automated,
                              const std::vector<juce::AudioProcessorParameter*>& switches, const StressCase& stressCase)
    {
        audio.automationPaused.store (true);
        settle (audio);

        juce::MemoryBlock saved;
        plugin.getStateInformation (saved);

        if (pluginStateSize (saved) == 0)
        {
            // Nothing to compare until the plug-in writes a state.
            stateSaved = false;
            audio.automationPaused.store (false);
            return true;
        }

        stateSaved = true;

        // The first restore brings the host's view of every parameter in
        // line with the plug-in's (snapped) values; the saved bytes must not
        // change through it.
        plugin.setStateInformation (saved.getData(), (int) saved.getSize());
        settle (audio);
        const auto expected = values (plugin);

        juce::MemoryBlock again;
        plugin.getStateInformation (again);
        if (! sameState (saved, again))
            return setFailure ("stress failed at " + stressCase.describe() + ": the state saved after a restore differs from the one restored ("
                               + juce::String ((int) saved.getSize()) + " and " + juce::String ((int) again.getSize()) + " bytes; "
                               + describeDifference (saved, again) + ")");

        for (int i = 0; i < 40; ++i)
        {
            auto* parameter = i % 4 == 0 ? switches[(size_t) random.nextInt ((int) switches.size())]
                                         : automated[(size_t) random.nextInt ((int) automated.size())];
            parameter->setValueNotifyingHost (random.nextFloat());
        }
        settle (audio);

        plugin.setStateInformation (saved.getData(), (int) saved.getSize());
        settle (audio);

        const auto restored = values (plugin);
        const auto& parameters = plugin.getParameters();
        for (size_t i = 0; i < restored.size(); ++i)
        {
            if (! sameSetting (*parameters[(int) i], restored[i], expected[i]))
            {
                auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (parameters[(int) i]);
                return setFailure ("stress failed at " + stressCase.describe() + ": parameter \"" + parameters[(int) i]->getName (64)
                                   + "\" (" + (hosted != nullptr ? hosted->getParameterID() : juce::String ((int) i))
                                   + ") restored as " + juce::String (restored[i], 7) + ", saved as " + juce::String (expected[i], 7));
            }
        }

        juce::MemoryBlock afterScramble;
        plugin.getStateInformation (afterScramble);
        if (! sameState (saved, afterScramble))
            return setFailure ("stress failed at " + stressCase.describe() + ": the state does not restore exactly: saving after the restore gave "
                               + juce::String ((int) afterScramble.getSize()) + " bytes that differ from the "
                               + juce::String ((int) saved.getSize()) + " restored; " + describeDifference (saved, afterScramble));

        ++stateRoundTrips;
        audio.automationPaused.store (false);
        return true;
    }

    // Byte for byte; a plug-in state in JUCE's binary XML form may differ in
    // numbers only by float rounding, and such differences are counted.
    bool sameState (const juce::MemoryBlock& a, const juce::MemoryBlock& b)
    {
        if (a == b)
            return true;

        const auto first = componentChunk (a), second = componentChunk (b);
        const auto xmlA = juce::AudioProcessor::getXmlFromBinary (first.getData(), (int) first.getSize());
        const auto xmlB = juce::AudioProcessor::getXmlFromBinary (second.getData(), (int) second.getSize());
        if (xmlA == nullptr || xmlB == nullptr)
            return false;

        int differences = 0;
        if (! sameXml (*xmlA, *xmlB, differences))
            return false;

        stateRoundingDifferences += differences;
        return true;
    }

    bool setFailure (const juce::String& message)
    {
        failure = message;
        return false;
    }

    const HostOptions& options;
    const bool quick;
    juce::Random random;
    Findings findings;
    juce::String failure;
    bool stateSaved = false;
    int cases = 0, stateRoundTrips = 0, stateRoundingDifferences = 0;
    juce::int64 blocks = 0, samples = 0, audioChanges = 0, messageChanges = 0;
};
} // namespace

int runStressCommand (const HostOptions& options)
{
    StressRun run (options, options.hasFlag ("quick"));
    return run.run();
}
