// The design manager: the list of design files, look-ups, random picks for rotation, the
// default design and deletion.
#include "decorations/Design.h"

#include "decorations/DecorationRoom.h"
#include "decorations/DecorationWindow.h"
#include "decorations/PackageFolder.h"
#include "base/ProgramHost.h"

#include "core/DebugLog.h"
#include "core/FileSystem.h"
#include "core/Resource.h"
#include "platform/ShellServices.h"
#include "resources/DesignResources.h"

#include <shellapi.h>

#include <stdlib.h>

namespace
{
    bool shellDeleteToRecycleBin(const String& path)
    {
        // FOF_ALLOWUNDO is what sends the file to the recycle bin; without it the shell would
        // delete the file for good.
        return WinShell::fileOperation(path, String(), FO_DELETE, FOF_ALLOWUNDO);
    }

    int crtRandom()
    {
        return rand();
    }

    String lowered(const String& text)
    {
        String out(text);
        out.toLower();
        return out;
    }
}

Design* design = nullptr;
const wchar_t* const Design::defaultName = L"Blue silence";
bool (*Design::deleteFileToRecycleBin)(const String& path) = shellDeleteToRecycleBin;
int (*Design::random)() = crtRandom;

Design::Design() : Design(ProgramHost::instance ? ProgramHost::instance->getAppDataFolder() : String())
{
}

Design::Design(const String& dataFolderPath)
    : dataFolder(dataFolderPath), folder(dataFolderPath.concatText(L"Designs"))
{
    // The first manager made becomes the program-wide one; a later one, made while that exists,
    // works on its own folder and leaves design alone.
    if (!design)
        design = this;
}

Design::~Design()
{
    packages.clear(true);
    if (design == this)
        design = nullptr;
}

Design::Package* Design::find(const String& name)
{
    // Both sides are lowered, so "BLUE SILENCE" finds "Blue silence"; getDefault compares exactly
    // instead.
    String wanted = lowered(name);
    for (SCList<Package>::Node* p = packages.getHead(); p; p = p->next)
        if (stringsEqual(lowered(p->element->getName()), wanted))
            return p->element;
    return nullptr;
}

Design::Package* Design::pickRandom(const Package* a, const Package* b)
{
    int count = *packages.getCountRef();
    if (count == 0)
        return nullptr;
    // The empty list has returned already, so the remainder is taken by at least 1 and k lies
    // between 0 and count - 1.
    int k = random() % count;
    SCList<Package>::Node* p = packages.getHead();
    for (int i = 0; i < k && p; ++i)
        p = p->next;
    if (!p)
        return nullptr;
    // With three designs and a drawn, the result is null and the caller draws again later. With
    // one or two designs the drawn one is returned even if it is a or b, since otherwise there
    // might be nothing left to pick.
    if ((p->element != a && p->element != b) || count <= 2)
        return p->element;
    return nullptr;
}

Design::Package* Design::getDefault()
{
    String wanted(defaultName);
    for (SCList<Package>::Node* p = packages.getHead(); p; p = p->next)
        if (stringsEqual(p->element->getName(), wanted))
            return p->element;
    SCList<Package>::Node* first = packages.getHead();
    return first ? first->element : nullptr;
}

String Design::getDefaultName()
{
    Package* package = getDefault();
    return package ? package->getName() : String();
}

String Design::getPath(const String& name) const
{
    return folder.concatText(L"\\").concatString(name).concatText(L".tme");
}

void Design::loadAll()
{
    // Has to come before the listing, which creates the designs folder: once that folder exists,
    // the old one can no longer be renamed to its name.
    migrateThemes();
    packages.clear(true);
    PackageFolder::list(packages, folder, L"tme", true);
    if (packages.getHead())
        return;
    // Reached when the folder holds no design file. The second listing picks up the file just
    // written; if the installation failed, the list stays empty and getDefault gives null.
    installDefault();
    PackageFolder::list(packages, folder, L"tme", false);
}

void Design::rescan()
{
    PackageFolder::rescan(packages, folder, L"tme");
    // Looked up after the folder was compared, because that step may have deleted the package that
    // was the default before.
    Package* fallback = getDefault();
    SCList<Room>* rooms = DecorationRoom::allRooms ? DecorationRoom::allRooms() : nullptr;
    if (!fallback || !rooms)
        return;
    for (SCList<Room>::Node* node = rooms->getHead(); node; node = node->next) {
        // A room without a design is one whose package was taken away, as delInstances does, or
        // that never got one; rooms that wear a design keep it.
        DecorationRoom* room = DecorationRoom::get(node->element);
        if (room->getWindow() && !room->getDesign())
            room->applyDesign(&fallback->load(false), true);
    }
}

void Design::Package::delInstances()
{
    SCList<Room>* rooms = DecorationRoom::allRooms ? DecorationRoom::allRooms() : nullptr;
    if (!rooms)
        return;
    for (SCList<Room>::Node* node = rooms->getHead(); node; node = node->next) {
        DecorationRoom* room = DecorationRoom::get(node->element);
        // Compared by address: a room still holding this package would be left with a dangling
        // pointer once it is deleted.
        if (room->getDesign() == this)
            room->applyDesign(nullptr, false);
    }
}

void Design::Package::applyRename(const String& newName)
{
    // A copy, because rename changes name, and the rooms need the old name to tell whether they
    // wear this design.
    const String oldName = name;
    if (!rename(newName))
        return;
    SCList<Room>* rooms = DecorationRoom::allRooms ? DecorationRoom::allRooms() : nullptr;
    if (!rooms)
        return;
    for (SCList<Room>::Node* node = rooms->getHead(); node; node = node->next)
        if (DecorationRoom* room = DecorationRoom::get(node->element))
            room->followDesignRename(oldName, this);
}

bool Design::deleteDesign(Package* package)
{
    if (!package || !deleteFileToRecycleBin(package->getPath()))
        return false;
    // The package's file is gone now, so this deletes the package as well; the caller must not use
    // its pointer after a true result.
    rescan();
    return true;
}

bool Design::installDefault()
{
    Resource resource(IDR_DEFAULT_DESIGN, RT_RCDATA);
    if (!resource.isOpen() || resource.size() <= 0) {
        DebugLog::write(L"The default design resource is missing\r\n");
        return false;
    }
    FileArray bytes(resource);
    return bytes.isOpen() && bytes.saveToFile(getPath(String(defaultName)));
}

bool Design::loadForSwitch(BasePackage* package)
{
    if (!package || !package->isDesign())
        return false;
    return static_cast<Package*>(package)->load(false).isLoaded();
}

void Design::applyToWindow(Window* window, BasePackage* package)
{
    // A null window, a window without a room and a room without a decorations' side all end as a
    // null room, so the one test below covers them.
    DecorationWindow* shown = DecorationWindow::get(window);
    DecorationRoom* room = DecorationRoom::get(shown ? shown->getRoom() : nullptr);
    if (room && package && package->isDesign())
        room->applyDesign(static_cast<Package*>(package), true);
}

void Design::refreshOldPackage(BasePackage* package)
{
    // A package that was never read also has version 11 from its constructor and is left alone.
    if (!package || !package->isDesign() || package->getVersion() == 11)
        return;
    Package* old = static_cast<Package*>(package);
    // The preview comes first because save writes it into the file. The version changes only after
    // a successful save, so a design that could not be written is still taken as old next time.
    old->makePreview(32);
    if (old->save())
        old->setVersion(11);
}

int Design::listDesigns(DynArray<BasePackage*>& out)
{
    int count = 0;
    if (!design)
        return 0;
    for (SCList<Package>::Node* p = design->packages.getHead(); p; p = p->next) {
        BasePackage** slot = out.at(count);
        // Without a slot the listing stops early, and the number returned covers just the slots
        // filled so far.
        if (!slot)
            break;
        *slot = &p->element->loadPreview();
        ++count;
    }
    return count;
}

void Design::migrateThemes()
{
    FileSystem::renameFile(dataFolder.concatText(L"Themes"), folder);
}
