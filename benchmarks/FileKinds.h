// The folder models' item kinds for the benchmarks without a room manager: folders 1, files 2,
// anything else 0, from the shell's description of the item.
#pragma once

#include "platform/ItemIDList.h"

#include <shlobj.h>

inline int classifyByDescription(const ItemIDList& absolute, const ShellFolder* parent)
{
    SHDESCRIPTIONID record;
    if (FAILED(absolute.getDescriptionId(record, parent)))
        return 0;
    return record.dwDescriptionId == SHDID_FS_DIRECTORY ? 1 : (record.dwDescriptionId == SHDID_FS_FILE ? 2 : 0);
}
