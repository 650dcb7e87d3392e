// The tooltip of CustomLookAndFeel: a cream speech bubble. Plain, its tail
// points up at the mouse; anchored, the bubble floats above the anchor point
// (the header's commentator) with a long tail down to it.

#include "gui/foundation/CustomLookAndFeel.h"

#include "gui/foundation/UiFonts.h"

#include <algorithm>
#include <cmath>

namespace
{
const juce::Colour bubbleFill { 0xfffefbf3 };

// top and bottom are the body's y edges, tailHalf is half the width of the tail's base, and tip is
// the tail's point, all in the tooltip's own coordinates.
struct BubbleShape
{
    float top, bottom, tailHalf;
    juce::Point<float> tip;
};

// Traces the body between x = 7.6 and right with 9-pixel rounded corners, going clockwise from the
// top-left. The tail is inserted into the top edge when plain and the bottom edge when anchored.
// The bottom edge runs right to left, which is why its base points are added in the opposite
// order.
juce::Path bubblePath (const BubbleShape& s, float right, bool anchored)
{
    // The base centre follows tip.x but stays clear of the corners; if the limits cross, the left
    // one wins. For a plain tip at x = 16 with tailHalf 7, tb = max(24.6, 16) = 24.6, so the tail
    // slants left to its tip.
    const auto tb = std::max (s.tailHalf + 17.6f, std::min (s.tip.x, right - 10.0f - s.tailHalf));
    juce::Path p;
    p.startNewSubPath (16.6f, s.top);
    if (! anchored)
    {
        p.lineTo (tb - s.tailHalf, s.top);
        p.lineTo (s.tip);
        p.lineTo (tb + s.tailHalf, s.top);
    }
    p.lineTo (right - 9.0f, s.top);
    p.quadraticTo (right, s.top, right, s.top + 9.0f);
    p.lineTo (right, s.bottom - 9.0f);
    p.quadraticTo (right, s.bottom, right - 9.0f, s.bottom);
    if (anchored)
    {
        p.lineTo (tb + s.tailHalf, s.bottom);
        p.lineTo (s.tip);
        p.lineTo (tb - s.tailHalf, s.bottom);
    }
    p.lineTo (16.6f, s.bottom);
    p.quadraticTo (7.6f, s.bottom, 7.6f, s.bottom - 9.0f);
    p.lineTo (7.6f, s.top + 9.0f);
    p.quadraticTo (7.6f, s.top, 16.6f, s.top);
    p.closeSubPath();
    return p;
}

// Limits v to lo..hi; when the limits cross, the lower one wins.
int limitLowerWins (int v, int lo, int hi) { return std::max (lo, std::min (v, hi)); }
} // namespace

// Both getTooltipBounds and drawTooltip lay out text here, so the measured size and the drawn text
// agree. Lines wrap at 230 pixels; the height limit is effectively unbounded.
juce::TextLayout CustomLookAndFeel::layoutTooltipText (const juce::String& text, juce::Colour colour) const
{
    juce::AttributedString s;
    s.setJustification (juce::Justification::centredLeft);
    s.setWordWrap (juce::AttributedString::byWord);
    s.append (text, makeUiFont (12.0f, juce::Font::bold), colour);

    juce::TextLayout layout;
    layout.createLayout (s, 230.0f, 10000000.0f);

    // Tighten the block to its lines and start the leftmost at x = 0.
    if (layout.getNumLines() > 0)
    {
        auto bounds = layout.getLine (0).getLineBoundsX();
        for (int i = 1; i < layout.getNumLines(); ++i)
            bounds = bounds.getUnionWith (layout.getLine (i).getLineBoundsX());
        for (int i = 0; i < layout.getNumLines(); ++i)
            layout.getLine (i).lineOrigin.x -= bounds.getStart();
        layout.recalculateSize();
    }
    return layout;
}

// Besides returning the bounds, this stores bubbleAnchored, bubbleTailSpace and bubbleTailTip,
// which drawTooltip reads later, so it must run first for the same tip. The extra 42 pixels of
// width cover the text's 19.6 left inset and the body edges. An anchor x of INT_MIN means no
// anchor.
juce::Rectangle<int> CustomLookAndFeel::getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                                          juce::Rectangle<int> parentArea)
{
    const auto anchor = tooltipAnchorProvider ? tooltipAnchorProvider() : noAnchor;
    const auto layout = layoutTooltipText (tipText, palette.text);
    const auto tw = (int) std::ceil (layout.getWidth());
    const auto th = (int) std::ceil (layout.getHeight());
    const auto width = tw + 42;

    if (tooltipAnchorProvider && anchor.x != INT_MIN)
    {
        // The height is 80 pixels of tail space plus 22 of body padding. In drawTooltip this gives
        // bottom = th + 20 and top = 2, leaving exactly th for the text.
        const auto height = th + 102;
        // The anchor sits 18 pixels in from the left edge, and the bubble is kept 2 pixels inside
        // the parent.
        const auto x = limitLowerWins (anchor.x - 18, parentArea.getX() + 2, parentArea.getRight() - 2 - width);
        // The bottom edge lands 2 pixels below the anchor, so unless clamped the tip is at height
        // - 2.
        const auto y = limitLowerWins (anchor.y - height + 2, parentArea.getY() + 2, parentArea.getBottom() - 2 - height);
        bubbleAnchored = true;
        bubbleTailSpace = 80;
        bubbleTailTip = { anchor.x - x, anchor.y - y };
        return { x, y, width, height };
    }

    bubbleAnchored = false;
    bubbleTailSpace = 12;
    bubbleTailTip = { 16, 0 };
    // The bubble is placed below and right of the mouse: 12 pixels of tail plus 22 of padding over
    // the text, which again leaves th for the text in drawTooltip; constrainedWithin moves it back
    // inside the parent.
    return juce::Rectangle<int> (screenPos.x + 4, screenPos.y + 8, width, th + 34).constrainedWithin (parentArea);
}

void CustomLookAndFeel::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
{
    // The body's right edge ends up at width - 2 (w2 + 7.6).
    const auto w2 = std::max (0.0f, (float) width - 9.6f);
    const auto right = w2 + 7.6f;
    const auto h2 = std::max (0.0f, (float) height - 4.0f);
    // Stored tail space is floored at 1.
    const auto space = (float) std::max (1, bubbleTailSpace);

    BubbleShape s {};
    if (bubbleAnchored)
    {
        s.top = 2.0f;
        s.bottom = std::max (0.0f, h2 - space) + 2.0f;
        s.tailHalf = 3.5f;
        // The tip is kept at least 4 pixels below the body and at most 2 pixels above the
        // component's bottom.
        s.tip = { (float) bubbleTailTip.x, std::max (s.bottom + 4.0f, std::min ((float) bubbleTailTip.y, (float) height - 2.0f)) };
    }
    else
    {
        s.top = space + 2.0f;
        s.bottom = s.top + std::max (0.0f, h2 + 2.0f - s.top);
        s.tailHalf = 7.0f;
        s.tip = { (float) bubbleTailTip.x, 2.0f };
    }

    const auto path = bubblePath (s, right, bubbleAnchored);
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x29));
    // The shadow is the same path filled black and shifted by (1, 2) under the fill and the warm
    // outline.
    g.fillPath (path, juce::AffineTransform::translation (1.0f, 2.0f));
    g.setColour (bubbleFill);
    g.fillPath (path);
    g.setColour (palette.accentWarm.withAlpha ((juce::uint8) 0xe6));
    g.strokePath (path, juce::PathStrokeType (1.6f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    const auto bodyHeight = s.bottom - s.top;
    layoutTooltipText (text, palette.text.withAlpha ((juce::uint8) 0xeb))
        .draw (g, { 19.6f, s.top + 9.0f, std::max (0.0f, w2 - 24.0f), std::max (0.0f, bodyHeight - 18.0f) });
}
