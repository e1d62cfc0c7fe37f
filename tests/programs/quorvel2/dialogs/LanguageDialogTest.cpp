// The language dialog run modally as the language manager runs it: its list, the relabel
// when another language is picked, OK and Cancel, and its help link.
#include "DialogsFixture.h"
#include "DialogTestTools.h"

#include "dialogs/Dialog.h"
#include "base/LanguageManager.h"
#include "platform/DialogHyperLink.h"
#include "platform/Modal.h"

#include "resources/ShellResources.h"

#include "core/Language.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Finds the dialog by a control in it, because the modal call doesn't return while the dialog is
// open and so can't hand out the handle. Null until it appears and after it closes.
HWND languageDialog()
{
    return findDialogWithControl(IDC_LANGUAGE_LIST);
}

int indexOf(const wchar_t* name)
{
    return Language::instance()->findByName(name);
}

// Picks the entry as a user does: the selection, then the list's notification.
void pick(HWND window, const wchar_t* text)
{
    HWND combo = GetDlgItem(window, IDC_LANGUAGE_LIST);
    // The -1 searches the list from its beginning. CB_SELECTSTRING changes the selection without
    // notifying the parent, so the dialog would not relabel without the WM_COMMAND sent next.
    SendMessageW(combo, CB_SELECTSTRING, WPARAM(-1), reinterpret_cast<LPARAM>(text));
    SendMessageW(window, WM_COMMAND, MAKEWPARAM(IDC_LANGUAGE_LIST, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo));
}

std::wstring item(HWND window, int id)
{
    return windowText(GetDlgItem(window, id));
}

class LanguageDialog : public ::testing::Test
{
protected:
    void SetUp() override { Language::instance()->select(indexOf(L"English")); }
    // A pick changes the global language and Cancel doesn't undo it, so English has to be restored
    // here.
    void TearDown() override { Language::instance()->select(indexOf(L"English")); }

    // Blocks until the dialog ends and returns its result. What a test does with the dialog must
    // therefore be handed to runWhenReady beforehand.
    static INT_PTR run() { return Modal::dialogBox(IDD_LANGUAGE, nullptr, Dialog::languageDialogProc, 0); }
};

TEST_F(LanguageDialog, ListsEveryPackSortedAndRelabelsAtOnceWhenAnotherIsPicked)
{
    // Filled inside the dialog's message loop and checked after run returns, when the window no
    // longer exists to be asked.
    std::wstring before, after, selected, label, help, url;
    int count = 0;
    bool sorted = true;
    // Takes a condition, the steps to run once it holds, and the steps for when it doesn't come
    // true in time.
    runWhenReady([] { return languageDialog() != nullptr; },
                 [&] {
                     HWND window = languageDialog();
                     HWND combo = GetDlgItem(window, IDC_LANGUAGE_LIST);
                     count = int(SendMessageW(combo, CB_GETCOUNT, 0, 0));
                     std::wstring previous;
                     for (int i = 0; i < count; ++i) {
                         wchar_t text[128] = {};
                         SendMessageW(combo, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text));
                         // previous starts empty, so the first entry passes. Case is ignored and
                         // equal neighbours are allowed; one wrong pair makes sorted false for
                         // good.
                         sorted = sorted && _wcsicmp(previous.c_str(), text) <= 0;
                         previous = text;
                     }
                     selected = item(window, IDC_LANGUAGE_LIST);
                     before = windowText(window);
                     pick(window, L"German (Deutsch)");
                     after = windowText(window);
                     label = item(window, IDC_LANGUAGE_TEXT);
                     help = item(window, IDC_LANGUAGE_HELP);
                     DialogTools::HyperLink* link =
                         DialogTools::HyperLink::fromControl(GetDlgItem(window, IDC_LANGUAGE_HELP));
                     // Copied into a string, since the link goes away with the dialog. A missing
                     // link or address becomes an empty string and fails the check below instead
                     // of crashing.
                     url = link && link->url ? link->url : L"";
                     // Must stay the last step: OK ends the dialog, and the controls read above
                     // are gone after it.
                     SendMessageW(GetDlgItem(window, IDOK), BM_CLICK, 0, 0);
                 },
                 [] { ADD_FAILURE() << "the language dialog did not appear"; });
    EXPECT_EQ(1, run());

    EXPECT_EQ(int(LanguageManager::packCount), count);
    EXPECT_TRUE(sorted);
    EXPECT_EQ(L"English (English)", selected);
    EXPECT_EQ(L"Quorvel - Language", before);
    EXPECT_EQ(L"Quorvel - Sprache", after);
    EXPECT_EQ(L"Bitte w\u00e4hle deine Sprache:", label);
    EXPECT_EQ(L"Hilfe", help);
    // The ending is 16 characters long, so the last 16 are compared and the part before them is
    // left open. The min keeps the start from going below zero for a shorter address.
    EXPECT_EQ(L"/page-manual.php", url.substr(url.size() - std::min<size_t>(url.size(), 16)));
    EXPECT_EQ(indexOf(L"German"), Language::instance()->getCurrent());
}

TEST_F(LanguageDialog, CancelEndsWithZeroAndKeepsTheLastPick)
{
    runWhenReady([] { return languageDialog() != nullptr; },
                 [] {
                     HWND window = languageDialog();
                     pick(window, L"German (Deutsch)");
                     // Two picks in a row tell the cases apart: Cancel must leave Italian, neither
                     // the English from the start nor the German of the first pick.
                     pick(window, L"Italian (Italiano)");
                     SendMessageW(GetDlgItem(window, IDCANCEL), BM_CLICK, 0, 0);
                 },
                 [] { ADD_FAILURE() << "the language dialog did not appear"; });
    EXPECT_EQ(0, run());
    EXPECT_EQ(indexOf(L"Italian"), Language::instance()->getCurrent());
    EXPECT_EQ(nullptr, languageDialog());
}

} // namespace
