// Tree files: byte-exact round trips, defaults, unknown tags, left-out entries, hostile input.
#include "TreeFixture.h"
#include "RenderViewFixture.h"

#include "core/FileArray.h"

#include <gtest/gtest.h>

#include <string.h>

using namespace TreeFixture;

namespace {

// These tests build tree files byte by byte or take them from a saved tree, load them, and judge
// the result by saving again and comparing bytes. A file is the text "v1.1" followed by a record:
// tag bytes, each with its value or a nested record, closed by a zero. The helpers append such
// pieces, and boughOffset finds the place where a saved file can be patched or cut. Because the
// comparisons are byte for byte, a changed tag, order or size of an entry shows up here.
class TreeFile : public RenderViewFixture
{
};

void append(Bytes& bytes, const void* data, size_t size)
{
    const uint8_t* p = static_cast<const uint8_t*>(data);
    bytes.insert(bytes.end(), p, p + size);
}

void appendInt(Bytes& bytes, int32_t value)
{
    // Four bytes in the machine's own order, low byte first on the platforms this runs on.
    append(bytes, &value, 4);
}

// "v1.1" and the given record bytes.
Bytes file11(std::initializer_list<Bytes> parts)
{
    Bytes bytes = {'v', '1', '.', '1'};
    for (const Bytes& part : parts)
        bytes.insert(bytes.end(), part.begin(), part.end());
    return bytes;
}

Bytes tagInt(uint8_t tag, int32_t value)
{
    // Five bytes in all: tagInt(3, 9) gives 3, 9, 0, 0, 0.
    Bytes bytes = {tag};
    appendInt(bytes, value);
    return bytes;
}

// Offset of the variant-0 bough record in a saved tree.
size_t boughOffset(Tree& tree)
{
    // The version text, three entries of a tag and four bytes each, the tag of the parameters,
    // their record, and the tag of the bough. That is 21 bytes plus the size of the parameter
    // record, so a new entry in front of the bough has to be added here.
    return 4 + 5 + 5 + 5 + 1 + recordOf(tree.params).size() + 1;
}

} // namespace

TEST_F(TreeFile, WrittenReadAndWrittenAgainIsByteExact)
{
    Tree grown(0);
    grow(grown, true);
    ASSERT_FALSE(grown.barkTexture.isEmpty());
    // A variant-1 bough: the variant-0 record again under tag 10.
    Bytes first = save(grown);
    // Takes off the zero that closes the tree record, so that tag 10 and the bough can follow; a
    // new zero closes it again below. With the old zero left in, reading would end before the
    // added bough.
    first.pop_back();
    first.push_back(10);
    const size_t start = boughOffset(grown);
    FileArray bough(1024);
    grown.boughOf(0).write(bough);
    append(first, bough.data(), size_t(bough.size()));
    first.push_back(0);

    Tree read(0);
    ASSERT_TRUE(load(read, first));
    // The bough added under tag 10 arrives as variant 1 and no further variant appears.
    ASSERT_TRUE(read.hasVariant(1));
    EXPECT_FALSE(read.hasVariant(2));
    ASSERT_EQ(2, *read.foliageList().getCountRef());
    EXPECT_FALSE(read.barkTexture.isEmpty());
    const Bytes second = save(read);
    // The sizes are compared on their own because the byte comparison prints no more than true or
    // false.
    EXPECT_EQ(first.size(), second.size());
    EXPECT_TRUE(first == second);
    // Also proves boughOffset, on which the patched files of the later tests depend.
    EXPECT_EQ(0, memcmp(first.data() + start, bough.data(), size_t(bough.size())));

    Tree again(0);
    ASSERT_TRUE(load(again, second));
    EXPECT_TRUE(save(again) == second);
}

TEST_F(TreeFile, LoneZeroKeepsDefaultsAndShortFileKeepsWhatWasRead)
{
    Tree tree(0);
    // Set before the load and expected after it: an empty record leaves the tree's parameters as
    // they are and does not put defaults back. Hence the same 3.0 in the block compared with.
    tree.params.bone.length = 3.0f;
    ASSERT_TRUE(load(tree, file11({{0}})));
    TreeBoughParam defaults;
    defaults.bone.length = 3.0f;
    EXPECT_TRUE(recordOf(tree.params) == recordOf(defaults));
    EXPECT_FLOAT_EQ(0.6f, tree.barkAmbient);
    EXPECT_EQ(2, tree.storedValue);

    // Tag 3 complete, tag 1 cut after two bytes.
    ASSERT_TRUE(load(tree, file11({tagInt(3, 9), {1, 0x10, 0x20}})));
    EXPECT_EQ(9, tree.storedValue);
    EXPECT_FLOAT_EQ(0.6f, tree.barkAmbient);
}

TEST_F(TreeFile, UnknownTagCarriesNoValue)
{
    // Tag 20 in front of tag 1 of a level record: the next byte is read as a tag.
    Bytes bytes = {20};
    const Bytes segments = tagInt(1, 7);
    bytes.insert(bytes.end(), segments.begin(), segments.end());
    bytes.push_back(0);
    FileArray file(bytes.data(), uint32_t(bytes.size()), false);
    TreeLevelParam level;
    level.read(file);
    EXPECT_EQ(7, level.segments);
    // Reading has to stop right behind the closing zero, since in a real file the next entry
    // starts there.
    EXPECT_EQ(int32_t(bytes.size()), file.tell());
    EXPECT_FLOAT_EQ(0.7f, level.boneShare);
}

TEST_F(TreeFile, LeftOutEntriesLeaveNoTag)
{
    Tree bare(0);
    const Bytes bytes = save(bare);
    // The record of a bough that was never grown takes 24 bytes, so the tail of the file has fixed
    // positions: tag 7 with its count at 0 to 4, tag 8 at 5, tag 9 with the seed at 6 to 10, the
    // closing zero at 11.
    const size_t afterBough = boughOffset(bare) + 24;
    // Guards the indexed reads below against a file that came out too short.
    ASSERT_GT(bytes.size(), afterBough + 10);
    // No bark texture: tag 7 follows the bough; no variants: the seed ends the record.
    EXPECT_EQ(7, bytes[afterBough]);
    EXPECT_EQ(8, bytes[afterBough + 5]);
    EXPECT_EQ(9, bytes[afterBough + 6]);
    EXPECT_EQ(afterBough + 12, bytes.size());
    EXPECT_EQ(0, bytes.back());

    Tree grown(0);
    grow(grown, true);
    const Bytes full = save(grown);
    FileArray bough(1024);
    grown.boughOf(0).write(bough);
    // With a bark texture tag 6 comes directly after the bough, where the bare tree has tag 7.
    EXPECT_EQ(6, full[boughOffset(grown) + size_t(bough.size())]);

    // A foliage object without a stored texture and a leaf without one: tags taken back.
    Tree plain(0);
    grow(plain, false);
    Tree::Foliage& leaves = *plain.foliageList().getHead()->element;
    // Leaves the leaf in the list but without a picture, so its record has to be written without a
    // texture entry.
    leaves.branch.leaves.getHead()->element->texture.release();
    FileArray object(4096);
    leaves.write(object);
    FileArray reread(const_cast<uint8_t*>(object.data()), uint32_t(object.size()), false);
    TreeRecord::Reader reader(reread, 11);
    Tree::Foliage copy(&plain, String(), false);
    ASSERT_TRUE(copy.read(reader));
    EXPECT_EQ(0, copy.param.textureStored);
    // The whole record has to be used up. A tag left without its value would make the reader take
    // following bytes for something else and end at a different place.
    EXPECT_EQ(reread.size(), reread.tell());
    ASSERT_EQ(1, *copy.branch.leaves.getCountRef());
    EXPECT_TRUE(copy.branch.leaves.getHead()->element->texture.isEmpty());
}

TEST_F(TreeFile, HostileCountsAndVersionsAreRefused)
{
    Tree base(0);
    srand(3);
    // Gives the bough some bones, so the patched files are those of a grown trunk and differ from
    // the good one in the patched number.
    Tree::Bough::genBones(base.boughOf(0), base.params);
    const Bytes valid = save(base);
    const size_t bough = boughOffset(base);
    // Overwrites four bytes in a copy and keeps the length, so each of these cases has one wrong
    // number in an otherwise good file.
    auto withInt = [&](size_t offset, int32_t value) {
        Bytes bytes = valid;
        memcpy(bytes.data() + offset, &value, 4);
        return bytes;
    };
    Bytes badVersion = valid;
    badVersion[3] = '2';
    // Announces a million characters and then ends, so the length has to be checked against what
    // the file still holds.
    Bytes hugeName = {8, 1};
    appendInt(hugeName, 1000000);
    Bytes hugePlacements = tagInt(4, 1000000);
    Bytes hugeLeaves = {8, 3};
    const Bytes leafCount = tagInt(1, 1000000);
    hugeLeaves.insert(hugeLeaves.end(), leafCount.begin(), leafCount.end());
    Bytes placements = {8};
    placements.insert(placements.end(), hugePlacements.begin(), hugePlacements.end());
    // More foliage objects than a real tree has, each an empty record of one byte.
    Bytes manyFoliage = tagInt(7, Tree::maxFoliageObjects + 1);
    manyFoliage.push_back(8);
    // The zeros really are there, one closed record for each announced object, so the data does
    // not run out and the limit itself has to refuse the file.
    manyFoliage.insert(manyFoliage.end(), size_t(Tree::maxFoliageObjects + 1), 0);
    // The last number announces 2147483647 bytes of texture, and the file ends after it.
    Bytes hugeTexture = {6};
    appendInt(hugeTexture, 1);
    appendInt(hugeTexture, 0x7fffffff);
    const struct {
        const char* name;
        Bytes bytes;
    } cases[] = {
        {"version v1.2", badVersion},
        {"version text only", {'v', '1', '.'}},
        {"bone count", withInt(bough, 0x7fffffff)},
        {"roots of many points", withInt(bough + 8, 5000)},
        {"child count", withInt(bough + 12, 100000)},
        {"level 7", withInt(bough + 16, 7)},
        {"foliage count", file11({tagInt(7, 1000000), {8, 0}})},
        {"foliage objects past the limit", file11({manyFoliage})},
        {"foliage name", file11({tagInt(7, 1), hugeName})},
        {"placement count", file11({tagInt(7, 1), placements})},
        {"leaf count", file11({tagInt(7, 1), hugeLeaves})},
        {"texture bytes", file11({hugeTexture})},
    };
    // Grown and given a value of its own, so the tree differs from an empty one and a refused load
    // that had already changed or cleared something would show in the next save.
    Tree tree(0);
    tree.storedValue = 77;
    grow(tree, false);
    const Bytes before = save(tree);
    for (const auto& c : cases) {
        // The same tree goes through all cases, so each refusal has to leave it complete for the
        // next.
        EXPECT_FALSE(load(tree, c.bytes)) << c.name;
        EXPECT_TRUE(save(tree) == before) << c.name;
    }
    // The unpatched file loads and changes the tree. This shows that the cases above fail because
    // of their patches and that the comparison notices a change.
    EXPECT_TRUE(load(tree, valid));
    EXPECT_FALSE(save(tree) == before);
}

TEST_F(TreeFile, ImpostorsPastTheLargestSizeAreMadeAtIt)
{
    // The edge the file asks for, the impostor's width and height.
    const struct {
        TreeIntPair asked;
        UINT width, height;
    } cases[] = {
        {{4096, 4096}, Tree::Branch::maxEdge, Tree::Branch::maxEdge},
        {{64, 100000}, 64, Tree::Branch::maxEdge},
        {{Tree::Branch::maxEdge, 32}, Tree::Branch::maxEdge, 32},
    };
    for (const auto& c : cases) {
        Tree grown(0);
        grow(grown, false);
        // Changed after growing, so the saved file asks for this size while the picture in memory
        // has the old one. The picture checked below is made during the load.
        grown.foliageList().getHead()->element->param.branch.textureSize = c.asked;
        Tree read(0);
        ASSERT_TRUE(load(read, save(grown)));
        const Tree::Foliage& foliage = *read.foliageList().getHead()->element;
        ASSERT_FALSE(foliage.texture.isEmpty());
        const D3DSURFACE_DESC desc = foliage.texture.getLevelDesc(0);
        // Each side is limited by itself: 64 by 100000 keeps its width of 64 and has just the
        // height cut to maxEdge.
        EXPECT_EQ(desc.Width, c.width) << c.asked.first;
        EXPECT_EQ(desc.Height, c.height) << c.asked.second;
        // The stored value stays as the file has it.
        EXPECT_EQ(foliage.param.branch.textureSize.first, c.asked.first);
    }
}
