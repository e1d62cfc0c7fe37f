// The FTP client against the local pyftpdlib server (tools/servers/ftp_server.py), whose
// greeting takes two lines, whose passive replies name 127.0.0.2 where nothing listens,
// and which answers 451 instead of 226 for files named "no226...".
#include "NetworkTestSupport.h"

#include "core/ArrayHeap.h"
#include "core/FileArray.h"
#include "core/String.h"
#include "platform/FTPClient.h"
#include "platform/FTPClientModeless.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>

using Network::FTPClient;

namespace
{
    // Reaches the reply reader and the data socket's progress.
    class ProbeClient : public FTPClient
    {
    public:
        ProbeClient(uint16_t port) : FTPClient(String(L"127.0.0.1"), port) {}
        using FTPClient::commandWith;
        using FTPClient::readReply;
        // Reads the data socket directly. The value can still be read after a store has finished,
        // which the tests use to check that it ended at 1.
        float dataProgress() { return dataSocket.getProgress(); }
    };

    // A list entry that records the data progress when the server confirmed it.
    class RecordingEntry : public FTPClient::File
    {
    public:
        // storeFiles calls this for a file the server has confirmed, on the thread that runs
        // storeFiles; for a modeless upload that is the worker. The hook runs last, so the count
        // and progress are already recorded when it acts, for example by calling abort.
        void onSent() override
        {
            ++sent;
            if (client)
                progressAtSent = client->dataProgress();
            if (onSentHook)
                onSentHook();
        }

        int sent = 0;
        // A negative start value tells an entry that was not confirmed from one confirmed at
        // progress 0.
        float progressAtSent = -1.0f;
        // Stays null where a test does not look at progress. The entry does not own the client.
        ProbeClient* client = nullptr;
        std::function<void()> onSentHook;
    };

    // Hands the tests the port, the login and the server's root folder. Uploads are checked by
    // reading that folder from disk rather than over FTP, so the server has to run on a machine
    // whose files the tests can reach.
    class FTPClientTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            REQUIRE_ENV("QUORVEL_FTP_PORT");
            port = environmentPort("QUORVEL_FTP_PORT");
            user = String(environment("QUORVEL_FTP_USER").c_str());
            password = String(environment("QUORVEL_FTP_PASS").c_str());
            root = environmentPath("QUORVEL_FTP_ROOT");
        }

        std::wstring serverFile(const std::wstring& name) const { return root + L"\\" + name; }

        bool exists(const std::wstring& name) const
        {
            // A failed attribute query counts as absent, whatever the reason for the failure.
            return GetFileAttributesW(serverFile(name).c_str()) != INVALID_FILE_ATTRIBUTES;
        }

        // Logged in, binary, passive.
        bool prepare(FTPClient& client)
        {
            // The order matters: the two mode commands need a logged-in session, and the chain
            // stops at the first failure. Tests of store call this first, while tests of
            // storeFiles go there straight from login.
            return client.login(user, password) && client.setBinaryMode() &&
                   client.enterPassiveMode();
        }

        uint16_t port = 0;
        String user;
        String password;
        std::wstring root;
    };

    // Gives the same bytes for the same count and seed, and different ones for the nearby seeds
    // used here, so swapped files would show.
    std::vector<uint8_t> someBytes(size_t count, unsigned seed)
    {
        std::vector<uint8_t> bytes(count);
        for (size_t i = 0; i < count; ++i)
            bytes[i] = uint8_t((i * 131 + seed * 17 + (i >> 7)) & 255);
        return bytes;
    }
}

TEST_F(FTPClientTest, LogsInOnceAndAgainAfterQuit)
{
    FTPClient client(String(L"127.0.0.1"), port);
    EXPECT_TRUE(client.login(user, password));
    // A login on a session that is already open is refused. After quit has closed the connection,
    // the same object can log in again.
    EXPECT_FALSE(client.login(user, password));
    client.quit();
    EXPECT_FALSE(client.isConnected());
    EXPECT_TRUE(client.login(user, password));
    client.quit();
}

TEST_F(FTPClientTest, AWrongPasswordFailsAndClosesTheConnection)
{
    FTPClient client(String(L"127.0.0.1"), port);
    // The client drops the connection itself when the password is rejected; the test does not call
    // quit.
    EXPECT_FALSE(client.login(user, String(L"wrong password")));
    EXPECT_FALSE(client.isConnected());
}

TEST_F(FTPClientTest, TheTwoLineGreetingIsReadToItsLastLine)
{
    // The server really sends a continued greeting ...
    ProbeClient raw(port);
    // Connects without logging in, so the greeting is still unread and its first line can be
    // looked at.
    ASSERT_TRUE(raw.connectByName(String(L"127.0.0.1"), port));
    String first = raw.readLine();
    // In FTP a dash after the code marks a reply that continues; its last line has a space there.
    // A login that stopped after this line would take the rest of the greeting for the answer to
    // USER.
    EXPECT_EQ(std::wstring(first.getText()).substr(0, 4), L"220-");
    raw.close();
    // ... which the login reads whole before USER.
    FTPClient client(String(L"127.0.0.1"), port);
    EXPECT_TRUE(client.login(user, password));
    client.quit();
}

TEST_F(FTPClientTest, StoreWritesTheFileByteExactAndSucceedsOn226)
{
    const std::vector<uint8_t> data = someBytes(250000, 1);
    FileArray file(const_cast<uint8_t*>(data.data()), uint32_t(data.size()), false);
    // The position does not matter: the whole file is sent.
    file.seek(1000, SeekStart);
    ProbeClient client(port);
    ASSERT_TRUE(prepare(client));
    EXPECT_TRUE(client.store(&file, String(L"store-exact.bin")));
    // Read before quit, while the data socket still holds the progress of this store.
    EXPECT_FLOAT_EQ(client.dataProgress(), 1.0f);
    client.quit();
    EXPECT_TRUE(readFileBytes(serverFile(L"store-exact.bin")) == data);
}

TEST_F(FTPClientTest, TheDataGoesToTheControlPeerNotToThePassiveReplyAddress)
{
    ProbeClient client(port);
    ASSERT_TRUE(client.login(user, password));
    // The server announces 127.0.0.2, where nothing listens.
    String reply = client.commandWith(L"PASV", String());
    // Makes sure that the server really announces the other address. Without this check the store
    // below could succeed even if the client followed the reply.
    EXPECT_NE(std::wstring(reply.getText()).find(L"(127,0,0,2,"), std::wstring::npos)
        << reply.getText();
    ASSERT_TRUE(client.setBinaryMode());
    // The PASV above was sent by hand, so passive mode is entered again through the client's own
    // method before the store.
    ASSERT_TRUE(client.enterPassiveMode());
    const std::vector<uint8_t> data = someBytes(1000, 2);
    FileArray file(const_cast<uint8_t*>(data.data()), uint32_t(data.size()), false);
    // Nothing listens at the announced address, so success means that the client combined the
    // announced port with the address of its control connection.
    EXPECT_TRUE(client.store(&file, String(L"peer-address.bin")));
    client.quit();
    EXPECT_TRUE(readFileBytes(serverFile(L"peer-address.bin")) == data);
}

TEST_F(FTPClientTest, AStoreNotConfirmedWith226Fails)
{
    const std::vector<uint8_t> data = someBytes(5000, 3);
    FileArray file(const_cast<uint8_t*>(data.data()), uint32_t(data.size()), false);
    FTPClient client(String(L"127.0.0.1"), port);
    ASSERT_TRUE(prepare(client));
    // The name prefix makes the server answer 451 after the data. Sending all the bytes is not
    // enough: store reports success only on the closing 226.
    EXPECT_FALSE(client.store(&file, String(L"no226-single.bin")));
    client.quit();
}

TEST_F(FTPClientTest, AFileNameWithALineBreakIsRefusedBeforeAnythingIsSent)
{
    const std::vector<uint8_t> data = someBytes(100, 4);
    FileArray file(const_cast<uint8_t*>(data.data()), uint32_t(data.size()), false);
    FTPClient client(String(L"127.0.0.1"), port);
    ASSERT_TRUE(prepare(client));
    // A line break ends an FTP command, so the server would take the rest of this name for a
    // command of its own, here a DELE. The next two calls show that a lone line feed and an empty
    // name are refused as well.
    EXPECT_FALSE(client.store(&file, String(L"evil.txt\r\nDELE store-exact.bin")));
    EXPECT_FALSE(client.store(&file, String(L"evil\n.txt")));
    EXPECT_FALSE(client.store(&file, String()));
    // The session is still in step: the same passive port serves a good store.
    EXPECT_TRUE(client.store(&file, String(L"after-refusal.bin")));
    client.quit();
    EXPECT_FALSE(exists(L"evil.txt"));
    EXPECT_TRUE(exists(L"after-refusal.bin"));
}

TEST_F(FTPClientTest, AUserOrPasswordWithALineBreakIsRefused)
{
    FTPClient client(String(L"127.0.0.1"), port);
    // The user name and the password are each checked, since both become part of a command line.
    // Both refusals leave the client unconnected and fit for the good login that follows.
    EXPECT_FALSE(client.login(String(L"tester\r\nSTOR x"), password));
    EXPECT_FALSE(client.login(user, String(L"x\r\nSTOR y")));
    EXPECT_FALSE(client.isConnected());
    EXPECT_TRUE(client.login(user, password));
    client.quit();
}

TEST_F(FTPClientTest, StoreFilesWeighsProgressBySizeAndConfirmsEachFile)
{
    // The sizes add up to 4000 bytes, of which the third file is half, so progress by size differs
    // from progress by number of files.
    const std::vector<uint8_t> a = someBytes(1000, 5), b = someBytes(1000, 6), c = someBytes(2000, 7);
    FileArray fa(const_cast<uint8_t*>(a.data()), uint32_t(a.size()), false);
    FileArray fb(const_cast<uint8_t*>(b.data()), uint32_t(b.size()), false);
    FileArray fc(const_cast<uint8_t*>(c.data()), uint32_t(c.size()), false);
    ProbeClient client(port);
    ASSERT_TRUE(client.login(user, password));
    ArrayHeap<RecordingEntry> list(4);
    // An entry with a null file is passed over: it is not uploaded, gets no onSent, adds no weight
    // to the progress and does not make the list fail.
    FileArray* files[] = {&fa, nullptr, &fb, &fc};
    const wchar_t* names[] = {L"list-a.bin", L"list-skipped.bin", L"list-b.bin", L"list-c.bin"};
    for (int i = 0; i < 4; ++i) {
        list.at(i)->name = String(names[i]);
        list.at(i)->file = files[i];
        // Lets onSent sample the list's progress at the moment of each confirmation.
        list.at(i)->client = &client;
    }
    EXPECT_TRUE(client.storeFiles(list.getData(), list.getCount()));
    client.quit();
    EXPECT_EQ(list.at(0)->sent, 1);
    EXPECT_EQ(list.at(1)->sent, 0);
    EXPECT_EQ(list.at(2)->sent, 1);
    EXPECT_EQ(list.at(3)->sent, 1);
    // 1000 of 4000 bytes give 0.25, 2000 give 0.5 and 4000 give 1. Counting files instead would
    // give a third after the first one.
    EXPECT_NEAR(list.at(0)->progressAtSent, 0.25f, 1e-6);
    EXPECT_NEAR(list.at(2)->progressAtSent, 0.5f, 1e-6);
    EXPECT_NEAR(list.at(3)->progressAtSent, 1.0f, 1e-6);
    EXPECT_TRUE(readFileBytes(serverFile(L"list-a.bin")) == a);
    EXPECT_TRUE(readFileBytes(serverFile(L"list-b.bin")) == b);
    EXPECT_TRUE(readFileBytes(serverFile(L"list-c.bin")) == c);
    EXPECT_FALSE(exists(L"list-skipped.bin"));
}

// The middle entry draws a 451 through its name. The first file keeps its confirmation, the third
// is not started, and the call as a whole returns false.
TEST_F(FTPClientTest, StoreFilesStopsAtTheFirstFileNotConfirmed)
{
    const std::vector<uint8_t> data = someBytes(3000, 8);
    FileArray f1(const_cast<uint8_t*>(data.data()), uint32_t(data.size()), false);
    FileArray f2(const_cast<uint8_t*>(data.data()), uint32_t(data.size()), false);
    FileArray f3(const_cast<uint8_t*>(data.data()), uint32_t(data.size()), false);
    FTPClient client(String(L"127.0.0.1"), port);
    ASSERT_TRUE(client.login(user, password));
    ArrayHeap<RecordingEntry> list(3);
    list.at(0)->name = String(L"stop-first.bin");
    list.at(0)->file = &f1;
    list.at(1)->name = String(L"no226-stop-second.bin");
    list.at(1)->file = &f2;
    list.at(2)->name = String(L"stop-third.bin");
    list.at(2)->file = &f3;
    EXPECT_FALSE(client.storeFiles(list.getData(), list.getCount()));
    // An empty list counts as a failure, not as a trivial success.
    EXPECT_FALSE(client.storeFiles(list.getData(), 0));
    client.quit();
    EXPECT_EQ(list.at(0)->sent, 1);
    EXPECT_EQ(list.at(1)->sent, 0);
    EXPECT_EQ(list.at(2)->sent, 0);
    EXPECT_FALSE(exists(L"stop-third.bin"));
}

TEST(FTPClient, NoServerMeansNoLogin)
{
    FTPClient client(String(L"127.0.0.1"), closedPort());
    EXPECT_FALSE(client.login(String(L"user"), String(L"password")));
}

TEST(FTPClient, ParsesPassiveReplies)
{
    struct Case
    {
        const wchar_t* line;
        bool accepted;
        uint8_t a, b, c, d;
        uint16_t port;
    };
    // The last two numbers are the high and low byte of the port: 19 * 256 + 137 = 5001, and 255 *
    // 256 + 255 = 65535. Spaces around numbers are allowed and another character may stand for the
    // opening parenthesis, but the closing one is required. Five or seven numbers, a value above
    // 255, a letter or an empty field make the reply invalid.
    const Case cases[] = {
        {L"227 Entering Passive Mode (10,0,0,5,19,137).\r\n", true, 10, 0, 0, 5, 5001},
        {L"227 Entering Passive Mode (127,0,0,1,0,21)\r\n", true, 127, 0, 0, 1, 21},
        {L"227 Entering Passive Mode ( 1, 2, 3, 4, 255, 255 )\r\n", true, 1, 2, 3, 4, 65535},
        {L"227 Entering Passive Mode =10,0,0,5,19,137)\r\n", true, 10, 0, 0, 5, 5001},
        {L"227 Entering Passive Mode (10,0,0,5,19)\r\n", false, 0, 0, 0, 0, 0},
        {L"227 Entering Passive Mode (10,0,0,5,19,137,1)\r\n", false, 0, 0, 0, 0, 0},
        {L"227 Entering Passive Mode (10,0,0,5,19,256)\r\n", false, 0, 0, 0, 0, 0},
        {L"227 Entering Passive Mode (10,0,0,5,19,137\r\n", false, 0, 0, 0, 0, 0},
        {L"227 Entering Passive Mode (10,0,x,5,19,137)\r\n", false, 0, 0, 0, 0, 0},
        {L"227 Entering Passive Mode (10,,0,5,19,137)\r\n", false, 0, 0, 0, 0, 0},
        {L"227 )(10,0,0,5,19,137\r\n", false, 0, 0, 0, 0, 0},
        {L"", false, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        Network::Address address = {};
        // The assertion ends the test at the first wrong verdict, because the address checks below
        // make sense only for an accepted reply.
        ASSERT_EQ(FTPClient::parsePassiveReply(String(c.line), address), c.accepted) << c.line;
        if (!c.accepted)
            continue;
        EXPECT_EQ(address.bytes[0], c.a) << c.line;
        EXPECT_EQ(address.bytes[1], c.b) << c.line;
        EXPECT_EQ(address.bytes[2], c.c) << c.line;
        EXPECT_EQ(address.bytes[3], c.d) << c.line;
        EXPECT_EQ(address.port, c.port) << c.line;
    }
}

namespace
{
    // Uploads its list on the worker and records what happened.
    class ListUpload : public Network::FTPClientModeless
    {
    public:
        ListUpload(uint16_t port) : FTPClientModeless(String(L"127.0.0.1"), port), list(2) {}
        // The worker calls transfer and uses the members of this class, so it has to be stopped
        // here. By the time a base destructor runs, the list and the override are already gone.
        ~ListUpload() override { stop(); }

        // Runs on the worker once the login has succeeded. The count rises before the hold, so a
        // test can wait for it and then act while the run is certain to be active.
        void transfer() override
        {
            ++transfers;
            while (holdTransfer.load())
                Sleep(5);
            result = storeFiles(list.getData(), list.getCount()) ? 1 : 0;
        }

        // Has no lock: the tests fill it before start and read it after isRunning has turned
        // false.
        ArrayHeap<RecordingEntry> list;
        std::atomic<int> transfers{0};
        // Stays at -1 until storeFiles has returned, then holds 1 for success or 0 for failure.
        std::atomic<int> result{-1};
        std::atomic<bool> holdTransfer{false};
    };
}

TEST_F(FTPClientTest, AModelessRunLogsInTransfersAndQuitsOnItsWorker)
{
    const std::vector<uint8_t> a = someBytes(40000, 9), b = someBytes(20000, 10);
    FileArray fa(const_cast<uint8_t*>(a.data()), uint32_t(a.size()), false);
    FileArray fb(const_cast<uint8_t*>(b.data()), uint32_t(b.size()), false);
    ListUpload upload(port);
    upload.list.at(0)->name = String(L"modeless-a.bin");
    upload.list.at(0)->file = &fa;
    upload.list.at(1)->name = String(L"modeless-b.bin");
    upload.list.at(1)->file = &fb;
    // Has to be set before start, or the worker could finish the list before the second start is
    // tried.
    upload.holdTransfer = true;
    ASSERT_EQ(upload.start(user, password), 1);
    ASSERT_TRUE(waitFor([&]() { return upload.transfers.load() == 1; }, 10000));
    // The held run is still active, so a second start returns 0 and begins nothing.
    EXPECT_EQ(upload.start(user, password), 0);
    upload.holdTransfer = false;
    ASSERT_TRUE(waitFor([&]() { return !upload.isRunning(); }, 20000));
    EXPECT_EQ(upload.result.load(), 1);
    EXPECT_FLOAT_EQ(upload.getProgress(), 1.0f);
    // The test does not call quit; the run closes its connection before it ends.
    EXPECT_FALSE(upload.isConnected());
    EXPECT_TRUE(readFileBytes(serverFile(L"modeless-a.bin")) == a);
    EXPECT_TRUE(readFileBytes(serverFile(L"modeless-b.bin")) == b);
}

TEST_F(FTPClientTest, AModelessRunWithAWrongPasswordTransfersNothing)
{
    ListUpload upload(port);
    ASSERT_EQ(upload.start(user, String(L"wrong")), 1);
    ASSERT_TRUE(waitFor([&]() { return !upload.isRunning(); }, 20000));
    // A failed login ends the run without entering transfer.
    EXPECT_EQ(upload.transfers.load(), 0);
}

// The abort comes from the hook, inside storeFiles on the worker, so it falls between the two
// files every time. An abort from the test thread would depend on timing.
TEST_F(FTPClientTest, AbortEndsAModelessListStoreAfterTheFileInTransfer)
{
    const std::vector<uint8_t> data = someBytes(10000, 11);
    FileArray f1(const_cast<uint8_t*>(data.data()), uint32_t(data.size()), false);
    FileArray f2(const_cast<uint8_t*>(data.data()), uint32_t(data.size()), false);
    ListUpload upload(port);
    upload.list.at(0)->name = String(L"abort-first.bin");
    upload.list.at(0)->file = &f1;
    upload.list.at(1)->name = String(L"abort-second.bin");
    upload.list.at(1)->file = &f2;
    // The cancel arrives while the first file is being confirmed.
    upload.list.at(0)->onSentHook = [&]() { upload.abort(); };
    ASSERT_EQ(upload.start(user, password), 1);
    ASSERT_TRUE(waitFor([&]() { return !upload.isRunning(); }, 20000));
    // The list counts as failed although its first file was stored and confirmed, since the second
    // was not sent.
    EXPECT_EQ(upload.result.load(), 0);
    EXPECT_EQ(upload.list.at(0)->sent, 1);
    EXPECT_EQ(upload.list.at(1)->sent, 0);
    EXPECT_TRUE(exists(L"abort-first.bin"));
    EXPECT_FALSE(exists(L"abort-second.bin"));
}
