/*
 * Places a section card's controls using only rectangle arithmetic. layoutChipRow splits one row:
 * left items run from the left edge, and right items run inward from the right edge. makeKnobCells
 * divides a body into equal cells, and placeKnobWithCaption stacks the caption, knob and text box
 * inside one cell. Components are shown, hidden and positioned directly, and nothing is kept
 * between calls, so each resized() pass recomputes everything from the rectangles it is given.
 */
#include "gui/foundation/SectionLayout.h"

#include "gui/foundation/DetentRotarySlider.h"
#include "gui/foundation/LookAndFeelKeys.h"
#include "gui/foundation/UiFonts.h"

#include <algorithm>
#include <numeric>

namespace
{
// Each non-null right item is counted at this width when the left items' reserve is computed, and
// each right item's width is clamped to this range.
constexpr int minRightWidth = 56;
constexpr int maxRightWidth = 120;

// Walks the left items in order and skips nulls. An item that would cross into the reserved room
// is hidden, but the walk goes on, so a later, narrower item can still show. Returns the row's x
// when nothing is placed.
int placeLeftItems (juce::Rectangle<int> row, const std::vector<ChipRowItem>& left, int reserved, int gap)
{
    auto cursor = row.getX();
    for (const auto& [component, preferred] : left)
    {
        if (component == nullptr)
            continue;
        // A negative preferred width is treated as zero.
        const auto width = std::max (preferred, 0);
        if (cursor + width > row.getRight() - reserved)
        {
            component->setVisible (false);
            continue;
        }
        component->setVisible (true);
        component->setBounds (cursor, row.getY(), width, row.getHeight());
        cursor += width + gap;
    }
    // The returned x already includes one gap after the last placed item, so the right items start
    // at least a gap away from it.
    return cursor;
}

// Narrows the widest item above the minimum by one pixel until the items fit
// or none can shrink; returns whether they fit.
bool narrowToFit (std::vector<int>& widths, int gap, int space)
{
    const auto sum = std::accumulate (widths.begin(), widths.end(), 0);
    auto needed = widths.empty() ? 0 : sum + gap * ((int) widths.size() - 1);
    // Example: widths {120, 80}, gap 4, space 150 start at needed 204. The first 40 passes trim
    // the 120 down to 80. Ties go to the earlier item, so the last 14 passes alternate, ending at
    // {73, 73} with needed 150.
    while (needed > space)
    {
        auto widest = widths.end();
        for (auto it = widths.begin(); it != widths.end(); ++it)
            if (*it > minRightWidth && (widest == widths.end() || *it > *widest))
                widest = it;
        if (widest == widths.end())
            return false;
        // Removes one pixel per pass, so the number of passes equals the overshoot.
        --*widest;
        --needed;
    }
    return true;
}
} // namespace

void layoutChipRow (juce::Rectangle<int> row, const std::vector<ChipRowItem>& left,
                    const std::vector<ChipRowItem>& right, int gap)
{
    // Example: two non-null right items with gap 4 reserve 2 * (4 + 56) = 120 px from the right
    // edge.
    int reserved = 0;
    for (const auto& item : right)
        if (item.first != nullptr)
            reserved += gap + minRightWidth;

    const auto cursor = placeLeftItems (row, left, reserved, gap);

    std::vector<juce::Component*> items;
    std::vector<int> widths;
    for (const auto& [component, preferred] : right)
    {
        if (component == nullptr)
            continue;
        items.push_back (component);
        // Example: a preferred width of 200 becomes 120, and 30 becomes 56.
        widths.push_back (juce::jlimit (minRightWidth, maxRightWidth, preferred));
    }
    if (items.empty())
        return;

    // Measured from the left cursor, which already holds the trailing gap. It is clamped to 0 when
    // the left items reach the right edge.
    const auto space = std::max (row.getRight() - cursor, 0);
    auto shown = items.size();
    // When even the minimum widths don't fit, only the first right item stays. Items 1 onward are
    // hidden, and the first is given min(space, 56), which is 0 when no space is left.
    if (! narrowToFit (widths, gap, space))
    {
        for (size_t i = 1; i < items.size(); ++i)
            items[i]->setVisible (false);
        shown = 1;
        widths.front() = std::min (space, minRightWidth);
    }

    // Items are placed leftwards in list order, so the first right item sits against the row's
    // right edge.
    auto edge = row.getRight();
    for (size_t i = 0; i < shown; ++i)
    {
        items[i]->setVisible (true);
        items[i]->setBounds (edge - widths[i], row.getY(), widths[i], row.getHeight());
        edge -= widths[i] + gap;
    }
}

// The cell width is the inner width less the gaps, divided by count with integer division, then
// capped. Leftover pixels are split evenly as an offset. Example: width 316, count 3, gap 10 gives
// inner 300 and cells 93 wide at offset 0. With a cap of 80 the offset becomes (300 - 240 - 20) /
// 2 = 20.
std::vector<juce::Rectangle<int>> makeKnobCells (juce::Rectangle<int> body, int count, int gap, int maxCellWidth)
{
    std::vector<juce::Rectangle<int>> cells;
    if (count <= 0)
        return cells;

    const auto innerW = std::max (body.getWidth() - 16, 0);
    // The 14 px taken from the height are the 4 px at the top plus 10 px below.
    const auto cellH = std::max (body.getHeight() - 14, 0);
    auto cellW = std::max (innerW - gap * (count - 1), 0) / count;
    if (maxCellWidth > 0)
        cellW = std::min (cellW, maxCellWidth);
    const auto offset = (innerW - count * cellW - (count - 1) * gap) / 2;

    for (int i = 0; i < count; ++i)
        cells.emplace_back (body.getX() + 8 + offset + i * (cellW + gap), body.getY() + 4, cellW, cellH);
    return cells;
}

void placeKnobWithCaption (juce::Rectangle<int> cell, juce::Label& caption, DetentRotarySlider& knob,
                           int knobSize, int textBoxWidth, const KnobCaptionLayout& layout)
{
    auto stackH = knobSize + layout.labelHeight + layout.labelGap;
    // With transientValueText set, the text box is left out of the centred stack, so the caption
    // and knob centre as a pair.
    if (! layout.transientValueText)
        stackH += layout.textGap + layout.textBoxHeight;
    // Centres the stack vertically but never starts it above the cell's top when the stack is
    // taller than the cell.
    const auto top = cell.getY() + std::max ((cell.getHeight() - stackH) / 2, 0);
    const auto cx = cell.getX() + cell.getWidth() / 2;

    // The caption is knobSize + 24 wide, at least 68 and at most the cell width. For example,
    // knobSize 50 gives 74.
    const auto lw = std::min (std::max (knobSize + 24, 68), cell.getWidth());
    caption.setBounds (cx - lw / 2, top, lw, layout.labelHeight);

    knob.setTextBoxStyle (juce::Slider::TextBoxBelow, false, textBoxWidth, layout.textBoxHeight);
    // Stored on the knob's properties so drawing code can read the flag from the component at
    // paint time.
    knob.getProperties().set (LookAndFeelKeys::transientValueText, layout.transientValueText);

    // With the default layout the width is knobSize + 18. The height always includes the text box
    // and its gap, so that room stays inside the knob's bounds even when the value text is hidden.
    const auto kw = knobSize + layout.sidePad + layout.extraPad;
    knob.setBounds (cx - kw / 2, top + layout.labelHeight + layout.labelGap, kw,
                    knobSize + layout.textBoxHeight + layout.textGap);

    // Hides each Label child of the knob with alpha 0 instead of removing it, so it keeps its
    // place and bounds.
    if (layout.transientValueText)
        for (auto* child : knob.getChildren())
            if (dynamic_cast<juce::Label*> (child) != nullptr)
                child->setAlpha (0.0f);
}

void styleCaptionLabel (juce::Label& label, const juce::String& text)
{
    label.setText (text, juce::dontSendNotification);
    label.setJustificationType (juce::Justification::centred);
    label.setFont (makeUiFont (12.6f, juce::Font::bold).withExtraKerningFactor (0.08f));
    label.setColour (juce::Label::textColourId, juce::Colour (0xff181a1c).withAlpha ((juce::uint8) 0xf2));
    label.setColour (juce::Label::backgroundColourId, juce::Colour (0x00000000));
    label.setColour (juce::Label::outlineColourId, juce::Colour (0x00000000));
    // Clicks pass through the caption to whatever lies beneath it.
    label.setInterceptsMouseClicks (false, false);
}

void styleKnobText (juce::Slider& knob)
{
    // 0xe0 is the alpha of about 88 % on the ink colour.
    knob.setColour (juce::Slider::textBoxTextColourId, juce::Colour (0xe0181a1cu));
    knob.setColour (juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
    knob.setColour (juce::Slider::textBoxBackgroundColourId, juce::Colours::transparentBlack);
    knob.setColour (juce::Slider::textBoxHighlightColourId, juce::Colours::transparentBlack);
}
