// Texts in files: stored text records and hostile counts, whole text files by their
// byte-order mark, and byte-exact round trips in each encoding (memory and disk).
#include "core/FileArray.h"
#include "core/FileInterface.h"
#include "core/FileSystem.h"
#include "core/String.h"
#include "core/StringConvert.h"
#include "core/StringIO.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

namespace
{
    typedef std::vector<uint8_t> Bytes;

    std::wstring units(const String& s)
    {
        // The length is passed explicitly, so zeros inside the text are compared too and do not
        // end it.
        return std::wstring(s.getText(), size_t(s.getLength()));
    }

    Bytes contentOf(FileArray& file)
    {
        // Takes the whole content whatever the current position is, and does not move it. A null
        // pointer gives an empty vector.
        const uint8_t* data = file.data();
        return data ? Bytes(data, data + file.size()) : Bytes();
    }

    Bytes le32(int32_t value)
    {
        // The shifts work on an unsigned copy, so negative counts have defined bytes too: -1
        // becomes FF FF FF FF and 3 becomes 03 00 00 00.
        uint32_t v = uint32_t(value);
        return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    }

    Bytes operator+(Bytes a, const Bytes& b)
    {
        // The left operand was passed by value, so it can be extended in place while the caller's
        // vector stays as it was.
        a.insert(a.end(), b.begin(), b.end());
        return a;
    }

    // A fixed memory file over a copy of bytes, alive as long as the fixture.
    class MemoryText
    {
    public:
        explicit MemoryText(const Bytes& content)
            : bytes(content), file(bytes.empty() ? nullptr : bytes.data(), uint32_t(bytes.size()), false)
        {
        }
        FileArray& get() { return file; }

    private:
        // Must stay declared before file: members are initialised in the order of declaration, and
        // the initialiser of file takes its pointer and size from this vector.
        Bytes bytes;
        FileArray file;
    };

    String textOf(const std::wstring& text)
    {
        return String(text.c_str(), int(text.size()), false, false);
    }
}

TEST(StoredText, Utf16RecordIsCountThenUnits)
{
    FileArray file(64);
    // Encoding 1 stores 16-bit units, low byte first, after a four-byte count of units. There is
    // no terminator, so "abc" takes 4 + 3 * 2 = 10 bytes.
    ASSERT_TRUE(String(L"abc").writeTo(file, 1));
    EXPECT_EQ((Bytes{3, 0, 0, 0, 'a', 0, 'b', 0, 'c', 0}), contentOf(file));
    // Writing leaves the position behind the record, so it has to go back before the read.
    file.seek(0, SeekStart);
    // The target starts with other text, so that a read which appends or leaves something behind
    // is noticed.
    String back(L"old");
    ASSERT_TRUE(back.readFrom(file, 1));
    EXPECT_EQ(L"abc", units(back));
    EXPECT_EQ(10, file.tell());
}

TEST(StoredText, AnsiRecordIsCountThenBytes)
{
    FileArray file(64);
    // Encoding 0 stores one byte per character after the same count: 4 + 3 = 7 bytes.
    ASSERT_TRUE(String(L"abc").writeTo(file, 0));
    EXPECT_EQ((Bytes{3, 0, 0, 0, 'a', 'b', 'c'}), contentOf(file));
    file.seek(0, SeekStart);
    String back;
    ASSERT_TRUE(back.readFrom(file, 0));
    EXPECT_EQ(L"abc", units(back));
}

TEST(StoredText, RecordsRoundTripInSequence)
{
    struct Record
    {
        std::wstring text;
        int encoding;
    };
    // The list mixes both encodings, empty records and texts of exactly 8192 units, the longest
    // stored in full. The text with Hebrew and a surrogate pair uses encoding 1, since an 8-bit
    // code page generally cannot hold all its characters.
    const Record records[] = {
        {L"first", 0},
        {L"", 1},
        {L"Gr\u00fc\u00dfe \u20ac \u05d0 \U0001F600", 1},
        {L"", 0},
        {std::wstring(8192, L'w'), 1},
        {std::wstring(8192, L'n'), 0},
        {L"last", 1},
    };
    FileArray file(512);
    for (const Record& r : records)
        ASSERT_TRUE(textOf(r.text).writeTo(file, r.encoding));
    file.seek(0, SeekStart);
    for (const Record& r : records) {
        String back(L"old");
        // A record does not store its encoding, so the reader must pass the one used for writing.
        // A wrong one would also shift the start of the following records.
        ASSERT_TRUE(back.readFrom(file, r.encoding)) << r.text.size();
        EXPECT_EQ(r.text, units(back));
    }
    // The reads must end exactly at the end of the file: no record took too few or too many bytes.
    EXPECT_EQ(file.size(), file.tell());
}

TEST(StoredText, LongTextsAreStoredCutToTheLimit)
{
    FileArray file(4096);
    ASSERT_TRUE(textOf(std::wstring(9000, L'x')).writeTo(file, 1));
    ASSERT_TRUE(textOf(std::wstring(9000, L'y')).writeTo(file, 0));
    // The stored count has to be the shortened one, 8192 and not 9000. Otherwise the first read
    // would run into the second record.
    EXPECT_EQ(4 + 8192 * 2 + 4 + 8192, file.size());
    file.seek(0, SeekStart);
    String wide, narrow;
    ASSERT_TRUE(wide.readFrom(file, 1));
    ASSERT_TRUE(narrow.readFrom(file, 0));
    EXPECT_EQ(std::wstring(8192, L'x'), units(wide));
    EXPECT_EQ(std::wstring(8192, L'y'), units(narrow));
}

TEST(StoredText, HostileCountsAreRejected)
{
    struct HostileCase
    {
        const char* what;
        int encoding;
        Bytes content;
    };
    // The two cases with count 8193 supply all the bytes, so only the limit can refuse them.
    // 0x40000001 units make 0x80000002 bytes, which is negative in 32 signed bits and would pass a
    // plain "fits in the rest" comparison. The unknown encoding has enough bytes for either unit
    // width.
    const HostileCase cases[] = {
        {"negative count", 0, le32(-1) + Bytes{'a', 'b'}},
        {"most negative count", 1, le32(INT32_MIN) + Bytes{'a', 0}},
        {"count above limit, bytes present", 0, le32(8193) + Bytes(8193, 'a')},
        {"units above limit, bytes present", 1, le32(8193) + Bytes(8193 * 2, 'a')},
        {"count whose bytes overflow", 1, le32(0x40000001) + Bytes{'a', 0}},
        {"largest count", 0, le32(INT32_MAX) + Bytes{'a'}},
        {"count above remaining bytes", 0, le32(5) + Bytes{'a', 'b', 'c', 'd'}},
        {"units above remaining bytes", 1, le32(3) + Bytes{'a', 0, 'b', 0, 'c'}},
        {"count cut short", 0, Bytes{3, 0, 0}},
        {"empty file", 1, Bytes{}},
        {"unknown encoding", 2, le32(1) + Bytes{'a', 'a'}},
    };
    for (const HostileCase& c : cases) {
        MemoryText file(c.content);
        // A refused record must leave an empty text, not the old one, so each target begins with
        // content.
        String s(L"old");
        EXPECT_FALSE(s.readFrom(file.get(), c.encoding)) << c.what;
        EXPECT_EQ(0, s.getLength()) << c.what;
    }
}

TEST(StoredText, CountAtTheLimitIsAccepted)
{
    // Counterpart of the refused count 8193: the limit itself is still allowed, in both encodings.
    MemoryText ansi(le32(8192) + Bytes(8192, 'a'));
    String a;
    ASSERT_TRUE(a.readFrom(ansi.get(), 0));
    EXPECT_EQ(8192, a.getLength());
    // Two bytes of 0x30 form the unit 0x3030, which has the same value in either byte order.
    MemoryText wide(le32(8192) + Bytes(8192 * 2, 0x30));
    String w;
    ASSERT_TRUE(w.readFrom(wide.get(), 1));
    EXPECT_EQ(std::wstring(8192, wchar_t(0x3030)), units(w));
}

TEST(StoredText, AnsiRecordConvertsExactlyTheStoredBytes)
{
    // An inner zero is a unit of the text, and the byte after the record is not taken.
    MemoryText file(le32(3) + Bytes{'a', 0, 'b', 'c'});
    String s;
    ASSERT_TRUE(s.readFrom(file.get(), 0));
    EXPECT_EQ(std::wstring(L"a\0b", 3), units(s));
    // Four count bytes and three text bytes: the position stops before 'c'.
    EXPECT_EQ(7, file.get().tell());
}

TEST(StoredText, WriteReportsUnknownEncodingAndShortWrites)
{
    FileArray file(64);
    // The encoding has to be checked before the count is written, because a refused call must
    // leave the file empty.
    EXPECT_FALSE(String(L"abc").writeTo(file, 2));
    EXPECT_EQ(0, file.size());
    // A fixed memory file of 6 bytes takes the count and 2 of the 6 text bytes.
    Bytes room(6, 0);
    FileArray fixed(room.data(), uint32_t(room.size()), false);
    // The count itself fits, so the result must also depend on how much of the text was written.
    EXPECT_FALSE(String(L"abc").writeTo(fixed, 1));
}

TEST(TextFile, LoadsByByteOrderMark)
{
    struct MarkCase
    {
        const char* what;
        Bytes content;
        std::wstring text;
    };
    // FF FE selects UTF-16 and EF BB BF selects UTF-8; neither mark becomes part of the text. An
    // odd last byte after the UTF-16 mark is dropped. The incomplete UTF-8 sequence E2 82 is kept
    // as one unit per byte, 00E2 and 0082. The pair 3D D8 00 DE reads as D83D DE00, which is
    // U+1F600.
    const MarkCase cases[] = {
        {"empty file", {}, L""},
        {"one byte", {'A'}, L"A"},
        {"two bytes", {'A', 'B'}, L"AB"},
        {"UTF-16 mark", {0xFF, 0xFE, 'A', 0}, L"A"},
        {"UTF-16 mark only, odd byte", {0xFF, 0xFE, 'A'}, L""},
        {"UTF-16 odd last byte", {0xFF, 0xFE, 'A', 0, 'B'}, L"A"},
        {"UTF-16 pair", {0xFF, 0xFE, 0x3D, 0xD8, 0x00, 0xDE}, L"\U0001F600"},
        {"UTF-8 mark", {0xEF, 0xBB, 0xBF, 'A'}, L"A"},
        {"UTF-8 mark only", {0xEF, 0xBB, 0xBF}, L""},
        {"UTF-8 three and four bytes", {0xEF, 0xBB, 0xBF, 0xE2, 0x82, 0xAC, 0xF0, 0x9F, 0x98, 0x80},
         L"\u20ac\U0001F600"},
        {"UTF-8 cut at the end", {0xEF, 0xBB, 0xBF, 'A', 0xE2, 0x82}, L"A\u00e2\u0082"},
        {"no mark, inner zero", {'A', 0, 'B'}, std::wstring(L"A\0B", 3)},
    };
    for (const MarkCase& c : cases) {
        MemoryText file(c.content);
        String s(L"old");
        ASSERT_TRUE(s.loadFromFileArray(file.get())) << c.what;
        EXPECT_EQ(c.text, units(s)) << c.what;
        // The text must be followed by a zero unit, also when it is empty, because getText() is
        // handed to functions that expect a terminated string.
        EXPECT_EQ(0, s.getText()[s.getLength()]) << c.what;
    }
}

TEST(TextFile, ShortFilesWithMarkBytesReadAsAnsi)
{
    // Bytes above 7F are decoded by the code page of the machine, so the expected characters hold
    // for 1252 alone.
    if (GetACP() != 1252)
        GTEST_SKIP() << "the ANSI code page is not 1252";
    // The mark test needs three bytes: shorter files are plain 8-bit text.
    struct ShortCase
    {
        Bytes content;
        std::wstring text;
    };
    const ShortCase cases[] = {
        {{0xFF}, L"\u00ff"},
        {{0xFF, 0xFE}, L"\u00ff\u00fe"},
        {{0xEF, 0xBB}, L"\u00ef\u00bb"},
        {{0xE9, 'a'}, L"\u00e9a"},
    };
    for (const ShortCase& c : cases) {
        MemoryText file(c.content);
        String s;
        ASSERT_TRUE(s.loadFromFileArray(file.get()));
        EXPECT_EQ(c.text, units(s)) << c.content.size();
    }
}

TEST(TextFile, LoadStartsAtTheBeginningWhateverThePosition)
{
    MemoryText file({0xEF, 0xBB, 0xBF, 'h', 'i'});
    // Position 4 is the final 'i'. A loader that went on from there would miss the mark and return
    // "i".
    file.get().seek(4, SeekStart);
    String s;
    ASSERT_TRUE(s.loadFromFileArray(file.get()));
    EXPECT_EQ(L"hi", units(s));
}

TEST(TextFile, LoadFailsOnUnopenedFile)
{
    // A failed open still returns an object, so callers test isOpen() and not the pointer. The
    // object is closed at the end like an opened one.
    FileInterface* missing = FileSystem::open(String(L"Z:\\no\\such\\folder\\file.txt"), false, true, true);
    ASSERT_FALSE(missing->isOpen());
    String s(L"old");
    EXPECT_FALSE(s.loadFromFileArray(*missing));
    EXPECT_EQ(0, s.getLength());
    missing->close();
}

namespace
{
    // Mixes characters of one to four UTF-8 bytes, a surrogate pair and a CR LF, which would
    // change if a layer translated line ends.
    const wchar_t* sample = L"Gr\u00fc\u00dfe \u20ac\r\n\u05d0 \U0001F600 end";
    // Written out by hand, so that the expected bytes do not come from the conversion under test.
    const Bytes sampleUtf8 = {'G', 'r', 0xC3, 0xBC, 0xC3, 0x9F, 'e', ' ', 0xE2, 0x82, 0xAC, '\r', '\n',
                              0xD7, 0x90, ' ', 0xF0, 0x9F, 0x98, 0x80, ' ', 'e', 'n', 'd'};

    Bytes utf16Bytes(const std::wstring& text)
    {
        Bytes bytes;
        for (wchar_t u : text) {
            // Low byte first; the cast cuts off the high byte, which follows on its own.
            bytes.push_back(uint8_t(u));
            bytes.push_back(uint8_t(u >> 8));
        }
        return bytes;
    }
}

TEST(TextFile, Utf16FileRoundTripsByteExact)
{
    FileArray file(64);
    ASSERT_TRUE(writeTextWithMark(1, file, String(sample)));
    Bytes written = contentOf(file);
    EXPECT_EQ(Bytes({0xFF, 0xFE}) + utf16Bytes(sample), written);

    // No seek is needed before loading, although the position is behind the written text: the
    // loader goes to the beginning itself.
    String loaded;
    ASSERT_TRUE(loaded.loadFromFileArray(file));
    EXPECT_EQ(sample, units(loaded));
    // Writing the loaded text again must give the same bytes, so the mark is neither lost nor
    // doubled on the way.
    FileArray again(64);
    ASSERT_TRUE(writeTextWithMark(1, again, loaded));
    EXPECT_EQ(written, contentOf(again));
}

TEST(TextFile, Utf8FileRoundTripsByteExact)
{
    String text(sample);
    // Writing as encoding 2 needs text already converted by toUtf8(), which changes the string in
    // place. Loading gives UTF-16 units again, so the loaded text is converted once more before
    // the second write.
    text.toUtf8();
    FileArray file(64);
    ASSERT_TRUE(writeTextWithMark(2, file, text));
    Bytes written = contentOf(file);
    EXPECT_EQ(Bytes({0xEF, 0xBB, 0xBF}) + sampleUtf8, written);

    String loaded;
    ASSERT_TRUE(loaded.loadFromFileArray(file));
    EXPECT_EQ(sample, units(loaded));
    loaded.toUtf8();
    FileArray again(64);
    ASSERT_TRUE(writeTextWithMark(2, again, loaded));
    EXPECT_EQ(written, contentOf(again));
}

TEST(TextFile, AnsiFileRoundTripsByteExact)
{
    if (GetACP() != 1252)
        GTEST_SKIP() << "the ANSI code page is not 1252";
    Bytes content = {'\r', '\n', '\t'};
    for (int b = 0x20; b < 0x7F; ++b)
        content.push_back(uint8_t(b));
    // The range 7F to 9F is left out because code page 1252 maps part of it elsewhere, such as 80
    // to U+20AC, and leaves some bytes undefined. That makes 3 + 95 + 96 = 194 bytes.
    for (int b = 0xA0; b < 0x100; ++b)
        content.push_back(uint8_t(b));
    MemoryText file(content);
    String loaded;
    ASSERT_TRUE(loaded.loadFromFileArray(file.get()));
    // Stops the test on a wrong length, because the loop below indexes the text by the size of the
    // content.
    ASSERT_EQ(int(content.size()), loaded.getLength());
    // Code page 1252 maps A0-FF to the same code points.
    for (size_t i = 0; i < content.size(); ++i)
        EXPECT_EQ(wchar_t(content[i]), loaded.getText()[i]) << i;
    AnsiString back = loaded.toAnsi();
    EXPECT_EQ(content, Bytes(back.data, back.data + back.length));
}

TEST(TextFile, WriteWithMarkRefusesOtherEncodings)
{
    FileArray file(64);
    // This writer accepts just 1 and 2, the two encodings with a mark. For others it must refuse
    // before a byte is written, hence the size check.
    EXPECT_FALSE(writeTextWithMark(0, file, String(L"abc")));
    EXPECT_FALSE(writeTextWithMark(3, file, String(L"abc")));
    EXPECT_EQ(0, file.size());
}

namespace
{
    String tempPath(const wchar_t* name)
    {
        wchar_t folder[MAX_PATH];
        if (!GetTempPathW(MAX_PATH, folder))
            return String();
        // GetTempPathW returns the folder with a trailing backslash, so the name is appended
        // directly.
        return String(folder).concatText(name);
    }
}

TEST(TextFile, DiskFileRoundTripsThroughFileInterface)
{
    String path = tempPath(L"text-file-round-trip.txt");
    FileInterface* out = FileSystem::open(path, true, true, false);
    ASSERT_TRUE(out->isOpen());
    EXPECT_TRUE(writeTextWithMark(1, *out, String(sample)));
    // The writer is closed before the same path is opened for reading, so that the data is
    // complete and no sharing conflict arises.
    out->close();

    FileInterface* in = FileSystem::open(path, false, true, true);
    ASSERT_TRUE(in->isOpen());
    // The copy in memory lets the file be closed and deleted before the checks, so a failed
    // comparison leaves nothing in the temp folder.
    FileArray copy(*in);
    in->close();
    DeleteFileW(path.getText());
    EXPECT_EQ(Bytes({0xFF, 0xFE}) + utf16Bytes(sample), contentOf(copy));
    String loaded;
    ASSERT_TRUE(loaded.loadFromFileArray(copy));
    EXPECT_EQ(sample, units(loaded));
}

TEST(StoredText, DiskRecordsReadBackAndTruncatedRecordIsRejected)
{
    String path = tempPath(L"stored-text-records.bin");
    FileInterface* out = FileSystem::open(path, true, true, false);
    ASSERT_TRUE(out->isOpen());
    EXPECT_TRUE(String(L"one").writeTo(*out, 0));
    EXPECT_TRUE(String(L"two \u20ac").writeTo(*out, 1));
    // A record that claims 100 units but ends after one.
    Bytes cut = le32(100) + Bytes{'x', 0};
    // Written raw, because writeTo() would store a count that matches its text.
    out->write(cut.data(), int32_t(cut.size()));
    out->close();

    FileInterface* in = FileSystem::open(path, false, true, true);
    ASSERT_TRUE(in->isOpen());
    String one, two, three(L"old");
    EXPECT_TRUE(one.readFrom(*in, 0));
    EXPECT_TRUE(two.readFrom(*in, 1));
    // One hundred units need 200 bytes but 2 are left. The count has to be checked against the
    // rest of a disk file as well, not just of a memory file.
    EXPECT_FALSE(three.readFrom(*in, 1));
    in->close();
    DeleteFileW(path.getText());
    EXPECT_EQ(L"one", units(one));
    EXPECT_EQ(L"two \u20ac", units(two));
    EXPECT_EQ(0, three.getLength());
}
