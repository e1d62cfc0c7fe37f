// Disk files, archive-path opening, folder and path helpers, folder listings and module
// resources.
#include "core/CrashTrace.h"
#include "core/Directory.h"
#include "core/File.h"
#include "core/FileArray.h"
#include "core/FileSystem.h"
#include "core/Resource.h"

#include "FileTestFolder.h"

#include <gtest/gtest.h>

#include <errno.h>
#include <shlobj.h>
#include <string.h>

#include <algorithm>
#include <thread>
#include <vector>

namespace {

// The text passes as a null-terminated pointer, so anything after an embedded null in s would not
// reach the String.
String text(const std::wstring& s)
{
    return String(s.c_str());
}

std::wstring wide(const String& s)
{
    return std::wstring(s.getText());
}

} // namespace

TEST(DiskFile, RoundTripIsByteExactAndCreateTruncates)
{
    FileTestFolder folder;
    std::vector<uint8_t> bytes(256 * 40);
    // Each byte is i * 7 + i / 256 cut to eight bits. The second term shifts every 256-byte block
    // by one: block 0 starts with 0, block 1 with 1793 mod 256 = 1. A block that is swapped,
    // repeated or dropped therefore shows up in the comparison, which a plain repeating pattern
    // would hide.
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = uint8_t(i * 7 + i / 256);
    String path = text(folder / L"data.bin");

    File writer(path, true, true, false);
    ASSERT_TRUE(writer.isOpen());
    EXPECT_EQ(0, writer.size());
    EXPECT_EQ(int32_t(bytes.size()), writer.write(bytes.data(), int32_t(bytes.size())));
    EXPECT_EQ(int32_t(bytes.size()), writer.size());
    writer.close();
    EXPECT_FALSE(writer.isOpen());

    File reader(path, false, true, true);
    ASSERT_TRUE(reader.isOpen());
    EXPECT_EQ(int32_t(bytes.size()), reader.size());
    // The buffer is ten bytes larger than the file, so the read asks for 10250 bytes and must
    // answer with the 10240 that exist. The unused tail is then cut off, since the vectors compare
    // equal only at the same length.
    std::vector<uint8_t> back(bytes.size() + 10);
    EXPECT_EQ(int32_t(bytes.size()), reader.read(back.data(), int32_t(back.size())));
    back.resize(bytes.size());
    EXPECT_EQ(bytes, back);
    // An open file that refuses the write answers -1. A file that failed to open answers 0
    // instead, so the two cases can be told apart.
    EXPECT_EQ(-1, reader.write(bytes.data(), 4));  // read-only
    reader.close();

    // Opened with the writer's flags and closed without a write, so the empty result below can
    // come only from the opening itself.
    File again(path, true, true, false);
    ASSERT_TRUE(again.isOpen());
    again.close();
    EXPECT_TRUE(FileTestFolder::readBytes(folder / L"data.bin").empty());
}

TEST(DiskFile, SeekFromTheEndKeepsTheRuntimeMeaning)
{
    FileTestFolder folder;
    ASSERT_TRUE(FileTestFolder::writeText(folder / L"ten.bin", "0123456789"));
    File file(text(folder / L"ten.bin"), false, true, true);
    ASSERT_TRUE(file.isOpen());
    EXPECT_EQ(10, file.seek(0, SeekEnd));  // after the last byte
    // Offsets from the end are added to the size: 10 - 1 = 9, the index of the last character.
    // Resource counts differently, with offset 0 on the last byte and positive offsets going
    // backwards.
    EXPECT_EQ(9, file.seek(-1, SeekEnd));
    char c = 0;
    EXPECT_EQ(1, file.read(&c, 1));
    EXPECT_EQ('9', c);
    // The one-byte read left the position at 10. This absolute seek sets it to 3, so the relative
    // seek of 2 that follows must give 5.
    EXPECT_EQ(3, file.seek(3, SeekStart));
    EXPECT_EQ(5, file.seek(2, SeekCurrent));
    EXPECT_EQ(5, file.tell());
    file.close();
}

TEST(DiskFile, FillsItsNameParts)
{
    FileTestFolder folder;
    ASSERT_TRUE(FileTestFolder::writeText(folder / L"named.txt", "x"));
    // The name is joined with a forward slash, while the folder checks below expect a backslash,
    // so opening has to normalise the separator.
    String path = text(folder.getPath() + L"/named.txt");
    File file(path, false, true, true);
    ASSERT_TRUE(file.isOpen());
    EXPECT_EQ(L"named.txt", wide(file.name));
    EXPECT_EQ(folder.getPath() + L"\\", wide(file.folder));
    EXPECT_EQ(folder.getPath() + L"\\", wide(file.getAbsoluteFolder()));
    EXPECT_TRUE(file.shortName.isEmpty());
    // size is also the name of a method that can be called on a File, so the FileInfo qualifier is
    // needed to reach the field.
    EXPECT_EQ(1, file.FileInfo::size);
    file.close();

    // A bare name has no folder of its own; its absolute folder is the current one.
    wchar_t current[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, current);
    // The current directory belongs to the whole process. It is changed just for the opening of
    // the bare name and restored before the next assertion, because a failing ASSERT leaves the
    // test at once and would strand later tests in this folder. The absolute folder is checked
    // after the restore, so it must have been recorded while the file was being opened.
    ASSERT_TRUE(SetCurrentDirectoryW(folder.getPath().c_str()));
    File bare(String(L"named.txt"), false, true, true);
    SetCurrentDirectoryW(current);
    ASSERT_TRUE(bare.isOpen());
    EXPECT_EQ(L"named.txt", wide(bare.name));
    EXPECT_TRUE(bare.folder.isEmpty());
    EXPECT_EQ(folder.getPath() + L"\\", wide(bare.absoluteFolder));
    bare.close();
}

TEST(DiskFile, AMissingFileIsClosedAndEveryOperationAnswersZero)
{
    FileTestFolder folder;
    // Presets the shared crash record with values that differ from the expected ones. After the
    // failed open, valueA must have gone from 0 to ENOENT and valueB from 7 to 0, which proves
    // that the open wrote both.
    setLastValuesAB(0, 7);
    File file(text(folder / L"missing.bin"), false, true, true);
    EXPECT_FALSE(file.isOpen());
    EXPECT_EQ(ENOENT, CrashTrace::record.valueA.load());
    EXPECT_EQ(0, CrashTrace::record.valueB.load());
    char buffer[4];
    EXPECT_EQ(0, file.read(buffer, 4));
    EXPECT_EQ(0, file.write(buffer, 4));
    EXPECT_EQ(0, file.seek(2, SeekStart));
    EXPECT_EQ(0, file.tell());
    EXPECT_EQ(0, file.size());
    // Closing a file that never opened has to be harmless, so callers can close without checking
    // first.
    file.close();
}

TEST(FileSystem, SplitsArchivePathsAtTheFirstMarker)
{
    struct Case
    {
        const wchar_t* path;
        bool split;
        const wchar_t* archive;
        const wchar_t* entry;
    };
    // The marker is ".pack:" in lower case, colon included. The drive colon does not count, a path
    // that merely ends in .pack is not split, and an upper-case extension is not recognised. In
    // the second row the first marker wins, so the entry keeps its own "c.pack:d". An empty entry
    // still counts as a split.
    const Case cases[] = {
        {L"C:/a/b.pack:dir/x.bmp", true, L"C:/a/b.pack", L"dir/x.bmp"},
        {L"C:/a/b.pack:c.pack:d", true, L"C:/a/b.pack", L"c.pack:d"},
        {L"C:/a/b.pack", false, L"", L""},
        {L"C:/a/b.pack:", true, L"C:/a/b.pack", L""},
        {L"C:/a/b.PACK:x", false, L"", L""},
    };
    for (const Case& c : cases) {
        // Declared inside the loop so that each case starts with empty strings. Otherwise text
        // left from one row could upset the rows that expect both outputs to stay empty.
        String archive, entry;
        EXPECT_EQ(c.split, FileSystem::splitPackPath(String(c.path), archive, entry)) << c.path;
        EXPECT_EQ(std::wstring(c.archive), wide(archive)) << c.path;
        EXPECT_EQ(std::wstring(c.entry), wide(entry)) << c.path;
    }
}

TEST(FileSystem, OpensAPlainFileEvenWhenItsNameEndsInPack)
{
    FileTestFolder folder;
    ASSERT_TRUE(FileTestFolder::writeText(folder / L"plain.pack", "not an archive"));
    // There is no colon after .pack, so the path names an ordinary file, and size() gives the 14
    // characters of its text.
    FileInterface* file = FileSystem::open(text(folder / L"plain.pack"), false, true, true);
    ASSERT_TRUE(file->isOpen());
    EXPECT_EQ(14, file->size());
    file->close();

    // A failed open still returns an object. Callers have to ask isOpen() rather than compare the
    // pointer with null.
    FileInterface* missing = FileSystem::open(text(folder / L"none.bin"), false, true, true);
    ASSERT_NE(nullptr, missing);
    EXPECT_FALSE(missing->isOpen());
    missing->close();
}

TEST(FileSystem, CreateFolderReportsTheRealResult)
{
    FileTestFolder folder;
    String made = text(folder / L"made");
    EXPECT_TRUE(FileSystem::createFolder(made));
    EXPECT_TRUE(FileSystem::pathExists(made));
    EXPECT_FALSE(FileSystem::createFolder(made));  // exists already
    // Just one level is created per call. The missing parent makes the call fail, and the next
    // check confirms that no half-made parent was left behind.
    EXPECT_FALSE(FileSystem::createFolder(text(folder / L"no\\parents")));
    EXPECT_FALSE(FileSystem::pathExists(text(folder / L"no")));
}

TEST(FileSystem, CopyMoveAndRename)
{
    FileTestFolder folder;
    ASSERT_TRUE(FileTestFolder::writeText(folder / L"a.txt", "alpha"));
    EXPECT_TRUE(FileSystem::copyFile(text(folder / L"a.txt"), text(folder / L"b.txt"), true));
    // With true as the last argument an existing target is not replaced, so repeating the same
    // copy fails.
    EXPECT_FALSE(FileSystem::copyFile(text(folder / L"a.txt"), text(folder / L"b.txt"), true));
    EXPECT_TRUE(FileSystem::moveFile(text(folder / L"b.txt"), text(folder / L"c.txt")));
    EXPECT_TRUE(FileSystem::renameFile(text(folder / L"c.txt"), text(folder / L"d.txt")));
    // The previous line renamed c.txt away, so this source no longer exists. The bytes read from
    // d.txt at the end have gone through copy, move and rename.
    EXPECT_FALSE(FileSystem::renameFile(text(folder / L"c.txt"), text(folder / L"e.txt")));
    EXPECT_FALSE(FileSystem::pathExists(text(folder / L"b.txt")));
    std::vector<uint8_t> expected = {'a', 'l', 'p', 'h', 'a'};
    EXPECT_EQ(expected, FileTestFolder::readBytes(folder / L"d.txt"));
}

TEST(FileSystem, AbsolutePathOfNothingIsTheCurrentFolderAndThreadsDoNotMix)
{
    wchar_t current[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, current);
    EXPECT_EQ(std::wstring(current), wide(FileSystem::getAbsolutePath(String())));
    // Forward slashes become backslashes, the single dot is dropped, and ".." cancels the z before
    // it, which leaves C:\x\y.txt.
    EXPECT_EQ(L"C:\\x\\y.txt", wide(FileSystem::getAbsolutePath(String(L"C:/x/./z/../y.txt"))));

    // Each thread converts its own path many times; a shared buffer would mix results.
    std::vector<std::thread> threads;
    // Each thread counts in its own element and the vector is not resized while they run, so no
    // lock is needed. The totals are read after every thread has been joined.
    std::vector<int> wrong(4, 0);
    for (int t = 0; t < 4; ++t) {
        // t is captured by value because the loop goes on changing it while the threads start.
        threads.emplace_back([t, &wrong] {
            std::wstring path = L"C:\\thread" + std::to_wstring(t) + L"\\file.txt";
            for (int i = 0; i < 2000; ++i)
                if (wide(FileSystem::getAbsolutePath(String(path.c_str()))) != path)
                    ++wrong[t];
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(std::vector<int>(4, 0), wrong);
}

TEST(FileSystem, SpecialFolderOrError)
{
    String windows = FileSystem::getSpecialFolderPath(CSIDL_WINDOWS);
    EXPECT_NE(L"Error", wide(windows));
    EXPECT_TRUE(FileSystem::pathExists(windows));
    // Failure comes back as the text "Error" in place of a path, so callers must compare with that
    // word.
    EXPECT_EQ(L"Error", wide(FileSystem::getSpecialFolderPath(0x7f)));
}

TEST(Directory, BuildsOneSearchPatternFromEverySpelling)
{
    struct Case
    {
        const wchar_t* path;
        const wchar_t* pattern;
    };
    const Case cases[] = {
        {L"C:\\data\\", L"C:/data/*"},
        {L"C:/data", L"C:/data/*"},
        {L"C:\\\\data//sub", L"C:/data/sub/*"},
        {L"C:\\data\\*.txt", L"C:/data/*.txt"},  // a pattern gets no separator after it
    };
    for (const Case& c : cases) {
        Directory directory{String(c.path), false};
        EXPECT_EQ(std::wstring(c.pattern), wide(directory.getPattern())) << c.path;
        directory.close();
    }
}

TEST(Directory, ListsFilesAndFoldersOfOneLevel)
{
    FileTestFolder folder;
    ASSERT_TRUE(FileTestFolder::writeText(folder / L"one.txt", "1"));
    ASSERT_TRUE(FileTestFolder::writeText(folder / L"two.bin", "22"));
    ASSERT_TRUE(CreateDirectoryW((folder / L"sub").c_str(), nullptr));
    // This file lies one level down and must not turn up among the files found below.
    ASSERT_TRUE(FileTestFolder::writeText(folder / L"sub\\deep.txt", "333"));
    // A hidden file must still be listed, with its hidden flag set.
    ASSERT_TRUE(SetFileAttributesW((folder / L"two.bin").c_str(), FILE_ATTRIBUTE_HIDDEN));

    Directory directory(text(folder.getPath()), false);
    EXPECT_TRUE(directory.isOpen());
    std::vector<std::wstring> names;
    for (auto* node = directory.getFiles().getHead(); node; node = node->next) {
        FileInfo* info = node->element;
        names.push_back(wide(info->name));
        EXPECT_EQ(folder.getPath() + L"\\", wide(info->folder));
        EXPECT_EQ(folder.getPath() + L"\\", wide(info->getAbsoluteFolder()));
        EXPECT_EQ(wide(info->name) == L"one.txt" ? 1 : 2, info->size);
        EXPECT_EQ(wide(info->name) == L"two.bin" ? 1 : 0, info->hidden);
        EXPECT_EQ(0, info->system);
    }
    // The order of the listing is not part of the contract, so the names are sorted before they
    // are compared.
    std::sort(names.begin(), names.end());
    EXPECT_EQ((std::vector<std::wstring>{L"one.txt", L"two.bin"}), names);
    ASSERT_NE(nullptr, directory.getFolders().getHead());
    EXPECT_EQ(L"sub", wide(directory.getFolders().getHead()->element->name));
    // One folder node and no more: the "." and ".." entries that Windows reports for a folder must
    // have been left out.
    EXPECT_EQ(nullptr, directory.getFolders().getHead()->next);
    directory.close();
    // close() empties the list, which is why the loop copied the names out as strings beforehand.
    EXPECT_EQ(nullptr, directory.getFiles().getHead());
}

TEST(Directory, AMissingFolderListsEmptyAndIsCreatedWhenAsked)
{
    FileTestFolder folder;
    // With false the missing folder is left missing. This half runs first so that the second half,
    // with true, really has something to create.
    Directory missing(text(folder / L"absent"), false);
    EXPECT_EQ(nullptr, missing.getFiles().getHead());
    EXPECT_FALSE(FileSystem::pathExists(text(folder / L"absent")));
    missing.close();

    Directory created(text(folder / L"absent"), true);
    EXPECT_EQ(nullptr, created.getFiles().getHead());
    EXPECT_TRUE(created.isOpen());
    EXPECT_TRUE(FileSystem::pathExists(text(folder / L"absent")));
    created.close();
}

TEST(Resource, ReadsTheModulesBytesAndSeeksFromTheLastByte)
{
    const char expected[] = "resource bytes 0123456789";
    // sizeof counts the terminating null, so one is taken off: n is 25. The module must carry
    // resource 1000 with exactly these bytes and no terminator.
    const int32_t n = int32_t(sizeof(expected) - 1);
    Resource resource(1000, MAKEINTRESOURCEW(10));  // RT_RCDATA
    ASSERT_TRUE(resource.isOpen());
    ASSERT_EQ(n, resource.size());
    ASSERT_NE(nullptr, resource.data());
    EXPECT_EQ(0, memcmp(expected, resource.data(), size_t(n)));

    EXPECT_EQ(n - 1, resource.seek(0, SeekEnd));  // offset 0 is the last byte
    char c = 0;
    EXPECT_EQ(1, resource.read(&c, 1));
    EXPECT_EQ('9', c);
    // Seeking from the end gives size - 1 - offset, here 25 - 1 - 9 = 15, the index of the '0'.
    EXPECT_EQ(n - 10, resource.seek(9, SeekEnd));
    EXPECT_EQ(n - 1, resource.seek(1000, SeekStart));  // clamped to the last byte
    EXPECT_EQ(-1, resource.read(nullptr, 4));

    // The clamped seek above left the position on the last byte. Going back to the start puts all
    // 25 bytes ahead of it before the copy is made.
    resource.seek(0, SeekStart);
    FileArray copy(resource);
    ASSERT_EQ(n, copy.size());
    EXPECT_EQ(0, memcmp(expected, copy.data(), size_t(n)));
    copy.close();
    resource.close();
    EXPECT_FALSE(resource.isOpen());
}

TEST(Resource, AMissingResourceIsClosed)
{
    Resource resource(1099, MAKEINTRESOURCEW(10));
    EXPECT_FALSE(resource.isOpen());
    EXPECT_EQ(0, resource.size());
    char buffer[4];
    EXPECT_EQ(0, resource.read(buffer, 4));
    resource.close();
}

TEST(TextEncoding, DetectsTheMarkAndPlacesThePositionAfterIt)
{
    struct Case
    {
        std::string bytes;
        int32_t encoding;
        int32_t position;
    };
    // The x after a mark is not a hexadecimal digit, so it ends the escape; a letter from a to f
    // would be absorbed into it. The UTF-16 mark needs at least one byte after it to be
    // recognised, while the three-byte UTF-8 mark is accepted alone. Whenever nothing is detected,
    // the position must be back at 0.
    const Case cases[] = {
        {"\xFF\xFEx", TextEncodingUtf16, 2},
        {"\xFF\xFE", TextEncodingBytes, 0},  // too short for the test
        {"\xEF\xBB\xBFx", TextEncodingUtf8, 3},
        {"\xEF\xBB\xBF", TextEncodingUtf8, 3},
        {"\xEF\xBB", TextEncodingBytes, 0},
        {"abc", TextEncodingBytes, 0},
        {"", TextEncodingBytes, 0},
    };
    for (const Case& c : cases) {
        // c is const, so a local copy supplies the writable pointer. It is declared before file
        // and therefore outlives it. An empty case passes null with size 0.
        std::string bytes = c.bytes;
        FileArray file(bytes.empty() ? nullptr : &bytes[0], uint32_t(bytes.size()), false);
        EXPECT_EQ(c.encoding, detectTextEncoding(file)) << bytes.size();
        EXPECT_EQ(c.position, file.tell()) << bytes.size();
    }
}
