// Machine facts: the processor description (from Wine's key and from a test key with
// gaps), the adapter address and its text, the working set.
// winsock2.h must come before windows.h.
#include <winsock2.h>
#include <iphlpapi.h>

#include "platform/MachineInfo.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>
#include <vector>

namespace {

// Scratch key under HKEY_CURRENT_USER, so tests can leave values out or store odd ones without
// touching the machine's own processor key.
const wchar_t* const processorPath = L"Software\\QuorvelProcessorTest";

class ProcessorKey : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Values left by a run that ended before TearDown would show up in this one. The key is
        // normally absent, so the result is ignored.
        RegDeleteTreeW(HKEY_CURRENT_USER, processorPath);
        ASSERT_EQ(RegCreateKeyW(HKEY_CURRENT_USER, processorPath, &key), ERROR_SUCCESS);
    }
    void TearDown() override
    {
        // Closed before the deletion, because a deleted key lingers until its last handle is
        // closed.
        RegCloseKey(key);
        RegDeleteTreeW(HKEY_CURRENT_USER, processorPath);
    }
    // The size is in bytes and decides whether the terminator is stored: sizeof of a literal
    // includes it, a character count times sizeof(wchar_t) leaves it out.
    void setText(const wchar_t* name, const wchar_t* text, DWORD bytes, DWORD type = REG_SZ)
    {
        RegSetValueExW(key, name, 0, type, reinterpret_cast<const BYTE*>(text), bytes);
    }
    void setNumber(const wchar_t* name, DWORD value)
    {
        RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value));
    }

    HKEY key = 0;
};

// Physical addresses of all IPv4 adapters that have one.
std::vector<std::vector<BYTE>> adapterAddresses()
{
    std::vector<std::vector<BYTE>> result;
    ULONG size = 0;
    // Without a buffer the call just reports the size needed.
    GetAdaptersAddresses(AF_INET, 0, nullptr, nullptr, &size);
    // One byte at least, so that data() points at real storage even when no size was reported.
    std::vector<BYTE> buffer(size ? size : 1);
    IP_ADAPTER_ADDRESSES* first = reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data());
    // Any failure, having no adapters among them, gives an empty list, for which the test expects
    // an address of zeros.
    if (GetAdaptersAddresses(AF_INET, 0, nullptr, first, &size) != NO_ERROR)
        return result;
    for (IP_ADAPTER_ADDRESSES* a = first; a; a = a->Next) {
        if (a->PhysicalAddressLength > 0) {
            // Brings the address to six bytes: a longer one is cut, and a 4-byte one ends in 00
            // 00.
            ULONG n = a->PhysicalAddressLength < 6 ? a->PhysicalAddressLength : 6;
            std::vector<BYTE> address(6, 0);
            memcpy(address.data(), a->PhysicalAddress, n);
            result.push_back(address);
        }
    }
    return result;
}

} // namespace

TEST(CpuInfo, DefaultsAreUnknownAndZero)
{
    CpuInfo cpu;
    EXPECT_STREQ(cpu.name.getText(), L"Unknown");
    EXPECT_STREQ(cpu.identifier.getText(), L"Unknown");
    EXPECT_STREQ(cpu.vendor.getText(), L"Unknown");
    EXPECT_EQ(cpu.featureSet, 0u);
    EXPECT_EQ(cpu.mhz, 0u);
}

TEST(CpuInfo, ReadsTheSystemProcessorKey)
{
    CpuInfo cpu = WinShell::getCpuInfo();
    wchar_t vendor[64] = {};
    // Offers 126 of the 128 bytes, so the last element keeps the zero of its initialiser.
    DWORD size = sizeof(vendor) - sizeof(wchar_t);
    ASSERT_EQ(RegGetValueW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0",
                           L"VendorIdentifier", RRF_RT_REG_SZ, nullptr, vendor, &size),
              ERROR_SUCCESS);
    // The vendor differs between machines, so it is compared with a direct registry read; the
    // other two texts need only have replaced the default.
    EXPECT_STREQ(cpu.vendor.getText(), vendor);
    EXPECT_STRNE(cpu.identifier.getText(), L"Unknown");
    EXPECT_STRNE(cpu.name.getText(), L"Unknown");
}

TEST_F(ProcessorKey, MissingNameKeepsUnknownWhileTheRestIsRead)
{
    const wchar_t identifier[] = L"x86 Family 6 Model 158 Stepping 10";
    // 34 characters and the terminator, 70 bytes in all.
    setText(L"Identifier", identifier, sizeof(identifier));
    setText(L"VendorIdentifier", L"GenuineIntel", sizeof(L"GenuineIntel"));
    setNumber(L"FeatureSet", 0x3F1FFFFF);
    setNumber(L"~MHz", 3192);

    CpuInfo cpu = WinShell::getCpuInfoFrom(HKEY_CURRENT_USER, processorPath);
    EXPECT_STREQ(cpu.name.getText(), L"Unknown");
    EXPECT_STREQ(cpu.identifier.getText(), identifier);
    EXPECT_STREQ(cpu.vendor.getText(), L"GenuineIntel");
    EXPECT_EQ(cpu.featureSet, 0x3F1FFFFFu);
    EXPECT_EQ(cpu.mhz, 3192u);
}

TEST_F(ProcessorKey, TextsWithoutTerminatorEndAtTheirData)
{
    // Stored without terminators (as binary data: Wine, unlike Windows, terminates a bare
    // REG_SZ on reading); the bytes after them in the buffer must not show.
    setText(L"ProcessorNameString", L"Quorvel CPU", 11 * sizeof(wchar_t), REG_BINARY);
    // Six characters are 12 bytes, so the literal's own terminator stays out of the registry.
    setText(L"VendorIdentifier", L"Vendor", 6 * sizeof(wchar_t), REG_BINARY);

    CpuInfo cpu = WinShell::getCpuInfoFrom(HKEY_CURRENT_USER, processorPath);
    EXPECT_STREQ(cpu.name.getText(), L"Quorvel CPU");
    EXPECT_STREQ(cpu.vendor.getText(), L"Vendor");
    EXPECT_STREQ(cpu.identifier.getText(), L"Unknown");
    EXPECT_EQ(cpu.featureSet, 0u);
    EXPECT_EQ(cpu.mhz, 0u);
}

TEST_F(ProcessorKey, TextLongerThanTheBufferIsNotTaken)
{
    // 800 bytes without a terminator. The name must then keep its default and not show a cut text.
    std::vector<wchar_t> longName(400, L'N');
    setText(L"ProcessorNameString", longName.data(), DWORD(longName.size() * sizeof(wchar_t)));
    std::vector<wchar_t> fitting(260, L'F');
    // The last of the 260 elements becomes the terminator, leaving 259 characters. These 520 bytes
    // must still be accepted whole.
    fitting.back() = 0;
    setText(L"Identifier", fitting.data(), DWORD(fitting.size() * sizeof(wchar_t)));

    CpuInfo cpu = WinShell::getCpuInfoFrom(HKEY_CURRENT_USER, processorPath);
    EXPECT_STREQ(cpu.name.getText(), L"Unknown");
    EXPECT_EQ(cpu.identifier.getLength(), 259);
}

TEST(CpuInfo, MissingKeyGivesTheDefaults)
{
    CpuInfo cpu = WinShell::getCpuInfoFrom(HKEY_CURRENT_USER, L"Software\\QuorvelNoSuchProcessorKey");
    EXPECT_STREQ(cpu.name.getText(), L"Unknown");
    EXPECT_STREQ(cpu.vendor.getText(), L"Unknown");
    EXPECT_EQ(cpu.mhz, 0u);
}

TEST(MacAddress, FormatsUpperCaseBytesJoinedByDashes)
{
    const BYTE address[6] = {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E};
    EXPECT_STREQ(WinShell::formatMacAddress(address).getText(), L"00-1A-2B-3C-4D-5E");
    // 0x0A and 0x01 need their leading zero, and the letters must come out in upper case.
    const BYTE high[6] = {0xFF, 0xEE, 0x0A, 0xB0, 0x01, 0xC9};
    EXPECT_STREQ(WinShell::formatMacAddress(high).getText(), L"FF-EE-0A-B0-01-C9");
    const BYTE none[6] = {};
    EXPECT_STREQ(WinShell::formatMacAddress(none).getText(), L"00-00-00-00-00-00");
}

TEST(MacAddress, IsTheFirstAdapterWithAPhysicalAddressOrZeros)
{
    BYTE address[6];
    // A pattern that is not zero, so a call that writes nothing cannot pass for one that found no
    // adapter.
    memset(address, 0xAA, sizeof(address));
    // The function returns the pointer it was given, so the call can be used as an expression.
    EXPECT_EQ(WinShell::getMacAddress(address), address);

    std::vector<std::vector<BYTE>> adapters = adapterAddresses();
    std::vector<BYTE> got(address, address + 6);
    if (adapters.empty())
        EXPECT_EQ(got, std::vector<BYTE>(6, 0));
    else
        EXPECT_EQ(got, adapters.front());
}

TEST(WorkingSet, GrowsWhenMemoryIsTouched)
{
    int before = WinShell::getWorkingSetKilobytes();
    EXPECT_GT(before, 0);
    const size_t bytes = 32 << 20;
    char* block = static_cast<char*>(VirtualAlloc(nullptr, bytes, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
    ASSERT_NE(block, nullptr);
    // Committed pages join the working set when first touched, so one write per 4096 bytes is
    // enough: 8192 writes for 32 MiB.
    for (size_t i = 0; i < bytes; i += 4096)
        block[i] = char(i);
    // Measured before the block is released, since its pages leave the working set with it.
    int after = WinShell::getWorkingSetKilobytes();
    VirtualFree(block, 0, MEM_RELEASE);
    // The block accounts for 32768 KB; asking for 24576 leaves room for pages that the system
    // trims meanwhile.
    EXPECT_GE(after - before, 24 * 1024);
}
