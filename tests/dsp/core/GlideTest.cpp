#include "dsp/core/Glide.h"

#include <gtest/gtest.h>

#include <vector>

// A glide lands exactly on its target after its length, whether it is walked
// sample by sample or in stretches, and then holds it.
TEST (LinearGlide, ReachesTheTargetExactlyAfterItsLengthInAnyStretches)
{
    for (const int stretch : { 1, 7, 32, 480, 5000 })
    {
        dspcore::LinearGlide glide;
        glide.setLength (0.02, 48000.0);
        ASSERT_EQ (glide.getLengthInSamples(), 960);
        glide.snapTo (-12.0f);
        glide.setTarget (12.3f);

        int walked = 0;
        float previous = glide.getCurrent();
        while (glide.isGliding())
        {
            const auto value = stretch == 1 ? glide.next() : glide.advance (stretch);
            walked += stretch;
            EXPECT_GT (value, previous) << "moves one way only";
            previous = value;
        }
        EXPECT_EQ (walked, (960 + stretch - 1) / stretch * stretch) << stretch;
        EXPECT_EQ (glide.getCurrent(), 12.3f) << stretch;
        EXPECT_EQ (glide.advance (100), 12.3f);
        EXPECT_EQ (glide.next(), 12.3f);
    }
}

// Halfway along it is halfway there; a new target mid-way starts a fresh glide
// of the full length from where the value is, without a jump.
TEST (LinearGlide, MovesInAStraightLineAndRestartsFromWhereItIs)
{
    dspcore::LinearGlide glide;
    glide.setLength (0.01, 48000.0);
    glide.snapTo (0.0f);
    glide.setTarget (1.0f);
    EXPECT_NEAR (glide.advance (240), 0.5f, 1.0e-6f);
    glide.advance (24);

    glide.setTarget (0.5f);
    EXPECT_TRUE (glide.isGliding());
    const auto at = glide.getCurrent();
    EXPECT_NEAR (glide.next(), at, 1.0e-3f) << "no jump";
    EXPECT_NEAR (glide.advance (478), 0.5f, 2.0e-4f);
    EXPECT_TRUE (glide.isGliding());
    glide.next();
    EXPECT_FALSE (glide.isGliding());

    // The same target again, or a new length, leaves a held value where it is.
    glide.setTarget (0.5f);
    EXPECT_FALSE (glide.isGliding());
    glide.setLength (0.05, 44100.0);
    EXPECT_EQ (glide.getCurrent(), 0.5f);
    EXPECT_FALSE (glide.isGliding());
}

// A held value is walked as one stretch; a gliding one in stretches of at most
// the sub-block size that cover the block once, in order.
// A frequency gliding in octaves is at the geometric middle halfway along,
// and exactly the value set once it arrives (10000 Hz, not 2^log2(10000)).
TEST (OctaveGlide, MovesEvenlyInOctavesAndArrivesExactly)
{
    dspcore::OctaveGlide hz (80.0f);
    hz.setLength (0.025, 48000.0);
    EXPECT_EQ (hz.getCurrent(), 80.0f);

    hz.setTarget (320.0f);
    EXPECT_TRUE (hz.isGliding());
    hz.advance (600);
    EXPECT_NEAR (hz.getCurrent(), 160.0f, 0.01f) << "one octave of two, halfway along";
    hz.advance (600);
    EXPECT_FALSE (hz.isGliding());
    EXPECT_EQ (hz.getCurrent(), 320.0f);

    hz.setTarget (10000.0f);
    hz.advance (1200);
    EXPECT_EQ (hz.getCurrent(), 10000.0f);
    EXPECT_EQ (hz.getTarget(), 10000.0f);

    hz.setTarget (10000.0f);
    EXPECT_FALSE (hz.isGliding()) << "the same value again changes nothing";
    hz.snapTo (55.5f);
    EXPECT_FALSE (hz.isGliding());
    EXPECT_EQ (hz.getCurrent(), 55.5f);
}

TEST (ForEachGlideStretch, CoversTheBlockInOrder)
{
    for (const bool gliding : { false, true })
        for (const int n : { 0, 1, 31, 32, 33, 100, 1024 })
        {
            std::vector<std::pair<int, int>> stretches;
            dspcore::forEachGlideStretch (n, gliding, [&] (int offset, int length) { stretches.emplace_back (offset, length); });

            int expectedOffset = 0;
            for (const auto& [offset, length] : stretches)
            {
                EXPECT_EQ (offset, expectedOffset);
                EXPECT_GT (length, 0);
                if (gliding)
                {
                    EXPECT_LE (length, dspcore::maxGlideSubBlock);
                }
                expectedOffset += length;
            }
            EXPECT_EQ (expectedOffset, n);
            if (! gliding)
            {
                EXPECT_EQ (stretches.size(), n > 0 ? 1u : 0u);
            }
        }
}
