// The design editor in the running program: opened from the window's Design menu, a random
// colour scheme, the new design created under a typed title; the room wears it, its file is
// in the designs folder and the room still wears it after a restart; an editing run that is
// cancelled leaves the room as it was, on the fresh room (no design named) and on the room
// wearing the new design.
#include "ScenarioFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

namespace scenario {
namespace {

// The Design menu's "Create" of the window's menu.
const int createDesignCommand = 30435;
const int titleEdit = 1017;
const int randomButton = 1016;
const wchar_t designTitle[] = L"Scenario design";

// Share of the pixels of two frames of the same size that differ clearly.
double changedShare(const Picture& a, const Picture& b)
{
    if (a.width != b.width || a.height != b.height || a.pixels.empty())
        return 1.0;
    size_t changed = 0;
    for (size_t i = 0; i < a.pixels.size(); ++i) {
        int most = 0;
        for (int shift : {16, 8, 0})
            most = std::max(most, std::abs(int(a.pixels[i] >> shift & 255) - int(b.pixels[i] >> shift & 255)));
        changed += most > 24 ? 1 : 0;
    }
    return double(changed) / double(a.pixels.size());
}

bool fileThere(const std::wstring& path)
{
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

} // namespace

class ScenarioDesignEditor : public Scenario
{
protected:
    // Frames until two in a row are alike.
    static bool settledFrame(Frame& frame, std::string& why)
    {
        Frame last;
        if (!program->requestFrame(last, 30000, why))
            return false;
        for (int i = 0; i < 40; ++i) {
            Sleep(250);
            if (!program->requestFrame(frame, 30000, why))
                return false;
            if (changedShare(last.picture, frame.picture) < 0.002)
                return true;
            last = frame;
        }
        why = "the frames did not settle";
        return false;
    }

    // The editor opened by the Design menu's command; null when it did not come.
    static HWND openEditor()
    {
        if (!PostMessageW(program->window(), WM_COMMAND, createDesignCommand, 0))
            return nullptr;
        return waitForDialogOf(program->id(), titleEdit, 20000);
    }

    static bool closed(HWND editor)
    {
        for (int i = 0; i < 100 && IsWindow(editor); ++i)
            Sleep(100);
        return !IsWindow(editor);
    }

    static std::string wornDesign(std::string& why)
    {
        const std::vector<std::wstring> files = roomFiles();
        RoomFile room;
        if (files.size() != 1 || !room.parse(readBytes(dataFolder() + L"Rooms\\" + files[0]), why))
            return std::string();
        return room.designName;
    }

    // A new design with random schemes, cancelled: the room shows what it showed before.
    static void cancelRun(const std::string& step)
    {
        Frame before, after;
        std::string why;
        ASSERT_TRUE(settledFrame(before, why)) << why;
        HWND editor = openEditor();
        ASSERT_TRUE(editor) << "no design editor on the Design menu's command";
        HWND surface = pageWith(editor, randomButton);
        ASSERT_TRUE(surface);
        ASSERT_TRUE(pressDialogButton(surface, randomButton));
        ASSERT_TRUE(pressDialogButton(surface, randomButton));
        ASSERT_TRUE(PostMessageW(editor, WM_COMMAND, IDCANCEL, 0));
        ASSERT_TRUE(closed(editor)) << "the editor stayed open after its close";

        ASSERT_TRUE(settledFrame(after, why)) << why;
        const double changed = changedShare(before.picture, after.picture);
        EXPECT_LT(changed, 0.02) << "the room changed";
        if (changed >= 0.02) {
            keep(step, before.picture, "before");
            keep(step, after.picture, "after");
        }
    }
};

TEST_F(ScenarioDesignEditor, Step0_ACancelledRunLeavesTheFreshRoomAsItWas)
{
    ASSERT_TRUE(program && program->running() && program->window());
    std::string why;
    ASSERT_EQ("", wornDesign(why)) << why << ": the room is not fresh";
    cancelRun("design-cancel-fresh");
}

TEST_F(ScenarioDesignEditor, Step1_ARandomSchemeIsCreatedAndWornAfterARestart)
{
    ASSERT_TRUE(program && program->running() && program->window());
    Frame before, after, restarted;
    std::string why;
    ASSERT_TRUE(settledFrame(before, why)) << why;

    HWND editor = openEditor();
    ASSERT_TRUE(editor) << "no design editor on the Design menu's command";
    HWND surface = pageWith(editor, randomButton);
    ASSERT_TRUE(surface) << "no Surface page";
    ASSERT_TRUE(IsWindowEnabled(GetDlgItem(surface, randomButton))) << "a new design starts in Default colours";
    ASSERT_TRUE(pressDialogButton(surface, randomButton));
    ASSERT_TRUE(setControlText(editor, titleEdit, designTitle));
    ASSERT_TRUE(pressDialogButton(editor, IDOK));
    ASSERT_TRUE(closed(editor)) << "the editor stayed open after Create";

    ASSERT_TRUE(settledFrame(after, why)) << why;
    const double changed = changedShare(before.picture, after.picture);
    EXPECT_GT(changed, 0.03) << "the room does not show the new scheme";
    if (changed <= 0.03) {
        keep("design-create", before.picture, "before");
        keep("design-create", after.picture, "after");
    }
    EXPECT_TRUE(fileThere(dataFolder() + L"Designs\\" + designTitle + L".tme"));

    // The room keeps the design over a restart.
    ASSERT_TRUE(program->quit(120000)) << "the program did not end through its exit command";
    EXPECT_EQ("Scenario design", wornDesign(why)) << why;
    ASSERT_TRUE(program->start(capturePath()));
    ASSERT_TRUE(program->waitForWindow(view, 90000)) << "no program window after the restart";
    ASSERT_TRUE(settledFrame(restarted, why)) << why;
    EXPECT_LT(changedShare(after.picture, restarted.picture), 0.1) << "the room lost its design over the restart";
    EXPECT_TRUE(fileThere(dataFolder() + L"Designs\\" + designTitle + L".tme"));
}

TEST_F(ScenarioDesignEditor, Step2_ACancelledRunLeavesTheRoomAsItWas)
{
    ASSERT_TRUE(program && program->running() && program->window());
    std::string why;
    const std::string worn = wornDesign(why);
    EXPECT_EQ("Scenario design", worn) << why;
    cancelRun("design-cancel");
    EXPECT_EQ(worn, wornDesign(why)) << why;
}

} // namespace scenario
