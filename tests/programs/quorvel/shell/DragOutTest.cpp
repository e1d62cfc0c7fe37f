// Dragging the held icons out of the main window: the drag step of the frame, the drag loop
// (answered by the test) with the data it is given, and what each end of the drag leaves.
#include "ShellFixture.h"
#include "ShellTestFiles.h"

#include "platform/OleDragDrop.h"
#include "workspace/TutorialHooks.h"
#include "shell/Quorvel.h"
#include "workspace/Icon.h"

#include <shellapi.h>

#include <string>
#include <algorithm>
#include <vector>

namespace {

// One run of the drag loop as the test's stand-in saw it.
struct DragCall
{
    DWORD allowed = 0;
    std::vector<std::wstring> files; // CF_HDROP of the data object, through DragQueryFileW
    HRESULT question = E_FAIL;       // the source asked with the left button held
    HRESULT escape = E_FAIL;         // the source asked with Escape pressed
};
std::vector<DragCall> dragCalls;
// The next two are set by a test before it drags; answerDrag hands them back as the loop's result
// and effect.
HRESULT dragResult = DRAGDROP_S_DROP;
DWORD dragEffect = DROPEFFECT_NONE;
// Where the user lets go: the cursor is put there during the drag.
POINT releasePoint = {0, 0};

// Takes the place of the modal drag loop: it copies out the file list, puts the cursor at the
// release point, asks the source twice whether to go on, records all of it and returns the
// prepared answer without waiting for the mouse.
HRESULT WINAPI answerDrag(IDataObject* data, IDropSource* source, DWORD allowed, DWORD* effect)
{
    DragCall call;
    call.allowed = allowed;
    FORMATETC format = {CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    STGMEDIUM medium = {};
    if (data->GetData(&format, &medium) == S_OK) {
        const HDROP drop = static_cast<HDROP>(medium.hGlobal);
        // The index 0xFFFFFFFF asks for the number of files instead of a path.
        const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
        for (UINT i = 0; i < count; ++i) {
            wchar_t path[MAX_PATH] = {};
            DragQueryFileW(drop, i, path, MAX_PATH);
            call.files.push_back(path);
        }
        // The memory is freed only after the paths have been copied out of it.
        GlobalFree(medium.hGlobal);
    }
    // The cursor moves before the questions because the source's answer depends on its place: over
    // the room it cancels, beside it the drag goes on.
    SetCursorPos(releasePoint.x, releasePoint.y);
    call.question = source->QueryContinueDrag(FALSE, MK_LBUTTON);
    call.escape = source->QueryContinueDrag(TRUE, MK_LBUTTON);
    dragCalls.push_back(call);
    *effect = dragEffect;
    return dragResult;
}

class DragOutTest : public ShellTest
{
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        dragCalls.clear();
        // The call is a shared pointer that outlives the test, so TearDown needs the old value to
        // put back.
        saved = WinShell::OleDragDrop::dragDropCall;
        WinShell::OleDragDrop::dragDropCall = answerDrag;
        ASSERT_TRUE(makeWindow());
        ShowWindow(quorvel->getWindow(), SW_SHOW);
        ShowWindow(listView, SW_HIDE);
        area = screenRect(quorvel->getWindow());
        inside = {(area.left + area.right) / 2, (area.top + area.bottom) / 2};
        // For a window from (0, 0) to (800, 600), inside is (400, 300) and beside is (840, 640),
        // past both the right and the bottom edge.
        beside = {area.right + 40, area.bottom + 40};
        ASSERT_TRUE(quorvel->workspace.openDesktop());
    }

    void TearDown() override
    {
        WinShell::OleDragDrop::dragDropCall = saved;
        // carry leaves an icon as the held one, so the hold is cleared before the base fixture
        // takes its things down.
        GrabEntity::setHeld(nullptr, vec3d(), false);
        ShellTest::TearDown();
        for (const std::wstring& path : made)
            DeleteFileW(path.c_str());
        ShowWindow(listView, SW_SHOW);
    }

    // A desktop file's icon in the program's room.
    Icon* icon(const std::wstring& name)
    {
        const std::wstring path = desktopPath() + L"\\" + name;
        writeFile(path, "x");
        // Kept in the order of the calls, so made[0] is the path of a test's first icon; TearDown
        // deletes these files.
        made.push_back(path);
        // The creation notice is handed to the workspace directly, so the icon can be looked up at
        // once without waiting for the shell to report the file.
        quorvel->workspace.update(ItemIDList::fromPath(String(path.c_str())), ItemIDList(), SHCNE_CREATE);
        for (QVEntity* object : quorvel->workspace.getIcons())
            if (object->isIcon() && _wcsicmp(static_cast<Icon*>(object)->getPath().getText(), path.c_str()) == 0)
                return static_cast<Icon*>(object);
        // This failure does not stop the test, so callers assert that the pointers are not null
        // before using them.
        ADD_FAILURE() << "no icon for " << narrow(name);
        return nullptr;
    }

    // The icons selected and carried by the mouse, the first one held; saving suspended as a
    // drag leaves it.
    void carry(const std::vector<Icon*>& icons)
    {
        quorvel->workspace.selection.clear();
        for (Icon* one : icons)
            quorvel->workspace.selection.add(one);
        // The list must not be empty, as its first icon becomes the held one.
        GrabEntity::setHeld(icons[0], vec3d(), false);
        for (Icon* one : icons)
            one->beginDrag();
        // The mouse state is set by hand, since no button is really pressed.
        quorvel->workspace.leftDown = 1;
        quorvel->workspace.dragging = 1;
        quorvel->workspace.savingSuspended = 1;
    }

    // Dispatches what is already queued, such as the messages of a cursor move, and returns as
    // soon as the queue is empty.
    static void pump()
    {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&message);
    }

    decltype(WinShell::OleDragDrop::dragDropCall) saved = nullptr;
    std::vector<std::wstring> made;
    RECT area = {};
    POINT inside = {}, beside = {};
};

} // namespace

TEST_F(DragOutTest, CarryingAnIconPastTheWindowsEdgeStartsTheDragOfTheSelection)
{
    Icon* a = icon(L"q07 edge a.txt");
    Icon* b = icon(L"q07 edge b.txt");
    ASSERT_TRUE(a && b);
    dragResult = DRAGDROP_S_DROP;
    dragEffect = DROPEFFECT_MOVE;
    releasePoint = beside;

    // Only selected, not carried: no drag anywhere.
    quorvel->workspace.selection.add(a);
    SetCursorPos(beside.x, beside.y);
    pump();
    // The cursor is already beside the window here, so the missing drag can only come from nothing
    // being carried.
    EXPECT_FALSE(quorvel->dragOutStep());

    carry({a, b});
    SetCursorPos(inside.x, inside.y);
    pump();
    EXPECT_FALSE(quorvel->dragOutStep()) << "carried inside the room";
    EXPECT_TRUE(dragCalls.empty());

    SetCursorPos(beside.x, beside.y);
    pump();
    EXPECT_TRUE(quorvel->dragOutStep());
    ASSERT_EQ(1u, dragCalls.size());
    EXPECT_EQ(DWORD(DROPEFFECT_MOVE | DROPEFFECT_COPY), dragCalls[0].allowed);
    // The files come in the order in which the icons were selected.
    EXPECT_EQ((std::vector<std::wstring>{made[0], made[1]}), dragCalls[0].files);
    EXPECT_EQ(S_OK, dragCalls[0].question) << "beside the room the drag goes on";
    EXPECT_EQ(DRAGDROP_S_CANCEL, dragCalls[0].escape);
}

TEST_F(DragOutTest, EachEndOfTheDragLeavesTheIconsAsTheDropAsked)
{
    Icon* a = icon(L"q07 end a.txt");
    Icon* b = icon(L"q07 end b.txt");
    Icon* other = icon(L"q07 end other.txt");
    ASSERT_TRUE(a && b && other);
    const struct
    {
        const char* name;
        HRESULT result;
        DWORD effect;
        bool overRoom; // where the drag ended
        // The source's answer with the button held: S_OK beside the room, a cancel over it.
        HRESULT question;
        bool stillHeld;
        // The opposite of stillHeld in each case: the layout is saved once when the icons go back
        // and not while they stay held.
        bool saved;
    } cases[] = {
        {"moved: the shell's notices take the icons", DRAGDROP_S_DROP, DROPEFFECT_MOVE, false, S_OK, true, false},
        {"copied: the icons go back", DRAGDROP_S_DROP, DROPEFFECT_COPY, false, S_OK, false, true},
        {"dropped where nothing takes it", DRAGDROP_S_DROP, DROPEFFECT_NONE, false, S_OK, false, true},
        {"back over the room: still held", DRAGDROP_S_CANCEL, DROPEFFECT_NONE, true, DRAGDROP_S_CANCEL, true, false},
        {"Escape beside the room: the icons go back", DRAGDROP_S_CANCEL, DROPEFFECT_NONE, false, S_OK, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dragCalls.clear();
        dragResult = c.result;
        dragEffect = c.effect;
        releasePoint = c.overRoom ? inside : beside;
        carry({a, b});
        // The counter runs on through the cases, so each compares with its own start.
        const int saves = quorvel->workspace.layoutSaves;

        EXPECT_EQ(c.result, quorvel->dragOut());
        ASSERT_EQ(1u, dragCalls.size());
        EXPECT_EQ(c.question, dragCalls[0].question);
        EXPECT_EQ(c.stillHeld, a->isGrabbed());
        EXPECT_EQ(c.stillHeld, b->isGrabbed());
        EXPECT_EQ(c.stillHeld, quorvel->workspace.isIconCarried());
        // The icon outside the selection must stay untouched by the drag.
        EXPECT_FALSE(other->isGrabbed());
        EXPECT_EQ(saves + (c.saved ? 1 : 0), quorvel->workspace.layoutSaves);
        EXPECT_EQ(0, quorvel->workspace.savingSuspended) << "saving resumes after every drag";
        EXPECT_EQ((std::vector<QVEntity*>{a, b}), quorvel->workspace.selection.getSelected());
        // Two of the cases leave the icons held, so they are let go here and the next carry starts
        // from loose icons.
        a->releaseGrab();
        b->releaseGrab();
    }
}

namespace {

// The tutorial's side of the drag: which icons it heard dragged out, and the cancels.
class DragHooks : public TutorialHooks
{
public:
    void onDragOutStarted(QVEntity* icon) override { started.push_back(icon); }
    void onDragOutCancelled() override { ++cancelled; }

    std::vector<QVEntity*> started;
    int cancelled = 0;
};

} // namespace

TEST_F(DragOutTest, TheTutorialHearsOfTheDragAndOfItsCancel)
{
    Icon* a = icon(L"q07 lesson a.txt");
    Icon* b = icon(L"q07 lesson b.txt");
    ASSERT_TRUE(a && b);
    DragHooks hooks;
    // The hooks live on this test's stack, so the pointer is cleared at the end. The assertion
    // that can leave the test early stands before this line, and the checks after it do not
    // return.
    TutorialHooks::current = &hooks;
    const struct
    {
        const char* name;
        std::vector<Icon*> carried;
        HRESULT result;
        int cancels;
    } cases[] = {
        {"two icons dropped", {b, a}, DRAGDROP_S_DROP, 0},
        {"a drag cancelled", {a}, DRAGDROP_S_CANCEL, 1},
        {"another icon dropped", {b}, DRAGDROP_S_DROP, 0},
    };
    releasePoint = beside;
    // With a copy or a cancel beside the room the icons go back by themselves, so no case has to
    // release them.
    dragEffect = DROPEFFECT_COPY;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dragResult = c.result;
        carry(c.carried);
        // Cleared after carry, so that only what dragOut itself reports is counted.
        hooks.started.clear();
        hooks.cancelled = 0;
        quorvel->dragOut();
        std::vector<QVEntity*> expected(c.carried.begin(), c.carried.end());
        // Both lists are sorted because the order of the reports does not matter here; an icon
        // reported twice would still make them differ.
        std::sort(expected.begin(), expected.end());
        std::vector<QVEntity*> heard = hooks.started;
        std::sort(heard.begin(), heard.end());
        EXPECT_EQ(expected, heard) << "every carried icon is heard once";
        EXPECT_EQ(c.cancels, hooks.cancelled);
    }
    TutorialHooks::current = nullptr;
}

TEST_F(DragOutTest, WithoutASelectedIconNoDragStarts)
{
    quorvel->workspace.selection.clear();
    // S_FALSE tells that no drag took place, and the empty list below that the drag loop was never
    // entered.
    EXPECT_EQ(S_FALSE, quorvel->dragOut());
    EXPECT_TRUE(dragCalls.empty());
}
