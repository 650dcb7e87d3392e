#pragma once

#include "gui/foundation/FrameTimer.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The speech bubble through which the editor comments: a rounded cream box
// whose tail points at an anchor (the cat in the header logo). It shows one
// comment at a time, then fades out at 33 ms steps. It ignores the mouse and
// stays on top. Message thread only.
class CatBubbleComponent : public juce::Component,
                           private FrameTimer
{
public:
    CatBubbleComponent();
    ~CatBubbleComponent() override;

    // Lays the bubble out for the text with its tail at the anchor (in the
    // parent's coordinates) and shows it at full opacity for durationMs.
    void showMessage (const juce::String& message, juce::Point<int> anchorInParent, int durationMs);

    void paint (juce::Graphics& g) override;

    const juce::String& getText() const noexcept { return text; }
    juce::Point<int> getAnchor() const noexcept { return anchor; }
    double getEndTimeMs() const noexcept { return endTimeMs; }
    float getAlpha() const noexcept { return alpha; }

    // Ends the current comment at once; the bubble fades from its next step.
    void endNow() noexcept { endTimeMs = 0.0; }

    // One fade step, as the 33 ms timer runs it.
    void fadeStep();

    // Size of the text box (text plus its padding) for a comment.
    static juce::Point<int> measureTextBox (const juce::String& message);

    static constexpr int tailHeight = 84; // the lower part that holds the tail

private:
    void timerCallback() override { fadeStep(); }
    juce::Path makeOutline (juce::Rectangle<float> box) const;

    juce::String text;
    juce::Point<int> anchor;
    double endTimeMs = 0.0;
    float alpha = 0.0f;

    // What the last paint drew, made again only when what it depends on moved.
    struct PaintedBubble
    {
        juce::Path outline;
        juce::Rectangle<float> box;
        juce::Point<int> anchor;
        juce::TextLayout layout;
        juce::String text;
        float alpha = -1.0f;
    };
    PaintedBubble painted;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CatBubbleComponent)
};
