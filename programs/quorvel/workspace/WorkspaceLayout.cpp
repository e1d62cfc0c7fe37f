// The layout's persistence: the objects' records in the program's key and in snapshot files.
#include "workspace/Workspace.h"

#include "workspace/WidgetEntity.h"

#include "core/DebugLog.h"
#include "core/FileArray.h"
#include "core/FileSystem.h"

namespace {

const uint8_t snapshotVersion[4] = {'v', '1', '.', '0'};

} // namespace

void Workspace::saveLayout()
{
    if (savingSuspended)
        return;
    ++layoutSaves;
    // Before the set-up has put the objects back, a save would overwrite their places.
    if (!ready || !key)
        return;
    WidgetEntity::Data::saveAll(key, icons);
    if (deskLayout)
        deskLayout->save();
}

void Workspace::loadLayout()
{
    if (key)
        WidgetEntity::Data::loadAll(key, icons);
}

bool Workspace::saveSnapshot(const String& path)
{
    FileArray file(1024);
    return file.write(snapshotVersion, sizeof snapshotVersion) == int32_t(sizeof snapshotVersion) &&
           WidgetEntity::Data::saveAllToFile(file, icons) && (!deskLayout || deskLayout->writeSnapshot(file)) &&
           file.saveToFile(path);
}

int Workspace::loadSnapshot(const String& path)
{
    FileInterface* opened = FileSystem::open(path, false, true, true);
    if (!opened->isOpen()) {
        opened->close();
        return 0;
    }
    FileArray file(*opened);
    opened->close();
    if (!file.isOpen())
        return 0;
    uint8_t head[4] = {0, 0, 0, 0};
    const bool wide = file.read(head, 4) == 4 && memcmp(head, snapshotVersion, 4) == 0;
    // An older snapshot has no version: its block starts at the beginning.
    if (!wide)
        file.seek(0, 0);
    if (!WidgetEntity::Data::loadAllFromFile(file, wide, icons)) {
        DebugLog::write(L"Snapshot not loaded, its icon block is damaged\r\n");
        return 0;
    }
    // An older snapshot may end after the icons: the wastebasket stays.
    if (deskLayout && !deskLayout->readSnapshot(file))
        DebugLog::write(L"Snapshot without the wastebasket's block\r\n");
    ++snapshotLoads;
    lastMotion = motionClock();
    if (host)
        host->wakeLoop();
    return 1;
}
