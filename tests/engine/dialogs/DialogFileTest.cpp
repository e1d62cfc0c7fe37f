// The open and save dialogs through their replaceable modal calls: requests, results,
// filters and the path bound.
#include "platform/DialogTools.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Stands in for the system's open and save dialogs, so that requests can be checked without a
// window appearing. The FileDialog fixture points both DialogTools dialog calls at answer, which
// records the request in static fields and replies with the result and path the test has set. A
// test therefore sets its reply first, calls askOpenFile or askSaveFile, and then reads the
// recorded fields. The filter tests at the end need no dialog and read the filter texts directly.
struct FileAnswer
{
    // Static because the dialog call receives nothing but the request, which leaves no way to hand
    // it an object.
    static BOOL result;
    static const wchar_t* chosen;
    static int calls;
    static std::wstring startPath, initialDir, defaultExtension;
    static bool hasDefaultExtension;
    static DWORD flags, capacity;
    // Kept as the pointer, not as text: a filter contains zeros, so a string copy would stop after
    // the first entry, and the tests compare the address.
    static const wchar_t* filter;

    static BOOL WINAPI answer(OPENFILENAMEW* request)
    {
        ++calls;
        startPath = request->lpstrFile;
        // A std::wstring must not be built from a null pointer, hence the check.
        initialDir = request->lpstrInitialDir ? request->lpstrInitialDir : L"";
        // Recorded separately, because a null pointer and an empty extension would look the same
        // in defaultExtension.
        hasDefaultExtension = request->lpstrDefExt != nullptr;
        defaultExtension = request->lpstrDefExt ? request->lpstrDefExt : L"";
        flags = request->Flags;
        capacity = request->nMaxFile;
        filter = request->lpstrFilter;
        // Like the real dialog, the choice is written into the caller's buffer, and only on
        // success. A chosen path must fit in nMaxFile characters, terminator included.
        if (result)
            wcscpy(request->lpstrFile, chosen);
        return result;
    }
};
BOOL FileAnswer::result = FALSE;
const wchar_t* FileAnswer::chosen = L"";
int FileAnswer::calls = 0;
std::wstring FileAnswer::startPath, FileAnswer::initialDir, FileAnswer::defaultExtension;
bool FileAnswer::hasDefaultExtension = false;
DWORD FileAnswer::flags = 0, FileAnswer::capacity = 0;
const wchar_t* FileAnswer::filter = nullptr;

class FileDialog : public ::testing::Test
{
protected:
    void SetUp() override
    {
        savedOpen = DialogTools::openFileDialog;
        savedSave = DialogTools::saveFileDialog;
        DialogTools::openFileDialog = FileAnswer::answer;
        DialogTools::saveFileDialog = FileAnswer::answer;
        // Only the count is reset. The result and the chosen path carry over between tests, so a
        // test has to set the ones it depends on.
        FileAnswer::calls = 0;
    }
    void TearDown() override
    {
        // The dialog pointers are shared by the whole process and would otherwise stay replaced
        // for later tests.
        DialogTools::openFileDialog = savedOpen;
        DialogTools::saveFileDialog = savedSave;
    }

    BOOL(WINAPI* savedOpen)(OPENFILENAMEW*) = nullptr;
    BOOL(WINAPI* savedSave)(OPENFILENAMEW*) = nullptr;
};

TEST_F(FileDialog, OpenStartsFromPathAndTakesTheChoice)
{
    String path(L"C:\\start.txt");
    FileAnswer::result = TRUE;
    FileAnswer::chosen = L"C:\\pictures\\sea.jpg";
    EXPECT_TRUE(DialogTools::askOpenFile(L"C:\\pictures", path, nullptr, 1, nullptr));
    EXPECT_STREQ(path.getText(), L"C:\\pictures\\sea.jpg");
    EXPECT_EQ(FileAnswer::startPath, L"C:\\start.txt");
    EXPECT_EQ(FileAnswer::initialDir, L"C:\\pictures");
    // The capacity counts the terminator, which leaves 259 characters for the path.
    EXPECT_EQ(FileAnswer::capacity, 260u);
    EXPECT_EQ(FileAnswer::flags, DWORD(OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST));
    // Compares addresses, so fileFilter has to return the same storage on every call for a type.
    EXPECT_EQ(FileAnswer::filter, DialogTools::fileFilter(1, nullptr));
}

TEST_F(FileDialog, SaveAsksBeforeOverwritingWithNoDefaultExtension)
{
    String path(L"");
    FileAnswer::result = TRUE;
    FileAnswer::chosen = L"C:\\out\\room.kee";
    EXPECT_TRUE(DialogTools::askSaveFile(nullptr, path, 9, nullptr));
    EXPECT_STREQ(path.getText(), L"C:\\out\\room.kee");
    // Checked bit by bit, so further flags may be set without failing the test.
    EXPECT_NE(FileAnswer::flags & OFN_OVERWRITEPROMPT, 0u);
    EXPECT_NE(FileAnswer::flags & OFN_EXTENSIONDIFFERENT, 0u);
    EXPECT_TRUE(FileAnswer::hasDefaultExtension);
    EXPECT_EQ(FileAnswer::defaultExtension, L"");
    EXPECT_EQ(FileAnswer::startPath, L"");
}

TEST_F(FileDialog, CancelKeepsThePath)
{
    FileAnswer::result = FALSE;
    String path(L"C:\\keep.wav");
    EXPECT_FALSE(DialogTools::askOpenFile(nullptr, path, nullptr, 7, nullptr));
    EXPECT_FALSE(DialogTools::askSaveFile(nullptr, path, 7, nullptr));
    EXPECT_STREQ(path.getText(), L"C:\\keep.wav");
    // Both calls got as far as the dialog, so the false results come from the cancel and not from
    // an earlier refusal.
    EXPECT_EQ(FileAnswer::calls, 2);
}

TEST_F(FileDialog, PathThatDoesNotFitTheBufferIsRefused)
{
    FileAnswer::result = TRUE;
    FileAnswer::chosen = L"C:\\x";
    // The longest path that fits: 259 characters and the terminator fill the 260 of the buffer.
    const std::wstring fits(259, L'a');
    String path(fits.c_str());
    // The literal's own terminator supplies the second zero that ends the filter list.
    EXPECT_TRUE(DialogTools::askOpenFile(nullptr, path, nullptr, 0, L"All\0*.*\0"));
    EXPECT_EQ(FileAnswer::startPath, fits);

    // 260 is the first length that no longer fits, as the terminator would be the 261st character.
    for (int length : {260, 4000}) {
        const std::wstring tooLong(static_cast<size_t>(length), L'b');
        String longPath(tooLong.c_str());
        const int before = FileAnswer::calls;
        EXPECT_FALSE(DialogTools::askOpenFile(nullptr, longPath, nullptr, 1, nullptr));
        EXPECT_FALSE(DialogTools::askSaveFile(nullptr, longPath, 1, nullptr));
        EXPECT_EQ(FileAnswer::calls, before) << "no dialog for an over-long path";
        // A refused path is left whole, not cut to the size of the buffer.
        EXPECT_EQ(std::wstring(longPath.getText()), tooLong);
    }
}

// The entries of a double-zero-terminated filter.
std::vector<std::wstring> entries(const wchar_t* filter)
{
    std::vector<std::wstring> list;
    // Steps over one entry and its zero at a time and stops at the empty entry that ends the list;
    // a null filter gives an empty list. "Mine\0*.mine\0" yields Mine and *.mine.
    for (const wchar_t* p = filter; p && *p; p += wcslen(p) + 1)
        list.push_back(p);
    return list;
}

TEST(FileFilter, EveryTypeHasDescriptionPatternPairs)
{
    const struct { int type; size_t pairs; const wchar_t* first; const wchar_t* lastPattern; } cases[] = {
        {1, 7, L"Image files (*.jpg;*.bmp;*.pcx;*.tga;*.dds)", L"*.*"},
        {2, 9, L"Image files (*.jpg;*.bmp;*.dds;*.tga;*.png;*.dib;*.hdr)", L"*.*"},
        {3, 7, L"*.rem;*.obj;*.mdl;*.md2;*.tree;*.dae", L"*.dae"},
        {4, 1, L"REM", L"*.rem"},
        {5, 1, L"ZoroVivududuv (*.tree)", L"*.tree"},
        {6, 1, L"Zuri-Zuzovavor (*.gras)", L"*.gras"},
        {7, 3, L"Sound files (*.wav;*.ogg)", L"*.ogg"},
        {8, 1, L"Text-Datei (*.txt)", L"*.txt"},
        {9, 1, L"Kestrane Engine Environment (*.kee)", L"*.kee"},
        {10, 1, L"Kestrane Engine Object (*.keo)", L"*.keo"},
        {11, 1, L"Kestrane Engine Menu (*.mnu)", L"*.mnu"},
        {12, 1, L"Kestrane Engine Resource (*.res)", L"*.res"},
    };
    for (const auto& c : cases) {
        const std::vector<std::wstring> list = entries(DialogTools::fileFilter(c.type, nullptr));
        // Every pair adds two entries, so type 1 with 7 pairs has 14. A mismatch has to stop the
        // test here, since front and back need a list that is not empty.
        ASSERT_EQ(list.size(), c.pairs * 2) << c.type;
        EXPECT_EQ(list.front(), c.first) << c.type;
        EXPECT_EQ(list.back(), c.lastPattern) << c.type;
    }
    // Entry 1 is the pattern of the first pair. It also matches *.jpeg, which the description
    // beside it does not mention.
    EXPECT_EQ(entries(DialogTools::fileFilter(2, nullptr))[1], L"*.jpg;*.jpeg;*.bmp;*.dds;*.tga;*.png;*.dib;*.hdr");

    const wchar_t own[] = L"Mine\0*.mine\0";
    // Type 0 returns the caller's own pointer, not a copy, so the caller's text has to live as
    // long as the filter is used.
    EXPECT_EQ(DialogTools::fileFilter(0, own), own);
    // Types outside 0 to 12 give null even though a custom filter is passed along.
    for (int type : {-1, 13, 1000})
        EXPECT_EQ(DialogTools::fileFilter(type, own), nullptr) << type;
}

} // namespace
