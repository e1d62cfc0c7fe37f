// The information dialog over a program window: its labels in English and German, the
// program's version and its date as "dd.mm.yyyy", the link whose address is fixed when the
// dialog opens and which opens through the web-address call, and the close by Escape.
#include "DialogsFixture.h"

#include "dialogs/Dialog.h"
#include "dialogs/Info.h"
#include "shell/Quorvel.h"

#include "resources/SmallDialogResources.h"

#include "core/Language.h"
#include "platform/DialogHyperLink.h"
#include "platform/WebAddress.h"

#include <gtest/gtest.h>

#include <cwctype>
#include <string>
#include <vector>

namespace {

// Holds the addresses passed to recordOpen since SetUp emptied it.
std::vector<std::wstring> opened;

// Takes the place of ShellExecuteW during a test, so no browser starts. The 33 it returns is above
// 32, the limit over which ShellExecuteW means success.
HINSTANCE WINAPI recordOpen(HWND, LPCWSTR, LPCWSTR file, LPCWSTR, LPCWSTR, INT)
{
    opened.push_back(file ? file : L"");
    return reinterpret_cast<HINSTANCE>(33);
}

// Turns a language name into the index that select and getCurrent work with, so the tests don't
// depend on the order of the languages.
int indexOf(const wchar_t* name)
{
    return Language::instance()->findByName(name);
}

class InfoDialog : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The language is global state and an earlier test may have changed it, so each test
        // starts from English.
        Language::instance()->select(indexOf(L"English"));
        opened.clear();
        savedOpen = WinShell::shellExecute;
        WinShell::shellExecute = recordOpen;
    }
    void TearDown() override
    {
        // Closing and deleting come first, while the opening call is still replaced. English is
        // then restored for the tests that follow.
        dialog->closeAll();
        dialog->update();
        WinShell::shellExecute = savedOpen;
        Language::instance()->select(indexOf(L"English"));
    }

    // Looks the dialog up anew at each call, because closing and reopening replaces both the
    // object and its window. Null means either that no object exists or that its window is closed.
    static HWND window()
    {
        Template* info = dialog->getKind(Dialog::infoKind);
        return info ? info->hwnd : nullptr;
    }
    static std::wstring itemText(int id) { return windowText(GetDlgItem(window(), id)); }

    HINSTANCE(WINAPI* savedOpen)(HWND, LPCWSTR, LPCWSTR, LPCWSTR, LPCWSTR, INT) = nullptr;
};

struct Labels
{
    const wchar_t* language;
    const wchar_t* caption;
    const wchar_t* versionGroup;
    const wchar_t* name;
    const wchar_t* version;
    const wchar_t* date;
    const wchar_t* productGroup;
    const wchar_t* developer;
    const wchar_t* developerName;
    const wchar_t* internet;
};

// Tests use the position in this table: 0 is English and 1 is German.
const Labels labelSets[] = {
    {L"English", L"Info", L"Version information", L"Name:", L"Version:", L"Date:", L"Product information",
     L"Developer:", L"The Quorvel team", L"Internet:"},
    {L"German", L"Info", L"Versionsinformation", L"Name:", L"Version:", L"Datum:", L"Produktinformation",
     L"Entwickler:", L"Das Quorvel-Team", L"Internet:"},
};

// The info dialog must be open, as its object is used here without a null check. Callers assert on
// window() first.
void expectLabels(const Labels& expected)
{
    SCOPED_TRACE(expected.language);
    HWND info = dialog->getKind(Dialog::infoKind)->hwnd;
    auto item = [info](int id) { return windowText(GetDlgItem(info, id)); };
    // The table holds plain pointers and windowText gives a wstring, so the texts are compared and
    // not the addresses.
    EXPECT_EQ(expected.caption, windowText(info));
    EXPECT_EQ(expected.versionGroup, item(IDC_INFO_VERSION_GROUP));
    EXPECT_EQ(expected.name, item(IDC_INFO_NAME_LABEL));
    EXPECT_EQ(expected.version, item(IDC_INFO_VERSION_LABEL));
    EXPECT_EQ(expected.date, item(IDC_INFO_DATE_LABEL));
    EXPECT_EQ(expected.productGroup, item(IDC_INFO_PRODUCT_GROUP));
    EXPECT_EQ(expected.developer, item(IDC_INFO_DEVELOPER_LABEL));
    EXPECT_EQ(expected.developerName, item(IDC_INFO_DEVELOPER));
    EXPECT_EQ(expected.internet, item(IDC_INFO_INTERNET_LABEL));
    // The values are the program's, in every language.
    EXPECT_EQ(L"2.08", item(IDC_INFO_VERSION));
    // Compared with the program's own text, since the date isn't fixed. Its form is checked in a
    // separate test.
    EXPECT_EQ(std::wstring(quorvel->getDateText().getText()), item(IDC_INFO_DATE));
}

} // namespace

TEST_F(InfoDialog, LabelsEveryControlInEnglishAndGerman)
{
    dialog->openInfo(firstWindow());
    ASSERT_NE(nullptr, window());
    EXPECT_TRUE(IsWindowVisible(window()));
    expectLabels(labelSets[0]);
    // The program's file name stays as the resource has it.
    EXPECT_NE(nullptr, FindWindowExW(window(), nullptr, L"Static", L"quorvel2.exe"));

    // A language change relabels the open dialog.
    Language::instance()->select(indexOf(L"German"));
    // The dialog rereads its labels on this message. SendMessageW returns when that is done, so
    // the German texts can be checked directly.
    SendMessageW(window(), WM_USER + 20, 0, 0);
    expectLabels(labelSets[1]);

    // Opened in German, it is German from the start.
    dialog->closeAll();
    // Deletes the closed dialog, so openInfo has to build a new one. Otherwise the labels could be
    // those of the relabelled window.
    dialog->update();
    dialog->openInfo(firstWindow());
    ASSERT_NE(nullptr, window());
    expectLabels(labelSets[1]);
}

TEST_F(InfoDialog, TheDateIsDayMonthAndFourDigitYear)
{
    const std::wstring date = quorvel->getDateText().getText();
    // An ASSERT, because the fixed positions used below, up to substr(6, 4), need all ten
    // characters.
    ASSERT_EQ(10u, date.size()) << "dd.mm.yyyy";
    for (size_t i = 0; i < date.size(); ++i) {
        // Positions 2 and 5 are the dots in dd.mm.yyyy and the other eight must be digits.
        if (i == 2 || i == 5)
            EXPECT_EQ(L'.', date[i]);
        else
            EXPECT_TRUE(iswdigit(date[i])) << i;
    }
    const int day = std::stoi(date.substr(0, 2));
    const int month = std::stoi(date.substr(3, 2));
    const int year = std::stoi(date.substr(6, 4));
    // The ranges also catch a swapped order whenever the day is above 12: a 25 in the month's
    // place fails.
    EXPECT_TRUE(day >= 1 && day <= 31);
    EXPECT_TRUE(month >= 1 && month <= 12);
    EXPECT_GE(year, 2000);
}

TEST_F(InfoDialog, TheLinksAddressIsFixedWhenTheDialogOpens)
{
    dialog->openInfo(firstWindow());
    ASSERT_NE(nullptr, window());
    HWND linkControl = GetDlgItem(window(), IDC_INFO_LINK);
    // Kept before the language changes, to show below that the visible text stays as well as the
    // address.
    const std::wstring shown = windowText(linkControl);
    DialogTools::HyperLink* link = DialogTools::HyperLink::fromControl(linkControl);
    ASSERT_NE(nullptr, link);
    EXPECT_STREQ(L"http://www.quorvel.com/", link->url);

    // In German the address is another; the open dialog keeps its own, and its text.
    Language::instance()->select(indexOf(L"German"));
    SendMessageW(window(), WM_USER + 20, 0, 0);
    EXPECT_STREQ(L"http://www.quorvel.com/", link->url);
    EXPECT_EQ(shown, windowText(linkControl));
    // Opens through recordOpen, whose 33 counts as success. The list must then hold the English
    // address once, although German is selected by now.
    EXPECT_TRUE(link->openLink());
    EXPECT_EQ(std::vector<std::wstring>{L"http://www.quorvel.com/"}, opened);

    dialog->closeAll();
    dialog->update();
    dialog->openInfo(firstWindow());
    // The earlier link belonged to the control of the closed dialog, so it has to be fetched again
    // from the new one.
    link = DialogTools::HyperLink::fromControl(GetDlgItem(window(), IDC_INFO_LINK));
    ASSERT_NE(nullptr, link);
    EXPECT_STREQ(L"http://www.quorvel.com/de/", link->url);
}

TEST_F(InfoDialog, EscapeClosesItAndTheNextFrameDeletesIt)
{
    dialog->openInfo(firstWindow());
    ASSERT_NE(nullptr, window());
    EXPECT_TRUE(dialog->isAnyOpen(true));
    // Built by hand because no key is really pressed. IsDialogMessageW turns Escape into an
    // IDCANCEL command for the dialog, the same route as in a real message loop.
    MSG message = {window(), WM_KEYDOWN, VK_ESCAPE, 0, 0, {0, 0}};
    ASSERT_TRUE(IsDialogMessageW(window(), &message));
    EXPECT_EQ(nullptr, window());
    // Closing clears the window handle, and the object is deleted here, in the next frame. Code
    // that holds the object may therefore still read it until update runs.
    dialog->update();
    EXPECT_EQ(nullptr, dialog->getKind(Dialog::infoKind));
}
