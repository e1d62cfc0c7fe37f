// The theme list with its three built-in themes, the start-up choice of the current theme, the
// snapshots of the layout, and the one-time move of both from beside the program.
#include "shell/Settings.h"

#include "shell/Quorvel.h"

#include "core/Directory.h"
#include "core/FileSystem.h"
#include "platform/ShellServices.h"

#include <shellapi.h>

namespace {

// Keeps the lists of themes and snapshots in step with their folders and applies the chosen theme
// to currentTheme. loadThemes and loadSnapshots create the folders and rebuild the lists. The
// lists own their elements through raw pointers, and each rebuild deletes them first, so a pointer
// from findTheme or findSnapshot is dead after the next build. Snapshots only manage names and
// paths here and leave the layout itself to the workspace. migrateOldFolders empties the folders
// beside the program, whose place comes from moduleFolder with a trailing backslash.
String moduleFolder()
{
    wchar_t path[MAX_PATH + 1] = {};
    // The buffer is zeroed and one element longer than the limit passed, so the path is terminated
    // even when it is cut at MAX_PATH.
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    String folder(path);
    if (wchar_t* separator = folder.findLastChar(L'\\'))
        separator[1] = 0;
    // The zero cut the text in place, so a new String is made from what is left of it.
    return String(folder.getText());
}

// The names of the files directly inside the folder, in listing order.
std::vector<String> filesOf(const String& folder)
{
    // Callers rename, copy and delete files while they loop, so they get a finished copy of the
    // names instead of walking the live listing.
    std::vector<String> names;
    Directory listing(folder, false);
    for (SCList<FileInfo>::Node* node = listing.getFiles().getHead(); node; node = node->next)
        names.push_back(node->element->name);
    return names;
}

// True when the folder is gone; false when it is still there (it holds files).
bool removeFolder(const String& folder)
{
    // Windows removes only an empty directory, so this call is at once the test for remaining
    // content and the deletion.
    if (RemoveDirectoryW(folder.getText()))
        return true;
    const DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

// Both sides are made absolute first, so a relative and a full path to one place compare equal;
// case is ignored, as Windows file names do.
bool samePath(const String& a, const String& b)
{
    return _wcsicmp(FileSystem::getAbsolutePath(a).getText(), FileSystem::getAbsolutePath(b).getText()) == 0;
}

} // namespace

// Called through a pointer, so another function can supply the folder. Its result must end in a
// backslash, since migrateOldFolders appends folder names directly.
String (*Settings::programFolder)() = moduleFolder;

// An empty name means that the registry values are the current theme. Otherwise the name is looked
// up in the fresh list, and the registry serves only when no theme matches, for instance after its
// file was deleted.
void Settings::loadThemes(const String& name)
{
    FileSystem::createFolder(themesFolder);
    FileSystem::createFolder(themesTempFolder);
    if (name.isEmpty())
        currentTheme.readRegistry();
    buildThemeList();
    if (name.isEmpty())
        return;
    bool matched = false;
    // The search goes on after a match, so among themes with the same display name the last in the
    // list is copied last.
    for (Theme* theme : themes) {
        if (stringsDiffer(theme->getDisplayName(), name))
            continue;
        theme->readFile();
        currentTheme.copyValues(*theme);
        matched = true;
    }
    if (!matched)
        currentTheme.readRegistry();
}

void Settings::buildThemeList()
{
    clearThemeList();
    themes.push_back(new Theme(String(L"_DEF_"), 1));
    Theme* coldIron = new Theme(String(L"Cold Iron"), 1);
    coldIron->makeColdIron();
    themes.push_back(coldIron);
    Theme* sunset = new Theme(String(L"Sunset"), 1);
    sunset->makeSunset();
    themes.push_back(sunset);
    for (const String& fileName : filesOf(themesFolder)) {
        const String path = themesFolder.concatText(L"\\").concatString(fileName);
        // Files with the other extension are renamed when they are met: "Blue.theme" becomes
        // "Blue.tme". One that cannot be renamed is not listed. As the names were gathered
        // beforehand, the renamed file does not turn up a second time.
        if (fileName.hasExtension(L"theme")) {
            String renamed(path);
            renamed.stripExtension();
            renamed = String(renamed.getText()).concatText(L".tme");
            if (FileSystem::renameFile(path, renamed))
                themes.push_back(Theme::fromFile(renamed));
        } else if (fileName.hasExtension(L"tme")) {
            themes.push_back(Theme::fromFile(path));
        }
    }
}

void Settings::clearThemeList()
{
    for (Theme* theme : themes)
        delete theme;
    themes.clear();
}

void Settings::clearSnapshotList()
{
    for (Snapshot* snapshot : snapshots)
        delete snapshot;
    snapshots.clear();
}

// Compares the name field, whereas loadThemes goes by the display name. Null when nothing matches.
Theme* Settings::findTheme(const String& name)
{
    for (Theme* theme : themes)
        if (stringsEqual(theme->name, name))
            return theme;
    return nullptr;
}

Settings::Snapshot* Settings::findSnapshot(const String& name)
{
    for (Snapshot* snapshot : snapshots)
        if (stringsEqual(snapshot->name, name))
            return snapshot;
    return nullptr;
}

void Settings::loadSnapshots()
{
    FileSystem::createFolder(snapshotFolder);
    buildSnapshotList();
}

void Settings::buildSnapshotList()
{
    clearSnapshotList();
    for (const String& fileName : filesOf(snapshotFolder))
        if (fileName.hasExtension(L"snp"))
            snapshots.push_back(new Snapshot(snapshotFolder.concatText(L"\\").concatString(fileName)));
}

// An empty result marks a refused name; callers must test for it, as rename does.
String Settings::snapshotPath(const String& name) const
{
    if (!Theme::isValidName(name))
        return String();
    return snapshotFolder.concatText(L"\\").concatString(name).concatText(L".snp");
}

void Settings::migrateOldFolders()
{
    const String oldFolder = programFolder();
    const String oldThemes = oldFolder.concatText(L"Themes");
    // If the old folder is also the current one there is nothing to move, and the clean-up below
    // would delete files that are in use.
    if (oldFolder.isEmpty() || samePath(oldThemes, themesFolder))
        return;
    const String oldTemp = oldFolder.concatText(L"Themes\\Temp");
    // An empty or absent Temp is settled by this call alone. Temp is dealt with before Themes
    // because a folder that still has a subfolder cannot be removed.
    if (!removeFolder(oldTemp)) {
        // The current theme's pictures that lived there are copied and pointed at first.
        auto moved = [&](const String& picture) {
            const String source = FileSystem::isAbsolutePath(picture) ? picture : oldFolder.concatString(picture);
            const String target = themesTempFolder.concatText(L"\\").concatString(picture.getFileName());
            FileSystem::copyFile(source, target, false);
            return target;
        };
        if (!currentTheme.customIconStyle.isEmpty())
            currentTheme.setCustomIconStyle(moved(currentTheme.customIconStyle));
        for (int surface : {1, 4})
            if (!currentTheme.pictures[surface].isEmpty())
                currentTheme.setCustomPicture(surface, moved(currentTheme.pictures[surface]));
        // The other files in Temp are deleted without a copy; pictures are extracted anew whenever
        // their theme file is read.
        for (const String& fileName : filesOf(oldTemp))
            DeleteFileW(oldTemp.concatText(L"\\").concatString(fileName).getText());
        removeFolder(oldTemp);
    }
    const String pairs[2][2] = {{oldThemes, themesFolder}, {oldFolder.concatText(L"Snapshot"), snapshotFolder}};
    for (const auto& pair : pairs) {
        if (removeFolder(pair[0]))
            continue;
        for (const String& fileName : filesOf(pair[0])) {
            const String from = pair[0].concatText(L"\\").concatString(fileName);
            // The original goes only after a successful copy. A file that could not be copied
            // stays, and then the last removeFolder leaves its folder standing.
            if (FileSystem::copyFile(from, pair[1].concatText(L"\\").concatString(fileName), false))
                DeleteFileW(from.getText());
        }
        removeFolder(pair[0]);
    }
}

// ---- Snapshots.

Settings::Snapshot::Snapshot(const String& filePath) : name(filePath.getFileName()), path(filePath)
{
    name.stripExtension();
    name = String(name.getText());
}

// Returns the new name, or an empty String when a name is refused or the file cannot be renamed.
// name and path change only after the file has, so they keep matching the disk.
String Settings::Snapshot::rename(const String& newName)
{
    if (!settings)
        return String();
    const String from = settings->snapshotPath(name);
    const String to = settings->snapshotPath(newName);
    if (from.isEmpty() || to.isEmpty() || !FileSystem::renameFile(from, to))
        return String();
    name = newName;
    path = to;
    return newName;
}

void Settings::Snapshot::deleteFile()
{
    // FOF_ALLOWUNDO sends the file to the Recycle Bin where possible, without asking. The object
    // and its list entry remain until the list is rebuilt.
    WinShell::fileOperation(path, String(), FO_DELETE, FOF_ALLOWUNDO | FOF_NOCONFIRMATION);
}

bool Settings::Snapshot::save()
{
    return quorvel && quorvel->workspace.saveSnapshot(path);
}

void Settings::Snapshot::load()
{
    if (quorvel)
        quorvel->workspace.loadSnapshot(path);
}
