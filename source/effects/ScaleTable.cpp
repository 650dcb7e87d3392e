/*
 * getScaleTable returns one of eleven semitone-offset lists held in a function-local static array,
 * which C++ builds once on first use. The index is clamped to the array's range, so every int
 * yields a valid reference: -3 gives the first list and 42 the last.
 */
#include "effects/ScaleTable.h"

#include <algorithm>
#include <array>

const std::vector<int>& getScaleTable (int index)
{
    static const std::array<std::vector<int>, 11> table {
        std::vector<int> { 0, 2, 4, 5, 7, 9, 11 },                 // Major
        std::vector<int> { 0, 2, 3, 5, 7, 8, 10 },                 // Minor
        std::vector<int> { 0, 2, 3, 5, 7, 8, 11 },                 // Harm Minor
        std::vector<int> { 0, 2, 3, 5, 7, 9, 11 },                 // Mel Minor
        std::vector<int> { 0, 2, 3, 5, 7, 9, 10 },                 // Dorian
        std::vector<int> { 0, 1, 3, 5, 7, 8, 10 },                 // Phrygian
        std::vector<int> { 0, 2, 4, 6, 7, 9, 11 },                 // Lydian
        std::vector<int> { 0, 2, 4, 5, 7, 9, 10 },                 // Mixolydian
        std::vector<int> { 0, 2, 4, 7, 9 },                        // Maj Penta
        std::vector<int> { 0, 3, 5, 7, 10 },                       // Min Penta
        std::vector<int> { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 }, // Chromatic
    };

    return table[(size_t) std::clamp (index, 0, 10)];
}
