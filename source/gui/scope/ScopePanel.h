#pragma once

#include "gui/scope/ScopeTelemetry.h"
#include "gui/scope/TapeDisplayState.h"
#include "gui/foundation/ArtworkCache.h"
#include "gui/foundation/FastFillRenderer.h"
#include "gui/foundation/FrameTimer.h"
#include "gui/foundation/SharedGuiTypes.h"
#include "gui/scope/EqCurveState.h"
#include "gui/scope/ScopeReadouts.h"
#include "gui/scope/ScopeSpectrumAnalyzer.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <optional>
#include <vector>

// The retro screen above the section cards: a spectrum analyzer of the
// processor's input or output, the EQ curve with draggable nodes, one layer
// per chain section, and a top bar with the IN, OUT and HOLD pills and the
// MASTER AUTO button. The editor owns it, hands it the processor's sample
// FIFOs, feeds it every tick and installs the callbacks through which it
// reports node gestures and the MASTER AUTO button. The panel never writes a
// parameter itself. Message thread only.
class ScopePanel : public juce::Component,
                   public juce::TooltipClient,
                   public FrameTimer
{
public:
    using FocusEvent = ScopeFocusEvent;

    // The editable nodes of the plot.
    enum DraggedNode : int32_t
    {
        none = 0,
        highPass = 1,
        lowPass = 2,
        body = 3,
        clarity = 4,
        air = 5,
        mud = 6,
        box = 7,
        band1 = 8, // bands 1..8 are band1 .. band1 + 7
    };

    class PillToggle;
    class MasterAutoButton;
    class PlotSurface;

    ScopePanel();
    ~ScopePanel() override;

    //==== callbacks to the editor (called only when set)
    std::function<void()> onMasterAuto;
    std::function<void()> onRevertAuto;
    std::function<void (DraggedNode node, float hz, float db)> onNodeDragged;
    std::function<void (DraggedNode node)> onNodeReset;
    std::function<void (float hz, float db)> onBandAdded;
    std::function<void (int bandIndex)> onBandRemoved;
    std::function<void (DraggedNode node, int type)> onNodeTypeChanged;
    std::function<void (DraggedNode node, float q)> onNodeQChanged;

    //==== operations the editor calls
    void setSampleRate (double sr);
    double getSampleRate() const noexcept { return sampleRate; }
    // The rate of the chain that fills the Mic Pre FIFOs (base rate, or twice
    // it in POST at 2X); 0 or less keeps the stored one.
    void setMicPreSampleRate (double sr);
    double getMicPreSampleRate() const noexcept { return micPreSampleRate > 0.0 ? micPreSampleRate : sampleRate; }
    void setFocus (const FocusEvent& e);
    void pushTelemetry (const ScopeTelemetry& t);
    void setAnalyzerSource (int source);
    int getAnalyzerSource() const noexcept { return analyzerSource; }
    void resetAnalyzer();
    void setMasterAutoProgress (bool active, float progress);
    void setEqCurveState (const EqCurveState& s);
    // The editor's LIVE/POST change: transform size, and a timer restart at
    // 16 ms for a live screen.
    void setLiveMode (bool live);
    void setFifos (const ScopeSpectrumAnalyzer::Fifos& fifos) { analyzer.setFifos (fifos); }

    MasterAutoButton& getMasterAutoButton() noexcept;
    PillToggle& getInPill() noexcept;
    PillToggle& getOutPill() noexcept;
    PillToggle& getHoldPill() noexcept;

    //==== fields the editor writes every tick
    struct DynamicsView
    {
        bool active = false;
        float peakReductionDb = 0.0f, levelReductionDb = 0.0f, totalReductionDb = 0.0f;
        float inputLevelDb = -100.0f;
        int style = 1;
        float peak = 0.0f, level = 0.0f, mix = 1.0f;
        float peakThresholdDb = -18.0f, peakRatio = 4.0f, peakKneeDb = 2.0f;
        float levelThresholdDb = -20.0f, levelRatio = 2.5f, levelKneeDb = 10.0f;
    };
    struct DeEsserView
    {
        bool on = false;
        float freqHz = 6500.0f, width = 0.45f, reductionDb = 0.0f, activity = 0.0f;
        bool listening = false;
    };
    struct MicPreView
    {
        bool on = false;
        int mode = 1;
        float drive = 0.0f, mix = 1.0f;
        int type = 0;
    };
    struct LimiterView
    {
        bool on = false;
        float reductionDb = 0.0f; // positive dB
    };

    TapeDisplayState tapeState;
    DynamicsView dynamicsView;
    bool dynamicsOn = false;
    float peakReductionDb = 0.0f, levelReductionDb = 0.0f, thirdReductionDb = 0.0f, inputLevelDb = -100.0f;
    DeEsserView deesserView;
    double deesserSmoothTime = 0.0;
    MicPreView micPreView;
    bool micPreOn = false;
    float micPreDrive = 0.0f;
    LimiterView limiterView;
    int lastSectionId = 0;
    double lastSectionTime = 0.0;

    //==== read-only views for the editor and tests
    const EqCurveState& getEqState() const noexcept { return eqState; }
    const ScopeTelemetry& getTelemetry() const noexcept { return telemetry; }
    bool isEqCurveDirty() const noexcept { return eqCurveDirty; }
    const juce::Path& getEqCurvePath() const noexcept { return eqCurvePath; }
    bool isHoldOn() const noexcept { return hold; }
    bool isMasterAutoActive() const noexcept { return masterAutoActive; }
    float getMasterAutoProgress() const noexcept { return masterAutoProgress; }
    const ScopeSpectrumAnalyzer& getAnalyzer() const noexcept { return analyzer; }
    // The harmonics the glow showed on the last paint.
    const juce::Path& getGlowHarmonics() const noexcept { return shownHarmonics.path; }
    juce::Rectangle<int> getPlotArea() const noexcept { return plotArea; }
    juce::Rectangle<int> getScreenArea() const noexcept { return screenArea; }
    juce::Rectangle<int> getTopBarArea() const noexcept { return topBarArea; }
    bool isBooting() const noexcept { return bootActive; }
    bool isSafeMode() const noexcept { return safeMode; }
    bool isLiveUi() const noexcept { return liveUi; }
    const std::array<float, 7>& getLayerEmphasis() const noexcept { return layerEmphasis; }
    size_t getNumClickMarkers() const noexcept { return clickMarkers.size(); }
    float getFocusAlpha() const noexcept { return focusAlpha; }
    const std::optional<FocusEvent>& getFocusEvent() const noexcept { return focus; }
    float getLimiterReductionSmoothed() const noexcept { return limiterReductionSmoothed; }
    float getLimiterPeak() const noexcept { return limiterPeak; }
    DraggedNode getDraggedNode() const noexcept { return draggedNode; }
    float getHoverFade() const noexcept { return hoverFade; }
    // The right side as the last paint of the screen laid it out.
    juce::Rectangle<int> getLimiterArea() const noexcept { return rightSide.limiter; }
    juce::Rectangle<int> getDynamicsArea() const noexcept { return rightSide.dynamics; }

    // The boot flash's strength t seconds after construction (0 from 0.55 s).
    static float bootFlashIntensity (double t);

    // The focus envelope's target visibility at an age in seconds.
    static float focusTargetAt (double age);

    // One tick of the timer's work, as the timer runs it (tests and the
    // benchmark call it directly).
    void runTimerStep() { timerCallback(); }

    // Whether the plot is painted into a frame image of its own and blitted
    // once (at a whole-number device scale; on by default). Off, it is
    // painted straight onto the context, as at other scales: tests compare
    // the two.
    void setScreenFrameEnabled (bool enabled) noexcept { screenFrameEnabled = enabled; }
    static constexpr float glassCorner = 14.0f; // the radius of the glass's rounded outline, which clips the screen

    // Node geometry and hit test of the plot.
    juce::Point<float> nodePosition (DraggedNode node) const;
    DraggedNode hitTestNode (juce::Point<float> p) const;
    float frequencyToX (float hz) const;
    float xToFrequency (float x) const;
    float gainToY (float db) const;

    //==== juce::Component
    void mouseMove (const juce::MouseEvent&) override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

    //==== juce::TooltipClient
    juce::String getTooltip() override;
    juce::String getTooltipAt (juce::Point<float> position) const;

private:
    struct ClickMarker
    {
        double time;
        float level;
        float jitter;
    };
    struct HoldPeak
    {
        float value = 0.0f;
        double holdUntil = 0.0;
        void feed (float x, double now, double hold, float decayPerSecond, double dt);
    };

    void timerCallback() override;
    void stepCleanLayer (double now);
    void stepDynamics (double now);
    void stepLimiter (double now);
    void stepTape (double now);
    void stepEqReadouts();
    void stepDeEsser (double now);
    void stepHover (double now);
    void stepEmphasis (double now);
    void writeTimerLogLine();
    ScopeSpectrumAnalyzer::Context analyzerContext (double now) const;
    void updateFocusEnvelope (double now);
    bool hasTypedNode (DraggedNode node) const;
    int nodeType (DraggedNode node) const;
    float nodeQ (DraggedNode node) const;
    void showTypeMenu (DraggedNode node, juce::Point<int> screenPosition);
    void trackPointer (const juce::MouseEvent&);

    // A picture at the device scale of the plot or of a part of it, with the
    // tiles of it that hold pixels (relative to it) and a number that changes
    // with each drawing of it.
    struct Picture
    {
        juce::Image image;
        juce::RectangleList<int> content;
        juce::uint64 version = 0;
    };
    // Draws picture again for area (draw works in the panel's coordinates),
    // clipped to region (relative to area): a picture of another size is
    // made anew, otherwise only its occupied tiles are cleared first.
    void redrawPicture (Picture&, juce::Rectangle<int> area, juce::Rectangle<int> region,
                        const std::function<void (juce::Graphics&)>& draw);

    // The keys the paint caches were drawn for.
    struct SurfaceKey
    {
        juce::Rectangle<int> plot;
        int source = -1;
        bool eqOn = false;
        double sampleRate = 0.0;
        int scale = 0;
        bool operator== (const SurfaceKey&) const noexcept;
    };
    struct FilterEqKey
    {
        std::array<unsigned char, sizeof (EqCurveState)> eqBytes {};
        juce::Rectangle<int> plot;
        double sampleRate = 0.0;
        float mudCutDb = 0.0f, boxCutDb = 0.0f;
        DraggedNode dragged = none;
        int scale = 0;
        bool operator== (const FilterEqKey&) const noexcept;
    };

    // painting
    void paintScreen (juce::Graphics&);
    // underlayOnBase: the glow's underlay lies on the frame's base already.
    void paintScreenContent (juce::Graphics&, bool glow, bool underlayOnBase, double now);
    void paintScreenThroughFrame (juce::Graphics&, const juce::Image& base, bool glow, double now);
    // The plot's frame painted into target (the frame image, or the window's
    // own pixels under the plot) through renderer, which draws on target.
    void paintFrame (juce::Image& target, FastFillRenderer& renderer, juce::Rectangle<int> dirty, bool glow, double now);
    void refreshFrameBase (const juce::Image& base);
    void refreshGlowFrameBase();
    void useFrameCaches (FastFillRenderer&);
    void drawOnFrame (juce::Image& target, FastFillRenderer& renderer, juce::Rectangle<int> dirty,
                      const std::function<void (juce::Graphics&)>& draw);
    void cutFrameCorners (juce::Image& target, FastFillRenderer& renderer, juce::Rectangle<int> rows);
    // Lays a picture of the plot (content relative to the plot) over the
    // screen at the opacity, clipped as the screen's content is: by our own
    // blend on the frame, through the framework on any other context.
    void blendPictureOnScreen (juce::Graphics&, const juce::Image& picture, const juce::RectangleList<int>& content, float opacity);
    const juce::EdgeTable& frameClipFor (const juce::RectangleList<int>& content);
    void refreshBackgroundImage();
    void refreshScreenSurface();
    void refreshGlowSurfaces();
    void drawCachedReflections (juce::Graphics&);
    bool inStepGroupOf (juce::int64 step, juce::int64 groupSteps) const noexcept;
    void followHarmonics();
    bool isHarmonicsGlowShown() const;
    void drawHarmonicsGlow (juce::Graphics&, juce::Rectangle<int> plot) const;
    // What lies on the glass under the content while the glow shows: the
    // glow, then the grid and the labels over it.
    void drawGlowUnderlay (juce::Graphics&);
    void drawFilterEqLayer (juce::Graphics&);
    void refreshFilterEqImage (const std::function<void (juce::Graphics&)>& drawViews);
    void drawScopeCard (juce::Graphics&, juce::Rectangle<float> bounds) const;
    void drawBarStrip (juce::Graphics&) const;
    void drawBezel (juce::Graphics&) const;
    void drawGlass (juce::Graphics&) const;
    void drawScreenGrid (juce::Graphics&, juce::Rectangle<int> plot) const;
    void renderAxisLabels (juce::Graphics&) const;
    void drawLabelLayer (juce::Graphics&);
    void drawSpectrumTrace (juce::Graphics&, juce::Rectangle<int> plot) const;
    // Everything a dimmed layer's drawing reads besides the plot and scale,
    // for a layer that can say so: while it stays, the picture stays.
    using LayerInputs = std::array<float, 8>;
    void drawLayerWithEmphasis (juce::Graphics&, int layer, float emphasis, const std::function<void (juce::Graphics&)>& draw,
                                juce::Rectangle<int> area = {}, const LayerInputs* inputs = nullptr);
    void refreshDimmedLayer (int layer, juce::Rectangle<int> used, const std::function<void (juce::Graphics&)>& draw,
                             const LayerInputs* inputs = nullptr);
    void drawKeyedLayer (int layer, const LayerInputs& inputs, const std::function<void (juce::Graphics&)>& draw);
    void queueDimmedPicture (const Picture&, float emphasis);
    void flushDimmedPictures (juce::Graphics&);
    void refreshDimmedComposite (size_t index);
    void drawBootFlash (juce::Graphics&);
    void drawSourceLabel (juce::Graphics&) const;
    void drawGlassReflections (juce::Graphics&) const;
    void drawMasterAutoOverlay (juce::Graphics&, juce::Rectangle<float> area) const;
    void drawCursorReadout (juce::Graphics&, juce::Rectangle<int> plot) const;
    void drawCursorCard (const ReadoutCard& card, juce::Graphics& g, juce::Colour accent) const;
    void drawLimiterView (juce::Graphics&, float level) const;
    void drawInputFilterView (juce::Graphics&, juce::Rectangle<int> plot) const;
    void rebuildEqCurvePath();
    void drawEqView (juce::Graphics&, juce::Rectangle<int> plot) const;
    void drawColourOverlay (juce::Graphics&, juce::Rectangle<int> plot) const;
    void drawAutoFoundMarker (juce::Graphics&, float hz, float strength, juce::Colour colour) const;
    void drawCleanupNode (juce::Graphics&, DraggedNode node, const juce::String& label, juce::Colour colour, float amount) const;
    void drawEqNodes (juce::Graphics&) const;
    void drawDraggedNodeReadout (juce::Graphics&) const;
    juce::Colour accentColour() const;

    // Where the things at the plot's right side go this paint, so that none
    // covers another: the meters of the Clean, limiter and dynamics layers
    // stand side by side from the right edge, in that order, and the chips
    // and read-out rows keep to the left of them, one under another: the
    // Clean status chip, the dynamics rows, then the focus read-out's chips.
    // A layer alone keeps its own place at the edge.
    struct RightSide
    {
        juce::Rectangle<int> limiter;  // the limiter bar stands at its right edge
        juce::Rectangle<int> dynamics; // the dynamics layer draws in it
        int chipsRight = 0;            // right edge of the chips and rows
        int dynamicsRowsTop = 0;       // top of the first dynamics read-out row
        juce::Rectangle<int> focusChips; // the focus read-out's right-hand chips keep inside it
    };
    RightSide layOutRightSide() const;
    // The plot less the meters at its right edge: where chips and labels go.
    juce::Rectangle<int> chipArea() const noexcept { return plotArea.withRight (rightSide.chipsRight); }
    bool isCleanLayerShown() const noexcept;
    bool isDynamicsLayerShown() const noexcept;
    bool isLimiterShown() const noexcept;
    int dynamicsReadoutRowCount() const noexcept;

    // section layers and the focus read-out (drawn by paint)
    void drawCleanStatusLayer (juce::Graphics&, double now);
    void drawTapeLayer (juce::Graphics&);
    void drawDeEsserAndMicPreLayers (juce::Graphics&);
    void drawDynamicsLayer (juce::Graphics&);
    void drawCleanLayer (juce::Graphics&, float alpha, double now) const;
    void drawCleanGate (juce::Graphics&, float alpha) const;
    void drawCleanReductionTool (juce::Graphics&, int tool, float alpha) const;
    void drawCleanDeclick (juce::Graphics&, float alpha, double now) const;
    void drawCleanWorkMeter (juce::Graphics&, int tool, float alpha) const;
    void drawFocusReadout (juce::Graphics&, double now);
    void drawTapeChips (juce::Graphics&, juce::Rectangle<int> plot) const;
    void drawTapeView (juce::Graphics&, juce::Rectangle<int> plot) const;
    void drawTapePushInset (juce::Graphics&, juce::Rectangle<int> plot) const;
    void drawDeEsserView (juce::Graphics&, juce::Rectangle<int> plot) const;
    void drawMicPreView (juce::Graphics&, juce::Rectangle<int> plot) const;
    void drawDynamicsView (juce::Graphics&, juce::Rectangle<int> plot);
    void refreshDynamicsPictures (juce::Rectangle<int> plot);
    void drawDynamicsStageLabels (juce::Graphics&, juce::Rectangle<int> plot) const;
    void drawDynamicsHistories (juce::Graphics&, juce::Rectangle<int> plot) const;
    void drawDynamicsReadouts (juce::Graphics&, juce::Rectangle<int> plot) const;
    void drawDynamicsMeters (juce::Graphics&, juce::Rectangle<int> plot) const;
    float topFrequency() const;

    RightSide rightSide; // laid out at the start of each paint of the screen

    // focus read-out
    std::optional<FocusEvent> focus;
    double focusShownAt = 0.0;
    float focusAlpha = 0.0f;
    double focusAlphaTime = 0.0;

    // Clean layer
    ScopeTelemetry telemetry;
    float cleanFade = 0.0f;
    float gateReductionDb = 0.0f, gateGain = 0.0f, denoiseReductionDb = 0.0f, deroomReductionDb = 0.0f,
          debreathReductionDb = 0.0f, clickActivity = 0.0f, cleanActivityDb = 0.0f;
    HoldPeak gateWorkPeak;
    double cleanPeakTime = 0.0, cleanSmoothTime = 0.0;
    int clickHitCount = 0;
    std::array<std::array<float, 256>, 5> cleanHistory {};
    int cleanHistoryIndex = 0;
    HoldPeak denoisePeak, deroomPeak, debreathPeak;

    // EQ layer
    EqCurveState eqState;
    juce::Path eqCurvePath;
    bool eqCurveDirty = true;
    float mudCutSmoothedDb = 0.0f, boxCutSmoothedDb = 0.0f, colourBoostSmoothedDb = 0.0f;
    std::array<float, 4> colourBandBoostSmoothedDb {};
    float colourPhase = 0.0f;

    // Tape layer
    float tapeFade = 0.0f;
    std::array<float, 4> tapeKnobsSmoothed {};
    float tapeMotionSmoothed = 0.0f, tapeReelPhase = 0.0f;
    double tapeSmoothTime = 0.0;

    // Dynamics layer (smoothed)
    float peakReductionSmoothed = 0.0f, levelReductionSmoothed = 0.0f, thirdReductionSmoothed = 0.0f,
          inputLevelSmoothed = 0.0f;
    HoldPeak dynamicsPeaks[3];
    double dynamicsSmoothTime = 0.0;
    std::array<std::array<float, 256>, 4> dynamicsHistory {};
    int dynamicsHistoryIndex = 0;

    // What the dynamics layer shows of its settings alone, as two pictures
    // of its area at the device scale: under the operating dots the grid,
    // the transfer backdrop and curves; over them the stage labels and the
    // threshold lines. They are drawn again when the settings, the area or
    // the scale change.
    struct DynamicsPicturesKey
    {
        juce::Rectangle<int> plot;
        int scale = 0;
        bool peakOn = false, levelOn = false;
        std::array<float, 6> stages {};
        bool operator== (const DynamicsPicturesKey&) const noexcept;
    };
    Picture dynamicsUnderDots, dynamicsOverDots;
    DynamicsPicturesKey dynamicsPicturesKey;
    // The paths the histories are built and stroked in, kept so that each
    // drawing reuses their storage.
    struct DynamicsHistoryPaths
    {
        juce::Path curve, area, stroke;
    };
    mutable DynamicsHistoryPaths dynamicsHistoryPaths;

    // The grid's rounded outline, stroked once for its plot and pixel scale
    // and filled on every frame the grid is drawn over the glow.
    struct GridOutline
    {
        juce::Path stroke;
        juce::Rectangle<int> plot;
        float pixelScale = 0.0f;
    };
    mutable GridOutline gridOutline;

    // The cursor read-out card's body, kept as a picture while the card it
    // shows stays the same.
    struct CursorCard
    {
        ArtworkCache art;
        ReadoutCard shown;
        juce::Colour accent;
    };
    mutable CursorCard cursorCard;

    // De-esser layer
    float deesserReductionSmoothed = 0.0f, deesserActivitySmoothed = 0.0f;
    HoldPeak deesserPeak;

    float harmonicsFade = 0.0f;

    // Limiter view
    float limiterReductionSmoothed = 0.0f;
    HoldPeak limiterPeakHold;
    float& limiterPeak = limiterPeakHold.value;
    double limiterSmoothTime = 0.0;

    // pointer hover: where the last mouse event put the pointer, so that no
    // step has to ask the window system
    bool pointerOverPlot = false;
    bool hovering = false;
    int hoverX = 0, hoverY = 0;
    float hoverFade = 0.0f;
    double hoverTime = 0.0;

    // paint caches, each at the device scale of the paint that made it
    int imageScale = 1; // device pixels per panel pixel of the current paint
    juce::Image backgroundImage;
    int backgroundSource = -1;
    int backgroundScale = 0;
    juce::Image screenSurface; // the plot's rectangle: background, grid and labels
    SurfaceKey screenSurfaceKey;
    juce::Image glassImage; // the plot's rectangle of the background alone, under the harmonics glow
    Picture reflectionsPicture; // the glass reflections over the glow, transparent elsewhere
    Picture sourceLabelPicture; // the source label over the glow, transparent elsewhere
    SurfaceKey glowSurfaceKey;
    // The harmonics the glow shows: the analyzer's, taken once per group of
    // a few steps of a running timer (on every paint while it stops), with
    // a count of the takings that changed them.
    struct ShownHarmonics
    {
        juce::Path path;
        float level = 0.0f;
        juce::int64 step = -1;
        juce::uint32 version = 0;
    };
    ShownHarmonics shownHarmonics;
    Picture filterEqPicture; // the input filter and EQ views at full strength
    FilterEqKey filterEqKey;
    // The frame the plot is painted into before its one blit: an ARGB copy
    // of the screen surface or the glass (frameBase, made again when that
    // is), and the glass clip met with an area of the plot for each picture
    // laid over it, kept while the area, the painted region and the plot stay.
    struct FrameClip
    {
        juce::RectangleList<int> content;
        juce::Rectangle<int> dirty, plot;
        int scale = 0;
        std::unique_ptr<juce::EdgeTable> table;
    };
    bool screenFrameEnabled = true;
    juce::Image screenFrame, screenFrameView, frameBase, frameBaseSource; // the view: the frame read as RGB, for its blit
    // While the glow shows: frameBase with the glow's underlay drawn on it,
    // and what it was drawn for (the surface and the harmonics; it is
    // dropped when frameBase is made again).
    juce::Image glowFrameBase;
    SurfaceKey glowFrameBaseKey;
    juce::uint32 glowFrameBaseVersion = 0;
    FastFillRenderer::ShapeCache frameShapes; // the boxes, tracks and outlines drawn at the same place every frame
    FastFillRenderer::GlyphCache frameGlyphs; // the glyphs of the chips, readouts and labels, in the frame and the pictures
    FastFillRenderer::PathTable framePaths;   // the storage the curves' tables are built in, in the frame and the pictures
    std::unique_ptr<FastFillRenderer> frameRenderer;
    juce::Graphics* frameContext = nullptr; // the frame's context while the content is painted into it
    juce::Image* frameTarget = nullptr;     // and the pixels it draws on
    juce::Image frameCornerContent;         // a corner's content while the glass's edge is cut there
    // The glass's outline met with one corner's area, at the scale and for
    // the plot it was made for: the same in every frame.
    struct CornerClip
    {
        juce::Rectangle<int> area, plot;
        int scale = 0;
        std::unique_ptr<juce::EdgeTable> table;
    };
    std::array<CornerClip, 8> frameCornerClips;
    size_t nextCornerClip = 0;
    const juce::EdgeTable& cornerClipFor (juce::Rectangle<int> area);
    juce::Rectangle<int> frameDirty;        // the part of the plot being painted
    std::array<FrameClip, 6> frameClips;
    size_t nextFrameClip = 0;
    juce::Image staticLayerImage;
    juce::Rectangle<int> staticLayerPlot;
    int staticLayerSource = -1;
    bool staticLayerEqOn = false;
    double staticLayerSampleRate = 0.0;
    int staticLayerScale = 0;

    // The screen's layers, in the order of their emphasis values.
    enum Layer
    {
        filterEqLayer,
        deesserLayer,
        dynamicsLayer,
        tapeLayer,
        micPreLayer,
        cleanLayer,
        outputLayer,
    };

    double emphasisTime = 0.0;
    std::array<float, 7> layerEmphasis { 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f };

    // A dimmed layer's picture at full strength, laid over the screen at its
    // emphasis. It is drawn again every few timer steps, not on every paint:
    // a layer at a third of its strength moves at a quarter of the rate. The
    // Clean gate's view keeps its picture here too, drawn at its own alpha
    // and again whenever one of its readings moved.
    struct DimmedLayer
    {
        Picture picture;                    // of the plot
        juce::Rectangle<int> drawnArea;     // the part of the plot it was drawn for
        juce::Rectangle<int> plot;
        int scale = 0;
        juce::int64 drawnAtStep = 0;
        bool valid = false;
        bool keyed = false;  // drawn with inputs
        LayerInputs inputs {};

        // Whether the picture was drawn for this part of this plot at this
        // scale, and whether from these inputs (none never match).
        bool drawnFor (juce::Rectangle<int> area, juce::Rectangle<int> plotNow, int scaleNow) const noexcept;
        bool drawnFrom (const LayerInputs* readings) const noexcept;
    };
    std::array<DimmedLayer, 7> dimmedLayers;
    void redrawLayerPicture (DimmedLayer&, juce::Rectangle<int> used, const std::function<void (juce::Graphics&)>& draw,
                             const LayerInputs* inputs);
    juce::uint64 pictureVersions = 0; // counts the drawings of the pictures

    // Pictures laid over the screen one after another, with nothing drawn
    // between them, are composited into one picture at their emphasis and
    // that is blitted once. The composite is made again only when one of
    // its pictures was drawn again or an emphasis moved.
    struct QueuedPicture
    {
        const Picture* picture = nullptr; // of the plot
        juce::uint64 version = 0;         // the drawing of it that was queued
        float emphasis = 1.0f;
        bool operator== (const QueuedPicture&) const noexcept;
    };
    struct DimmedComposite
    {
        juce::Image image;
        juce::RectangleList<int> content; // plot-relative
        std::vector<QueuedPicture> pictures;
        juce::Rectangle<int> plot;
        int scale = 0;
    };
    std::vector<QueuedPicture> queuedPictures;
    std::array<DimmedComposite, 3> dimmedComposites;
    size_t compositesUsed = 0; // in the current paint
    juce::int64 timerSteps = 0; // steps of the timer that moved the layers

    bool masterAutoActive = false;
    float masterAutoProgress = 0.0f;
    double masterAutoStartTime = 0.0;

    std::vector<ClickMarker> clickMarkers;

    double createdAtMs = 0.0, createdAt = 0.0;
    bool bootActive = true, liveUi = true, safeMode = false;

    std::unique_ptr<PillToggle> inPill, outPill, holdPill;
    std::unique_ptr<MasterAutoButton> masterAutoButton;
    std::unique_ptr<PlotSurface> plotSurface;

    bool hold = false;
    juce::Rectangle<int> topBarArea, screenArea, plotArea;

    DraggedNode draggedNode = none;
    juce::Point<float> dragStart;
    float dragStartHz = 0.0f, dragStartDb = 0.0f;
    float dragCentreHz = 0.0f;

    int analyzerSource = 1;
    double sampleRate = 48000.0;
    double micPreSampleRate = 0.0;
    ScopeSpectrumAnalyzer analyzer;

    double lastTimerTime = 0.0, timerDt = 1.0 / 60.0;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ScopePanel)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScopePanel)
};
