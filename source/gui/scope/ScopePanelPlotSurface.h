#pragma once

#include "gui/scope/ScopePanel.h"

// The plot's rectangle as an opaque child of the panel. A repaint of the
// plot (the timer's, every 16 ms) then paints this child alone: neither the
// editor behind the panel nor the panel's card is drawn again under it. It
// draws the panel's screen content in the panel's coordinates and lets the
// mouse through to the panel.
class ScopePanel::PlotSurface : public juce::Component
{
public:
    explicit PlotSurface (ScopePanel& owner) : panel (owner)
    {
        setOpaque (true);
        setInterceptsMouseClicks (false, false);
    }

    void paint (juce::Graphics& g) override
    {
        g.setOrigin (-getPosition());
        panel.paintScreen (g);
    }

private:
    ScopePanel& panel;

    JUCE_DECLARE_NON_COPYABLE (PlotSurface)
};
