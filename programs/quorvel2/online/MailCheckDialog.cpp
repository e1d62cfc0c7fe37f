// The e-mail notifier's settings dialog (accounts, cycle, double-click action) and the
// address dialog that names a new account.
#include "online/MailCheckInstance.h"

#include "base/LanguageManager.h"
#include "base/Modal.h"
#include "decorations/Decoration.h"
#include "functions/FunctionHost.h"
#include "resources/MailCheckResources.h"

#include <windows.h>

// Runs the mail check's settings dialog and the small box that asks for a new account's address.
// Edits go into the accounts, cycle, action and webAddress as their notifications reach
// dialogProc, so OK and Cancel both merely close. A change in the account list passes through
// showAccount, which fills the fields, and enableControls, which sets what can be used. While
// fillingDialog is set, the program's own writes to the fields are not taken for typing.
// Destroying the dialog saves the accounts and restarts the check cycle.
typedef DecoManager::Functions::MailCheck::Instance Instance;
typedef DecoManager::Functions::MailCheck::Account Account;

namespace {

// On this message dialogProc reloads the labels and leaves the fields and the selection alone.
const UINT languageChanged = WM_USER + 20;

String fieldText(HWND dialog, int id)
{
    // One place more than fieldLimit for the closing zero, matching the EM_LIMITTEXT set on the
    // text fields. Zeroed first, so a failed read gives an empty text.
    wchar_t text[Instance::fieldLimit + 1] = {};
    GetDlgItemTextW(dialog, id, text, Instance::fieldLimit + 1);
    return String(text);
}

String labelText(const wchar_t* key, bool colon)
{
    String text = LanguageManager::getText(key);
    if (colon)
        text.addText(L":");
    return text;
}

} // namespace

void Instance::openSettings(Window* shown)
{
    // One dialog at a time: a second call brings the open one to the front and ignores shown.
    if (hwnd && IsWindow(hwnd)) {
        SetForegroundWindow(hwnd);
        return;
    }
    window = shown;
    HWND parent = shown && FunctionHost::instance ? FunctionHost::instance->getHandle(shown) : nullptr;
    open(IDD_MAILCHECK_SETTINGS, parent, true);
    // dialogProc sets hwnd in WM_INITDIALOG and clears it in WM_NCDESTROY, so null here means
    // there is no dialog to place.
    if (hwnd && shown && decoration && FunctionHost::instance)
        FunctionHost::instance->placeDialogNear(shown, hwnd, decoration->worldBox);
}

void Instance::setTexts()
{
    // Holds keys and not texts, so each call looks them up again and a language change takes
    // effect in the open dialog.
    static const struct {
        int id;
        const wchar_t* key;
        bool colon;
    } labels[] = {
        {IDC_MAIL_ACCOUNTS_LABEL, L"MailAccounts", false},
        {IDC_MAIL_NEW, L"New", false},
        {IDC_MAIL_DELETE, L"DelFromList", false},
        {IDC_MAIL_SERVER_LABEL, L"Server", true},
        {IDC_MAIL_PORT_LABEL, L"Port", true},
        {IDC_MAIL_AUTHENTICATION_GROUP, L"Authentication", false},
        {IDC_MAIL_USER_LABEL, L"Username", true},
        {IDC_MAIL_PASSWORD_LABEL, L"Password", true},
        {IDC_MAIL_CYCLE_LABEL, L"CheckCycle", false},
        {IDC_MAIL_MINUTES_LABEL, L"Minutes", false},
        {IDC_MAIL_ACTION_GROUP, L"ExecuteOnDoubleclick", false},
        {IDC_MAIL_ACTION_CLIENT, L"DefEMailClient", false},
        {IDC_MAIL_ACTION_URL, L"OpenURL", false},
        {IDC_MAIL_URL_EXAMPLE, L"URLExample", false},
    };
    String caption;
    caption.format(L"%s - %s", LanguageManager::getText(L"MailCheck").getText(),
                   LanguageManager::getText(L"Settings").getText());
    SetWindowTextW(hwnd, caption.getText());
    for (const auto& label : labels)
        SetDlgItemTextW(hwnd, label.id, labelText(label.key, label.colon).getText());
    SetDlgItemTextW(hwnd, IDC_MAIL_POP3_GROUP, L"POP3");
}

Account* Instance::selectedAccount()
{
    if (!hwnd)
        return nullptr;
    // Gives -1 when no row is selected.
    const LRESULT index = SendDlgItemMessageW(hwnd, IDC_MAIL_ACCOUNTS, LB_GETCURSEL, 0, 0);
    if (index < 0)
        return nullptr;
    LRESULT k = 0;
    // Row and account are matched by position alone, so the list box must keep the order in which
    // fillAccountList added the rows; sorting it would pair rows with the wrong accounts.
    for (SCList<Account>::Node* node = accounts.getHead(); node; node = node->next, ++k)
        if (k == index)
            return node->element;
    return nullptr;
}

void Instance::fillAccountList(int select)
{
    HWND list = GetDlgItem(hwnd, IDC_MAIL_ACCOUNTS);
    SendMessageW(list, LB_RESETCONTENT, 0, 0);
    int count = 0;
    for (SCList<Account>::Node* node = accounts.getHead(); node; node = node->next, ++count)
        SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(node->element->title.getText()));
    // Clamps the wish to the rows there are: with 3 rows, 3 selects row 2, which is what happens
    // after the last row was deleted, and -1 selects row 0.
    if (count > 0)
        SendMessageW(list, LB_SETCURSEL, WPARAM(select < 0 ? 0 : select >= count ? count - 1 : select), 0);
    // LB_SETCURSEL sends no LBN_SELCHANGE, so the fields have to be refreshed by hand. With no
    // accounts left this empties and disables them.
    showAccount();
}

void Instance::showAccount()
{
    const Account* account = selectedAccount();
    // SetDlgItemTextW raises EN_CHANGE before it returns. Without the flag dialogProc would store
    // each of these texts back into the account as if it had been typed.
    fillingDialog = true;
    wchar_t port[16] = L"";
    if (account)
        swprintf(port, 16, L"%i", int(account->port));
    SetDlgItemTextW(hwnd, IDC_MAIL_SERVER, account ? account->server.getText() : L"");
    SetDlgItemTextW(hwnd, IDC_MAIL_PORT, port);
    SetDlgItemTextW(hwnd, IDC_MAIL_USER, account ? account->userName.getText() : L"");
    SetDlgItemTextW(hwnd, IDC_MAIL_PASSWORD, account ? account->password.getText() : L"");
    fillingDialog = false;
    enableControls();
}

void Instance::enableControls()
{
    const bool selected = selectedAccount() != nullptr;
    const int accountControls[] = {IDC_MAIL_SERVER,      IDC_MAIL_SERVER_LABEL, IDC_MAIL_PORT,
                                   IDC_MAIL_PORT_LABEL,  IDC_MAIL_USER,         IDC_MAIL_USER_LABEL,
                                   IDC_MAIL_PASSWORD,    IDC_MAIL_PASSWORD_LABEL, IDC_MAIL_DELETE};
    for (int id : accountControls)
        EnableWindow(GetDlgItem(hwnd, id), selected);
    // Depends on the chosen action only, so the address can be edited without any account.
    EnableWindow(GetDlgItem(hwnd, IDC_MAIL_URL), action == actionWebAddress);
    CheckDlgButton(hwnd, IDC_MAIL_ACTION_CLIENT, action == actionMailProgram ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(hwnd, IDC_MAIL_ACTION_URL, action == actionWebAddress ? BST_CHECKED : BST_UNCHECKED);
}

void Instance::onDialogClosed()
{
    saveAccounts();
    // Minutes to milliseconds, counted from the closing, so a changed cycle applies at once. The
    // dialog's upper bound of 999 gives 59940000, well within 32 bits.
    nextCheck = clock() + uint32_t(cycle) * 60000u;
    // Drops a check that was already pending; the next one waits for the full cycle.
    checkDue = false;
}

INT_PTR CALLBACK Instance::addressProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG:
        // lParam carries the caller's String only in this message, so the pointer is kept with the
        // window for IDOK.
        SetWindowLongPtrW(dialog, GWLP_USERDATA, lParam);
        SetWindowTextW(dialog, LanguageManager::getText(L"YourEMail").getText());
        SetDlgItemTextW(dialog, IDC_MAIL_ADDRESS_LABEL, labelText(L"EMail", true).getText());
        SendDlgItemMessageW(dialog, IDC_MAIL_ADDRESS, EM_LIMITTEXT, fieldLimit, 0);
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK) {
            if (String* out = reinterpret_cast<String*>(GetWindowLongPtrW(dialog, GWLP_USERDATA)))
                *out = fieldText(dialog, IDC_MAIL_ADDRESS);
            // The caller goes on only with 1, so cancelling with 2, or a box that could not be
            // opened, adds no account.
            EndDialog(dialog, 1);
            return TRUE;
        }
        if (LOWORD(wParam) == IDCANCEL) {
            EndDialog(dialog, 2);
            return TRUE;
        }
        return FALSE;
    default: return FALSE;
    }
}

INT_PTR Instance::dialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG: {
        // Must come first, because setTexts, fillAccountList and the methods they call work on
        // hwnd and not on the parameter.
        hwnd = dialog;
        setTexts();
        const int fields[] = {IDC_MAIL_SERVER, IDC_MAIL_USER, IDC_MAIL_PASSWORD, IDC_MAIL_URL};
        for (int id : fields)
            SendDlgItemMessageW(dialog, id, EM_LIMITTEXT, fieldLimit, 0);
        // Setting up the cycle and the address raises EN_CHANGE, which would otherwise write
        // unfinished field contents back into the settings.
        fillingDialog = true;
        initScrollEdit(dialog, IDC_MAIL_CYCLE, IDC_MAIL_CYCLE_SPIN, 1, 999, cycle);
        SetDlgItemTextW(dialog, IDC_MAIL_URL, webAddress.getText());
        fillingDialog = false;
        // Runs after the flag is cleared, because showAccount sets and clears it itself and would
        // end an outer guard early.
        fillAccountList(0);
        return TRUE;
    }
    case languageChanged: setTexts(); return TRUE;
    case WM_VSCROLL:
        if (reinterpret_cast<HWND>(lParam) == GetDlgItem(dialog, IDC_MAIL_CYCLE_SPIN)) {
            stepScrollEdit(reinterpret_cast<HWND>(lParam), dialog, LOWORD(wParam), IDC_MAIL_CYCLE, 1);
            // Starts from the current cycle, so that value is passed on if getItemInt stores
            // nothing.
            int minutes = cycle;
            getItemInt(IDC_MAIL_CYCLE, minutes, dialog);
            setCycle(minutes);
            return TRUE;
        }
        return 0;
    case WM_COMMAND: {
        const int id = LOWORD(wParam);
        const int code = HIWORD(wParam);
        // Null when no row is selected; the account fields below then ignore their changes.
        Account* account = selectedAccount();
        switch (id) {
        case IDC_MAIL_ACCOUNTS:
            if (code == LBN_SELCHANGE)
                showAccount();
            return TRUE;
        case IDC_MAIL_SERVER:
        case IDC_MAIL_USER:
        case IDC_MAIL_PASSWORD:
            // EN_CHANGE comes with each edit, so the account is up to date at any moment and needs
            // no collecting on closing.
            if (code == EN_CHANGE && account && !fillingDialog) {
                String& field = id == IDC_MAIL_SERVER ? account->server
                                : id == IDC_MAIL_USER ? account->userName
                                                      : account->password;
                field = fieldText(dialog, id);
            }
            return TRUE;
        case IDC_MAIL_PORT:
            if (code == EN_CHANGE && account && !fillingDialog) {
                const int port = _wtoi(fieldText(dialog, id).getText());
                // Clamped before narrowing: 70000 becomes 65535, where a bare cast would give
                // 4464. An empty field reads as 0.
                account->port = uint16_t(port < 0 ? 0 : port > 65535 ? 65535 : port);
            }
            return TRUE;
        case IDC_MAIL_CYCLE:
            if (code == EN_CHANGE && !fillingDialog) {
                int minutes = cycle;
                getItemInt(IDC_MAIL_CYCLE, minutes, dialog);
                setCycle(minutes);
            }
            return TRUE;
        case IDC_MAIL_URL:
            if (code == EN_CHANGE && !fillingDialog)
                webAddress = fieldText(dialog, id);
            return TRUE;
        case IDC_MAIL_NEW: {
            String address;
            if (Modal::dialogBox(IDD_MAILCHECK_ADDRESS, dialog, addressProc, reinterpret_cast<LPARAM>(&address)) == 1 &&
                addAccount(address)) {
                // Starting at -1 makes last the index of the final node: three accounts give 2.
                int last = -1;
                for (SCList<Account>::Node* node = accounts.getHead(); node; node = node->next)
                    ++last;
                fillAccountList(last);
            }
            return TRUE;
        }
        case IDC_MAIL_DELETE: {
            // Read before the removal, because fillAccountList empties the box and the selection
            // with it.
            const LRESULT index = SendDlgItemMessageW(dialog, IDC_MAIL_ACCOUNTS, LB_GETCURSEL, 0, 0);
            for (SCList<Account>::Node* node = accounts.getHead(); node && account; node = node->next)
                if (node->element == account) {
                    // The loop must leave right after this, since its step would read next from a
                    // node that is no longer in the list.
                    node->remove(true);
                    break;
                }
            // The same row number now selects the account that followed the deleted one, or the
            // new last row if there was none.
            fillAccountList(int(index));
            return TRUE;
        }
        case IDC_MAIL_ACTION_CLIENT:
        case IDC_MAIL_ACTION_URL:
            if (code == BN_CLICKED) {
                setAction(id == IDC_MAIL_ACTION_URL ? actionWebAddress : actionMailProgram);
                // Moves the marks and enables or disables the address field. CheckDlgButton sends
                // no BN_CLICKED, so this does not lead back here.
                enableControls();
            }
            return TRUE;
        case IDOK:
        case IDCANCEL: close(0); return TRUE;
        default: return 0;
        }
    }
    // Saving hangs on the destruction and not on the buttons, so it also happens when the dialog
    // goes away with its parent.
    case WM_DESTROY:
        if (hwnd == dialog)
            onDialogClosed();
        return 0;
    // The last message a window gets. Clearing hwnd here and not earlier keeps it valid for
    // onDialogClosed, and lets openSettings create a new dialog afterwards.
    case WM_NCDESTROY:
        if (hwnd == dialog)
            hwnd = nullptr;
        return 0;
    default: return 0;
    }
}
