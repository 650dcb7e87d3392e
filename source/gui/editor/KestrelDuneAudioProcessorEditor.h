#pragma once

#include "gui/editor/CatBubbleComponent.h"
#include "gui/editor/EditorPanels.h"
#include "gui/editor/EditorAutoAnalyses.h"
#include "gui/editor/MasterAuto.h"
#include "gui/editor/MasterAutoState.h"
#include "gui/editor/SettingsMenuLayout.h"
#include "dsp/eq/EqDisplayValues.h"
#include "gui/scope/EqCurveState.h"
#include "gui/foundation/ArtworkCache.h"
#include "gui/foundation/CustomLookAndFeel.h"
#include "gui/foundation/FrameTimer.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>
#include <vector>

class KestrelDuneAudioProcessor;

// The plug-in's window: the root and owner of every editor component. A fixed
// canvas of 840 x 1140 logical pixels, laid out from one table of named
// rectangles and scaled as one piece to fit the screen; one 33 ms timer is
// the only place that polls the processor. Message thread only.
class KestrelDuneAudioProcessorEditor : public juce::AudioProcessorEditor,
                                        public FrameTimer
{
public:
    explicit KestrelDuneAudioProcessorEditor (KestrelDuneAudioProcessor& owner);
    ~KestrelDuneAudioProcessorEditor() override;

    void paint (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void resized() override;
    void parentHierarchyChanged() override;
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

    // Panel hooks (EditorPanelHooks.cpp, EditorCleanHooks.cpp).
    void setSectionFocus (const ScopeFocusEvent& event);
    // The scope's double-click on a fixed node (1 high-pass .. 7 BOX centre)
    // and on a band node (0..7): the node's parameters back to defaults.
    void resetScopeNodeParameters (int node);
    void removeCustomEqBand (int bandIndex);

    // Master AUTO's run: its flag and the done flags the section hooks set
    // while it runs.
    using MasterAutoFlags = MasterAutoState;
    MasterAutoFlags& getMasterAutoFlags() noexcept { return masterAutoFlags; }
    bool isHintShown (int slot) const noexcept { return hintShown[(size_t) slot]; }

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
    editorpanels::DynamicsSection& getDynamicsSection() noexcept { return dynamicsSection; }
    editorpanels::TapeSection& getTapeSection() noexcept { return tapeSection; }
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

    // Header handlers and the once-only hints (EditorHandlers.cpp).
    void setModeFromHeader (bool isLive);
    void toggleOversamplingFromHeader();
    void setInputMonoFromHeader (bool mono);
    // Shows a once-only hint: only while comments are on, so a refused hint
    // may still appear later.
    void showHintOnce (int slot, const juce::String& text);

    // The gear menu and its preset dialogs (EditorGearMenu.cpp).
    SettingsMenuLayout makeSettingsMenuLayout() const;
    juce::PopupMenu buildSettingsMenu (const SettingsMenuLayout& layout);
    void showSettingsMenu (juce::Component* anchor);
    void handleSettingsMenuResult (int id, const SettingsMenuLayout& layout);
    void openSavePresetDialog();
    void openDeletePresetDialog (const juce::String& name);
    juce::AlertWindow* getOpenPresetDialog() const noexcept { return openPresetDialog.getComponent(); }
    const juce::String& getLastPresetMessage() const noexcept { return lastPresetMessage; }

    // Change comments (EditorChangeComments.cpp); the float is the new plain value.
    void commentOnInputFilterChange (const juce::String& text);
    void commentOnTapeSpeedChange (float value);
    void commentOnMicPreTypeChange (float value);
    void commentOnCleanToolChange (float value);
    void commentOnTuningStyleChange (float value);
    void commentOnEffectViewChange (float value);
    void commentOnDelayModeChange (float value);
    void commentOnDelayDivisionChange (float value);
    void commentOnReverbModeChange (float value);

    // Parameter hint comments (EditorHints.cpp): an attachment on the
    // parameter whose callback takes its new plain value; nothing when the
    // parameter does not exist.
    void addParameterCallback (const juce::String& parameterId, std::function<void (float)> callback);
    bool isMasterAutoRunning() const noexcept;

    // AUTO starts, the editor's analyses and Master AUTO (EditorAutoWiring.cpp).
    void startCleanAuto();
    void startGateAuto();
    void startEqAuto();
    void startColourAuto();
    void startCleanupAuto();
    void armMasterAuto();
    void revertMasterAuto();
    void cancelMasterAuto();
    void tickMasterAuto (double nowMs);
    void tickAutoAnalyses();
    EditorAutoAnalyses& getAutoAnalyses() noexcept { return *autoAnalyses; }
    MasterAuto& getMasterAuto() noexcept { return *masterAuto; }

    // The EQ curve the scope draws, from the parameters and the EQ module.
    void syncEqCurveToScope();
    EqCurveState currentEqCurveState();

    // The scope's node edits (EditorScopeNodes.cpp); node is the scope's
    // dragged-node number (1 high-pass .. 7 BOX, 8..15 bands 1..8).
    void handleScopeNodeDrag (int node, float frequencyHz, float gainDb);
    void addCustomEqBand (float frequencyHz, float gainDb);
    void setScopeNodeType (int node, int typeIndex);
    void setScopeNodeQ (int node, float q);

private:
    void createAutoAnalyses();
    void createMasterAuto();
    bool isActiveCleanupLearnerListening();
    void stopSectionAutoListens();
    void wireSectionResults();
    void feedInputAndMicPreAuto();
    void scopeShowInputSpectrum();
    EditorAutoAnalyses::SpectrumView scopeSpectrumView() const;
    void scopeSetMasterAutoProgress (bool active, float progress);
    void scopeSetRevertMode (bool revert);
    void wireScopeMasterAutoButton();
    void scopeSetEqCurveState (const EqCurveState& state);
    const EqDisplayValues& shownEqDisplay();

    void createHintAttachments();
    void addHint (const juce::String& parameterId, std::function<void (float)> onChange);
    void addHintWhenAtLeast (const juce::String& parameterId, float threshold, juce::StringArray lines);
    void addHintOnOff (const juce::String& parameterId, juce::String onLine, juce::String offLine, bool quietDuringMasterAuto);
    void addHintPerChoice (const juce::String& parameterId, juce::StringArray linePerIndex);
    void addOneTimeTip (const juce::String& parameterId, int slot, juce::String line, bool quietDuringMasterAuto = false);
    void addTapeAndGeneralHints();
    void addCleanEqAndDynamicsHints();
    void addOutputAndTuningHints();
    void addEffectHints();

    std::vector<std::unique_ptr<juce::ParameterAttachment>> hintAttachments;

    void wireHeaderHandlers();
    void toggleTooltipsFromMenu();
    void toggleCatCommentsFromMenu();
    void loadUserPresetFromMenu (const juce::String& name);
    void handleSavePresetDialogResult (juce::AlertWindow& dialog, int result);
    void openOverwritePresetDialog (const juce::String& typed, const juce::String& clean);
    void savePresetFromDialog (const juce::String& typed, const juce::String& clean, bool overwrite);
    void handleDeletePresetResult (const juce::String& name, int result);
    void showPresetMessage (const juce::String& title, const juce::String& text, juce::MessageBoxIconType icon);

    juce::Component::SafePointer<juce::AlertWindow> openPresetDialog;
    juce::String lastPresetMessage;

private:
    void setUpLookAndFeel();
    void createHeader();
    void addSections();
    void wireScope();
    void startWelcome();
    void showWelcomeIfStillDue();
    void closeVocalToolsWindow();
    void wireCleanSection();
    void wireSectionFocus();
    void wireAutoHooks();
    // A card's AUTO start: the scope to IN and, unless Master AUTO runs, its hint once.
    std::function<void()> autoStartHook (int hintSlot, juce::String hint);
    // A card's switch (ADV, LINK): its hint once when it opens.
    std::function<void (bool)> hintWhenOn (int hintSlot, juce::String hint);
    void wireDeEsserAndDynamicsHooks();
    void createChangeAttachments();
    void cleanAnalysisHint();
    void syncCleanToolLocks();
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
    void feedEqCurve();
    void feedDeEsser (double nowMs);
    void feedDynamicsAuto();
    void mirrorProcessingMode();
    void repaintChangedPowerStates();
    void repaintScopeScreen();

    // The background from the cached picture, in the editor's coordinates;
    // also what the opaque cards and the meter strip draw under themselves.
    void paintBackground (juce::Graphics& g);
    std::function<void (juce::Graphics&)> backdropFor (juce::Component& child);

    int readChoice (const char* id, int fallback) const;

    std::unique_ptr<editorpanels::HeaderBar> headerBar;
    KestrelDuneAudioProcessor& processorRef;
    CustomLookAndFeel editorLookAndFeel;
    // The host-side window component the editor sits in, while it paints
    // through the editor's look-and-feel (see adoptWindowRenderer).
    juce::Component::SafePointer<juce::Component> windowPaintedByEditorLook;
    void adoptWindowRenderer();
    void releaseWindowRenderer();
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

    ArtworkCache backgroundArtwork;
    editorpanels::ScopePanel scopePanel;
    editorpanels::MeterStrip meterStrip;
    editorpanels::InputSection inputSection;
    editorpanels::CleanSection cleanSection;
    editorpanels::MicPreSection micPreSection;
    editorpanels::EqSection eqSection;
    editorpanels::DeEsserSection deEsserSection;
    editorpanels::DynamicsSection dynamicsSection;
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
    bool scopeRaised = false;

    // Called after the scope removes a band: refreshes the scope's EQ curve.
    std::function<void()> eqCurveRefresh;
    std::unique_ptr<juce::ParameterAttachment> gateAttachment, tapeOnAttachment, micPreOnAttachment;

    // Master AUTO and the editor's AUTO analyses; declared last so they go
    // first, before the panels their hooks reach.
    MasterAutoState masterAutoFlags;
    std::unique_ptr<EditorAutoAnalyses> autoAnalyses;
    std::unique_ptr<MasterAuto> masterAuto;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KestrelDuneAudioProcessorEditor)
};
