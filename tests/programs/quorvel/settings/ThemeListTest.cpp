// The theme list and its built-in themes, the theme named on the command line, the file names
// of themes and snapshots, rename, and the one-time move from beside the program.
#include "SettingsFixture.h"

#include "FileTestFolder.h"
#include "NetworkTestSupport.h"

#include "core/Language.h"
#include "shell/Quorvel.h"
#include "shell/Settings.h"
#include "shell/Theme.h"

#include <algorithm>

namespace {

// Keeps the order of the list, so a test can check positions as well as names. The themes stay
// owned by whoever made the list.
std::vector<std::wstring> namesOf(const std::vector<Theme*>& themes)
{
    std::vector<std::wstring> names;
    for (const Theme* theme : themes)
        names.push_back(theme->name.getText());
    return names;
}

} // namespace

TEST_F(SettingsTest, AnEmptyFolderListsTheThreeBuiltInThemes)
{
    // A language is selected before loading so that the display names checked below are in a known
    // one.
    quorvel->setupLanguages();
    ASSERT_NE(nullptr, Language::instance());
    Language::instance()->select(1);
    settings->load(L"");
    const std::vector<Theme*>& themes = settings->getThemes();
    // The order matters: the default comes first, under an internal name that differs from the
    // "Default" shown to the user.
    ASSERT_EQ((std::vector<std::wstring>{L"_DEF_", L"Cold Iron", L"Sunset"}), namesOf(themes));
    EXPECT_STREQ(L"Default", themes[0]->getDisplayName().getText());
    EXPECT_STREQ(L"Sunset", themes[2]->getDisplayName().getText());
    for (const Theme* theme : themes) {
        // A built-in theme is marked by builtIn 1 and an empty path; one read from a file has
        // builtIn 0 and its full path.
        EXPECT_EQ(1, theme->builtIn);
        EXPECT_TRUE(theme->path.isEmpty());
    }
    // Cold Iron and Sunset keep the default alphas of their colours.
    EXPECT_EQ(0x68C8C8C8u, themes[1]->iconSelColor);
    // The alpha is the top byte: C8 in this colour, FF in the next.
    EXPECT_EQ(0xC8933304u, themes[2]->lariatBorderColor);
    EXPECT_EQ(0xFFFFB062u, themes[2]->lightingColor);
    EXPECT_EQ(295, themes[2]->userLightingDirection[0]);
    // Loading must leave both folders in place even when there is nothing to list in them.
    EXPECT_TRUE(exists(data + L"Themes\\Temp"));
    EXPECT_TRUE(exists(data + L"Snapshot"));
}

TEST_F(SettingsTest, ThemeFilesAreListedAfterTheBuiltInsAndOldExtensionsAreRenamed)
{
    settings->loadThemes(String());
    // These eight bytes, "v1.0" and four zeros, are also what Snapshot::save() writes in the
    // snapshot test below.
    ASSERT_TRUE(writeFileBytes(data + L"Themes\\Old.THEME", {'v', '1', '.', '0', 0, 0, 0, 0}));
    ASSERT_TRUE(writeFileBytes(data + L"Themes\\Mine.tme", {'v', '1', '.', '0', 0, 0, 0, 0}));
    ASSERT_TRUE(writeFileBytes(data + L"Themes\\notes.txt", {'x'}));
    // The files were written after the first load, so the list has to be built again to pick them
    // up.
    settings->buildThemeList();
    std::vector<std::wstring> names = namesOf(settings->getThemes());
    ASSERT_EQ(5u, names.size());
    // The order in which a folder yields its files is not fixed, so only the part after the three
    // built-ins is sorted. Those must already stand in their places.
    std::sort(names.begin() + 3, names.end());
    EXPECT_EQ((std::vector<std::wstring>{L"_DEF_", L"Cold Iron", L"Sunset", L"Mine", L"Old"}), names);
    // The old extension is recognised in capitals too, and the file itself is renamed on disk, not
    // just listed under the new name.
    EXPECT_TRUE(exists(data + L"Themes\\Old.tme"));
    EXPECT_FALSE(exists(data + L"Themes\\Old.THEME"));
    Theme* old = settings->findTheme(String(L"Old"));
    ASSERT_NE(nullptr, old);
    EXPECT_EQ(data + L"Themes\\Old.tme", std::wstring(old->path.getText()));
    EXPECT_EQ(0, old->builtIn);
    EXPECT_EQ(nullptr, settings->findTheme(String(L"notes")));
}

TEST_F(SettingsTest, RenameNeverOverwritesAndNamesAreOneFileNameComponent)
{
    settings->loadThemes(String());
    ASSERT_TRUE(writeFileBytes(data + L"Themes\\A.tme", {'a'}));
    ASSERT_TRUE(writeFileBytes(data + L"Themes\\B.tme", {'b'}));
    settings->buildThemeList();
    Theme* a = settings->findTheme(String(L"A"));
    ASSERT_NE(nullptr, a);
    // rename() returns the new name, or an empty string when it refuses. A refusal must leave the
    // theme's name and the other file's contents as they were.
    EXPECT_TRUE(a->rename(String(L"B")).isEmpty());
    EXPECT_STREQ(L"A", a->name.getText());
    EXPECT_EQ(std::vector<uint8_t>{'b'}, fileBytes(data + L"Themes\\B.tme"));
    EXPECT_STREQ(L"C", a->rename(String(L"C")).getText());
    EXPECT_EQ(std::vector<uint8_t>{'a'}, fileBytes(data + L"Themes\\C.tme"));
    // After a successful rename the object's path follows the file, so later operations on the
    // same Theme reach C.tme.
    EXPECT_EQ(data + L"Themes\\C.tme", std::wstring(a->path.getText()));
    // A name with path separators is refused, as it would otherwise move the file out of the
    // Themes folder.
    EXPECT_TRUE(a->rename(String(L"..\\..\\Escaped")).isEmpty());
    EXPECT_TRUE(exists(data + L"Themes\\C.tme"));

    // Windows reserves device names in any case and also with an extension, so "con" and
    // "LPT1.txt" fail. "CONSOLE" and "COM" merely begin like one and are allowed. A trailing dot
    // or space fails because Windows drops it from file names.
    const std::vector<std::pair<const wchar_t*, bool>> names = {
        {L"Evening", true},   {L"Deep Blue 2", true}, {L"caf\u00e9", true},  {L"", false},      {L".", false},
        {L"..", false},       {L"a\\b", false},       {L"a/b", false},       {L"c:x", false},   {L"a*", false},
        {L"a?", false},       {L"\"q\"", false},      {L"<x>", false},       {L"a|b", false},   {L"tab\t", false},
        {L"trailing.", false}, {L"trailing ", false}, {L"NUL", false},       {L"con", false},   {L"Com3", false},
        {L"LPT1.txt", false}, {L"CONSOLE", true},     {L"COM", true}};
    // The validity test and both path builders must agree on each name; a path builder signals a
    // bad name by an empty string.
    for (const auto& n : names) {
        EXPECT_EQ(n.second, Theme::isValidName(String(n.first))) << n.first;
        EXPECT_EQ(n.second, !Theme::pathForName(String(n.first)).isEmpty()) << n.first;
        EXPECT_EQ(n.second, !settings->snapshotPath(String(n.first)).isEmpty()) << n.first;
    }
    EXPECT_EQ(data + L"Themes\\Evening.tme", std::wstring(Theme::pathForName(String(L"Evening")).getText()));
    EXPECT_EQ(data + L"Snapshot\\Evening.snp", std::wstring(settings->snapshotPath(String(L"Evening")).getText()));
}

TEST_F(SettingsTest, TheCommandLinesThemeBecomesCurrentWithoutStoringAndAnUnknownOneReadsTheRegistry)
{
    settings->loadThemes(String());
    Theme blue(String(L"Deep Blue"), 0);
    blue.iconReflection = 12;
    blue.ambient = 4;
    // A theme constructed by hand gets its path here, in the data folder where load() will look
    // for it.
    blue.path = String((data + L"Themes\\Deep Blue.tme").c_str());
    ASSERT_TRUE(blue.writeFile());
    // 77 differs from the file's 12, so the value read later shows which source was used.
    setRaw(L"Icon Reflection", le32(77));

    // A new Settings object stands for a new start of the program. It goes back into the fixture's
    // own pointer, so the old one must be deleted first.
    delete settings;
    settings = new Settings;
    // The quotes, the folder and the extension do not count: the theme is found as "Deep Blue" in
    // the data folder, although the path names another place.
    settings->load(L"\"C:\\Program Files\\Quorvel\\Deep Blue.tme\"");
    EXPECT_EQ(12, settings->getCurrentTheme().iconReflection);
    EXPECT_EQ(4, settings->getCurrentTheme().ambient);
    // The values are taken over into the current theme, which keeps its own name.
    EXPECT_STREQ(L"Current", settings->getCurrentTheme().name.getText());
    // The registry still holds 77 and has no Ambient value, so the theme of the command line
    // applied to this run without being saved.
    EXPECT_EQ(le32(77), rawValue(L"Icon Reflection"));
    EXPECT_TRUE(rawValue(L"Ambient").empty());

    delete settings;
    settings = new Settings;
    settings->load(L"Unknown.tme");
    // With no theme of that name, load() falls back to the stored 77.
    EXPECT_EQ(77, settings->getCurrentTheme().iconReflection);

    // A built-in theme is chosen by its display name.
    delete settings;
    settings = new Settings;
    settings->load(L"Sunset.tme");
    EXPECT_EQ(75, settings->getCurrentTheme().iconReflection);
    EXPECT_EQ(2, settings->getCurrentTheme().ambient);
}

TEST_F(SettingsTest, DeletedThemesAndSnapshotsGoToTheRecycleBinAndABuiltInDeletesNothing)
{
    const std::wstring trash = FileTestFolder::trashFolder();
    if (trash.empty())
        GTEST_SKIP() << "the session does not tell where its trash is";
    // The recycle bin is shared with the rest of the session, so the process id keeps these names
    // from meeting other files there.
    const std::wstring tag = std::to_wstring(GetCurrentProcessId());
    const std::wstring theme = L"Gone theme " + tag + L".tme";
    const std::wstring snapshot = L"Gone snapshot " + tag + L".snp";
    // A copy left by an earlier run would let the later checks pass without any delete having
    // worked.
    DeleteFileW((trash + theme).c_str());
    DeleteFileW((trash + snapshot).c_str());
    settings->loadThemes(String());
    settings->loadSnapshots();
    ASSERT_TRUE(writeFileBytes(data + L"Themes\\" + theme, {'v', '1', '.', '0', 0, 0, 0, 0}));
    // This file is never deleted by the test; it shows that a delete takes its own file and
    // nothing beside it.
    ASSERT_TRUE(writeFileBytes(data + L"Themes\\Kept.tme", {'v', '1', '.', '0', 0, 0, 0, 0}));
    ASSERT_TRUE(writeFileBytes(data + L"Snapshot\\" + snapshot, {'v', '1', '.', '0', 0, 0, 0, 0}));
    settings->buildThemeList();
    settings->buildSnapshotList();

    // A built-in theme has no file: its delete touches nothing of the data folder.
    Theme* builtIn = settings->findTheme(String(L"Sunset"));
    ASSERT_NE(nullptr, builtIn);
    // The path of a built-in is empty, and must not end up meaning the folder itself.
    builtIn->deleteFile();
    EXPECT_TRUE(exists(data + L"Themes\\Kept.tme"));
    EXPECT_TRUE(exists(data + L"Themes\\" + theme));

    Theme* gone = settings->findTheme(String((L"Gone theme " + tag).c_str()));
    ASSERT_NE(nullptr, gone);
    gone->deleteFile();
    EXPECT_FALSE(exists(data + L"Themes\\" + theme));
    EXPECT_TRUE(exists(trash + theme)) << "recoverable from the recycle bin";
    EXPECT_TRUE(exists(data + L"Themes\\Kept.tme"));

    Settings::Snapshot* old = settings->findSnapshot(String((L"Gone snapshot " + tag).c_str()));
    ASSERT_NE(nullptr, old);
    old->deleteFile();
    EXPECT_FALSE(exists(data + L"Snapshot\\" + snapshot));
    EXPECT_TRUE(exists(trash + snapshot));
    // The test clears its own files out of the recycle bin again.
    DeleteFileW((trash + theme).c_str());
    DeleteFileW((trash + snapshot).c_str());
}

TEST_F(SettingsTest, SnapshotsAreListedSavedRenamedAndLoadedThroughTheWorkspace)
{
    settings->loadSnapshots();
    // This snapshot is made from a path alone and is not in the list until buildSnapshotList()
    // finds its file.
    Settings::Snapshot first(settings->snapshotPath(String(L"First")));
    first.save();
    EXPECT_EQ(std::vector<uint8_t>({'v', '1', '.', '0', 0, 0, 0, 0}), fileBytes(data + L"Snapshot\\First.snp"));
    ASSERT_TRUE(writeFileBytes(data + L"Snapshot\\Second.snp", {'v', '1', '.', '0', 0, 0, 0, 0}));
    ASSERT_TRUE(writeFileBytes(data + L"Snapshot\\other.tme", {'x'}));
    settings->buildSnapshotList();
    // Two, not three: a .tme file in the Snapshot folder is not a snapshot.
    ASSERT_EQ(2u, settings->getSnapshots().size());
    Settings::Snapshot* second = settings->findSnapshot(String(L"Second"));
    ASSERT_NE(nullptr, second);
    EXPECT_TRUE(second->rename(String(L"First")).isEmpty());
    EXPECT_STREQ(L"Third", second->rename(String(L"Third")).getText());
    EXPECT_TRUE(exists(data + L"Snapshot\\Third.snp"));
    // The counter is read beforehand, so the check holds whatever loads came earlier.
    const int loads = quorvel->workspace.snapshotLoads;
    second->load();
    EXPECT_EQ(loads + 1, quorvel->workspace.snapshotLoads);
}

TEST_F(SettingsTest, TheOldFoldersBesideTheProgramAreMovedOnce)
{
    ASSERT_TRUE(CreateDirectoryW((program + L"Themes").c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW((program + L"Themes\\Temp").c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW((program + L"Snapshot").c_str(), nullptr));
    ASSERT_TRUE(writeFileBytes(program + L"Themes\\Night.tme", {'n'}));
    ASSERT_TRUE(writeFileBytes(program + L"Themes\\Temp\\floor.bmp", {'f'}));
    // No theme refers to this picture, so it should not arrive in the data folder, unlike
    // floor.bmp.
    ASSERT_TRUE(writeFileBytes(program + L"Themes\\Temp\\stray.bmp", {'s'}));
    ASSERT_TRUE(writeFileBytes(program + L"Snapshot\\Desk.snp", {'d'}));
    // The current theme's floor lives there under a relative path.
    setRaw(L"CustomSurface", [] {
        // The value is 260 UTF-16 characters of two bytes, low byte first: the "T" becomes 54 00
        // at the start. The zeros left after the path terminate it.
        std::vector<uint8_t> b(520, 0);
        const std::wstring path = L"Themes\\Temp\\floor.bmp";
        for (size_t i = 0; i < path.size(); ++i)
            b[2 * i] = uint8_t(path[i]);
        return b;
    }());
    settings->load(L"");
    // The old folders must be gone completely, the stray picture included.
    EXPECT_FALSE(exists(program + L"Themes"));
    EXPECT_FALSE(exists(program + L"Snapshot"));
    EXPECT_EQ(std::vector<uint8_t>{'n'}, fileBytes(data + L"Themes\\Night.tme"));
    EXPECT_EQ(std::vector<uint8_t>{'d'}, fileBytes(data + L"Snapshot\\Desk.snp"));
    EXPECT_EQ(std::vector<uint8_t>{'f'}, fileBytes(data + L"Themes\\Temp\\floor.bmp"));
    EXPECT_FALSE(exists(data + L"Themes\\Temp\\stray.bmp"));
    const std::wstring floor = data + L"Themes\\Temp\\floor.bmp";
    // The relative path would point nowhere after the move, so the current theme must now hold the
    // absolute one in the data folder.
    EXPECT_EQ(floor, std::wstring(settings->getCurrentTheme().pictures[4].getText()));
    std::vector<uint8_t> stored = rawValue(L"CustomSurface");
    // The registry is rewritten as well, still at its full 520 bytes; only the characters of the
    // path are compared.
    ASSERT_EQ(520u, stored.size());
    EXPECT_EQ(floor, std::wstring(reinterpret_cast<const wchar_t*>(stored.data()), floor.size()));

    // A second start finds nothing to move and changes nothing.
    ASSERT_TRUE(writeFileBytes(data + L"Themes\\Night.tme", {'N'}));
    delete settings;
    settings = new Settings;
    settings->load(L"");
    // The capital N was written after the move, so finding it shows that the second start did not
    // replace the file.
    EXPECT_EQ(std::vector<uint8_t>{'N'}, fileBytes(data + L"Themes\\Night.tme"));
    EXPECT_EQ(floor, std::wstring(settings->getCurrentTheme().pictures[4].getText()));
}
