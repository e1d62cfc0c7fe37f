// A placed e-mail notifier: polls the user's POP3 mailboxes on a worker every few minutes,
// glows and plays "FaxBeep" when new messages arrived, lists each mailbox's state in the
// tooltip and, on a double click, starts the default e-mail program or opens a web address.
// Its accounts, passwords protected, are kept with the placed decoration.
#pragma once

#include "core/SCList.h"
#include "core/String.h"
#include "core/Thread.h"
#include "decorations/FuncInstInterface.h"
#include "decorations/FunctionManager.h"
#include "functions/MailCheck.h"
#include "platform/DialogTemplate.h"

#include <atomic>
#include <mutex>
#include <stdint.h>

class Decoration;
class Window;

namespace Network {
class POP3Client;
}

// One mailbox.
class DecoManager::Functions::MailCheck::Account
{
public:
    Account();
    // Settings and known ids of other (count and error too).
    void copyFrom(const Account& other);

    // Where a poll keeps its live connection, so that another thread can cut it.
    struct Connection
    {
        std::mutex lock;
        Network::POP3Client* client = nullptr;
        bool stopped = false;
    };

    // One poll (worker thread): count becomes the new messages or -1, error the failure's
    // language key or empty; the known ids become the server's listing after a success.
    void check(Connection* connection = nullptr);
    // "%s: %s" of the error's text and the title, else "%i: %s" of count and title.
    String getStatusText() const;

    String title;
    String server;
    String userName;
    String password;
    String error;
    uint16_t port;
    SCList<String> knownIds;
    int32_t count;
    // Tells the account apart from the worker's copies.
    int32_t serial;
};

class DecoManager::Functions::MailCheck::Instance : public Template, public Thread::Method, public FuncInstInterface
{
public:
    enum Command { commandSettings = 30783, commandCheck = 30784 };
    enum Action { actionMailProgram = 0, actionWebAddress = 1 };
    // The characters a dialog field hands over.
    static constexpr int fieldLimit = 512;
    // The most characters of the saved accounts text (the stored record's limit).
    static constexpr int savedTextLimit = String::storedTextLimit;
    // The marker of a protected password in the saved text, before the blob's Base64.
    static const wchar_t protectedMarker[];

    // The millisecond clock of the check cycle (timeGetTime); tests replace it.
    static uint32_t (*clock)();
    // Starts a program with its parameters (ShellExecuteW, default verb, SW_SHOW); true when
    // it started. Tests replace it.
    static bool (*startProgram)(const wchar_t* program, const wchar_t* parameters);

    // The function manager's maker; null when it cannot be made.
    static FuncInstInterface* make(DecoManager::Functions::Definition& definition, const FunctionManager::MakeArgs& args);

    // With saved data: accounts (tag 9), cycle (13, clamped to 1..999), action (16) and web
    // address (10). Without a decoration it is the editor's preview, which never checks.
    Instance(MailCheck& definition, Decoration* decoration, BaseEntityData* data);
    // The worker is stopped (its connection cut) and joined; the dialog closes.
    ~Instance() override;

    // ---- FuncInstInterface.
    void onCommand(int command, Window* window) override;
    // "Check", a separator, "Settings".
    void addMenuItems(EntityManager::SubEntity* hit, Window* window, DialogMenu& menu) override;
    // The double-click action; taken.
    bool onClick(EntityManager::SubEntity* hit, Window* window) override;
    // Text 9 the saved accounts, value 13 the cycle, option 16 the action, text 10 the address.
    void writeData(BaseEntityData& record) override;
    // The accounts' status lines, each ended by a line break; unchanged without accounts.
    void appendTooltip(String& text) override;
    void update() override;
    void onIdle() override { update(); }
    void onHidden() override { update(); }

    // The worker's check of a copy of the accounts.
    int run(Thread* thread, int parameter) override;
    // Starts the worker on a copy of the accounts unless it runs already.
    void startCheck();
    bool isChecking() { return checker.hasHandle(); }

    // The double-click action: the mail program or the web address; then no new mail, the
    // glow off and the next check a cycle away.
    void runAction();
    // The program and parameters of a command line: without a double quote the whole line is
    // the program; else the text between the first two quotes, and all after the second.
    // False when a quote has no partner or the program is empty.
    static bool splitCommandLine(const String& line, String& program, String& parameters);
    // New messages of a listing against the known ids: every listed id not known, except that
    // with known ids the messages listed before the first known one count as known (the saved
    // text keeps only an account's newest ids).
    static int32_t countNew(SCList<String>& known, SCList<String>& listing);

    // Reads the saved accounts text (Base64 of UTF-8, Latin-1 fall-back) into the accounts.
    void loadAccounts(const String& saved);
    // Rebuilds the saved accounts text from the accounts, within savedTextLimit.
    void saveAccounts();
    const String& getSavedAccounts() const { return savedAccounts; }
    // The decoded text of a saved accounts text (UTF-8, else Latin-1).
    static String decodeSaved(const String& saved);

    // Opens the settings dialog (resource 413) beside the decoration.
    void openSettings(Window* window);
    INT_PTR dialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
    // Appends a new account with the address as title and user name; false when it could not.
    bool addAccount(const String& address);

    SCList<Account>& getAccounts() { return accounts; }
    int32_t getCycle() const { return cycle; }
    void setCycle(int32_t minutes);
    int32_t getNewMail() const { return newMail; }
    int32_t getAction() const { return action; }
    void setAction(int32_t value) { action = value == actionWebAddress ? actionWebAddress : actionMailProgram; }
    const String& getWebAddress() const { return webAddress; }
    void setWebAddress(const String& address) { webAddress = address; }
    uint32_t getNextCheck() const { return nextCheck; }
    bool isSignalled() const { return signalled; }
    bool isDialogOpen() const { return hwnd != nullptr; }
    Decoration* getDecoration() const { return decoration; }

private:
    void takeOverResults();
    void setGlow(bool on);
    void keepGlowing();
    void wakeWindow();
    Account* selectedAccount();
    void fillAccountList(int select);
    void showAccount();
    void enableControls();
    void setTexts();
    void onDialogClosed();
    static INT_PTR CALLBACK addressProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    MailCheck& definition;
    Decoration* decoration;
    Window* window;
    Thread checker;
    uint32_t nextCheck;
    bool checkDue;
    SCList<Account> accounts;
    String savedAccounts;
    int32_t cycle;
    int32_t newMail;
    int32_t action;
    String webAddress;
    bool signalled;
    int32_t nextSerial;
    bool fillingDialog;

    // The worker's copy of the accounts; the main thread takes it over once done is set.
    SCList<Account> work;
    std::atomic<int32_t> done;
    std::atomic<int32_t> stopping;
    Account::Connection connection;
};
