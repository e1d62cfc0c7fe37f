// Opening web addresses: the scheme filter in front of ShellExecuteW.
#include "platform/WebAddress.h"

#include "core/DebugLog.h"

#include <shellapi.h>

#include <wchar.h>
#include <wctype.h>

namespace WinShell {

// Checks an address before handing it to the shell. openWebAddress asks canOpenWebAddress, which
// builds on isWebAddress; a refused address leaves only its scheme in the log, and an accepted one
// goes through the replaceable shellExecute pointer.
HINSTANCE(WINAPI* shellExecute)(HWND, LPCWSTR, LPCWSTR, LPCWSTR, LPCWSTR, INT) = ShellExecuteW;

namespace {

// The address's scheme for the log (letters, digits, '+', '-', '.' before a ':', at most 15),
// so that no more of an outside address than its kind is written.
void schemeOf(const wchar_t* address, wchar_t (&scheme)[16])
{
    size_t length = 0;
    while (length < 15 && address[length] &&
           (iswalnum(address[length]) || address[length] == L'+' || address[length] == L'-' ||
            address[length] == L'.'))
        ++length;
    if (length == 0 || address[length] != L':')
        length = 0;
    wmemcpy(scheme, address, length);
    scheme[length] = 0;
}

} // namespace

bool isWebAddress(const wchar_t* url)
{
    if (!url)
        return false;
    // The comparison stops at a terminator, so an address shorter than the prefix is not read past
    // its end.
    return _wcsnicmp(url, L"http://", 7) == 0 || _wcsnicmp(url, L"https://", 8) == 0;
}

bool canOpenWebAddress(const wchar_t* address)
{
    if (!isWebAddress(address))
        return false;
    const size_t start = _wcsnicmp(address, L"http://", 7) == 0 ? 7 : 8;
    if (address[start] == 0)
        return false;
    for (const wchar_t* c = address; *c; ++c)
        if (*c <= L' ' || *c == 0x7F || *c == L'"')
            return false;
    return true;
}

bool openWebAddress(const wchar_t* address)
{
    if (!canOpenWebAddress(address)) {
        wchar_t scheme[16] = L"";
        if (address)
            schemeOf(address, scheme);
        DebugLog::write(L"WebAddress: refused to open an address of scheme \"%s\" (only http and https "
                        L"addresses without spaces, control characters or quotes open)\n",
                        scheme);
        return false;
    }
    // The returned HINSTANCE is only a number: above 32 means success, 32 or less is an error
    // code.
    const INT_PTR result =
        reinterpret_cast<INT_PTR>(shellExecute(nullptr, L"open", address, nullptr, nullptr, SW_SHOWNORMAL));
    if (result <= 32) {
        DebugLog::write(L"WebAddress: the shell could not open the address (%d)\n", int(result));
        return false;
    }
    return true;
}

} // namespace WinShell
