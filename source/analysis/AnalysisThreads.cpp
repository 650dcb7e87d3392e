/*
 * Starts, stops and resets the processor's analysis worker threads. Each offline thread packs its
 * analyzer's kind, status and capture into an OfflineAnalysisRun::Target, together with an
 * optional reset callable and the analysis callable, and runs it over the media list stored on the
 * processor. A start stops the thread in its slot, stores the new list, calls the analyzer's
 * beginRun, and only then creates and starts the new thread. A reset stops the threads before it
 * clears the result.
 */
#include "analysis/AnalysisThreads.h"

#include "analysis/OfflineAnalysisRun.h"

namespace
{
// These are the milliseconds stopThread waits: 2 s for the live breath thread and 5 s for each
// offline thread.
constexpr int liveTimeoutMs = 2000;
constexpr int offlineTimeoutMs = 5000;

// An empty slot is passed over, so starts and resets can call this whether or not a thread exists;
// afterwards the thread object is destroyed and the slot is empty.
void stopSlot (std::unique_ptr<juce::Thread>& slot, int timeoutMs)
{
    if (slot == nullptr)
        return;
    slot->stopThread (timeoutMs);
    slot.reset();
}
} // namespace

void KestrelDuneAudioProcessor::AnalysisThread::run()
{
    // The analysis uses the sensitivity fixed when the thread was created, and threadShouldExit
    // lets stopThread end it early.
    analyzer.runAnalysis (sensitivity, 0, [this] { return threadShouldExit(); });
}

void KestrelDuneAudioProcessor::OfflineAnalysisThread::run()
{
    auto& breath = processor.breathAnalyzer;
    OfflineAnalysisRun::Target target { OfflineAnalysisRun::Kind::breath, breath.status, breath.capture, {}, [this, &breath] {
                                           // Unlike the live thread, this reads
                                           // liveBreathSensitivity when the analysis callable
                                           // runs, not when the thread is created.
                                           breath.runAnalysis (processor.liveBreathSensitivity.load(), 0, [this] { return threadShouldExit(); });
                                       } };
    OfflineAnalysisRun (*this, std::move (target), projectRate).run (processor.breathMedia);
}

void KestrelDuneAudioProcessor::RoomOfflineAnalysisThread::run()
{
    auto& room = processor.roomAnalyzer;
    OfflineAnalysisRun::Target target { OfflineAnalysisRun::Kind::room, room.status, room.capture, {}, [&room] { room.runAnalysis (roomSensitivity); } };
    OfflineAnalysisRun (*this, std::move (target), projectRate).run (processor.roomMedia);
}

void KestrelDuneAudioProcessor::NoiseOfflineAnalysisThread::run()
{
    auto& noise = processor.noiseAnalyzer;
    // Breath and room pass {} here, while noise supplies a callable that sets humHz to zero.
    OfflineAnalysisRun::Target target { OfflineAnalysisRun::Kind::noise, noise.status, noise.capture, [&noise] { noise.humHz = 0.0f; },
                                        [&noise] { noise.runAnalysis (0.5f); } };
    OfflineAnalysisRun (*this, std::move (target), projectRate).run (processor.noiseMedia);
}

void KestrelDuneAudioProcessor::ClickOfflineAnalysisThread::run()
{
    auto& click = processor.clickAnalyzer;
    // The loaded signal is mono: the channel captures play no part in its analysis.
    OfflineAnalysisRun::Target target { OfflineAnalysisRun::Kind::click, click.status, click.capture, [&click] {
                                           click.clicks.clear();
                                           click.stereo = false;
                                       },
                                        [&click] { click.runAnalysis (0.5f); } };
    OfflineAnalysisRun (*this, std::move (target), projectRate).run (processor.clickMedia);
}

void KestrelDuneAudioProcessor::startRoomAnalysis (std::vector<TrackMediaInfo> media)
{
    // The old run is asked to end and is waited for before roomMedia is replaced.
    stopSlot (roomThread, offlineTimeoutMs);
    // Without a list the run takes the live capture, never a list a stopped run left.
    roomMedia = std::move (media);
    // The analyzer is claimed here on the starting thread, before the new thread exists.
    roomAnalyzer.beginRun();
    roomThread = std::make_unique<RoomOfflineAnalysisThread> (*this);
    roomThread->startThread();
}

void KestrelDuneAudioProcessor::startNoiseAnalysis (std::vector<TrackMediaInfo> media)
{
    stopSlot (noiseThread, offlineTimeoutMs);
    noiseMedia = std::move (media);
    noiseAnalyzer.beginRun();
    noiseThread = std::make_unique<NoiseOfflineAnalysisThread> (*this);
    noiseThread->startThread();
}

void KestrelDuneAudioProcessor::startClickAnalysis (std::vector<TrackMediaInfo> media)
{
    stopSlot (clickThread, offlineTimeoutMs);
    clickMedia = std::move (media);
    clickAnalyzer.beginRun();
    clickThread = std::make_unique<ClickOfflineAnalysisThread> (*this);
    clickThread->startThread();
}

void KestrelDuneAudioProcessor::startBreathAnalysis()
{
    // An offline breath run would share the analyzer with this one: it stops first.
    stopSlot (offlineBreathThread, offlineTimeoutMs);
    stopSlot (liveBreathThread, liveTimeoutMs);
    // The model is used only when it loaded and the cleanDebreathML parameter is at least 0.5.
    breathAnalyzer.useModel.store (breathModelOk && parameterPointers.cleanDebreathML->load() >= 0.5f);

    // Only an idle analyzer starts a run; a ready result stays as it is.
    if (breathAnalyzer.status.state.load() == AnalysisStatus::idle)
        breathAnalyzer.beginRun();

    // The sensitivity is read once, here, so changes made during the run do not reach it.
    liveBreathThread = std::make_unique<AnalysisThread> (breathAnalyzer, liveBreathSensitivity.load());
    liveBreathThread->startThread();
}

void KestrelDuneAudioProcessor::startOfflineAnalysis (std::vector<TrackMediaInfo> media)
{
    // The old offline run is asked to end and is waited for before breathMedia changes.
    stopSlot (offlineBreathThread, offlineTimeoutMs);
    stopSlot (liveBreathThread, liveTimeoutMs);
    breathMedia = std::move (media);
    breathAnalyzer.useModel.store (breathModelOk && parameterPointers.cleanDebreathML->load() >= 0.5f);

    // Whatever the state was: an offline start always replaces the result.
    breathAnalyzer.beginRun();

    // The thread's constructor copies preparedSampleRate as projectRate, here on the starting
    // thread.
    offlineBreathThread = std::make_unique<OfflineAnalysisThread> (*this);
    offlineBreathThread->startThread();
}

// These stop a run without clearing anything; the result is left to the stopped run and to a later
// reset.
void KestrelDuneAudioProcessor::stopRoomAnalysis() { stopSlot (roomThread, offlineTimeoutMs); }
void KestrelDuneAudioProcessor::stopNoiseAnalysis() { stopSlot (noiseThread, offlineTimeoutMs); }
void KestrelDuneAudioProcessor::stopClickAnalysis() { stopSlot (clickThread, offlineTimeoutMs); }

// Every run returns its analyzer to idle when it is stopped, so the clears
// below find no run going on and drop the result whole.
void KestrelDuneAudioProcessor::resetBreathAnalysis()
{
    stopSlot (liveBreathThread, liveTimeoutMs);
    stopSlot (offlineBreathThread, offlineTimeoutMs);
    breathAnalyzer.clearResult();
}

void KestrelDuneAudioProcessor::resetRoomAnalysis()
{
    stopRoomAnalysis();
    roomAnalyzer.clearResult();
}

void KestrelDuneAudioProcessor::resetNoiseAnalysis()
{
    stopNoiseAnalysis();
    noiseAnalyzer.clearResult();
}

void KestrelDuneAudioProcessor::resetClickAnalysis()
{
    stopClickAnalysis();
    clickAnalyzer.clearResult();
}
