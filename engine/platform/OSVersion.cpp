// Reading and naming the Windows version and edition.
#include "platform/OSVersion.h"

#include <string.h>

namespace {

// Turns the system's version record into a code, a display name, an edition text and a
// service-pack text. The record is read once into info, and the other methods work from that copy.
// The code is chosen by platform id first, then by major and minor number, and for Windows 9x also
// by build; the display name follows from the code. The edition text depends on the cached product
// type, which stays 0 until getProductType has run, directly or through getCode on NT 6.0 to 6.2.
const wchar_t* const editionNames[] = {
    L"An unknown product",
    L"Ultimate Edition",
    L"Home Basic Edition",
    L"Home Premium Edition",
    L"Enterprise Edition",
    L"Home Basic Edition",
    L"Business Edition",
    L"Server Standard Edition (full installation)",
    L"Server Datacenter Edition (full installation)",
    L"Small Business Server",
    L"Server Enterprise Edition (full installation)",
    L"Starter Edition",
    L"Server Datacenter Edition (core installation)",
    L"Server Standard Edition (core installation)",
    L"Server Enterprise Edition (core installation)",
    L"Server Enterprise Edition for Itanium-based Systems",
    L"Business Edition",
    L"Web Server Edition",
    L"Cluster Server Edition",
    L"Home Server Edition",
    L"Storage Server Express Edition",
    L"Storage Server Standard Edition",
    L"Storage Server Workgroup Edition",
    L"Storage Server Enterprise Edition",
    L"Server for Small Business Edition",
    L"Small Business Server Premium Edition",
};
// An entry's position is its product type, so inserting or reordering entries would shift the
// names of those behind it.
const uint32_t editionCount = sizeof(editionNames) / sizeof(editionNames[0]);

// Code of a Windows 9x version.
int code9x(DWORD major, DWORD minor, DWORD build)
{
    if (major != 4)
        return OSVersion::Unknown;
    // Below minor 10 the build alone decides: 950 is the first release, 1080 still SP1 and 1111
    // already OSR2. A build under 950 is unknown.
    if (minor < 10) {
        if (build == 950)
            return OSVersion::Windows95;
        if (build >= 951 && build <= 1080)
            return OSVersion::Windows95SP1;
        if (build > 1080)
            return OSVersion::Windows95OSR2;
        return OSVersion::Unknown;
    }
    // The same scheme for 4.10: build 1998 is the first release, 2182 still SP1 and 2222 SE.
    if (minor == 10) {
        if (build == 1998)
            return OSVersion::Windows98;
        if (build >= 1999 && build <= 2182)
            return OSVersion::Windows98SP1;
        if (build >= 2183)
            return OSVersion::Windows98SE;
        return OSVersion::Unknown;
    }
    if (minor == 90)
        return OSVersion::WindowsME;
    return OSVersion::Unknown;
}

} // namespace

OSVersion::OSVersion() : productType(0)
{
    memset(&info, 0, sizeof(info));
}

OSVersion& OSVersion::instance()
{
    // The initializer runs on the first call only, and C++ makes other threads wait for it, so a
    // caller gets the record after read has run.
    static OSVersion version = [] {
        OSVersion v;
        v.read();
        return v;
    }();
    return version;
}

void OSVersion::read()
{
    memset(&info, 0, sizeof(info));
    productType = 0;
    info.dwOSVersionInfoSize = sizeof(OSVERSIONINFOW);
    // The basic size is tried first because old systems reject the extended one. On failure the
    // zeroed record stays, and getCode then gives Unknown.
    if (!GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(&info)))
        return;
    if (info.dwPlatformId == VER_PLATFORM_WIN32_NT && info.dwMajorVersion > 4) {
        memset(&info, 0, sizeof(info));
        info.dwOSVersionInfoSize = sizeof(OSVERSIONINFOEXW);
        GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(&info));
    }
}

int OSVersion::getCode()
{
    DWORD major = info.dwMajorVersion;
    DWORD minor = info.dwMinorVersion;
    switch (info.dwPlatformId) {
    case VER_PLATFORM_WIN32_WINDOWS:
        // Windows 9x packs major and minor into the high word of the build number. For 4.10 build
        // 2222 the value is 0x040A08AE, and the mask leaves 0x08AE, which is 2222.
        return code9x(major, minor, info.dwBuildNumber & 0xFFFF);
    case VER_PLATFORM_WIN32_NT:
        if (major == 3 && minor == 51)
            return WindowsNT351;
        if (major == 4 && minor == 0)
            return WindowsNT4;
        if (major == 5 && minor == 0)
            return Windows2000;
        if (major == 5 && minor == 1)
            return WindowsXP;
        if (major == 5 && minor == 2)
            return WindowsServer2003;
        if (major == 6 && minor <= 2) {
            // Called for its side effect: it fills the cached productType, which the const
            // getEditionName can only read.
            getProductType();
            return minor == 0 ? WindowsVista : minor == 1 ? Windows7 : Windows8;
        }
        return Unknown;
    case 3: // VER_PLATFORM_WIN32_CE
        return WindowsCE;
    default:
        return Unknown;
    }
}

String OSVersion::getName()
{
    switch (getCode()) {
    case Windows95: return String(L"Windows 95");
    case Windows95SP1: return String(L"Windows 95 SP1");
    case Windows95OSR2: return String(L"Windows 95 OSR2");
    case Windows98: return String(L"Windows 98");
    case Windows98SP1: return String(L"Windows 98 SP1");
    case Windows98SE: return String(L"Windows 98 SE");
    case WindowsME: return String(L"Windows ME");
    case WindowsNT351: return String(L"Windows NT 3.51");
    case WindowsNT4: return String(L"Windows NT 4");
    case Windows2000: return String(L"Windows 2000");
    case WindowsXP: return String(L"Windows XP");
    case WindowsServer2003: return String(L"Windows Server 2003");
    case WindowsVista: return String(L"Windows Vista");
    case Windows7: return String(L"Windows 7");
    case Windows8: return String(L"Windows 8");
    case WindowsCE: return String(L"Windows CE");
    default: return String(L"unknown Windows version");
    }
}

uint32_t OSVersion::getProductType()
{
    // 0 doubles as the mark for "not fetched", so a system that lacks the function, or answers 0,
    // is asked again on the next call.
    if (productType == 0) {
        typedef BOOL(WINAPI * GetProductInfoFunction)(DWORD, DWORD, DWORD, DWORD, DWORD*);
        HMODULE kernel = GetModuleHandleW(L"KERNEL32.DLL");
        // Looked up at run time because GetProductInfo first came with Windows Vista; a direct
        // import would keep the program from loading on older systems.
        GetProductInfoFunction getProductInfo =
            kernel ? reinterpret_cast<GetProductInfoFunction>(
                         reinterpret_cast<void*>(GetProcAddress(kernel, "GetProductInfo")))
                   : nullptr;
        if (getProductInfo) {
            DWORD type = 0;
            getProductInfo(6, 0, 0, 0, &type);
            productType = type;
        }
    }
    return productType;
}

String OSVersion::getEditionName() const
{
    if (productType < editionCount)
        return String(editionNames[productType]);
    return String();
}

String OSVersion::getServicePack() const
{
    // One unit longer than the field, so a text that filled the field completely would still be
    // terminated.
    wchar_t text[sizeof(info.szCSDVersion) / sizeof(wchar_t) + 1];
    memcpy(text, info.szCSDVersion, sizeof(info.szCSDVersion));
    text[sizeof(info.szCSDVersion) / sizeof(wchar_t)] = 0;
    return String(text);
}
