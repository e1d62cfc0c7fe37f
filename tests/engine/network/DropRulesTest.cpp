// The rules for dropped names and addresses, and dropped pictures fetched from the local test
// server (tools/servers/http_server.py) within their size limit.
#include "NetworkTestSupport.h"

#include "core/FileArray.h"
#include "core/String.h"
#include "platform/DropRules.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>

namespace
{
    // Runs tables of dropped names and addresses through DropRules and compares each row's
    // outcome, then tries free names and saving in a temporary folder, and fetching over HTTP. The
    // table tests are independent of one another and touch neither disk nor network. The folder
    // test is one sequence: each step depends on the files the earlier steps wrote, and it removes
    // them at the end. The fetch test takes the server's port from the environment. narrow turns
    // wide text into ASCII for failure messages, with a question mark for each character it can't
    // show.
    std::string narrow(const wchar_t* text)
    {
        std::string out;
        for (; *text; ++text)
            out += *text < 128 ? char(*text) : '?';
        return out;
    }
}

TEST(DropRules, ANameKeepsOneComponentOrIsRefused)
{
    // A null base means the name must be refused. Both slash kinds separate components, and the
    // last component is the one judged, so a trailing separator or a dot name is refused. Device
    // names are refused in either case and also with an extension, as in nul.txt.
    const struct
    {
        const wchar_t* name;
        // Decides whether a query or fragment is cut off. For an address the cut comes before the
        // last slash is looked for, so "pic.gif?next=/a/b.exe" gives pic.gif and not b.exe. For a
        // file name nothing is cut: the number sign in "C# notes.txt" stays, and a question mark
        // leads to refusal.
        bool fromAddress;
        const wchar_t* base;
    } cases[] = {
        {L"photo.png", false, L"photo.png"},
        {L"a/..\\b.png", false, L"b.png"},
        {L"..\\..\\up.txt", false, L"up.txt"},
        {L"C:\\x\\b.txt", false, L"b.txt"},
        {L"C# notes.txt", false, L"C# notes.txt"},
        {L"http://host/a/..\\b.png?x=1", true, L"b.png"},
        {L"http://host/dir/pic.gif#top", true, L"pic.gif"},
        {L"http://host/pic.gif?next=/a/b.exe", true, L"pic.gif"},
        {L"b.png?x=1", false, nullptr},
        {L"", false, nullptr},
        {L"dir\\", false, nullptr},
        {L"..", false, nullptr},
        {L"a/.", false, nullptr},
        {L"http://host/a/..?x=1", true, nullptr},
        {L"CON", false, nullptr},
        {L"nul.txt", false, nullptr},
        {L"lpt1.png", false, nullptr},
        {L"COM9", false, nullptr},
        {L"a:b.png", false, nullptr},
        {L"a*.png", false, nullptr},
        {L"a\x01.png", false, nullptr},
        {L"trailing.", false, nullptr},
        {L"trailing ", false, nullptr},
    };
    for (const auto& c : cases) {
        // The marker text shows that a refused name leaves the output as it was.
        String base(L"unchanged");
        const bool ok = DropRules::fileNameComponent(String(c.name), c.fromAddress, base);
        EXPECT_EQ(c.base != nullptr, ok) << narrow(c.name);
        EXPECT_STREQ(c.base ? c.base : L"unchanged", base.getText()) << narrow(c.name);
    }
}

// The number starts at 2 and goes before the extension. A name without a dot, or whose one dot
// comes first, counts as having no extension, so the number goes at its end: "README (2)" and
// ".profile (2)".
TEST(DropRules, AFreePathNeverNamesAnExistingFile)
{
    const std::wstring folder = temporaryPath(L"FreePath");
    CreateDirectoryW(folder.c_str(), nullptr);
    const String where(folder.c_str());
    EXPECT_STREQ((folder + L"\\b.png").c_str(), DropRules::freePath(where, String(L"b.png")).getText());
    ASSERT_TRUE(writeFileBytes(folder + L"\\b.png", {'1'}));
    // With b.png and "b (2).png" both taken, the next free name is "b (3).png".
    ASSERT_TRUE(writeFileBytes(folder + L"\\b (2).png", {'2'}));
    EXPECT_STREQ((folder + L"\\b (3).png").c_str(), DropRules::freePath(where, String(L"b.png")).getText());
    ASSERT_TRUE(writeFileBytes(folder + L"\\README", {'3'}));
    EXPECT_STREQ((folder + L"\\README (2)").c_str(), DropRules::freePath(where, String(L"README")).getText());
    ASSERT_TRUE(writeFileBytes(folder + L"\\.profile", {'4'}));
    EXPECT_STREQ((folder + L"\\.profile (2)").c_str(), DropRules::freePath(where, String(L".profile")).getText());

    // Three bytes are written, without the literal's terminating zero. The read-back below expects
    // just these three, whatever the 16 given to the constructor.
    FileArray content(16);
    content.write("new", 3);
    // freePath returned "b (3).png" earlier without creating it, so that name is still free here.
    // The later checks show that the save went to it and left b.png alone.
    const String saved = DropRules::saveAsNewFile(content, where, String(L"b.png"));
    EXPECT_STREQ((folder + L"\\b (3).png").c_str(), saved.getText());
    EXPECT_EQ((std::vector<uint8_t>{'1'}), readFileBytes(folder + L"\\b.png"));
    EXPECT_EQ((std::vector<uint8_t>{'n', 'e', 'w'}), readFileBytes(folder + L"\\b (3).png"));
    // RemoveDirectoryW deletes empty folders only, so a file added to this test must also be added
    // to this list.
    for (const wchar_t* name : {L"b.png", L"b (2).png", L"b (3).png", L"README", L".profile"})
        DeleteFileW((folder + L"\\" + name).c_str());
    RemoveDirectoryW(folder.c_str());
}

TEST(DropRules, PictureAddressesByTheirExtensionInAnyCase)
{
    // The last extension of the path decides, once query and fragment are set aside: "a.png?x=1"
    // is a picture, while "a.png.html" and "a.html?f=b.png" are not.
    const struct
    {
        const wchar_t* url;
        bool picture;
    } cases[] = {
        {L"http://h/a.jpg", true},      {L"http://h/a.JPEG", true},       {L"http://h/a.bmp", true},
        {L"http://h/a.Tiff", true},     {L"http://h/a.gif", true},        {L"http://h/a.PNG", true},
        {L"http://h/a.svg", true},      {L"http://h/a.png?x=1", true},    {L"http://h/a.png#frag", true},
        {L"http://h/a.webp", false},    {L"http://h/picture", false},     {L"http://h/a.png.html", false},
        {L"http://h/a.html?f=b.png", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.picture, DropRules::isPictureAddress(String(c.url))) << narrow(c.url);
}

TEST(DropRules, OnlySchemeAndHostAreLowerCased)
{
    // Lowering stops at the first slash or question mark after the host, since paths and queries
    // may depend on case. Without a scheme the host starts at the first character; text that
    // starts with a slash has no host and stays as it is.
    const struct
    {
        const wchar_t* url;
        const wchar_t* lowered;
    } cases[] = {
        {L"HTTP://Example.COM/Path/File.PNG?Q=A", L"http://example.com/Path/File.PNG?Q=A"},
        {L"Example.COM:8080/Dir/A.png", L"example.com:8080/Dir/A.png"},
        {L"HTTP://HOST", L"http://host"},
        {L"HTTP://HOST?Q=X", L"http://host?Q=X"},
        {L"/Relative/Path.PNG", L"/Relative/Path.PNG"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(c.lowered, DropRules::lowerSchemeAndHost(String(c.url)).getText()) << narrow(c.url);
}

TEST(DropRules, AddressesSplitIntoHostPortAndPathForPlainHttpOnly)
{
    // The port defaults to 80 and must be a whole number from 1 to 65535; 65536 would wrap to 0 in
    // the uint16_t result. The host comes back in lower case, the path keeps its case, and a
    // missing path becomes a single slash.
    const struct
    {
        const wchar_t* url;
        bool ok;
        const wchar_t* host;
        int port;
        const wchar_t* path;
    } cases[] = {
        {L"http://example.com/a.png", true, L"example.com", 80, L"/a.png"},
        {L"HTTP://Example.com:8080/A.png", true, L"example.com", 8080, L"/A.png"},
        {L"example.com:81", true, L"example.com", 81, L"/"},
        {L"https://example.com/a.png", false, L"", 0, L""},
        {L"ftp://example.com/a.png", false, L"", 0, L""},
        {L"http://example.com:0/a.png", false, L"", 0, L""},
        {L"http://example.com:65536/a.png", false, L"", 0, L""},
        {L"http://example.com:80a/a.png", false, L"", 0, L""},
        {L"http://user@example.com/a.png", false, L"", 0, L""},
        {L"http://example.com/a b.png", false, L"", 0, L""},
    };
    for (const auto& c : cases) {
        String host, path;
        uint16_t port = 0;
        const bool ok = DropRules::splitAddress(String(c.url), host, port, path);
        EXPECT_EQ(c.ok, ok) << narrow(c.url);
        // Outputs are compared for accepted addresses alone; what a refusal leaves in them is not
        // fixed here.
        if (ok && c.ok) {
            EXPECT_STREQ(c.host, host.getText());
            EXPECT_EQ(c.port, port);
            EXPECT_STREQ(c.path, path.getText());
        }
    }
}

TEST(DropRules, APictureComesWithinItsLimitOnly)
{
    REQUIRE_ENV("QUORVEL_HTTP_PORT");
    const std::wstring base = L"http://127.0.0.1:" + std::to_wstring(environmentPort("QUORVEL_HTTP_PORT"));
    // A size of 0 stands for a null result. The limit is inclusive: a body of exactly pictureLimit
    // bytes arrives, one byte more gives null.
    const struct
    {
        std::wstring path;
        size_t size;
    } cases[] = {
        {L"/bytes/5000", 5000},
        {L"/bytes/" + std::to_wstring(DropRules::pictureLimit), size_t(DropRules::pictureLimit)},
        {L"/bytes/" + std::to_wstring(DropRules::pictureLimit + 1), 0},
        {L"/bytes/9437184", 0},
        {L"/chunked", 10629},
        {L"/status/404", 0},
    };
    for (const auto& c : cases) {
        FileArray* content = DropRules::fetchPicture(String((base + c.path).c_str()));
        EXPECT_EQ(c.size, content ? size_t(content->size()) : 0u) << narrow(c.path.c_str());
        if (content) {
            const std::vector<uint8_t> expected = c.path == L"/chunked" ? pattern(10629) : pattern(c.size);
            EXPECT_TRUE(std::vector<uint8_t>(content->data(), content->data() + content->size()) == expected)
                << narrow(c.path.c_str());
            // The caller owns a non-null result and has to close and delete it.
            content->close();
            delete content;
        }
    }
    EXPECT_EQ(nullptr, DropRules::fetchPicture(String(L"https://127.0.0.1/x.png"))) << "not cached, not http";
}
