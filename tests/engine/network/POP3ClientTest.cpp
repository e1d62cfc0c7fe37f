// The POP3 mail check against the local dovecot (APOP greeting), through the relay that
// hides the timestamp (USER and PASS), and through the relay that breaks off the listing.
#include "NetworkTestSupport.h"

#include "core/SCList.h"
#include "core/String.h"
#include "platform/POP3Client.h"

#include <gtest/gtest.h>

#include <windows.h>

using Network::POP3Client;

namespace
{
    // Copies the ids of a list, in order, into a vector that stays unchanged when a later check
    // alters the list. The tests take such a copy before a check and compare it afterwards, to see
    // whether the list was kept or extended. Each text is copied by its length, so the carriage
    // return at the end of an id is kept too.
    std::vector<std::wstring> idsOf(SCList<String>& list)
    {
        std::vector<std::wstring> ids;
        for (SCList<String>::Node* node = list.getHead(); node; node = node->next)
            ids.push_back(std::wstring(node->element->getText(), size_t(node->element->getLength())));
        return ids;
    }

    void fill(SCList<String>& list, const std::vector<std::wstring>& ids)
    {
        list.clear(true);
        for (const std::wstring& id : ids)
            list.append(new String(id.c_str()));
    }

    class POP3ClientTest : public ::testing::Test
    {
    protected:
        // The one REQUIRE_ENV stands for the whole group: the other variables are read without a
        // check of their own, so set them together.
        void SetUp() override
        {
            REQUIRE_ENV("QUORVEL_POP3_PORT");
            apopPort = environmentPort("QUORVEL_POP3_PORT");
            plainPort = environmentPort("QUORVEL_POP3_PLAIN_PORT");
            cutPort = environmentPort("QUORVEL_POP3_CUT_PORT");
            user = String(environment("QUORVEL_POP3_USER").c_str());
            spareUser = String(environment("QUORVEL_POP3_SPARE_USER").c_str());
            password = String(environment("QUORVEL_POP3_PASS").c_str());
        }

        // One check with a new client; the error key goes to key.
        int32_t check(uint16_t port, const String& name, const String& secret,
                      SCList<String>& known, std::wstring* key = nullptr)
        {
            // The client lives for this one call, so the caller's list is all that carries over
            // from one check to the next.
            POP3Client client(String(L"127.0.0.1"), port, name, secret);
            int32_t result = client.checkMail(known);
            // Copied while the client still exists; callers that don't need the key leave the
            // pointer null.
            if (key)
                *key = client.getErrorKey().getText();
            return result;
        }

        // Puts a new message into the user's maildir.
        void deliver(const String& name, int number)
        {
            std::wstring folder = environmentPath("QUORVEL_POP3_MAILROOT") + L"\\" +
                                  name.getText() + L"\\new\\";
            // The tick count separates deliveries made at different times, and the number
            // separates two made within the same tick, such as the 1 and 2 of one test.
            std::wstring file = folder + L"1700000100.M" + std::to_wstring(GetTickCount()) + L"P" +
                                std::to_wstring(number) + L".quorvel-test";
            // A minimal message: two header lines, the blank line that ends the header, and a
            // body.
            std::string text = "From: a@example.test\r\nSubject: delivered " + std::to_string(number) +
                               "\r\n\r\nBody.\r\n";
            // A failed ASSERT leaves only this function, not the test that called it; the test
            // goes on and then fails on its message counts.
            ASSERT_TRUE(writeFileBytes(file, std::vector<uint8_t>(text.begin(), text.end())));
        }

        uint16_t apopPort = 0, plainPort = 0, cutPort = 0;
        // New mail goes only to spareUser. The other tests rely on user having exactly three
        // messages, so never deliver to that one.
        String user, spareUser, password;
    };
}

TEST_F(POP3ClientTest, AFirstCheckCountsEveryMessageAndTheNextNone)
{
    SCList<String> known;
    std::wstring key;
    // A first check with an empty list reports all three messages as new and fills the list with
    // their ids.
    EXPECT_EQ(check(apopPort, user, password, known, &key), 3);
    EXPECT_EQ(key, L"");
    std::vector<std::wstring> ids = idsOf(known);
    // Has to be an ASSERT, because the lines below index the first three entries.
    ASSERT_EQ(ids.size(), 3u);
    for (const std::wstring& id : ids) {
        // Each id keeps the carriage return that ended its line.
        ASSERT_GE(id.size(), 2u);
        EXPECT_EQ(id.back(), L'\r');
    }
    EXPECT_NE(ids[0], ids[1]);
    EXPECT_NE(ids[1], ids[2]);
    // The same list goes in again: nothing is new, and neither the ids nor their order change.
    EXPECT_EQ(check(apopPort, user, password, known), 0);
    EXPECT_EQ(idsOf(known), ids);
}

TEST_F(POP3ClientTest, UserAndPassLogInWhenTheGreetingHasNoTimestamp)
{
    SCList<String> apopIds, plainIds;
    EXPECT_EQ(check(apopPort, user, password, apopIds), 3);
    EXPECT_EQ(check(plainPort, user, password, plainIds), 3);
    // The ids don't depend on the way of logging in, so a list filled through one port can be used
    // with another, as later tests do.
    EXPECT_EQ(idsOf(plainIds), idsOf(apopIds));
}

TEST_F(POP3ClientTest, OnlyMessagesNotSeenBeforeCountAsNew)
{
    SCList<String> known;
    // The spare mailbox may still hold messages from earlier runs, so this count can be anything
    // from 0 up. The test works with differences from here on.
    int32_t before = check(plainPort, spareUser, password, known);
    ASSERT_GE(before, 0);
    size_t seen = idsOf(known).size();
    deliver(spareUser, 1);
    deliver(spareUser, 2);
    // The list was filled through the other port, and still just the two delivered messages count
    // as new.
    EXPECT_EQ(check(apopPort, spareUser, password, known), 2);
    EXPECT_EQ(idsOf(known).size(), seen + 2);
    // An id the list no longer holds counts as new again.
    SCList<String>::Node* first = known.getHead();
    // Stops the test before the null pointer would be used in the next step.
    ASSERT_NE(first, nullptr);
    first->remove(true);
    EXPECT_EQ(check(apopPort, spareUser, password, known), 1);
}

TEST_F(POP3ClientTest, WrongPasswordsGiveTheirKeysAndKeepTheList)
{
    struct Case
    {
        uint16_t port;
        const wchar_t* key;
    };
    // APOP sends the name and the digest in one command, so its refusal cannot tell which of them
    // was wrong. With USER and PASS the password is refused on its own and gets its own key.
    const Case cases[] = {{apopPort, L"WrongUserOrPass"}, {plainPort, L"WrongPassword"}};
    for (const Case& c : cases) {
        SCList<String> known;
        // An id that comes from no server, so a list that was cleared or refilled in spite of the
        // failure would show.
        fill(known, {L"kept\r"});
        std::wstring key;
        EXPECT_EQ(check(c.port, user, String(L"not the password"), known, &key), -1);
        EXPECT_EQ(key, c.key);
        EXPECT_EQ(idsOf(known), std::vector<std::wstring>{L"kept\r"});
    }
}

TEST_F(POP3ClientTest, ABrokenOffListingFailsAndKeepsTheOldList)
{
    SCList<String> known;
    // Fills the list with three ids. With the last one then removed, a successful check would have
    // one message to add, so an update during the failing check would be noticed.
    ASSERT_EQ(check(plainPort, user, password, known), 3);
    // The relay closes the connection at the second UIDL.
    known.getTail()->remove(true);
    // Taken after the removal, so it holds two ids.
    std::vector<std::wstring> before = idsOf(known);
    std::wstring key;
    EXPECT_EQ(check(cutPort, user, password, known, &key), -1);
    EXPECT_EQ(key, L"WrongAnswerFromServer");
    EXPECT_EQ(idsOf(known), before);
}

TEST_F(POP3ClientTest, HostilePeersFailTheCheckAndKeepTheOldList)
{
    SCList<String> known;
    ASSERT_EQ(check(plainPort, user, password, known), 3);
    known.getTail()->remove(true);
    const std::vector<std::wstring> before = idsOf(known);
    // An over-long greeting whose tail reads "+OK", and a negative message count.
    for (const char* name : {"QUORVEL_POP3_LONG_PORT", "QUORVEL_POP3_NEGATIVE_PORT"}) {
        // Adds the variable's name to each failure message, which tells the two peers apart.
        SCOPED_TRACE(name);
        std::wstring key;
        EXPECT_EQ(check(environmentPort(name), user, password, known, &key), -1);
        // Which key it is stays open here; it only must not be empty, as it is after a successful
        // check.
        EXPECT_FALSE(key.empty());
        EXPECT_EQ(idsOf(known), before);
    }
}

TEST_F(POP3ClientTest, APeerThatDripsItsGreetingIsCutOffAtTheExchangeDeadline)
{
    // Each byte comes well within the read time-out; only the whole exchange is bounded.
    ScopedServiceSettings settings("SocketReadTimeout = 20000\r\nSocketExchangeDeadline = 1500\r\n");
    SCList<String> known;
    // GetTickCount wraps to 0 after about 49.7 days, but the unsigned subtraction below still
    // gives the right difference then.
    const DWORD start = GetTickCount();
    EXPECT_EQ(check(environmentPort("QUORVEL_POP3_DRIP_PORT"), user, password, known), -1);
    // The deadline is 1500 ms; the bound is far above it so that a slow machine doesn't fail the
    // test.
    EXPECT_LT(GetTickCount() - start, 30000u);
}

TEST_F(POP3ClientTest, EmptyOrUnsafeCredentialsAreRefusedBeforeSending)
{
    struct Case
    {
        const wchar_t* user;
        const wchar_t* password;
        const wchar_t* key;
    };
    // An empty part is reported before anything else. A line break would end the USER or PASS line
    // early and turn the rest, "DELE 1", into a command of its own. A refused password gives the
    // same WrongPassword key as one the server rejects, so the key alone doesn't tell the two
    // apart.
    const Case cases[] = {
        {L"", L"secret", L"EmptyUserOrPass"},
        {L"alice", L"", L"EmptyUserOrPass"},
        {L"alice\r\nDELE 1", L"secret", L"WrongUsername"},
        {L"alice", L"secret\r\nDELE 1", L"WrongPassword"},
    };
    for (const Case& c : cases) {
        SCList<String> known;
        fill(known, {L"kept\r"});
        std::wstring key;
        // Goes through the port without a timestamp, where name and password would be sent as
        // plain command lines.
        EXPECT_EQ(check(plainPort, String(c.user), String(c.password), known, &key), -1) << c.key;
        EXPECT_EQ(key, c.key);
        EXPECT_EQ(idsOf(known).size(), 1u);
    }
    // Nothing was deleted.
    SCList<String> known;
    EXPECT_EQ(check(plainPort, user, password, known), 3);
}

// Uses TEST without the fixture, so it needs neither a mail server nor its environment variables.
TEST(POP3Client, NoServerGivesCouldNotConnect)
{
    POP3Client client(String(L"127.0.0.1"), closedPort(), String(L"user"), String(L"password"));
    SCList<String> known;
    EXPECT_EQ(client.checkMail(known), -1);
    EXPECT_STREQ(client.getErrorKey().getText(), L"CouldNotConnect");
}
