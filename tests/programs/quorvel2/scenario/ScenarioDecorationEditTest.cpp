// The decoration editor on a placed decoration in the running program: a package of the data
// folder is placed from the menu bar's Decoration list, the "Edit" of its entry's right-click
// opens the editor on it, and saving keeps the package, the placed decoration and the entry;
// a decoration made with "Create" under a new category gets an entry of its own in that list.
#include "ScenarioFixture.h"

#include "FunctionPackages.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace scenario {
namespace {

// The Decoration list's parts between its separators: its categories and packages, "Create",
// then "Share" and "GetMore". No other list of the bar has one entry in its second part and two
// in its third (Design: Edit, Create; Room: New, Delete, then Settings).
bool isDecorationList(const std::vector<int>& parts)
{
    return parts.size() == 3 && parts[0] >= 1 && parts[1] == 1 && parts[2] == 2;
}
const int createDecorationCommand = 30706;
const int previewControl = 1168;
const int nameTitleEdit = 1017;
const int userCategoryButton = 1124;
const int userCategoryEdit = 1146;

bool closed(HWND window)
{
    for (int i = 0; i < 150 && IsWindow(window); ++i)
        Sleep(100);
    return !IsWindow(window);
}

int placedCount(const RoomFile& room, const std::string& name)
{
    int n = 0;
    for (const EntityRecord& record : room.records)
        n += record.name == name ? 1 : 0;
    return n;
}

std::wstring plainFile()
{
    return dataFolder() + L"Decorations\\" + FunctionPackages::plainName + L".dec";
}

void writePlainPackage()
{
    CreateDirectoryW((dataFolder() + L"Decorations").c_str(), nullptr);
    FunctionPackages::writeFile(String(FunctionPackages::plainName), String(plainFile().c_str()));
}

} // namespace

class ScenarioDecorationEdit : public Scenario
{
protected:
    static void SetUpTestSuite()
    {
        prepareData = writePlainPackage;
        Scenario::SetUpTestSuite();
    }
    static void TearDownTestSuite()
    {
        Scenario::TearDownTestSuite();
        prepareData = nullptr;
    }

    // The room file once its records hold the count of decorations of the name (frames until
    // then, at most the time); false when they did not.
    static bool roomWithPlaced(const std::string& name, int count, RoomFile& room, std::string& why)
    {
        Frame frame;
        const DWORD start = GetTickCount();
        while (GetTickCount() - start < 30000) {
            if (!program->requestFrame(frame, 30000, why))
                return false;
            const std::vector<std::wstring> files = roomFiles();
            if (files.size() == 1 && room.parse(readBytes(dataFolder() + L"Rooms\\" + files[0]), why) &&
                placedCount(room, name) == count)
                return true;
            Sleep(300);
        }
        why = std::to_string(placedCount(room, name)) + " decorations " + name + " in the room file";
        return false;
    }

    // The label whose list is the Decoration list, tried from the third from the end (Decoration,
    // Games, Community) outwards: a label lit under the cursor or split in two changes the
    // number of label runs on the bar. rows gets the list's entries before its first separator.
    static bool findDecorationLabel(const std::string& step, RECT& label, int& rows, std::string& why)
    {
        std::vector<RECT> labels;
        if (!barLabels(step, labels, why))
            return false;
        const int n = int(labels.size());
        std::string shapes;
        for (int distance = 0; distance < n; ++distance)
            for (int side : {1, -1}) {
                const int index = n - 3 + side * distance;
                if (index < 0 || index >= n || (distance == 0 && side < 0))
                    continue;
                std::vector<int> parts;
                if (!barListAt(step, labels[size_t(index)], rows, -1, -1, why, &parts)) {
                    why += " (lists before:" + shapes + ")";
                    return false;
                }
                if (isDecorationList(parts)) {
                    label = labels[size_t(index)];
                    return true;
                }
                shapes += " [";
                for (int part : parts)
                    shapes += " " + std::to_string(part);
                shapes += " ]";
            }
        why = "no list of the bar's " + std::to_string(n) + " labels is the Decoration list:" + shapes;
        return false;
    }

    // Entries of the Decoration list before its separator when the step began, and its label.
    static int listed;
    static RECT decorationLabel;
};

int ScenarioDecorationEdit::listed = 0;
RECT ScenarioDecorationEdit::decorationLabel = {-1, -1, -1, -1};

TEST_F(ScenarioDecorationEdit, Step1_TheDecorationListsEditOpensTheEditorOnThePlacedDecorationsPackage)
{
    ASSERT_TRUE(program && program->running() && program->window());
    const std::string step = "decoration-edit";
    const std::string name = narrow(FunctionPackages::plainName);
    Frame frame;
    std::string why;
    ASSERT_TRUE(program->requestFrame(frame, 90000, why)) << why;
    const std::vector<uint8_t> before = readBytes(plainFile());
    ASSERT_FALSE(before.empty()) << "no test package";

    // The plain package is the list's last entry before its separator (categories come first).
    ASSERT_TRUE(findDecorationLabel(step, decorationLabel, listed, why)) << why;
    ASSERT_GE(listed, 1) << "an empty Decoration list";
    ASSERT_TRUE(barListAt(step, decorationLabel, listed, listed - 1, -1, why)) << why;
    RoomFile room;
    ASSERT_TRUE(roomWithPlaced(name, 1, room, why)) << why << ": the entry's click places nothing";

    // "Edit" is the entry menu's last entry.
    int rows = 0;
    ASSERT_TRUE(barListAt(step, decorationLabel, rows, listed - 1, 1, why)) << why;
    EXPECT_EQ(listed, rows);
    const HWND editor = waitForDialogOf(program->id(), previewControl, 30000);
    ASSERT_TRUE(editor) << "no decoration editor after the entry's Edit";
    wchar_t caption[64] = {};
    GetWindowTextW(editor, caption, 64);
    EXPECT_STREQ(L"Edit decoration", caption);
    EXPECT_EQ(L"Edit", controlText(editor, IDOK));
    ASSERT_TRUE(program->requestFrame(frame, 30000, why)) << why;

    // Saved under its own title: the file stays, the placed decoration too, and so does the entry.
    ASSERT_TRUE(pressDialogButton(editor, IDOK));
    const HWND named = waitForDialogOf(program->id(), userCategoryEdit, 20000);
    ASSERT_TRUE(named) << "no name and folder dialog after Edit";
    EXPECT_EQ(FunctionPackages::plainName, controlText(named, nameTitleEdit)) << "the title is not the package's";
    ASSERT_TRUE(pressDialogButton(named, IDOK));
    EXPECT_TRUE(closed(named)) << "the name and folder dialog stayed open";
    EXPECT_TRUE(closed(editor)) << "the editor stayed open after the save";
    EXPECT_FALSE(readBytes(plainFile()).empty()) << "the package file went";
    ASSERT_TRUE(roomWithPlaced(name, 1, room, why)) << why << " after the save";
    std::vector<int> parts;
    ASSERT_TRUE(barListAt(step, decorationLabel, rows, -1, -1, why, &parts)) << why;
    EXPECT_TRUE(isDecorationList(parts)) << "the Decoration list's parts changed";
    EXPECT_EQ(listed, rows) << "the Decoration list changed by the edit";
    EXPECT_TRUE(program->running());
}

TEST_F(ScenarioDecorationEdit, Step2_ADecorationCreatedUnderANewCategoryIsListed)
{
    ASSERT_TRUE(program && program->running() && program->window());
    ASSERT_GE(listed, 1) << "the list was not counted";
    const std::string step = "decoration-listed";
    const wchar_t title[] = L"Scenario listed";
    Frame frame;
    std::string why;
    ASSERT_TRUE(program->requestFrame(frame, 30000, why)) << why;

    ASSERT_TRUE(PostMessageW(program->window(), WM_COMMAND, createDecorationCommand, 0));
    const HWND editor = waitForDialogOf(program->id(), previewControl, 30000);
    ASSERT_TRUE(editor) << "no decoration editor on the Decoration menu's command";
    ASSERT_TRUE(program->requestFrame(frame, 30000, why)) << why;
    ASSERT_TRUE(pressDialogButton(editor, IDOK));
    const HWND named = waitForDialogOf(program->id(), userCategoryEdit, 20000);
    ASSERT_TRUE(named) << "no name and folder dialog after Create";
    ASSERT_TRUE(setControlText(named, nameTitleEdit, title));
    SendDlgItemMessageW(named, userCategoryButton, BM_SETCHECK, BST_CHECKED, 0);
    ASSERT_TRUE(setControlText(named, userCategoryEdit, L"Scenario listed things"));
    ASSERT_TRUE(pressDialogButton(named, IDOK));
    EXPECT_TRUE(closed(named)) << "the name and folder dialog stayed open";
    EXPECT_TRUE(closed(editor)) << "the editor stayed open after a successful save";
    EXPECT_FALSE(readBytes(dataFolder() + L"Decorations\\" + title + L".dec").empty()) << "no package file";

    // Its category is a new entry of the list.
    int rows = 0;
    std::vector<int> parts;
    ASSERT_TRUE(barListAt(step, decorationLabel, rows, -1, -1, why, &parts)) << why;
    EXPECT_TRUE(isDecorationList(parts)) << "not the Decoration list";
    EXPECT_EQ(listed + 1, rows) << "the Decoration list does not list the new decoration's category";
}

} // namespace scenario
