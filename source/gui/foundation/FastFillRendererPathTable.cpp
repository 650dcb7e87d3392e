#include "gui/foundation/FastFillRenderer.h"

#include <algorithm>
#include <cmath>

// The framework's edge table of a path, built in kept storage. Every number
// is made as the framework makes it (the same flattening, the same rounding
// of each line's ends and of each edge's place, the same steps down a row),
// so the rows hold the same edges; only where they are kept and how each
// row is sorted differ.

namespace
{
constexpr int subPixels = 256; // the table's steps per pixel, across and down

using Edge = FastFillRenderer::PathTable::Edge;

// Sorts by place by moving each edge back past the larger ones before it:
// quick when every edge starts near its place, or when there are few. Gives
// up (leaving the edges in some order) once the moves pass the budget.
bool sortNearlyInOrder (Edge* first, int count, int budget) noexcept
{
    for (int i = 1; i < count; ++i)
    {
        const auto edge = first[i];
        auto j = i;
        for (; j > 0 && first[j - 1].x > edge.x; --j)
            first[j] = first[j - 1];
        first[j] = edge;
        budget -= i - j;
        if (budget < 0)
            return false;
    }
    return true;
}
} // namespace

void FastFillRenderer::PathTable::build (juce::Rectangle<int> area, const juce::Path& path, const juce::AffineTransform& transform)
{
    bounds = area;
    const auto height = area.getHeight();
    lines.clear();
    // Each row's count of edges first, as a difference from the row above.
    rowStarts.assign ((size_t) height + 1, 0);
    rowSizes.resize ((size_t) height);

    juce::PathFlatteningIterator flattened (path, transform);
    while (flattened.next())
        addLine (flattened, subPixels * area.getY(), subPixels * height);

    placeEdges();

    const auto nonZeroWinding = path.isUsingNonZeroWinding();
    for (int row = 0; row < height; ++row)
        sortAndLevel (row, nonZeroWinding);
}

void FastFillRenderer::PathTable::releaseBuildStorage()
{
    lines = {};
    merging = {};
    edges.shrink_to_fit();
}

// One flattened line, as the framework's table takes it: its ends rounded
// to 1/256 of a pixel, cut to the rows, and walked down in steps that keep
// each edge within a row and, for a shallow line, within 256 / (1 + slope)
// of the one before.
void FastFillRenderer::PathTable::addLine (const juce::PathFlatteningIterator& flattened, int topLimit, int heightLimit)
{
    auto y1 = juce::roundToInt (flattened.y1 * 256.0f);
    auto y2 = juce::roundToInt (flattened.y2 * 256.0f);
    if (y1 == y2)
        return;
    y1 -= topLimit;
    y2 -= topLimit;
    const auto startY = y1;
    int direction = -1;
    if (y1 > y2)
    {
        std::swap (y1, y2);
        direction = 1;
    }
    y1 = std::max (y1, 0);
    y2 = std::min (y2, heightLimit);
    if (y1 >= y2)
        return;

    Line line;
    line.startX = 256.0f * flattened.x1;
    line.slope = (flattened.x2 - flattened.x1) / (flattened.y2 - flattened.y1);
    line.step = juce::jlimit (1, subPixels, subPixels / (1 + (int) std::abs (line.slope)));
    line.startY = startY;
    line.top = y1;
    line.bottom = y2;
    line.direction = direction;
    lines.push_back (line);

    // The edges it leaves in each row: one per step, and a step ends at the
    // row's foot or the line's, so the line's span in a row holds as many
    // edges as steps fit into it (one in every row for a steep line).
    const auto edgesOver = [step = line.step] (int span) { return (span + step - 1) / step; };
    const auto firstRow = y1 / subPixels, lastRow = (y2 - 1) / subPixels;
    if (firstRow == lastRow)
        return countRange (firstRow, firstRow, edgesOver (y2 - y1));
    countRange (firstRow, firstRow, edgesOver (subPixels * (firstRow + 1) - y1));
    if (lastRow > firstRow + 1)
        countRange (firstRow + 1, lastRow - 1, edgesOver (subPixels));
    countRange (lastRow, lastRow, edgesOver (y2 - subPixels * lastRow));
}

void FastFillRenderer::PathTable::countRange (int firstRow, int lastRow, int count)
{
    rowStarts[(size_t) firstRow] += count;
    rowStarts[(size_t) lastRow + 1] -= count;
}

// Sums the counts into each row's first place and lays every line's edges
// into the rows, in the order the lines came.
void FastFillRenderer::PathTable::placeEdges()
{
    // rowSizes serves as each row's next free place until the rows are sorted.
    const auto height = bounds.getHeight();
    int running = 0, offset = 0;
    for (int row = 0; row < height; ++row)
    {
        running += rowStarts[(size_t) row];
        rowStarts[(size_t) row] = offset;
        rowSizes[(size_t) row] = offset;
        offset += running;
    }
    rowStarts[(size_t) height] = offset;
    if (edges.size() < (size_t) offset)
        edges.resize ((size_t) offset);

    const auto left = subPixels * bounds.getX(), right = subPixels * bounds.getRight();
    for (const auto& line : lines)
    {
        auto y = line.top;
        do
        {
            const auto step = std::min ({ line.step, line.bottom - y, subPixels - (y & 0xff) });
            auto x = juce::roundToInt (line.startX + line.slope * ((y + (step >> 1)) - line.startY));
            if (x < left)
                x = left;
            else if (x >= right)
                x = right - 1;
            edges[(size_t) rowSizes[(size_t) (y / subPixels)]++] = { x, line.direction * step };
            y += step;
        } while (y < line.bottom);
    }
}

// Sorts a row's edges by place, merges those at one place and turns the
// running winding into a level, as the framework's table does: full where
// the winding is a whole turn or more under the non-zero rule, folded to
// the nearest even count under the even-odd one; the last edge ends the
// row at level 0.
void FastFillRenderer::PathTable::sortAndLevel (int row, bool nonZeroWinding)
{
    auto* first = edges.data() + rowStarts[(size_t) row];
    const auto count = rowStarts[(size_t) row + 1] - rowStarts[(size_t) row];
    if (count == 0)
    {
        rowSizes[(size_t) row] = 0;
        return;
    }
    sortByPlace (first, count);

    auto* end = first + count;
    auto* source = first;
    auto* kept = first;
    int level = 0;
    while (source < end)
    {
        level += source->level;
        const auto x = source->x;
        for (++source; source < end && source->x == x; ++source)
            level += source->level;

        auto corrected = std::abs (level);
        if (corrected >= subPixels)
        {
            if (nonZeroWinding)
            {
                corrected = 255;
            }
            else
            {
                corrected &= 511;
                if (corrected >= subPixels)
                    corrected = 511 - corrected;
            }
        }
        *kept++ = { x, corrected };
    }
    (kept - 1)->level = 0;
    rowSizes[(size_t) row] = (int) (kept - first);
}

// A row's edges come in the order the outline crosses the row: a curve's
// outline runs right along one side of the curve and back along the
// other, so its edges rise to the row's rightmost and fall back, each a
// few places from where it belongs (a spike's sides cross its neighbours').
// The part after the rightmost is turned round, both parts are put in
// order by moving each edge the few places it needs, and the two are
// merged. A row in any other order is sorted the general way; a row of
// few edges, the most of a smooth curve's, is sorted by moves alone.
void FastFillRenderer::PathTable::sortByPlace (Edge* first, int count)
{
    constexpr int fewEdges = 16; // a smooth curve's row: every edge moved straight to its place
    if (count <= fewEdges)
    {
        sortNearlyInOrder (first, count, count * count);
        return;
    }
    const auto byX = [] (const Edge& a, const Edge& b) { return a.x < b.x; };
    const auto rising = (int) (std::max_element (first, first + count, byX) - first) + 1;
    std::reverse (first + rising, first + count);
    const auto inOrder = [] (Edge* part, int n) { return sortNearlyInOrder (part, n, 8 * n); }; // a few moves per edge
    if (! inOrder (first, rising) || ! inOrder (first + rising, count - rising))
        return std::sort (first, first + count, byX);
    if (rising == count)
        return;
    if (merging.size() < (size_t) count)
        merging.resize ((size_t) count);
    std::merge (first, first + rising, first + rising, first + count, merging.data(), byX);
    std::copy (merging.data(), merging.data() + count, first);
}
