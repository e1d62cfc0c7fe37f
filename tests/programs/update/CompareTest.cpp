// Update files: the byte layout, applying strips and blocks, and files that are refused.
#include "Compare.h"
#include "PatchWriter.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
    std::vector<uint8_t> pattern(size_t size, uint8_t seed)
    {
        std::vector<uint8_t> bytes(size);
        // The term i * 7 alone repeats every 256 bytes; i >> 8 shifts each further block by one,
        // so a copy that is off by 256 is noticed. With seed 3, byte 0 is 3 and byte 256 is 4.
        for (size_t i = 0; i < size; ++i)
            bytes[i] = uint8_t(seed + i * 7 + (i >> 8));
        return bytes;
    }

    // Reads the file and applies it to old; the new image, or an empty vector on failure.
    std::vector<uint8_t> applyPatch(const std::vector<uint8_t>& file, const std::vector<uint8_t>& old)
    {
        // An empty result can only mean failure, because read refuses a new size of zero.
        Update::Compare compare;
        if (!compare.read(file.data(), int32_t(file.size())))
            return {};
        ArrayHeap<uint8_t> image;
        if (!compare.apply(old.data(), int32_t(old.size()), image))
            return {};
        return std::vector<uint8_t>(image.getData(), image.getData() + image.getCount());
    }
}

// Pins the layout: a header of 176 bytes, then strips of 10 bytes (source, destination, 16-bit
// unit count), then blocks of 20 bytes (destination and 16 literal bytes). Three strips and two
// blocks give 176 + 30 + 40 = 246.
TEST(UpdateCompare, ReadsTheRecordsAtTheirOffsets)
{
    PatchWriter patch;
    patch.sourceVersion = 180;
    patch.targetVersion = 181;
    patch.newSize = 100;
    patch.addStrip(0, 16, 1);
    patch.addStrip(32, 48, 2);
    // The largest unit count checks that the field is read as unsigned. Its range runs far past
    // the new size of 100, yet read accepts it because the destination 2 lies inside.
    patch.addStrip(1, 2, 65535);
    const uint8_t literal[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    patch.addBlock(80, literal, 16);
    patch.addBlock(0, literal, 16);
    std::vector<uint8_t> file = patch.build();
    ASSERT_EQ(176u + 30u + 40u, file.size());
    // With three strips the first block record starts at 206.
    EXPECT_EQ(80, file[206]);

    Update::Compare compare;
    ASSERT_TRUE(compare.read(file.data(), int32_t(file.size())));
    EXPECT_EQ(180, compare.getSourceVersion());
    EXPECT_EQ(181, compare.getTargetVersion());
    EXPECT_EQ(100, compare.getNewSize());
    ASSERT_EQ(3, compare.getStripCount());
    EXPECT_EQ(512, compare.getStripCapacity());
    EXPECT_EQ(32, compare.getStrip(1)->source);
    EXPECT_EQ(48, compare.getStrip(1)->destination);
    EXPECT_EQ(65535, compare.getStrip(2)->units);
    ASSERT_EQ(2, compare.getBlockCount());
    EXPECT_EQ(80, compare.getBlock(0)->destination);
    EXPECT_EQ(16, compare.getBlock(0)->bytes[15]);
}

// Order decides the result: the second strip replaces half of the first, and the block then covers
// 8..23 across both. What remains is 0..7 from the first strip and 24..31 from the second.
TEST(UpdateCompare, StripsFirstThenBlocksLaterOnesWinGapsAreZero)
{
    std::vector<uint8_t> old = pattern(64, 3);
    PatchWriter patch;
    patch.newSize = 80;
    patch.addStrip(0, 0, 2);   // old 0..31 -> new 0..31
    patch.addStrip(32, 16, 1); // overwrites new 16..31 with old 32..47
    const uint8_t literal[16] = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE,
                                 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
    patch.addBlock(8, literal, 16); // blocks come after every strip
    std::vector<uint8_t> image = applyPatch(patch.build(), old);
    ASSERT_EQ(80u, image.size());
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(old[size_t(i)], image[size_t(i)]) << i;
    for (int i = 8; i < 24; ++i)
        EXPECT_EQ(0xEE, image[size_t(i)]) << i;
    // The second strip moves old 32 to new 16, so each new position shows the old byte 16 further
    // on: new 24 is old 40.
    for (int i = 24; i < 32; ++i)
        EXPECT_EQ(old[size_t(i) + 16], image[size_t(i)]) << i;
    // Nothing covers 32..79: zero, not left-over memory.
    for (int i = 32; i < 80; ++i)
        EXPECT_EQ(0, image[size_t(i)]) << i;
}

// Records come in whole units of 16 bytes, but an image may have any size, so the overhang at the
// end is cut and not refused. Only a destination at or past the new size is an error.
TEST(UpdateCompare, CutsTheLastStripAndBlockAtTheNewSize)
{
    std::vector<uint8_t> old = pattern(64, 9);
    PatchWriter patch;
    patch.newSize = 40;
    patch.addStrip(0, 0, 4); // 64 bytes asked, 40 fit
    const uint8_t literal[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    // Positions 36..39 take the literals 1 to 4 over the strip's bytes; the other twelve literals
    // are dropped.
    patch.addBlock(36, literal, 16); // 4 bytes fit
    std::vector<uint8_t> image = applyPatch(patch.build(), old);
    ASSERT_EQ(40u, image.size());
    EXPECT_EQ(old[35], image[35]);
    EXPECT_EQ(1, image[36]);
    EXPECT_EQ(4, image[39]);
}

TEST(UpdateCompare, BuildsFromBlocksAloneOrStripsAlone)
{
    std::vector<uint8_t> old = pattern(48, 1);
    std::vector<uint8_t> wanted = pattern(45, 77);
    // Diffing against an empty image leaves nothing to copy from, so the result must not depend on
    // old. The size 45 is no multiple of 16, which makes the last block a cut one.
    EXPECT_EQ(wanted, applyPatch(PatchWriter::diff({}, wanted, 0, 1).build(), old));
    EXPECT_EQ(old, applyPatch(PatchWriter::diff(old, old, 0, 1).build(), old));
}

// 65535 units are 65535 * 16 = 1048560 bytes, more than a 16-bit byte count could hold. The strip
// ends at new 1048559, and the 16 bytes after it stay zero.
TEST(UpdateCompare, AStripOf65535UnitsCopiesAllItsBytes)
{
    std::vector<uint8_t> old = pattern(1048560 + 32, 5);
    PatchWriter patch;
    patch.newSize = 1048560 + 16;
    // Source 16 keeps a shifted copy apart from one that starts at old 0; the last byte read is
    // old 1048575, inside the old image.
    patch.addStrip(16, 0, 65535);
    std::vector<uint8_t> image = applyPatch(patch.build(), old);
    ASSERT_EQ(size_t(patch.newSize), image.size());
    EXPECT_EQ(old[16], image[0]);
    EXPECT_EQ(old[1048560 + 15], image[1048559]);
    EXPECT_EQ(0, image[1048560]);
}

// Each case spoils one thing in a file that is known to work, so a refusal can be traced to that
// change.
TEST(UpdateCompare, RefusesInconsistentFiles)
{
    PatchWriter good;
    good.newSize = 64;
    good.addStrip(0, 0, 2);
    const uint8_t literal[16] = {};
    good.addBlock(32, literal, 16);
    const std::vector<uint8_t> base = good.build();
    // Guards the cases below: if the base file itself were refused, every one of them would pass
    // without testing anything.
    ASSERT_FALSE(applyPatch(base, pattern(64, 0)).empty());

    struct Case
    {
        const char* why;
        std::vector<uint8_t> file;
    };
    std::vector<Case> cases;
    // Patches one field in a copy of base. Offset 36 holds the new size, 168 the strip count and
    // 172 the block count; with one strip, its record is at 176 and the block record at 186.
    auto withInt = [&](size_t offset, int32_t value) {
        std::vector<uint8_t> file = base;
        PatchWriter::putInt32(file, offset, value);
        return file;
    };
    cases.push_back({"negative strip count", withInt(168, -1)});
    cases.push_back({"negative block count", withInt(172, -1)});
    // Two strips and one block would need 176 + 20 + 20 = 216 bytes, but the file has 206.
    cases.push_back({"strip count past the file", withInt(168, 2)});
    // This count times the record size of 20 does not fit in 32 bits, so a size check that wraps
    // round would be caught here.
    cases.push_back({"block count past the file", withInt(172, 0x7FFFFFFF)});
    cases.push_back({"new size zero", withInt(36, 0)});
    cases.push_back({"new size negative", withInt(36, -16)});
    cases.push_back({"strip destination past the end", withInt(176 + 4, 64)});
    cases.push_back({"strip destination negative", withInt(176 + 4, -1)});
    cases.push_back({"strip source negative", withInt(176, -16)});
    cases.push_back({"block destination past the end", withInt(186, 64)});
    cases.push_back({"block destination negative", withInt(186, -4)});
    {
        std::vector<uint8_t> file(base.begin(), base.begin() + 100);
        // The length field is brought into line with the shortened file, so the missing header
        // bytes are the only fault left.
        PatchWriter::putInt32(file, 32, 100);
        cases.push_back({"shorter than its header", file});
    }
    {
        std::vector<uint8_t> file(base.begin(), base.end() - 1);
        PatchWriter::putInt32(file, 32, int32_t(file.size()));
        cases.push_back({"truncated inside the last record", file});
    }
    {
        std::vector<uint8_t> file = base;
        // One spare byte is enough: the counts must account for the file's size exactly, not just
        // fit into it.
        file.push_back(0);
        PatchWriter::putInt32(file, 32, int32_t(file.size()));
        cases.push_back({"bytes after the last record", file});
    }
    cases.push_back({"empty", {}});
    for (const Case& c : cases) {
        Update::Compare compare;
        EXPECT_FALSE(compare.read(c.file.data(), int32_t(c.file.size()))) << c.why;
        EXPECT_FALSE(compare.isRead()) << c.why;
        ArrayHeap<uint8_t> image;
        // After a failed read, apply must refuse by itself, even with no old image at all.
        EXPECT_FALSE(compare.apply(nullptr, 0, image)) << c.why;
    }
}

TEST(UpdateCompare, ReadsAFileWhateverItsLengthFieldSays)
{
    PatchWriter writer;
    writer.newSize = 32;
    writer.addStrip(0, 0, 2);
    std::vector<uint8_t> file = writer.build();
    const std::vector<uint8_t> expected = applyPatch(file, pattern(32, 0));
    ASSERT_FALSE(expected.empty());
    for (int32_t length : {0, -1, 12345}) {
        PatchWriter::putInt32(file, 32, length);
        EXPECT_TRUE(applyPatch(file, pattern(32, 0)) == expected) << length;
    }
}

// The size of the old image is unknown to read, so this check can only happen in apply. The strip
// needs 40 + 32 = 72 old bytes: 71 are refused, 72 accepted.
TEST(UpdateCompare, RefusesAStripThatReadsPastTheOldImage)
{
    PatchWriter patch;
    patch.newSize = 64;
    patch.addStrip(40, 0, 2); // reads old 40..71
    std::vector<uint8_t> file = patch.build();
    Update::Compare compare;
    ASSERT_TRUE(compare.read(file.data(), int32_t(file.size())));
    std::vector<uint8_t> old = pattern(71, 0);
    ArrayHeap<uint8_t> image;
    EXPECT_FALSE(compare.apply(old.data(), int32_t(old.size()), image));
    // A refused apply leaves no partly built image behind for a caller to write out.
    EXPECT_EQ(0, image.getCount());
    // The same Compare is used again, so a failed apply must not spoil the records it has read.
    old.push_back(1);
    EXPECT_TRUE(compare.apply(old.data(), int32_t(old.size()), image));
}
