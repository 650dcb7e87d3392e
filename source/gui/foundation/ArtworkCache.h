#pragma once

#include <juce_graphics/juce_graphics.h>

#include <functional>

// A picture of a component's artwork that does not change from tick to tick,
// kept at the device pixel scale the component is painted at, so blitting it
// gives the same pixels as drawing the artwork itself. It is drawn again only
// when the area, the scale or the caller's key (the state the artwork shows)
// changes. At a scale that is not a whole number the artwork is drawn
// directly: a cached picture would land between device pixels there.
class ArtworkCache
{
public:
    using Renderer = std::function<void (juce::Graphics&)>;

    // Draws the artwork of area (in the caller's coordinates). An opaque
    // cache keeps an RGB picture: render must then cover every pixel of area.
    void draw (juce::Graphics& g, juce::Rectangle<int> area, juce::uint64 key, bool opaque, const Renderer& render);

    // The same, with the artwork moved by placement (a rotation, say) after
    // it is placed at area: the picture at the device scale is drawn
    // through the transform instead of the artwork itself.
    void draw (juce::Graphics& g, juce::Rectangle<int> area, juce::uint64 key, bool opaque, const Renderer& render,
               const juce::AffineTransform& placement);

    // Forgets the picture; the next draw renders it again.
    void invalidate() noexcept { image = {}; }

    bool holdsPicture() const noexcept { return image.isValid(); }

    // The whole-number device scale of a context, or 0 when it is not one.
    static int wholeDeviceScale (juce::Graphics& g) noexcept;

private:
    juce::Image image;
    juce::Rectangle<int> cachedArea;
    int cachedScale = 0;
    juce::uint64 cachedKey = 0;
    bool cachedOpaque = false;
};

// The finished pixels of an opaque component whose changing layers reach
// only part of it, kept at a whole-number device scale as two pictures:
// everything its fixed layers give (the backdrop first), and what lies
// under the changing layers. A paint copies the first outside the changing
// layers' reach and, inside it, copies the second and lets the caller draw
// the layers from the changing ones up as always: every pixel is what
// drawing every layer gives, but for the framework's rounding of a few
// shaded edges by where they lie in the image drawn into (a level at most).
class ReachArtwork
{
public:
    using Renderer = std::function<void (juce::Graphics&)>;

    // Draws both pictures again when the component's bounds (in its parent:
    // the backdrop moves with them) or the scale changed, or after forget():
    // under into the second, then over on a copy of it for the first.
    void refresh (juce::Rectangle<int> boundsInParent, int scale, const Renderer& under, const Renderer& over);
    // The paint described above; from the changing layers up is drawn by
    // drawReach, clipped to reach.
    void paint (juce::Graphics& g, const juce::RectangleList<int>& reach, const Renderer& drawReach) const;
    void forget() noexcept { everything = {}; }

private:
    juce::Image everything, underChanging;
    juce::Rectangle<int> bounds;
    int scale = 0;
};

// Offscreen pictures that a component keeps and blits itself, at the device
// scale it is painted at: scale device pixels per component pixel.
namespace devicescale
{
// The whole-number device scale of a context; 1 where it is not a whole
// number (the picture is then resampled, as a picture at 1x always was).
int imageScaleFor (juce::Graphics& g) noexcept;

// A picture of w x h component pixels.
juce::Image makeImage (juce::Image::PixelFormat format, int w, int h, int scale, bool clearImage);

// A context on the picture in component pixels.
void beginDrawing (juce::Graphics& imageContext, int scale);

// Blits the picture with its top-left corner at (x, y) in component pixels.
void drawImageAt (juce::Graphics& g, const juce::Image& image, int x, int y, int scale);
} // namespace devicescale
