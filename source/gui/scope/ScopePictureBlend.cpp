#include "gui/scope/ScopePictureBlend.h"

#include <algorithm>

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
 #include <emmintrin.h>
 #define KD_SCOPE_BLEND_SSE2 1
#else
 #define KD_SCOPE_BLEND_SSE2 0
#endif

namespace scopeblend
{
namespace
{
using juce::uint32;

// The two channels of a premultiplied pixel that lie in its even or odd
// bytes, each in 16 bits, as the framework's pixel blending keeps them.
constexpr uint32 scopeBlendLanes = 0x00ff00ffu;

inline uint32 scopeBlendClamp (uint32 x) noexcept
{
    return (x | (0x01000100u - ((x >> 8) & scopeBlendLanes))) & scopeBlendLanes;
}

// src laid over dest with its opacity scaled by extra / 256 (256: as it is).
inline uint32 scopeBlendPixel (uint32 dest, uint32 src, uint32 extra) noexcept
{
    auto rb = (((src & scopeBlendLanes) * extra) >> 8) & scopeBlendLanes;
    auto ag = ((((src >> 8) & scopeBlendLanes) * extra) >> 8) & scopeBlendLanes;
    const auto keep = 0x100u - (ag >> 16);
    rb += (((dest & scopeBlendLanes) * keep) >> 8) & scopeBlendLanes;
    ag += ((((dest >> 8) & scopeBlendLanes) * keep) >> 8) & scopeBlendLanes;
    return scopeBlendClamp (rb) | (scopeBlendClamp (ag) << 8);
}

#if KD_SCOPE_BLEND_SSE2
// Two pixels widened to 16 bits a channel, scaled by the factors in scale
// (each at most 256): the same (channel * factor) >> 8 as the scalar form.
inline __m128i scopeBlendScale (__m128i widePixels, __m128i scale) noexcept
{
    return _mm_srli_epi16 (_mm_mullo_epi16 (widePixels, scale), 8);
}

// The scalar blend on two widened pixels: the scaled source plus the
// destination scaled by what the source's alpha leaves of it.
inline __m128i scopeBlendWide (__m128i dest, __m128i src, __m128i extra) noexcept
{
    const auto scaled = scopeBlendScale (src, extra);
    const auto alpha = _mm_shufflehi_epi16 (_mm_shufflelo_epi16 (scaled, _MM_SHUFFLE (3, 3, 3, 3)), _MM_SHUFFLE (3, 3, 3, 3));
    const auto keep = _mm_sub_epi16 (_mm_set1_epi16 (0x100), alpha);
    return _mm_add_epi16 (scaled, scopeBlendScale (dest, keep));
}

// Four pixels at a time; the sums reach at most 510 and the packing
// saturates them to 255 as the scalar form clamps them. Four clear source
// pixels leave their destinations as they are and are passed over.
int scopeBlendQuads (uint32* dest, const uint32* src, int width, uint32 extra) noexcept
{
    const auto zero = _mm_setzero_si128();
    const auto factor = _mm_set1_epi16 ((short) extra);
    int x = 0;
    for (; x + 4 <= width; x += 4)
    {
        const auto s = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (src + x));
        if (_mm_movemask_epi8 (_mm_cmpeq_epi32 (s, zero)) == 0xffff)
            continue;
        const auto d = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (dest + x));
        const auto low = scopeBlendWide (_mm_unpacklo_epi8 (d, zero), _mm_unpacklo_epi8 (s, zero), factor);
        const auto high = scopeBlendWide (_mm_unpackhi_epi8 (d, zero), _mm_unpackhi_epi8 (s, zero), factor);
        _mm_storeu_si128 (reinterpret_cast<__m128i*> (dest + x), _mm_packus_epi16 (low, high));
    }
    return x;
}
#endif

// One row of a clip rectangle as the renderer blends it: a run's first
// pixel one level stronger than the rest, and the rest at full strength from
// level 254 up.
void scopeBlendRow (uint32* dest, const uint32* src, int width, uint32 level, bool startsRun) noexcept
{
    const auto extra = level < 0xfeu ? level : 0x100u;
    dest[0] = scopeBlendPixel (dest[0], src[0], startsRun ? level + 1 : extra);
    int x = 1;
#if KD_SCOPE_BLEND_SSE2
    x += scopeBlendQuads (dest + 1, src + 1, width - 1, extra);
#endif
    for (; x < width; ++x)
        dest[x] = scopeBlendPixel (dest[x], src[x], extra);
}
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
} // namespace scopeblend
