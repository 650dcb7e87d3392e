/*
 * toggleVocalToolsWindow either raises the window that is already showing or builds a new one. A
 * new window gets its content from createVocalToolsContent, the editor's look-and-feel on both
 * window and content, a place on the editor's display and always-on-top, and the editor owns it
 * through vocalToolsWindow. closeVocalToolsWindow detaches the look-and-feel before destroying the
 * window. Three once-only flags route the tool hints through showToolsHintOnce.
 */
#include "gui/editor/KestrelDuneAudioProcessorEditor.h"

#include "gui/editor/DarkComboStyle.h"
#include "gui/foundation/GuiClock.h"
#include "gui/tools/EffectsWindowContent.h"
#include "processor/KestrelDuneAudioProcessor.h"

// The editor's side of the Vocal Tools window: opening it (or bringing it
// forward), closing it one message-loop turn after its close button, and the
// hooks its content calls.
namespace
{
// How long a tools hint bubble stays up: 8000 ms, passed to showCatComment.
constexpr int toolsHintMs = 8000;
} // namespace

void KestrelDuneAudioProcessorEditor::showToolsHintOnce (bool& shownFlag, const juce::String& text)
{
    // The flag is set only when the hint is actually shown, so a hint refused while comments are
    // off or before the bubble exists can still appear later.
    if (shownFlag || ! catCommentsEnabled || catBubble == nullptr)
        return;
    shownFlag = true;
    // Stamps the time as a random comment would, so this hint counts as the latest comment.
    lastRandomCommentMs = GuiClock::nowMs();
    showCatComment (text, toolsHintMs);
}

void KestrelDuneAudioProcessorEditor::toggleVocalToolsWindow()
{
    showToolsHintOnce (vocalSuiteIntroShown, "Vocal Suite adds Tuning plus four independent FX modules. The FX master and each module ON switch must both be enabled; Harmony and Character are POST-only.");

    // A visible window is raised without taking focus; the Vocal Suite hint above is still offered
    // first.
    if (vocalToolsWindow != nullptr && vocalToolsWindow->isVisible())
    {
        vocalToolsWindow->toFront (false);
        return;
    }
    // A closed window whose delete is still queued goes now.
    closeVocalToolsWindow();

    auto content = createVocalToolsContent();
    auto window = std::make_unique<FloatingToolsWindow>();
    window->setLookAndFeel (&editorLookAndFeel);

    juce::Component::SafePointer<KestrelDuneAudioProcessorEditor> safeThis (this);
    juce::Component::SafePointer<juce::Component> safeWindow (window.get());
    // The close button only queues the close; the queued call checks that both editor and window
    // still exist and that this window is still the current one, so a late close from a replaced
    // window leaves the new one open.
    window->onClose = [safeThis, safeWindow]
    {
        juce::MessageManager::callAsync ([safeThis, safeWindow]
        {
            if (safeThis != nullptr && safeWindow != nullptr && safeWindow == safeThis->vocalToolsWindow.get())
                safeThis->closeVocalToolsWindow();
        });
    };

    content->setLookAndFeel (&editorLookAndFeel);
    applyDarkComboStyleRecursive (*content, editorLookAndFeel);
    // The window takes ownership of the content; false keeps the window from resizing itself to
    // the content.
    window->setContentOwned (content.release(), false);

    const auto editorBounds = getScreenBounds();
    // The display holding the editor's screen bounds; placeOnScreen receives it as given, null
    // included.
    const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (editorBounds);
    window->setBounds (FloatingToolsWindow::placeOnScreen (editorBounds, display));
    window->addToDesktop (window->getDesktopWindowStyleFlags());
    window->setAlwaysOnTop (true);
    window->setVisible (true);
    window->toFront (false);
    // Ownership moves to the editor only after the window is on the desktop and showing.
    vocalToolsWindow = std::move (window);
}

std::unique_ptr<juce::Component> KestrelDuneAudioProcessorEditor::createVocalToolsContent()
{
    auto content = std::make_unique<EffectsWindowContent> (processorRef.getParameters(), &processorRef.getTelemetry());

    // The key request is copied into the lambda, so the hook sets it directly on each Find Key
    // start.
    auto request = processorRef.getEngine().getTuning().findKeyRequest;
    content->onFindKeyStarted = [this, request]
    {
        request->store (true);
        showToolsHintOnce (findKeyHintShown, "Find Key is listening for up to 8 seconds. Play one clear monophonic vocal phrase; a stable result is written to KEY and SCALE.");
    };
    content->onAdvancedToggled = [this] (bool advanced)
    {
        if (advanced)
            showToolsHintOnce (advancedHintShown, "Advanced view opens the deeper tuning and FX controls. Start broad, then use these when the part needs a deliberate color.");
        else
            showRandomCatComment ({ "Essentials view keeps the main controls visible. Use it when you want speed more than surgery." });
    };
    auto& transport = processorRef.getTransport();
    // Each call reads the four transport atomics fresh and returns them as one BeatInfo.
    content->beatProvider = [&transport]
    {
        HeaderBar::BeatInfo info;
        info.bpm = transport.bpm.load();
        info.ppq = transport.ppqPosition.load();
        info.isPlaying = transport.isPlaying.load();
        info.timeMs = transport.updateTimeMs.load();
        return info;
    };
    return content;
}

void KestrelDuneAudioProcessorEditor::closeVocalToolsWindow()
{
    if (vocalToolsWindow == nullptr)
        return;

    // Both window and content drop editorLookAndFeel before the window is destroyed, so neither is
    // left pointing at it.
    vocalToolsWindow->setLookAndFeel (nullptr);
    if (auto* content = vocalToolsWindow->getContentComponent())
        content->setLookAndFeel (nullptr);
    vocalToolsWindow.reset();
}
