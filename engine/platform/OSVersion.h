// The Windows version as a code and as text, with the product edition and service pack.
// One process-wide record, read once at start.
#pragma once

#include "core/String.h"

#include <windows.h>

#include <stdint.h>

class OSVersion
{
public:
    // Version codes of getCode.
    enum Code
    {
        Unknown = 0,
        Windows95 = 1, Windows95SP1 = 2, Windows95OSR2 = 3,
        Windows98 = 4, Windows98SP1 = 5, Windows98SE = 6, WindowsME = 7,
        WindowsNT351 = 101, WindowsNT4 = 102, Windows2000 = 103, WindowsXP = 104,
        WindowsServer2003 = 105, WindowsVista = 106, Windows7 = 107, Windows8 = 108,
        WindowsCE = 201
    };

    // All zero; nothing read.
    OSVersion();

    // The process-wide record, read on first use.
    static OSVersion& instance();

    // Fills the record from GetVersionExW: the extended record on NT 5 and later.
    void read();
    // The version code (Code); on NT 6.0 to 6.2 it also fetches the product type.
    int getCode();
    // Text of the version code ("Windows 7", "unknown Windows version" ...).
    String getName();
    // GetProductInfo's product type, fetched once it is known; 0 where the system lacks it.
    uint32_t getProductType();
    // Text of the cached product type ("An unknown product" for 0, empty above 25).
    String getEditionName() const;
    // The service-pack text; empty when there is none.
    String getServicePack() const;

    bool isWindowsXP() { return getCode() == WindowsXP; }
    bool isWindowsVista() { return getCode() == WindowsVista; }
    bool isWindows7() { return getCode() == Windows7; }
    bool isWindows8() { return getCode() == Windows8; }
    // NT 6.0 or later.
    bool isVistaOrLater() const { return info.dwMajorVersion > 5; }

    OSVERSIONINFOEXW info;
    uint32_t productType;
};

#if defined(__i386__)
static_assert(sizeof(OSVERSIONINFOEXW) == 284, "OSVERSIONINFOEXW is 284 bytes");
#endif
