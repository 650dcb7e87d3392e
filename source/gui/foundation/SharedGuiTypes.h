#pragma once

#include <juce_core/juce_core.h>

// Names that the section cards, the editor shell and the scope panel all use.
// They live here, below all three, so no GUI folder includes another's.
//
// Settled names, where one thing has been called differently in places:
// - the focus record is ScopeFocusEvent below, seen by the scope panel as
//   ScopePanel::FocusEvent (the scope declares
//   `using FocusEvent = ScopeFocusEvent;`), with the fields centreHz, widthHz,
//   bandLowHz, bandHighHz, norm and timeSec;
// - AutoListener::Tick (gui/foundation/AutoListener.h) has the fields valid,
//   voiced, counted, done, levelDb, peakDb, crestDb, levelNorm and dtSec;
// - the moving static of a screen's boot animation is drawScreenStatic
//   (gui/foundation/RetroScreenPainter.h);
// - DetentRotarySlider::configure takes (tree, id, scale, isBipolar,
//   isInverted);
// - the attachment makers are makeSliderAttachment, makeComboBoxAttachment
//   and makeButtonAttachment, the listener maker makeParameterListener
//   (gui/foundation/ParameterAttachments.h); the cards' gesture writes are
//   writePlainParameterValue, writeBoolParameter and flipPowerParameter
//   (gui/foundation/ParameterWrites.h).

// The chain sections in the editor's order. Plain ints travel between the
// cards, the editor and the scope; these name them.
enum SectionID : int
{
    inputSection = 0,
    cleanSection = 1,
    micPreSection = 2,
    eqSection = 3,
    deEsserSection = 4,
    dynamicsSection = 5,
    tapeSection = 6,
    outputSection = 7
};

// What a section card posts when one of its controls is touched; the editor
// hands it to the scope panel, which shows it as the focused read-out.
struct ScopeFocusEvent
{
    juce::String section;       // the posting card's title
    juce::String text;          // read-out text, e.g. "GAIN +3.5 dB"
    float centreHz = 0.0f;      // band centre in Hz, 0 for none
    float widthHz = 0.0f;       // band width in Hz, 0 for none
    int kind = 9;               // how the scope shows it; 9 is plain text
    float bandLowHz = 0.0f;     // lower band edge in Hz, at least 0; 0 for none
    float bandHighHz = 0.0f;    // upper band edge in Hz, at least 0; 0 for none
    float norm = 0.0f;          // normalised position of the touched value, 0..1
    double timeSec = 0.0;       // high-resolution millisecond counter * 0.001
};
