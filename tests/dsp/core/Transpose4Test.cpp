#include "dsp/core/Transpose4.h"

#include <gtest/gtest.h>

using dspcore::Float4;

// Every value must land at the mirrored place, and transposing twice must
// give the rows back, with distinct values so a swapped pair shows.
TEST (Transpose4, MovesLaneIOfRowJToLaneJOfRowI)
{
    Float4 rows[4];
    for (int r = 0; r < 4; ++r)
        rows[r] = Float4 ((float) (10 * r), (float) (10 * r + 1), (float) (10 * r + 2), (float) (10 * r + 3));

    dspcore::transpose (rows[0], rows[1], rows[2], rows[3]);
    for (int r = 0; r < 4; ++r)
        for (int lane = 0; lane < 4; ++lane)
            EXPECT_EQ (rows[r].get (lane), (float) (10 * lane + r)) << "row " << r << " lane " << lane;

    dspcore::transpose (rows[0], rows[1], rows[2], rows[3]);
    for (int r = 0; r < 4; ++r)
        for (int lane = 0; lane < 4; ++lane)
            EXPECT_EQ (rows[r].get (lane), (float) (10 * r + lane)) << "row " << r << " lane " << lane;
}
