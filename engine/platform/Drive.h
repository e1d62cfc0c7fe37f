// The logical drives of the machine, as a snapshot taken at construction.
#pragma once

#include <stdint.h>

class Drive
{
public:
    static const int maxEntries = 32;

    struct Entry
    {
        // "X:\" and its terminating zero.
        wchar_t root[4];
        // GetDriveTypeW of the root (0 until filled).
        int32_t type;
    };

    // One entry per drive letter A to Z that GetLogicalDrives reports, in letter order.
    Drive();

    int getCount() const { return count; }
    // Entry index, or null outside 0 to count - 1.
    const Entry* getEntry(int index) const;

    // The entries for a drive bit mask (bit 0 = A:); the type comes from getType.
    void fill(uint32_t driveMask, int32_t (*getType)(const wchar_t* root));

private:
    Entry entries[maxEntries];
    int32_t count;
};
