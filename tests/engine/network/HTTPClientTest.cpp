// The HTTP client against the local test server (tools/servers/http_server.py).
#include "NetworkTestSupport.h"

#include "core/FileArray.h"
#include "core/String.h"
#include "platform/HTTPClient.h"

#include <gtest/gtest.h>

#include <windows.h>

using Network::HTTPClient;

namespace
{
    // Sends requests with HTTPClient and checks the request text, the body that comes back and the
    // cases that must give null. The fixture supplies the port, and its fetch makes a new client
    // for each call, copies the body into a vector and frees the FileArray, so the tests compare
    // plain bytes. The expected bodies of generated paths come from pattern, which has to produce
    // the same bytes as the server. The two tests outside the fixture need no running server.
    class HTTPClientTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            REQUIRE_ENV("QUORVEL_HTTP_PORT");
            port = environmentPort("QUORVEL_HTTP_PORT");
        }

        // The body of path, or nothing (with found false) when get gave null.
        std::vector<uint8_t> fetch(const wchar_t* path, bool& found, std::wstring* location = nullptr)
        {
            HTTPClient client(String(L"127.0.0.1"), port);
            String target;
            FileArray* file = client.get(String(path), target);
            // The target is copied whether or not a body came, because a redirect gives null
            // together with its target.
            if (location)
                *location = target.getText();
            // Tells a failure from a successful reply with an empty body, as both give an empty
            // vector.
            found = file != nullptr;
            std::vector<uint8_t> bytes;
            if (file) {
                bytes.assign(file->data(), file->data() + file->size());
                // get hands the array over to its caller, who closes and deletes it.
                file->close();
                delete file;
            }
            return bytes;
        }

        uint16_t port = 0;
    };

    std::string asText(const std::vector<uint8_t>& bytes)
    {
        return std::string(bytes.begin(), bytes.end());
    }
}

TEST_F(HTTPClientTest, GetsAServedFileByteExact)
{
    std::vector<uint8_t> data = pattern(70001);
    // Changes every third byte so that the file differs from the plain pattern the server can
    // generate. For i = 3 the value is 93 >> 3 = 11.
    for (size_t i = 0; i < data.size(); i += 3)
        data[i] = uint8_t(i * 31 >> 3);
    // Written straight into the folder the server serves, so the body can be compared with bytes
    // this test chose.
    std::wstring path = environmentPath("QUORVEL_HTTP_ROOT") + L"\\client-body.bin";
    ASSERT_TRUE(writeFileBytes(path, data));
    bool found = false;
    EXPECT_TRUE(fetch(L"/client-body.bin", found) == data);
    EXPECT_TRUE(found);
    DeleteFileW(path.c_str());
}

TEST_F(HTTPClientTest, SendsTheRequestLineConnectionCloseAndHost)
{
    bool found = false;
    std::string head = asText(fetch(L"/echo?key=1&b=2", found));
    ASSERT_TRUE(found);
    // Position 0 means that nothing comes before the request line, and the query arrives
    // unchanged.
    EXPECT_EQ(head.find("GET /echo?key=1&b=2 HTTP/1.1\r\n"), 0u) << head;
    EXPECT_NE(head.find("Connection: close\r\n"), std::string::npos) << head;
    EXPECT_NE(head.find("Host: 127.0.0.1\r\n"), std::string::npos) << head;
}

TEST_F(HTTPClientTest, ReadsBodiesByLengthByChunksAndUpToTheClose)
{
    struct Case
    {
        const wchar_t* path;
        std::vector<uint8_t> body;
    };
    // The ten bytes that may come back from /overlength; anything more in the body is a failure.
    const std::string overlength = "0123456789";
    const Case cases[] = {
        {L"/bytes/100000", pattern(100000)},
        {L"/chunked", pattern(10629)},
        {L"/nolength", pattern(3000)},
        {L"/overlength", std::vector<uint8_t>(overlength.begin(), overlength.end())},
        {L"/lfheader", {'h', 'e', 'l', 'l', 'o'}},
    };
    for (const Case& c : cases) {
        bool found = false;
        std::vector<uint8_t> body = fetch(c.path, found);
        EXPECT_TRUE(found) << c.path;
        EXPECT_EQ(body.size(), c.body.size()) << c.path;
        EXPECT_TRUE(body == c.body) << c.path;
    }
}

TEST_F(HTTPClientTest, FailuresGiveNull)
{
    const wchar_t* paths[] = {
        L"/status/404", L"/status/500", L"/status/301", L"/no-such-file.txt", L"/short",
        L"/chunked-cut", L"/chunked-bad", L"/longheader",
    };
    for (const wchar_t* path : paths) {
        // Starts as true, so the check below passes only if fetch has set it to false.
        bool found = true;
        fetch(path, found);
        EXPECT_FALSE(found) << path;
    }
}

TEST_F(HTTPClientTest, A302IsReportedWithItsTargetAndNotFollowed)
{
    bool found = true;
    std::wstring location;
    fetch(L"/redirect", found, &location);
    EXPECT_FALSE(found);
    EXPECT_EQ(location, L"/hello.txt");
    // location still holds the first target here, so the empty text shows that a redirect without
    // a target reports none.
    fetch(L"/redirect-none", found, &location);
    EXPECT_FALSE(found);
    EXPECT_EQ(location, L"");
}

TEST_F(HTTPClientTest, GetTextDecodesTheBodyAndIsEmptyOnFailure)
{
    HTTPClient client(String(L"127.0.0.1"), port);
    EXPECT_STREQ(client.getText(String(L"/hello.txt")).getText(), L"Hello from the test server.\n");
    // The client connects again for each request.
    EXPECT_STREQ(client.getText(String(L"/status/404")).getText(), L"");
    EXPECT_STREQ(client.getText(String(L"/hello.txt")).getText(), L"Hello from the test server.\n");
}

TEST_F(HTTPClientTest, RequestTextUsesThePortOfTheServiceSettings)
{
    // The settings last as long as this object, so it has to stay alive during the request.
    // requestText takes no port argument and gets it from HttpPort.
    ScopedServiceSettings settings("HttpPort = " + std::to_string(port) + "\r\n");
    EXPECT_STREQ(HTTPClient::requestText(String(L"127.0.0.1"), String(L"/hello.txt")).getText(),
                 L"Hello from the test server.\n");
}

TEST_F(HTTPClientTest, PathsAndHostsWithLineBreaksAreRefused)
{
    bool found = true;
    // Written out as it stands, this path would end the request line early and add a header and a
    // second request. It gives null instead, and so does a line break in the host below.
    fetch(L"/hello.txt HTTP/1.1\r\nX-Injected: 1\r\n\r\nGET /hello.txt", found);
    EXPECT_FALSE(found);
    HTTPClient client(String(L"127.0.0.1\r\nX: y"), port);
    String location;
    EXPECT_EQ(client.get(String(L"/hello.txt"), location), nullptr);
}

TEST(HTTPClient, NoServerGivesNull)
{
    HTTPClient client(String(L"127.0.0.1"), closedPort());
    String location;
    EXPECT_EQ(client.get(String(L"/"), location), nullptr);
    EXPECT_STREQ(client.getText(String(L"/")).getText(), L"");
}

TEST(HTTPClient, SplitUrlTakesHttpAddressesOnly)
{
    struct Case
    {
        const wchar_t* url;
        bool accepted;
        const wchar_t* host;
        const wchar_t* path;
    };
    // Stricter than DropRules::splitAddress: an address with a port is refused, and the host keeps
    // its case. The scheme may be missing or in capitals, and a missing path becomes a single
    // slash.
    const Case cases[] = {
        {L"HTTP://Weather.Example.com/a/b?c", true, L"Weather.Example.com", L"/a/b?c"},
        {L"http://example.com", true, L"example.com", L"/"},
        {L"example.com/feed.xml", true, L"example.com", L"/feed.xml"},
        {L"http://example.com/a b", false, L"", L""},
        {L"https://example.com/", false, L"", L""},
        {L"ftp://example.com/file", false, L"", L""},
        {L"file:///C:/Windows/win.ini", false, L"", L""},
        {L"javascript:alert(1)", false, L"", L""},
        {L"mailto:someone@example.com", false, L"", L""},
        {L"http://user@example.com/", false, L"", L""},
        {L"http://example.com:8080/", false, L"", L""},
        {L"http:///path", false, L"", L""},
        {L"http://example.com/\r\nHost: other", false, L"", L""},
        {L"", false, L"", L""},
    };
    for (const Case& c : cases) {
        // The marker texts show that a refused address leaves both outputs untouched.
        String host(L"unchanged"), path(L"unchanged");
        EXPECT_EQ(HTTPClient::splitUrl(String(c.url), host, path), c.accepted) << c.url;
        EXPECT_STREQ(host.getText(), c.accepted ? c.host : L"unchanged") << c.url;
        EXPECT_STREQ(path.getText(), c.accepted ? c.path : L"unchanged") << c.url;
    }
}
