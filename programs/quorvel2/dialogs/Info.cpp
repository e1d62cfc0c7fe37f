// The information dialog: labels from the language packs, the program's version and date from
// the program, and the web link whose address is fixed when the dialog opens.
#include "dialogs/Info.h"

#include "base/LanguageManager.h"
#include "dialogs/DialogHost.h"

#include "resources/SmallDialogResources.h"

#include "core/CrashTrace.h"
#include "platform/WebAddress.h"

// Shows one information window and brings it to the front when it is asked for again.
// Dialog::openInfo gets the object from the registry and calls open, which leads to WM_INITDIALOG,
// where link, texts and position are set. The owner must be stored before the window is created,
// because placing reads it. A language change repeats the texts alone, and closing takes the
// window down before the registry is asked to delete the object.
TRACE_FILE(L"dialogs/Info.cpp");

namespace {

const int languageChanged = WM_USER + 20;

// Labels: the key's text followed by ":" (colon) or alone.
struct Label
{
    int id;
    const wchar_t* key;
    // Set for captions that stand before a value; group titles and the developer text go without.
    bool colon;
};

const Label labels[] = {
    {IDC_INFO_VERSION_GROUP, L"VersionInfo", false}, {IDC_INFO_NAME_LABEL, L"Name", true},
    {IDC_INFO_VERSION_LABEL, L"Version", true},      {IDC_INFO_DATE_LABEL, L"Date", true},
    {IDC_INFO_PRODUCT_GROUP, L"ProductInformation", false}, {IDC_INFO_DEVELOPER_LABEL, L"Developer", true},
    {IDC_INFO_DEVELOPER, L"DeveloperCt", false},     {IDC_INFO_INTERNET_LABEL, L"Internet", true},
};

} // namespace

Dialog::Info* Dialog::createInfo()
{
    TRACE_HERE();
    return obtain<Info>(infoKind, &placeOver<Info>);
}

void Dialog::openInfo(Window* window)
{
    if (Info* info = createInfo())
        info->open(window);
}

BOOL Dialog::Info::WebLink::openLink()
{
    // The && keeps a null url from reaching openWebAddress; the result is then FALSE.
    return url && WinShell::openWebAddress(url) ? TRUE : FALSE;
}

Dialog::Info::~Info()
{
    if (HWND window = hwnd) {
        // Cleared first, because DestroyWindow sends messages before it returns and code run by
        // them should find no window here.
        hwnd = nullptr;
        DestroyWindow(window);
    }
}

void Dialog::Info::open(Window* ownerWindow)
{
    // A handle can outlive its window, hence IsWindow. An open dialog keeps its earlier owner, as
    // the return comes before the assignment.
    if (hwnd && IsWindow(hwnd)) {
        SetForegroundWindow(hwnd);
        return;
    }
    owner = ownerWindow;
    Template::open(IDD_INFO, owner ? DialogHost::instance->getHandle(owner) : nullptr, true);
}

void Dialog::Info::close(INT_PTR result)
{
    Template::close(result);
    if (dialog)
        dialog->requestDestroy(infoBit);
}

void Dialog::Info::placeOverOwner()
{
    if (owner && hwnd)
        DialogTools::centreOver(DialogHost::instance->getHandle(owner), hwnd);
}

void Dialog::Info::setTexts()
{
    SetWindowTextW(hwnd, LanguageManager::getText(L"Info").getText());
    for (const Label& label : labels) {
        String text = LanguageManager::getText(label.key);
        // A text "Name" is shown as "Name:".
        if (label.colon)
            text.addText(L":");
        SetDlgItemTextW(hwnd, label.id, text.getText());
    }
    SetDlgItemTextW(hwnd, IDC_INFO_VERSION, DialogHost::instance->getVersion().getText());
    SetDlgItemTextW(hwnd, IDC_INFO_DATE, DialogHost::instance->getDateText().getText());
}

INT_PTR Dialog::Info::dialogProc(HWND, UINT message, WPARAM wParam, LPARAM)
{
    switch (message) {
    case WM_INITDIALOG: {
        // The address comes from a language pack, which can be downloaded: only a web address
        // becomes a link.
        const String address = LanguageManager::getText(L"InternetCt");
        if (WinShell::canOpenWebAddress(address.getText()))
            HyperLink::attachItem(IDC_INFO_LINK, hwnd, link, address.getText());
        setTexts();
        placeOverOwner();
        return 1;
    }
    case languageChanged:
        setTexts();
        return 1;
    case WM_COMMAND:
        // Esc arrives as IDCANCEL too; other commands stay unhandled.
        if (LOWORD(wParam) == IDCANCEL) {
            close(IDCANCEL);
            return 1;
        }
        return 0;
    default:
        return 0;
    }
}
