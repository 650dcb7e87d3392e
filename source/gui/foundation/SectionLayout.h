#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <utility>
#include <vector>

class DetentRotarySlider;

// Layout helpers with which every section card places its chip row, its
// knob cells and each knob with its caption, called from resized().

// Sizes of a knob stacked under its caption. The defaults are the standard
// set; transientValueText shows the value only in the knob's pill.
struct KnobCaptionLayout
{
    int labelHeight = 18;
    int labelGap = 5;
    int textGap = 8;
    int textBoxHeight = 18;
    int sidePad = 12;
    int extraPad = 6;
    bool transientValueText = true;
};

using ChipRowItem = std::pair<juce::Component*, int>;

// Left items from the row's left edge (hidden when they would run into the
// room kept for the right items); right items, 56..120 px each, from the
// right edge leftwards, narrowed one pixel at a time (widest first) to fit,
// and, when even 56 px each does not fit, only the first right item shows.
void layoutChipRow (juce::Rectangle<int> row, const std::vector<ChipRowItem>& left,
                    const std::vector<ChipRowItem>& right, int gap);

// n equal cells, gap apart, centred in the body less 8 px at each side, 4 px
// at the top and 10 px at the bottom; maxCellWidth > 0 caps their width.
std::vector<juce::Rectangle<int>> makeKnobCells (juce::Rectangle<int> body, int count, int gap, int maxCellWidth);

// Centres the caption above the knob in the cell and gives the knob its
// text box; with transientValueText the box is hidden (the pill shows it).
void placeKnobWithCaption (juce::Rectangle<int> cell, juce::Label& caption, DetentRotarySlider& knob,
                           int knobSize, int textBoxWidth, const KnobCaptionLayout& layout = {});

// The caption style: centred bold text in ink, transparent, mouse-blind.
void styleCaptionLabel (juce::Label& label, const juce::String& text);

// The knob's value text box: ink at 88 % on a transparent box with no
// outline or highlight.
void styleKnobText (juce::Slider& knob);
