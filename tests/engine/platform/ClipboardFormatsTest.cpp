// Clipboard formats: byte-exact layouts of every block written, read back, and hostile
// blocks (offsets and counts past the end, unterminated names) refused without harm.
#include "platform/ClipboardFormat.h"

#include "ComTest.h"
#include "ClipboardTestTools.h"
#include "core/ArrayHeap.h"
#include "core/String.h"
#include "platform/ItemIDList.h"

#include <gtest/gtest.h>

#include <shlobj.h>

using namespace ClipboardTestTools;

namespace {

// Goes by the stored length, not by the first zero, so zeros inside a text take part in the
// comparison.
std::wstring textOf(const String& s)
{
    return std::wstring(s.getText(), s.getText() + s.getLength());
}

// COM for the test's thread.
class ClipboardFormatFiles : public ComTest
{
};

} // namespace

// ---- Shell IDList Array

TEST(ClipboardFormatShellIdList, LayoutOfParentAndTwoChildren)
{
    // Each list is its items followed by a two-byte terminator: 18 + 2 = 20, 6 + 8 + 2 = 16 and 22
    // + 2 = 24.
    Bytes parentBytes = rawList({18});      // 20 bytes
    Bytes firstBytes = rawList({6, 8});     // 16 bytes
    Bytes secondBytes = rawList({22});      // 24 bytes
    ItemIDList parent = listOf(parentBytes);
    ArrayHeap<ItemIDList> children(2);
    *children.at(0) = listOf(firstBytes);
    *children.at(1) = listOf(secondBytes);

    HGLOBAL stored = nullptr;
    HGLOBAL block = ClipboardFormat::writeShellIdList(children, parent, &stored);
    ASSERT_NE(block, nullptr);
    // The optional last argument receives the same handle that is returned, so there is one block
    // and it is freed once.
    EXPECT_EQ(stored, block);
    Bytes b = contentOf(block);
    // The header is the child count and three offsets, 16 bytes. The parent follows at 16, the
    // first child at 16 + 20 = 36 and the second at 36 + 16 = 52. The lists end at 52 + 24 = 76,
    // and four spare zero bytes make 80.
    ASSERT_EQ(b.size(), 80u);
    EXPECT_EQ(wordAt(b, 0), 2u);
    EXPECT_EQ(wordAt(b, 4), 16u);
    EXPECT_EQ(wordAt(b, 8), 36u);
    EXPECT_EQ(wordAt(b, 12), 52u);
    EXPECT_EQ(Bytes(b.begin() + 16, b.begin() + 36), parentBytes);
    EXPECT_EQ(Bytes(b.begin() + 36, b.begin() + 52), firstBytes);
    EXPECT_EQ(Bytes(b.begin() + 52, b.begin() + 76), secondBytes);
    EXPECT_EQ(Bytes(b.begin() + 76, b.end()), Bytes(4, 0));

    ItemIDList readParent;
    ArrayHeap<ItemIDList> readChildren;
    EXPECT_EQ(ClipboardFormat::readShellIdList(block, readParent, readChildren), 1);
    EXPECT_EQ(bytesOf(readParent), parentBytes);
    ASSERT_EQ(readChildren.getCount(), 2);
    EXPECT_EQ(bytesOf(*readChildren.at(0)), firstBytes);
    EXPECT_EQ(bytesOf(*readChildren.at(1)), secondBytes);
    GlobalFree(block);
}

TEST(ClipboardFormatShellIdList, EmptyListsAreWrittenAsBareTerminators)
{
    ItemIDList desktop;
    // An array made with a count already holds that many default items, here one empty list.
    ArrayHeap<ItemIDList> children(1);
    HGLOBAL block = ClipboardFormat::writeShellIdList(children, desktop);
    ASSERT_NE(block, nullptr);
    Bytes b = contentOf(block);
    // 12 header bytes, two terminators, two spare bytes.
    ASSERT_EQ(b.size(), 18u);
    // With one child the header is 4 + 2 * 4 = 12 bytes, so the parent's terminator is at 12 and
    // the child's at 14.
    EXPECT_EQ(wordAt(b, 4), 12u);
    EXPECT_EQ(wordAt(b, 8), 14u);
    GlobalFree(block);
}

// The name is printed when a check fails, to tell which block of the loop it was.
struct HostileIdList {
    const char* name;
    Bytes bytes;
};

// Every case but the first is the good block with one thing changed. That block has 28 bytes: the
// header up to 12, the parent from 12 to 20 and one child from 20 to 28.
TEST(ClipboardFormatShellIdList, HostileBlocksAreRefusedAndLeaveTheOutputs)
{
    Bytes list = rawList({6});  // 8 bytes
    Bytes good;
    putWord(good, 0, 1);
    putWord(good, 4, 12);
    putWord(good, 8, 20);
    good.insert(good.end(), list.begin(), list.end());
    good.insert(good.end(), list.begin(), list.end());

    std::vector<HostileIdList> cases;
    cases.push_back({"shorter than the header", Bytes(7, 0)});
    Bytes hugeCount = good;
    // The header needs 4 * (count + 2) bytes. In 32 bits this count wraps that to 4, which would
    // seem to fit, so the reader has to refuse it without relying on such a product.
    putWord(hugeCount, 0, 0xFFFFFFFFu);
    cases.push_back({"cidl huge", hugeCount});
    Bytes tableTooLong = good;
    // Six children need a header of 4 * 8 = 32 bytes, more than the 28 there are.
    putWord(tableTooLong, 0, 6);
    cases.push_back({"offset table past the end", tableTooLong});
    Bytes parentPast = good;
    // 28 is the block's size, so not even a terminator can be read there.
    putWord(parentPast, 4, 28);
    cases.push_back({"parent offset at the end", parentPast});
    Bytes childFar = good;
    putWord(childFar, 8, 0x7FFFFFF0u);
    cases.push_back({"child offset far past the end", childFar});
    Bytes childCut = good;
    putWord(childCut, 8, 24);  // 4 bytes left, the item claims 6
    cases.push_back({"child runs past the end", childCut});
    Bytes unterminated = good;
    // The child's six-byte item now ends exactly at the end of the block, at 26, and the two bytes
    // of the terminator are gone.
    unterminated.resize(unterminated.size() - 2);
    cases.push_back({"last list without terminator", unterminated});
    Bytes lastByte = good;
    // At offset 27 a single byte is left, but an item's size field takes two.
    putWord(lastByte, 8, uint32_t(good.size() - 1));
    cases.push_back({"child on the last byte", lastByte});

    HGLOBAL goodBlock = blockOf(good);
    ItemIDList goodParent;
    ArrayHeap<ItemIDList> goodChildren;
    // The unchanged block has to be accepted first, or the refusals below could have some other
    // cause.
    ASSERT_EQ(ClipboardFormat::readShellIdList(goodBlock, goodParent, goodChildren), 1) << "the unbroken block";
    EXPECT_EQ(goodChildren.getCount(), 1);
    GlobalFree(goodBlock);

    Bytes keptParent = rawList({10});
    for (const HostileIdList& c : cases) {
        HGLOBAL block = blockOf(c.bytes);
        // The outputs start with contents that no case contains, a ten-byte item and three
        // children, so a reader that stores the parent before it has checked the children is
        // caught.
        ItemIDList parent = listOf(keptParent);
        ArrayHeap<ItemIDList> children(3);
        EXPECT_EQ(ClipboardFormat::readShellIdList(block, parent, children), 0) << c.name;
        EXPECT_EQ(bytesOf(parent), keptParent) << c.name;
        EXPECT_EQ(children.getCount(), 3) << c.name;
        GlobalFree(block);
    }
    ItemIDList parent;
    ArrayHeap<ItemIDList> children;
    EXPECT_EQ(ClipboardFormat::readShellIdList(nullptr, parent, children), 0);
}

// ---- File group descriptors

namespace {

FILEDESCRIPTORW descriptor(const wchar_t* name, DWORD size)
{
    FILEDESCRIPTORW d;
    // Clearing the record first leaves the rest of the name and the unused fields zero. The name
    // has to fit into MAX_PATH units with its zero.
    memset(&d, 0, sizeof d);
    d.dwFlags = FD_FILESIZE;
    d.nFileSizeLow = size;
    wcscpy(d.cFileName, name);
    return d;
}

// The count is passed apart from the records so that a test can claim more records than it
// supplies.
Bytes groupOf(uint32_t count, const std::vector<FILEDESCRIPTORW>& records)
{
    Bytes bytes;
    putWord(bytes, 0, count);
    for (const FILEDESCRIPTORW& r : records) {
        const BYTE* p = reinterpret_cast<const BYTE*>(&r);
        bytes.insert(bytes.end(), p, p + sizeof r);
    }
    return bytes;
}

} // namespace

TEST(ClipboardFormatFileGroup, RecordsAreReadInOrder)
{
    // The block is a four-byte count followed by the packed records, here 4 + 2 * 592 = 1188
    // bytes.
    ASSERT_EQ(sizeof(FILEDESCRIPTORW), 592u);
    HGLOBAL block = blockOf(groupOf(2, {descriptor(L"first.jpg", 100), descriptor(L"second.png", 200)}));
    ArrayHeap<FILEDESCRIPTORW> output;
    EXPECT_EQ(ClipboardFormat::readFileGroupDescriptor(block, output), 1);
    ASSERT_EQ(output.getCount(), 2);
    EXPECT_STREQ(output.at(0)->cFileName, L"first.jpg");
    EXPECT_EQ(output.at(1)->nFileSizeLow, 200u);
    EXPECT_STREQ(output.at(1)->cFileName, L"second.png");
    GlobalFree(block);
}

TEST(ClipboardFormatFileGroup, CountBelowOneEmptiesTheOutput)
{
    // 0x80000000 is negative when taken as a signed int. Like zero it is no error: the call
    // succeeds and the three old records are dropped.
    for (uint32_t count : {0u, 0x80000000u}) {
        HGLOBAL block = blockOf(groupOf(count, {}));
        ArrayHeap<FILEDESCRIPTORW> output(3);
        EXPECT_EQ(ClipboardFormat::readFileGroupDescriptor(block, output), 1) << count;
        EXPECT_EQ(output.getCount(), 0) << count;
        GlobalFree(block);
    }
}

TEST(ClipboardFormatFileGroup, ShortBlocksAndUnterminatedNamesAreRefused)
{
    FILEDESCRIPTORW noZero = descriptor(L"", 1);
    // Fills the whole array, leaving no unit for the terminating zero.
    for (int i = 0; i < MAX_PATH; ++i)
        noZero.cFileName[i] = L'x';
    Bytes oneShort = groupOf(1, {descriptor(L"a.txt", 1)});
    // One record needs 4 + 592 = 596 bytes; this leaves 595.
    oneShort.pop_back();
    // Three claimed records need 1780 bytes where two give 1188. For the huge count, 0x7FFFFFFF *
    // 592 wraps to -592 in 32 bits, which would pass a plain size comparison. In the last case the
    // first record is good, yet the whole block is refused.
    const std::pair<const char*, Bytes> cases[] = {
        {"count word cut", Bytes(3, 0)},
        {"count above the records", groupOf(3, {descriptor(L"a.txt", 1), descriptor(L"b.txt", 2)})},
        {"count huge", groupOf(0x7FFFFFFFu, {descriptor(L"a.txt", 1)})},
        {"record one byte short", oneShort},
        {"name without zero", groupOf(2, {descriptor(L"a.txt", 1), noZero})},
    };
    for (const auto& c : cases) {
        HGLOBAL block = blockOf(c.second);
        // The marked record shows that a refusal leaves the output as it was, with nothing cleared
        // or partly filled.
        ArrayHeap<FILEDESCRIPTORW> output(1);
        *output.at(0) = descriptor(L"kept", 7);
        EXPECT_EQ(ClipboardFormat::readFileGroupDescriptor(block, output), 0) << c.first;
        ASSERT_EQ(output.getCount(), 1) << c.first;
        EXPECT_STREQ(output.at(0)->cFileName, L"kept") << c.first;
        GlobalFree(block);
    }
}

// ---- Dword and texts

TEST(ClipboardFormatDword, WrittenAsFourBytesAndReadBack)
{
    HGLOBAL block = ClipboardFormat::writeDword(DROPEFFECT_MOVE | DROPEFFECT_LINK);
    ASSERT_NE(block, nullptr);
    // Move is 2 and link is 4, so the value is 6, stored with its low byte first.
    EXPECT_EQ(contentOf(block), Bytes({6, 0, 0, 0}));
    EXPECT_EQ(ClipboardFormat::readDword(block), 6);
    GlobalFree(block);

    // Fewer than four bytes give -1, the same answer as for a null handle.
    HGLOBAL shortBlock = blockOf(Bytes({1, 2, 3}));
    EXPECT_EQ(ClipboardFormat::readDword(shortBlock), -1);
    GlobalFree(shortBlock);
    EXPECT_EQ(ClipboardFormat::readDword(nullptr), -1);
}

struct TextCase {
    const char* name;
    Bytes bytes;
    std::wstring expected;
};

TEST(ClipboardFormatText, EightBitTextsTakeEveryByteButTheLast)
{
    // The last byte is dropped whatever it is, and no zero is searched for: six bytes give five
    // characters, two of them zeros. The expected string needs its explicit length, as a plain
    // literal would end at the first zero.
    const TextCase cases[] = {
        {"inner zeros kept", {'a', 'b', 'c', 0, 0, 0}, std::wstring(L"abc\0\0", 5)},
        {"high bytes as Latin-1", {'c', 'a', 'f', 0xE9, 0xFF, 0x80, 0}, L"caf\u00e9\u00ff\u0080"},
        {"unterminated: last byte dropped", {'a', 'b', 'c', 'd'}, L"abc"},
        {"one byte", {'z'}, L""},
    };
    for (const TextCase& c : cases) {
        HGLOBAL block = blockOf(c.bytes);
        String text(L"old");
        EXPECT_EQ(ClipboardFormat::readText8(block, text), 1) << c.name;
        EXPECT_EQ(textOf(text), c.expected) << c.name;
        // The stored text has a zero behind its last character, beyond the counted length.
        EXPECT_EQ(text.getText()[text.getLength()], 0) << c.name;
        GlobalFree(block);
    }
    String kept(L"kept");
    // A null handle is refused and the old text stays, unlike the one-byte block, which succeeds
    // with an empty text.
    EXPECT_EQ(ClipboardFormat::readText8(nullptr, kept), 0);
    EXPECT_EQ(textOf(kept), L"kept");
}

TEST(ClipboardFormatText, WideTextsTakeWholeUnitsButTheLast)
{
    // The length of 10 takes in the written zero, which a plain literal would lose. It is the unit
    // that the reader drops.
    Bytes url = wideBytes(std::wstring(L"http://x/\0", 10));
    Bytes odd = wideBytes(L"ab\u20ac");
    // Three units and one byte make 7 bytes. These hold 3 whole units, and without the last of
    // them "ab" remains.
    odd.push_back(0x41);
    const TextCase cases[] = {
        {"terminated", url, L"http://x/"},
        {"unterminated: last unit dropped", wideBytes(L"abcd"), L"abc"},
        {"odd size: last byte and last unit dropped", odd, L"ab"},
        {"one byte", {0x41}, L""},
    };
    for (const TextCase& c : cases) {
        HGLOBAL block = blockOf(c.bytes);
        String text(L"old");
        EXPECT_EQ(ClipboardFormat::readText16(block, text), 1) << c.name;
        EXPECT_EQ(textOf(text), c.expected) << c.name;
        GlobalFree(block);
    }
}

// ---- Writers of names, with files of the test's own desktop folder

TEST_F(ClipboardFormatFiles, DropFilesHoldTheParsingNamesAfterTheHeader)
{
    ShellFiles files;
    ASSERT_TRUE(files.add(L"clip a.txt"));
    ASSERT_TRUE(files.add(L"clip b.txt"));
    ArrayHeap<ItemIDList> items;
    fillArray(items, files.lists);

    HGLOBAL block = ClipboardFormat::writeDropFiles(items);
    ASSERT_NE(block, nullptr);
    Bytes b = contentOf(block);
    // Each path is followed by its own zero; one more zero ends the list. The size is therefore 20
    // header bytes, two per unit of the joined names and two for that last zero.
    std::wstring joined = files.paths[0] + L'\0' + files.paths[1] + L'\0';
    ASSERT_EQ(b.size(), 22 + 2 * joined.size());
    EXPECT_EQ(wordAt(b, 0), 20u);   // pFiles
    EXPECT_EQ(wordAt(b, 4), 0u);    // pt
    EXPECT_EQ(wordAt(b, 8), 0u);
    EXPECT_EQ(wordAt(b, 12), 0u);   // fNC
    EXPECT_EQ(wordAt(b, 16), 1u);   // fWide
    Bytes names = wideBytes(joined + L'\0');
    EXPECT_EQ(Bytes(b.begin() + 20, b.end()), names);

    // The system's own reader agrees.
    HDROP drop = static_cast<HDROP>(block);
    // The index 0xFFFFFFFF asks for the number of files instead of a name.
    ASSERT_EQ(DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0), 2u);
    wchar_t name[MAX_PATH];
    DragQueryFileW(drop, 1, name, MAX_PATH);
    EXPECT_EQ(std::wstring(name), files.paths[1]);
    GlobalFree(block);
}

TEST_F(ClipboardFormatFiles, FileNamesAreTheFirstItemsParsingNameWithItsZero)
{
    ShellFiles files;
    ASSERT_TRUE(files.add(L"clip name.txt"));
    const std::wstring& path = files.paths[0];

    HGLOBAL wide = ClipboardFormat::writeFileNameW(files.lists[0]);
    ASSERT_NE(wide, nullptr);
    // The zero is part of the block, so the reader, which drops the last unit, gives back the
    // exact path.
    EXPECT_EQ(contentOf(wide), wideBytes(path + L'\0'));
    String read;
    EXPECT_EQ(ClipboardFormat::readText16(wide, read), 1);
    EXPECT_EQ(textOf(read), path);
    GlobalFree(wide);

    HGLOBAL narrow = ClipboardFormat::writeFileName(files.lists[0]);
    ASSERT_NE(narrow, nullptr);
    // Narrows each wide character to one byte, which holds only while the path is ASCII.
    Bytes expected(path.begin(), path.end());  // the path is plain ASCII
    expected.push_back(0);
    EXPECT_EQ(contentOf(narrow), expected);
    EXPECT_EQ(ClipboardFormat::readText8(narrow, read), 1);
    EXPECT_EQ(textOf(read), path);
    GlobalFree(narrow);
}
