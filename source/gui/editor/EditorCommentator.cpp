// The editor's commentator: comments in the speech bubble, the welcome line,
// clip warnings and the tooltip window that makes way for them.

#include "gui/editor/KestrelDuneAudioProcessorEditor.h"

#include "gui/foundation/EnvironmentSettings.h"
#include "gui/foundation/GuiClock.h"
#include "processor/KestrelDuneAudioProcessor.h"

namespace
{
// A random comment needs 8000 ms since the last random comment, hint or welcome, while a clip
// comment needs 12000 ms since the previous clip comment.
constexpr double randomCommentSpacingMs = 8000.0;
constexpr int randomCommentMs = 7000;
constexpr double clipCommentSpacingMs = 12000.0;
// Either output channel peaking at 0.989 or more counts as clipping, because the test uses >=.
constexpr float clipLevel = 0.989f;
constexpr int welcomeMs = 8000;
constexpr int demoWelcomeMs = 600000;

const juce::StringArray clipLines {
    "Careful - you're clipping! Ease the input down a touch.",
    "Whoa, that's hot! Pull it back a hair?",
    "We're into the red - give it a little headroom.",
    "Clipping detected! Your future self will thank you for backing off.",
    "That's a spicy signal - mind the ceiling.",
};

// A random index 0..count-1 other than the previous one when there is a choice.
int pickOtherIndex (int count, int previous)
{
    auto& random = juce::Random::getSystemRandom();
    // The draw is retried while it equals previous, so count 3 with previous 1 yields 0 or 2, and
    // count 1 returns 0 at once; count must be positive for nextInt.
    auto index = random.nextInt (count);
    while (count > 1 && index == previous)
        index = random.nextInt (count);
    return index;
}
} // namespace

const char* const KestrelDuneAudioProcessorEditor::welcomeText =
    "Welcome to KestrelDune: a voice-first chain for cleanup, tone, dynamics, tape, tuning, and produced vocal space.";

void KestrelDuneAudioProcessorEditor::startWelcome()
{
    // Demo mode shows the welcome at once, even with comments switched off, and marks slot 0 as
    // shown.
    if (envText ("KD_DEMO_CAT_BUBBLE", "0") == "1")
    {
        hintShown[0] = true;
        showCatComment (welcomeText, demoWelcomeMs);
        return;
    }

    if (envText ("KD_SCREEN_BOOT", "1") == "0")
        return;

    // The welcome is deferred to the message loop; the SafePointer turns null if the editor is
    // deleted first, and then nothing runs.
    juce::Component::SafePointer<KestrelDuneAudioProcessorEditor> safeThis (this);
    juce::MessageManager::callAsync ([safeThis]
    {
        if (safeThis != nullptr)
            safeThis->showWelcomeIfStillDue();
    });
}

void KestrelDuneAudioProcessorEditor::showWelcomeIfStillDue()
{
    if (hintShown[0] || ! catCommentsEnabled || catBubble == nullptr)
        return;

    hintShown[0] = true;
    // Restarting the random-comment clock keeps random comments from replacing the welcome.
    lastRandomCommentMs = GuiClock::nowMs();
    showCatComment (welcomeText, welcomeMs);
}

juce::Point<int> KestrelDuneAudioProcessorEditor::catBubbleAnchor() const
{
    if (headerBar == nullptr)
        return { 60, 60 };

    const auto logo = getLocalArea (headerBar.get(), headerBar->logoBounds);
    // A logo at (10, 20) sized 100 x 56 gives x = 10 + 50 + 10 = 70 and y = 20 + max (4, 4) = 24.
    return { logo.getX() + logo.getWidth() / 2 + logo.getWidth() / 10, logo.getY() + juce::jmax (logo.getHeight() / 14, 4) };
}

void KestrelDuneAudioProcessorEditor::showCatComment (const juce::String& text, int durationMs)
{
    if (catBubble == nullptr)
        return;

    // Tooltips stay off until one second after the bubble ends, and jmax keeps any longer
    // suppression already set; a negative duration counts as 0.
    tooltipsSuppressedUntilMs = juce::jmax (tooltipsSuppressedUntilMs, GuiClock::nowMs() + juce::jmax (durationMs, 0) + 1000.0);

    if (tooltipWindow != nullptr)
    {
        tooltipWindow->hideTip();
        // The window is destroyed so no tip covers the bubble; updateTooltipWindow builds a new
        // one once the suppression has passed.
        tooltipWindow.reset();
    }

    catBubble->showMessage (text, catBubbleAnchor(), durationMs);
}

void KestrelDuneAudioProcessorEditor::showRandomCatComment (const juce::StringArray& lines)
{
    if (! catCommentsEnabled || catBubble == nullptr || lines.isEmpty())
        return;

    const auto now = GuiClock::nowMs();
    if (now - lastRandomCommentMs < randomCommentSpacingMs)
        return;

    lastRandomCommentMs = now;
    lastRandomIndex = pickOtherIndex (lines.size(), lastRandomIndex);
    showCatComment (lines[lastRandomIndex], randomCommentMs);
}

void KestrelDuneAudioProcessorEditor::checkClipComment()
{
    if (! catCommentsEnabled || catBubble == nullptr)
    {
        // Clearing the latch makes clipping that is still present when comments come back on count
        // as a new onset.
        clipLatched = false;
        return;
    }

    auto& meter = processorRef.getLevelMeter();
    const auto clipping = juce::jmax (meter.getOutputPeakLeft(), meter.getOutputPeakRight()) >= clipLevel;
    const auto now = GuiClock::nowMs();

    // Only the onset of clipping gets a comment, because the latch stays set while peaks remain at
    // or above clipLevel. Clip comments keep their own clock and leave lastRandomCommentMs alone.
    if (clipping && ! clipLatched && now - lastClipCommentMs >= clipCommentSpacingMs)
    {
        lastClipCommentMs = now;
        lastClipIndex = pickOtherIndex (clipLines.size(), lastClipIndex);
        showCatComment (clipLines[lastClipIndex], randomCommentMs);
    }

    clipLatched = clipping;
}

void KestrelDuneAudioProcessorEditor::updateTooltipWindow()
{
    if (! tooltipsEnabled)
        return;

    if (tooltipsSuppressedUntilMs > 0.0 && GuiClock::nowMs() < tooltipsSuppressedUntilMs)
        return;

    tooltipsSuppressedUntilMs = 0.0;
    if (tooltipWindow != nullptr)
        return;

    // The window is parented to the editor and shows tips after 500 ms; it is non-opaque, with
    // transparent background and outline colours.
    tooltipWindow = std::make_unique<juce::TooltipWindow> (this, 500);
    tooltipWindow->setOpaque (false);
    tooltipWindow->setColour (juce::TooltipWindow::backgroundColourId, juce::Colours::transparentBlack);
    tooltipWindow->setColour (juce::TooltipWindow::outlineColourId, juce::Colours::transparentBlack);
}
