#include "gui/scope/ScopePanel.h"

// When paint draws each section layer, and at which emphasis: the Clean
// layer straight into the screen under the trace, the others composited at
// their layer's emphasis.

void ScopePanel::drawCleanStatusLayer (juce::Graphics& g, double now) const
{
    if (cleanFade > 0.01f && layerEmphasis[cleanLayer] > 0.01f)
        drawCleanLayer (g, cleanFade * layerEmphasis[cleanLayer], now);
}

void ScopePanel::drawTapeLayer (juce::Graphics& g)
{
    if (tapeFade <= 0.01f)
        return;
    drawLayerWithEmphasis (g, layerEmphasis[tapeLayer], [this] (juce::Graphics& lg) {
        drawTapeChips (lg, plotArea);
        drawTapeView (lg, plotArea);
        drawTapePushInset (lg, plotArea);
    });
}

void ScopePanel::drawDeEsserAndMicPreLayers (juce::Graphics& g)
{
    if (deesserView.on)
        drawLayerWithEmphasis (g, layerEmphasis[deesserLayer], [this] (juce::Graphics& lg) { drawDeEsserView (lg, plotArea); });
    if (micPreView.on && micPreView.drive > 0.02f)
        drawLayerWithEmphasis (g, layerEmphasis[micPreLayer], [this] (juce::Graphics& lg) { drawMicPreView (lg, plotArea); });
}

// An idle compressor draws nothing, so its compositing is skipped.
void ScopePanel::drawDynamicsLayer (juce::Graphics& g)
{
    if (dynamicsOn && layerEmphasis[dynamicsLayer] > 0.01f)
        drawLayerWithEmphasis (g, layerEmphasis[dynamicsLayer], [this] (juce::Graphics& lg) { drawDynamicsView (lg, plotArea); });
}
