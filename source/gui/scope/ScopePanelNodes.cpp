/*
 * Maps between frequency or gain and plot pixels, places each filter and EQ node, and turns mouse
 * gestures over those nodes into callbacks. hitTestNode finds the node under a point from
 * nodePosition. mouseDown records the node and its starting values, mouseDrag sends new frequency
 * and gain through onNodeDragged, and mouseUp ends the drag. The panel does not write the EQ
 * parameters it sends out, except that mouseUp stores the final mud or box centre in eqState.
 * During a mud or box drag, dragCentreHz holds the live centre so nodePosition can draw it there.
 */
#include "gui/scope/ScopePanel.h"

#include "gui/foundation/GuiClock.h"
#include "gui/scope/ScopeResponse.h"

#include <cmath>

// Node geometry and the mouse gestures that edit the input filters and the
// EQ on the plot. Every gesture is reported through a callback; the editor
// writes the parameters, which come back through setEqCurveState.

namespace
{
// Hit radius around the filter and EQ nodes; mud and box use the larger cleanupHitRadius.
constexpr float nodeHitRadius = 12.0f;
constexpr float cleanupHitRadius = 22.0f;
// Vertical drag sensitivity, so a 50-px drag upward adds 6 dB.
constexpr float dbPerPixel = 0.12f;
// Q factor applied per wheel event, up or down.
constexpr float qStep = 1.08f;

// Eight consecutive band ids starting at band1 are parametric bands. Their index into
// eqState.bands is node - band1.
bool isBand (ScopePanel::DraggedNode node) { return node >= ScopePanel::band1 && node <= ScopePanel::band1 + 7; }
// Types 3 and 4 are the Low Cut and High Cut entries of the type menu. Cut nodes are drawn on the
// 0 dB line and ignore gain.
bool isCut (int type) { return type == 3 || type == 4; }
} // namespace

float ScopePanel::topFrequency() const { return (float) juce::jmin (sampleRate * 0.5, 20000.0); }

float ScopePanel::frequencyToX (float hz) const
{
    const auto fMax = topFrequency();
    const auto span = std::log10 (fMax) - std::log10 (20.0f);
    // If the sample rate is zero or below 40 Hz, span is not positive and every frequency maps to
    // the left edge.
    const auto t = span > 0.0f ? juce::jlimit (0.0f, 1.0f, (std::log10 (hz) - std::log10 (20.0f)) / span) : 0.0f;
    return (float) plotArea.getX() + (float) (plotArea.getWidth() - 1) * t;
}

float ScopePanel::xToFrequency (float x) const
{
    const auto t = juce::jlimit (0.0f, 1.0f, (x - (float) plotArea.getX()) / (float) juce::jmax (1, plotArea.getWidth() - 1));
    // Inverts frequencyToX. For example, at 20 kHz top and the plot's horizontal middle, t = 0.5
    // gives 20 × √1000 ≈ 632 Hz.
    return 20.0f * std::pow (topFrequency() / 20.0f, t);
}

float ScopePanel::gainToY (float db) const
{
    // Maps gain on the fixed ±18 dB EQ scale. For example, +6 dB in a 360-px plot is 240 px above
    // the bottom.
    return (float) plotArea.getBottom() - (juce::jlimit (-18.0f, 18.0f, db) + 18.0f) / 36.0f * (float) plotArea.getHeight();
}

juce::Point<float> ScopePanel::nodePosition (DraggedNode node) const
{
    if (plotArea.isEmpty())
        return {};

    const auto& s = eqState;
    auto typed = [this] (float hz, float db, int type) {
        return juce::Point<float> (frequencyToX (hz), gainToY (isCut (type) ? 0.0f : db));
    };
    const auto bottom = (float) plotArea.getBottom();
    const auto height = (float) plotArea.getHeight();

    switch (node)
    {
        case highPass:
            // An active high-pass node, above 21 Hz, sits on the filter's own response at its
            // cutoff. An inactive one sits on the 0 dB line. The low-pass case below mirrors this
            // with its 19.9 kHz limit.
            return { frequencyToX (s.hpfHz), gainToY (s.hpfHz > 21.0f ? scoperesponse::highPassDb (s.hpfHz, s.hpfHz) : 0.0f) };
        case lowPass:
            return { frequencyToX (s.lpfHz), gainToY (s.lpfHz < 19900.0f ? scoperesponse::lowPassDb (s.lpfHz, s.lpfHz) : 0.0f) };
        case body: return typed (s.bodyHz, s.bodyGainDb, s.bodyType);
        case clarity: return typed (s.clarityHz, s.clarityGainDb, s.clarityType);
        case air: return typed (s.airHz, s.airGainDb, s.airType);
        case mud:
            // During a drag of this node, dragCentreHz is used so it follows the pointer before
            // the parameter comes back. Its height is fixed at the row gainToY gives for -4 dB;
            // box uses the -9 dB row.
            return { frequencyToX (draggedNode == mud && dragCentreHz > 0.0f ? dragCentreHz : s.mudHz),
                     bottom - 0.3888889f * height };
        case box:
            return { frequencyToX (draggedNode == box && dragCentreHz > 0.0f ? dragCentreHz : s.boxHz), bottom - 0.25f * height };
        case none: break;
        default:
            if (isBand (node))
            {
                const auto& band = s.bands[(size_t) (node - band1)];
                return typed (band.freqHz, band.gainDb, band.type);
            }
            break;
    }
    return {};
}

ScopePanel::DraggedNode ScopePanel::hitTestNode (juce::Point<float> p) const
{
    if (plotArea.isEmpty())
        return none;

    auto near = [this, p] (DraggedNode node, float radius) { return nodePosition (node).getDistanceFrom (p) <= radius; };

    // The first match wins, so overlapping nodes resolve in this order: high-pass, low-pass,
    // enabled bands, body, clarity and air, then mud and box. The two filters can be hit even with
    // the EQ off.
    if (eqState.hpfHz > 21.0f && near (highPass, nodeHitRadius))
        return highPass;
    if (eqState.lpfHz < 19900.0f && near (lowPass, nodeHitRadius))
        return lowPass;

    if (eqState.on)
    {
        for (int i = 0; i < 8; ++i)
        {
            const auto node = (DraggedNode) (band1 + i);
            if (eqState.bands[(size_t) i].on && near (node, nodeHitRadius))
                return node;
        }
        for (auto node : { body, clarity, air })
            if (near (node, nodeHitRadius))
                return node;
    }

    if (eqState.cleanupMode)
        for (auto node : { mud, box })
            if (near (node, cleanupHitRadius))
                return node;

    return none;
}

bool ScopePanel::hasTypedNode (DraggedNode node) const { return node == body || node == clarity || node == air || isBand (node); }

int ScopePanel::nodeType (DraggedNode node) const
{
    switch (node)
    {
        case body: return eqState.bodyType;
        case clarity: return eqState.clarityType;
        case air: return eqState.airType;
        // Nodes without a type report 0, and the default of nodeQ reports a Q of 1.
        default: return isBand (node) ? eqState.bands[(size_t) (node - band1)].type : 0;
    }
}

float ScopePanel::nodeQ (DraggedNode node) const
{
    switch (node)
    {
        case body: return eqState.bodyQ;
        case clarity: return eqState.clarityQ;
        case air: return eqState.airQ;
        default: return isBand (node) ? eqState.bands[(size_t) (node - band1)].q : 1.0f;
    }
}

//==============================================================================
void ScopePanel::trackPointer (const juce::MouseEvent& e)
{
    const auto position = e.getEventRelativeTo (this).getPosition();
    // Hover coordinates update only inside the plot, so they keep the last in-plot position after
    // the pointer leaves.
    pointerOverPlot = plotArea.contains (position);
    if (pointerOverPlot)
    {
        hoverX = position.x;
        hoverY = position.y;
    }
}

void ScopePanel::mouseEnter (const juce::MouseEvent& e) { trackPointer (e); }

void ScopePanel::mouseExit (const juce::MouseEvent&) { pointerOverPlot = false; }

void ScopePanel::mouseMove (const juce::MouseEvent& e)
{
    trackPointer (e);
    setMouseCursor (hitTestNode (e.position) != none ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
    // Repaints only the plot, and only while hovering without a drag; mouseDrag repaints by
    // itself.
    if (draggedNode == none && plotArea.contains (e.getPosition()))
        repaint (plotArea);
}

void ScopePanel::showTypeMenu (DraggedNode node, juce::Point<int> screenPosition)
{
    juce::PopupMenu menu;
    // Menu ids 1..5 map to types 0..4, so the id of the current type is its type plus one and that
    // item is ticked.
    const auto current = nodeType (node) + 1;
    int id = 1;
    for (auto* name : { "Bell", "Low Shelf", "High Shelf", "Low Cut", "High Cut" })
    {
        menu.addItem (id, name, true, id == current);
        ++id;
    }

    menu.setLookAndFeel (&getLookAndFeel());

    // The menu returns later, so the callback is copied now and the SafePointer drops the result
    // if the panel is gone. A result of 0, when the menu is dismissed, is also ignored.
    juce::Component::SafePointer<ScopePanel> safeThis (this);
    auto callback = onNodeTypeChanged;
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetScreenArea ({ screenPosition.x, screenPosition.y, 1, 1 }),
                        [safeThis, callback, node] (int result) {
                            if (safeThis != nullptr && result >= 1 && result <= 5 && callback)
                                callback (node, result - 1);
                        });
}

void ScopePanel::mouseDown (const juce::MouseEvent& e)
{
    const auto node = hitTestNode (e.position);

    // A right-click on a typed node only opens the menu. A right-click anywhere else continues as
    // a normal press and can start a drag.
    if (e.mods.isRightButtonDown() && node != none && onNodeTypeChanged && hasTypedNode (node))
    {
        showTypeMenu (node, e.getScreenPosition());
        return;
    }

    draggedNode = node;
    if (node == none)
        return;

    lastSectionId = 3;
    lastSectionTime = GuiClock::nowSeconds();
    // Starting values are captured so mouseDrag measures gain relative to the press. Frequency, by
    // contrast, follows the pointer's x directly.
    dragStart = e.position;
    dragCentreHz = 0.0f;
    dragStartDb = 0.0f;

    switch (node)
    {
        case highPass: dragStartHz = eqState.hpfHz; break;
        case lowPass: dragStartHz = eqState.lpfHz; break;
        case body: dragStartHz = eqState.bodyHz; dragStartDb = eqState.bodyGainDb; break;
        case clarity: dragStartHz = eqState.clarityHz; dragStartDb = eqState.clarityGainDb; break;
        case air: dragStartHz = eqState.airHz; dragStartDb = eqState.airGainDb; break;
        case mud: dragStartHz = dragCentreHz = eqState.mudHz; break;
        case box: dragStartHz = dragCentreHz = eqState.boxHz; break;
        case none: break;
        default:
        {
            const auto& band = eqState.bands[(size_t) (node - band1)];
            dragStartHz = band.freqHz;
            dragStartDb = band.gainDb;
            break;
        }
    }
    setMouseCursor (juce::MouseCursor::DraggingHandCursor);
}

void ScopePanel::mouseDrag (const juce::MouseEvent& e)
{
    trackPointer (e);
    if (draggedNode == none || ! onNodeDragged)
        return;

    const auto f = xToFrequency (e.position.x);
    // Dragging up raises the gain from dragStartDb. typedGain forces cut types to 0 and clamps the
    // rest to ±limit: 12 dB for body, clarity and air, 18 dB for bands.
    const auto g = dragStartDb + (dragStart.y - e.position.y) * dbPerPixel;
    const auto typedGain = [&] (float limit) { return isCut (nodeType (draggedNode)) ? 0.0f : juce::jlimit (-limit, limit, g); };

    float hz = f, db = 0.0f;
    switch (draggedNode)
    {
        case highPass: hz = juce::jlimit (20.0f, 2000.0f, f); break;
        case lowPass: hz = juce::jlimit (1000.0f, 20000.0f, f); break;
        case body: hz = juce::jlimit (50.0f, 250.0f, f); db = typedGain (12.0f); break;
        case clarity: hz = juce::jlimit (1000.0f, 6000.0f, f); db = typedGain (12.0f); break;
        case air: hz = juce::jlimit (6000.0f, 16000.0f, f); db = typedGain (12.0f); break;
        case mud:
        // Mud and box keep the unclamped pointer frequency and report 0 dB.
        case box: break;
        case none: break;
        default: hz = juce::jlimit (20.0f, 20000.0f, f); db = typedGain (18.0f); break;
    }

    lastSectionId = 3;
    lastSectionTime = GuiClock::nowSeconds();
    if (draggedNode == mud || draggedNode == box)
        dragCentreHz = hz;
    onNodeDragged (draggedNode, hz, db);
    repaint();
}

void ScopePanel::mouseUp (const juce::MouseEvent& e)
{
    trackPointer (e);
    // On release, a mud or box centre is written into eqState so the node stays where it was
    // dropped. Clearing dragCentreHz afterwards returns nodePosition to eqState values.
    if (dragCentreHz > 0.0f)
    {
        if (draggedNode == mud)
            eqState.mudHz = dragCentreHz;
        else if (draggedNode == box)
            eqState.boxHz = dragCentreHz;
    }
    draggedNode = none;
    dragCentreHz = 0.0f;
    setMouseCursor (juce::MouseCursor::NormalCursor);
}

void ScopePanel::mouseDoubleClick (const juce::MouseEvent& e)
{
    const auto node = hitTestNode (e.position);
    // A double-click on a band removes it. If there is no remove callback, it falls through to the
    // reset branch like any other node.
    if (isBand (node) && onBandRemoved)
    {
        onBandRemoved (node - band1);
        return;
    }
    if (node != none)
    {
        if (onNodeReset)
            onNodeReset (node);
        return;
    }

    // Adding a band needs the EQ on, cleanup mode off, a listener, and a click inside a non-empty
    // plot.
    if (! eqState.on || eqState.cleanupMode || ! onBandAdded || plotArea.isEmpty() || ! plotArea.contains (e.getPosition()))
        return;

    const auto height = (float) plotArea.getHeight();
    // Same ±18 dB scale as gainToY. For example, a click at the plot's bottom adds -18 dB and one
    // at mid-height adds 0 dB.
    const auto db = juce::jlimit (0.0f, 1.0f, ((float) plotArea.getBottom() - e.position.y) / height) * 36.0f - 18.0f;
    onBandAdded (xToFrequency (e.position.x), db);
    repaint();
}

void ScopePanel::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    const auto node = hitTestNode (e.position);
    // Wheel events away from typed nodes go to the base component, so they are not swallowed.
    if (! hasTypedNode (node))
    {
        juce::Component::mouseWheelMove (e, wheel);
        return;
    }
    if (! onNodeQChanged)
        return;

    const auto current = nodeQ (node);
    const auto q = wheel.deltaY > 0.0f ? current * qStep : current / qStep;
    // Bands allow Q from 0.1 to 10, and the fixed body, clarity and air nodes allow 0.3 to 3. For
    // example, Q 1 scrolled up becomes 1.08.
    onNodeQChanged (node, isBand (node) ? juce::jlimit (0.1f, 10.0f, q) : juce::jlimit (0.3f, 3.0f, q));
    repaint();
}

//==============================================================================
juce::String ScopePanel::getTooltip() { return getTooltipAt (getMouseXYRelative().toFloat()); }

juce::String ScopePanel::getTooltipAt (juce::Point<float> position) const
{
    const auto node = hitTestNode (position);
    // Node tooltips appear only with the EQ on. With it off, a filter node gets the plain analyzer
    // text or nothing, depending on whether the point is inside the plot.
    if (eqState.on && node != none)
    {
        switch (node)
        {
            case highPass: return "High-pass filter - drag left/right to change cutoff frequency";
            case lowPass: return "Low-pass filter - drag left/right to change cutoff frequency";
            case body: return "Body EQ - drag to adjust, scroll for Q, right-click to change band type";
            case clarity: return "Clarity EQ - drag to adjust, scroll for Q, right-click to change band type";
            case air: return "Air EQ - drag to adjust, scroll for Q, right-click to change band type";
            case mud: return "MUD cleanup center - drag horizontally to place it freely; use the MUD knob for reduction depth";
            case box: return "BOX cleanup center - drag horizontally to place it freely; use the BOX knob for reduction depth";
            case none: break;
            default:
                return "Parametric EQ - drag to adjust, scroll for Q, right-click to change band type, double-click to remove";
        }
    }

    if (! plotArea.contains (position.toInt()))
        return {};
    if (eqState.on && eqState.cleanupMode)
        return "Cleanup scope - drag MUD and BOX horizontally to place their centers; TUNE moves both; Amount changes reduction only";
    if (eqState.on)
        return "Spectrum analyzer - double-click empty space to add an EQ band; drag nodes, scroll for Q, right-click type";
    return "Spectrum analyzer - shows the selected input or processed output frequency content";
}
