// The rename dialog with a recording target: its texts, the name handed back on OK (cut to
// 259 characters), the cancel hook on Escape, the relabel on a language change, the first
// target kept by a second open, and a target that goes while the dialog is open.
#include "DialogsFixture.h"

#include "dialogs/Dialog.h"
#include "dialogs/Rename.h"
#include "decorations/ObjectInterfaces.h"
#include "base/LanguageManager.h"

#include "resources/SmallDialogResources.h"

#include "core/String.h"
#include "platform/DialogHyperLink.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A target that names itself and records what the dialog tells it.
class RecordingTarget : public RenameInterface
{
public:
    explicit RecordingTarget(const wchar_t* ownName) : name(ownName) {}
    void getRenameTexts(String& current, String& title, String& label) override
    {
        // The texts are built from name at the moment of the call, so a test that changes name
        // sees the new value at the dialog's next query: with "After" the caption becomes "Caption
        // of After".
        current = String(name.c_str());
        title = String((L"Caption of " + name).c_str());
        label = String((L"Prompt of " + name).c_str());
        ++textCalls;
    }
    void applyRename(const String& newName) override { renamedTo.push_back(newName.getText()); }
    void onRenameClosed() override { ++cancels; }

    std::wstring name;
    std::vector<std::wstring> renamedTo;
    int cancels = 0;
    int textCalls = 0;
};

class RenameDialog : public ::testing::Test
{
protected:
    void TearDown() override
    {
        if (dialog) {
            // A closed dialog's object stays until update runs, so update has to follow closeAll
            // for the next test to start without a rename dialog. Targets that are locals of the
            // test body are gone by now, and their destruction has already closed a window still
            // open on them.
            dialog->closeAll();
            dialog->update();
        }
    }

    // The open dialog's window; null when none.
    static HWND window()
    {
        // The object outlives its window between a close and the next update, so a null result
        // means either no dialog object or one whose window has gone. Tests that need to tell the
        // two apart ask getKind themselves.
        Dialog::Rename* rename = static_cast<Dialog::Rename*>(dialog->getKind(Dialog::renameKind));
        return rename ? rename->hwnd : nullptr;
    }
    static std::wstring itemText(int id) { return windowText(GetDlgItem(window(), id)); }
    // A key as the main loop hands it to a modeless dialog.
    static void pressKey(WPARAM key)
    {
        // The message is addressed to the name field, as if it had the focus. IsDialogMessageW
        // turns Return into a WM_COMMAND with the default button's id and Escape into one with
        // IDCANCEL.
        HWND focus = GetDlgItem(window(), IDC_RENAME_NAME);
        MSG message = {focus, WM_KEYDOWN, key, 0, 0, {0, 0}};
        ASSERT_TRUE(IsDialogMessageW(window(), &message));
    }
};

} // namespace

TEST_F(RenameDialog, ShowsTheTargetsTextsAndHandsTheEditedNameBackOnOK)
{
    RecordingTarget target(L"Old name");
    dialog->openRename(&target, firstWindow());
    ASSERT_NE(nullptr, window());
    EXPECT_TRUE(IsWindowVisible(window()));
    EXPECT_EQ(L"Caption of Old name", windowText(window()));
    EXPECT_EQ(L"Prompt of Old name", itemText(IDC_RENAME_PROMPT));
    EXPECT_EQ(L"Old name", itemText(IDC_RENAME_NAME));
    EXPECT_EQ(L"Rename", itemText(IDOK));
    EXPECT_EQ(L"Help", itemText(IDC_RENAME_HELP));
    DialogTools::HyperLink* help = DialogTools::HyperLink::fromControl(GetDlgItem(window(), IDC_RENAME_HELP));
    ASSERT_NE(nullptr, help);
    EXPECT_NE(nullptr, wcsstr(help->url, L"/page-forum.php"));

    SetDlgItemTextW(window(), IDC_RENAME_NAME, L"New name");
    pressKey(VK_RETURN);
    EXPECT_EQ(std::vector<std::wstring>{L"New name"}, target.renamedTo);
    EXPECT_EQ(0, target.cancels);
    // Right after OK the window handle is null while the dialog is still marked by its destroy
    // bit; update then removes the object, which the last check confirms.
    EXPECT_EQ(nullptr, window()) << "OK closes the dialog";
    EXPECT_EQ(Dialog::renameBit, dialog->getDestroyMask() & Dialog::renameBit);
    dialog->update();
    EXPECT_EQ(nullptr, dialog->getKind(Dialog::renameKind));
}

TEST_F(RenameDialog, OKCutsTheNameAt259Characters)
{
    struct Case
    {
        size_t typed;
        size_t handed;
    };
    // The cases stand on both sides of the limit: 259 characters pass whole, 260 lose the last
    // one. The 0 case shows that the dialog hands an empty name over as well, leaving any refusal
    // to the target.
    const Case cases[] = {{0, 0}, {258, 258}, {259, 259}, {260, 259}, {400, 259}};
    for (const Case& c : cases) {
        RecordingTarget target(L"x");
        dialog->openRename(&target, firstWindow());
        ASSERT_NE(nullptr, window());
        std::wstring typed;
        // The letters run from a to z and start over, so text cut from the wrong end or at the
        // wrong place would not match the expected prefix.
        for (size_t i = 0; i < c.typed; ++i)
            typed += wchar_t(L'a' + i % 26);
        SetDlgItemTextW(window(), IDC_RENAME_NAME, typed.c_str());
        SendMessageW(window(), WM_COMMAND, IDOK, 0);
        ASSERT_EQ(1u, target.renamedTo.size()) << c.typed;
        EXPECT_EQ(typed.substr(0, c.handed), target.renamedTo[0]) << c.typed;
        dialog->update();
    }
}

TEST_F(RenameDialog, EscapeCallsTheCancelHookAndRenamesNothing)
{
    RecordingTarget target(L"Kept");
    dialog->openRename(&target, firstWindow());
    ASSERT_NE(nullptr, window());
    SetDlgItemTextW(window(), IDC_RENAME_NAME, L"Typed but cancelled");
    pressKey(VK_ESCAPE);
    EXPECT_EQ(1, target.cancels);
    EXPECT_TRUE(target.renamedTo.empty());
    EXPECT_EQ(nullptr, window());
    dialog->update();
    EXPECT_EQ(nullptr, dialog->getKind(Dialog::renameKind));
}

TEST_F(RenameDialog, LanguageChangeRelabelsAndResetsTheFieldToTheCurrentName)
{
    RecordingTarget target(L"Before");
    dialog->openRename(&target, firstWindow());
    ASSERT_NE(nullptr, window());
    SetDlgItemTextW(window(), IDC_RENAME_NAME, L"Half typed");
    // Caption and button get wrong texts first, so the right ones afterwards prove that the
    // message wrote them again.
    SetWindowTextW(window(), L"stale");
    SetDlgItemTextW(window(), IDOK, L"stale");
    target.name = L"After";
    // This message makes the dialog ask its target again. The half-typed text gives way to the
    // target's present name, and nothing is applied.
    SendMessageW(window(), WM_USER + 20, 0, 0);
    EXPECT_EQ(L"Caption of After", windowText(window()));
    EXPECT_EQ(L"Prompt of After", itemText(IDC_RENAME_PROMPT));
    EXPECT_EQ(L"After", itemText(IDC_RENAME_NAME));
    EXPECT_EQ(L"Rename", itemText(IDOK));
    EXPECT_TRUE(target.renamedTo.empty());
}

TEST_F(RenameDialog, ASecondOpenKeepsTheFirstTargetAndNothingOpensWithoutOne)
{
    dialog->openRename(nullptr, firstWindow());
    EXPECT_EQ(nullptr, dialog->getKind(Dialog::renameKind)) << "no target, no dialog";

    RecordingTarget first(L"First"), second(L"Second");
    dialog->openRename(&first, firstWindow());
    HWND opened = window();
    ASSERT_NE(nullptr, opened);
    // This call differs in both target and window, yet the handle stays the same and second is not
    // asked for its texts. OK then hands the untouched field, "First", to the first target.
    dialog->openRename(&second, secondWindow());
    EXPECT_EQ(opened, window());
    EXPECT_EQ(L"First", itemText(IDC_RENAME_NAME));
    EXPECT_EQ(0, second.textCalls);
    SendMessageW(window(), WM_COMMAND, IDOK, 0);
    EXPECT_EQ(std::vector<std::wstring>{L"First"}, first.renamedTo);
    EXPECT_TRUE(second.renamedTo.empty());
}

TEST_F(RenameDialog, ATargetThatGoesClosesTheDialogWithoutACall)
{
    RecordingTarget* target = new RecordingTarget(L"Going");
    dialog->openRename(target, firstWindow());
    ASSERT_NE(nullptr, window());
    delete target;
    EXPECT_EQ(nullptr, window());
    // The object remains until update, but its pointer to the target is cleared, so the deleted
    // target cannot be reached through it.
    Dialog::Rename* rename = static_cast<Dialog::Rename*>(dialog->getKind(Dialog::renameKind));
    ASSERT_NE(nullptr, rename);
    EXPECT_EQ(nullptr, rename->target);
    dialog->update();
    EXPECT_EQ(nullptr, dialog->getKind(Dialog::renameKind));

    // Another object that goes leaves an open dialog alone.
    RecordingTarget kept(L"Kept");
    dialog->openRename(&kept, firstWindow());
    { RecordingTarget other(L"Other"); }
    EXPECT_NE(nullptr, window());
}
