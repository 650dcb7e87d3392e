/*
 * Hosts the plugin's audio processing and bridges the message thread to the audio thread.
 * prepareToPlay sizes the engine, buffers, filters and analyzers under prepareLock and sets the
 * prepared flag last; processBlock outputs silence until that flag is set. Each host block is cut
 * into chunks no longer than the prepared block size. processChunk runs each chunk through input
 * gain, mono sum, input filter, parameter fan-out, the engine, metering, the latency-compensated
 * bypass crossfade, auto-level measurement and output guarding. Requests from other threads travel
 * through atomics: mode applies, bypass settling, auto-level commands, latency reports, delta
 * exclusivity and oversampling changes. The 50 ms timer acts on the ones that must run on the
 * message thread.
 */
#include "processor/KestrelDuneAudioProcessor.h"

#include "dsp/RingCopy.h"
#include "dsp/core/Decibels.h"
#include "dsp/core/SampleGuards.h"
#include "processor/Diagnostics.h"
#include "processor/ParameterIds.h"
#include "processor/ParameterLayout.h"

#include <cmath>

namespace
{
// Accepts exactly the mono and stereo channel sets; any other set fails the layout check.
bool isMonoOrStereo (const juce::AudioChannelSet& set)
{
    return set == juce::AudioChannelSet::mono() || set == juce::AudioChannelSet::stereo();
}

// Stops the thread, waiting up to the timeout, then destroys it. A null pointer is skipped, so a
// thread that was never started, or was already deleted, costs nothing.
void stopAndDelete (std::unique_ptr<juce::Thread>& thread, int timeoutMs)
{
    if (thread != nullptr)
    {
        thread->stopThread (timeoutMs);
        thread.reset();
    }
}

// The largest input sample the chain accepts: 48 dB over full scale.
constexpr float maxInputLevel = 256.0f;
// How long a change of the input gain glides.
constexpr double inputGainGlideSeconds = 0.020;

// Choice indices of the parameters the processor reads.
constexpr int eqModeCleanup = 1;     // "eqMode": Tone, Cleanup, Colour
constexpr int oversampling2x = 1;    // "oversampling": OFF, 2X
constexpr int meterSourceInput = 0;  // "meterSource": IN, OUT

// Only choice index 1 gives a factor of 2; any other index gives 1, meaning no oversampling.
int readOversamplingFactor (const ParameterPointers& p)
{
    return readInt (p.oversampling) == oversampling2x ? 2 : 1;
}

// The function-local static is initialised once, on the first call, so the environment is read at
// most once per process and later calls only return the cached flag. When it is set,
// runInputFilter forces the cutoffs to 300 Hz and 3000 Hz.
bool inputFilterTestMode()
{
    // Only the exact text "1" switches the mode on.
    static const bool on = getEnvironmentText ("KD_INPUT_FILTER_TEST", "0") == "1";
    return on;
}

// Sum of squares and peak of the first channels of a block.
void measureBlock (const juce::AudioBuffer<float>& buffer, int channels, int n, double& sum, float& peak)
{
    // Both results are reset first, so a call with zero channels or zero samples reports 0 and 0.
    sum = 0.0;
    peak = 0.0f;
    for (int ch = 0; ch < channels; ++ch)
    {
        const auto* data = buffer.getReadPointer (ch);
        for (int i = 0; i < n; ++i)
        {
            // The sum is accumulated in double and is not divided by anything here; the caller
            // passes n and the channel count along with it. For samples 0.5 and -0.8 the sum is
            // 0.89 and the peak is 0.8.
            sum += (double) data[i] * data[i];
            peak = std::max (peak, std::abs (data[i]));
        }
    }
}
} // namespace

// Default buses are stereo in and stereo out. The parameter tree is built without an undo manager.
KestrelDuneAudioProcessor::KestrelDuneAudioProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, nullptr, "Parameters", createParameterLayout())
{
    // The raw pointers read by readBool, readInt and readValue everywhere below are bound here,
    // before any listener or the timer can call into them.
    bindParameterPointers (parameterPointers, parameters);

    // Process-wide switches are read here, on the message thread, so the
    // audio thread never reads the environment.
    inputFilterTestMode();

    writeLoadLog ("Processor ctor: begin");

    // A juce::ValueTree copy refers to the same shared tree, so properties set through this local
    // handle land in parameters.state.
    auto state = parameters.state;
    // The version is written on every construction. The other two properties get defaults only
    // when missing: analyzer closed and unity linear trim.
    state.setProperty ("stateVersion", 4, nullptr);
    if (! state.hasProperty ("analyzerOpen"))
        state.setProperty ("analyzerOpen", false, nullptr);
    if (! state.hasProperty ("outputAutoTrim"))
        state.setProperty ("outputAutoTrim", 1.0, nullptr);

    // These listeners feed parameterChanged. The destructor removes them from the same list.
    for (auto* id : listenedParameters)
        parameters.addParameterListener (id, this);

    // The timer drives timerCallback every 50 ms. That covers oversampling re-prepares, latency
    // reports, delta exclusivity, the end of auto-level and trim persistence.
    startTimer (50);
    writeLoadLog ("Processor ctor: end");
}

// The timer is stopped first so timerCallback cannot run while the worker threads and listeners
// are being torn down.
KestrelDuneAudioProcessor::~KestrelDuneAudioProcessor()
{
    stopTimer();

    // The offline and analyzer threads get up to 5 s to stop; the live breath thread gets 2 s.
    stopAndDelete (offlineBreathThread, 5000);
    stopAndDelete (liveBreathThread, 2000);
    stopAndDelete (roomThread, 5000);
    stopAndDelete (noiseThread, 5000);
    stopAndDelete (clickThread, 5000);

    for (auto* id : listenedParameters)
        parameters.removeParameterListener (id, this);
}

// Exactly one input bus and one output bus, both enabled, each mono or stereo. Mono in with stereo
// out passes this check, and fillUnusedOutputChannels covers that case.
bool KestrelDuneAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    if (layouts.inputBuses.size() != 1 || layouts.outputBuses.size() != 1)
        return false;

    const auto& in = layouts.getMainInputChannelSet();
    const auto& out = layouts.getMainOutputChannelSet();

    if (in.isDisabled() || out.isDisabled())
        return false;

    return isMonoOrStereo (in) && isMonoOrStereo (out);
}

// The host's own bypass control maps onto globalBypass, which mixGlobalBypass crossfades instead
// of switching hard.
juce::AudioProcessorParameter* KestrelDuneAudioProcessor::getBypassParameter() const
{
    return parameters.getParameter (parameterIdTable::globalBypass);
}

//==============================================================================
void KestrelDuneAudioProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    writeLoadLog ("prepareToPlay: begin sr=" + juce::String (sampleRate) + " spb=" + juce::String (samplesPerBlock)
                  + " inCh=" + juce::String (getTotalNumInputChannels()) + " outCh=" + juce::String (getTotalNumOutputChannels()));

    // A host may prepare from a thread other than the one the timer runs on.
    const std::lock_guard<std::mutex> lock (prepareLock);
    // While this is false, a processBlock on another thread outputs silence instead of touching
    // half-rebuilt state. The lock above serialises this with the timer's re-prepare.
    prepared.store (false);

    // At least one sample, so the buffers below are never zero-sized.
    preparedMaxBlockSize = juce::jmax (1, samplesPerBlock);
    preparedSampleRate = sampleRate;
    // This is the widest of the input and output counts, at least 1. Mono in with stereo out gives
    // 2.
    const auto channels = juce::jmax (1, getTotalNumInputChannels(), getTotalNumOutputChannels());

    telemetry.resetForPrepare();

    // The factor is read before engine.prepare, which takes it as its last argument.
    oversamplingFactor = readOversamplingFactor (parameterPointers);

    // The chains' prepare settles the effects' smoothed mixes on the current
    // settings, so a prepared character starts at its mix instead of gliding to it.
    pushHarmonyAndCharacterParameters();
    engine.prepare (sampleRate, preparedMaxBlockSize, channels, oversamplingFactor);
    engine.setTelemetry (&telemetry);
    // Any mode apply that was queued is dropped and done directly instead. While prepared is false
    // there is no audio thread that could take the request.
    applyModesPending.store (false);
    applyModesNow();

    // The scope FIFOs start empty, so the displays show no audio from before this prepare.
    for (auto* fifo : { &scopeFifoIn, &scopeFifoOut, &micPreFifoBefore, &micPreFifoAfter })
        fifo->reset();

    prepareRoadState (sampleRate, channels);

    // The host hears of a latency only when it differs. reportedLatency is the delay delayDryInput
    // gives the bypassed signal. pendingLatency -1 means nothing is queued, so the timer does not
    // report a stale value.
    const auto latency = engine.getLatencySamples();
    if (latency != getLatencySamples())
        setLatencySamples (latency);
    reportedLatency = latency;
    pendingLatency.store (-1);

    // A NaN, infinite or sub-1 Hz rate from the host falls back to 44100 for the meter only.
    const auto meterRate = (std::isfinite (sampleRate) && sampleRate > 1.0) ? sampleRate : 44100.0;
    levelMeter.prepare (meterRate);

    inputFilter.prepare (sampleRate, channels);

    // Both path chains write their mic pre scopes into the same two FIFOs.
    for (auto path : { DspEngine::livePath, DspEngine::postPath })
        engine.getPathChain (path).setMicPreScopes (&micPreFifoBefore, &micPreFifoAfter);

    prepareAnalyzerCaptures (sampleRate, channels);
    connectCleanToAnalyzers();
    autoLevel.prepare (sampleRate);

    // Set last, once every buffer, filter and analyzer above is ready for processChunk.
    prepared.store (true);

    writeLoadLog ("prepareToPlay: end preparedMaxBlockSize=" + juce::String (preparedMaxBlockSize)
                  + " scratchChannels=" + juce::String (channels) + " latency=" + juce::String (getLatencySamples()));
}

void KestrelDuneAudioProcessor::prepareRoadState (double sampleRate, int channels)
{
    // The bypass fade starts settled on the current bypass state.
    bypassCrossfader.prepare (sampleRate);
    // The fade lasts 15 ms. snapTo takes true for fully wet, so a bypassed state starts fully on
    // the delayed dry signal.
    bypassCrossfader.setFadeMs (15.0);
    lastBypassState = readBool (parameterPointers.globalBypass);
    bypassCrossfader.snapTo (! lastBypassState);

    // The buffers are reallocated only when the channel count or block size changed. processChunk
    // wraps them with at most these dimensions.
    if (dryBuffer.getNumChannels() != channels || dryBuffer.getNumSamples() != preparedMaxBlockSize)
    {
        dryBuffer.setSize (channels, preparedMaxBlockSize);
        wetBuffer.setSize (channels, preparedMaxBlockSize);
    }

    // One second of raw input for the latency-compensated bypass.
    dryDelayRing.setSize (channels, juce::jmax (1, (int) std::ceil (sampleRate)));
    // The ring is cleared so a bypass fade after a prepare cannot play audio from before it. At 48
    // kHz the ring holds 48000 samples; delayDryInput clamps longer latencies to 47999.
    dryDelayRing.clear();
    dryDelayWritePosition = 0;
    // 20 ms at 48 kHz is a glide of 960 samples.
    inputGainGlide.setLength (inputGainGlideSeconds, sampleRate);
    // The next applyInputGain snaps to its gain instead of gliding from the previous value.
    inputGainStarted = false;
}

// Gives the clean module pointers to the four analyzers that feedCleanTimeline fills with captured
// audio.
void KestrelDuneAudioProcessor::connectCleanToAnalyzers()
{
    auto& clean = engine.getClean();
    clean.setClickAnalyzer (&clickAnalyzer);
    clean.setBreathAnalyzer (&breathAnalyzer);
    clean.setRoomAnalyzer (&roomAnalyzer);
    clean.setNoiseAnalyzer (&noiseAnalyzer);
}

void KestrelDuneAudioProcessor::prepareAnalyzerCaptures (double sampleRate, int channels)
{
    // A finished analysis survives a prepare at the same rate; at another rate
    // its timeline positions no longer fit and it is dropped. One restored
    // before any prepare moves to the rate of this one.
    breathAnalyzer.prepare (sampleRate, channels);
    roomAnalyzer.prepare (sampleRate, channels);
    noiseAnalyzer.prepare (sampleRate, channels);

    clickAnalyzer.prepare (sampleRate, channels);
}

// Only the flag is cleared and the buffers are kept. processBlock outputs silence until the next
// prepareToPlay.
void KestrelDuneAudioProcessor::releaseResources()
{
    prepared.store (false);
}

//==============================================================================
void KestrelDuneAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    // Denormal flushing is switched on for the whole block and restored when this object goes out
    // of scope.
    juce::ScopedNoDenormals noDenormals;
    logBlockEntry (buffer);

    // A buffer already flagged as cleared is left alone instead of being cleared a second time.
    if (! prepared.load())
    {
        if (! buffer.hasBeenCleared())
            buffer.clear();
        return;
    }

    // An empty buffer is returned untouched.
    if (buffer.getNumChannels() <= 0 || buffer.getNumSamples() <= 0)
        return;

    // Done once for the whole host buffer, before it is cut into chunks.
    fillUnusedOutputChannels (buffer);

    // Chunks of at most the prepared block size, whatever the host sends.
    const auto numSamples = buffer.getNumSamples();
    // A host block of 1000 samples with a prepared size of 512 runs as chunks of 512 and 488. The
    // max keeps the loop advancing even if the prepared size were 0.
    const auto chunkSize = std::max (1, preparedMaxBlockSize);
    for (int start = 0; start < numSamples; start += chunkSize)
    {
        const auto length = std::min (chunkSize, numSamples - start);
        // Only the first 32 channels are wrapped; the layout check admits at most two.
        float* channels[32];
        const auto count = std::min (buffer.getNumChannels(), 32);
        for (int ch = 0; ch < count; ++ch)
            channels[ch] = buffer.getWritePointer (ch, start);

        // The chunk is a non-owning view whose pointers start at the chunk's offset in host
        // memory. Processing writes straight back into the host buffer without allocating.
        juce::AudioBuffer<float> chunk (channels, count, length);
        processChunk (chunk);
    }
}

void KestrelDuneAudioProcessor::logBlockEntry (const juce::AudioBuffer<float>& buffer)
{
    // Diagnostics only: the first eight blocks and every 512th.
    if (! isLoadLogEnabled())
        return;

    // The atomic counter numbers every block, from whichever thread it arrives. It logs indices 0
    // to 7, then 512, 1024 and so on.
    const auto index = loadLogBlockIndex.fetch_add (1);
    if (index < 8 || index % 512 == 0)
        writeLoadLog ("processBlock: enter idx=" + juce::String (index) + " ch=" + juce::String (buffer.getNumChannels())
                      + " n=" + juce::String (buffer.getNumSamples()) + " prepared=" + juce::String (prepared.load() ? 1 : 0)
                      + " maxChunk=" + juce::String (preparedMaxBlockSize) + " dryCh=" + juce::String (dryBuffer.getNumChannels()));
}

void KestrelDuneAudioProcessor::fillUnusedOutputChannels (juce::AudioBuffer<float>& buffer)
{
    // A mono input feeds every output channel; output channels beyond the
    // inputs otherwise start silent.
    const auto numSamples = buffer.getNumSamples();
    const auto ins = getTotalNumInputChannels();
    const auto outs = getTotalNumOutputChannels();
    // Bounded by the buffer's own channel count, so no channel beyond the buffer is written.
    const auto m = std::min (buffer.getNumChannels(), outs);

    // With mono in and stereo out, channel 1 gets a copy of channel 0, so the chain sees the voice
    // on both sides.
    if (ins == 1 && outs > 1 && buffer.getNumChannels() > 1)
    {
        // A buffer flagged as cleared is silent in every channel, so the copies are skipped.
        if (! buffer.hasBeenCleared())
            for (int ch = 1; ch < m; ++ch)
                buffer.copyFrom (ch, 0, buffer, 0, 0, numSamples);
    }
    else
    {
        // The output channels past the inputs are cleared. With two inputs and two outputs the
        // loop does nothing.
        for (int ch = ins; ch < m; ++ch)
            buffer.clear (ch, 0, numSamples);
    }
}

// Mic pre settings go to both chains, so a later path switch finds them already set.
void KestrelDuneAudioProcessor::fanOutFirstPart (bool isLive)
{
    const auto& p = parameterPointers;

    for (auto path : { DspEngine::livePath, DspEngine::postPath })
        engine.getPathChain (path).setMicPreParameters (readBool (p.micPreOn), readInt (p.micPreType), readInt (p.micPreMode),
                                                        readValue (p.micPreDrive), readValue (p.micPreMix),
                                                        readBool (p.micPreAutoGain));

    // The model is used only if the parameter asks for it and the embedded model loaded; the flag
    // is stored atomically for the breath analyzer.
    breathAnalyzer.useModel.store (readBool (p.cleanDebreathML) && breathModelOk);

    updateCleanSwitches (isLive);
    engine.getClean().setCleanParameters (readValue (p.cleanGateAmount), readValue (p.cleanGateAttackMs), readValue (p.cleanGateReleaseMs),
                                          readBool (p.cleanGateAuto), readValue (p.cleanDeroomAmount), readValue (p.cleanDeroomTailMs),
                                          readValue (p.cleanDeroomPresence), readValue (p.cleanDenoiseAmount), readValue (p.cleanDenoiseSmoothMs),
                                          readValue (p.cleanDenoisePresence), readValue (p.cleanClickSensitivity), readValue (p.cleanClickWindowMs),
                                          readValue (p.cleanDebreathAmount), readValue (p.cleanDebreathSensitivity));
}

// Gathers the inputs the clean module needs to decide which stages run. The ready flags come from
// the status the analyzers publish atomically.
void KestrelDuneAudioProcessor::updateCleanSwitches (bool isLive)
{
    const auto& p = parameterPointers;
    CleanModule::EnableInputs inputs;
    inputs.cleanOn = readBool (p.cleanOn);
    // Any path other than live counts as post.
    inputs.post = ! isLive;
    inputs.auditionSelector = auditionSelector.load();
    inputs.gateAmount = readValue (p.cleanGateAmount);
    inputs.deroomAmount = readValue (p.cleanDeroomAmount);
    inputs.denoiseAmount = readValue (p.cleanDenoiseAmount);
    inputs.clickSensitivity = readValue (p.cleanClickSensitivity);
    inputs.debreathAmount = readValue (p.cleanDebreathAmount);
    inputs.roomReady = roomAnalyzer.status.state.load() == AnalysisStatus::ready;
    inputs.noiseReady = noiseAnalyzer.status.state.load() == AnalysisStatus::ready;
    inputs.breathReady = breathAnalyzer.status.state.load() == AnalysisStatus::ready;
    engine.getClean().setStageEnables (inputs);
}

void KestrelDuneAudioProcessor::pushTuningParameters()
{
    const auto& p = parameterPointers;
    engine.setTuningParameters (readBool (p.tuningOn), readInt (p.tuningMode), readInt (p.tuningKey), readInt (p.tuningScale),
                                readValue (p.tuningAmount), readValue (p.tuningSmoothing), readValue (p.tuningHumanize),
                                readValue (p.tuningFormant), readValue (p.tuningRange), readValue (p.tuningAutoRelease),
                                readValue (p.tuningAttack));
}

// Harmony reuses the tuning key and scale parameters. Besides the per-chunk fan-out, this is also
// called before each engine.prepare and from applyModesNow.
void KestrelDuneAudioProcessor::pushHarmonyAndCharacterParameters()
{
    const auto& p = parameterPointers;
    engine.setHarmonyParameters (readBool (p.effectHarmonyOn), readInt (p.effectHarmonyVoice1), readInt (p.effectHarmonyVoice2),
                                 readInt (p.effectHarmonyVoice3), readValue (p.effectHarmonyLevel1), readValue (p.effectHarmonyLevel2),
                                 readValue (p.effectHarmonyLevel3), readBool (p.effectHarmonyScaleAware), readInt (p.tuningKey),
                                 readInt (p.tuningScale), readValue (p.effectHarmonyMix), readValue (p.effectHarmonyWidth));
    engine.setCharacterParameters (readBool (p.effectCharacterOn), readValue (p.effectCharacterShift), readValue (p.effectCharacterPitch),
                                   readValue (p.effectCharacterSub), readValue (p.effectCharacterDrive), readValue (p.effectCharacterMonster),
                                   readValue (p.effectCharacterMix));
}

void KestrelDuneAudioProcessor::pushDynamicsParameters (ProcessingChain& chain)
{
    const auto& p = parameterPointers;
    chain.setDynamicsParameters (readBool (p.dynamicsOn), readBool (p.dynAutoGain), readInt (p.dynStyle), readValue (p.peak),
                                 readValue (p.level), readValue (p.dynMix), readValue (p.peakRatio), readValue (p.levelRatio),
                                 readValue (p.peakAttackMs), readValue (p.peakReleaseMs), readValue (p.levelAttackMs),
                                 readValue (p.levelReleaseMs), readBool (p.dynPeakFirst));
}

void KestrelDuneAudioProcessor::pushEqParameters (ProcessingChain& chain, int selector)
{
    const auto& p = parameterPointers;
    auto& eq = chain.getEq();
    chain.setEqSwitches (readBool (p.eqOn), readBool (p.eqAutoGain));
    eq.cleanupMode = readInt (p.eqMode) == eqModeCleanup;
    // The choice index is scaled by a third: index 3 gives 1.0 and index 2 gives about 0.667.
    eq.setEqVoiceRange ((float) readInt (p.voiceRange) / 3.0f);
    eq.setEqCleanupTune (readValue (p.cleanupTune));
    eq.setEqCleanupOffsets (readValue (p.cleanupMudOffset), readValue (p.cleanupBoxOffset));
    eq.setEqToneGains (readValue (p.body), readValue (p.clarity), readValue (p.air));
    eq.setEqToneFrequencies (readValue (p.bodyHz), readValue (p.clarityHz), readValue (p.airHz));
    eq.setEqToneQs (readValue (p.bodyQ), readValue (p.clarityQ), readValue (p.airQ));
    eq.setEqToneTypes (readInt (p.bodyType), readInt (p.clarityType), readInt (p.airType));
    eq.setEqCleanupBands (readValue (p.mud), readValue (p.box), readValue (p.cleanupQ));
    eq.setEqColour (readValue (p.eqColourWarmth), readValue (p.eqColourHoney), readValue (p.eqColourBite),
                    readValue (p.eqColourSilk), readInt (p.eqColourCharacter));
    // Eight parametric bands, each read from its own index of the per-band pointer arrays.
    for (size_t band = 0; band < 8; ++band)
        eq.setEqBand ((int) band, readBool (p.peqOn[band]), readValue (p.peqFreq[band]), readValue (p.peqGain[band]),
                      readValue (p.peqQ[band]), readInt (p.peqType[band]));

    // The cleanup delta is heard only when the EQ is on, in Cleanup mode, and the audition
    // selector names this delta.
    chain.setEqCleanupDelta (readBool (p.eqOn) && readInt (p.eqMode) == eqModeCleanup && selector == auditionDelta::eqCleanup);
}

void KestrelDuneAudioProcessor::pushDeEsserParameters (ProcessingChain& chain, int selector)
{
    const auto& p = parameterPointers;
    chain.setDeEsserParameters (readBool (p.deesserOn), readValue (p.deesserAmount), readValue (p.deesserFreqHz),
                                readValue (p.deesserWidth), readValue (p.deesserSens), readValue (p.deesserReleaseMs));
    chain.setDeEsserPlacement (readInt (p.deesserPlacement));
    // The de-esser delta needs the de-esser on, its own delta parameter on, and the selector
    // naming it.
    chain.setDeEsserDelta (readBool (p.deesserOn) && readBool (p.deesserDelta) && selector == auditionDelta::deEsser);
}

void KestrelDuneAudioProcessor::pushTapeParameters (ProcessingChain& chain)
{
    const auto& p = parameterPointers;
    // Each value is clamped before it reaches the chain: a push of 20 arrives as 18, and a mode of
    // 5 arrives as 2.
    chain.setTapeParameters (readBool (p.tapeOn), juce::jlimit (0, 2, readInt (p.tapeMode)), readBool (p.tapeAutoGain),
                             juce::jlimit (0.0f, 1.0f, readValue (p.tapeSat)), juce::jlimit (0.0f, 18.0f, readValue (p.tapePush)),
                             juce::jlimit (-1.0f, 1.0f, readValue (p.tapeTone)), juce::jlimit (-1.0f, 1.0f, readValue (p.tapeBias)),
                             juce::jlimit (0.0f, 2.0f, readValue (p.tapeBump)), juce::jlimit (0.0f, 1.0f, readValue (p.tapeVibe)),
                             juce::jlimit (0.0f, 1.0f, readValue (p.tapeWow)));
}

void KestrelDuneAudioProcessor::pushEffectsParameters (juce::AudioPlayHead* hostPlayHead)
{
    const auto& p = parameterPointers;

    // The tempo stays 120 BPM without a playhead, without a position, or when the host reports 1
    // BPM or less.
    double tempo = 120.0;
    if (hostPlayHead != nullptr)
        if (const auto position = hostPlayHead->getPosition())
            if (const auto bpm = position->getBpm(); bpm.hasValue() && *bpm > 1.0)
                tempo = *bpm;

    for (auto path : { DspEngine::livePath, DspEngine::postPath })
    {
        auto& effects = engine.getPathChain (path).getEffects();
        effects.on = readBool (p.effectOn);
        effects.tempoBpm = tempo;
        // Background mode is on while the host renders in real time and off during offline
        // rendering.
        effects.setVocoderBackgroundMode (! isNonRealtime());
    }

    pushHarmonyAndCharacterParameters();

    for (auto path : { DspEngine::livePath, DspEngine::postPath })
    {
        auto& chain = engine.getPathChain (path);
        chain.setDelayParameters (readBool (p.effectDelayOn), readInt (p.effectDelayMode), readBool (p.effectDelaySync),
                                  readValue (p.effectDelayTimeMs), readInt (p.effectDelayDivision), readValue (p.effectDelayFeedback),
                                  readValue (p.effectDelayTone), readValue (p.effectDelaySat), readValue (p.effectDelayDuck),
                                  readValue (p.effectDelayWidth), readValue (p.effectDelayMix));
        chain.setReverbParameters (readBool (p.effectReverbOn), readInt (p.effectReverbMode), readValue (p.effectReverbSize),
                                   readValue (p.effectReverbPredelay), readValue (p.effectReverbTone), readValue (p.effectReverbSat),
                                   readValue (p.effectReverbDuck), readValue (p.effectReverbWidth), readValue (p.effectReverbMix));
    }
}

void KestrelDuneAudioProcessor::fanOutSecondPart (juce::AudioPlayHead* hostPlayHead)
{
    // Read once, so every chain in this chunk sees the same selector even if another thread
    // changes it meanwhile.
    const auto selector = auditionSelector.load();

    for (auto path : { DspEngine::livePath, DspEngine::postPath })
    {
        auto& chain = engine.getPathChain (path);
        pushDynamicsParameters (chain);
        pushEqParameters (chain, selector);
        pushDeEsserParameters (chain, selector);
        pushTapeParameters (chain);
    }

    pushTuningParameters();
    pushEffectsParameters (hostPlayHead);
}

//==============================================================================
// The block road: one chunk of at most preparedMaxBlockSize samples, step by step.
void KestrelDuneAudioProcessor::processChunk (juce::AudioBuffer<float>& chunk)
{
    const auto n = chunk.getNumSamples();
    if (chunk.getNumChannels() <= 0 || n <= 0)
        return;

    // Taken first, so mode applies, bypass settling and auto-level commands from other threads act
    // on this chunk.
    takeAudioThreadRequests();

    // Both FIFOs get the raw chunk before any stage touches it.
    scopeFifoIn.push (chunk);
    deEsserFifo.push (chunk);

    // Limited to the prepared channel count. With none prepared the chunk is silenced rather than
    // processed.
    const auto channels = std::min (chunk.getNumChannels(), dryBuffer.getNumChannels());
    if (channels == 0)
    {
        chunk.clear();
        return;
    }

    // dry: the input after the input stage; wet: what runs through the engine.
    juce::AudioBuffer<float> dry (dryBuffer.getArrayOfWritePointers(), channels, n);
    juce::AudioBuffer<float> wet (wetBuffer.getArrayOfWritePointers(), channels, n);

    applyInputGain (chunk, dry);
    sumInputToMono (dry);
    runInputFilter (dry);
    // The chunk still holds the raw input here: the stages above wrote only into dry.
    const auto autoLevelInput = measureAutoLevelInput (chunk, channels);

    // Parameters are pushed after the input stage because feedCleanTimeline captures the filtered
    // dry signal.
    pushChunkParameters (dry);
    // wet starts as a copy of dry, and dry stays untouched for the input meter.
    copyOrClear (dry, wet);
    runEngine (wet);

    // The input meter always reads dry. The output meter reads wet unless the meter source is IN,
    // in which case both read dry.
    levelMeter.measureInputAndOutput (dry, readInt (parameterPointers.meterSource) != meterSourceInput ? wet : dry);
    // After this the chunk holds the crossfade of delayed raw input and wet.
    mixGlobalBypass (chunk, wet, channels);
    // The output side is measured after the bypass mix and before the output guard.
    finishAutoLevelMeasurement (chunk, channels, autoLevelInput);
    sanitiseOutput (chunk, channels);

    // The output scope sees the guarded final samples.
    scopeFifoOut.push (chunk);
}

void KestrelDuneAudioProcessor::takeAudioThreadRequests()
{
    // exchange clears the flag as it reads it, so each request is handled exactly once, and here
    // on the audio thread.
    if (applyModesPending.exchange (false))
        applyModesNow();

    // noBypassSettle marks no request. A value of 1 means bypassed, and the fade jumps to that
    // state without a crossfade.
    if (const auto settle = bypassSettleRequest.exchange (noBypassSettle); settle != noBypassSettle)
    {
        lastBypassState = settle == 1;
        bypassCrossfader.snapTo (! lastBypassState);
    }
    // The gain bypass set through the state hooks is copied in on every chunk.
    engine.getOutputStage().getGainModule().setBypassed (gainBypassed.load());
    reconcileAuditionSelector();
    handleAutoLevelCommand();
}

void KestrelDuneAudioProcessor::applyInputGain (const juce::AudioBuffer<float>& chunk, juce::AudioBuffer<float>& dry)
{
    const auto& p = parameterPointers;
    const auto n = dry.getNumSamples();
    // Unity while the input section is off. A new gain glides in a straight
    // line over 20 ms whatever the chunk's length: a ramp across one short
    // chunk would be a step (a 48 dB change in 128 samples clicks).
    const auto inputGain = readBool (p.inputEnabled) ? dspcore::decibelsToGain (readValue (p.inputGainDb)) : 1.0f;
    // The first chunk after a prepare snaps to the gain. Later chunks glide from wherever the
    // glide stands.
    if (inputGainStarted)
        inputGainGlide.setTarget (inputGain);
    else
        inputGainGlide.snapTo (inputGain);
    inputGainStarted = true;

    for (int ch = 0; ch < dry.getNumChannels(); ++ch)
    {
        // dry may still hold the previous chunk's samples, so a cleared chunk must clear it
        // explicitly.
        if (chunk.hasBeenCleared())
            dry.clear (ch, 0, n);
        else
            dry.copyFrom (ch, 0, chunk, ch, 0, n);
    }

    // While it glides the gain runs linearly from stretch to stretch, so each
    // sample gets the glide's value at its own time. A level that moves into
    // the limiter would meet its gain stepping at each new peak: the limiter
    // eases its gain while it hears of the move.
    if (inputGainGlide.isGliding())
        engine.getOutputStage().getLimiter().noteLevelMoving();

    // The lambda receives offset and length stretches. While the glide is running, each stretch
    // ramps linearly from the glide's value at its start to the value after advancing by its
    // length.
    dspcore::forEachGlideStretch (n, inputGainGlide.isGliding(), [&] (int offset, int length)
    {
        const auto from = inputGainGlide.getCurrent();
        const auto to = inputGainGlide.advance (length);
        // The ramp is skipped only when the gain stays at exactly unity. A steady gain of 2 is
        // still applied, as a flat ramp.
        if (from != to || to != 1.0f)
            for (int ch = 0; ch < dry.getNumChannels(); ++ch)
                dry.applyGainRamp (ch, offset, length, from, to);
    });

    // Nothing non-finite or absurdly hot enters the filters and stage states:
    // one bad host block must not leave them broken for good.
    for (int ch = 0; ch < dry.getNumChannels(); ++ch)
        dspcore::guardSamples (dry.getWritePointer (ch), n, maxInputLevel);
}

void KestrelDuneAudioProcessor::sumInputToMono (juce::AudioBuffer<float>& dry)
{
    // Runs whether or not the input section is on.
    if (! readBool (parameterPointers.inputMono) || dry.getNumChannels() < 2)
        return;

    auto* left = dry.getWritePointer (0);
    auto* right = dry.getWritePointer (1);
    // Both channels get the average: L 0.4 and R 0.2 both become 0.3.
    for (int i = 0; i < dry.getNumSamples(); ++i)
        left[i] = right[i] = (left[i] + right[i]) * 0.5f;
}

void KestrelDuneAudioProcessor::runInputFilter (juce::AudioBuffer<float>& dry)
{
    const auto& p = parameterPointers;
    // With the input section off, the filters and polarity inversion are skipped entirely, along
    // with the input gain, which applyInputGain already holds at unity.
    if (! readBool (p.inputEnabled))
        return;

    auto hpHz = readValue (p.inputHpfHz);
    auto lpHz = readValue (p.inputLpfHz);
    if (inputFilterTestMode())
    {
        hpHz = 300.0f;
        lpHz = 3000.0f;
    }
    inputFilter.process (dry, readBool (p.inputPolarity), readBool (p.inputHpfEnable), hpHz, readBool (p.inputLpfEnable), lpHz);
}

KestrelDuneAudioProcessor::AutoLevelInput KestrelDuneAudioProcessor::measureAutoLevelInput (const juce::AudioBuffer<float>& chunk,
                                                                                            int channels)
{
    // The raw input, before the input stage.
    AutoLevelInput input;
    // The flag is read once and stored, so finishAutoLevelMeasurement decides on the same state
    // even if the flag changes during the chunk.
    input.measuring = autoLevel.measuring.load();
    if (input.measuring)
        measureBlock (chunk, channels, chunk.getNumSamples(), input.sum, input.peak);
    return input;
}

void KestrelDuneAudioProcessor::pushChunkParameters (const juce::AudioBuffer<float>& dry)
{
    const auto& p = parameterPointers;
    // The output gain is the auto-level trim times the parameter gain: a trim of 0.5 with +6 dB
    // (about 1.995) gives about 0.998.
    engine.getOutputStage().getGainModule().setGainLinear (outputAutoTrim.load() * dspcore::decibelsToGain (readValue (p.outputGainDb)));
    engine.getOutputStage().setOutputLevelDb (readValue (p.outputLoudness));

    // One path decides both whether the fan-out treats the chain as live and which path the engine
    // is asked to run.
    const auto path = DspEngine::pathForMode (readInt (p.mode));
    fanOutFirstPart (path == DspEngine::livePath);

    // The play head is read once here and its position is used for the clean timeline.
    // fanOutSecondPart queries it again for the tempo.
    auto* host = getPlayHead();
    feedCleanTimeline (dry, readHostPosition (host));
    liveBreathSensitivity = readValue (p.cleanDebreathSensitivity);

    fanOutSecondPart (host);
    pushOutputStageParameters();
    engine.requestPath (path);

    // A changed latency is only queued here. timerCallback reports it to the host from the message
    // thread.
    const auto latency = engine.getLatencySamples();
    if (latency != reportedLatency)
        pendingLatency.store (latency);
}

int64_t KestrelDuneAudioProcessor::readHostPosition (juce::AudioPlayHead* host)
{
    // The timeline position of this chunk while the host plays, else -1.
    int64_t position = -1;
    if (host == nullptr)
        return position;

    if (const auto info = host->getPosition())
    {
        const auto samples = info->getTimeInSamples();
        // A position is given only while the host plays and supplies a sample time; a stopped
        // transport gives -1.
        position = (info->getIsPlaying() && samples.hasValue()) ? *samples : -1;
        if (const auto bpm = info->getBpm())
            transport.bpm.store ((float) *bpm, std::memory_order_relaxed);
        if (const auto ppq = info->getPpqPosition())
            transport.ppqPosition.store (*ppq, std::memory_order_relaxed);
        transport.isPlaying.store (info->getIsPlaying(), std::memory_order_relaxed);
        transport.updateTimeMs.store (juce::Time::getMillisecondCounter(), std::memory_order_relaxed);
    }
    return position;
}

void KestrelDuneAudioProcessor::feedCleanTimeline (const juce::AudioBuffer<float>& dry, int64_t position)
{
    // The position is set even when it is -1, so the clean module can tell the transport is
    // stopped.
    engine.getClean().setTimelinePosition (position);

    // The analyzers capture only while the host plays and the clean section is on.
    if (position < 0 || ! readBool (parameterPointers.cleanOn))
        return;

    breathAnalyzer.captureBlock (dry, position);
    roomAnalyzer.captureBlock (dry, position);
    noiseAnalyzer.captureBlock (dry, position);
    clickAnalyzer.captureBlock (dry, position);
}

void KestrelDuneAudioProcessor::pushOutputStageParameters()
{
    const auto& p = parameterPointers;
    auto& limiter = engine.getOutputStage().getLimiter();
    engine.getOutputStage().setOutputOn (readBool (p.outputOn));
    limiter.setOn (readBool (p.limiterOn));
    limiter.setCeilingDb (readValue (p.limiterCeilingDb));
    limiter.setReleaseMs (readValue (p.limiterReleaseMs));
    limiter.setLookaheadMs (readValue (p.limiterLookaheadMs));
}

void KestrelDuneAudioProcessor::copyOrClear (const juce::AudioBuffer<float>& source, juce::AudioBuffer<float>& destination)
{
    // The destination's shape decides how many channels and samples are written. A source flagged
    // as cleared clears them instead of copying.
    for (int ch = 0; ch < destination.getNumChannels(); ++ch)
    {
        if (source.hasBeenCleared())
            destination.clear (ch, 0, destination.getNumSamples());
        else
            destination.copyFrom (ch, 0, source, ch, 0, destination.getNumSamples());
    }
}

void KestrelDuneAudioProcessor::runEngine (juce::AudioBuffer<float>& wet)
{
    // An engine being re-prepared by the timer runs nothing but the output stage's own check.
    if (engine.isPrepared())
    {
        // A true result ends the chunk here, so the clean delta is heard without tuning, chains,
        // effects or even the output stage.
        const bool cleanDeltaReplacedOutput = engine.getClean().process (wet);
        publishCleanStatus();
        if (cleanDeltaReplacedOutput)
            return;

        // Pitch correction, before the path chain.
        engine.processTuning (wet);
        engine.processChains (wet);
        // Readouts are published before the delta check below, so the meters keep moving while a
        // delta is heard.
        publishPathReadouts();

        // An EQ cleanup or de-esser delta is heard without effects and output stage.
        if (engine.getShownChain().isDeltaAudition())
            return;

        engine.shareTuningWithEffects();
        engine.routeEffects (wet);
    }

    // Reached on the normal path and also when the engine is not prepared; the two delta returns
    // above skip it.
    engine.processOutput (wet);
}

void KestrelDuneAudioProcessor::publishCleanStatus()
{
    // Readouts are relaxed stores for the UI. The click count is the one value that accumulates,
    // by adding each block's repairs.
    const auto& status = engine.getClean().getStatus();
    telemetry.gateReductionDb.store (status.gateReductionDb, std::memory_order_relaxed);
    telemetry.gateGain.store (status.gateGain, std::memory_order_relaxed);
    telemetry.denoiseReductionDb.store (status.denoiseReductionDb, std::memory_order_relaxed);
    telemetry.deroomReductionDb.store (status.deroomReductionDb, std::memory_order_relaxed);
    telemetry.debreathReductionDb.store (status.debreathReductionDb, std::memory_order_relaxed);
    telemetry.debreathMapActive.store (status.debreathMapActive, std::memory_order_relaxed);
    telemetry.debreathPosition.store (status.debreathPosition, std::memory_order_relaxed);
    telemetry.breathRegionCount.store (status.breathRegionCount, std::memory_order_relaxed);
    telemetry.breathFirstRegionStart.store (status.breathFirstRegionStart, std::memory_order_relaxed);
    telemetry.breathLastRegionEnd.store (status.breathLastRegionEnd, std::memory_order_relaxed);
    telemetry.debreathPeakWeight.store (status.debreathPeakWeight, std::memory_order_relaxed);
    telemetry.breathSelfTest.store (status.breathSelfTest, std::memory_order_relaxed);
    telemetry.cleanActivity.store (status.cleanActivity, std::memory_order_relaxed);
    telemetry.clickActivity.store (status.clickActivity, std::memory_order_relaxed);
    if (status.clicksInBlock > 0)
        telemetry.clickRepairCount.fetch_add (status.clicksInBlock);
}

void KestrelDuneAudioProcessor::publishPathReadouts()
{
    const auto* dynamicsMeters = engine.getShownChain().getDynamicsMeters();
    for (size_t i = 0; i < 4; ++i)
        telemetry.dynamicsMeters[i].store (dynamicsMeters[i], std::memory_order_relaxed);
    telemetry.deEsserReductionDb.store (engine.selectPathMeters()[0], std::memory_order_relaxed);

    const auto& tuning = engine.getTuning();
    const auto tuningOn = engine.isTuningOn();
    // A pitch is shown only above 0.12 confidence, otherwise 0. With tuning off the target shows
    // -1, and the correction and strength show 0.
    telemetry.tuningPitchHz.store (tuning.confidence > 0.12f ? tuning.pitchHz : 0.0f, std::memory_order_relaxed);
    telemetry.tuningTarget.store (tuningOn ? tuning.targetReadout : -1.0f, std::memory_order_relaxed);
    telemetry.tuningCorrection.store (tuningOn ? tuning.correction : 0.0f, std::memory_order_relaxed);
    telemetry.tuningStrength.store (tuningOn ? tuning.strengthReadout : 0.0f, std::memory_order_relaxed);
    telemetry.tuningConfidence.store (tuning.confidence, std::memory_order_relaxed);
    telemetry.detectedKey.store (tuning.detectedKey, std::memory_order_relaxed);
    telemetry.detectedScale.store (tuning.detectedScale, std::memory_order_relaxed);
    telemetry.tuningKeyValid.store (engine.isDetectedKeyUsable(), std::memory_order_relaxed);
    // This release store publishes the relaxed stores above to a reader that loads this counter
    // with acquire ordering.
    telemetry.keyRequestsServed.store (tuning.findKeyRequestsTaken, std::memory_order_release);
}

void KestrelDuneAudioProcessor::mixGlobalBypass (juce::AudioBuffer<float>& chunk, const juce::AudioBuffer<float>& wet, int channels)
{
    const bool bypassed = readBool (parameterPointers.globalBypass);
    // A change of the bypass parameter starts a 15 ms fade toward dry or wet; lastBypassState
    // remembers where it is heading.
    if (bypassed != lastBypassState)
    {
        bypassCrossfader.start (! bypassed);
        lastBypassState = bypassed;
    }

    // The bypassed signal is the raw input delayed by the reported latency.
    delayDryInput (chunk, channels);

    // The fade writes over the delayed input it reads, sample by sample.
    auto destination = juce::dsp::AudioBlock<float> (chunk).getSubsetChannelBlock (0, (size_t) channels);
    bypassCrossfader.process (destination, juce::dsp::AudioBlock<const float> (wet), destination);
}

// Writes the raw chunk into a ring and replaces it with the samples from reportedLatency earlier,
// so dry and wet line up in the bypass crossfade.
void KestrelDuneAudioProcessor::delayDryInput (juce::AudioBuffer<float>& chunk, int channels)
{
    const auto n = chunk.getNumSamples();
    const auto ringLength = dryDelayRing.getNumSamples();
    // The delay is clamped into the ring: with a 48000-sample ring, a latency of 50000 becomes
    // 47999.
    const auto delay = juce::jlimit (0, std::max (ringLength - 1, 0), reportedLatency);
    auto writePosition = dryDelayWritePosition;

    for (int ch = 0; ch < std::min (channels, dryDelayRing.getNumChannels()); ++ch)
    {
        auto* ring = dryDelayRing.getWritePointer (ch);
        auto* data = chunk.getWritePointer (ch);
        auto w = dryDelayWritePosition;
        // The read index trails the write index, wrapping. With w 30 and a delay of 100 in a 48000
        // ring, r is 47930.
        auto r = w - delay < 0 ? w - delay + ringLength : w - delay;

        // The block path is taken when the chunk and the delay fit the ring together; otherwise
        // the loop below interleaves a read before each write.
        if (n + delay <= ringLength)
        {
            // Each sample read was either written by this chunk before it was
            // read or is not written by this chunk at all, so the chunk can go
            // into the ring whole and its delayed version come out after.
            copyIntoRing (ring, ringLength, w, data, n);
            // With no delay the chunk keeps its raw samples and only the ring is filled.
            if (delay > 0)
                copyOutOfRing (ring, ringLength, r, data, n);

            // The write index wraps: 47900 plus 200 in a 48000 ring gives 100.
            w = w + n >= ringLength ? w + n - ringLength : w + n;
        }
        else
        {
            // The read position trails the write position by the delay, both wrapping.
            for (int i = 0; i < n; ++i)
            {
                const auto delayed = ring[r];
                ring[w] = data[i];
                if (delay > 0)
                    data[i] = delayed;

                if (++w >= ringLength)
                    w = 0;
                if (++r >= ringLength)
                    r = 0;
            }
        }

        // Every channel starts from the same stored write position and advances by the same n, so
        // the last channel's position holds for all.
        writePosition = w;
    }
    dryDelayWritePosition = writePosition;
}

void KestrelDuneAudioProcessor::finishAutoLevelMeasurement (const juce::AudioBuffer<float>& chunk, int channels,
                                                           const AutoLevelInput& input)
{
    if (! input.measuring)
        return;

    const auto n = chunk.getNumSamples();
    double outputSum = 0.0;
    float outputPeak = 0.0f;
    measureBlock (chunk, channels, n, outputSum, outputPeak);

    // A stop that arrived during this chunk wins: no trim is applied.
    if (autoLevel.addChunk (input.sum, input.peak, outputSum, outputPeak, n, channels)
        && autoLevelCommand.load() != stopAutoLevel)
    {
        const auto decibels = computeAutoLevelTrim (autoLevel);
        // The trim is derived from the trim recorded at the start of the measurement.
        // timerCallback then persists it and switches the auto-level parameter off.
        outputAutoTrim.exchange (applyAutoLevelResult (autoLevel.trimAtStart, decibels));
        autoLevelDone.store (true);
        autoLevel.measuring.exchange (false);
        autoLevel.samplesRemaining.exchange (0);
    }
}

void KestrelDuneAudioProcessor::sanitiseOutput (juce::AudioBuffer<float>& chunk, int channels)
{
    // Non-finite samples leave as 0, anything beyond +-4 clamped. Denormals
    // leave as 0 too: the raw input reaches the output unchanged through the
    // bypass and with every stage off, and a host that does not flush them
    // would pay for them downstream.
    for (int ch = 0; ch < channels; ++ch)
        dspcore::guardSamples (chunk.getWritePointer (ch), chunk.getNumSamples(), 4.0f, std::numeric_limits<float>::min());
}

//==============================================================================
double KestrelDuneAudioProcessor::getTailLengthSeconds() const
{
    const auto& p = parameterPointers;
    // Switch parameters read as floats here, so 0.5 separates off from on.
    if (readValue (p.effectOn) < 0.5f)
        return 0.0;

    // The reverb tail is size times 8 plus 2 seconds: a size of 0.5 gives 6 s.
    const double reverbTail = readValue (p.effectReverbOn) >= 0.5f ? std::max (0.0, (double) readValue (p.effectReverbSize) * 8.0 + 2.0) : 0.0;

    if (readValue (p.effectDelayOn) < 0.5f)
        return reverbTail;

    // A synced delay counts 3 s per repeat; otherwise the delay time in ms is converted to
    // seconds.
    const double time = readValue (p.effectDelaySync) >= 0.5f ? 3.0 : (double) readValue (p.effectDelayTimeMs) * 0.001;
    const double feedback = readValue (p.effectDelayFeedback);
    double repeats = 1.0;
    if (! (feedback < 0.0 || std::min (feedback, 0.95) <= 1.0e-4))
        repeats = std::log (0.001) / std::log (std::min (feedback, 0.95));

    // The delay tail is limited to 60 s, and the longer of the delay and reverb tails is reported.
    const double delayTail = juce::jlimit (0.0, 60.0, time * repeats);
    return std::max (delayTail, reverbTail);
}

const juce::String KestrelDuneAudioProcessor::getProgramName (int index)
{
    // Only program 0 has a name.
    return index == 0 ? "Default" : "";
}

void KestrelDuneAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    savedState.save (destData);
}

void KestrelDuneAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    savedState.restore (data, sizeInBytes);
}

// Each lambda captures this, so the hooks are valid only while the processor exists.
ProcessorStateHooks KestrelDuneAudioProcessor::makeStateHooks()
{
    ProcessorStateHooks hooks;
    hooks.isPrepared = [this] { return prepared.load(); };
    hooks.preparedSampleRate = [this] { return preparedSampleRate; };
    hooks.suspendProcessing = [this] (bool shouldSuspend) { holdProcessing (shouldSuspend); };
    hooks.requestOversamplingCheck = [this] { oversamplingChangePending.store (true); };

    hooks.isGainBypassed = [this] { return gainBypassed.load(); };
    hooks.setGainBypassed = [this] (bool bypassed) { gainBypassed.store (bypassed); };
    hooks.outputAutoTrim = [this] { return outputAutoTrim.load(); };
    hooks.restoreOutputAutoTrim = [this] (float trim)
    {
        // A restored trim is clamped to 1e-6 to 1024; NaN or infinity becomes unity. Setting
        // persistedAutoTrim as well keeps the timer from writing the same value back into the
        // state.
        const auto clamped = std::isfinite (trim) ? juce::jlimit (1.0e-6f, 1024.0f, trim) : 1.0f;
        outputAutoTrim.exchange (clamped);
        persistedAutoTrim = clamped;
    };
    hooks.setOutputAutoTrim = [this] (float trim) { setOutputAutoTrim (trim); };
    // The bypass fade belongs to the audio thread: while it may be running, the
    // settled state is handed over and taken at the next chunk.
    hooks.settleGlobalBypass = [this] (bool bypassed)
    {
        // While processBlock can run, the audio thread takes the request at its next chunk.
        // Unprepared, processBlock leaves the fade alone, so it is set directly.
        if (prepared.load())
        {
            bypassSettleRequest.store (bypassed ? 1 : 0);
            return;
        }
        lastBypassState = bypassed;
        bypassCrossfader.snapTo (! bypassed);
    };
    hooks.applyModesAndLatency = [this]
    {
        applyModes();
        // The latency after the mode change is queued for the timer to report.
        pendingLatency.store (engine.getLatencySamples());
    };
    hooks.setEngineMode = [this] (int mode)
    {
        // Unprepared, only the engine's mode is set; prepareToPlay's applyModesNow applies the
        // rest.
        if (prepared.load())
            applyModes();
        else
            engine.setMode (DspEngine::pathForMode (mode));
    };
    hooks.setAuditionSelector = [this] (int selector) { auditionSelector.exchange (selector); };
    hooks.writeLoadLog = [] (const juce::String& message) { writeLoadLog (message); };
    return hooks;
}

void KestrelDuneAudioProcessor::updateTrackProperties (const TrackProperties& properties)
{
    // An empty name keeps the previous one. The lock pairs with getTrackName, which may run on
    // another thread.
    if (properties.name.isEmpty())
        return;

    const juce::ScopedLock lock (trackNameLock);
    trackName = properties.name;
}

juce::String KestrelDuneAudioProcessor::getBreathModelStatusText() const
{
    return breathModelStatusText (embeddedBreathForest(), breathModelOk);
}

juce::String KestrelDuneAudioProcessor::getTrackName() const
{
    const juce::ScopedLock lock (trackNameLock);
    return trackName;
}

//==============================================================================
void KestrelDuneAudioProcessor::applyModes()
{
    // While prepared, the apply is deferred to the audio thread's next chunk; otherwise nothing is
    // processing and it runs at once.
    if (prepared.load())
        applyModesPending.store (true);
    else
        applyModesNow();
}

// Runs on the audio thread through takeAudioThreadRequests, or from prepareToPlay and the timer
// while prepared is false or processing is held.
void KestrelDuneAudioProcessor::applyModesNow()
{
    const auto& p = parameterPointers;
    const auto path = DspEngine::pathForMode (readInt (p.mode));
    engine.setMode (path);

    updateCleanSwitches (path == DspEngine::livePath);

    pushTuningParameters();

    for (auto chainPath : { DspEngine::livePath, DspEngine::postPath })
    {
        auto& chain = engine.getPathChain (chainPath);
        // The de-esser switch and placement take effect at once here, not through the per-chunk
        // parameter push.
        chain.applyDeEsserSwitchNow (readBool (p.deesserOn), readInt (p.deesserPlacement));
        chain.getEffects().on = readBool (p.effectOn);
    }

    pushHarmonyAndCharacterParameters();

    auto& limiter = engine.getOutputStage().getLimiter();
    engine.getOutputStage().setOutputOn (readBool (p.outputOn));
    limiter.setOn (readBool (p.limiterOn));
    limiter.setLookaheadMs (readValue (p.limiterLookaheadMs));
    // The limiter is told whether the live path is running.
    limiter.setLive (path == DspEngine::livePath);
}

void KestrelDuneAudioProcessor::setOutputAutoTrim (float linear)
{
    // Clamped to the same range as a restored trim. The state property is written at once, and the
    // auto-level parameter is switched off with a gesture.
    const auto trim = juce::jlimit (1.0e-6f, 1024.0f, linear);
    outputAutoTrim.exchange (trim);
    persistedAutoTrim = trim;
    parameters.state.setProperty ("outputAutoTrim", (double) trim, nullptr);
    switchParameterOff ("outputAutoLevel", true);
}

void KestrelDuneAudioProcessor::clearOfflineAnalysis()
{
    engine.resetCleanupLearners();
}

void KestrelDuneAudioProcessor::switchParameterOff (const juce::String& parameterID, bool withGesture)
{
    auto* parameter = parameters.getParameter (parameterID);
    // A missing parameter, or one already below 0.5, is left alone.
    if (parameter == nullptr || parameter->getValue() < 0.5f)
        return;

    // The gesture brackets the change so the host records it as one user edit.
    if (withGesture)
        parameter->beginChangeGesture();
    parameter->setValueNotifyingHost (0.0f);
    if (withGesture)
        parameter->endChangeGesture();
}

// Processing stays suspended while any hold is taken: a state restore on the
// host's thread that ends while the timer re-prepares the engine must not let
// the audio thread into a chain that is being rebuilt.
void KestrelDuneAudioProcessor::holdProcessing (bool hold)
{
    // The callback lock is taken so the count and the suspension change together. Two holds and
    // one release leave processing suspended; the floor at 0 absorbs surplus releases.
    const juce::ScopedLock lock (getCallbackLock());
    processingHolds = std::max (0, processingHolds + (hold ? 1 : -1));
    suspendProcessing (processingHolds > 0);
}

void KestrelDuneAudioProcessor::timerCallback()
{
    // The flag is cleared even when unprepared. The next prepareToPlay reads the factor anyway.
    if (oversamplingChangePending.exchange (false) && prepared.load())
    {
        // The same lock as prepareToPlay, so a host prepare and this re-prepare cannot interleave.
        const std::lock_guard<std::mutex> prepareGuard (prepareLock);
        const auto factor = readOversamplingFactor (parameterPointers);
        if (factor != oversamplingFactor)
        {
            // Processing is held so the audio thread stays out of the engine while it is rebuilt.
            holdProcessing (true);

            oversamplingFactor = factor;
            pushHarmonyAndCharacterParameters();
            engine.prepare (getSampleRate() > 0.0 ? getSampleRate() : preparedSampleRate, preparedMaxBlockSize,
                            juce::jmax (1, getTotalNumInputChannels(), getTotalNumOutputChannels()), factor);
            engine.setTelemetry (&telemetry);
            applyModesPending.store (false);
            applyModesNow();
            // The bypass fade settles on the current state, so no fade continues across the
            // rebuilt engine.
            bypassCrossfader.snapTo (! lastBypassState);

            holdProcessing (false);

            // The new latency is queued and reported just below, in this same callback.
            pendingLatency.store (engine.getLatencySamples());
        }
    }

    // -1 means no latency is queued; reading it also clears the queue.
    const auto latency = pendingLatency.exchange (-1);
    if (latency >= 0 && latency != reportedLatency)
    {
        if (latency != getLatencySamples())
            setLatencySamples (latency);
        reportedLatency = latency;
    }

    // The other delta switches are turned off here, on the message thread, after a new delta was
    // switched on.
    if (const auto delta = exclusiveDeltaPending.exchange (auditionDelta::none); delta != auditionDelta::none)
        switchOtherDeltasOff (delta);

    // The audio thread finished an auto-level measurement, so its switch is turned off for the
    // host to see.
    if (autoLevelDone.exchange (false))
        switchParameterOff ("outputAutoLevel", true);

    const auto trim = outputAutoTrim.load();
    // The trim is written into the state only when it moved by more than 1e-6, so an unchanged
    // trim costs nothing.
    if (std::abs (trim - persistedAutoTrim) > 1.0e-6f)
    {
        persistedAutoTrim = trim;
        parameters.state.setProperty ("outputAutoTrim", (double) trim, nullptr);
    }
}

void KestrelDuneAudioProcessor::parameterChanged (const juce::String& parameterID, float newValue)
{
    // The rebuild is left to the timer, which re-prepares under the prepare lock.
    if (parameterID == parameterIdTable::oversampling)
    {
        oversamplingChangePending.store (true);
        return;
    }

    if (parameterID == parameterIdTable::outputAutoLevel)
    {
        // Taken by the audio thread at its next chunk, once the measurement
        // lengths of a prepared rate are known.
        autoLevelCommand.store (newValue >= 0.5f ? startAutoLevel : stopAutoLevel);
    }

    // Every other listened parameter goes on to updateDeltaAudition, which ignores ids that are
    // not deltas.
    updateDeltaAudition (parameterID, newValue >= 0.5f);
}

void KestrelDuneAudioProcessor::updateDeltaAudition (const juce::String& id, bool on)
{
    const int delta = id == parameterIdTable::cleanAuditionDelta ? auditionDelta::clean
                    : id == parameterIdTable::eqCleanupDelta     ? auditionDelta::eqCleanup
                    : id == parameterIdTable::deesserDelta       ? auditionDelta::deEsser
                                                                 : auditionDelta::none;
    if (delta == auditionDelta::none)
        return;

    if (on)
    {
        // The newest delta is heard at once. The other two are switched off
        // by the timer on the message thread: writing parameters from inside a
        // parameter callback could deadlock against a change made on another
        // thread at the same moment.
        auditionSelector.store (delta);
        exclusiveDeltaPending.store (delta);
    }
    else
    {
        // Switching off clears the selector only if it still names this delta. The
        // compare-exchange leaves a delta selected meanwhile in place.
        int expected = delta;
        auditionSelector.compare_exchange_strong (expected, auditionDelta::none);
    }

    // The selector is then matched against the parameters, which may still be on after the change
    // above.
    reconcileAuditionSelector();
}

void KestrelDuneAudioProcessor::switchOtherDeltasOff (int delta)
{
    // In audition selector order, from auditionDelta::clean.
    const char* ids[] { parameterIdTable::cleanAuditionDelta, parameterIdTable::eqCleanupDelta, parameterIdTable::deesserDelta };
    // The ids are indexed by the delta minus auditionDelta::clean. The switches are turned off
    // without a gesture.
    for (int other = auditionDelta::clean; other <= auditionDelta::deEsser; ++other)
        if (other != delta)
            switchParameterOff (ids[other - auditionDelta::clean], false);
}

void KestrelDuneAudioProcessor::reconcileAuditionSelector()
{
    // The selector names a delta whose parameter is on, or none when none is.
    const auto& p = parameterPointers;
    // In audition selector order, from auditionDelta::clean.
    const bool states[] { readBool (p.cleanAuditionDelta), readBool (p.eqCleanupDelta), readBool (p.deesserDelta) };
    const auto isOn = [&states] (int delta) { return states[delta - auditionDelta::clean]; };
    auto selector = auditionSelector.load();

    // A selector that names a delta whose parameter is on is kept as it is.
    if (selector >= auditionDelta::clean && selector <= auditionDelta::deEsser && isOn (selector))
        return;

    int agreed = auditionDelta::none;
    // Otherwise the first delta that is on wins, in the order clean, EQ cleanup, de-esser. With
    // the selector on de-esser but that parameter off while EQ cleanup is on, the selector moves
    // to EQ cleanup.
    for (int delta = auditionDelta::clean; delta <= auditionDelta::deEsser && agreed == auditionDelta::none; ++delta)
        if (isOn (delta))
            agreed = delta;

    // A change made meanwhile by another thread wins; it reconciles itself.
    auditionSelector.compare_exchange_strong (selector, agreed);
}

void KestrelDuneAudioProcessor::handleAutoLevelCommand()
{
    // exchange consumes the command, so each start or stop acts once. A start records the current
    // trim as the measurement's starting point.
    switch (autoLevelCommand.exchange (noAutoLevelCommand))
    {
        case startAutoLevel: autoLevel.start (outputAutoTrim.load()); break;
        case stopAutoLevel: autoLevel.stop(); break;
        default: break;
    }
}
