/*
 * Draws this window's own tooltips as a bubble with a pointer, painted over the child components.
 * updateWindowTooltip reads the pointer position itself rather than taking a mouse event. It finds
 * the deepest visible child under the pointer that has tooltip text, runs a hover delay, and then
 * asks layoutWindowTooltip for bounds and repaints. paintOverChildren draws the bubble from
 * tipBounds, tipPointer and tipText. Pending state (text, component, anchor, start time) is kept
 * apart from shown state, so a new source restarts the delay and hideWindowTooltip clears both.
 */
#include "gui/tools/EffectsWindowContent.h"

#include <algorithm>
#include <cmath>

// The window's own tooltips: the editor's tooltip window does not reach this
// separate desktop window, so the content shows a bubble with a pointer
// after the pointer rests 450 ms on a control that has a tooltip.
namespace
{
constexpr juce::uint32 hoverDelayMs = 450;
constexpr int maxTextWidth = 260;

// Used for both measuring and painting, so the measured size matches what is drawn; the text wraps
// by word at 260 px.
juce::TextLayout layoutTipText (const juce::String& text, juce::Colour colour)
{
    juce::AttributedString attributed;
    attributed.setText (text);
    attributed.setFont (juce::Font (12.0f, juce::Font::bold));
    attributed.setColour (colour);
    attributed.setJustification (juce::Justification::centredLeft);
    attributed.setWordWrap (juce::AttributedString::byWord);
    juce::TextLayout layout;
    layout.createLayout (attributed, (float) maxTextWidth);
    return layout;
}

// Returns nothing for touch input, which hides the tip. Otherwise returns the main mouse position,
// divided by the desktop's global scale factor when that factor isn't 1.
std::optional<juce::Point<float>> desktopPointer()
{
    const auto source = juce::Desktop::getInstance().getMainMouseSource();
    if (source.isTouch())
        return std::nullopt;
    const auto position = source.getScreenPosition();
    const auto scale = juce::Desktop::getInstance().getGlobalScaleFactor();
    return scale != 1.0f ? position / scale : position;
}
// The body with 7 px quadratic corners and the pointer taken into the edge
// that carries it, as one outline.
juce::Path makeBubblePath (juce::Rectangle<float> body, bool pointsDown, float baseX, juce::Point<float> tip)
{
    // The outline runs clockwise from the top-left corner. The pointer's 10 px base (baseX ± 5) is
    // spliced into the top edge when it points up and into the bottom edge when it points down.
    const float l = body.getX(), t = body.getY(), r = body.getRight(), b = body.getBottom(), c = 7.0f;
    juce::Path path;
    path.startNewSubPath (l + c, t);
    if (! pointsDown)
    {
        path.lineTo (baseX - 5.0f, t);
        path.lineTo (tip);
        path.lineTo (baseX + 5.0f, t);
    }
    path.lineTo (r - c, t);
    path.quadraticTo (r, t, r, t + c);
    path.lineTo (r, b - c);
    path.quadraticTo (r, b, r - c, b);
    if (pointsDown)
    {
        path.lineTo (baseX + 5.0f, b);
        path.lineTo (tip);
        path.lineTo (baseX - 5.0f, b);
    }
    path.lineTo (l + c, b);
    path.quadraticTo (l, b, l, b - c);
    path.lineTo (l, t + c);
    path.quadraticTo (l, t, l + c, t);
    path.closeSubPath();
    return path;
}
} // namespace

juce::Component* EffectsWindowContent::findTooltipSource (juce::Point<int> point, juce::String& text)
{
    // Descends from this component, taking at each level the last-added visible child whose bounds
    // and hitTest contain the point (the topmost one), until no child matches. Labels that ignore
    // mouse clicks fail hitTest and are looked past.
    juce::Component* deepest = this;
    for (bool descended = true; descended;)
    {
        descended = false;
        for (int i = deepest->getNumChildComponents(); --i >= 0;)
        {
            auto* child = deepest->getChildComponent (i);
            // The point stays in this component's coordinates and is converted into each child's
            // space.
            const auto inChild = child->getLocalPoint (this, point);
            if (child->isVisible() && child->getLocalBounds().contains (inChild) && child->hitTest (inChild.x, inChild.y))
            {
                deepest = child;
                descended = true;
                break;
            }
        }
    }
    // Walks back up to the first TooltipClient with non-empty text and never returns this
    // component itself.
    for (auto* c = deepest; c != nullptr && c != this; c = c->getParentComponent())
        if (auto* client = dynamic_cast<juce::TooltipClient*> (c))
        {
            text = client->getTooltip();
            if (text.isNotEmpty())
                return c;
        }
    return nullptr;
}

void EffectsWindowContent::updateWindowTooltip()
{
    // When pointerScreenPosition is set, it replaces the desktop query.
    const auto screen = pointerScreenPosition ? pointerScreenPosition() : desktopPointer();
    if (! screen.has_value())
    {
        hideWindowTooltip();
        return;
    }
    const auto pointer = getLocalPoint (nullptr, screen->roundToInt());
    if (! getLocalBounds().contains (pointer))
    {
        hideWindowTooltip();
        return;
    }
    juce::String text;
    auto* source = findTooltipSource (pointer, text);
    if (source == nullptr)
    {
        hideWindowTooltip();
        return;
    }

    const auto now = millisecondCounter();
    if (text == tipPendingText && source == tipPendingComponent.getComponent())
    {
        // Same source and text: within 13 px of the anchor, the tip waits until 450 ms have passed
        // since the hover began. The unsigned subtraction stays correct when the counter wraps.
        // Example: a hover at 1000 ms and now 1300 ms gives 300, so nothing shows yet.
        if (pointer.getDistanceFrom (tipAnchor) < 13)
        {
            if (! tipVisible && (juce::uint32) (now - tipHoverStartMs) < hoverDelayMs)
                return;
            // Once shown, the bubble is laid out again on each call and follows small pointer
            // moves. The repaint covers the old and new bounds plus the shadow.
            const auto oldBounds = tipBounds;
            tipBounds = layoutWindowTooltip (text, pointer);
            tipText = text;
            tipPointer = pointer;
            tipVisible = true;
            repaint (oldBounds.getUnion (tipBounds).expanded (8));
            return;
        }
        // A move of 13 px or more hides the tip and restarts the delay from the new spot.
        tipVisible = false;
        tipText.clear();
        tipAnchor = pointer;
        tipHoverStartMs = now;
        repaint (tipBounds.expanded (4));
        return;
    }

    // A different source or text becomes the pending tip and starts a fresh delay.
    tipPendingText = text;
    tipPendingComponent = source;
    tipVisible = false;
    tipText.clear();
    tipAnchor = pointer;
    tipHoverStartMs = now;
    repaint (tipBounds.expanded (4));
}

void EffectsWindowContent::hideWindowTooltip()
{
    // Returns early when nothing is pending or shown, so repeated calls cause no repaint.
    if (tipPendingText.isEmpty() && tipText.isEmpty() && ! tipVisible)
        return;
    tipPendingText.clear();
    tipText.clear();
    tipPendingComponent = nullptr;
    tipVisible = false;
    const auto old = tipBounds;
    tipBounds = {};
    repaint (old.expanded (8));
}

juce::Rectangle<int> EffectsWindowContent::layoutWindowTooltip (const juce::String& text, juce::Point<int> pointer) const
{
    const int W = getWidth(), H = getHeight();
    const auto layout = layoutTipText (text, juce::Colour (0xffeef4f7));
    // Bubble size is the text size plus 28 px across and 34 px down, which leaves room for the
    // padding and the 10 px pointer.
    const int width = (int) std::ceil (layout.getWidth()) + 28;
    const int height = (int) std::ceil (layout.getHeight()) + 34;

    // Sits 14 px right of and 16 px below the pointer, flips to the other side when it would come
    // within 10 px of an edge, then is clamped to an 8 px margin. Example: W 400, pointer.x 300
    // and width 200 give x 314; 514 > 390, so x becomes 86.
    int x = pointer.x + 14, y = pointer.y + 16;
    if (x + width > W - 10)
        x = pointer.x - width - 14;
    if (y + height > H - 10)
        y = pointer.y - height - 14;
    x = juce::jlimit (8, 8 + std::max (0, W - 16 - width), x);
    y = juce::jlimit (8, 8 + std::max (0, H - 16 - height), y);
    // Size is capped at the window minus both 8 px margins and is never negative.
    return { x, y, std::min (width, std::max (0, W - 16)), std::min (height, std::max (0, H - 16)) };
}

void EffectsWindowContent::paintOverChildren (juce::Graphics& g)
{
    paintWindowTooltip (g);
}

void EffectsWindowContent::paintWindowTooltip (juce::Graphics& g)
{
    if (! tipVisible || tipText.isEmpty())
        return;

    // Everything is inset 1.5 px so the 1.2 px stroke stays inside tipBounds. The pointer takes up
    // to 10 px of the height and the body takes the rest.
    const auto b = tipBounds.toFloat();
    const float left = b.getX() + 1.5f, width = std::max (0.0f, b.getWidth() - 3.0f);
    const float total = std::max (0.0f, b.getHeight() - 3.0f);
    const float pointerH = std::min (10.0f, total);
    const float bodyH = total - pointerH;
    // Points down when the pointer position lies below the bubble's middle, meaning the bubble was
    // flipped above it.
    const bool pointsDown = (float) tipPointer.y > b.getY() + b.getHeight() / 2.0f;
    const float bodyTop = pointsDown ? b.getY() + 1.5f : b.getY() + 1.5f + pointerH;
    const float tipY = pointsDown ? b.getBottom() - 1.5f : b.getY() + 1.5f;
    const juce::Rectangle<float> body (left, bodyTop, width, bodyH);

    // The tip is kept 12 px from the bubble's sides and the base a further 5 px inside the body,
    // so the pointer never cuts a rounded corner. The max calls keep each range valid on a narrow
    // bubble.
    const float tipX = juce::jlimit (b.getX() + 12.0f, std::max (b.getX() + 12.0f, b.getRight() - 12.0f), (float) tipPointer.x);
    const float baseX = juce::jlimit (body.getX() + 12.0f + 5.0f, std::max (body.getX() + 17.0f, body.getRight() - 12.0f - 5.0f), tipX);
    const auto bubble = makeBubblePath (body, pointsDown, baseX, { tipX, tipY });
    // Drawn as a shadow offset by (1, 2), then a vertical gradient fill, then the outline.
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 92));
    g.fillPath (bubble, juce::AffineTransform::translation (1.0f, 2.0f));
    g.setGradientFill ({ juce::Colour (0xff202832), 0.0f, body.getY(), juce::Colour (0xff111820), 0.0f, body.getBottom(), false });
    g.fillPath (bubble);
    g.setColour (juce::Colour (0xff00a896).withAlpha ((juce::uint8) 209));
    g.strokePath (bubble, juce::PathStrokeType (1.2f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    // Laid out again with the paint colour and drawn inside 12 px side padding and 9 px top and
    // bottom padding.
    const auto layout = layoutTipText (tipText, juce::Colour (0xf0eef4f7));
    layout.draw (g, body.withTrimmedLeft (12.0f).withTrimmedRight (12.0f).withTrimmedTop (9.0f).withTrimmedBottom (9.0f));
}
