// The room file's block of tray bindings: exact bytes, tags in any order, damaged blocks.
#include <gtest/gtest.h>

#include <stdint.h>
#include <string>
#include <vector>

#include "core/FileArray.h"
#include "items/IconManager.h"

namespace {

// Little-endian fields appended one by one.
struct Bytes {
    std::vector<uint8_t> data;

    // Lowest byte first: 1 becomes 01 00 00 00. The cast to unsigned comes before the shift so
    // that negative values such as -1 give their plain bit pattern.
    Bytes& i32(int32_t v)
    {
        for (int i = 0; i < 4; ++i)
            data.push_back(uint8_t(uint32_t(v) >> (8 * i)));
        return *this;
    }
    // The length in bytes, then the characters with no terminating zero.
    Bytes& text(const std::string& s)
    {
        i32(int32_t(s.size()));
        data.insert(data.end(), s.begin(), s.end());
        return *this;
    }
    // Each field is a tag and its text, and tag 0 closes the record. With one-letter texts that is
    // 3 * (4 + 4 + 1) + 4 = 31 bytes.
    Bytes& record(const std::string& name, const std::string& tray, const std::string& slot)
    {
        return i32(1).text(name).i32(2).text(tray).i32(3).text(slot).i32(0);
    }
};

IconManager::TrayBinding* binding(const wchar_t* name, const wchar_t* tray, const wchar_t* slot)
{
    IconManager::TrayBinding* b = new IconManager::TrayBinding();
    b->name = name;
    b->trayId = tray;
    b->slotName = slot;
    // Any value other than -1 will do: the round trip below shows that it is not stored.
    b->index = 2;
    return b;
}

std::vector<uint8_t> contents(FileArray& file)
{
    return std::vector<uint8_t>(file.getBuffer(), file.getBuffer() + file.size());
}

// Reads bytes as a block; the bindings as "name|tray|slot" texts.
bool readBlock(const Bytes& bytes, std::vector<std::wstring>& out, int32_t* endPosition = nullptr)
{
    FileArray file(64);
    file.write(bytes.data.data(), int32_t(bytes.data.size()));
    // Writing leaves the position at the end, so it goes back to the start for the reader.
    file.seek(0, SeekStart);
    SCList<IconManager::TrayBinding> list;
    // An entry already in the list. No case expects it in the result, not even those that fail, so
    // the reader has to empty the list first.
    list.append(binding(L"stale", L"x", L"y"));
    bool ok = IconManager::readBindingBlock(file, list);
    out.clear();
    for (SCList<IconManager::TrayBinding>::Node* n = list.getHead(); n; n = n->next)
        out.push_back(std::wstring(n->element->name.getText()) + L"|" + n->element->trayId.getText() + L"|" +
                      n->element->slotName.getText());
    if (endPosition)
        *endPosition = file.tell();
    return ok;
}

TEST(TrayBlock, WritesCountRecordsAndEndTagAndReadsThemBackByteExact)
{
    SCList<IconManager::TrayBinding> list;
    list.append(binding(L"C:\\Users\\me\\Desktop\\a.txt", L"Ab3dE5gH9kLm", L"Slot1"));
    list.append(binding(L"C:\\b", L"Zz0000000000", L""));
    FileArray file(64);
    ASSERT_TRUE(IconManager::writeBindingBlock(file, list));
    Bytes expected;
    // Tag 1 with the count of 2, then tag 2, which opens the records.
    expected.i32(1).i32(2).i32(2);
    expected.record("C:\\Users\\me\\Desktop\\a.txt", "Ab3dE5gH9kLm", "Slot1").record("C:\\b", "Zz0000000000", "");
    expected.i32(0);
    EXPECT_EQ(contents(file), expected.data);

    file.seek(0, SeekStart);
    SCList<IconManager::TrayBinding> back;
    ASSERT_TRUE(IconManager::readBindingBlock(file, back));
    EXPECT_EQ(back.getHead()->element->index, -1); // the slot number is not stored
    // Writing the list that was read must give the same bytes, although the index has changed from
    // 2 to -1.
    FileArray again(64);
    ASSERT_TRUE(IconManager::writeBindingBlock(again, back));
    EXPECT_EQ(contents(again), expected.data);
}

// A name no 8-bit code page holds is stored in its escaped form (printable ASCII) and read back
// whole; a plain name of before reads as it is.
TEST(TrayBlock, AnyItemNameSurvivesTheEightBitText)
{
    SCList<IconManager::TrayBinding> list;
    list.append(binding(L"C:\\D\\\u65e5\u672c \u0416.txt", L"Ab3dE5gH9kLm", L"Slot1"));
    FileArray file(64);
    ASSERT_TRUE(IconManager::writeBindingBlock(file, list));
    Bytes expected;
    // The leading bar marks the escaped form, and each character outside ASCII becomes its UTF-8
    // bytes in hex: U+65E5 gives %E6%97%A5 and U+0416 gives %D0%96. The blank, colon and
    // backslashes stay as they are.
    expected.i32(1).i32(1).i32(2).record("|C:\\D\\%E6%97%A5%E6%9C%AC %D0%96.txt", "Ab3dE5gH9kLm", "Slot1").i32(0);
    EXPECT_EQ(contents(file), expected.data);
    std::vector<std::wstring> back;
    // Reads the bytes built by hand, not the written file, so that the reader is checked apart
    // from the writer.
    ASSERT_TRUE(readBlock(expected, back));
    ASSERT_EQ(1u, back.size());
    EXPECT_EQ(L"C:\\D\\\u65e5\u672c \u0416.txt|Ab3dE5gH9kLm|Slot1", back[0]);
}

TEST(TrayBlock, EmptyListIsCountZero)
{
    SCList<IconManager::TrayBinding> list;
    FileArray file(64);
    ASSERT_TRUE(IconManager::writeBindingBlock(file, list));
    // Tag 2 is written even with no records to follow, so an empty block is four numbers, 16
    // bytes.
    EXPECT_EQ(contents(file), Bytes().i32(1).i32(0).i32(2).i32(0).data);
}

TEST(TrayBlock, ReaderTakesTagsInAnyOrderAndSkipsUnknownOnes)
{
    const std::wstring ab = L"a|t|s";
    // Unknown tags are skipped as bare numbers, since their payload size cannot be known. A failed
    // read keeps the records completed before the cut but drops a half-read one. Lengths and
    // counts are held against the bytes left: the text of 1000 and the count of 100000 each have 8
    // bytes behind them, so both are refused.
    struct Case {
        const char* what;
        Bytes bytes;
        bool ok;
        std::vector<std::wstring> bindings;
    } cases[] = {
        {"as written", Bytes().i32(1).i32(1).i32(2).record("a", "t", "s").i32(0), true, {ab}},
        {"unknown block tags around", Bytes().i32(7).i32(1).i32(1).i32(9).i32(2).record("a", "t", "s").i32(0), true, {ab}},
        {"unknown record tag skipped without payload",
         Bytes().i32(1).i32(1).i32(2).i32(1).text("a").i32(5).i32(2).text("t").i32(3).text("s").i32(0).i32(0), true, {ab}},
        {"record fields in another order",
         Bytes().i32(1).i32(1).i32(2).i32(3).text("s").i32(1).text("a").i32(2).text("t").i32(0).i32(0), true, {ab}},
        {"tag 2 before tag 1 reads no records", Bytes().i32(2).i32(1).i32(0).i32(0), true, {}},
        {"count zero", Bytes().i32(1).i32(0).i32(2).i32(0), true, {}},
        {"end tag only", Bytes().i32(0), true, {}},
        {"cut before the end tag", Bytes().i32(1).i32(1).i32(2).record("a", "t", "s"), false, {ab}},
        {"cut inside a record", Bytes().i32(1).i32(1).i32(2).i32(1).text("a"), false, {}},
        {"text longer than the bytes left", Bytes().i32(1).i32(1).i32(2).i32(1).i32(1000).i32(0).i32(0), false, {}},
        {"negative text length", Bytes().i32(1).i32(1).i32(2).i32(1).i32(-4).i32(0).i32(0), false, {}},
        {"count beyond the bytes left", Bytes().i32(1).i32(100000).i32(2).i32(0), false, {}},
        {"negative count", Bytes().i32(1).i32(-1).i32(2).i32(0), false, {}},
    };
    for (const Case& c : cases) {
        std::vector<std::wstring> got;
        EXPECT_EQ(readBlock(c.bytes, got), c.ok) << c.what;
        EXPECT_EQ(got, c.bindings) << c.what;
    }
}

TEST(TrayBlock, ReadingStopsRightAfterTheEndTag)
{
    Bytes bytes = Bytes().i32(1).i32(1).i32(2).record("a", "t", "s").i32(0);
    // Taken before the next tag is added: 12 bytes of head, 31 of record and 4 of end tag make 47,
    // and the reader must stop there although 8 more bytes follow.
    size_t blockSize = bytes.data.size();
    bytes.i32(9).i32(12345); // the room file's next tag
    std::vector<std::wstring> got;
    int32_t end = 0;
    ASSERT_TRUE(readBlock(bytes, got, &end));
    EXPECT_EQ(size_t(end), blockSize);
}

} // namespace
