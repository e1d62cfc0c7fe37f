// The decoration editor in the running program: opened by the Decoration menu's "Create", its
// preview painted into the dialog, "Create" through the name and folder dialog writes the
// package file under the typed title, which is still there after a restart; a Cancel writes
// nothing.
#include "ScenarioFixture.h"
#include "ScenarioPictures.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace scenario {
namespace {

// The Decoration menu's "Create" of the window's menu.
const int createDecorationCommand = 30706;
const int previewControl = 1168;
const int nameTitleEdit = 1017;
const int userCategoryButton = 1124;
const int userCategoryEdit = 1146;
const wchar_t decorationTitle[] = L"Scenario decoration";

bool fileThere(const std::wstring& path)
{
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool closed(HWND window)
{
    for (int i = 0; i < 150 && IsWindow(window); ++i)
        Sleep(100);
    return !IsWindow(window);
}

// The share of the preview control's pixels on the screen that show the grey clear colour.
double previewGreyShare(HWND control, HWND editor, Picture& picture, std::string& why)
{
    if (!windowPicture(control, editor, picture, why) || picture.pixels.empty())
        return 0.0;
    size_t grey = 0;
    for (uint32_t p : picture.pixels)
        grey += p != ~0u && std::abs(int(p >> 16 & 255) - 153) < 6 && std::abs(int(p >> 8 & 255) - 153) < 6 &&
                std::abs(int(p & 255) - 153) < 6;
    return double(grey) / double(picture.pixels.size());
}

} // namespace

class ScenarioDecorationEditor : public Scenario
{
protected:
    static HWND openEditor()
    {
        if (!PostMessageW(program->window(), WM_COMMAND, createDecorationCommand, 0))
            return nullptr;
        return waitForDialogOf(program->id(), previewControl, 30000);
    }
};

TEST_F(ScenarioDecorationEditor, Step1_ANewDecorationIsCreatedUnderItsTitleAndKeptOverARestart)
{
    ASSERT_TRUE(program && program->running() && program->window());
    Frame frame;
    std::string why;
    ASSERT_TRUE(program->requestFrame(frame, 90000, why)) << why;
    const std::wstring file = dataFolder() + L"Decorations\\" + decorationTitle + L".dec";
    DeleteFileW(file.c_str());

    HWND editor = openEditor();
    ASSERT_TRUE(editor) << "no decoration editor on the Decoration menu's command";
    // The preview reaches the screen as the grey of its clear colour.
    HWND preview = GetDlgItem(editor, previewControl);
    double grey = 0.0;
    Picture shown;
    for (int i = 0; i < 20 && grey < 0.5; ++i) {
        ASSERT_TRUE(program->requestFrame(frame, 30000, why)) << why;
        grey = previewGreyShare(preview, editor, shown, why);
    }
    keep("decoration-editor", shown, "preview");
    Picture whole;
    if (windowPicture(editor, editor, whole, why))
        keep("decoration-editor", whole, "editor");
    EXPECT_GT(grey, 0.5) << "the preview does not show on the screen " << why;

    ASSERT_TRUE(pressDialogButton(editor, IDOK));
    HWND name = waitForDialogOf(program->id(), userCategoryEdit, 20000);
    ASSERT_TRUE(name) << "no name and folder dialog after Create";
    ASSERT_TRUE(setControlText(name, nameTitleEdit, decorationTitle));
    SendDlgItemMessageW(name, userCategoryButton, BM_SETCHECK, BST_CHECKED, 0);
    ASSERT_TRUE(setControlText(name, userCategoryEdit, L"Scenario things"));
    ASSERT_TRUE(pressDialogButton(name, IDOK));
    EXPECT_TRUE(closed(name)) << "the name and folder dialog stayed open";
    EXPECT_TRUE(closed(editor)) << "the editor stayed open after a successful save";
    EXPECT_TRUE(fileThere(file)) << "no package file under the title";
    const std::vector<uint8_t> written = readBytes(file);

    // The package file stays over a restart (the start's scan keeps it) and is not rewritten.
    ASSERT_TRUE(program->quit(120000)) << "the program did not end through its exit command";
    ASSERT_TRUE(program->start(capturePath()));
    ASSERT_TRUE(program->waitForWindow(view, 90000)) << "no program window after the restart";
    ASSERT_TRUE(program->requestFrame(frame, 90000, why)) << why;
    EXPECT_TRUE(fileThere(file));
    EXPECT_TRUE(written == readBytes(file));

    // A new editor cancelled writes nothing.
    editor = openEditor();
    ASSERT_TRUE(editor) << "no decoration editor after the restart";
    ASSERT_TRUE(PostMessageW(editor, WM_COMMAND, IDCANCEL, 0));
    EXPECT_TRUE(closed(editor)) << "Cancel left the editor open";
    ASSERT_TRUE(program->requestFrame(frame, 30000, why)) << why;
    EXPECT_TRUE(written == readBytes(file));
    EXPECT_TRUE(program->running());
}

} // namespace scenario
