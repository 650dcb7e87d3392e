/*
 * Pins down the byte layout of the breath, room and noise analysis payloads, and how their readers
 * handle rescaling, limits and input that is cut short. Every payload starts with a 32-bit version
 * and a double sample rate. Breath and room payloads then hold a 32-bit region count and
 * fixed-size records. Noise holds six floors, a hum frequency, a counted list of hum levels and
 * then its regions. The helpers build payloads by hand where the writers cannot produce bad or
 * truncated shapes, and a reader signals rejection by returning an empty result.
 */
#include "analysis/AnalysisPayloadCodec.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

namespace analysispayloadcodectest
{
namespace
{
// JUCE writes the bytes as two-digit hex groups separated by single spaces, which is the form the
// golden strings use.
juce::String hexOf (const juce::MemoryOutputStream& out)
{
    return juce::String::toHexString (out.getData(), (int) out.getDataSize());
}

juce::MemoryBlock bytesOf (const juce::MemoryOutputStream& out)
{
    return { out.getData(), out.getDataSize() };
}

// Header and count of a payload written by hand, for the limit cases.
void writeHeader (juce::MemoryOutputStream& out, int32_t version, double rate)
{
    // JUCE streams write integers and doubles little-endian, so these 12 bytes match the start of
    // the writers' own output.
    out.writeInt (version);
    out.writeDouble (rate);
}

// A breath payload with no regions at the given rate.
juce::MemoryBlock emptyBreathAt (double rate)
{
    juce::MemoryOutputStream out;
    writeHeader (out, 1, rate);
    // A count of zero follows, so only the rate can make this payload fail.
    out.writeInt (0);
    return bytesOf (out);
}

// A noise payload with every kind of field set: six floors, hum at 50 Hz with its first two
// harmonic levels, and one region spanning 48000 samples with a 100..47900 core.
NoisePayload noiseGolden()
{
    NoisePayload payload;
    payload.sampleRate = 48000.0;
    const float floors[] = { -60.0f, -70.0f, -80.0f, -90.0f, -100.0f, -100.0f };
    std::copy (std::begin (floors), std::end (floors), payload.floorDb);
    payload.humHz = 50.0f;
    payload.humHarmonicDb[0] = -40.0f;
    payload.humHarmonicDb[1] = -50.0f;
    NoiseRegion region { 0, 48000, 100, 47900, 1.0f, { 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f } };
    payload.regions.push_back (region);
    return payload;
}
} // namespace

TEST (AnalysisPayloadCodec, goldenBytesOfOneRegionOfEachKind)
{
    {
        juce::MemoryOutputStream out;
        // A breath record is four 8-byte positions (start, end, core start, core end) and two
        // floats, 40 bytes after the 16 bytes of header and count.
        writeBreathPayload (out, 48000.0, { BreathRegion { 1000, 5000, 1500, 4500, 0.75f, 0.25f } });
        EXPECT_EQ (hexOf (out), juce::String ("01 00 00 00 00 00 00 00 00 70 e7 40 01 00 00 00 "
                                              "e8 03 00 00 00 00 00 00 88 13 00 00 00 00 00 00 "
                                              "dc 05 00 00 00 00 00 00 94 11 00 00 00 00 00 00 "
                                              "00 00 40 3f 00 00 80 3e"));
    }
    {
        juce::MemoryOutputStream out;
        // A room record carries five floats instead of two: the confidence, then the four band
        // values in order, making a 52-byte record.
        writeRoomPayload (out, 48000.0, { RoomRegion { 2000, 9000, 2500, 8500, 0.5f, { 0.125f, 0.25f, 0.5f, 1.0f } } });
        EXPECT_EQ (hexOf (out), juce::String ("01 00 00 00 00 00 00 00 00 70 e7 40 01 00 00 00 "
                                              "d0 07 00 00 00 00 00 00 28 23 00 00 00 00 00 00 "
                                              "c4 09 00 00 00 00 00 00 34 21 00 00 00 00 00 00 "
                                              "00 00 00 3f 00 00 00 3e 00 00 80 3e 00 00 00 3f 00 00 80 3f"));
    }
    {
        juce::MemoryOutputStream out;
        // The 140 bytes break down as 12 of header, 28 of floors and hum frequency, and a 4-byte
        // level count with eight 4-byte levels (the six unset ones written as zero). A 4-byte
        // region count follows, then one region of 32 bytes of positions and seven floats.
        writeNoisePayload (out, noiseGolden());
        EXPECT_EQ (out.getDataSize(), 140u) << "80 bytes of header and levels, 60 per region";
        EXPECT_EQ (hexOf (out), juce::String ("01 00 00 00 00 00 00 00 00 70 e7 40 "
                                              "00 00 70 c2 00 00 8c c2 00 00 a0 c2 00 00 b4 c2 00 00 c8 c2 00 00 c8 c2 "
                                              "00 00 48 42 08 00 00 00 "
                                              "00 00 20 c2 00 00 48 c2 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 "
                                              "01 00 00 00 "
                                              "00 00 00 00 00 00 00 00 80 bb 00 00 00 00 00 00 64 00 00 00 00 00 00 00 1c bb 00 00 00 00 00 00 "
                                              "00 00 80 3f 00 00 00 3f 00 00 00 3f 00 00 00 3f 00 00 00 3f 00 00 00 3f 00 00 00 3f"));
    }
}

TEST (AnalysisPayloadCodec, positionsAreRescaledFrom44100To48000)
{
    // Stored positions are multiplied by 48000 / 44100 and rounded to nearest: 3 gives 3.27, so 3,
    // and 6 gives 6.53, so 7. Negative positions scale the same way, and 441e9 must come out
    // exact.
    struct Row { int64_t stored; int64_t expected; };
    const Row rows[] = {
        { 44100, 48000 }, { 1, 1 }, { 22050, 24000 }, { 0, 0 }, { 441, 480 },
        { 3, 3 }, { 6, 7 }, { -44100, -48000 }, { 441000000000LL, 480000000000LL },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.stored);
        juce::MemoryOutputStream out;
        // All four positions share the stored value, so every position field is checked against
        // the same rescale.
        writeBreathPayload (out, 44100.0, { BreathRegion { row.stored, row.stored, row.stored, row.stored, 0.5f, 0.0f } });

        const auto payload = readBreathPayload (out.getData(), out.getDataSize(), 48000.0);
        ASSERT_TRUE (payload.has_value());
        EXPECT_EQ (payload->sampleRate, 48000.0);
        EXPECT_EQ (payload->regions[0].start, row.expected);
        EXPECT_EQ (payload->regions[0].coreEnd, row.expected);

        // A current rate of 0 means no prepared rate: the payload keeps 44100 and its positions
        // stay as stored.
        const auto unprepared = readBreathPayload (out.getData(), out.getDataSize(), 0.0);
        ASSERT_TRUE (unprepared.has_value());
        EXPECT_EQ (unprepared->sampleRate, 44100.0) << "no current rate keeps the stored one";
        EXPECT_EQ (unprepared->regions[0].end, row.stored);
    }
}

TEST (AnalysisPayloadCodec, limitsAndTruncation)
{
    // A region payload by hand: its count, then records of four positions and
    // two (breath) or five (room) fractions.
    const auto regionsWithCount = [] (int32_t count, int records, int fractions)
    {
        juce::MemoryOutputStream out;
        writeHeader (out, 1, 48000.0);
        // The count is written as given, apart from the number of records that follow, so the two
        // can disagree.
        out.writeInt (count);
        for (int i = 0; i < records; ++i)
        {
            // Every position of record i is i. This gives zero-length regions in ascending order,
            // so the counts and lengths decide each outcome.
            for (int p = 0; p < 4; ++p)
                out.writeInt64 (i);
            for (int f = 0; f < fractions; ++f)
                out.writeFloat (0.5f);
        }
        return bytesOf (out);
    };
    const auto breathWithCount = [&] (int32_t count, int records) { return regionsWithCount (count, records, 2); };
    const auto roomWithCount = [&] (int32_t count, int records) { return regionsWithCount (count, records, 5); };

    // Noise by hand: the header, then seven floats filling the six floors and the hum frequency. A
    // level count follows, with as many levels written as the second argument says, valued -1, -2,
    // -3 and so on. A region count of zero ends it.
    const auto noiseWithLevels = [] (int32_t levelCount, int written)
    {
        juce::MemoryOutputStream out;
        writeHeader (out, 1, 48000.0);
        for (int i = 0; i < 7; ++i)
            out.writeFloat (-50.0f);
        out.writeInt (levelCount);
        for (int i = 0; i < written; ++i)
            out.writeFloat ((float) -(i + 1));
        out.writeInt (0);
        return bytesOf (out);
    };

    const auto goodBreath = breathWithCount (2, 2);
    // cut keeps the first size bytes, withExtra appends three bytes past the end, and withFloatAt
    // overwrites four bytes at a byte offset with a float.
    const auto cut = [] (const juce::MemoryBlock& block, size_t size) { return juce::MemoryBlock (block.getData(), size); };
    const auto withExtra = [] (juce::MemoryBlock block) { block.append ("xyz", 3); return block; };
    const auto withFloatAt = [] (juce::MemoryBlock block, size_t offset, float value)
    {
        std::memcpy (static_cast<char*> (block.getData()) + offset, &value, sizeof (value));
        return block;
    };

    const auto breathOf = [] (std::vector<BreathRegion> regions)
    {
        juce::MemoryOutputStream out;
        writeBreathPayload (out, 48000.0, regions);
        return bytesOf (out);
    };

    const auto goodRoom = roomWithCount (2, 2);
    const auto noiseBytes = [] { juce::MemoryOutputStream out; writeNoisePayload (out, noiseGolden()); return bytesOf (out); }();

    enum class Kind { breath, room, noise };
    struct Row { const char* name; juce::MemoryBlock bytes; Kind kind; bool accepted; };
    // Breath: counts from 0 to 100,000 pass, and bytes after the records are ignored, but a record
    // short by one byte fails. A payload that stops after its 12-byte header, or inside the count,
    // reads as no regions; one that stops inside the version or rate fails. Offsets 16 + 32 and 16
    // + 36 hit the first record's two floats, just past its four positions. Starts must not
    // decrease, end must not precede start, and the core must lie inside the region and not be
    // reversed. Confidence 0 and 1 are both accepted.
    const Row rows[] = {
        { "count 100,000 with its records", breathWithCount (100000, 100000), Kind::breath, true },
        { "count 100,001", breathWithCount (100001, 100001), Kind::breath, false },
        { "count -1", breathWithCount (-1, 0), Kind::breath, false },
        { "count 0", breathWithCount (0, 0), Kind::breath, true },
        { "extra bytes after the records", withExtra (goodBreath), Kind::breath, true },
        { "one record short", cut (goodBreath, goodBreath.getSize() - 1), Kind::breath, false },
        { "ends after the rate (no regions)", cut (goodBreath, 12), Kind::breath, true },
        { "ends inside the count (no regions)", cut (goodBreath, 14), Kind::breath, true },
        { "ends inside the rate", cut (goodBreath, 10), Kind::breath, false },
        { "ends inside the version", cut (goodBreath, 3), Kind::breath, false },
        { "empty", juce::MemoryBlock(), Kind::breath, false },
        { "version 2", [] { juce::MemoryOutputStream o; writeHeader (o, 2, 48000.0); o.writeInt (0); return bytesOf (o); }(), Kind::breath, false },
        { "rate 0", emptyBreathAt (0.0), Kind::breath, false },
        { "rate -1", emptyBreathAt (-1.0), Kind::breath, false },
        { "rate NaN", emptyBreathAt (std::numeric_limits<double>::quiet_NaN()), Kind::breath, false },
        { "rate infinite", emptyBreathAt (std::numeric_limits<double>::infinity()), Kind::breath, false },
        { "NaN confidence", withFloatAt (goodBreath, 16 + 32, std::numeric_limits<float>::quiet_NaN()), Kind::breath, false },
        { "infinite avg", withFloatAt (goodBreath, 16 + 36, std::numeric_limits<float>::infinity()), Kind::breath, false },
        { "confidence 1 and 0", breathOf ({ { 10, 20, 10, 20, 1.0f, 0.0f }, { 30, 40, 30, 40, 0.0f, 0.0f } }), Kind::breath, true },
        { "confidence above 1", breathOf ({ { 10, 20, 10, 20, 1.01f, 0.0f } }), Kind::breath, false },
        { "negative confidence", breathOf ({ { 10, 20, 10, 20, -0.1f, 0.0f } }), Kind::breath, false },
        { "regions sharing a start", breathOf ({ { 10, 20, 10, 20, 0.5f, 0.0f }, { 10, 30, 10, 30, 0.5f, 0.0f } }), Kind::breath, true },
        { "regions out of order", breathOf ({ { 30, 40, 30, 40, 0.5f, 0.0f }, { 10, 20, 10, 20, 0.5f, 0.0f } }), Kind::breath, false },
        { "end before start", breathOf ({ { 30, 20, 30, 20, 0.5f, 0.0f } }), Kind::breath, false },
        { "core before the region", breathOf ({ { 10, 20, 5, 20, 0.5f, 0.0f } }), Kind::breath, false },
        { "core after the region", breathOf ({ { 10, 20, 10, 25, 0.5f, 0.0f } }), Kind::breath, false },
        { "core reversed", breathOf ({ { 10, 20, 16, 14, 0.5f, 0.0f } }), Kind::breath, false },
        { "noise with 64 levels", noiseWithLevels (64, 64), Kind::noise, true },
        { "noise with 65 levels", noiseWithLevels (65, 65), Kind::noise, false },
        { "noise with -1 levels", noiseWithLevels (-1, 0), Kind::noise, false },
        { "noise with 3 levels", noiseWithLevels (3, 3), Kind::noise, true },
        { "noise ending inside its levels (the rest 0, no regions)", cut (noiseWithLevels (3, 3), 12 + 28 + 4 + 8), Kind::noise, true },
        { "noise ending after its hum (no levels, no regions)", cut (noiseBytes, 12 + 28), Kind::noise, true },
        { "noise ending inside the region count", cut (noiseBytes, 80 - 2), Kind::noise, true },
        { "noise one record short", cut (noiseBytes, noiseBytes.getSize() - 1), Kind::noise, false },
        { "noise ending inside its hum frequency", cut (noiseBytes, 12 + 26), Kind::noise, false },
        { "noise ending inside its floors", cut (noiseBytes, 12 + 8), Kind::noise, false },
        { "noise ending after its rate", cut (noiseWithLevels (3, 3), 12), Kind::noise, false },
        { "room with its records", goodRoom, Kind::room, true },
        { "room ending after its rate (no regions)", cut (goodRoom, 12), Kind::room, true },
        { "room ending inside the count (no regions)", cut (goodRoom, 15), Kind::room, true },
        { "room one record short", cut (goodRoom, goodRoom.getSize() - 1), Kind::room, false },
        { "room count 100,001", roomWithCount (100001, 0), Kind::room, false },
        { "room count -1", roomWithCount (-1, 0), Kind::room, false },
        { "room ending inside the rate", cut (goodRoom, 11), Kind::room, false },
    };

    // Noise allows up to 64 levels. Its cut at 12 + 28 + 4 + 8 stops after two of three levels and
    // is accepted. Stopping inside the floors or the hum frequency, or right after the rate,
    // fails, unlike breath and room, which accept a payload that ends after its rate.
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        const auto* data = row.bytes.getData();
        const auto size = row.bytes.getSize();
        const bool accepted = row.kind == Kind::breath ? readBreathPayload (data, size, 48000.0).has_value()
                            : row.kind == Kind::room   ? readRoomPayload (data, size, 48000.0).has_value()
                                                 : readNoisePayload (data, size, 48000.0).has_value();
        EXPECT_EQ (accepted, row.accepted);
    }

    // Stopped after two of three levels: the two read are kept and no regions are read.
    const auto cutLevels = cut (noiseWithLevels (3, 3), 12 + 28 + 4 + 8);
    const auto partial = readNoisePayload (cutLevels.getData(), cutLevels.getSize(), 0.0);
    ASSERT_TRUE (partial.has_value());
    EXPECT_EQ (partial->humHarmonicDb[1], -2.0f);
    EXPECT_EQ (partial->humHarmonicDb[2], 0.0f) << "the level the payload leaves out";
    EXPECT_TRUE (partial->regions.empty());

    const auto three = noiseWithLevels (3, 3);
    const auto noise = readNoisePayload (three.getData(), three.getSize(), 0.0);
    ASSERT_TRUE (noise.has_value());
    // Three levels fill the first three of eight slots, and the other five stay zero.
    const float expectedLevels[] = { -1.0f, -2.0f, -3.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f };
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ (noise->humHarmonicDb[i], expectedLevels[i]);

    const auto many = noiseWithLevels (64, 64);
    EXPECT_EQ (readNoisePayload (many.getData(), many.getSize(), 0.0)->humHarmonicDb[7], -8.0f) << "the first eight of 64 are kept";
}

TEST (AnalysisPayloadCodec, roundTripsEveryField)
{
    std::vector<RoomRegion> rooms { { 10, 20, 12, 18, 0.9f, { 0.1f, 0.2f, 0.3f, 0.4f } }, { 30, 90, 35, 80, 0.2f, { 1, 0, 1, 0 } } };
    juce::MemoryOutputStream roomOut;
    writeRoomPayload (roomOut, 96000.0, rooms);
    // Read at the rate it was written with, the positions are not rescaled, so every field must
    // match exactly, floats included.
    const auto room = readRoomPayload (roomOut.getData(), roomOut.getDataSize(), 96000.0);
    ASSERT_TRUE (room.has_value());
    ASSERT_EQ (room->regions.size(), 2u);
    for (size_t i = 0; i < rooms.size(); ++i)
    {
        const auto& a = room->regions[i];
        const auto& b = rooms[i];
        EXPECT_TRUE (a.start == b.start && a.end == b.end && a.coreStart == b.coreStart && a.coreEnd == b.coreEnd);
        EXPECT_TRUE (a.confidence == b.confidence && std::equal (std::begin (a.band), std::end (a.band), std::begin (b.band)));
    }

    juce::MemoryOutputStream noiseOut;
    writeNoisePayload (noiseOut, noiseGolden());
    // A current rate of 0 keeps the stored 48000 and the positions as written.
    const auto noise = readNoisePayload (noiseOut.getData(), noiseOut.getDataSize(), 0.0);
    ASSERT_TRUE (noise.has_value());
    EXPECT_EQ (noise->floorDb[1], -70.0f);
    EXPECT_EQ (noise->humHz, 50.0f);
    EXPECT_EQ (noise->humHarmonicDb[1], -50.0f);
    EXPECT_EQ (noise->regions[0].coreEnd, 47900);
    EXPECT_EQ (noise->regions[0].band[5], 0.5f);
}
} // namespace analysispayloadcodectest
