// The e-mail notifier: checks against the test scripts' dovecot and its relays, the saved
// accounts text (Base64 made by Python's base64 module for the fixed texts), protected
// passwords, the double-click action through its two seams, the cycle and the dialogs.
#include "NetworkTestSupport.h"

#include "core/CrashTrace.h"
#include "core/DebugLog.h"
#include "core/Language.h"
#include "decorations/BaseEntityData.h"
#include "decorations/Decoration.h"
#include "online/MailCheckInstance.h"
#include "platform/Modal.h"
#include "platform/ShellServices.h"
#include "platform/WebAddress.h"
#include "resources/MailCheckResources.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <memory>
#include <string>
#include <vector>

typedef class DecoManager::Functions::MailCheck MailDefinition;
typedef MailDefinition::Instance MailInstance;
typedef MailDefinition::Account MailAccount;

namespace {

// Milliseconds, moved by hand. Real time passes while a check runs, but this stands still, so the
// tests can expect exact values for the next check.
uint32_t now = 1000000;
uint32_t fakeClock()
{
    return now;
}

std::vector<std::wstring> sounds;
// Stands in for the player of event sounds. A null name is stored as an empty text, because a
// wstring must not be made from a null pointer; TRUE reports the sound as played.
BOOL WINAPI recordSound(LPCWSTR sound, UINT)
{
    sounds.push_back(sound ? sound : L"");
    return TRUE;
}

struct Started
{
    std::wstring program, parameters;
};
std::vector<Started> started;
// Notes the program and its parameters separately and starts nothing. The answer true makes the
// caller believe that the start worked.
bool recordStart(const wchar_t* program, const wchar_t* parameters)
{
    started.push_back({program ? program : L"", parameters ? parameters : L""});
    return true;
}

std::vector<std::wstring> opened;
HINSTANCE WINAPI recordOpen(HWND, LPCWSTR, LPCWSTR file, LPCWSTR, LPCWSTR, INT)
{
    opened.push_back(file ? file : L"");
    // ShellExecute reports success by a value above 32, so 33 is the smallest one that counts as
    // opened.
    return reinterpret_cast<HINSTANCE>(33);
}

// Not emptied by SetUp; the test that installs recordLog clears it itself.
std::vector<std::wstring> logLines;
void recordLog(const wchar_t* text)
{
    logLines.push_back(text ? text : L"");
}

// Takes the text by its length, so characters behind a zero inside it would show up in a
// comparison.
std::wstring wide(const String& text)
{
    return std::wstring(text.getText(), size_t(text.getLength()));
}

// Keeps the list's order, which matters where tests check that the newest ids stay at the end.
std::vector<std::wstring> idsOf(const MailAccount& account)
{
    std::vector<std::wstring> ids;
    for (SCList<String>::Node* node = account.knownIds.getHead(); node; node = node->next)
        ids.push_back(wide(*node->element));
    return ids;
}

// Replaces the list's contents. Without the clear, the second listing in the test with six hundred
// ids would be added to the first.
void fill(SCList<String>& list, const std::vector<std::wstring>& ids)
{
    list.clear(true);
    for (const std::wstring& id : ids)
        list.append(new String(id.c_str()));
}

// These are pointers to the instance's own accounts, not copies, so a test can change an account
// through them. They hold as long as the account stays in the instance.
std::vector<MailAccount*> accountsOf(MailInstance& instance)
{
    std::vector<MailAccount*> out;
    for (SCList<MailAccount>::Node* node = instance.getAccounts().getHead(); node; node = node->next)
        out.push_back(node->element);
    return out;
}

// The decoded saved text as bytes (one character a byte), for looking into it.
std::string savedBytes(const String& saved)
{
    // decodeBase64 works in place, so it gets a copy and the caller's saved text stays encoded.
    String copy = saved;
    copy.decodeBase64(false);
    std::string bytes;
    for (int i = 0; i < copy.getLength(); ++i)
        bytes += char(copy.getText()[i]);
    return bytes;
}

} // namespace

// Gives each test an instance whose clock, program start, sound and address opening are replaced
// by the recorders above. Those seams are static and shared by all instances, so they are swapped
// in SetUp and put back in TearDown. Ports, users and the password come from the environment;
// tests that need the mail server begin with REQUIRE_ENV.
class MailCheckTest : public ::testing::Test
{
protected:
    // Runs once for the whole suite. The language has to exist and be selected before the tests
    // look at status texts and dialog captions.
    static void SetUpTestSuite()
    {
        INITCOMMONCONTROLSEX controls = {sizeof(controls), ICC_WIN95_CLASSES};
        InitCommonControlsEx(&controls);
        Language::createInstance();
        DynArray<Language::Pack> packs(1);
        Language::Pack* english = packs.at(0);
        *english = Language::Pack();
        english->programPackId = 141;
        english->enginePackId = 108;
        wcsncpy(english->name, L"English", 63);
        Language::instance()->addPacks(1, packs);
        Language::instance()->select(0);
        // "FaxBeep" has a sound, so that the player is asked for it.
        const wchar_t sound[] = L"fax.wav";
        // The null value name sets the key's default value. The size is in bytes and includes the
        // ending zero: 8 characters, so 16 bytes.
        RegSetKeyValueW(HKEY_CURRENT_USER, L"AppEvents\\Schemes\\Apps\\.Default\\FaxBeep\\.Current", nullptr, REG_SZ,
                        sound, sizeof(sound));
    }

    static void TearDownTestSuite() { Language::deleteInstance(); }

    void SetUp() override
    {
        now = 1000000;
        sounds.clear();
        started.clear();
        opened.clear();
        // The four old functions are saved before any recorder goes in; the other way round,
        // TearDown would put the recorders back.
        savedClock = MailInstance::clock;
        savedStart = MailInstance::startProgram;
        savedPlayer = WinShell::eventSoundPlayer;
        savedOpen = WinShell::shellExecute;
        MailInstance::clock = fakeClock;
        MailInstance::startProgram = recordStart;
        WinShell::eventSoundPlayer = recordSound;
        WinShell::shellExecute = recordOpen;
        apopPort = environmentPort("QUORVEL_POP3_PORT");
        plainPort = environmentPort("QUORVEL_POP3_PLAIN_PORT");
        cutPort = environmentPort("QUORVEL_POP3_CUT_PORT");
        user = environment("QUORVEL_POP3_USER");
        spareUser = environment("QUORVEL_POP3_SPARE_USER");
        password = environment("QUORVEL_POP3_PASS");
    }

    // Also runs after a failed ASSERT in a test, so a failure does not leave the recorders in
    // place for the next one.
    void TearDown() override
    {
        MailInstance::clock = savedClock;
        MailInstance::startProgram = savedStart;
        WinShell::eventSoundPlayer = savedPlayer;
        WinShell::shellExecute = savedOpen;
    }

    // The instance is built on the fixture's definition and decoration and must go before them,
    // which a local unique_ptr in the test body ensures. Without data it starts with no accounts;
    // with data it reads them from the saved text.
    std::unique_ptr<MailInstance> make(BaseEntityData* data = nullptr)
    {
        return std::unique_ptr<MailInstance>(new MailInstance(definition, &decoration, data));
    }

    static MailAccount& add(MailInstance& instance, const std::wstring& title, uint16_t port, const std::string& name,
                            const std::string& secret)
    {
        // An EXPECT, because an ASSERT cannot be used in a function that returns a value. The new
        // account is appended, so it is the last one in the list.
        EXPECT_TRUE(instance.addAccount(String(title.c_str())));
        MailAccount& account = *accountsOf(instance).back();
        account.server = L"127.0.0.1";
        account.port = port;
        account.userName = String(name.c_str());
        account.password = String(secret.c_str());
        return account;
    }

    // One check through the cycle: the clock a cycle on, then updates until it is taken over.
    static bool checkOnce(MailInstance& instance)
    {
        // Read before the first update, since the change of this value is what shows that a check
        // took place. isChecking alone would not do: it is also false when no check has begun.
        const uint32_t before = instance.getNextCheck();
        // With a cycle of 1 the clock moves on by 60000 ms in one step. The 30000 ms given to
        // waitFor are its own limit, and the result is false if the check is not finished by then.
        now += uint32_t(instance.getCycle()) * 60000u;
        return waitFor(
            [&] {
                instance.update();
                return instance.getNextCheck() != before && !instance.isChecking();
            },
            30000);
    }

    void deliver(const std::string& name, int number)
    {
        // Puts a message straight into the "new" folder of the user's maildir, where the server
        // finds it at the next login. Tick count and number together keep the file names apart.
        const std::wstring file = environmentPath("QUORVEL_POP3_MAILROOT") + L"\\" + std::wstring(name.begin(), name.end()) +
                                  L"\\new\\1700000200.M" + std::to_wstring(GetTickCount()) + L"P" +
                                  std::to_wstring(number) + L".mailcheck-test";
        // The empty line ends the headers and begins the body.
        const std::string text = "From: a@example.test\r\nSubject: mail " + std::to_string(number) + "\r\n\r\nBody.\r\n";
        // A failed ASSERT leaves just this helper, not the calling test, which then goes on and
        // fails at its own count.
        ASSERT_TRUE(writeFileBytes(file, std::vector<uint8_t>(text.begin(), text.end())));
    }

    static std::wstring tooltipOf(MailInstance& instance)
    {
        // Starts with a text that none of the expected tooltips contains, so the comparisons also
        // check that the old text is replaced and not added to.
        String text(L"before");
        instance.appendTooltip(text);
        return wide(text);
    }

    MailDefinition definition{nullptr};
    Decoration decoration{nullptr, nullptr, nullptr, nullptr, nullptr, 0, false, false, nullptr};
    uint16_t apopPort = 0, plainPort = 0, cutPort = 0;
    std::string user, spareUser, password;
    // The four functions found by SetUp, kept for TearDown.
    uint32_t (*savedClock)() = nullptr;
    bool (*savedStart)(const wchar_t*, const wchar_t*) = nullptr;
    BOOL(WINAPI* savedPlayer)(LPCWSTR, UINT) = nullptr;
    HINSTANCE(WINAPI* savedOpen)(HWND, LPCWSTR, LPCWSTR, LPCWSTR, LPCWSTR, INT) = nullptr;
};

// ---- Against the test dovecot.

TEST_F(MailCheckTest, ANewAccountReportsEveryMessageGlowsOnceAndStaysSignalledUntilTheDoubleClick)
{
    REQUIRE_ENV("QUORVEL_POP3_PORT");
    std::unique_ptr<MailInstance> instance = make();
    MailAccount& alice = add(*instance, L"alice@example.test", apopPort, user, password);
    // The first update checks at once.
    ASSERT_TRUE(waitFor(
        [&] {
            // The clock is not moved here, unlike in checkOnce, so a first check that waited for a
            // cycle to pass would run into the time limit. The next check is 0 until then.
            instance->update();
            return instance->getNextCheck() != 0 && !instance->isChecking();
        },
        30000));
    EXPECT_EQ(alice.count, 3);
    EXPECT_EQ(wide(alice.error), L"");
    EXPECT_EQ(idsOf(alice).size(), 3u);
    EXPECT_EQ(instance->getNewMail(), 3);
    EXPECT_TRUE(instance->isSignalled());
    // One sound for the whole check, although three messages came in.
    EXPECT_EQ(sounds, std::vector<std::wstring>{L"fax.wav"});
    EXPECT_EQ(tooltipOf(*instance), L"3: alice@example.test\r\n");
    // The cycle is one minute and the clock still stands at 1000000, so the next check is due at
    // 1060000.
    EXPECT_EQ(instance->getNextCheck(), now + 60000u);

    // Nothing new: the account says 0, the signalled 3 stays, no second sound.
    ASSERT_TRUE(checkOnce(*instance));
    EXPECT_EQ(alice.count, 0);
    EXPECT_EQ(instance->getNewMail(), 3);
    EXPECT_TRUE(instance->isSignalled());
    EXPECT_EQ(sounds.size(), 1u);
    EXPECT_EQ(tooltipOf(*instance), L"0: alice@example.test\r\n");

    instance->setAction(MailInstance::actionWebAddress);
    instance->setWebAddress(String(L"https://mail.example.test/inbox"));
    // The click opens the address and also acknowledges the mail: the signalled 3 goes back to 0.
    EXPECT_TRUE(instance->onClick(nullptr, nullptr));
    EXPECT_EQ(opened, std::vector<std::wstring>{L"https://mail.example.test/inbox"});
    EXPECT_EQ(instance->getNewMail(), 0);
    EXPECT_FALSE(instance->isSignalled());
    // checkOnce had moved the clock to 1060000 and the check set 1120000. The click leaves that
    // time as it is.
    EXPECT_EQ(instance->getNextCheck(), now + 60000u);
}

TEST_F(MailCheckTest, AMessageDeliveredBetweenTwoChecksReportsOne)
{
    REQUIRE_ENV("QUORVEL_POP3_PORT");
    std::unique_ptr<MailInstance> instance = make();
    MailAccount& bob = add(*instance, L"bob@example.test", plainPort, spareUser, password);
    ASSERT_TRUE(checkOnce(*instance));
    // A failed check leaves -1 here, and the message then shows the account's error.
    ASSERT_GE(bob.count, 0) << wide(bob.error).c_str();
    // Taken after the first check, which makes the messages already there known. The test compares
    // against this size and not a fixed number, because delivered messages stay in the mailbox.
    const size_t before = idsOf(bob).size();
    deliver(spareUser, 1);
    ASSERT_TRUE(checkOnce(*instance));
    EXPECT_EQ(bob.count, 1);
    EXPECT_EQ(idsOf(bob).size(), before + 1);
    EXPECT_EQ(tooltipOf(*instance), L"1: bob@example.test\r\n");
}

TEST_F(MailCheckTest, EachFailedMailboxShowsItsStatusAndTheOthersAreStillChecked)
{
    REQUIRE_ENV("QUORVEL_POP3_PORT");
    // The drip relay sends its greeting a byte every 0.2 s: only the exchange's deadline ends it.
    ScopedServiceSettings settings("SocketReadTimeout = 20000\r\nSocketExchangeDeadline = 1500\r\n");
    // One mailbox and the tooltip line it should give, without the line end. The title is part of
    // the status, so a line that landed at the wrong account would show.
    struct Case
    {
        const wchar_t* title;
        uint16_t port;
        std::string user, password;
        const wchar_t* status;
    };
    const Case cases[] = {
        {L"closed", closedPort(), user, password, L"Could not connect: closed"},
        {L"empty", apopPort, user, "", L"Empty username or password: empty"},
        {L"apop", apopPort, user, "not the password", L"Wrong username or password: apop"},
        {L"plain", plainPort, user, "not the password", L"Wrong password: plain"},
        {L"cut", cutPort, user, password, L"Wrong answer from server: cut"},
        {L"long", environmentPort("QUORVEL_POP3_LONG_PORT"), user, password, L"Wrong username: long"},
        {L"negative", environmentPort("QUORVEL_POP3_NEGATIVE_PORT"), user, password,
         L"Wrong answer from server: negative"},
        {L"drip", environmentPort("QUORVEL_POP3_DRIP_PORT"), user, password, L"Wrong username: drip"},
        {L"good", apopPort, user, password, L"3: good"},
    };
    std::unique_ptr<MailInstance> instance = make();
    std::wstring expected;
    for (const Case& c : cases) {
        MailAccount& account = add(*instance, c.title, c.port, c.user, c.password);
        // An id that is in no listing. The failing accounts must still have it afterwards; for the
        // good one it matches nothing, so its three messages all count as new.
        fill(account.knownIds, {L"kept\r"});
        // The tooltip lists the accounts in the order they were added, so the expected text is put
        // together in the same loop.
        expected += std::wstring(c.status) + L"\r\n";
    }
    // Real time and not the test's clock, since it is the network exchange that is measured.
    const DWORD start = GetTickCount();
    ASSERT_TRUE(checkOnce(*instance));
    // Tighter than the 30000 ms that checkOnce itself allows, so a check that is slow but does
    // finish still fails here.
    EXPECT_LT(GetTickCount() - start, 25000u) << "the drip relay held the check";
    EXPECT_EQ(tooltipOf(*instance), expected);
    const std::vector<MailAccount*> accounts = accountsOf(*instance);
    // Leaves out the last account, the good one. Written as k + 1 < size because size - 1 would
    // wrap round for an empty list.
    for (size_t k = 0; k + 1 < accounts.size(); ++k) {
        SCOPED_TRACE(wide(accounts[k]->title).c_str());
        EXPECT_EQ(accounts[k]->count, -1);
        // A failed poll keeps the ids it knew.
        EXPECT_EQ(idsOf(*accounts[k]), std::vector<std::wstring>{L"kept\r"});
    }
    // The eight failed accounts stand at -1, but they take nothing from the sum: the result is the
    // 3 of the good one.
    EXPECT_EQ(instance->getNewMail(), 3);
}

TEST_F(MailCheckTest, NoLogTraceOrTooltipHoldsThePassword)
{
    REQUIRE_ENV("QUORVEL_POP3_PORT");
    const std::wstring logPath = temporaryPath(L"mailcheck-log");
    // The log is opened before the instance exists, so that whatever the accounts and the checks
    // write is in the file that is searched at the end.
    ASSERT_TRUE(DebugLog::openFile(logPath.c_str()));
    logLines.clear();
    DebugLog::Callback savedCallback = DebugLog::callback;
    DebugLog::callback = recordLog;
    {
        // The inner block ends the instance while the callback and the file are still in place, so
        // lines written during its destruction are caught too.
        std::unique_ptr<MailInstance> instance = make();
        add(*instance, L"right", plainPort, user, password);
        // A secret of its own for each failing account, so a hit tells which login let it out. One
        // fails by plain login and the other by APOP.
        add(*instance, L"wrong", plainPort, user, "Wrong-Secret-77");
        add(*instance, L"apop", apopPort, user, "Apop-Secret-78");
        ASSERT_TRUE(checkOnce(*instance));
        instance->saveAccounts();
        for (const std::string& secret : {password, std::string("Wrong-Secret-77"), std::string("Apop-Secret-78")}) {
            const std::wstring w(secret.begin(), secret.end());
            EXPECT_EQ(tooltipOf(*instance).find(w), std::wstring::npos);
            EXPECT_EQ(std::wstring(CrashTrace::record.lastString).find(w), std::wstring::npos);
            for (const std::wstring& line : logLines)
                EXPECT_EQ(line.find(w), std::wstring::npos) << "in the log: " << std::string(line.begin(), line.end());
            // The saved text is Base64, and a secret inside it would not be found as it stands; it
            // has to be decoded before the search.
            EXPECT_EQ(savedBytes(instance->getSavedAccounts()).find(secret), std::string::npos);
        }
    }
    DebugLog::callback = savedCallback;
    DebugLog::close();
    // Read after the close, when the log's last lines are in the file.
    const std::vector<uint8_t> file = readFileBytes(logPath);
    const std::string bytes(file.begin(), file.end());
    std::string utf16;
    // The file is searched for the password as 16-bit characters, low byte first: "ab" is looked
    // for as 61 00 62 00.
    for (char c : password)
        utf16 += std::string(1, c) + std::string(1, '\0');
    EXPECT_EQ(bytes.find(utf16), std::string::npos) << "the log file holds the password";
    DeleteFileW(logPath.c_str());
}

// ---- The saved accounts text.

TEST_F(MailCheckTest, AnAsciiSavedTextIsByteForByteThePartsText)
{
    // Python: base64.b64encode(b'|$T:ann@example.test|$S:pop.example.test|$P:110|$U:ann|$P:|$I:'
    //   b'00000001a1b2c3d4\r;00000002a1b2c3d4\r;|$T:b|$S:s|$P:995|$U:u|$P:|$I:|$E:')
    const wchar_t golden[] =
        L"fCRUOmFubkBleGFtcGxlLnRlc3R8JFM6cG9wLmV4YW1wbGUudGVzdHwkUDoxMTB8JFU6YW5ufCRQOnwkSTowMDAwMDAwMWExYjJjM2Q0DTsw"
        L"MDAwMDAwMmExYjJjM2Q0DTt8JFQ6YnwkUzpzfCRQOjk5NXwkVTp1fCRQOnwkSTp8JEU6";
    BaseEntityData data;
    data.text = golden;
    data.value = 7;
    data.option = 1;
    data.text2 = L"https://mail.example.test/";
    std::unique_ptr<MailInstance> instance = make(&data);
    const std::vector<MailAccount*> accounts = accountsOf(*instance);
    ASSERT_EQ(accounts.size(), 2u);
    EXPECT_EQ(wide(accounts[0]->title), L"ann@example.test");
    EXPECT_EQ(wide(accounts[0]->server), L"pop.example.test");
    EXPECT_EQ(accounts[0]->port, 110);
    EXPECT_EQ(wide(accounts[0]->userName), L"ann");
    // The ';' separates the ids and is taken off, while the carriage return before it belongs to
    // the id and stays.
    EXPECT_EQ(idsOf(*accounts[0]), (std::vector<std::wstring>{L"00000001a1b2c3d4\r", L"00000002a1b2c3d4\r"}));
    EXPECT_EQ(accounts[1]->port, 995);
    EXPECT_TRUE(idsOf(*accounts[1]).empty());
    // An exact comparison is possible because both passwords are empty. A protected password is
    // encrypted anew on each save, and DPAPI gives different bytes each time.
    EXPECT_EQ(wide(instance->getSavedAccounts()), golden);
    BaseEntityData written;
    instance->writeData(written);
    EXPECT_EQ(wide(written.text), golden);
    EXPECT_EQ(written.value, 7);
    EXPECT_EQ(written.option, 1);
    EXPECT_EQ(wide(written.text2), L"https://mail.example.test/");
}

TEST_F(MailCheckTest, TextsOutsideLatin1AndSeparatorsInsideFieldsRoundTrip)
{
    std::unique_ptr<MailInstance> first = make();
    const std::wstring title = L"\x03B1\x03B2\x03B3@\x4F8B\x5B50.test";
    // Holds both separators, a whole field marker and a "%41". If the percent sign were not
    // escaped itself when saving, that last part would come back as the letter A.
    const std::wstring name = L"\x7528\x6237;|$P:%41|x";
    MailAccount& account = add(*first, title, 110, "", "");
    // Set directly and not through add, whose narrow string parameters are not meant for such
    // characters.
    account.userName = name.c_str();
    account.server = L"pop|$S:server;%";
    account.password = L"pa;ss|$I:w%rd\x00E9\x03A9";
    // "%3B" is what an escaped ';' looks like, so this id checks that a text already in escaped
    // form is not decoded once too often.
    fill(account.knownIds, {L"id;1\r", L"id|$2\r", L"%3B\r"});
    add(*first, L"second", 995, "s", "");
    first->saveAccounts();

    BaseEntityData data;
    data.text = first->getSavedAccounts();
    std::unique_ptr<MailInstance> second = make(&data);
    const std::vector<MailAccount*> read = accountsOf(*second);
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(wide(read[0]->title), title);
    EXPECT_EQ(wide(read[0]->userName), name);
    EXPECT_EQ(wide(read[0]->server), L"pop|$S:server;%");
    EXPECT_EQ(wide(read[0]->password), L"pa;ss|$I:w%rd\x00E9\x03A9");
    EXPECT_EQ(idsOf(*read[0]), (std::vector<std::wstring>{L"id;1\r", L"id|$2\r", L"%3B\r"}));
    // The second account shows that the separators inside the first one's fields did not shift the
    // border between the two.
    EXPECT_EQ(wide(read[1]->title), L"second");
    EXPECT_EQ(read[1]->port, 995);
}

TEST_F(MailCheckTest, OldTextsReadAndTheirPlainPasswordsAreSavedProtected)
{
    // A saved text and what has to be read from it. The password is expected twice: after reading
    // the old form, and after saving and reading once more.
    struct Case
    {
        const char* what;
        const wchar_t* base64;
        const wchar_t* title;
        const wchar_t* password;
        std::vector<std::wstring> ids;
    };
    const Case cases[] = {
        // Python: base64.b64encode('|$T:café|$S:s|$P:110|$U:u|$P:old-secret|$I:id1;|$E:'.encode('latin-1'))
        {"Latin-1", L"fCRNZfGeZma8EDA1u2bpHFnmJIZ0TMQ1jEaaNPstfMMqi6FijtD1jQYQBulgJGd7BQN3", L"caf\x00E9", L"old-secret",
         {L"id1"}},
        // Python: base64.b64encode(b'|$T:t|$S:s|$P:110|$U:u|$P:no-ids-secret|$E:')
        {"without ids", L"fCRESnC8AKA5g3qaUJomUKJ7VZK0pNrxNAiusu2uUSEbw2RbhpK2eQKPVf==", L"t", L"no-ids-secret", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BaseEntityData data;
        data.text = c.base64;
        std::unique_ptr<MailInstance> instance = make(&data);
        const std::vector<MailAccount*> accounts = accountsOf(*instance);
        ASSERT_EQ(accounts.size(), 1u);
        EXPECT_EQ(wide(accounts[0]->title), c.title);
        EXPECT_EQ(wide(accounts[0]->password), c.password);
        EXPECT_EQ(idsOf(*accounts[0]), c.ids);
        // Saved again at once: neither the password nor its Base64 is left.
        BaseEntityData written;
        // Written without any edit or check in between, so the protection has to come from the
        // saving itself.
        instance->writeData(written);
        const std::string saved = savedBytes(written.text);
        const std::wstring plain = c.password;
        String encoded(c.password);
        encoded.encodeBase64(true, false);
        EXPECT_EQ(saved.find(std::string(plain.begin(), plain.end())), std::string::npos);
        // The text searched for has 9 characters, so the mark must stand exactly where the
        // password's value begins. If both searches found nothing, npos + 9 would wrap round to 8
        // and the comparison would still fail.
        EXPECT_EQ(saved.find("*DPAPI*"), saved.find("|$U:u|$P:") + 9);
        EXPECT_EQ(wide(written.text).find(wide(encoded)), std::wstring::npos);
        // And it opens again.
        std::unique_ptr<MailInstance> again = make(&written);
        ASSERT_EQ(accountsOf(*again).size(), 1u);
        EXPECT_EQ(wide(accountsOf(*again)[0]->password), c.password);
    }
}

TEST_F(MailCheckTest, DamagedTextsGiveTheAccountsThatCanBeRead)
{
    std::unique_ptr<MailInstance> first = make();
    add(*first, L"first", 110, "one", "");
    add(*first, L"second", 110, "two", "");
    first->saveAccounts();
    // The two accounts are nearly the same size, so each fills about half of the text, and the
    // position at three quarters lies well inside the second one.
    std::wstring text = wide(first->getSavedAccounts());
    // A character outside the alphabet in the second account ends the decoding there.
    text[text.size() * 3 / 4] = L'*';
    BaseEntityData data;
    data.text = text.c_str();
    std::unique_ptr<MailInstance> damaged = make(&data);
    const std::vector<MailAccount*> read = accountsOf(*damaged);
    // Only the first account comes back: what was decoded of the second before the damage is not
    // kept as half an account.
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(wide(read[0]->title), L"first");
    // A protected password whose blob does not open is empty.
    BaseEntityData bad;
    // Python: base64.b64encode(b'|$T:t|$S:s|$P:110|$U:u|$P:*DPAPI*AAAABBBBCCCC|$I:|$E:')
    bad.text = L"fCRUOnR8JFM6c3wkUDoxMTB8JFU6dXwkUDoqRFBBUEkqQUFBQUJCQkJDQ0NDfCRJOnwkRTo=";
    std::unique_ptr<MailInstance> blob = make(&bad);
    // The account itself survives with its other fields; just the password is lost.
    ASSERT_EQ(accountsOf(*blob).size(), 1u);
    EXPECT_EQ(wide(accountsOf(*blob)[0]->password), L"");
}

TEST_F(MailCheckTest, SixHundredKnownIdsStayWithinTheLimitAndReportNothingNewAgainstTheSameListing)
{
    std::unique_ptr<MailInstance> first = make();
    MailAccount& account = add(*first, L"big@example.test", 110, "big", "big-secret");
    std::vector<std::wstring> ids;
    for (int k = 0; k < 600; ++k) {
        wchar_t id[32];
        // Sixteen hex digits and a carriage return, 17 characters an id. With the separator, 600
        // ids take 10800 characters, and Base64 makes 14400 of them.
        swprintf(id, 32, L"%08X%08X\r", k + 1, 0x5F00AA11);
        ids.push_back(id);
    }
    fill(account.knownIds, ids);
    add(*first, L"small@example.test", 110, "small", "");
    // The account with one id shows that shortening the long list does not cost the other account
    // its own.
    fill(accountsOf(*first)[1]->knownIds, {L"only\r"});
    first->saveAccounts();
    EXPECT_LE(first->getSavedAccounts().getLength(), MailInstance::savedTextLimit);

    BaseEntityData data;
    data.text = first->getSavedAccounts();
    std::unique_ptr<MailInstance> second = make(&data);
    const std::vector<MailAccount*> read = accountsOf(*second);
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(wide(read[0]->password), L"big-secret");
    EXPECT_EQ(idsOf(*read[1]), std::vector<std::wstring>{L"only\r"});
    const std::vector<std::wstring> kept = idsOf(*read[0]);
    // The two bounds show that the limit took effect, so some ids were dropped, and that a good
    // part was kept all the same.
    ASSERT_GT(kept.size(), 100u);
    ASSERT_LT(kept.size(), 600u);
    // The newest ids are kept.
    EXPECT_EQ(kept.back(), ids.back());
    // With the line before, this shows that the ids kept are the end of the list: if 400 were
    // kept, the first of them would be ids[200].
    EXPECT_EQ(kept.front(), ids[600 - kept.size()]);

    SCList<String> listing;
    fill(listing, ids);
    // The dropped ids are still in the server's listing but are no longer known. They stand before
    // the first known id, so they count as old and not as new mail.
    EXPECT_EQ(MailInstance::countNew(read[0]->knownIds, listing), 0);
    // The counter part, FFF, is above the 600 used before, so this id is in neither list. It comes
    // after the known ones and counts as the one new message.
    ids.push_back(L"00000FFF5F00AA11\r");
    fill(listing, ids);
    EXPECT_EQ(MailInstance::countNew(read[0]->knownIds, listing), 1);
}

TEST(MailCheckCount, NewMessagesOfAListing)
{
    // Known ids, a listing and the count expected. For known c, d and the listing a to e, a and b
    // are passed over because they come before c, the first known one; c and d are known, and e is
    // left as the 1.
    struct Case
    {
        std::vector<std::wstring> known, listing;
        int32_t fresh;
    };
    const Case cases[] = {
        {{}, {L"a", L"b", L"c"}, 3},
        {{L"a", L"b", L"c"}, {L"a", L"b", L"c"}, 0},
        {{L"a", L"b"}, {L"a", L"b", L"c", L"d"}, 2},
        // Before the first known one: older than the kept ids.
        {{L"c", L"d"}, {L"a", L"b", L"c", L"d", L"e"}, 1},
        // None known any more: all new.
        {{L"x"}, {L"a", L"b"}, 2},
        {{L"a", L"c"}, {L"a", L"b", L"c"}, 1},
    };
    for (const Case& c : cases) {
        SCList<String> known, listing;
        fill(known, c.known);
        fill(listing, c.listing);
        EXPECT_EQ(MailInstance::countNew(known, listing), c.fresh);
    }
}

// ---- The double click.

TEST_F(MailCheckTest, TheDoubleClickStartsTheDefaultMailProgramOrOpensOnlyWebAddresses)
{
    // The size is given in bytes: 8 characters and the ending zero make 18. This value names the
    // default mail program, and the key below holds its command under that name.
    RegSetKeyValueW(HKEY_CURRENT_USER, L"Software\\Clients\\Mail", nullptr, REG_SZ, L"TestMail", 18);
    const wchar_t* const key = L"Software\\Clients\\Mail\\TestMail\\shell\\open\\command";
    struct Case
    {
        const wchar_t* command;
        const wchar_t* program;
        const wchar_t* parameters;
    };
    // A quoted command is split at its closing quote, and the parameters keep their leading blank.
    // Without quotes the whole line is taken as the program, so "/inbox" stays in it.
    const Case cases[] = {
        {L"\"C:\\Program Files\\Test Mail\\mail.exe\" -compose", L"C:\\Program Files\\Test Mail\\mail.exe", L" -compose"},
        {L"C:\\TestMail\\mail.exe /inbox", L"C:\\TestMail\\mail.exe /inbox", L""},
    };
    std::unique_ptr<MailInstance> instance = make();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::wstring(c.command).c_str());
        ASSERT_EQ(RegSetKeyValueW(HKEY_LOCAL_MACHINE, key, nullptr, REG_SZ, c.command,
                                  DWORD((wcslen(c.command) + 1) * sizeof(wchar_t))),
                  ERROR_SUCCESS);
        // Emptied for each command, so that index 0 below is the start made by this click.
        started.clear();
        EXPECT_TRUE(instance->onClick(nullptr, nullptr));
        ASSERT_EQ(started.size(), 1u);
        EXPECT_EQ(started[0].program, c.program);
        EXPECT_EQ(started[0].parameters, c.parameters);
    }
    EXPECT_TRUE(opened.empty());

    instance->setAction(MailInstance::actionWebAddress);
    started.clear();
    for (const wchar_t* address : {L"http://webmail.example.test/", L"file:///C:/windows/system32/calc.exe"}) {
        instance->setWebAddress(String(address));
        instance->onClick(nullptr, nullptr);
    }
    // Just the http address gets through; the file address is turned down although it went the
    // same way.
    EXPECT_EQ(opened, std::vector<std::wstring>{L"http://webmail.example.test/"});
    // A refused address does not make the click fall back to starting the mail program.
    EXPECT_TRUE(started.empty());
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, L"Software\\Clients\\Mail\\TestMail");
}

TEST(MailCheckCommandLine, QuotesSplitProgramAndParameters)
{
    struct Case
    {
        // For a quote that is not closed, and for an empty line, the answer is false and both
        // output texts stay empty.
        const wchar_t* line;
        bool found;
        const wchar_t* program;
        const wchar_t* parameters;
    };
    const Case cases[] = {
        {L"\"C:\\A B\\m.exe\" -compose", true, L"C:\\A B\\m.exe", L" -compose"},
        {L"C:\\m.exe -x", true, L"C:\\m.exe -x", L""},
        {L"\"C:\\m.exe", false, L"", L""},
        {L"", false, L"", L""},
    };
    for (const Case& c : cases) {
        String program, parameters;
        EXPECT_EQ(MailInstance::splitCommandLine(String(c.line), program, parameters), c.found) << c.line;
        EXPECT_EQ(wide(program), c.program);
        EXPECT_EQ(wide(parameters), c.parameters);
    }
}

// ---- The cycle and the dialogs.

TEST_F(MailCheckTest, TheCycleIsClampedAndNoCheckRunsWhileTheDialogIsOpen)
{
    // The stored number and the cycle made from it, held between 1 and 999 minutes.
    const struct
    {
        int32_t stored, cycle;
    } cycles[] = {{0, 1}, {-5, 1}, {5000, 999}, {15, 15}};
    for (const auto& c : cycles) {
        BaseEntityData data;
        data.value = c.stored;
        EXPECT_EQ(make(&data)->getCycle(), c.cycle) << c.stored;
    }

    BaseEntityData data;
    data.value = 2;
    std::unique_ptr<MailInstance> instance = make(&data);
    // With no accounts the check still runs its course and sets the next time, which is what this
    // test needs.
    ASSERT_TRUE(checkOnce(*instance));
    instance->openSettings(nullptr);
    ASSERT_TRUE(instance->isDialogOpen());
    const uint32_t due = instance->getNextCheck();
    // Ten minutes past the due time, so the open dialog is the one thing that holds the check
    // back. The due time is not moved on meanwhile.
    now = due + 10 * 60000;
    instance->update();
    EXPECT_FALSE(instance->isChecking());
    EXPECT_EQ(instance->getNextCheck(), due);
    // SendMessage returns after the dialog has handled the button, so the state can be looked at
    // right away.
    SendMessageW(instance->hwnd, WM_COMMAND, IDOK, 0);
    EXPECT_FALSE(instance->isDialogOpen());
    // Closing counts a new cycle from now, here 120000 ms, so the overdue check does not start the
    // moment the dialog is gone.
    EXPECT_EQ(instance->getNextCheck(), now + 2 * 60000u);
    // One millisecond before the due time, the last moment at which no check may start.
    now += 2 * 60000 - 1;
    instance->update();
    EXPECT_FALSE(instance->isChecking());
    EXPECT_EQ(instance->getNextCheck(), now + 1);
    // A cycle after the close the check runs.
    ASSERT_TRUE(checkOnce(*instance));
}

namespace {

// The address that answerAddress gives; the dialog test changes it to add a second account.
const wchar_t* answeredAddress = L"carol@example.test";
INT_PTR WINAPI answerAddress(HINSTANCE, LPCWSTR resource, HWND, DLGPROC, LPARAM parameter)
{
    // The resource is a number passed in a pointer, so it is compared as a number. Any other
    // dialog gets -1, the value by which DialogBoxParam reports a failure.
    if (reinterpret_cast<UINT_PTR>(resource) != IDD_MAILCHECK_ADDRESS)
        return -1;
    *reinterpret_cast<String*>(parameter) = answeredAddress;
    return 1;
}

} // namespace

TEST_F(MailCheckTest, TheSettingsDialogAddsEditsAndDeletesAccounts)
{
    Modal::DialogBoxFunction savedDialog = Modal::dialogBoxFunction;
    Modal::dialogBoxFunction = answerAddress;
    std::unique_ptr<MailInstance> instance = make();
    // The call returns with the dialog still open, so the test can work its controls through
    // messages.
    instance->openSettings(nullptr);
    HWND dialog = instance->hwnd;
    ASSERT_TRUE(dialog);
    wchar_t caption[100] = {};
    GetWindowTextW(dialog, caption, 100);
    EXPECT_STREQ(caption, L"E-mail Notifier - Settings");
    EXPECT_TRUE(GetWindowLongW(GetDlgItem(dialog, IDC_MAIL_PASSWORD), GWL_STYLE) & ES_PASSWORD);
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, IDC_MAIL_SERVER))) << "no account selected";

    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDC_MAIL_NEW, BN_CLICKED), LPARAM(GetDlgItem(dialog, IDC_MAIL_NEW)));
    ASSERT_EQ(accountsOf(*instance).size(), 1u);
    // This reference is used through the rest of the test. It stays good because the account
    // deleted later is the other one.
    MailAccount& carol = *accountsOf(*instance)[0];
    EXPECT_EQ(wide(carol.title), L"carol@example.test");
    // The address given for a new account is both its title and its first user name.
    EXPECT_EQ(wide(carol.userName), L"carol@example.test");
    EXPECT_EQ(carol.port, 110);
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dialog, IDC_MAIL_SERVER)));
    EXPECT_EQ(SendDlgItemMessageW(dialog, IDC_MAIL_ACCOUNTS, LB_GETCURSEL, 0, 0), 0);

    SetDlgItemTextW(dialog, IDC_MAIL_SERVER, L"pop.example.test");
    SetDlgItemTextW(dialog, IDC_MAIL_PORT, L"995");
    SetDlgItemTextW(dialog, IDC_MAIL_PASSWORD, L"typed-secret");
    // Setting a control's text notifies the dialog, and the account has the new value at once,
    // before OK is pressed.
    EXPECT_EQ(wide(carol.server), L"pop.example.test");
    EXPECT_EQ(carol.port, 995);
    EXPECT_EQ(wide(carol.password), L"typed-secret");
    SetDlgItemTextW(dialog, IDC_MAIL_CYCLE, L"0");
    // The 0 is raised to the smallest cycle, as with a stored value.
    EXPECT_EQ(instance->getCycle(), 1);

    answeredAddress = L"dave@example.test";
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDC_MAIL_NEW, BN_CLICKED), LPARAM(GetDlgItem(dialog, IDC_MAIL_NEW)));
    answeredAddress = L"carol@example.test";
    ASSERT_EQ(accountsOf(*instance).size(), 2u);
    // The account just added is the selected one, so the Delete below takes this one and leaves
    // carol.
    EXPECT_EQ(SendDlgItemMessageW(dialog, IDC_MAIL_ACCOUNTS, LB_GETCURSEL, 0, 0), 1);
    // Delete takes the selected one.
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDC_MAIL_DELETE, BN_CLICKED), LPARAM(GetDlgItem(dialog, IDC_MAIL_DELETE)));
    ASSERT_EQ(accountsOf(*instance).size(), 1u);
    EXPECT_EQ(wide(accountsOf(*instance)[0]->title), L"carol@example.test");

    SendMessageW(dialog, WM_COMMAND, IDOK, 0);
    EXPECT_FALSE(instance->isDialogOpen());
    // Closing saved the accounts, the password protected.
    const std::string saved = savedBytes(instance->getSavedAccounts());
    // Searched for as one piece, which checks the order of the fields as well as their values, and
    // that the password field begins with the mark of a protected one.
    EXPECT_NE(saved.find("|$T:carol@example.test|$S:pop.example.test|$P:995|$U:carol@example.test|$P:*DPAPI*"),
              std::string::npos);
    EXPECT_EQ(saved.find("typed-secret"), std::string::npos);
    Modal::dialogBoxFunction = savedDialog;
}

TEST_F(MailCheckTest, ThePreviewInstanceIsTheDefinitionsAndNeverChecks)
{
    {
        // Without a decoration the instance becomes the definition's preview. It registers itself
        // on creation and takes itself out on destruction, so the definition is not left with a
        // pointer to a dead object.
        MailInstance preview(definition, nullptr, nullptr);
        EXPECT_EQ(definition.getPreview(), &preview);
        // Gives the preview something to check, so that the missing check is not down to an empty
        // list.
        preview.addAccount(String(L"x@example.test"));
        preview.update();
        EXPECT_FALSE(preview.isChecking());
        // Still the starting value 0: update did not even set a time for a check.
        EXPECT_EQ(preview.getNextCheck(), 0u);
    }
    EXPECT_EQ(definition.getPreview(), nullptr);
}
