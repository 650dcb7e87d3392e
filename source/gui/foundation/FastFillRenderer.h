#pragma once

#include <juce_graphics/juce_graphics.h>

// The framework's software renderer with one change: fills with a solid
// colour or a linear gradient over an ARGB image (paths, strokes, rectangles,
// rectangle lists) blend their runs several pixels at a time instead of one
// (four, or eight where the processor has AVX2: see PixelRuns), and
// so do ARGB and RGB images drawn onto an ARGB image at a whole-pixel offset.
// The shapes, their clipping and coverage come from the framework's own edge
// tables, the gradient's colours from its own lookup, and the arithmetic per
// pixel is the framework's, so every pixel is the same as the plain
// renderer's; only the loop over a run is wider. ARGB images scaled or
// rotated onto an ARGB image are resampled four channels at a time by the
// framework's arithmetic. Everything else (radial gradients, text, RGB
// targets, rotated rectangles) is left to the framework.
//
// Use it where a large scene is drawn into an image of our own:
//   FastFillRenderer renderer (image);
//   juce::Graphics g (renderer);
// Windows painted with the editor's look-and-feel paint through it too.
class FastFillRenderer : public juce::LowLevelGraphicsSoftwareRenderer
{
public:
    using juce::LowLevelGraphicsSoftwareRenderer::LowLevelGraphicsSoftwareRenderer;

    void fillRect (const juce::Rectangle<int>& area, bool replaceExistingContents) override;
    void fillRect (const juce::Rectangle<float>& area) override;
    void fillRectList (const juce::RectangleList<float>& list) override;
    void fillPath (const juce::Path& path, const juce::AffineTransform& transform) override;
    void drawImage (const juce::Image& image, const juce::AffineTransform& transform) override;

private:
    using Regions = juce::RenderingHelpers::ClipRegions<juce::RenderingHelpers::SoftwareRendererSavedState>;
    struct PlacedGradient;

    // Whether this renderer fills with the state's fill itself: a solid
    // colour or a linear gradient, over an ARGB image, with a clip.
    bool fillsItself() const;
    bool clipIsEdgeTable() const;
    void fillClippedShape (Regions::Base::Ptr shape);
    void fillEdgeTable (const juce::EdgeTable& shape);
    // False when the framework should fill the rectangle.
    template <typename Coordinate>
    bool fillPlacedRect (juce::Rectangle<Coordinate> area);
    void fillSolidUnderRectangles (juce::Rectangle<int> area);
    // False when the framework should draw the image.
    bool blitImage (const juce::Image& image, const juce::AffineTransform& transform);
    bool drawTransformedImage (const juce::Image& image, const juce::AffineTransform& transform);
};
