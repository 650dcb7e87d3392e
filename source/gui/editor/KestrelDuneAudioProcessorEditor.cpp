/*
 * Builds, lays out and scales the editor. The constructor creates the look-and-feel, header, meter
 * strip, eight sections and scope, wires their hooks, starts the 33 ms timer, sizes the fixed
 * canvas and fits it to the display, then reads the comment and tooltip switches from the state
 * tree. resized places every child from one layout table, and opaque children paint the editor's
 * background beneath themselves through backdropFor. The wrapper's window component borrows the
 * editor's look-and-feel while the editor sits in it and gets it back on release.
 */
#include "gui/editor/KestrelDuneAudioProcessorEditor.h"

#include "gui/editor/DarkComboStyle.h"
#include "gui/editor/EditorBackground.h"
#include "gui/editor/EditorLayout.h"
#include "gui/editor/EditorScale.h"
#include "gui/header/ModuleInfo.h"
#include "gui/foundation/GuiClock.h"
#include "gui/foundation/ThemePalette.h"
#include "gui/scope/ScopeProcessorLink.h"
#include "processor/Diagnostics.h"
#include "processor/KestrelDuneAudioProcessor.h"

#include <cmath>

namespace
{
// Set until the first layout of any editor in this process.
bool firstResizeInProcess = true;
} // namespace

// Order matters here: the sections must be added before the focus, scope, AUTO and change wiring
// reach them. The hint attachments are made last, and hintCommentsArmed is set only after them.
KestrelDuneAudioProcessorEditor::KestrelDuneAudioProcessorEditor (KestrelDuneAudioProcessor& owner)
    : juce::AudioProcessorEditor (owner),
      FrameTimer (this),
      processorRef (owner),
      inputSection (owner.getParameters()),
      cleanSection (owner.getParameters()),
      micPreSection (owner.getParameters()),
      eqSection (owner.getParameters()),
      deEsserSection (owner.getParameters()),
      dynamicsSection (owner.getParameters()),
      tapeSection (owner.getParameters()),
      outputSection (owner.getParameters())
{
    writeLoadLog ("Editor ctor: begin");
    writeLoadLog ("Editor module: " + moduleFilePath());
    writeLoadLog ("Editor UIRev: " + uiRevisionString());

    // The background covers every pixel, so whatever holds the editor need
    // not paint beneath a repaint of it.
    setOpaque (true);
    setUpLookAndFeel();
    createHeader();

    meterStrip.setSources (&processorRef.getLevelMeter(), &processorRef.getTelemetry());
    // The strip paints the editor's background under itself, shifted to its own position.
    meterStrip.setBackdropPainter (backdropFor (meterStrip));
    addAndMakeVisible (meterStrip);
    writeLoadLog ("Editor ctor: MeterStrip wired");

    addSections();
    addAndMakeVisible (scopePanel);

    wireSectionFocus();
    writeLoadLog ("Editor ctor: Focus overlay wiring attached");

    wireScope();
    wireAutoHooks();
    wireDeEsserAndDynamicsHooks();
    createChangeAttachments();
    createAutoAnalyses();
    createMasterAuto();

    // Raises header, scope and meter strip above the sections, in that order, so the meter strip
    // ends on top.
    if (headerBar != nullptr)
        headerBar->toFront (false);
    scopePanel.toFront (false);
    meterStrip.toFront (false);

    applyDarkComboStyleRecursive (*this, editorLookAndFeel);
    // The timer starts before setSize and the scale fit; its ticks arrive later through the
    // message loop.
    startTimer (timerIntervalMs);
    setSize (canvasWidth, canvasHeight);

    // A forced fit now, then an unforced one a message-loop turn later. By then the editor may be
    // showing, so the display under its screen bounds is used instead of the primary one.
    updateAutoScale (true);
    juce::Component::SafePointer<KestrelDuneAudioProcessorEditor> safeThis (this);
    juce::MessageManager::callAsync ([safeThis]
    {
        if (safeThis != nullptr)
            safeThis->updateAutoScale (false);
    });

    setWantsKeyboardFocus (true);
    grabKeyboardFocus();

    const auto& state = processorRef.getParameters().state;
    // A missing property reads as true, so comments default to on.
    catCommentsEnabled = (bool) state.getProperty ("catCommentsEnabled", true);

    catBubble = std::make_unique<CatBubbleComponent>();
    addChildComponent (*catBubble);
    startWelcome();

    tooltipsEnabled = (bool) state.getProperty ("tooltipsEnabled", true);
    // The tooltip window is created only when tooltips are enabled.
    if (tooltipsEnabled)
        updateTooltipWindow();

    createHintAttachments();
    hintCommentsArmed = true;
    writeLoadLog ("Editor ctor: end");
}

KestrelDuneAudioProcessorEditor::~KestrelDuneAudioProcessorEditor()
{
    // Analyses the editor asked for keep running, owned and stopped by the
    // processor; only a Master AUTO run still going is abandoned here: its
    // analyses stop and its snapshot is restored. The Clean card's media
    // lookup worker stops with the card.
    cancelMasterAuto();
    // The timer stops after Master AUTO is cancelled and before the tools window, tooltip window
    // and borrowed renderer are torn down.
    stopTimer();
    closeVocalToolsWindow();
    tooltipWindow.reset();
    releaseWindowRenderer();
    setLookAndFeel (nullptr);
}

void KestrelDuneAudioProcessorEditor::parentHierarchyChanged()
{
    AudioProcessorEditor::parentHierarchyChanged();
    // Each attach to, or move between, windows rechecks which top-level component should borrow
    // the look-and-feel.
    adoptWindowRenderer();
}

// The window's peer asks the top-level component's look-and-feel for the
// renderer it paints the whole window with. When the editor sits in a
// window component of the plug-in wrapper that keeps the framework's default
// look-and-feel, that component is given the editor's, so the window paints
// through the fast-fill renderer (the same pixels, wider loops). Nothing the
// window component draws itself depends on it; it is handed back when the
// editor leaves or goes.
void KestrelDuneAudioProcessorEditor::adoptWindowRenderer()
{
    auto* window = getTopLevelComponent();
    // Same window as already adopted: nothing to do. Otherwise the previous window's look-and-feel
    // is handed back first.
    if (window == windowPaintedByEditorLook.getComponent())
        return;
    releaseWindowRenderer();
    // Only a foreign top-level component still on the framework default is changed; when the
    // editor is its own top level (window == this), nothing is borrowed.
    if (window != this && &window->getLookAndFeel() == &juce::LookAndFeel::getDefaultLookAndFeel())
    {
        window->setLookAndFeel (&editorLookAndFeel);
        windowPaintedByEditorLook = window;
    }
}

void KestrelDuneAudioProcessorEditor::releaseWindowRenderer()
{
    if (auto* window = windowPaintedByEditorLook.getComponent())
        window->setLookAndFeel (nullptr);
    // Cleared whether or not the window still exists.
    windowPaintedByEditorLook = nullptr;
}

void KestrelDuneAudioProcessorEditor::setUpLookAndFeel()
{
    editorLookAndFeel.setPalette (makeDefaultThemePalette());
    juce::Component::SafePointer<KestrelDuneAudioProcessorEditor> safeThis (this);
    // Once the editor is gone, the tooltip anchor falls back to noAnchor.
    editorLookAndFeel.tooltipAnchorProvider = [safeThis]
    {
        if (safeThis == nullptr)
            return CustomLookAndFeel::noAnchor;
        return safeThis->localPointToGlobal (safeThis->catBubbleAnchor());
    };

    // The look-and-feel is set only if it is not already in use.
    if (&getLookAndFeel() != &editorLookAndFeel)
        setLookAndFeel (&editorLookAndFeel);
    writeLoadLog ("Editor ctor: LookAndFeel set");
}

void KestrelDuneAudioProcessorEditor::createHeader()
{
    headerBar = std::make_unique<editorpanels::HeaderBar>();
    addAndMakeVisible (*headerBar);

    auto& transport = processorRef.getTransport();
    // Reads the four transport atomics into one BeatInfo on each call.
    headerBar->beatProvider = [&transport]
    {
        editorpanels::HeaderBar::BeatInfo info;
        info.bpm = transport.bpm.load();
        info.ppq = transport.ppqPosition.load();
        info.isPlaying = transport.isPlaying.load();
        info.timeMs = transport.updateTimeMs.load();
        return info;
    };
    headerBar->onFxClicked = [this] { toggleVocalToolsWindow(); };
    wireHeaderHandlers();
    writeLoadLog ("Editor ctor: HeaderBar created");
}

// This order fixes each section's sectionId (input 0 through output 7) and the order of every loop
// over the sections.
std::array<SectionBase*, 8> KestrelDuneAudioProcessorEditor::getSections() noexcept
{
    return { &inputSection, &cleanSection, &micPreSection, &eqSection,
             &deEsserSection, &dynamicsSection, &tapeSection, &outputSection };
}

void KestrelDuneAudioProcessorEditor::addSections()
{
    for (auto* section : getSections())
    {
        // Each section takes clicks both for itself and for its children.
        section->setInterceptsMouseClicks (true, true);
        section->setBackdropPainter (backdropFor (*section));
        addAndMakeVisible (*section);

        if (section == &deEsserSection)
        {
            deEsserSection.captureRing = &processorRef.getDeEsserFifo();
            // Only a positive processor rate replaces the section's rate; the history is sized
            // either way.
            if (processorRef.getSampleRate() > 0.0)
                deEsserSection.sampleRate = processorRef.getSampleRate();
            deEsserSection.updateHistorySize();
            // The section can push its scope view directly between ticks, stamped in seconds on
            // the GUI clock.
            deEsserSection.onScopeState = [this] (bool on, float freqHz, float width, float grDb, float activity, bool listening)
            {
                scopePanel.deesserView = { on, freqHz, width, grDb, activity, listening };
                scopePanel.deesserSmoothTime = GuiClock::nowSeconds();
            };
        }
    }

    auto sections = getSections();
    for (int i = 0; i < (int) sections.size(); ++i)
        sections[(size_t) i]->sectionId = i;
    wireCleanSection();
}

void KestrelDuneAudioProcessorEditor::wireScope()
{
    connectScopeToProcessor (scopePanel, processorRef);
    writeLoadLog ("Editor ctor: ScopePanel fifos set");
    scopePanel.tapeState = tapeSection.getDisplayState();
    tapeSection.onTapeChanged = [this] { scopePanel.tapeState = tapeSection.getDisplayState(); };
    outputSection.onClearAutoTrim = [this] { processorRef.setOutputAutoTrim (1.0f); };
}

void KestrelDuneAudioProcessorEditor::resized()
{
    // exchange returns the old value and clears the global, so only the first resize of any editor
    // in the process is logged.
    if (std::exchange (firstResizeInProcess, false))
        writeLoadLog ("Editor resized: first call");

    // The layout gets an area 840 − 2 × 26 = 788 wide and 1140 high; place then shifts each
    // rectangle right by cheekWidth.
    const auto layout = buildEditorLayout ({ cheekWidth, 0, canvasWidth - 2 * cheekWidth, canvasHeight });
    auto place = [] (juce::Component& child, juce::Rectangle<int> r) { child.setBounds (r.translated (cheekWidth, 0)); };

    if (headerBar != nullptr)
        place (*headerBar, layout.header);
    place (scopePanel, layout.scope);
    place (meterStrip, layout.meterStrip);
    place (inputSection, layout.input);
    place (cleanSection, layout.clean);
    place (micPreSection, layout.micPre);
    place (eqSection, layout.eq);
    place (deEsserSection, layout.deEsser);
    place (dynamicsSection, layout.dynamics);
    place (tapeSection, layout.tape);
    place (outputSection, layout.output);

    // Header and meter strip are raised again, while the scope keeps whatever order the D key gave
    // it.
    if (headerBar != nullptr)
        headerBar->toFront (false);
    meterStrip.toFront (false);
}

void KestrelDuneAudioProcessorEditor::paint (juce::Graphics& g)
{
    paintBackground (g);
}

void KestrelDuneAudioProcessorEditor::paintBackground (juce::Graphics& g)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    // The painter draws the whole background at the editor's current width and height whenever the
    // cache asks it to.
    backgroundArtwork.draw (g, getLocalBounds(), 0, true, [w, h] (juce::Graphics& bg) { paintEditorBackground (bg, w, h); });
}

// A child drawing the editor's background under itself: its own origin
// moved back to the editor's.
std::function<void (juce::Graphics&)> KestrelDuneAudioProcessorEditor::backdropFor (juce::Component& child)
{
    return [this, &child] (juce::Graphics& g)
    {
        // Moving the origin back by the child's position lines up its pixels with the editor's.
        // For example, a child at (26, 300) paints with origin (−26, −300).
        g.setOrigin (-child.getPosition());
        paintBackground (g);
    };
}

bool KestrelDuneAudioProcessorEditor::keyPressed (const juce::KeyPress& key)
{
    // Only d or D is handled; any other key returns false and passes on.
    if (juce::CharacterFunctions::toLowerCase (key.getTextCharacter()) != 'd')
        return false;

    // exchange flips scopeRaised and returns the old value: false raises the scope to the front,
    // true sends it to the back.
    if (! std::exchange (scopeRaised, ! scopeRaised))
        scopePanel.toFront (false);
    else
        scopePanel.toBack();

    // resized re-raises header and meter strip over the scope's new order.
    resized();
    repaint();
    return true;
}

void KestrelDuneAudioProcessorEditor::setScaleFactor (float newScale)
{
    // The host's scale is clamped, then forced through so the product with the display fit applies
    // at once.
    hostScale = clampHostScale (newScale);
    updateAutoScale (true);
}

void KestrelDuneAudioProcessorEditor::updateAutoScale (bool force)
{
    const auto& displays = juce::Desktop::getInstance().getDisplays();
    // While not showing, the editor has no reliable screen position, so the primary display is
    // used.
    const auto* display = isShowing() ? displays.getDisplayForRect (getScreenBounds()) : displays.getPrimaryDisplay();
    // With no display found, the fit is 1.
    const auto s = display != nullptr ? fitScaleForDisplay (display->userArea, display->safeAreaInsets) : 1.0f;
    const auto applied = s * hostScale;

    // Unforced calls skip changes of 0.005 or less in both values. For example, a fit of 1.003
    // against a last fit of 1.0, with the applied scale equally close, changes nothing.
    if (! force && std::abs (s - lastAutoScale) <= 0.005f && std::abs (applied - lastAppliedScale) <= 0.005f)
        return;

    lastAutoScale = s;
    lastAppliedScale = applied;
    juce::AudioProcessorEditor::setScaleFactor (applied);
    writeLoadLog ("Editor auto scale: auto=" + juce::String (s, 3) + " host=" + juce::String (hostScale, 3)
                  + " applied=" + juce::String (applied, 3));
}

