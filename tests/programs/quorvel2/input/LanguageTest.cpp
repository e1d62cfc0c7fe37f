// The language manager against the local HTTP server: the first-run choice, the missing
// own-language file, the once-per-run update question, failed downloads and the version reply.
#include "NetworkTestSupport.h"

#include "base/LanguageManager.h"
#include "dialogs/Dialog.h"
#include "platform/Modal.h"
#include "shell/Quorvel.h"

#include "core/FileArray.h"
#include "core/Language.h"
#include "core/MD5.h"

#include "resources/ShellResources.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Runs the language manager against files and a version reply placed in a local HTTP server's
// folder, with its clock, message box and dialog replaced so that nothing waits for a user. A test
// stores a language, lays out local and served files, calls start and then polls checkForUpdates
// until the download or check has ended. The results are read from the local files, the loaded
// texts and the recorded messages. The stored language lives in the registry and the replaced
// functions are shared, so setup and teardown put them back.
DWORD fakeNow = 0;
DWORD WINAPI fakeClock()
{
    return fakeNow;
}

std::vector<std::wstring> messageTexts;
int messageAnswer = IDYES;
// Keeps the text of each message in order and answers at once with messageAnswer, so a test can
// tell the question from the later report by position.
int WINAPI recordMessage(HWND, LPCWSTR text, LPCWSTR, UINT)
{
    messageTexts.push_back(text);
    return messageAnswer;
}

INT_PTR dialogAnswer = 1;
std::wstring dialogSelection;
// Returns dialogAnswer in place of the user's choice: 0 for a dialog that was left, 1 for OK. If
// the dialog cannot be made, the recorded selection is empty and the comparison in the test fails.
INT_PTR WINAPI answerDialog(HINSTANCE instance, LPCWSTR resource, HWND, DLGPROC procedure, LPARAM parameter)
{
    // The real dialog is made without its loop so that its preselection can be read.
    const HWND dialog = CreateDialogParamW(instance, resource, nullptr, procedure, parameter);
    wchar_t selected[256] = {};
    if (dialog)
        GetDlgItemTextW(dialog, IDC_LANGUAGE_LIST, selected, 256);
    dialogSelection = selected;
    if (dialog)
        DestroyWindow(dialog);
    return dialogAnswer;
}

// The server's digest of a file size.
std::string digestOf(size_t size)
{
    // The digest is taken of the size written as decimal text, not of the content: a file of 17
    // bytes gives the MD5 of "17". Two files of equal length therefore count as the same version.
    const String digest = md5Hex(String::fromInt(int(size)));
    std::string narrow;
    for (int i = 0; i < digest.getLength(); ++i)
        narrow += char(digest.getText()[i]);
    return narrow;
}

std::vector<uint8_t> bytesOf(const std::string& text)
{
    return std::vector<uint8_t>(text.begin(), text.end());
}

// Each test starts with neither server nor local language files and with English stored, so a file
// found later was put there by the test or fetched by the manager.
class LanguageFiles : public ::testing::Test
{
protected:
    void SetUp() override
    {
        REQUIRE_ENV("QUORVEL_HTTP_PORT");
        serverRoot = environmentPath("QUORVEL_HTTP_ROOT");
        // The service settings are in place before the program object and the manager are made,
        // and are dropped only after both are gone.
        services.reset(new ScopedServiceSettings("WebHost = 127.0.0.1\r\nHttpPort = " +
                                                 std::to_string(environmentPort("QUORVEL_HTTP_PORT")) + "\r\n"));
        quorvel = new Quorvel();
        CreateDirectoryW((serverRoot + L"\\Language").c_str(), nullptr);
        CreateDirectoryW((serverRoot + L"\\Language\\Decoration").c_str(), nullptr);
        for (const wchar_t* name : {L"English.lng", L"German.lng"})
            DeleteFileW((serverRoot + L"\\Language\\Decoration\\" + name).c_str());
        DeleteFileW((serverRoot + L"\\getDecoLangChange.php").c_str());
        fakeNow = 1000;
        LanguageManager::clock = fakeClock;
        Modal::messageBoxFunction = recordMessage;
        Modal::dialogBoxFunction = answerDialog;
        LanguageManager::languageDialogProc = Dialog::languageDialogProc;
        messageTexts.clear();
        messageAnswer = IDYES;
        dialogAnswer = 1;
        manager = new LanguageManager();
        // The local files can be deleted only now, because their folder is asked of the manager.
        for (const wchar_t* name : {L"English.lng", L"German.lng"})
            DeleteFileW(local(name).c_str());
        storeLanguage(L"English");
    }

    void TearDown() override
    {
        // Taken down in the reverse order of setup: the manager goes before the program object.
        delete manager;
        manager = nullptr;
        delete quorvel;
        quorvel = nullptr;
        services.reset();
        // These pointers outlive the fixture, so the real functions go back for the tests that
        // follow.
        LanguageManager::clock = timeGetTime;
        Modal::messageBoxFunction = MessageBoxW;
        Modal::dialogBoxFunction = DialogBoxParamW;
    }

    std::wstring local(const wchar_t* name) const
    {
        return std::wstring(manager->getDecorationFolder().getText()) + L"\\" + name;
    }
    std::wstring served(const wchar_t* name) const { return serverRoot + L"\\Language\\Decoration\\" + name; }

    // The stored choice, by the index the shipped list gives the name.
    void storeLanguage(const wchar_t* name)
    {
        // The position in this list is the stored value, so English is written as a 4-byte 1. The
        // order must match the shipped list, and packCount must not exceed these seven names. A
        // name not in the list stores nothing.
        const wchar_t* order[] = {L"German", L"English", L"Brazilian", L"Italian", L"Spanish", L"Russian", L"Ukrainian"};
        for (int32_t i = 0; i < LanguageManager::packCount; ++i)
            if (wcscmp(order[i], name) == 0)
                RegSetValueExW(quorvel->getRegistryKey(), L"Language", 0, REG_BINARY,
                               reinterpret_cast<const BYTE*>(&i), sizeof i);
    }

    void serveVersions(const std::string& reply)
    {
        ASSERT_TRUE(writeFileBytes(serverRoot + L"\\getDecoLangChange.php", bytesOf(reply)));
    }

    // Runs the 16th-frame work until condition holds (at most 10 s).
    bool runUntil(const std::function<bool()>& condition)
    {
        // The work runs before the condition is read, so each poll can move a download forward and
        // then see the result at once.
        return waitFor(
            [&] {
                manager->checkForUpdates();
                return condition();
            },
            10000);
    }

    // Lets the check begin and runs it to its end.
    bool runCheck()
    {
        // One millisecond past the delay is enough for the next poll to begin the check. As that
        // poll comes before isChecking is read, the wait does not end before the check has had its
        // chance to start.
        fakeNow += LanguageManager::checkDelay + 1;
        return runUntil([&] { return !manager->isChecking(); });
    }

    static std::wstring text(const wchar_t* key)
    {
        return LanguageManager::getText(key).getText();
    }

    std::wstring serverRoot;
    std::unique_ptr<ScopedServiceSettings> services;
    LanguageManager* manager = nullptr;
};

// The preselected entry is compared with the name that the system's default language gives itself
// under "MyLanguage". Leaving the dialog stores nothing, so a second start asks again and this
// time OK leaves a saved choice.
TEST_F(LanguageFiles, FirstRunPreselectsTheSystemLanguageAndOnlyOkStoresIt)
{
    RegDeleteValueW(quorvel->getRegistryKey(), L"Language");
    dialogAnswer = 0;
    manager->start();
    const Language* language = Language::instance();
    ASSERT_NE(nullptr, language);
    const String* systemName = Language::instance()->getText(nullptr, language->getDefaultLanguage(),
                                                             String(L"MyLanguage"), false);
    ASSERT_NE(nullptr, systemName);
    EXPECT_EQ(std::wstring(systemName->getText()), dialogSelection);
    EXPECT_FALSE(language->hasSavedSelection(quorvel->getRegistryKey(), L"Language"));

    dialogAnswer = 1;
    manager->start();
    EXPECT_TRUE(language->hasSavedSelection(quorvel->getRegistryKey(), L"Language"));
}

// The end of the download is not enough: the bytes must be on the disk and the text must be found
// without another start.
TEST_F(LanguageFiles, MissingOwnFileIsFetchedAndLoaded)
{
    const std::vector<uint8_t> body = bytesOf("DecFetchedKey = Fetched text\r\n");
    ASSERT_TRUE(writeFileBytes(served(L"English.lng"), body));
    manager->start();
    ASSERT_NE(nullptr, manager->getOwnDownload());
    ASSERT_TRUE(runUntil([&] { return manager->getOwnDownload() == nullptr; }));
    EXPECT_EQ(body, readFileBytes(local(L"English.lng")));
    EXPECT_EQ(L"Fetched text", text(L"DecFetchedKey"));
}

// With the file already there, start itself loads it, so the text is available before any poll.
TEST_F(LanguageFiles, PresentOwnFileIsLoadedAtStartWithoutADownload)
{
    ASSERT_TRUE(writeFileBytes(local(L"English.lng"), bytesOf("DecLocalKey = Local text\r\n")));
    manager->start();
    EXPECT_EQ(nullptr, manager->getOwnDownload());
    EXPECT_EQ(L"Local text", text(L"DecLocalKey"));
    EXPECT_EQ(0, *manager->getFiles().getCountRef());
}

// Setup removed German.lng from the server, so its download fails and leaves no local file behind.
TEST_F(LanguageFiles, FailedOwnDownloadFallsBackToEnglish)
{
    storeLanguage(L"German");
    const std::vector<uint8_t> english = bytesOf("DecFallbackKey = English fallback\r\n");
    ASSERT_TRUE(writeFileBytes(served(L"English.lng"), english));
    manager->start();
    // The download pointer could be empty before the English file exists, so the wait also asks
    // for that file.
    ASSERT_TRUE(runUntil([&] {
        return manager->getOwnDownload() == nullptr && GetFileAttributesW(local(L"English.lng").c_str()) !=
                                                           INVALID_FILE_ATTRIBUTES;
    }));
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(local(L"German.lng").c_str()));
    EXPECT_EQ(english, readFileBytes(local(L"English.lng")));
    // The registry value outlasts the test, so English is stored again.
    storeLanguage(L"English");
}

// The newer text is also longer, 32 bytes against 21, which is what makes the digests differ.
// Answering yes gives exactly two messages, the question and then the report.
TEST_F(LanguageFiles, NewerFileIsAskedForOnceThenFetchedAndReported)
{
    const std::vector<uint8_t> old = bytesOf("DecVersionKey = Old\r\n");
    const std::vector<uint8_t> newer = bytesOf("DecVersionKey = New and longer\r\n");
    ASSERT_TRUE(writeFileBytes(local(L"English.lng"), old));
    ASSERT_TRUE(writeFileBytes(served(L"English.lng"), newer));
    // An entry is the name, two colons and 32 digest characters, and the next follows without a
    // separator.
    serveVersions("German::" + std::string(32, '0') + "English::" +
                  digestOf(newer.size()));
    manager->start();
    EXPECT_EQ(L"Old", text(L"DecVersionKey"));
    ASSERT_TRUE(runCheck());
    EXPECT_EQ(newer, readFileBytes(local(L"English.lng")));
    ASSERT_EQ(2u, messageTexts.size());
    EXPECT_EQ(text(L"NewLanguageAvailableCT"), messageTexts[0]);
    EXPECT_EQ(text(L"LanguageUpdatedCT"), messageTexts[1]);
    // Ten more delays and twenty polls show that the question is not repeated in the same run.
    fakeNow += 10 * LanguageManager::checkDelay;
    for (int i = 0; i < 20; ++i)
        manager->checkForUpdates();
    EXPECT_EQ(2u, messageTexts.size());
}

// The digest of 32 times f matches no local size here, so the question comes up. After a no there
// is neither a download nor a second message.
TEST_F(LanguageFiles, NoToTheQuestionStopsTheCheckAndKeepsTheFile)
{
    const std::vector<uint8_t> old = bytesOf("DecAnswerKey = Old\r\n");
    ASSERT_TRUE(writeFileBytes(local(L"English.lng"), old));
    ASSERT_TRUE(writeFileBytes(served(L"English.lng"), bytesOf("DecAnswerKey = New\r\n")));
    serveVersions("English::" + std::string(32, 'f'));
    messageAnswer = IDNO;
    manager->start();
    ASSERT_TRUE(runCheck());
    EXPECT_EQ(1u, messageTexts.size());
    EXPECT_EQ(old, readFileBytes(local(L"English.lng")));
}

// The answer is yes, but the server has no such file. The old one must survive the failed
// download, and the report of an update must not appear.
TEST_F(LanguageFiles, MissingServerFileKeepsTheOldFileAndReportsNothing)
{
    const std::vector<uint8_t> old = bytesOf("DecMissingKey = Old\r\n");
    ASSERT_TRUE(writeFileBytes(local(L"English.lng"), old));
    serveVersions("English::" + std::string(32, 'f'));
    manager->start();
    ASSERT_TRUE(runCheck());
    ASSERT_EQ(1u, messageTexts.size());
    EXPECT_EQ(text(L"NewLanguageAvailableCT"), messageTexts[0]);
    EXPECT_EQ(old, readFileBytes(local(L"English.lng")));
}

// One millisecond short of the delay, a poll must not start comparing. The check that follows
// finds equal sizes and so ends without a message.
TEST_F(LanguageFiles, CheckWaitsItsDelayAndAnUpToDateFileAsksNothing)
{
    const std::vector<uint8_t> file = bytesOf("DecSameKey = Same\r\n");
    ASSERT_TRUE(writeFileBytes(local(L"English.lng"), file));
    serveVersions("English::" + digestOf(file.size()));
    manager->start();
    fakeNow += LanguageManager::checkDelay - 1;
    manager->checkForUpdates();
    EXPECT_NE(LanguageManager::comparingVersions, manager->getNextCheck());
    ASSERT_TRUE(runCheck());
    EXPECT_TRUE(messageTexts.empty());
}

// The version reply as the server gives it, against a local file of 17 bytes.
TEST_F(LanguageFiles, VersionReplyDigestDecidesTheStatus)
{
    // The size 17 is handed to each entry directly, so no local file of that length is needed.
    // Only a whole 32-character digest after the right name counts: 31 characters, or the matching
    // digest under German, leave the status unknown rather than newer.
    manager->start();
    const std::string own = digestOf(17);
    struct Case
    {
        const char* name;
        std::string reply;
        int32_t status;
    } cases[] = {
        {"same digest", "English::" + own, LanguageManager::Data::current},
        {"same digest amid others", "German::" + std::string(32, '1') + "English::" + own + "Italian::",
         LanguageManager::Data::current},
        {"other digest", "English::" + std::string(32, 'a'), LanguageManager::Data::newer},
        {"no entry", "German::" + own, LanguageManager::Data::unknown},
        {"cut short", "English::" + own.substr(0, 31), LanguageManager::Data::unknown},
        {"empty", "", LanguageManager::Data::unknown},
    };
    const int32_t english = Language::instance()->findByName(L"English");
    for (const Case& c : cases) {
        serveVersions(c.reply);
        LanguageManager::Data entry(String(local(L"English.lng").c_str()), english, 17);
        entry.startCheck();
        ASSERT_TRUE(waitFor([&] { return !entry.isRunning(); }, 10000));
        EXPECT_EQ(c.status, entry.getStatus()) << c.name;
    }
}

} // namespace
