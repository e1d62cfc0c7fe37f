// The list of logical drives.
#include "platform/Drive.h"

#include "core/CrashTrace.h"

#include <windows.h>

#include <string.h>

// Builds a table of the present drives: the constructor passes the system's drive mask and type
// query to fill, which starts over on each call, and getEntry reads the result with a bounds
// check.
TRACE_FILE(L"platform/Drive.cpp");

namespace {

int32_t systemDriveType(const wchar_t* root)
{
    return int32_t(GetDriveTypeW(root));
}

} // namespace

Drive::Drive()
{
    fill(uint32_t(GetLogicalDrives()), systemDriveType);
}

void Drive::fill(uint32_t driveMask, int32_t (*getType)(const wchar_t* root))
{
    TRACE_HERE();
    memset(entries, 0, sizeof(entries));
    count = 0;
    for (int i = 0; i < 26; ++i) {
        // Mask 0x5 gives A and C; bits above 25 are ignored, so count stays within entries.
        if (!(driveMask & (uint32_t(1) << i)))
            continue;
        setLastValuesAB(count, 0);
        Entry& entry = entries[count];
        entry.root[0] = wchar_t(L'A' + i);
        entry.root[1] = L':';
        entry.root[2] = L'\\';
        entry.root[3] = 0;
        entry.type = getType(entry.root);
        ++count;
    }
}

const Drive::Entry* Drive::getEntry(int index) const
{
    return index >= 0 && index < count ? &entries[index] : nullptr;
}
