/*
 * Checks that getScaleTable returns each numbered scale's semitone offsets from the root, and that
 * indices outside 0–10 clamp to the nearest end (−3 gives scale 0, 42 gives the chromatic scale
 * 10). It also checks that repeated calls return the same object by reference.
 */
#include "effects/ScaleTable.h"

#include <gtest/gtest.h>

namespace scaletabletest
{
TEST (ScaleTable, listsEachScaleAndClampsTheIndex)
{
    struct Case
    {
        int index;
        std::vector<int> semitones;
    };
    const Case cases[] {
        { 0, { 0, 2, 4, 5, 7, 9, 11 } },
        { 1, { 0, 2, 3, 5, 7, 8, 10 } },
        { 2, { 0, 2, 3, 5, 7, 8, 11 } },
        { 3, { 0, 2, 3, 5, 7, 9, 11 } },
        { 4, { 0, 2, 3, 5, 7, 9, 10 } },
        { 5, { 0, 1, 3, 5, 7, 8, 10 } },
        { 6, { 0, 2, 4, 6, 7, 9, 11 } },
        { 7, { 0, 2, 4, 5, 7, 9, 10 } },
        { 8, { 0, 2, 4, 7, 9 } },
        { 9, { 0, 3, 5, 7, 10 } },
        { 10, { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 } },
        { -3, { 0, 2, 4, 5, 7, 9, 11 } },
        { 42, { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 } },
    };

    // The vectors are compared by value, so the order of the offsets matters as well as their
    // contents.
    for (const auto& c : cases)
        EXPECT_EQ (getScaleTable (c.index), c.semitones) << "index " << c.index;

    EXPECT_EQ (&getScaleTable (3), &getScaleTable (3)) << "the table is built once";
}
} // namespace scaletabletest
