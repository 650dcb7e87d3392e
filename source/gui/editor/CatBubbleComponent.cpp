/*
 * Shows a speech bubble with a tail and fades it out at a fixed step. showMessage measures the
 * text with the same layout that paint uses, places the box inside the parent, stores the tail tip
 * in the bubble's own coordinates and starts a 33 ms timer. fadeStep eases alpha toward 1 until
 * the end time and toward 0 after it, and hides the bubble once it has faded. paint rebuilds the
 * outline only when the box or anchor moved, and the text layout only when the text or alpha
 * changed, caching both in painted.
 */
#include "gui/editor/CatBubbleComponent.h"

#include "gui/foundation/GuiClock.h"
#include "gui/foundation/UiFonts.h"

namespace
{
// Text wider than this wraps by word.
constexpr float wrapWidth = 230.0f;
constexpr float cornerRadius = 9.0f;

// Measuring and painting share this layout so both wrap identically; only paint passes a colour.
juce::TextLayout layoutText (const juce::String& message, juce::Colour colour = juce::Colours::black)
{
    juce::AttributedString attributed;
    attributed.setJustification (juce::Justification::centredLeft);
    attributed.setWordWrap (juce::AttributedString::byWord);
    attributed.append (message, makeUiFont (12.0f, juce::Font::bold), colour);

    juce::TextLayout layout;
    layout.createLayout (attributed, wrapWidth);
    return layout;
}

// The union of the line bounds is the space the wrapped text really takes, which can be narrower
// than wrapWidth.
juce::Rectangle<float> textBounds (const juce::TextLayout& layout)
{
    juce::Rectangle<float> bounds;
    for (int i = 0; i < layout.getNumLines(); ++i)
        bounds = bounds.getUnion (layout.getLine (i).getLineBounds());
    return bounds;
}
} // namespace

CatBubbleComponent::CatBubbleComponent() : FrameTimer (this)
{
    // Clicks pass through the bubble and its children to whatever lies below.
    setInterceptsMouseClicks (false, false);
    setAlwaysOnTop (true);
}

CatBubbleComponent::~CatBubbleComponent()
{
    stopTimer();
}

juce::Point<int> CatBubbleComponent::measureTextBox (const juce::String& message)
{
    const auto bounds = textBounds (layoutText (message));
    // The padding is 12 px on each side and 9 px top and bottom, matching the text area inset in
    // paint.
    return { (int) std::ceil (bounds.getWidth()) + 24, (int) std::ceil (bounds.getHeight()) + 18 };
}

void CatBubbleComponent::showMessage (const juce::String& message, juce::Point<int> anchorInParent, int durationMs)
{
    text = message;
    endTimeMs = GuiClock::nowMs() + durationMs;

    const auto box = measureTextBox (message);
    auto width = box.x + 22;
    auto height = box.y + tailHeight;
    // The bubble starts 18 px left of the anchor and its bottom ends 2 px below it, so the tail
    // can reach down to the anchor.
    auto x = anchorInParent.x - 18;
    auto y = anchorInParent.y - height + 2;

    if (auto* parent = getParentComponent())
    {
        const auto maxW = juce::jmax (parent->getWidth() - 8, 0);
        const auto maxH = juce::jmax (parent->getHeight() - 8, 0);
        // The bubble is kept 4 px inside the parent. If it is larger than the parent it is pinned
        // at 4,4 and shrunk to fit.
        x = juce::jlimit (4, juce::jmax (maxW - width, 0) + 4, x);
        y = juce::jlimit (4, juce::jmax (maxH - height, 0) + 4, y);
        width = juce::jmin (width, maxW);
        height = juce::jmin (height, maxH);
    }

    setBounds (x, y, width, height);
    // The anchor is stored relative to the bubble, which is how makeOutline and paint use it.
    anchor = anchorInParent - juce::Point<int> (x, y);
    // A new message shows at full opacity at once; there is no fade-in.
    alpha = 1.0f;
    setVisible (true);
    toFront (false);
    startTimer (33);
    repaint();
}

void CatBubbleComponent::fadeStep()
{
    const auto target = GuiClock::nowMs() < endTimeMs ? 1.0f : 0.0f;
    const auto shownAlpha = alpha;
    // Each tick moves alpha 30% of the remaining way. After the end time, alpha falls from 1 below
    // 0.02 in 11 ticks, about 0.36 s.
    alpha += (target - alpha) * 0.3f;

    // While the message is current, alpha only approaches 1 and the timer keeps running. Once it
    // has faded, the timer stops and the bubble hides.
    if (target == 0.0f && alpha < 0.02f)
    {
        stopTimer();
        setVisible (false);
        return;
    }
    // A bubble at rest looks the same from tick to tick; repainting it would
    // repaint the header and background beneath it too.
    if (alpha != shownAlpha)
        repaint();
}

juce::Path CatBubbleComponent::makeOutline (juce::Rectangle<float> r) const
{
    const auto c = cornerRadius;
    const auto bottom = r.getBottom();
    // The tail base follows the anchor but stays 13.5 px inside each side, clear of the corners.
    // The inner jmax keeps the range valid when the box is narrower than 27 px.
    const auto tx = juce::jlimit (r.getX() + 13.5f, juce::jmax (r.getX() + 13.5f, r.getRight() - 13.5f), (float) anchor.x);

    juce::Path p;
    p.startNewSubPath (r.getX() + c, r.getY());
    p.lineTo (r.getRight() - c, r.getY());
    p.quadraticTo (r.getRight(), r.getY(), r.getRight(), r.getY() + c);
    p.lineTo (r.getRight(), bottom - c);
    p.quadraticTo (r.getRight(), bottom, r.getRight() - c, bottom);
    // The bottom edge breaks for the tail: out to the anchor tip and back, with a 7 px base.
    p.lineTo (tx + 3.5f, bottom);
    p.lineTo (anchor.toFloat());
    p.lineTo (tx - 3.5f, bottom);
    p.lineTo (r.getX() + c, bottom);
    p.quadraticTo (r.getX(), bottom, r.getX(), bottom - c);
    p.lineTo (r.getX(), r.getY() + c);
    p.quadraticTo (r.getX(), r.getY(), r.getX() + c, r.getY());
    p.closeSubPath();
    return p;
}

void CatBubbleComponent::paint (juce::Graphics& g)
{
    // The box is the component minus the tail height at the bottom, inset 7.6 px on the left and 2
    // px at the top and right.
    const juce::Rectangle<float> r (7.6f, 2.0f, juce::jmax ((float) getWidth() - 9.6f, 0.0f),
                                    juce::jmax ((float) (getHeight() - tailHeight), 0.0f));
    // The outline and the laid-out text are kept while the box, the anchor,
    // the text and the opacity stay: a bubble at rest is repainted only
    // where the logo rocks beneath it.
    if (r != painted.box || anchor != painted.anchor || painted.outline.isEmpty())
    {
        painted.outline = makeOutline (r);
        painted.box = r;
        painted.anchor = anchor;
    }
    if (text != painted.text || alpha != painted.alpha)
    {
        // The text colour carries alpha, so the layout is rebuilt on every fade step that changes
        // alpha.
        painted.layout = layoutText (text, juce::Colour (0xff181a1c).withAlpha (0.92f * alpha));
        painted.text = text;
        painted.alpha = alpha;
    }
    const auto& outline = painted.outline;

    g.setColour (juce::Colour (0xff000000).withAlpha (0.16f * alpha));
    // The shadow is the same outline offset by 1,2 at 16% of alpha. It is drawn first so the fill
    // covers all of it except its offset edge.
    g.fillPath (outline, juce::AffineTransform::translation (1.0f, 2.0f));
    g.setColour (juce::Colour (0xfffefbf3).withAlpha (alpha));
    g.fillPath (outline);
    g.setColour (juce::Colour (0xfff08530).withAlpha (0.9f * alpha));
    g.strokePath (outline, juce::PathStrokeType (1.6f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    const juce::Rectangle<float> textArea (r.getX() + 12.0f, r.getY() + 9.0f, juce::jmax (r.getWidth() - 24.0f, 0.0f),
                                           juce::jmax (r.getHeight() - 18.0f, 0.0f));
    painted.layout.draw (g, textArea);
}
