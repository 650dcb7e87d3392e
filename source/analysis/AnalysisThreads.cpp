#include "analysis/AnalysisThreads.h"

#include "analysis/OfflineAnalysisRun.h"

namespace
{
constexpr int liveTimeoutMs = 2000;
constexpr int offlineTimeoutMs = 5000;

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
    analyzer.runAnalysis (sensitivity, 0, [this] { return threadShouldExit(); });
}

void KestrelDuneAudioProcessor::OfflineAnalysisThread::run()
{
    auto& breath = processor.breathAnalyzer;
    OfflineAnalysisRun::Target target { OfflineAnalysisRun::Kind::breath, breath.status, breath.capture, {}, [this, &breath] {
                                           breath.runAnalysis (processor.liveBreathSensitivity.load(), 0, [this] { return threadShouldExit(); });
                                       } };
    OfflineAnalysisRun (*this, std::move (target), projectRate).run (processor.breathMedia);
}

void KestrelDuneAudioProcessor::startBreathAnalysis()
{
    // An offline breath run would share the analyzer with this one: it stops first.
    stopSlot (offlineBreathThread, offlineTimeoutMs);
    stopSlot (liveBreathThread, liveTimeoutMs);
    breathAnalyzer.useModel.store (breathModelOk && parameterPointers.cleanDebreathML->load() >= 0.5f);

    // Only an idle analyzer starts a run; a ready result stays as it is.
    if (breathAnalyzer.status.state.load() == AnalysisStatus::idle)
        breathAnalyzer.beginRun();

    liveBreathThread = std::make_unique<AnalysisThread> (breathAnalyzer, liveBreathSensitivity.load());
    liveBreathThread->startThread();
}

void KestrelDuneAudioProcessor::startOfflineAnalysis (std::vector<TrackMediaInfo> media)
{
    stopSlot (offlineBreathThread, offlineTimeoutMs);
    stopSlot (liveBreathThread, liveTimeoutMs);
    breathMedia = std::move (media);
    breathAnalyzer.useModel.store (breathModelOk && parameterPointers.cleanDebreathML->load() >= 0.5f);

    // Whatever the state was: an offline start always replaces the result.
    breathAnalyzer.beginRun();

    offlineBreathThread = std::make_unique<OfflineAnalysisThread> (*this);
    offlineBreathThread->startThread();
}
