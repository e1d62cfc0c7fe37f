// The decoration manager: the package list and its folder, look-ups, categories, default
// packages and deletion.
#include "decorations/DecoManager.h"

#include "base/ProgramHost.h"
#include "core/FileSystem.h"
#include "decorations/DecoPackage.h"
#include "decorations/DefaultPackages.h"
#include "decorations/PackageFolder.h"
#include "decorations/Design.h"
#include "platform/ShellServices.h"

#include <shellapi.h>

namespace
{
    // The position is the category id minus one, so Clock is 1 and Tray is 26. Inserting or
    // reordering names would shift the ids that the look-ups below return.
    const wchar_t* const categoryNames[26] = {
        L"Clock",          L"Halloween",       L"Autumn",         L"Christmas",
        L"Plants",         L"Balls",           L"Animals",        L"RoomLight",
        L"SysFile",        L"SysFolder",       L"SysPile",        L"SysMyComputer",
        L"SysRecycleBin",  L"SysMyDocuments",  L"SysNetworkNeighborhood",
        L"SysUserFiles",   L"SysControlPanel", L"SysNetwork",     L"SysInternetExplorer",
        L"Game",           L"GameAccessories", L"Shelve",         L"Lamp",
        L"Decor",          L"Box",             L"Tray"};

    bool shellDeleteToRecycleBin(const String& path)
    {
        // FOF_ALLOWUNDO is what sends the file to the Recycle Bin instead of erasing it; a delete
        // needs no destination path.
        return WinShell::fileOperation(path, String(), FO_DELETE, FOF_ALLOWUNDO);
    }
}

DecoManager* decoManager = nullptr;
// deletePackage() goes through this pointer, so the deletion can be replaced without touching the
// shell.
bool (*DecoManager::deleteFileToRecycleBin)(const String& path) = shellDeleteToRecycleBin;

DecoManager::DecoManager()
    : DecoManager(ProgramHost::instance ? ProgramHost::instance->getAppDataFolder() : String())
{
}

// The folder name is appended directly, so dataFolder must already end with a path separator. Only
// the first living manager becomes the global one; further ones work beside it.
DecoManager::DecoManager(const String& dataFolder)
    : folder(dataFolder.concatText(L"Decorations")), roomHooks(nullptr)
{
    if (!decoManager)
        decoManager = this;
}

DecoManager::~DecoManager()
{
    clear();
    // A second manager that goes away must not clear the pointer to the registered one.
    if (decoManager == this)
        decoManager = nullptr;
}

void DecoManager::clear()
{
    packages.clear(true);
}

void DecoManager::loadAll()
{
    // The old list is emptied first, so that loading again does not list a package twice.
    clear();
    PackageFolder::list(packages, folder, L"dec", true);
}

// Brings the list in line with the folder: new files are added, vanished packages are moved to a
// separate list, their instances are removed, and only then are the packages themselves released.
// Package pointers held across this call may no longer be valid.
void DecoManager::rescan()
{
    PackageFolder::markAndAdd(packages, folder, L"dec");
    // Vanished packages leave the list first, so that no look-up below finds them.
    SCList<Package> going;
    for (SCList<Package>::Node* p = packages.getHead(); p;) {
        // Taken before the node can be unlinked below, as the loop could not go on from p
        // afterwards.
        SCList<Package>::Node* next = p->next;
        Package* package = p->element;
        const int category = package->getCategoryId();
        const bool replaced = category == categoryRoomLight || isSystemCategory(category);
        // The vanished package is still listed and counts itself, so 1 means it is the last. If
        // both packages of a category vanish, the first sees 2 and goes, and the second sees 1 and
        // is replaced if it is in use. Without room hooks nothing is replaced.
        if (!package->getPresent() && replaced && countPackagesOfCategory(category) == 1 && roomHooks &&
            roomHooks->isPackageUsed(*package)) {
            // The category's last package: its default stands in, else it stays.
            const String defaultName = getDefaultPackageName(category);
            if (createDefaultPackageFile(defaultName) && FileSystem::pathExists(getPath(defaultName))) {
                Package* standIn = new Package(getPath(defaultName));
                standIn->setPresent(1);
                packages.append(standIn);
            } else {
                package->setPresent(1);
            }
        }
        if (!package->getPresent())
            going.append(p->unlink());
        p = next;
    }
    // Instances go while their package still exists, and the style packages are reloaded before
    // the final clear, so that neither step works with a released package.
    for (SCList<Package>::Node* p = going.getHead(); p; p = p->next)
        p->element->delInstances();
    if (roomHooks)
        roomHooks->reloadStylePackages();
    going.clear(true);
}

String DecoManager::getPath(const String& name) const
{
    return folder.concatText(L"\\").concatString(name).concatText(L".dec");
}

// Tries the name first, ignoring case and skipping damaged packages. For room lights and system
// categories another undamaged package of the category will do. Last comes the default file.
DecoManager::Package* DecoManager::getPackage(const String& name, int category)
{
    String wanted(name);
    wanted.toLower();
    auto byName = [&]() -> Package* {
        for (SCList<Package>::Node* p = packages.getHead(); p; p = p->next) {
            String candidate(p->element->getName());
            candidate.toLower();
            if (stringsEqual(candidate, wanted) && !p->element->isDamaged())
                return p->element;
        }
        return nullptr;
    };
    if (Package* found = byName())
        return found;
    if (category == categoryRoomLight || isSystemCategory(category)) {
        for (SCList<Package>::Node* p = packages.getHead(); p; p = p->next)
            if (p->element->getCategoryId() == category && !p->element->isDamaged())
                return p->element;
    }
    if (createDefaultPackageFile(getDefaultPackageName(category))) {
        // Writing the file does not list it; the rescan does, and the search by name is then
        // repeated. As the rescan can also drop packages, callers should not keep older pointers
        // across this call.
        rescan();
        return byName();
    }
    return nullptr;
}

int DecoManager::getCategoryId(const String& name)
{
    for (int i = 0; i < 26; ++i)
        if (stringsEqual(name, String(categoryNames[i])))
            return i + 1;
    return 0;
}

String DecoManager::getCategoryName(int category)
{
    // The range test guards the table: ids outside 1 to 26, including the 0 that getCategoryId()
    // returns for an unknown name, give an empty string.
    return category >= 1 && category <= 26 ? String(categoryNames[category - 1]) : String();
}

int DecoManager::getCategoryForShellKind(int kindBit)
{
    // Expects a single bit; a combination such as 3 matches no case and gives categoryNone, as
    // does 128.
    switch (kindBit) {
    case 1: return 10;
    case 2: return 9;
    case 4: return 12;
    case 8: return 13;
    case 16: return 14;
    case 32: return 15;
    case 64: return 16;
    case 256: return 17;
    case 512: return 18;
    case 1024: return 19;
    default: return categoryNone;
    }
}

String DecoManager::getDefaultPackageName(int category)
{
    switch (category) {
    case categoryRoomLight: return String(L"ModernLamp");
    case categorySysFile: return String(L"DefFile");
    case categorySysPile: return String(L"DefPile");
    case categorySysRecycleBin: return String(L"ClassicBasket");
    default: return String();
    }
}

bool DecoManager::createDefaultPackageFile(const String& name)
{
    if (!DefaultPackages::isDefaultName(name))
        return false;
    String path = getPath(name);
    // An existing file is not overwritten. False therefore also means that the file was already
    // there, and true means that a new one was written.
    if (FileSystem::pathExists(path))
        return false;
    FileSystem::createFolder(folder);
    return DefaultPackages::writeFile(name, path);
}

DecoManager::Package* DecoManager::getFirstPackageOfCategory(int category)
{
    // Damaged packages are returned too, unlike in getPackage().
    for (SCList<Package>::Node* p = packages.getHead(); p; p = p->next)
        if (p->element->getCategoryId() == category)
            return p->element;
    return nullptr;
}

// Appends from counter on and does not reset it, so several categories can be gathered into one
// array: starting at 2 with three matches, it returns 5.
int DecoManager::getPackagesOfCategory(DynArray<Package*>& out, int& counter, int category)
{
    for (SCList<Package>::Node* p = packages.getHead(); p; p = p->next)
        if (p->element->getCategoryId() == category)
            if (Package** slot = out.at(counter)) {
                *slot = p->element;
                ++counter;
            }
    return counter;
}

int DecoManager::countPackagesOfCategory(int category)
{
    int n = 0;
    for (SCList<Package>::Node* p = packages.getHead(); p; p = p->next)
        if (p->element->getCategoryId() == category)
            ++n;
    return n;
}

int DecoManager::getPackagesOfStyleGroup(DynArray<Package*>& out, const String& group)
{
    // An empty name must not match, or all packages without a style group would be taken for one
    // group.
    if (group.isEmpty())
        return 0;
    int n = 0;
    for (SCList<Package>::Node* p = packages.getHead(); p; p = p->next)
        if (stringsEqual(p->element->getStyleGroup(), group))
            if (Package** slot = out.at(n)) {
                *slot = p->element;
                ++n;
            }
    return n;
}

// The index counts only packages of the same category. With A, B and C listed, replacing A yields
// B with index 1, and replacing B yields A with index 0. It stays -1 when there is no other.
DecoManager::Package* DecoManager::findReplacement(int& index, Package* package)
{
    index = -1;
    if (!package)
        return nullptr;
    int category = package->getCategoryId();
    int position = 0;
    for (SCList<Package>::Node* p = packages.getHead(); p; p = p->next) {
        if (p->element->getCategoryId() != category)
            continue;
        if (p->element != package) {
            index = position;
            return p->element;
        }
        ++position;
    }
    return nullptr;
}

bool DecoManager::deletePackage(Package* package)
{
    if (!package || !deleteFileToRecycleBin(package->getPath()))
        return false;
    // The list is updated from the folder, which can release the package, so the caller must not
    // use its pointer after a true result.
    rescan();
    return true;
}
