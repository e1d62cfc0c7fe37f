// Facts about the machine that the program reports or builds its anonymous user
// identifier from: processor, network adapter address, working-set size.
#pragma once

#include "core/String.h"

#include <windows.h>

#include <stdint.h>

struct CpuInfo
{
    CpuInfo();

    // Each "Unknown" until read.
    String name;
    String identifier;
    String vendor;
    // 0 until read.
    uint32_t featureSet;
    uint32_t mhz;
};

namespace WinShell {

// The first processor's description from
// HKEY_LOCAL_MACHINE\HARDWARE\DESCRIPTION\System\CentralProcessor\0; the defaults for what
// cannot be read.
CpuInfo getCpuInfo();
// The same from any processor description key (root\subKey).
CpuInfo getCpuInfoFrom(HKEY root, const wchar_t* subKey);
// The physical address of the first IPv4 adapter that has one, at most 6 bytes, into
// address; six zero bytes when there is none. Returns address.
BYTE* getMacAddress(BYTE address[6]);
// "00-1A-2B-3C-4D-5E": each byte as two upper-case hexadecimal digits.
String formatMacAddress(const BYTE address[6]);
// The process's working set in kilobytes; 0 when it cannot be read.
int getWorkingSetKilobytes();

} // namespace WinShell
