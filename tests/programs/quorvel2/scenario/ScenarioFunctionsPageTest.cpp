// The decoration editor's Functions page in the running program: the label switched on shows
// its plate in the preview; the Special, Game and System dialogs open from the page and store
// their choices; the saved package carries every kind and the system category.
#include "ScenarioFixture.h"
#include "ScenarioPictures.h"

#include "decorations/DecoFunctions.h"
#include "decorations/DecoPackage.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace scenario {
namespace {

const int createDecorationCommand = 30706;
const int previewControl = 1168;
const int nameTitleEdit = 1017;
const int nameCategoryEdit = 1146;
// The Functions page.
const int specialButton = 1025;
const int systemButton = 1160;
const int gameButton = 1225;
const int labelBox = 1114;
const int labelOptions = 1140;
// The Special dialog.
const int snowBox = 1116;
const int clockBox = 1117;
const int clockOptions = 1110;
const int webSearchBox = 1139;
// The System dialog.
const int fileBox = 1122;
const int folderBox = 1007;
// The Game dialog.
const int morrisBox = 1229;
const wchar_t decorationTitle[] = L"Scenario functions";

bool closed(HWND window)
{
    for (int i = 0; i < 150 && IsWindow(window); ++i)
        Sleep(100);
    return !IsWindow(window);
}

// Checks a box of another process's dialog and tells the dialog, as a click does.
bool check(HWND dialog, int box)
{
    HWND control = GetDlgItem(dialog, box);
    if (!control)
        return false;
    SendMessageW(control, BM_SETCHECK, BST_CHECKED, 0);
    return pressDialogButton(dialog, box);
}

size_t differingPixels(const Picture& a, const Picture& b)
{
    size_t differing = 0;
    for (size_t k = 0; k < a.pixels.size() && k < b.pixels.size(); ++k)
        differing += a.pixels[k] != b.pixels[k];
    return differing;
}

} // namespace

class ScenarioFunctionsPage : public Scenario
{
protected:
    static void SetUpTestSuite()
    {
        Scenario::SetUpTestSuite();
        if (!program || !program->running() || !program->quit(60000))
            return;
        const std::wstring decorations = dataFolder() + L"Decorations";
        CreateDirectoryW(decorations.c_str(), nullptr);
        emptyFolder(decorations);
        program.reset(new ProgramProcess);
        if (program->start(capturePath()))
            program->waitForWindow(view, 90000);
    }

    // Frames until the condition holds; false after 20 frames.
    static bool framesUntil(const std::function<bool()>& condition, std::string& why)
    {
        Frame frame;
        for (int i = 0; i < 20; ++i) {
            if (condition())
                return true;
            if (!program->requestFrame(frame, 30000, why))
                return false;
        }
        return condition();
    }

    // The page's button opens a dialog with the control; null when none shows.
    static HWND openDialog(HWND page, int button, int control)
    {
        if (!pressDialogButton(page, button))
            return nullptr;
        return waitForDialogOf(program->id(), control, 20000);
    }
};

TEST_F(ScenarioFunctionsPage, Step1_KindsFromThePageAndItsDialogsReachTheSavedPackage)
{
    ASSERT_TRUE(program && program->running() && program->window());
    Frame frame;
    std::string why;
    ASSERT_TRUE(program->requestFrame(frame, 90000, why)) << why;
    const std::wstring file = dataFolder() + L"Decorations\\" + decorationTitle + L".dec";
    DeleteFileW(file.c_str());

    ASSERT_TRUE(PostMessageW(program->window(), WM_COMMAND, createDecorationCommand, 0));
    HWND editor = waitForDialogOf(program->id(), previewControl, 30000);
    ASSERT_TRUE(editor) << "no decoration editor";
    // The Mesh page has a control 1025 too: the page is found by its System button.
    HWND page = pageWith(editor, systemButton);
    ASSERT_TRUE(page && GetDlgItem(page, labelBox)) << "the editor has no Functions page";
    HWND preview = GetDlgItem(editor, previewControl);

    // The label: its definition (the Options button comes alive) and its plate in the preview.
    Picture before, after;
    ASSERT_TRUE(program->requestFrame(frame, 30000, why)) << why;
    ASSERT_TRUE(program->requestFrame(frame, 30000, why)) << why;
    ASSERT_TRUE(windowPicture(preview, editor, before, why)) << why;
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(page, labelOptions)));
    ASSERT_TRUE(check(page, labelBox));
    EXPECT_TRUE(framesUntil([&] { return IsWindowEnabled(GetDlgItem(page, labelOptions)) != FALSE; }, why))
        << "the label's Options button stayed disabled " << why;
    size_t differing = 0;
    for (int i = 0; i < 10 && differing <= 100; ++i) {
        ASSERT_TRUE(program->requestFrame(frame, 30000, why)) << why;
        if (windowPicture(preview, editor, after, why))
            differing = differingPixels(before, after);
    }
    keep("functions-page", before, "empty");
    keep("functions-page", after, "label");
    EXPECT_GT(differing, 100u) << "the label's plate is not in the preview";

    // Special: the clock, whose Options button follows, and the web search.
    HWND special = openDialog(page, specialButton, snowBox);
    ASSERT_TRUE(special) << "no Special dialog";
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(special, clockOptions)));
    ASSERT_TRUE(check(special, clockBox));
    ASSERT_TRUE(check(special, webSearchBox));
    EXPECT_TRUE(framesUntil([&] { return IsWindowEnabled(GetDlgItem(special, clockOptions)) != FALSE; }, why))
        << "the clock's Options button stayed disabled " << why;
    ASSERT_TRUE(pressDialogButton(special, IDCANCEL));
    EXPECT_TRUE(closed(special));

    // Game: Morris.
    HWND game = openDialog(page, gameButton, morrisBox);
    ASSERT_TRUE(game) << "no Game dialog";
    ASSERT_TRUE(check(game, morrisBox));
    ASSERT_TRUE(program->requestFrame(frame, 30000, why)) << why;
    ASSERT_TRUE(pressDialogButton(game, IDCANCEL));
    EXPECT_TRUE(closed(game));

    // System: File locks the other categories.
    HWND system = openDialog(page, systemButton, folderBox);
    ASSERT_TRUE(system) << "no System dialog";
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(system, folderBox)));
    ASSERT_TRUE(check(system, fileBox));
    EXPECT_TRUE(framesUntil([&] { return !IsWindowEnabled(GetDlgItem(system, folderBox)); }, why))
        << "the other categories stayed open " << why;
    Picture dialogs;
    if (windowPicture(editor, editor, dialogs, why))
        keep("functions-page", dialogs, "editor");
    ASSERT_TRUE(pressDialogButton(system, IDCANCEL));
    EXPECT_TRUE(closed(system));

    // The save: a system package keeps its category in the name and folder dialog.
    ASSERT_TRUE(pressDialogButton(editor, IDOK));
    HWND name = waitForDialogOf(program->id(), nameCategoryEdit, 20000);
    ASSERT_TRUE(name) << "no name and folder dialog";
    ASSERT_TRUE(setControlText(name, nameTitleEdit, decorationTitle));
    ASSERT_TRUE(pressDialogButton(name, IDOK));
    EXPECT_TRUE(closed(name));
    EXPECT_TRUE(closed(editor)) << "the editor stayed open after the save";

    DecoManager::Package package((String(file.c_str())));
    package.load(nullptr, nullptr, 1);
    ASSERT_TRUE(package.isLoaded()) << "the saved package cannot be read";
    DecoManager::Functions& functions = package.getFunctions();
    for (DecoManager::Functions::Kind kind : {DecoManager::Functions::Label, DecoManager::Functions::Clock,
                                              DecoManager::Functions::Morris, DecoManager::Functions::IconProjection})
        EXPECT_NE(nullptr, functions.getDefinition(kind))
            << "the saved package lacks kind " << int(kind);
    EXPECT_EQ(nullptr, functions.getDefinition(DecoManager::Functions::Snow));
    EXPECT_EQ(1, functions.WebSearch);
    EXPECT_EQ(L"SysFile", std::wstring(package.getCategory().getText()));
    EXPECT_TRUE(program->running());
}

} // namespace scenario
