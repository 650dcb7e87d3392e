/*
 * Gives the section card its behaviour apart from painting: a layout derived from its size, an
 * on-state read from an atomic parameter, focus records for the scope, and the power button's
 * mouse handling. The constructor registers the card as a mouse listener on itself and on every
 * nested child, so presses, drags and wheel moves over any control reach these handlers and are
 * reported through onInteraction with sectionId. A power toggle needs both the press and the
 * release inside getPowerHitArea(). Hovering that square changes the cursor and tooltip and
 * repaints only the title row. Focus records carry the card's title and a GuiClock time stamp.
 */
#include "gui/foundation/SectionBase.h"

#include "gui/foundation/GuiClock.h"

#include <algorithm>

SectionBase::SectionBase (juce::String sectionTitle)
    : title (std::move (sectionTitle)),
      textureSeed ((unsigned int) (reinterpret_cast<juce::pointer_sized_uint> (this) & 0xffffu))
{
    // Starts transparent, because the rounded body doesn't cover its corners. setBackdropPainter
    // makes the card opaque once a backdrop is installed.
    setOpaque (false);
    // True also delivers events from nested children, so touches on controls count as touches of
    // the card.
    addMouseListener (this, true);
}

SectionBase::~SectionBase()
{
    // Removes the listener registration made in the constructor.
    removeMouseListener (this);
}

void SectionBase::setBackdropPainter (std::function<void (juce::Graphics&)> painter)
{
    backdropPainter = std::move (painter);
    // Opaque only while a backdrop exists. The cached artwork is invalidated so the next paint
    // includes or drops the backdrop.
    setOpaque (backdropPainter != nullptr);
    artwork.invalidate();
    repaint();
}

void SectionBase::lookAndFeelChanged()
{
    artwork.invalidate();
    repaint();
}

SectionBase::Geometry SectionBase::geometry() const noexcept
{
    Geometry g;
    g.w = getWidth();
    g.h = getHeight();
    // For a 200 x 150 card, inner is {10, 10, 180, 130}, hh is 38 and titleRow is 18. Sizes under
    // 20 give an empty inner area, with hh and titleRow of 0.
    g.inner = { 10, 10, std::max (g.w - 20, 0), std::max (g.h - 20, 0) };
    g.hh = std::min (g.inner.getHeight(), 38);
    g.titleRow = std::min (g.hh, 18);
    return g;
}

juce::Rectangle<int> SectionBase::getPowerHitArea() const noexcept
{
    const auto g = geometry();
    // For the 200-wide card this is {175, 12, 14, 14}, centred on (182, 19), which is where
    // paintPowerLamp puts the lamp.
    return { g.inner.getWidth() - 5, g.titleRow / 2 + 3, 14, 14 };
}

bool SectionBase::isSectionOn() const noexcept
{
    // With no parameter the card counts as on but, by isPowerLit, its lamp stays unlit. A relaxed
    // load is enough because only the value itself is read.
    return powerParam == nullptr || powerParam->load (std::memory_order_relaxed) >= 0.5f;
}

bool SectionBase::isPowerLit() const noexcept
{
    return powerParam != nullptr && powerParam->load (std::memory_order_relaxed) >= 0.5f;
}

void SectionBase::updatePowerState()
{
    const bool on = isSectionOn();
    // Called on every paint, so the unchanged case returns without touching the children. powerOn
    // starts true, so a card that starts on leaves its children as they are.
    if (on == powerOn)
        return;

    powerOn = on;
    for (auto* child : getChildren())
    {
        // Labels stay enabled and only dim, while every other child is disabled while bypassed, at
        // full alpha.
        if (dynamic_cast<juce::Label*> (child) != nullptr)
        {
            child->setEnabled (true);
            child->setAlpha (on ? 1.0f : 0.84f);
        }
        else
        {
            child->setAlpha (1.0f);
            child->setEnabled (on);
        }
    }
}

void SectionBase::postFocusEvent (int kind, juce::String text, float bandLowHz, float bandHighHz, float norm)
{
    if (! onFocusEvent)
        return;

    ScopeFocusEvent event;
    event.section = title;
    event.text = std::move (text);
    event.kind = kind;
    // Negative edges become 0, and the position is clamped to 0..1.
    event.bandLowHz = std::max (bandLowHz, 0.0f);
    event.bandHighHz = std::max (bandHighHz, 0.0f);
    event.norm = juce::jlimit (0.0f, 1.0f, norm);
    event.timeSec = GuiClock::nowSeconds();
    onFocusEvent (event);
}

void SectionBase::postFocusEventPair (juce::String text, float centreHz, float widthHz, float norm)
{
    if (! onFocusEvent)
        return;

    ScopeFocusEvent event;
    event.section = title;
    event.text = std::move (text);
    event.centreHz = centreHz;
    event.widthHz = widthHz;
    event.kind = 9;
    event.norm = juce::jlimit (0.0f, 1.0f, norm);
    event.timeSec = GuiClock::nowSeconds();
    onFocusEvent (event);
}

void SectionBase::updatePowerTooltip (bool hovering)
{
    if (! hovering)
    {
        // An empty tooltip while the pointer is off the button, so getTooltip shows nothing for
        // the rest of the card.
        powerTooltip = {};
        return;
    }

    const bool lit = isPowerLit();
    // Reads like "<title>: OFF (click to enable)" while the lamp is unlit.
    powerTooltip = title + ": " + (lit ? "ON" : "OFF") + " (" + (lit ? "click to bypass" : "click to enable") + ")";
}

void SectionBase::repaintTitleRow()
{
    const auto g = geometry();
    // Only the strip from (10, 10), inner width wide and titleRow tall, is repainted for hover
    // changes.
    repaint (10, 10, g.inner.getWidth(), g.titleRow);
}

void SectionBase::notifyInteraction()
{
    if (onInteraction)
        onInteraction (sectionId);
}

void SectionBase::mouseMove (const juce::MouseEvent& e)
{
    // Events also arrive from children, so the position is converted to card coordinates before
    // the hit test.
    const bool inside = getPowerHitArea().contains (e.getEventRelativeTo (this).getPosition());
    // Work happens only when the pointer crosses the button's edge.
    if (inside == powerHover)
        return;

    powerHover = inside;
    updatePowerTooltip (inside);
    setMouseCursor (inside ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
    repaintTitleRow();
}

void SectionBase::mouseExit (const juce::MouseEvent&)
{
    // Nothing to undo unless the pointer was over the button.
    if (! powerHover)
        return;

    powerHover = false;
    powerArmed = false;
    powerTooltip = {};
    setMouseCursor (juce::MouseCursor::NormalCursor);
    repaintTitleRow();
}

void SectionBase::mouseDown (const juce::MouseEvent& e)
{
    notifyInteraction();
    // The button is armed only when the press starts inside its square.
    powerArmed = getPowerHitArea().contains (e.getEventRelativeTo (this).getPosition());
}

void SectionBase::mouseDrag (const juce::MouseEvent&)
{
    notifyInteraction();
}

void SectionBase::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&)
{
    notifyInteraction();
}

void SectionBase::mouseUp (const juce::MouseEvent& e)
{
    // Without a toggle callback the release does nothing.
    if (! onPowerToggle)
        return;

    if (powerArmed && getPowerHitArea().contains (e.getEventRelativeTo (this).getPosition()))
    {
        onPowerToggle();
        // The tooltip is rebuilt from the parameter after the toggle, while the pointer is still
        // over the button.
        updatePowerTooltip (true);
    }
    powerArmed = false;
}
