#pragma once

#include "gui/editor/CatBubbleComponent.h"
#include "gui/editor/EditorPanels.h"
#include "gui/foundation/CustomLookAndFeel.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

class KestrelDuneAudioProcessor;

// The plug-in's window: the root and owner of every editor component. A fixed
// canvas of 840 x 1140 logical pixels, laid out from one table of named
// rectangles and scaled as one piece to fit the screen; one 33 ms timer is
// the only place that polls the processor. Message thread only.
class KestrelDuneAudioProcessorEditor : public juce::AudioProcessorEditor,
                                        public juce::Timer
{
public:
    explicit KestrelDuneAudioProcessorEditor (KestrelDuneAudioProcessor& owner);
    ~KestrelDuneAudioProcessorEditor() override;

    void paint (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void resized() override;
    void setScaleFactor (float newScale) override;
    void timerCallback() override;

    static constexpr int canvasWidth = 840;
    static constexpr int canvasHeight = 1140;
    static constexpr int cheekWidth = 26;
    static constexpr int timerIntervalMs = 33;
    static constexpr int hintSlotCount = 23;

    static const char* const welcomeText;

    // Scaling.
    void updateAutoScale (bool force);
    float getAutoScale() const noexcept { return lastAutoScale; }
    float getHostScale() const noexcept { return hostScale; }
    float getAppliedScale() const noexcept { return lastAppliedScale; }

    // The commentator.
    void showCatComment (const juce::String& text, int durationMs);
    void showRandomCatComment (const juce::StringArray& lines);
    void checkClipComment();
    void updateTooltipWindow();
    juce::Point<int> catBubbleAnchor() const;

    // The floating Vocal Tools window: creates it or brings it to the front.
    void toggleVocalToolsWindow();

    // Parts, for the panels and the tests.
    editorpanels::HeaderBar* getHeaderBar() const noexcept { return headerBar.get(); }
    editorpanels::ScopePanel& getScopePanel() noexcept { return scopePanel; }
    editorpanels::MeterStrip& getMeterStrip() noexcept { return meterStrip; }
    std::array<SectionBase*, 8> getSections() noexcept;
    editorpanels::InputSection& getInputSection() noexcept { return inputSection; }
    editorpanels::CleanSection& getCleanSection() noexcept { return cleanSection; }
    editorpanels::MicPreSection& getMicPreSection() noexcept { return micPreSection; }
    editorpanels::EqSection& getEqSection() noexcept { return eqSection; }
    editorpanels::DeEsserSection& getDeEsserSection() noexcept { return deEsserSection; }
    editorpanels::OutputSection& getOutputSection() noexcept { return outputSection; }
    CatBubbleComponent* getCatBubble() const noexcept { return catBubble.get(); }
    juce::TooltipWindow* getTooltipWindow() const noexcept { return tooltipWindow.get(); }
    editorpanels::VocalToolsWindow* getVocalToolsWindow() const noexcept { return vocalToolsWindow.get(); }
    bool isWelcomeShown() const noexcept { return hintShown[0]; }
    bool areCatCommentsEnabled() const noexcept { return catCommentsEnabled; }
    bool areTooltipsEnabled() const noexcept { return tooltipsEnabled; }
    double getTooltipsSuppressedUntilMs() const noexcept { return tooltipsSuppressedUntilMs; }
    bool isScopeRaised() const noexcept { return scopeRaised; }
    float getGateThresholdDisplayDb() const noexcept { return gateThresholdDisplayDb; }

private:
    void setUpLookAndFeel();
    void createHeader();
    void addSections();
    void wireScope();
    void startWelcome();
    void showWelcomeIfStillDue();
    void closeVocalToolsWindow();
    std::unique_ptr<juce::Component> createVocalToolsContent();
    void showToolsHintOnce (bool& shownFlag, const juce::String& text);

    // One tick's steps, in the order the timer runs them.
    void showModelStatusOnce();
    void checkScaleEvery (double nowMs);
    void updateSampleRate();
    void feedMicPreViews();
    void feedCleanTelemetry();
    void feedDynamicsView();
    void feedLimiterAndTrim();
    void feedDeEsser (double nowMs);
    void mirrorProcessingMode();
    void repaintChangedPowerStates();

    float readParameter (const char* id, float fallback) const;
    int readChoice (const char* id, int fallback) const;

    std::unique_ptr<editorpanels::HeaderBar> headerBar;
    KestrelDuneAudioProcessor& processorRef;
    CustomLookAndFeel editorLookAndFeel;
    std::unique_ptr<juce::TooltipWindow> tooltipWindow;
    std::unique_ptr<CatBubbleComponent> catBubble;
    double tooltipsSuppressedUntilMs = 0.0;
    bool catCommentsEnabled = true;
    bool clipLatched = false;
    double lastClipCommentMs = 0.0;
    int lastClipIndex = -1;
    std::array<bool, hintSlotCount> hintShown {};
    double lastRandomCommentMs = 0.0;
    int lastRandomIndex = -1;
    bool hintCommentsArmed = false;
    std::unique_ptr<editorpanels::VocalToolsWindow> vocalToolsWindow;
    bool vocalSuiteIntroShown = false, advancedHintShown = false, findKeyHintShown = false;
    bool tooltipsEnabled = true;
    float lastAutoScale = -1.0f, hostScale = 1.0f, lastAppliedScale = -1.0f;
    double lastScaleCheckMs = 0.0;

    editorpanels::ScopePanel scopePanel;
    editorpanels::MeterStrip meterStrip;
    editorpanels::InputSection inputSection;
    editorpanels::CleanSection cleanSection;
    editorpanels::MicPreSection micPreSection;
    editorpanels::EqSection eqSection;
    editorpanels::DeEsserSection deEsserSection;
    editorpanels::SectionPanel dynamicsSection;
    editorpanels::TapeSection tapeSection;
    editorpanels::OutputSection outputSection;

    // The input level of the latest tick, as the AUTO listens take it.
    struct LevelFeed
    {
        float level = 0.0f, peak = 0.0f;
        double timeSec = 0.0;
    };

    bool modelStatusShown = false;
    LevelFeed inputLevelFeed;
    double cachedSampleRate = 0.0;
    float gateThresholdDisplayDb = -70.0f;
    int lastLiveState = -1; // -1 before the first tick, else 0 or 1
    bool scopeRaised = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KestrelDuneAudioProcessorEditor)
};
