// The package base: version tags, identity, file facts and the save under a title.
#include "decorations/BasePackage.h"

#include "core/DebugLog.h"
#include "core/FileSystem.h"
#include "core/MD5.h"
#include "core/StringConvert.h"
#include "platform/ServiceSettings.h"
#include "base/LanguageManager.h"
#include "platform/Modal.h"

#include <string.h>

namespace
{
    // The identity every package the program makes carries, unless the setting gives another.
    const wchar_t defaultIdentity[] = L"QuorvelDecorationPackageIdentity";

    // Caption and text are keys looked up in the language manager, not display text. The title is
    // inserted only when one is passed.
    void message(HWND parent, const wchar_t* caption, const wchar_t* text, const String* title, UINT icon)
    {
        String body = LanguageManager::getText(text);
        if (title)
            body = LanguageManager::insertTitle(body, *title);
        Modal::messageBox(parent, body.getText(), LanguageManager::getText(caption).getText(), icon);
    }
}

BasePackage::BasePackage(const String& packagePath, int32_t versionCode)
    : path(packagePath), loaded(0), previewLoaded(0), present(0), version(versionCode)
{
    name = path.getFileName();
    name.stripExtension();
    String text = ServiceSettings::getText(L"PackageIdentity", defaultIdentity);
    // Zeroing first pads a setting shorter than 32 bytes; a longer one is cut by the copy below.
    memset(identity, 0, identitySize);
    AnsiString bytes = text.toAnsi();
    memcpy(identity, bytes.data, size_t(bytes.length < identitySize ? bytes.length : identitySize));
}

BasePackage::~BasePackage() = default;

void BasePackage::assign(const BasePackage& other)
{
    path = other.path;
    name = other.name;
    // Set to 1 whatever the other package's own state is, unlike the fields around it.
    loaded = 1;
    previewLoaded = other.previewLoaded;
    present = other.present;
    version = other.version;
}

String BasePackage::getDigest()
{
    // A failed open still returns an object, which is why close is called on that path as well.
    FileInterface* file = FileSystem::open(path, false, true, true);
    if (!file->isOpen()) {
        file->close();
        return String();
    }
    FileArray bytes(4096);
    bool read = bytes.assignFromFile(*file);
    file->close();
    if (!read)
        return String();
    MD5 md5;
    return md5.hexDigest(bytes.getBuffer(), bytes.size());
}

// The base refuses every room; a package type that can be placed has to override this.
bool BasePackage::canAddToRoom(Room*)
{
    return false;
}

// Writes exactly four characters and no terminating zero, so the result is not a C string.
void BasePackage::makeVersionTag(int code, char out[4])
{
    out[0] = 'v';
    out[1] = char('0' + (code / 10) % 10);
    out[2] = '.';
    out[3] = char('0' + code % 10);
}

int BasePackage::parseVersionTag(const char tag[4])
{
    // Only major digit 1 is accepted, so a tag such as "v0.0" from makeVersionTag gives 0 here.
    if (tag[0] != 'v' || tag[2] != '.' || tag[1] != '1')
        return 0;
    switch (tag[3]) {
    case '0': return 10;
    case '1': return 11;
    case '2': return 12;
    default: return 0;
    }
}

bool BasePackage::isValidTitle(const String& title)
{
    int n = title.getLength();
    const wchar_t* t = title.getText();
    // The empty test comes first, so t[n - 1] is read only when there is a last character. The
    // trailing dot test also covers "." and "..".
    if (n == 0 || n > 200 || t[n - 1] == L'.' || t[n - 1] == L' ')
        return false;
    for (int i = 0; i < n; ++i)
        if (t[i] < 32 || wcschr(L"\\/:*?\"<>|", t[i]))
            return false;
    // Device names, alone or before an extension.
    String stem(title);
    stem.toLower();
    // Cutting at the first dot makes "Con.old" compare as "con", which is refused.
    if (wchar_t* dot = wcschr(stem.charAt(0), L'.'))
        *dot = 0;
    const wchar_t* l = stem.getText();
    static const wchar_t* const devices[] = {L"con", L"prn", L"aux", L"nul"};
    for (const wchar_t* d : devices)
        if (wcscmp(l, d) == 0)
            return false;
    // Exactly one digit must follow the prefix: "com1" is refused, while "com12" passes because
    // l[4] is '2'.
    if ((wcsncmp(l, L"com", 3) == 0 || wcsncmp(l, L"lpt", 3) == 0) && l[3] >= L'0' && l[3] <= L'9' && l[4] == 0)
        return false;
    return true;
}

String BasePackage::getDate() const
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    SYSTEMTIME time;
    // The system time obtained this way is UTC, so near midnight the day can differ from the local
    // one.
    if (!GetFileAttributesExW(path.getText(), GetFileExInfoStandard, &data) ||
        !FileTimeToSystemTime(&data.ftCreationTime, &time))
        return String();
    String out;
    out.format(L"%02i.%02i.%04i", int(time.wDay), int(time.wMonth), int(time.wYear));
    return out;
}

int BasePackage::getFileSize() const
{
    FileInterface* file = FileSystem::open(path, false, true, true);
    int size = file->isOpen() ? file->size() : 0;
    file->close();
    return size;
}

bool BasePackage::rename(const String& newName)
{
    if (!isValidTitle(newName))
        return false;
    String newPath = getPathFor(newName);
    // The file moves before the fields change, so a failed rename leaves name and path matching
    // the file on disk.
    if (!FileSystem::renameFile(path, newPath))
        return false;
    name = newName;
    path = newPath;
    return true;
}

// Changes the fields only; no file is moved, unlike rename. saveAs uses it to aim the package at
// its target and to go back.
void BasePackage::setPathAndName(const String& newPath, const String& newName)
{
    path = newPath;
    name = newName;
}

bool BasePackage::save()
{
    if (path.isEmpty())
        return false;
    // The package is built in memory first, so a failing write leaves the file at the path
    // untouched.
    FileArray bytes(65536);
    if (!write(bytes)) {
        DebugLog::write(L"Package not saved, writing failed: %s\r\n", path.getText());
        return false;
    }
    return bytes.saveToFile(path);
}

bool BasePackage::saveAs(const String& title, HWND parent, Window* window, int editMode, EnvMap* envMap,
                         D3D::Device::SwapChain* view)
{
    // Re-saving "Lamp" as "Lamp" in mode 1 skips both the duplicate check and the rename. With
    // "Lamp 2" both run. In other modes the duplicate check always runs and nothing is renamed.
    bool same = editMode == 1 && stringsEqual(title, name);
    // Asked before isValidTitle, which also refuses an empty title, so that the user gets the
    // message made for this case.
    if (title.isEmpty()) {
        message(parent, L"EnterTitleHL", L"EnterTitleCT", nullptr, MB_ICONINFORMATION);
        return false;
    }
    if (!isValidTitle(title)) {
        message(parent, L"TitleSpecialCharHL", L"TitleSpecialCharCT", &title, MB_ICONERROR);
        return false;
    }
    if (!same && findExisting(title)) {
        message(parent, L"TitleExistHL", L"TitleExistCT", &title, MB_ICONERROR);
        return false;
    }
    String target = getPathFor(title);
    if (editMode == 1 && !same && !rename(title)) {
        message(parent, L"TitleNotChangedHL", L"TitleNotChangedCT", nullptr, MB_ICONERROR);
        return false;
    }
    // Taken after the rename, which has already updated both fields in mode 1. Going back after a
    // failed save therefore leads to where the file now lies, not to its former name.
    String oldPath = path;
    String oldName = name;
    setPathAndName(target, title);
    // Runs with the new path and name in place and before save builds the bytes, so package data
    // it changes reaches the file.
    prepareSave(window, envMap, view);
    if (!save()) {
        setPathAndName(oldPath, oldName);
        message(parent, L"TitleSpecialCharHL", L"TitleSpecialCharCT", &title, MB_ICONERROR);
        return false;
    }
    afterSave(editMode);
    return true;
}

// The source must hold at least identitySize bytes, since that many are copied without a length
// check.
void BasePackage::setIdentity(const uint8_t bytes[identitySize])
{
    memcpy(identity, bytes, identitySize);
}
