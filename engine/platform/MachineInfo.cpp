// Processor description, adapter address and memory use.
// winsock2.h must come before windows.h.
#include <winsock2.h>
#include <iphlpapi.h>
#include <psapi.h>

#include "platform/MachineInfo.h"
#include "platform/Registry.h"

#include <stdlib.h>
#include <string.h>

#if defined(__i386__)
// Gathers processor, network adapter and memory facts from Windows. Each query stands alone and
// shares no state; when its source fails it gives defaults, zero bytes or 0 instead of an error
// code. The adapter address is fetched as raw bytes, and a separate function turns it into text.
static_assert(sizeof(PROCESS_MEMORY_COUNTERS) == 40, "PROCESS_MEMORY_COUNTERS is 40 bytes");
#endif

CpuInfo::CpuInfo()
    : name(L"Unknown"), identifier(L"Unknown"), vendor(L"Unknown"), featureSet(0), mhz(0)
{
}

namespace WinShell {

namespace {

// Takes a text value into target when the read gave any bytes.
void readText(HKEY key, const wchar_t* valueName, String& target)
{
    wchar_t text[261];
    if (queryRegistryText(key, valueName, text, 261) != 0)
        target = text;
}

} // namespace

CpuInfo getCpuInfo()
{
    return getCpuInfoFrom(HKEY_LOCAL_MACHINE, L"HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0");
}

CpuInfo getCpuInfoFrom(HKEY root, const wchar_t* subKey)
{
    CpuInfo cpu;
    HKEY key = 0;
    if (RegOpenKeyW(root, subKey, &key) != ERROR_SUCCESS)
        return cpu;
    readText(key, L"ProcessorNameString", cpu.name);
    readText(key, L"Identifier", cpu.identifier);
    readText(key, L"VendorIdentifier", cpu.vendor);
    // A failed read leaves 0.
    uint32_t value = 0;
    if (queryRegistryValue(key, L"FeatureSet", &value, sizeof(value)) != 0)
        cpu.featureSet = value;
    // Cleared again so that nothing of FeatureSet can remain in the clock speed.
    value = 0;
    if (queryRegistryValue(key, L"~MHZ", &value, sizeof(value)) != 0)
        cpu.mhz = value;
    RegCloseKey(key);
    return cpu;
}

BYTE* getMacAddress(BYTE address[6])
{
    memset(address, 0, 6);
    const ULONG bufferSize = 73728;
    IP_ADAPTER_ADDRESSES* adapters = static_cast<IP_ADAPTER_ADDRESSES*>(malloc(bufferSize));
    if (!adapters)
        return address;
    ULONG size = bufferSize;
    // AF_INET restricts the list to IPv4. The buffer is not enlarged and retried: if the adapters
    // need more than its size, the call fails and the address stays zero.
    if (GetAdaptersAddresses(AF_INET, 0, nullptr, adapters, &size) == NO_ERROR) {
        for (IP_ADAPTER_ADDRESSES* adapter = adapters; adapter; adapter = adapter->Next) {
            if (adapter->PhysicalAddressLength > 0) {
                // A shorter address keeps zeros in its last bytes; a longer one is cut, so 8 bytes
                // give the first 6.
                ULONG n = adapter->PhysicalAddressLength < 6 ? adapter->PhysicalAddressLength : 6;
                memcpy(address, adapter->PhysicalAddress, n);
                break;
            }
        }
    }
    // The adapter list lies wholly inside this one block, so a single free ends it.
    free(adapters);
    return address;
}

String formatMacAddress(const BYTE address[6])
{
    String text;
    text.format(L"%02X-%02X-%02X-%02X-%02X-%02X", address[0], address[1], address[2], address[3], address[4],
                address[5]);
    return text;
}

int getWorkingSetKilobytes()
{
    PROCESS_MEMORY_COUNTERS counters;
    memset(&counters, 0, sizeof(counters));
    counters.cb = sizeof(counters);
    if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof(counters)))
        return 0;
    // Shifting by 10 divides by 1024, rounding down: 5,000,000 bytes give 4882.
    return int(counters.WorkingSetSize >> 10);
}

} // namespace WinShell
