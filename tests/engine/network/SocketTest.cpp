// The socket layer against a loopback peer: lines, sends with progress, abort, time-outs.
#include "NetworkTestSupport.h"

#include "core/FileArray.h"
#include "core/String.h"
#include "platform/Socket.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <string>
#include <thread>

using Network::Socket;
using Network::SocketClient;

namespace
{
    std::wstring textOf(const String& s)
    {
        return std::wstring(s.getText(), size_t(s.getLength()));
    }

    std::string bytesAsString(const std::vector<uint8_t>& bytes)
    {
        return std::string(bytes.begin(), bytes.end());
    }
}

TEST(Socket, ReadLineGivesEachLineWithItsLineEnd)
{
    TestPeer peer([](uintptr_t c) {
        TestPeer::sendAll(c, "220 ready\r\nsecond\nthird");
        TestPeer::waitForClose(c);
    });
    SocketClient socket(String(L"127.0.0.1"), peer.getPort());
    ASSERT_TRUE(socket.isConnected());
    EXPECT_EQ(textOf(socket.readLine()), L"220 ready\r\n");
    EXPECT_EQ(textOf(socket.readLine()), L"second\n");
    socket.disconnect();
}

TEST(Socket, APeerClosingInsideALineGivesAnEmptyLine)
{
    TestPeer peer([](uintptr_t c) { TestPeer::sendAll(c, "half a line"); });
    SocketClient socket(String(L"127.0.0.1"), peer.getPort());
    ASSERT_TRUE(socket.isConnected());
    EXPECT_EQ(textOf(socket.readLine()), L"");
}

TEST(Socket, ALineLongerThanTheLimitGivesAnEmptyLine)
{
    TestPeer peer([](uintptr_t c) {
        TestPeer::sendAll(c, std::string(Socket::lineLimit + 100, 'a') + "\n");
        TestPeer::waitForClose(c);
    });
    SocketClient socket(String(L"127.0.0.1"), peer.getPort());
    EXPECT_EQ(textOf(socket.readLine()), L"");
    socket.disconnect();
}

TEST(Socket, ReadLineAfterAbortGivesTheErrorText)
{
    TestPeer peer([](uintptr_t c) {
        TestPeer::sendAll(c, "line\r\n");
        TestPeer::waitForClose(c);
    });
    SocketClient socket(String(L"127.0.0.1"), peer.getPort());
    socket.abort();
    EXPECT_EQ(textOf(socket.readLine()), L"==>Error<==");
    // close clears the flag again.
    socket.close();
    EXPECT_FALSE(socket.isAborted());
    EXPECT_FALSE(socket.isConnected());
}

TEST(Socket, AbortFromAnotherThreadEndsAReadThatWaits)
{
    // The peer says nothing; a 20 s read time-out bounds the test if abort did not work.
    ScopedServiceSettings settings("SocketReadTimeout = 20000\r\n");
    TestPeer peer([](uintptr_t c) { TestPeer::waitForClose(c); });
    SocketClient socket(String(L"127.0.0.1"), peer.getPort());
    ASSERT_TRUE(socket.isConnected());
    std::atomic<bool> done(false);
    uint64_t start = nowMs();
    std::thread reader([&]() {
        socket.readLine();
        done = true;
    });
    Sleep(200);
    socket.abort();
    bool ended = waitFor([&]() { return done.load(); }, 5000);
    reader.join();
    EXPECT_TRUE(ended);
    EXPECT_LT(nowMs() - start, 5000u);
}

TEST(Socket, TheReadTimeOutEndsAReadFromASilentPeer)
{
    ScopedServiceSettings settings("SocketReadTimeout = 300\r\n");
    TestPeer peer([](uintptr_t c) { TestPeer::waitForClose(c); });
    SocketClient socket(String(L"127.0.0.1"), peer.getPort());
    ASSERT_TRUE(socket.isConnected());
    uint64_t start = nowMs();
    EXPECT_EQ(textOf(socket.readLine()), L"");
    uint64_t elapsed = nowMs() - start;
    EXPECT_GE(elapsed, 200u);
    EXPECT_LT(elapsed, 5000u);
    socket.disconnect();
}

TEST(Socket, SendDeliversEveryByteAndMovesProgressByTheWeight)
{
    const std::vector<uint8_t> data = pattern(100000);
    std::string received;
    {
        TestPeer peer([&](uintptr_t c) { received = TestPeer::receive(c); });
        SocketClient socket(String(L"127.0.0.1"), peer.getPort());
        ASSERT_TRUE(socket.isConnected());
        socket.setProgress(0.25f);
        socket.setProgressWeight(0.5f);
        EXPECT_TRUE(socket.send(data.data(), int32_t(data.size())));
        EXPECT_FLOAT_EQ(socket.getProgress(), 0.75f);
        socket.disconnect();
    }
    EXPECT_EQ(received.size(), data.size());
    EXPECT_TRUE(received == bytesAsString(data));
}

TEST(Socket, ProgressNeverPassesOne)
{
    TestPeer peer([](uintptr_t c) { TestPeer::receive(c); });
    SocketClient socket(String(L"127.0.0.1"), peer.getPort());
    socket.setProgress(0.8f);
    socket.setProgressWeight(0.5f);
    const char bytes[] = "abc";
    EXPECT_TRUE(socket.send(bytes, 3));
    EXPECT_FLOAT_EQ(socket.getProgress(), 1.0f);
    // Sending nothing still completes its share.
    socket.setProgress(0.1f);
    socket.setProgressWeight(0.3f);
    EXPECT_TRUE(socket.send(bytes, 0));
    EXPECT_FLOAT_EQ(socket.getProgress(), 0.4f);
    socket.disconnect();
}

TEST(Socket, SendFileSendsTheRestOfTheFile)
{
    const std::vector<uint8_t> data = pattern(Socket::blockSize * 3 + 17);
    std::string received;
    {
        TestPeer peer([&](uintptr_t c) { received = TestPeer::receive(c); });
        SocketClient socket(String(L"127.0.0.1"), peer.getPort());
        FileArray file(const_cast<uint8_t*>(data.data()), uint32_t(data.size()), false);
        socket.setProgressWeight(1.0f);
        EXPECT_TRUE(socket.sendFile(&file));
        EXPECT_FLOAT_EQ(socket.getProgress(), 1.0f);
        // A null file sends nothing and leaves the progress.
        socket.setProgress(0.5f);
        EXPECT_FALSE(socket.sendFile(nullptr));
        EXPECT_FLOAT_EQ(socket.getProgress(), 0.5f);
        socket.disconnect();
    }
    EXPECT_EQ(received.size(), data.size());
    EXPECT_TRUE(received == bytesAsString(data));
}

TEST(Socket, SendsTextAsUtf8OrAnsiWithoutTerminator)
{
    std::string received;
    {
        TestPeer peer([&](uintptr_t c) { received = TestPeer::receive(c); });
        SocketClient socket(String(L"127.0.0.1"), peer.getPort());
        EXPECT_TRUE(socket.sendText(String(L"\u00E9\u20AC|"), true));
        EXPECT_TRUE(socket.sendText(String(L"USER x\r\n"), false));
        socket.disconnect();
    }
    EXPECT_EQ(received, "\xC3\xA9\xE2\x82\xAC|USER x\r\n");
}

TEST(Socket, SendingToAPeerThatWentAwayFails)
{
    TestPeer peer([](uintptr_t) {});
    SocketClient socket(String(L"127.0.0.1"), peer.getPort());
    ASSERT_TRUE(socket.isConnected());
    Sleep(200);
    const std::vector<uint8_t> data = pattern(4 << 20);
    socket.setProgressWeight(1.0f);
    EXPECT_FALSE(socket.send(data.data(), int32_t(data.size())));
    EXPECT_LT(socket.getProgress(), 1.0f);
}

TEST(Socket, ConnectingToAClosedPortLeavesTheSocketUnconnected)
{
    SocketClient socket(String(L"127.0.0.1"), closedPort());
    EXPECT_FALSE(socket.isConnected());
    Network::Address address = {{127, 0, 0, 1}, closedPort()};
    EXPECT_FALSE(socket.connectByAddress(address));
    EXPECT_FALSE(socket.connectByName(String(), 80));
    EXPECT_FALSE(socket.isConnected());
}

TEST(Socket, ConnectsAgainAfterDisconnectAndTellsItsPeer)
{
    TestPeer first([](uintptr_t c) { TestPeer::sendAll(c, "one\n"); });
    TestPeer second([](uintptr_t c) { TestPeer::sendAll(c, "two\n"); });
    SocketClient socket(String(L"localhost"), first.getPort());
    ASSERT_TRUE(socket.isConnected());
    EXPECT_EQ(textOf(socket.readLine()), L"one\n");
    socket.disconnect();
    Network::Address address = {{127, 0, 0, 1}, second.getPort()};
    ASSERT_TRUE(socket.connectByAddress(address));
    Network::Address peer = {};
    ASSERT_TRUE(socket.getPeerAddress(peer));
    EXPECT_EQ(peer.bytes[0], 127);
    EXPECT_EQ(peer.bytes[3], 1);
    EXPECT_EQ(peer.port, second.getPort());
    EXPECT_EQ(textOf(socket.readLine()), L"two\n");
    socket.close();
}

TEST(Socket, ArgumentsWithLineBreaksOrZerosAreUnsafe)
{
    EXPECT_TRUE(Network::isSafeArgument(String(L"name with spaces.txt")));
    EXPECT_TRUE(Network::isSafeArgument(String()));
    EXPECT_FALSE(Network::isSafeArgument(String(L"a\rb")));
    EXPECT_FALSE(Network::isSafeArgument(String(L"a\nb")));
    const wchar_t withZero[] = L"ab\0cd";
    EXPECT_FALSE(Network::isSafeArgument(String(withZero, 5, false, false)));
    EXPECT_FALSE(Network::isSafeArgument(String(std::wstring(Network::argumentLimit + 1, L'x').c_str())));
}
