/*
 * Positions the card's children from its size. resized derives a few metrics, places the FX button
 * and its label in the header, and then hands a control row and the remaining knob area to
 * placeControlRow and layoutKnobRow. Both helpers follow the current view, and the knob row reads
 * visibleKnobPairs, so updateView must have collected the pairs before layout.
 */
#include "gui/tools/EffectsSection.h"

#include <algorithm>

// Geometry of the card: the header's FX button, the row of dropdowns and
// buttons of the view, and the knob row below it. w' and h' are the bounds
// less 10 px on every side, hd the header height, th its text height.
namespace
{
struct CardMetrics
{
    int w = 0, h = 0, hd = 0, th = 0;
};

// Example: a 600 × 200 card gives w 580, h 180, hd 38 and th 18; a side shorter than 20 px clamps
// to zero.
CardMetrics metricsFor (int width, int height)
{
    CardMetrics m;
    m.w = std::max (width - 20, 0);
    m.h = std::max (height - 20, 0);
    m.hd = std::min (m.h, 38);
    m.th = std::min (m.hd, 18);
    return m;
}
} // namespace

void EffectsSection::resized()
{
    const auto m = metricsFor (getWidth(), getHeight());

    // For w 580 the FX button sits at x 456, with the label 70 px to its left.
    const int fxX = m.w - std::min (m.w, 92) - 32;
    fxButton.setBounds (fxX, m.th / 2 + 1, 34, 18);
    fxMasterLabel.setBounds (fxX - 70, 10, 66, m.th);

    const int rowY = m.hd + 26;
    // With h 180 the row height is min(110, 46) = 46 at rowY 64; the 64 px left over loses an 18
    // px gap and leaves 46 px for the knobs.
    const int rowH = std::min (std::max (m.h - m.hd - 32, 0), 46);
    placeControlRow ({ 26, rowY, std::max (m.w - 32, 0), rowH });

    const int rest = std::max (m.h - m.hd - 32, 0) - rowH;
    const int gap = std::min (rest, 18);
    layoutKnobRow ({ 26, rowY + rowH + gap, std::max (m.w - 32, 0), rest - gap });
}

void EffectsSection::placeControlRow (juce::Rectangle<int> row)
{
    int columnX = row.getX();
    const int rowH = row.getHeight();
    auto placeComboColumn = [&] (Dropdown index, int width)
    {
        // In a 46 px row the caption takes 13 px, the gap 3 px and the box 24 px, so boxes start
        // 16 px down, the same offset that placeButton uses.
        const int lh = std::min (rowH, 13);
        const int g = std::min (rowH - lh, 3);
        dropdownCaptions[(size_t) index].setBounds (columnX, row.getY(), width, lh);
        dropdowns[(size_t) index].setBounds (columnX, row.getY() + lh + g, width, std::min (rowH - lh - g, 24));
        columnX += width + 10;
    };
    auto placeButton = [&] (juce::Button& button, int width, int height)
    {
        button.setBounds (columnX, row.getY() + 16, width, height);
        columnX += width + 10;
    };

    switch (juce::jlimit (0, 3, currentView))
    {
        case harmony:
            placeComboColumn (voice1, 84);
            placeComboColumn (voice2, 84);
            placeComboColumn (voice3, 84);
            placeButton (inKeyButton, 68, 22);
            break;
        case character:
            placeComboColumn (voiceType, 120);
            break;
        case delay:
            placeComboColumn (delayPreset, 132);
            placeComboColumn (delayMode, 110);
            placeButton (syncButton, 64, 22);
            if (isSyncOn())
                placeComboColumn (delayDivision, 86);
            break;
        default:
            placeComboColumn (reverbPreset, 140);
            placeComboColumn (reverbMode, 120);
            break;
    }
}

void EffectsSection::layoutKnobRow (juce::Rectangle<int> area)
{
    const int n = (int) visibleKnobPairs.size();
    // m keeps the division valid when no knobs are visible. Example: seven knobs in 548 px give
    // colW (548 − 84) / 7 = 66; a 46 px area makes min(1, 52) clamp to d 32, so kw 46, tw 54 and
    // cw 66.
    const int m = std::max (n, 1);
    const int colW = (area.getWidth() - 14 * m + 14) / m;
    const int d = juce::jlimit (32, 38, std::min (area.getHeight() - 45, colW - 14));
    const int kw = d + 14;
    const int tw = std::min (std::max (kw, 54), colW);
    const int cw = std::min (std::max (d + 24, 68), colW);
    const int top = area.getY() + std::max ((area.getHeight() - d - 45) / 2, 0);

    for (int i = 0; i < n; ++i)
    {
        const auto& pair = visibleKnobPairs[(size_t) i];
        const int cx = area.getX() + i * (colW + 14) + colW / 2;
        pair.caption->setBounds (cx - cw / 2, top, cw, 16);
        pair.knob->setTextBoxStyle (juce::Slider::TextBoxBelow, false, tw, 18);
        pair.knob->setBounds (cx - kw / 2, top + 22, kw, d + 23);
    }
}
