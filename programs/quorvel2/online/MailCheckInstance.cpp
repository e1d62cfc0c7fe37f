// The e-mail notifier's instance: the accounts and their saved text, the check cycle on the
// worker, glow and sound, tooltip and the double-click action. The dialogs are in
// MailCheckDialog.cpp.
#include "online/MailCheckInstance.h"

#include "base/LanguageManager.h"
#include "decorations/BaseEntityData.h"
#include "decorations/Decoration.h"
#include "functions/FunctionHost.h"
#include "rooms/Room.h"

#include "core/Base64.h"
#include "core/DebugLog.h"
#include "core/DynArray.h"
#include "platform/DataProtection.h"
#include "platform/DialogMenu.h"
#include "platform/POP3Client.h"
#include "platform/Registry.h"
#include "platform/ShellServices.h"
#include "platform/WebAddress.h"

#include <windows.h>
#include <mmsystem.h>
#include <shellapi.h>

#include <new>
#include <set>
#include <string>
#include <vector>

// Keeps a set of POP3 mailboxes, polls them in the background and signals new mail until the user
// acts on it. update() drives the cycle: when a check is due, startCheck() copies the accounts
// into work and starts the thread, run() polls the copies, and done tells a later update() to join
// the thread and merge the results by serial. While a check runs, work belongs to the worker and
// accounts to the main thread; besides work they share the atomic flags and the mutex-guarded
// connection. The accounts persist as one Base64 text, which saveAccounts() must rebuild after a
// change before writeData() hands it on.
typedef class DecoManager::Functions::MailCheck MailCheckKind;
typedef MailCheckKind::Instance Instance;
typedef MailCheckKind::Account Account;

namespace {

uint32_t systemClock()
{
    return timeGetTime();
}

bool shellStart(const wchar_t* program, const wchar_t* parameters)
{
    // ShellExecuteW returns a number dressed as a handle: above 32 is success, anything up to 32
    // an error code.
    return reinterpret_cast<INT_PTR>(ShellExecuteW(nullptr, nullptr, program, parameters, nullptr, SW_SHOW)) > 32;
}

const int32_t minuteMs = 60000;
const int32_t cycleMinimum = 1;
const int32_t cycleMaximum = 999;

// The upper bound also keeps the clock arithmetic valid: 999 minutes are 59,940,000 ms, far below
// the 2^31 ms that the signed comparison in update() can tell apart.
int32_t clampCycle(int32_t minutes)
{
    return minutes < cycleMinimum ? cycleMinimum : minutes > cycleMaximum ? cycleMaximum : minutes;
}

std::wstring wide(const String& text)
{
    return std::wstring(text.getText(), size_t(text.getLength()));
}

// ";", "|" and "%" inside a field or an id would end it or pass as an escape.
std::wstring escape(const String& text)
{
    // One pass over the source, so the "%" of an escape just written is not escaped again: "50%;a"
    // becomes "50%25%3Ba", and a literal "%3B" becomes "%253B", which unescape() turns back into
    // "%3B".
    std::wstring out;
    for (int i = 0; i < text.getLength(); ++i) {
        const wchar_t c = text.getText()[i];
        if (c == L';')
            out += L"%3B";
        else if (c == L'|')
            out += L"%7C";
        else if (c == L'%')
            out += L"%25";
        else
            out += c;
    }
    return out;
}

// The three escapes back; any other "%" stays as it is (texts of before escaping).
String unescape(const std::wstring& text)
{
    std::wstring out;
    for (size_t i = 0; i < text.size(); ++i) {
        // Two more characters must follow the "%", so a text ending in "%3" keeps it as it stands.
        // The codes are compared in upper case, as escape() writes them; "%3b" is left alone.
        if (text[i] == L'%' && i + 2 < text.size()) {
            const std::wstring code = text.substr(i + 1, 2);
            const wchar_t c = code == L"3B" ? L';' : code == L"7C" ? L'|' : code == L"25" ? L'%' : 0;
            if (c) {
                out += c;
                i += 2;
                continue;
            }
        }
        out += text[i];
    }
    return String(out.c_str());
}

size_t utf8Size(const std::wstring& text)
{
    if (text.empty())
        return 0;
    // With an explicit length the count has no terminator, so the sizes of the pieces can be added
    // up in saveAccounts().
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
    return bytes > 0 ? size_t(bytes) : 0;
}

std::string utf8(const std::wstring& text)
{
    std::string out(utf8Size(text), '\0');
    if (!out.empty())
        WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), &out[0], int(out.size()), nullptr, nullptr);
    return out;
}

// One account's saved text without its ids, and its ids each with its ";".
struct SavedAccount
{
    // Ends with the "|$I:" tag, so the kept ids can be appended straight after it.
    std::wstring head;
    std::vector<std::wstring> ids;
    // Index of the oldest id still to be written. Dropping an id advances this index instead of
    // erasing from the front of the vector.
    size_t firstKept = 0;
};

} // namespace

const wchar_t Instance::protectedMarker[] = L"*DPAPI*";
uint32_t (*Instance::clock)() = systemClock;
bool (*Instance::startProgram)(const wchar_t* program, const wchar_t* parameters) = shellStart;

// ---- The account.

Account::Account() : port(110), count(0), serial(0) {}

// The ids are duplicated one by one, so the worker's copy shares no list element with the
// original. The serial is copied too, because takeOverResults() finds the original by it. An id
// that cannot be allocated or appended is left out.
void Account::copyFrom(const Account& other)
{
    title = other.title;
    server = other.server;
    userName = other.userName;
    password = other.password;
    error = other.error;
    port = other.port;
    count = other.count;
    serial = other.serial;
    knownIds.clear(true);
    for (SCList<String>::Node* node = other.knownIds.getHead(); node; node = node->next) {
        String* id = new (std::nothrow) String(*node->element);
        if (id && !knownIds.append(id))
            delete id;
    }
}

// Runs on a copy of the account while the worker is active, so the account's fields need no lock;
// only the connection is shared. A failed poll leaves the known ids alone, so the next good poll
// still compares with the last good listing.
void Account::check(Connection* connection)
{
    Network::POP3Client* client = new (std::nothrow) Network::POP3Client(server, port, userName, password);
    if (!client) {
        count = -1;
        error = L"CouldNotConnect";
        return;
    }
    if (connection) {
        // Covers both orders of events with the destructor: if it has already set stopped, the new
        // client is aborted here; if not, the client is registered and the destructor finds it
        // there to abort.
        std::lock_guard<std::mutex> hold(connection->lock);
        if (connection->stopped)
            client->abort();
        connection->client = client;
    }
    SCList<String> listing;
    // checkMail() is handed a copy of the known ids in the list that is read back as the server's
    // listing, so knownIds itself stays intact for the comparison below.
    for (SCList<String>::Node* node = knownIds.getHead(); node; node = node->next) {
        String* id = new (std::nothrow) String(*node->element);
        if (id && !listing.append(id))
            delete id;
    }
    const int32_t result = client->checkMail(listing);
    if (connection) {
        // The pointer must be withdrawn under the lock before the client is deleted, or the
        // destructor could abort an object that is gone.
        std::lock_guard<std::mutex> hold(connection->lock);
        connection->client = nullptr;
    }
    if (result < 0) {
        count = -1;
        error = client->getErrorKey();
        if (error.isEmpty())
            error = L"CouldNotConnect";
    } else {
        // Must come before knownIds is cleared, since it compares the old ids with the new
        // listing.
        count = Instance::countNew(knownIds, listing);
        error = String();
        knownIds.clear(true);
        // Moves the strings over without copying: unlink() gives up the element, which then
        // belongs to knownIds or, if the append fails, is deleted here.
        while (SCList<String>::Node* node = listing.getHead()) {
            String* id = node->unlink();
            if (id && !knownIds.append(id))
                delete id;
        }
    }
    delete client;
}

String Account::getStatusText() const
{
    String line;
    // The error is stored as a language key and translated only on display, so it follows the
    // current language. A count of -1 comes with an error set and is therefore not shown as a
    // number. Three new messages in "Home" read "3: Home".
    if (!error.isEmpty())
        line.format(L"%s: %s", LanguageManager::getText(error.getText()).getText(), title.getText());
    else
        line.format(L"%i: %s", count, title.getText());
    return line;
}

// ---- The instance.

FuncInstInterface* Instance::make(DecoManager::Functions::Definition& definition, const FunctionManager::MakeArgs& args)
{
    // The cast is unchecked: definition has to be a MailCheck.
    return new (std::nothrow) Instance(static_cast<MailCheckKind&>(definition), args.decoration, args.data);
}

// checkDue starts out true, so the first update() of a placed notifier with no dialog open checks
// at once rather than after a full cycle.
Instance::Instance(MailCheck& owner, Decoration* body, BaseEntityData* data)
    : definition(owner), decoration(body), window(nullptr), checker(this, 0), nextCheck(0), checkDue(true), cycle(1),
      newMail(0), action(actionMailProgram), webAddress(L"http://"), signalled(false), nextSerial(1),
      fillingDialog(false), done(0), stopping(0)
{
    if (!decoration)
        definition.setPreview(this);
    // Without a record the defaults above stay: no accounts, a cycle of one minute, the mail
    // program as action.
    if (!data)
        return;
    loadAccounts(data->text);
    cycle = clampCycle(data->value);
    setAction(data->option);
    if (!data->text2.isEmpty())
        webAddress = data->text2;
    // Old plain passwords go protected into the next save.
    saveAccounts();
}

// The order matters. stopping keeps run() from going on to the next account, stopped and abort()
// end the poll in progress, and only when the thread has been stopped or terminated may work and
// accounts be cleared, because the worker reads work and uses the connection.
Instance::~Instance()
{
    stopping.store(1);
    {
        std::lock_guard<std::mutex> hold(connection.lock);
        connection.stopped = true;
        if (connection.client)
            connection.client->abort();
    }
    if (!checker.stop(true, 5000))
        checker.terminate();
    if (hwnd && IsWindow(hwnd))
        close(0);
    hwnd = nullptr;
    work.clear(true);
    accounts.clear(true);
    // Another instance may have become the preview since, so the entry is cleared only if it is
    // still this one.
    if (definition.getPreview() == this)
        definition.setPreview(nullptr);
}

// Leaves nextCheck as it is: a wait already under way keeps its old end, and the new length counts
// from the next time nextCheck is computed.
void Instance::setCycle(int32_t minutes)
{
    cycle = clampCycle(minutes);
}

// Refused for the preview, while the thread exists, and while a finished check waits to be taken
// over. In the last two cases work is still in use, and clearing it would pull the list from under
// the worker or lose its results.
void Instance::startCheck()
{
    if (!decoration || checker.hasHandle() || done.load())
        return;
    work.clear(true);
    for (SCList<Account>::Node* node = accounts.getHead(); node; node = node->next) {
        Account* copy = new (std::nothrow) Account();
        // An account that cannot be copied just misses this round; the others are still checked.
        if (!copy)
            continue;
        copy->copyFrom(*node->element);
        if (!work.append(copy))
            delete copy;
    }
    checker.start(0);
}

int Instance::run(Thread*, int)
{
    // stopping is looked at between accounts; a poll already in progress is ended through the
    // connection instead.
    for (SCList<Account>::Node* node = work.getHead(); node && !stopping.load(); node = node->next)
        node->element->check(&connection);
    // Has to be the last write: once the main thread sees done it reads work, and the atomic store
    // makes the worker's earlier changes visible to it.
    done.store(1);
    return 0;
}

// Called after the worker has been joined. Each result is matched to its account by serial, not by
// position, since accounts may have been added or removed during the check; the result of a
// removed account finds no match and goes with work.
void Instance::takeOverResults()
{
    int32_t sum = 0;
    for (SCList<Account>::Node* node = work.getHead(); node; node = node->next) {
        Account& result = *node->element;
        // Failed accounts hold -1 and must not lower the sum: counts of 2, -1 and 3 give 5.
        if (result.count > 0)
            sum += result.count;
        for (SCList<Account>::Node* own = accounts.getHead(); own; own = own->next) {
            Account& account = *own->element;
            if (account.serial != result.serial)
                continue;
            // Settings changed meanwhile: the result belongs to another mailbox.
            if (stringsEqual(account.server, result.server) && stringsEqual(account.userName, result.userName) &&
                account.port == result.port) {
                account.count = result.count;
                account.error = result.error;
                account.knownIds.clear(true);
                while (SCList<String>::Node* id = result.knownIds.getHead()) {
                    String* moved = id->unlink();
                    if (moved && !account.knownIds.append(moved))
                        delete moved;
                }
            }
            break;
        }
    }
    work.clear(true);
    // Mail the user has not reacted to stays counted although its ids are known by now: with 4
    // pending, a check that finds 1 or 0 leaves newMail at 4. runAction() sets it back to 0.
    if (sum > newMail)
        newMail = sum;
}

void Instance::setGlow(bool on)
{
    // Set before keepGlowing(), which does nothing unless the mail is signalled, and kept even if
    // the glow cannot start yet, so that a later update() can try again.
    signalled = on;
    if (!decoration)
        return;
    if (on)
        keepGlowing();
    else
        decoration->getGlow().stop();
    wakeWindow();
}

void Instance::keepGlowing()
{
    // The glow cannot start before the decoration is in a window, and a rebuild of the
    // decoration takes it down: it is started again while the mail stays signalled.
    if (signalled && decoration && !decoration->getGlow().isActive() &&
        decoration->getGlow().start(decoration, nullptr, 0))
        wakeWindow();
}

// Does nothing while the decoration is in no room or its room has no window.
void Instance::wakeWindow()
{
    Room* room = decoration ? decoration->getRoom() : nullptr;
    Window* shown = room ? room->getWindow() : nullptr;
    if (shown && FunctionHost::instance)
        FunctionHost::instance->wake(shown);
}

// Takes over a finished check first, then decides whether to start another. done is cleared at the
// very end of the take-over, so startCheck() stays blocked until work is free again.
void Instance::update()
{
    if (done.load()) {
        checker.stop(true, 5000);
        takeOverResults();
        if (decoration) {
            // newMail outlives a single check, so the signal persists until the user acts. The
            // sound goes with the change to signalled and is not repeated by later checks that
            // find more mail.
            if (newMail < 1) {
                if (signalled)
                    setGlow(false);
            } else {
                saveAccounts();
                if (!signalled) {
                    setGlow(true);
                    WinShell::playEventSound(L"FaxBeep");
                }
            }
        }
        // The cycle counts from the take-over of the results, not from the start of the check, so
        // slow servers do not make checks follow each other without a pause.
        nextCheck = clock() + uint32_t(cycle) * minuteMs;
        checkDue = false;
        done.store(0);
    }
    keepGlowing();
    // No scheduled check starts while the settings dialog is open; a check that was already
    // running has still been taken over above.
    if (hwnd || !decoration)
        return;
    // The signed difference survives the wrap of the 32-bit clock after about 49.7 days: with
    // nextCheck at 0x10 and the clock at 0xFFFFFFF0 the difference is -32, so the check is not due
    // yet.
    if (checkDue || int32_t(clock() - nextCheck) >= 0) {
        checkDue = false;
        startCheck();
    }
}

// Example: with c and d known, the listing a, b, c, d, e gives 1. a and b come before the first
// known id and are taken as old ones dropped from the saved text; only e is new. With no known ids
// at all, as on an account's first check, every listed message counts.
int32_t Instance::countNew(SCList<String>& known, SCList<String>& listing)
{
    std::set<std::wstring> seen;
    for (SCList<String>::Node* node = known.getHead(); node; node = node->next)
        seen.insert(wide(*node->element));
    int32_t fresh = 0;
    bool reachedKnown = seen.empty();
    int32_t beforeKnown = 0;
    for (SCList<String>::Node* node = listing.getHead(); node; node = node->next) {
        const bool isKnown = seen.count(wide(*node->element)) != 0;
        if (!reachedKnown && !isKnown) {
            // Held back rather than discarded: if no known id turns up by the end, these messages
            // are the result.
            ++beforeKnown;
            continue;
        }
        reachedKnown = true;
        if (!isKnown)
            ++fresh;
    }
    // No known id listed any more: every message is new.
    return reachedKnown ? fresh : beforeKnown;
}

// ---- Menu, click, record and tooltip.

void Instance::addMenuItems(EntityManager::SubEntity*, Window*, DialogMenu& menu)
{
    menu.addItem(LanguageManager::getText(L"Check"), commandCheck, MF_ENABLED);
    menu.addSeparator();
    menu.addItem(LanguageManager::getText(L"Settings"), commandSettings, MF_ENABLED);
}

void Instance::onCommand(int command, Window* shown)
{
    // A foreign command returns before the menu context is touched.
    if (command == commandCheck)
        startCheck();
    else if (command == commandSettings)
        openSettings(shown);
    else
        return;
    if (shown && FunctionHost::instance) {
        FunctionHost::instance->clearMenuContext(shown);
        FunctionHost::instance->wake(shown);
    }
}

bool Instance::onClick(EntityManager::SubEntity*, Window*)
{
    runAction();
    return true;
}

// Example: "C:\M\m.exe" /x with its quotes gives the program C:\M\m.exe and the parameters " /x",
// leading space included. Both outputs are emptied first, so after an unpaired quote neither holds
// an old value.
bool Instance::splitCommandLine(const String& line, String& program, String& parameters)
{
    const std::wstring text = wide(line);
    program = String();
    parameters = String();
    const size_t first = text.find(L'"');
    if (first == std::wstring::npos) {
        program = line;
        return !text.empty();
    }
    const size_t second = text.find(L'"', first + 1);
    if (second == std::wstring::npos)
        return false;
    program = String(text.substr(first + 1, second - first - 1).c_str());
    parameters = String(text.substr(second + 1).c_str());
    return !program.isEmpty();
}

void Instance::runAction()
{
    if (action == actionWebAddress) {
        WinShell::openWebAddress(webAddress.getText());
    } else {
        // Looked up in two steps: the user's key names the mail client, and that client's
        // machine-wide key holds the command. The sizes passed leave out one character of the
        // zeroed buffers, so a value that fills the 512 others still ends in a null.
        wchar_t name[513] = {};
        WinShell::readRegistryValue(HKEY_CURRENT_USER, L"Software\\Clients\\Mail", nullptr, name,
                                    DWORD(sizeof(name) - sizeof(wchar_t)));
        wchar_t command[513] = {};
        if (name[0]) {
            String key;
            key.format(L"Software\\Clients\\Mail\\%s\\shell\\open\\command", name);
            WinShell::readRegistryValue(HKEY_LOCAL_MACHINE, key.getText(), nullptr, command,
                                        DWORD(sizeof(command) - sizeof(wchar_t)));
        }
        String program, parameters;
        if (splitCommandLine(String(command), program, parameters))
            startProgram(program.getText(), parameters.getText());
        else
            DebugLog::write(L"MailCheck: no default e-mail program\r\n");
    }
    // The user has reacted, so the count restarts and the next scheduled check waits a whole
    // cycle. This happens even if no program could be started.
    newMail = 0;
    nextCheck = clock() + uint32_t(cycle) * minuteMs;
    checkDue = false;
    if (signalled || (decoration && decoration->getGlow().isActive()))
        setGlow(false);
}

void Instance::writeData(BaseEntityData& record)
{
    // The text as saveAccounts() last built it; changes made to the accounts since then are not in
    // it.
    record.text = savedAccounts;
    record.value = cycle;
    record.option = uint8_t(action);
    record.text2 = webAddress;
}

void Instance::appendTooltip(String& text)
{
    if (!accounts.getHead())
        return;
    String lines;
    for (SCList<Account>::Node* node = accounts.getHead(); node; node = node->next)
        lines.append(node->element->getStatusText()).addText(L"\r\n");
    // Replaces what text held rather than adding to it.
    text = lines;
}

// ---- The saved accounts text.

String Instance::decodeSaved(const String& saved)
{
    DynArray<char> bytes(1024);
    int32_t count = 0;
    if (saved.getLength() == 0 || !base64Decode(count, bytes, saved, true) || count <= 0)
        return String();
    const char* data = bytes.getData();
    std::wstring text;
    // MB_ERR_INVALID_CHARS makes the call return 0 for bytes that are not UTF-8, and that selects
    // the fall-back: a lone byte E9 before an ASCII letter is invalid and is read as U+00E9
    // instead.
    const int units = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, data, count, nullptr, 0);
    if (units > 0) {
        text.resize(size_t(units));
        MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, data, count, &text[0], units);
    } else {
        // Texts of before: one character a byte.
        for (int32_t i = 0; i < count; ++i)
            text += wchar_t(uint8_t(data[i]));
    }
    return String(text.c_str());
}

// One account reads |$T:title|$S:server|$P:port|$U:user|$P:password|$I:ids, and |$E: closes the
// whole text. "|$P:" occurs twice, so each tag is searched for behind the previous one and the
// order is part of the format. A "|" inside a field is escaped and cannot pass for a tag.
void Instance::loadAccounts(const String& saved)
{
    accounts.clear(true);
    const std::wstring all = wide(decodeSaved(saved));
    size_t at = 0;
    for (;;) {
        const size_t start = all.find(L"|$T:", at);
        if (start == std::wstring::npos)
            break;
        const std::wstring rest = all.substr(start + 4);
        // Moved on before the fields are examined, so an incomplete account is skipped and the
        // search resumes behind its title tag instead of finding it again.
        at = start + 4;
        const size_t npos = std::wstring::npos;
        const size_t s = rest.find(L"|$S:");
        const size_t p = s == npos ? npos : rest.find(L"|$P:", s + 4);
        const size_t u = p == npos ? npos : rest.find(L"|$U:", p + 4);
        const size_t w = u == npos ? npos : rest.find(L"|$P:", u + 4);
        const size_t i = w == npos ? npos : rest.find(L"|$I:", w + 4);
        // The tag that ends this account: the next account's title or the closing "|$E:". Without
        // it the text is cut off and the account is not taken.
        const size_t e = w == npos ? npos : rest.find(L"|$", i != npos ? i + 4 : w + 4);
        if (s == npos || p == npos || u == npos || w == npos || e == npos)
            continue;
        Account* account = new (std::nothrow) Account();
        if (!account)
            break;
        account->title = unescape(rest.substr(0, s));
        account->server = unescape(rest.substr(s + 4, p - s - 4));
        const int port = _wtoi(rest.substr(p + 4, u - p - 4).c_str());
        account->port = uint16_t(port);
        account->userName = unescape(rest.substr(u + 4, w - u - 4));
        const size_t passwordEnd = i != npos ? i : e;
        const std::wstring password = rest.substr(w + 4, passwordEnd - w - 4);
        const size_t markerLength = wcslen(protectedMarker);
        // A protected password is Base64, which contains none of the escaped characters, so it is
        // passed on without unescape(). One without the marker is plain text; the constructor
        // saves again right after loading to protect it.
        if (password.compare(0, markerLength, protectedMarker) == 0)
            account->password = DataProtection::unprotect(String(password.substr(markerLength).c_str()));
        else
            account->password = unescape(password);
        if (i != npos) {
            const std::wstring ids = rest.substr(i + 4, e - i - 4);
            size_t from = 0;
            // Each id ends with its own ";", so text after the last one is not taken as an id.
            for (size_t end = ids.find(L';'); end != npos; from = end + 1, end = ids.find(L';', from)) {
                String* id = new (std::nothrow) String(unescape(ids.substr(from, end - from)));
                if (id && !account->knownIds.append(id))
                    delete id;
            }
        }
        // Serials are handed out anew on each load and not saved; they only need to be unique
        // within this instance.
        account->serial = nextSerial++;
        if (!accounts.append(account)) {
            delete account;
            break;
        }
    }
}

// Builds each account's text in parts first, so it can be shortened by whole ids or whole accounts
// and never in the middle of a field. Shortening affects the saved text alone; the accounts in
// memory keep everything.
void Instance::saveAccounts()
{
    std::vector<SavedAccount> parts;
    for (SCList<Account>::Node* node = accounts.getHead(); node; node = node->next) {
        const Account& account = *node->element;
        SavedAccount part;
        String protectedPassword;
        if (!account.password.isEmpty()) {
            protectedPassword = DataProtection::protect(account.password);
            // Never kept in the clear: without protection the password is not saved.
            if (protectedPassword.isEmpty())
                DebugLog::write(L"MailCheck: a password could not be protected and is not saved\r\n");
            else
                protectedPassword = String(protectedMarker).concatString(protectedPassword);
        }
        wchar_t port[16];
        swprintf(port, 16, L"%i", int(account.port));
        part.head = L"|$T:" + escape(account.title) + L"|$S:" + escape(account.server) + L"|$P:" + port + L"|$U:" +
                    escape(account.userName) + L"|$P:" + wide(protectedPassword) + L"|$I:";
        for (SCList<String>::Node* id = account.knownIds.getHead(); id; id = id->next)
            part.ids.push_back(escape(*id->element) + L";");
        parts.push_back(part);
    }
    // The Base64 of at most 3/4 of the limit in bytes stays within the limit. Over it, the
    // account with the most ids loses its oldest one (the check counts the messages listed
    // before the first kept id as known); then, if need be, the last accounts go.
    const size_t byteLimit = size_t(savedTextLimit) / 4 * 3;
    std::vector<size_t> idBytes(parts.size(), 0);
    // The 4 bytes of the closing "|$E:".
    size_t total = 4;
    for (size_t k = 0; k < parts.size(); ++k) {
        total += utf8Size(parts[k].head);
        for (const std::wstring& id : parts[k].ids)
            idBytes[k] += utf8Size(id);
        total += idBytes[k];
    }
    // Takes one id per round from the account that has the most left, so long lists are evened out
    // first: with 5 and 3 ids, the first two dropped both come from the longer list. On a tie the
    // earlier account gives way. The loop ends when the text fits or no id is left.
    while (total > byteLimit) {
        size_t most = parts.size();
        for (size_t k = 0; k < parts.size(); ++k)
            if (parts[k].firstKept < parts[k].ids.size() &&
                (most == parts.size() ||
                 parts[k].ids.size() - parts[k].firstKept > parts[most].ids.size() - parts[most].firstKept))
                most = k;
        if (most == parts.size())
            break;
        const size_t dropped = utf8Size(parts[most].ids[parts[most].firstKept++]);
        idBytes[most] -= dropped;
        total -= dropped;
    }
    // Reached with work to do only when every id is gone and the heads alone are too long.
    while (total > byteLimit && !parts.empty()) {
        total -= utf8Size(parts.back().head) + idBytes[parts.size() - 1];
        parts.pop_back();
    }
    std::wstring text;
    for (const SavedAccount& part : parts) {
        text += part.head;
        for (size_t k = part.firstKept; k < part.ids.size(); ++k)
            text += part.ids[k];
    }
    text += L"|$E:";
    const std::string bytes = utf8(text);
    savedAccounts = String();
    base64EncodeString(savedAccounts, reinterpret_cast<const unsigned char*>(bytes.data()), int(bytes.size()), true,
                       false);
}

// The new account has the default port 110 and no server or password yet. Its fresh serial keeps
// the results of a check already running from being assigned to it. The saved text is not rebuilt
// here.
bool Instance::addAccount(const String& address)
{
    Account* account = new (std::nothrow) Account();
    if (!account)
        return false;
    account->title = address;
    account->userName = address;
    account->serial = nextSerial++;
    if (!accounts.append(account)) {
        delete account;
        return false;
    }
    return true;
}
