#pragma once

#include "gui/foundation/ChipButton.h"
#include "gui/foundation/DetentRotarySlider.h"
#include "gui/foundation/FrameTimer.h"
#include "gui/foundation/ParameterAttachments.h"
#include "gui/foundation/SectionBase.h"
#include "gui/foundation/SectionDropdown.h"
#include "gui/sections/CaptureHistory.h"
#include "gui/sections/SibilanceAnalyzer.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <vector>

class ScopeFifo;

// The DE-ESSER card: AMOUNT and FREQ knobs (WIDTH, SENS and REL behind
// ADV), the PRE/POST placement around Dynamics, DELTA audition and an AUTO
// that listens for real sibilants. Its own 33 ms timer drains the
// processor's de-esser capture ring into a 12 s history of the input, runs
// a listen and hands the card's state to the scope hook. The editor sets
// captureRing, sampleRate and the two meter values. Message thread only.
class DeEsserSection : public SectionBase,
                       public FrameTimer,
                       public juce::Button::Listener
{
public:
    explicit DeEsserSection (juce::AudioProcessorValueTreeState& tree);
    ~DeEsserSection() override;

    std::function<void (bool on, float freqHz, float width, float gainReductionDb, float activity, bool listening)> onScopeState;
    std::function<void (bool open)> onAdvancedToggled;
    std::function<void()> onAutoStarted;
    std::function<void (bool applied)> onAutoFinished;

    void resized() override;
    void updatePowerState() override;
    void timerCallback() override;
    void buttonClicked (juce::Button*) override;

    void updateHistorySize();
    void pullCaptureRing();
    void sendScopeState();
    void updateDeEssText();
    void updateAdvancedVisibility();
    void applyPowerState (bool on);

    void startDeEsserAuto();
    void finishDeEsserAuto (bool applyAllowed);
    // Scores one outside spectrum frame while listening (the editor's scope
    // feed when no capture ring is set).
    void analyzeSibilanceFrame (const float* magnitudes, int binCount, double rate);
    // Scores the newest seconds of the history at a pass weight, all at
    // once; false when the history holds too little or nothing was analysed.
    bool analyzeHistory (float passWeight, double seconds);
    // True while a listen's closing pass is being worked through.
    bool isClosingPassRunning() const noexcept { return closingPass.active; }

    juce::AudioProcessorValueTreeState& parameters;
    DetentRotarySlider amountKnob, freqKnob, widthKnob, sensKnob, releaseKnob;
    SliderBinding amountAttachment, freqAttachment, widthAttachment, sensAttachment, releaseAttachment;
    juce::Label amountCaption, freqCaption, widthCaption, sensCaption, releaseCaption;
    SectionDropdown placementDropdown { "Placement" };
    ComboBoxBinding placementAttachment;
    ChipButton autoChip { "AUTO" }, advChip { "ADV" }, deltaChip { "DELTA" };
    bool advancedOpen = false;
    bool deltaOn = false;

    bool listening = false;
    float lastPullRms = 0.0f;
    ScopeFifo* captureRing = nullptr;
    double sampleRate = 48000.0;
    float gainReductionDb = 0.0f;
    float activity = 0.0f;
    CaptureHistory history;
    SibilanceAnalyzer analyzer;

    // Frames of the closing pass analysed per timer tick, so one tick stays
    // well inside the 33 ms period.
    static constexpr int closingFramesPerTick = 64;

private:
    struct ListenClock
    {
        double startMs = 0.0;
        bool hasLastTick = false;
        double lastTickSec = 0.0;
        bool voiceSeen = false;
        double lastVoicedSec = 0.0;
        double voicedSeconds = 0.0;
    };

    // The 6 s pass that closes a listen, worked through a slice per tick.
    struct ClosingPass
    {
        bool active = false;
        std::vector<float> samples;
        int count = 0;
        int nextFrame = 0;
        int scoredBefore = 0;
        double elapsedSec = 0.0;
    };

    void setUpKnobs();
    void setUpDropdown();
    void setUpChips();
    void setUpListeners();
    void setTooltips();
    bool isPowerSwitchOn() const;
    void autoTick();
    void beginClosingPass (double elapsedSec);
    void continueClosingPass();
    void closeListen (bool analysed, int scoredBefore, double elapsedSec);
    void setAutoProgress (float progress);
    int copyHistory (double seconds, std::vector<float>& destination);

    ListenClock clock;
    ClosingPass closingPass;
    std::vector<float> pullBuffer, passBuffer;
    std::unique_ptr<juce::ParameterAttachment> powerListener, advancedListener, deltaListener;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DeEsserSection)
};
