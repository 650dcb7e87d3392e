#include "gui/scope/ScopePanel.h"

#include "gui/scope/ScopeLayerText.h"

#include <cmath>

// When paint draws each section layer, and at which emphasis: the Clean
// layer at its own alpha under the trace, the others composited at their
// layer's emphasis.

namespace
{
// The widths the meters at the right edge take, gaps included: the Clean
// WORK meter with its ticks, the limiter bar with its label and value, the
// dynamics meter pair with its separator.
constexpr int cleanMeterLane = 22;
constexpr int limiterLane = 30;
constexpr int dynamicsMeterLane = 27;
constexpr int statusChipBottom = 8 + 17; // below the plot's top
constexpr int readoutRowPitch = 15;
constexpr int stackGap = 4;
} // namespace

bool ScopePanel::isCleanLayerShown() const noexcept
{
    return cleanFade > 0.01f && layerEmphasis[cleanLayer] > 0.01f;
}

bool ScopePanel::isDynamicsLayerShown() const noexcept
{
    return dynamicsOn && layerEmphasis[dynamicsLayer] > 0.01f && (dynamicsView.peak > 0.001f || dynamicsView.level > 0.001f);
}

bool ScopePanel::isLimiterShown() const noexcept
{
    const auto level = juce::jlimit (0.0f, 1.0f, limiterReductionSmoothed / 24.0f);
    return limiterView.on && layerEmphasis[outputLayer] > 0.01f && (level > 0.001f || limiterPeak > 0.001f);
}

int ScopePanel::dynamicsReadoutRowCount() const noexcept
{
    const auto peakOn = dynamicsView.peak > 0.001f, levelOn = dynamicsView.level > 0.001f;
    auto rows = 0;
    rows += peakOn && std::abs (peakReductionSmoothed) >= 0.05f ? 1 : 0;
    rows += levelOn && std::abs (levelReductionSmoothed) >= 0.05f ? 1 : 0;
    rows += peakOn && levelOn && thirdReductionSmoothed > 0.05f ? 1 : 0;
    return rows;
}

ScopePanel::RightSide ScopePanel::layOutRightSide() const
{
    const auto clean = isCleanLayerShown(), dynamics = isDynamicsLayerShown();
    const auto cleanChip = clean && telemetry.view >= 1 && telemetry.view <= 5;
    const auto y = plotArea.getY();

    RightSide side;
    side.limiter = plotArea.withTrimmedRight (clean ? cleanMeterLane : 0);
    side.dynamics = side.limiter.withTrimmedRight (isLimiterShown() ? limiterLane : 0);
    side.chipsRight = side.dynamics.getRight() - (dynamics ? dynamicsMeterLane : 0);

    auto stackBottom = y;
    if (cleanChip)
        stackBottom = y + statusChipBottom + stackGap;
    side.dynamicsRowsTop = juce::jmax (y + 4, stackBottom);
    if (dynamics && dynamicsReadoutRowCount() > 0)
        stackBottom = side.dynamicsRowsTop + dynamicsReadoutRowCount() * readoutRowPitch - 2 + stackGap;

    // The focus chips sit 6 to 8 px below the top of their area.
    side.focusChips = plotArea.withRight (side.chipsRight).withTop (juce::jmax (y, stackBottom - 6));
    return side;
}

// The gate's view reads only the gate's smoothed readings, which stand
// still while the gate stays open or shut, so it is kept as a picture while
// they do. The other tools' views scroll their histories or pulse with the
// clock on every step and are drawn straight into the screen.
void ScopePanel::drawCleanStatusLayer (juce::Graphics& g, double now)
{
    if (! isCleanLayerShown())
    {
        dimmedLayers[cleanLayer].valid = false;
        return;
    }
    const auto alpha = cleanFade * layerEmphasis[cleanLayer];
    const auto draw = [this, alpha, now] (juce::Graphics& lg) { drawCleanLayer (lg, alpha, now); };
    if (telemetry.view != scopelayertext::gateTool)
    {
        dimmedLayers[cleanLayer].valid = false;
        draw (g);
        return;
    }
    const LayerInputs inputs { alpha,
                               telemetry.gateThresholdDb,
                               gateGain,
                               gateReductionDb,
                               gateWorkPeak.value,
                               telemetry.postOnlyNotice ? 1.0f : 0.0f,
                               (float) rightSide.chipsRight };
    drawKeyedLayer (cleanLayer, inputs, draw);
    flushDimmedPictures (g); // the trace lies over it
}

// The tape, de-esser and mic pre layers name what their drawings read, so
// their pictures are kept while a section stands still.
void ScopePanel::drawTapeLayer (juce::Graphics& g)
{
    if (tapeFade <= 0.01f)
        return;
    const LayerInputs inputs { tapeFade, tapeKnobsSmoothed[0], tapeKnobsSmoothed[1], tapeKnobsSmoothed[2], tapeKnobsSmoothed[3],
                               (float) tapeState.modeIndex };
    drawLayerWithEmphasis (
        g, tapeLayer, layerEmphasis[tapeLayer],
        [this] (juce::Graphics& lg) {
            drawTapeChips (lg, plotArea);
            drawTapeView (lg, plotArea);
            drawTapePushInset (lg, plotArea);
        },
        {}, &inputs);
}

void ScopePanel::drawDeEsserAndMicPreLayers (juce::Graphics& g)
{
    if (deesserView.on)
    {
        // While it listens its label pulses with the clock.
        const LayerInputs inputs { deesserView.freqHz, deesserView.width, deesserReductionSmoothed, deesserActivitySmoothed,
                                   deesserPeak.value };
        drawLayerWithEmphasis (
            g, deesserLayer, layerEmphasis[deesserLayer], [this] (juce::Graphics& lg) { drawDeEsserView (lg, plotArea); }, {},
            deesserView.listening ? nullptr : &inputs);
    }
    if (micPreView.on && micPreView.drive > 0.02f)
    {
        const LayerInputs inputs { micPreView.drive, (float) micPreView.mode, harmonicsFade };
        drawLayerWithEmphasis (
            g, micPreLayer, layerEmphasis[micPreLayer], [this] (juce::Graphics& lg) { drawMicPreView (lg, plotArea); }, {}, &inputs);
    }
}

// An idle compressor draws nothing, so its compositing is skipped.
void ScopePanel::drawDynamicsLayer (juce::Graphics& g)
{
    if (dynamicsOn && layerEmphasis[dynamicsLayer] > 0.01f)
        drawLayerWithEmphasis (g, dynamicsLayer, layerEmphasis[dynamicsLayer], [this] (juce::Graphics& lg) { drawDynamicsView (lg, rightSide.dynamics); });
}
