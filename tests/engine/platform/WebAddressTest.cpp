// Opening web addresses: which addresses reach the shell, what the shell is asked, and the
// failure value and log line of a refused address or a failing shell.
#include "platform/WebAddress.h"

#include "DesktopSearchTools.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The expected answer goes for both canOpenWebAddress and openWebAddress, so each row also holds
// the two to the same verdict.
struct AddressCase
{
    const wchar_t* address;
    bool opened;
};

// Accepted rows vary the case of the scheme, the port, the query and a host with a non-ASCII
// letter. Refused rows include a scheme with nothing after it, a single slash, backslashes, other
// schemes, local paths, and white space before, inside or after an otherwise good address.
const AddressCase addressCases[] = {
    {L"http://www.example.com/", true},
    {L"https://www.example.com/page.php?a=1&b=%20#top", true},
    {L"HTTP://WWW.EXAMPLE.COM/", true},
    {L"HtTpS://example.com", true},
    {L"http://127.0.0.1:8080/ad/AdPage796x599.php", true},
    {L"http://b\u00fccher.example/", true},
    {L"http://", false},
    {L"https://", false},
    {L"http:", false},
    {L"http:/example.com", false},
    {L"http:\\\\example.com", false},
    {L"httpx://example.com", false},
    {L"ftp://example.com/file", false},
    {L"file:///C:/Windows/notepad.exe", false},
    {L"FILE://server/share", false},
    {L"javascript:alert(1)", false},
    {L"mailto:someone@example.com", false},
    {L"C:\\Windows\\System32\\calc.exe", false},
    {L"\\\\server\\share\\setup.exe", false},
    {L"page-forum.php", false},
    {L"/page-forum.php", false},
    {L"www.example.com", false},
    {L"", false},
    {L" http://example.com", false},
    {L"http://example.com/a b", false},
    {L"http://example.com/\" --flag", false},
    {L"http://example.com/\tpage", false},
    {L"http://example.com/\r\nHost: other", false},
    {L"http://example.com/ ", false},
};

// The strings are copied because the shell's pointers need only live for the call; for parameters
// and directory it is enough to know whether they were null.
struct ShellCall
{
    std::wstring verb;
    std::wstring file;
    bool parameters;
    bool directory;
    INT show;
};

std::vector<ShellCall>& shellCalls()
{
    static std::vector<ShellCall> calls;
    return calls;
}

// ShellExecute reports success by a value above 32, so 42 stands for a shell that opened the
// address.
INT_PTR shellResult = 42;

HINSTANCE WINAPI recordShell(HWND, LPCWSTR verb, LPCWSTR file, LPCWSTR parameters, LPCWSTR directory, INT show)
{
    // A wstring must not be built from a null pointer, and the text "(null)" keeps a null argument
    // distinct from an empty one.
    shellCalls().push_back({verb ? verb : L"(null)", file ? file : L"(null)", parameters != nullptr,
                            directory != nullptr, show});
    return reinterpret_cast<HINSTANCE>(shellResult);
}

class WebAddress : public testing::Test
{
protected:
    void SetUp() override
    {
        shellCalls().clear();
        shellResult = 42;
        // The shell pointer is shared by the whole program, so it is kept here and put back in
        // TearDown.
        saved = WinShell::shellExecute;
        WinShell::shellExecute = recordShell;
    }
    void TearDown() override { WinShell::shellExecute = saved; }

    decltype(WinShell::shellExecute) saved = nullptr;
};

} // namespace

TEST_F(WebAddress, OnlyHttpAndHttpsAddressesReachTheShell)
{
    for (const AddressCase& c : addressCases) {
        SCOPED_TRACE(testing::Message() << "address \"" << std::wstring(c.address) << "\"");
        shellCalls().clear();
        EXPECT_EQ(c.opened, WinShell::canOpenWebAddress(c.address));
        EXPECT_EQ(c.opened, WinShell::openWebAddress(c.address));
        if (c.opened) {
            // Both functions have run by now, so exactly one record also shows that
            // canOpenWebAddress asks without calling the shell.
            ASSERT_EQ(1u, shellCalls().size());
            const ShellCall& call = shellCalls()[0];
            EXPECT_EQ(L"open", call.verb);
            EXPECT_EQ(c.address, call.file);
            EXPECT_FALSE(call.parameters);
            EXPECT_FALSE(call.directory);
            EXPECT_EQ(SW_SHOWNORMAL, call.show);
        } else {
            EXPECT_TRUE(shellCalls().empty());
        }
    }
}

TEST_F(WebAddress, NullAddressIsRefused)
{
    EXPECT_FALSE(WinShell::canOpenWebAddress(nullptr));
    EXPECT_FALSE(WinShell::openWebAddress(nullptr));
    EXPECT_TRUE(shellCalls().empty());
}

TEST_F(WebAddress, RefusalLogsTheSchemeButNotTheAddress)
{
    LogCapture log;
    ASSERT_TRUE(log.isOpen());
    EXPECT_FALSE(WinShell::openWebAddress(L"file:///C:/secret-folder/run.exe"));
    EXPECT_FALSE(WinShell::openWebAddress(L"relative\\secret-path.exe"));
    const std::wstring text = LogCapture::written();
    // The first address logs its scheme "file"; the relative path has none, so its line carries an
    // empty scheme.
    EXPECT_NE(std::wstring::npos, text.find(L"refused to open an address of scheme \"file\""));
    EXPECT_NE(std::wstring::npos, text.find(L"refused to open an address of scheme \"\""));
    // Both addresses contain "secret", so this one search covers both log lines.
    EXPECT_EQ(std::wstring::npos, text.find(L"secret"));
}

TEST_F(WebAddress, ShellFailureIsAFailureWithALogLine)
{
    LogCapture log;
    ASSERT_TRUE(log.isOpen());
    // The values run from 0 up to 32, the highest one that still means failure.
    const INT_PTR failures[] = {0, SE_ERR_FNF, SE_ERR_NOASSOC, 32};
    for (INT_PTR failure : failures) {
        SCOPED_TRACE(failure);
        shellResult = failure;
        EXPECT_FALSE(WinShell::openWebAddress(L"https://example.com/"));
    }
    // One call for each failure shows that a failing shell is not asked a second time.
    EXPECT_EQ(4u, shellCalls().size());
    // 31 is SE_ERR_NOASSOC, so the log line carries the value the shell returned.
    EXPECT_NE(std::wstring::npos, LogCapture::written().find(L"could not open the address (31)"));
    // 33 is the lowest success, which together with the failing 32 pins the limit from both sides.
    shellResult = 33;
    EXPECT_TRUE(WinShell::openWebAddress(L"https://example.com/"));
}
