// The socket layer against a loopback peer: lines, sends with progress, abort, time-outs.
#include <winsock2.h>

#include "NetworkTestSupport.h"

#include "core/FileArray.h"
#include "core/String.h"
#include "platform/Socket.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>

using Network::Socket;
using Network::SocketClient;

namespace
{
    // Turns a String into a standard string by its length, so that gtest can compare and print it.
    // Most tests here start a TestPeer with a small script, connect a SocketClient to its port and
    // compare what readLine gives through this helper. The abort tests run the blocking call on a
    // second thread through abortWhileWaiting or a thread of their own.
    std::wstring textOf(const String& s)
    {
        return std::wstring(s.getText(), size_t(s.getLength()));
    }

    std::string bytesAsString(const std::vector<uint8_t>& bytes)
    {
        return std::string(bytes.begin(), bytes.end());
    }

    // Runs work on a thread, aborts socket once the work has waited 300 ms and tells whether
    // the work was still waiting then and how long it took after the abort (at most 10 s
    // are waited for).
    struct AbortedWait
    {
        bool waitedForAbort;
        bool ended;
        uint64_t afterAbort;
    };

    AbortedWait abortWhileWaiting(Socket& socket, const std::function<void()>& work)
    {
        // Atomic because the worker sets it while this thread polls it.
        std::atomic<bool> done(false);
        std::thread worker([&]() {
            work();
            done = true;
        });
        Sleep(300);
        // Sampled before the abort; taken later, work ended by the abort would look like work that
        // never waited.
        AbortedWait result = {!done.load(), false, 0};
        const uint64_t start = nowMs();
        socket.abort();
        result.ended = waitFor([&]() { return done.load(); }, 10000);
        result.afterAbort = nowMs() - start;
        // The worker uses done and work by reference, so it has to be finished before this
        // function returns.
        worker.join();
        return result;
    }

    // A listener on 127.0.0.1 whose queue of waiting connections is full: it never accepts,
    // so a further connect waits for an answer the system does not give.
    class FullListener
    {
    public:
        FullListener()
        {
            // The address keeps port 0, so the system picks a free port, and getsockname reads
            // back which one. The backlog of 0 asks for the smallest queue, which the fillers then
            // occupy.
            listener = socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in address = {};
            address.sin_family = AF_INET;
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            int length = sizeof(address);
            if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
                listen(listener, 0) != 0 ||
                getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
                return;
            port = ntohs(address.sin_port);
            for (SOCKET& filler : fillers) {
                filler = socket(AF_INET, SOCK_STREAM, 0);
                // Without this, the connect of a filler that finds the queue full would block the
                // constructor.
                u_long nonBlocking = 1;
                ioctlsocket(filler, FIONBIO, &nonBlocking);
                connect(filler, reinterpret_cast<sockaddr*>(&address), sizeof(address));
            }
            // The filler connects only start above; this gives them time to take their places in
            // the queue.
            Sleep(200);
        }

        ~FullListener()
        {
            for (SOCKET filler : fillers)
                closesocket(filler);
            closesocket(listener);
        }

        // In host byte order, as Network::Address takes it. It stays 0 when the listener could not
        // be set up, which the test checks first.
        uint16_t port = 0;

    private:
        SOCKET listener;
        SOCKET fillers[8];
    };
}

TEST(Socket, ReadLineGivesEachLineWithItsLineEnd)
{
    TestPeer peer([](uintptr_t c) {
        TestPeer::sendAll(c, "220 ready\r\nsecond\nthird");
        // Keeps the connection open until the client leaves, so the reads aren't mixed up with a
        // close by the peer. The unfinished "third" is never read.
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
    // The script ends right after sending, without waiting for the client, so the line never gets
    // its end. The eleven characters received are not handed out.
    TestPeer peer([](uintptr_t c) { TestPeer::sendAll(c, "half a line"); });
    SocketClient socket(String(L"127.0.0.1"), peer.getPort());
    ASSERT_TRUE(socket.isConnected());
    EXPECT_EQ(textOf(socket.readLine()), L"");
}

TEST(Socket, ALineLongerThanTheLimitGivesAnEmptyLine)
{
    TestPeer peer([](uintptr_t c) {
        // The line does have an end, but it comes 100 characters past the limit.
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
    // The peer's line may have arrived already, but after an abort readLine gives the error text
    // instead of it.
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
    // Taken before the thread starts, so the bound below covers the 200 ms of waiting as well.
    uint64_t start = nowMs();
    std::thread reader([&]() {
        socket.readLine();
        done = true;
    });
    // Gives the reader time to enter its wait, so the abort meets a read in progress.
    Sleep(200);
    socket.abort();
    bool ended = waitFor([&]() { return done.load(); }, 5000);
    reader.join();
    EXPECT_TRUE(ended);
    EXPECT_LT(nowMs() - start, 5000u);
}

TEST(Socket, AbortEndsAReadThatTheHttpServerStalls)
{
    // The server sends a header and ten body bytes, then nothing for 120 s.
    REQUIRE_ENV("QUORVEL_HTTP_PORT");
    // The read time-out of 60 s is far above the 5 s allowed after the abort, so a read ended by
    // the time-out can't pass for one that the abort ended.
    ScopedServiceSettings settings("SocketReadTimeout = 60000\r\nSocketExchangeDeadline = 0\r\n");
    SocketClient socket(String(L"127.0.0.1"), environmentPort("QUORVEL_HTTP_PORT"));
    ASSERT_TRUE(socket.isConnected());
    ASSERT_TRUE(socket.sendText(String(L"GET /stall HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"), false));
    // find gives 0 only when the status line begins with this text; an empty or different line
    // gives npos.
    EXPECT_EQ(0u, textOf(socket.readLine()).find(L"HTTP/1."));
    // Skips the header. The blank line is "\r\n" with a size of 2 and ends the loop; a failed read
    // gives an empty text and ends it too.
    while (textOf(socket.readLine()).size() > 2) {
    }
    // The pattern's second byte is a line feed; the eight after it never end a line.
    EXPECT_EQ(std::wstring(L"\x03\n"), textOf(socket.readLine()));
    String line;
    const AbortedWait wait = abortWhileWaiting(socket, [&]() { line = socket.readLine(); });
    EXPECT_TRUE(wait.waitedForAbort);
    ASSERT_TRUE(wait.ended);
    EXPECT_LT(wait.afterAbort, 5000u);
    // A read that was already waiting gives an empty text when aborted; the error text
    // "==>Error<==" is what a read started after the abort gives.
    EXPECT_EQ(L"", textOf(line));
    EXPECT_TRUE(socket.isAborted());
}

TEST(Socket, AbortEndsASendToAPeerThatDoesNotRead)
{
    ScopedServiceSettings settings("SocketWriteTimeout = 60000\r\n");
    // Declared before the peer, whose script uses it by reference, so it outlives the peer.
    std::atomic<bool> release(false);
    TestPeer peer([&](uintptr_t) {
        while (!release.load())
            Sleep(10);
    });
    SocketClient socket(String(L"127.0.0.1"), peer.getPort());
    ASSERT_TRUE(socket.isConnected());
    // Far more than the buffers of both ends hold.
    const std::vector<uint8_t> data(64 << 20, 0x5A);
    socket.setProgressWeight(1.0f);
    // Starts as true, so the false expected below must come from send itself.
    bool sent = true;
    const AbortedWait wait =
        abortWhileWaiting(socket, [&]() { sent = socket.send(data.data(), int32_t(data.size())); });
    // Set before the first ASSERT: a failed ASSERT leaves the test at once, and the peer's script
    // would then loop without end.
    release = true;
    EXPECT_TRUE(wait.waitedForAbort);
    ASSERT_TRUE(wait.ended);
    EXPECT_LT(wait.afterAbort, 5000u);
    EXPECT_FALSE(sent);
    // With a weight of 1 a complete send would bring the progress to 1, so a lower value shows
    // that it stopped part way.
    EXPECT_LT(socket.getProgress(), 1.0f);
}

TEST(Socket, AbortEndsAConnectThatWaitsAndKeepsItFailing)
{
    FullListener listener;
    // A port of 0 means the listener was not set up, and the connect would then prove nothing.
    ASSERT_NE(0, listener.port);
    Socket socket;
    const Network::Address address = {{127, 0, 0, 1}, listener.port};
    // Starts as true, so the false below has to come from the connect.
    bool connected = true;
    const AbortedWait wait =
        abortWhileWaiting(socket, [&]() { connected = socket.connectByAddress(address); });
    EXPECT_TRUE(wait.waitedForAbort) << "the connect did not wait: the listener's queue was not full";
    ASSERT_TRUE(wait.ended);
    EXPECT_LT(wait.afterAbort, 5000u);
    EXPECT_FALSE(connected);
    EXPECT_FALSE(socket.isConnected());
    // The abort stays until the owner closes the socket: a connect to a live peer fails too.
    TestPeer peer([](uintptr_t c) { TestPeer::sendAll(c, "hello\n"); });
    EXPECT_TRUE(socket.isAborted());
    EXPECT_FALSE(socket.connectByName(String(L"127.0.0.1"), peer.getPort()));
    // Only close lifts the abort. The same connect that failed just before then succeeds, which
    // shows that the peer was not the reason.
    socket.close();
    ASSERT_TRUE(socket.connectByName(String(L"127.0.0.1"), peer.getPort()));
    EXPECT_EQ(textOf(socket.readLine()), L"hello\n");
}

TEST(Socket, AnAbortBeforeTheConnectMakesItFailUntilClose)
{
    // Counted on the peer's thread and read on this one, hence atomic; declared before the peer
    // that uses it.
    std::atomic<int> connections(0);
    TestPeer peer([&](uintptr_t c) {
        ++connections;
        TestPeer::sendAll(c, "hello\n");
    });
    const Network::Address address = {{127, 0, 0, 1}, peer.getPort()};
    Socket socket;
    socket.abort();
    EXPECT_FALSE(socket.connectByAddress(address));
    EXPECT_FALSE(socket.connectByName(String(L"127.0.0.1"), peer.getPort()));
    EXPECT_FALSE(socket.isConnected());
    EXPECT_TRUE(socket.isAborted());
    EXPECT_EQ(textOf(socket.readLine()), L"==>Error<==");
    // Gives a connection made in spite of the abort time to reach the peer and be counted. The
    // count must be 0, so the connects failed without the peer ever seeing one.
    Sleep(100);
    EXPECT_EQ(0, connections.load());
    socket.close();
    ASSERT_TRUE(socket.connectByAddress(address));
    EXPECT_EQ(textOf(socket.readLine()), L"hello\n");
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
    // The lower bound shows that the read really waited; it lies below the 300 ms of the setting
    // to leave room for coarse timers. The upper bound leaves room for a slow machine.
    EXPECT_GE(elapsed, 200u);
    EXPECT_LT(elapsed, 5000u);
    socket.disconnect();
}

TEST(Socket, SendDeliversEveryByteAndMovesProgressByTheWeight)
{
    const std::vector<uint8_t> data = pattern(100000);
    // Declared outside the block and compared after it, when the socket and the peer are gone and
    // the peer's script no longer writes to it.
    std::string received;
    {
        TestPeer peer([&](uintptr_t c) { received = TestPeer::receive(c); });
        SocketClient socket(String(L"127.0.0.1"), peer.getPort());
        ASSERT_TRUE(socket.isConnected());
        socket.setProgress(0.25f);
        // A whole send adds the weight to the progress: 0.25 + 0.5 gives the 0.75 expected below.
        socket.setProgressWeight(0.5f);
        EXPECT_TRUE(socket.send(data.data(), int32_t(data.size())));
        EXPECT_FLOAT_EQ(socket.getProgress(), 0.75f);
        // The peer collects bytes from the connection, and closing this end is what tells it that
        // no more will come.
        socket.disconnect();
    }
    EXPECT_EQ(received.size(), data.size());
    EXPECT_TRUE(received == bytesAsString(data));
}

TEST(Socket, ProgressNeverPassesOne)
{
    TestPeer peer([](uintptr_t c) { TestPeer::receive(c); });
    SocketClient socket(String(L"127.0.0.1"), peer.getPort());
    // 0.8 + 0.5 would be 1.3; the progress stops at 1.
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
    // Three whole blocks and 17 bytes more, so the length is no multiple of the block size and a
    // lost last part would show.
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
        // U+00E9 takes two bytes in UTF-8 and U+20AC three. The bar after them marks where the
        // first text ends; a terminator sent along would show up as a zero byte behind it.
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
    // Lets the peer's close arrive before the send begins.
    Sleep(200);
    // The first bytes sent to a closed connection can still be accepted by the local system, and
    // the error comes back later. 4 MiB keep the send going long enough to meet it.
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
    // An empty host name is refused as well, whatever the port.
    EXPECT_FALSE(socket.connectByName(String(), 80));
    EXPECT_FALSE(socket.isConnected());
}

TEST(Socket, ConnectsAgainAfterDisconnectAndTellsItsPeer)
{
    TestPeer first([](uintptr_t c) { TestPeer::sendAll(c, "one\n"); });
    TestPeer second([](uintptr_t c) { TestPeer::sendAll(c, "two\n"); });
    // Connects by name here and by address further down, so one socket object goes through both
    // ways.
    SocketClient socket(String(L"localhost"), first.getPort());
    ASSERT_TRUE(socket.isConnected());
    EXPECT_EQ(textOf(socket.readLine()), L"one\n");
    socket.disconnect();
    Network::Address address = {{127, 0, 0, 1}, second.getPort()};
    ASSERT_TRUE(socket.connectByAddress(address));
    Network::Address peer = {};
    // The address comes back in reading order, 127 first and 1 last, with the port as getPort
    // gives it. It must be that of the second peer, with nothing left over from the first
    // connection.
    ASSERT_TRUE(socket.getPeerAddress(peer));
    EXPECT_EQ(peer.bytes[0], 127);
    EXPECT_EQ(peer.bytes[3], 1);
    EXPECT_EQ(peer.port, second.getPort());
    EXPECT_EQ(textOf(socket.readLine()), L"two\n");
    socket.close();
}

TEST(Socket, ArgumentsWithLineBreaksOrZerosAreUnsafe)
{
    // Spaces and an empty text are allowed; what is refused is whatever could end or split a
    // command line, and texts that are too long.
    EXPECT_TRUE(Network::isSafeArgument(String(L"name with spaces.txt")));
    EXPECT_TRUE(Network::isSafeArgument(String()));
    EXPECT_FALSE(Network::isSafeArgument(String(L"a\rb")));
    EXPECT_FALSE(Network::isSafeArgument(String(L"a\nb")));
    const wchar_t withZero[] = L"ab\0cd";
    // The length of 5 is passed explicitly so that the zero in the middle becomes part of the
    // text; read as a zero-terminated string it would be just "ab" and pass.
    EXPECT_FALSE(Network::isSafeArgument(String(withZero, 5, false, false)));
    // One character above the limit, made of harmless letters, so the length alone is the reason
    // for the refusal.
    EXPECT_FALSE(Network::isSafeArgument(String(std::wstring(Network::argumentLimit + 1, L'x').c_str())));
}
