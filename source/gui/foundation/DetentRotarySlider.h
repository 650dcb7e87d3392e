#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

// The section knob: a framework slider bound to one parameter by its owner's
// attachment, with three additions: a magnetic detent that holds the knob at
// the parameter's default while dragging (Shift drags freely), a right-click
// "Reset to default" menu, and a value pill that fades in over the knob
// while it is hovered or dragged (for knobs tagged kdTransientValueText).
// The pill's fade runs on a timer only while the knob is hovered, pressed or
// focused, or the fade has somewhere to go: an editor of idle knobs ticks
// none of them. Message thread only.
class DetentRotarySlider : public juce::Slider,
                           private juce::Timer
{
public:
    DetentRotarySlider (juce::Slider::SliderStyle style, juce::Slider::TextEntryBoxPosition textBoxPosition);
    ~DetentRotarySlider() override;

    // Tags the knob for the look-and-feel and, when the tree has the
    // parameter, stores its normalised default and makes double-click (or
    // Alt-click) return to it.
    void configure (juce::AudioProcessorValueTreeState& tree, const juce::String& parameterId,
                    int scale, bool isBipolar, bool isInverted);

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void focusGained (FocusChangeType) override;
    void focusLost (FocusChangeType) override;
    void enablementChanged() override;
    void childrenChanged() override;
    void resized() override;
    void paint (juce::Graphics&) override;

    // The reset menu's result: 1 sets the default, anything else nothing.
    void resetToDefault (int menuResult);

    // One step of the pill's fade towards its target (and the value box's
    // opacity), and its drawing. The fade's timer runs while the knob is
    // active or the fade unfinished, and stops otherwise.
    void updateValuePill();
    bool isPillTicking() const noexcept { return isTimerRunning(); }
    void paintValuePill (juce::Graphics&);

    // Where the fade is heading: 0 unless transient and active; 1 while
    // pressed, else 0.82.
    static float pillTarget (bool transient, bool active, bool pressed) noexcept;

    // The detent after a drag moved the knob, with the position and value
    // the drag left; returns the value the knob should take (the default
    // when held, else the value itself). Exposed so the detent rules can be
    // driven without a pointer.
    double applyDetent (double value, bool shiftHeld);

    bool detentLatched = false;
    float pillOpacity = 0.0f;

private:
    // Hands the pointer's entering and leaving the knob's children (its value
    // box) to the pill: the knob's own mouseEnter and mouseExit miss a pointer
    // that crosses straight between a child and the outside.
    struct ChildHoverWatcher : juce::MouseListener
    {
        explicit ChildHoverWatcher (DetentRotarySlider& knobToWatch) : knob (knobToWatch) {}
        void mouseEnter (const juce::MouseEvent& e) override;
        void mouseExit (const juce::MouseEvent& e) override;
        DetentRotarySlider& knob;
    };

    void timerCallback() override { updateValuePill(); }
    bool isPillActive() const;
    void showResetMenu();

    ChildHoverWatcher childHoverWatcher { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DetentRotarySlider)
};
