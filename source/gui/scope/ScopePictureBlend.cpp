#include "gui/scope/ScopePictureBlend.h"

#include "gui/foundation/PixelRuns.h"

#include <algorithm>

namespace scopeblend
{
namespace
{
using juce::uint32;

// src laid over dest with its opacity scaled by extra / 256 (256: as it
// is), as the framework blends one pixel.
inline uint32 scopeBlendPixel (uint32 dest, uint32 src, uint32 extra) noexcept
{
    auto& d = reinterpret_cast<juce::PixelARGB&> (dest);
    d.blend (reinterpret_cast<const juce::PixelARGB&> (src), extra);
    return d.getNativeARGB();
}

// A run of pixels at one extra opacity, several at a time.
inline void scopeBlendRun (uint32* dest, const uint32* src, int width, uint32 extra) noexcept
{
    pixelruns::blendPixels (reinterpret_cast<juce::PixelARGB*> (dest), reinterpret_cast<const juce::PixelARGB*> (src), width, extra);
}

// One row of a clip rectangle as the renderer blends it: a run's first
// pixel one level stronger than the rest, and the rest at full strength from
// level 254 up.
void scopeBlendRow (uint32* dest, const uint32* src, int width, uint32 level, bool startsRun) noexcept
{
    const auto extra = level < 0xfeu ? level : 0x100u;
    dest[0] = scopeBlendPixel (dest[0], src[0], startsRun ? level + 1 : extra);
    scopeBlendRun (dest + 1, src + 1, width - 1, extra);
}

// What the renderer's image fill does with each call of an edge table's
// iteration; the runs of a row go through the four-pixel blend.
class ScopeClipBlendFill
{
public:
    ScopeClipBlendFill (juce::Image::BitmapData& d, const juce::Image::BitmapData& s, juce::uint8 level) noexcept
        : dest (d), src (s), extraAlpha ((uint32) level + 1)
    {
    }

    void setEdgeTableYPos (int y) noexcept
    {
        destLine = reinterpret_cast<uint32*> (dest.getLinePointer (y));
        srcLine = reinterpret_cast<const uint32*> (src.getLinePointer (y));
    }

    void handleEdgeTablePixel (int x, int alphaLevel) const noexcept
    {
        destLine[x] = scopeBlendPixel (destLine[x], srcLine[x], ((uint32) alphaLevel * extraAlpha) >> 8);
    }

    void handleEdgeTablePixelFull (int x) const noexcept { destLine[x] = scopeBlendPixel (destLine[x], srcLine[x], extraAlpha); }

    void handleEdgeTableLine (int x, int width, int alphaLevel) const noexcept
    {
        blendRun (x, width, ((uint32) alphaLevel * extraAlpha) >> 8);
    }

    void handleEdgeTableLineFull (int x, int width) const noexcept { blendRun (x, width, extraAlpha); }

private:
    // At 254 and up the renderer lays the pixels over at full strength.
    void blendRun (int x, int width, uint32 alpha) const noexcept
    {
        scopeBlendRun (destLine + x, srcLine + x, width, alpha < 0xfeu ? alpha : 0x100u);
    }

    juce::Image::BitmapData& dest;
    const juce::Image::BitmapData& src;
    const uint32 extraAlpha;
    uint32* destLine = nullptr;
    const uint32* srcLine = nullptr;
};
} // namespace

juce::uint8 opacityLevel (float opacity) noexcept
{
    return juce::Colours::white.withAlpha (opacity).getAlpha();
}

void blendOver (juce::Image::BitmapData& dest, const juce::Image::BitmapData& src, const juce::RectangleList<int>& area,
                int scale, juce::uint8 level) noexcept
{
    jassert (dest.pixelFormat == juce::Image::ARGB && src.pixelFormat == juce::Image::ARGB);
    const juce::Rectangle<int> images { 0, 0, juce::jmin (dest.width, src.width), juce::jmin (dest.height, src.height) };
    if (level == 0)
        return;
    for (const auto& rect : area)
    {
        const auto r = (rect * scale).getIntersection (images);
        // A rectangle that continues one to its left on a row does not start
        // a run there; most have none beside them.
        const auto touchesLeft = std::any_of (area.begin(), area.end(), [&rect] (const juce::Rectangle<int>& q) {
            return q.getRight() == rect.getX() && q.getY() < rect.getBottom() && rect.getY() < q.getBottom();
        });
        for (int y = r.getY(); y < r.getBottom(); ++y)
        {
            const auto startsRun = ! touchesLeft || r.getX() != rect.getX() * scale || ! area.containsPoint ({ rect.getX() - 1, y / scale });
            auto* d = reinterpret_cast<juce::uint32*> (dest.getPixelPointer (r.getX(), y));
            const auto* s = reinterpret_cast<const juce::uint32*> (src.getPixelPointer (r.getX(), y));
            scopeBlendRow (d, s, r.getWidth(), level, startsRun);
        }
    }
}

void blendThroughClip (juce::Image::BitmapData& dest, const juce::Image::BitmapData& src, const juce::EdgeTable& clip,
                       juce::uint8 level) noexcept
{
    jassert (dest.pixelFormat == juce::Image::ARGB && src.pixelFormat == juce::Image::ARGB);
    jassert (juce::Rectangle<int> (dest.width, dest.height).contains (clip.getMaximumBounds())
             && juce::Rectangle<int> (src.width, src.height).contains (clip.getMaximumBounds()));
    if (level == 0)
        return;
    ScopeClipBlendFill fill (dest, src, level);
    clip.iterate (fill);
}
} // namespace scopeblend
