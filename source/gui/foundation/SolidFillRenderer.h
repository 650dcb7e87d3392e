#pragma once

#include <juce_graphics/juce_graphics.h>

// The framework's software renderer with one change: a solid colour laid
// over an ARGB image (paths, strokes, rectangles, rectangle lists) blends
// its runs of equal coverage four pixels at a time instead of one. The shapes,
// their clipping and coverage come from the framework's own edge tables and
// the arithmetic per pixel is the framework's, so every pixel is the same as
// the plain renderer's; only the loop over a run is wider. Everything else
// (gradients, images, text, RGB targets, rectangle fills under a clip that is
// a rectangle list) is left to the framework.
//
// Use it where a large scene is drawn into an image of our own:
//   SolidFillRenderer renderer (image);
//   juce::Graphics g (renderer);
class SolidFillRenderer : public juce::LowLevelGraphicsSoftwareRenderer
{
public:
    using juce::LowLevelGraphicsSoftwareRenderer::LowLevelGraphicsSoftwareRenderer;

    void fillRect (const juce::Rectangle<int>& area, bool replaceExistingContents) override;
    void fillRect (const juce::Rectangle<float>& area) override;
    void fillRectList (const juce::RectangleList<float>& list) override;
    void fillPath (const juce::Path& path, const juce::AffineTransform& transform) override;

private:
    using Regions = juce::RenderingHelpers::ClipRegions<juce::RenderingHelpers::SoftwareRendererSavedState>;

    // The state's solid colour when this renderer blends it itself: a colour
    // fill, over an ARGB image, with a clip.
    bool blendsSolidColourItself() const;
    const juce::EdgeTable* clipEdgeTable() const;
    void fillClippedShape (Regions::Base::Ptr shape);
    void fillEdgeTable (const juce::EdgeTable& shape);
};

namespace solidfill
{
// dest[0 .. width) each blended with the premultiplied colour as the
// framework's PixelARGB::blend does it (channel + dest * (256 - alpha) / 256,
// clamped): the run loop of the renderer above, four pixels at a time.
void blendRun (juce::PixelARGB* dest, juce::PixelARGB colour, int width) noexcept;
} // namespace solidfill
