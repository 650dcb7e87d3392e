#include "gui/scope/ScopeImageTiles.h"

namespace scopetiles
{
juce::RectangleList<int> occupiedTiles (const juce::Image& image, int scale, juce::Rectangle<int> region)
{
    constexpr int tileSize = 16;
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
    const auto limit = (region * scale).getIntersection ({ 0, 0, data.width, data.height });
    juce::RectangleList<int> tiles;
    const int tile = tileSize * scale;
    for (int ty = (limit.getY() / tile) * tile; ty < limit.getBottom(); ty += tile)
    {
        const auto y0 = juce::jmax (ty, limit.getY()), y1 = juce::jmin (ty + tile, limit.getBottom());
        for (int tx = (limit.getX() / tile) * tile; tx < limit.getRight(); tx += tile)
        {
            const auto x0 = juce::jmax (tx, limit.getX()), x1 = juce::jmin (tx + tile, limit.getRight());
            auto used = false;
            for (int y = y0; y < y1 && ! used; ++y)
            {
                const auto* line = reinterpret_cast<const juce::PixelARGB*> (data.getLinePointer (y));
                for (int x = x0; x < x1 && ! used; ++x)
                    used = line[x].getAlpha() != 0;
            }
            if (used)
                tiles.add ({ x0 / scale, y0 / scale, (x1 - x0 + scale - 1) / scale, (y1 - y0 + scale - 1) / scale });
        }
    }
    tiles.consolidate();
    return tiles;
}
} // namespace scopetiles
