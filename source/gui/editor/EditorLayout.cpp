/*
 * Computes every editor rectangle from the area's size alone. The layout is a fixed-height header,
 * a scope beside a right-hand meter strip, and a two-column grid of eight equal cards below them.
 * All coordinates start at (0, 0), and most vertical positions are fixed pixel values, so only
 * widths and the height of the card grid follow the area.
 */
#include "gui/editor/EditorLayout.h"

EditorLayout buildEditorLayout (juce::Rectangle<int> area)
{
    static constexpr int margin = 14;      // outer margin of the content
    static constexpr int gap = 12;         // between card rows and columns
    static constexpr int rightColumn = 192; // meter strip column and its gap

    const auto w = area.getWidth();
    const auto h = area.getHeight();
    // Inner width and height are floored at zero, so an area smaller than the margins gives
    // zero-width rectangles rather than negative ones.
    const auto iw = juce::jmax (0, w - 2 * margin);
    const auto ih = juce::jmax (0, h - 2 * margin);

    EditorLayout layout;
    layout.content = { 0, 0, w, h };
    layout.header = { margin, margin, iw, 190 };
    layout.scope = { margin, 216, iw - rightColumn, 250 };
    layout.meterStrip = { iw - 156, 211, 160, juce::jmax (0, ih - 197) };

    // Height left for the cards below the scope; for 788 x 1140, ih = 1112 and sh = 648.
    const auto sh = juce::jmax (0, ih - 464);
    layout.sectionsArea = { margin, 478, iw - rightColumn, sh };

    // Card height is the section height minus three row gaps, split four ways, but never below 96,
    // so on short areas the cards run past sectionsArea. Example: (648 - 36) / 4 = 153, and the
    // last row then ends at 478 + 3 * 165 + 153 = 1126, exactly margin + ih.
    const auto rh = juce::jmax (96, (sh - 3 * gap) / 4);
    // Card width is half the scope width less one gap; for iw = 760 it is (760 - 192 - 12) / 2 =
    // 278, so the right column starts at 278 + 14 + 12 = 304.
    const auto kw = (iw - rightColumn - gap) / 2;
    auto card = [&] (int column, int row)
    {
        return juce::Rectangle<int> (column == 0 ? margin : kw + margin + gap, 478 + row * (rh + gap), kw, rh);
    };

    layout.input = card (0, 0);
    layout.clean = card (1, 0);
    layout.micPre = card (0, 1);
    layout.eq = card (1, 1);
    layout.deEsser = card (0, 2);
    layout.dynamics = card (1, 2);
    layout.tape = card (0, 3);
    layout.output = card (1, 3);

    layout.namedRects = { { "header", layout.header },   { "scope", layout.scope },       { "meterStrip", layout.meterStrip },
                          { "input", layout.input },     { "clean", layout.clean },       { "micPre", layout.micPre },
                          { "eq", layout.eq },           { "deEsser", layout.deEsser },   { "dynamics", layout.dynamics },
                          { "tape", layout.tape },       { "output", layout.output } };
    return layout;
}
