// The program as a user meets it, under Wine on the desktop stand-in: a desktop folder of about
// twenty items becomes a room of icon bodies on the floor; an icon is thrown with the mouse; a new
// file appears as a body; the room and the places survive a restart, and a damaged room file
// comes back from its backup; the desktop comes back at the end. Proof by the program's own frame,
// by screenshots and by the files it leaves. The steps run in order on one program run (restarted
// in steps 4 and 5). Pictures of a failed check are kept in the build folder's
// "test-artefacts/scenario".
#include "ScenarioFixture.h"

#include <gtest/gtest.h>

#include <shlobj.h>
#include <shlwapi.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>

using namespace scenario;

TEST_F(Scenario, Step1_FirstStartShowsEveryItemAsABodyOnTheFloor)
{
    ASSERT_TRUE(program && program->window()) << "no program window in the shell view";
    Frame frame;
    RoomFile room;
    std::string why;
    ASSERT_TRUE(restingRoom(frame, room, why)) << why;
    std::wstring fileName;
    checkRoomFile(room, fileName);
    EXPECT_EQ("Blue silence", room.designName);
    EXPECT_EQ(1, room.active);

    const RoomBox box = RoomBox::forView(frame.picture.width, frame.picture.height);
    const std::vector<ShellItem> shown = shownItems();
    for (const ShellItem& item : shown) {
        const std::string name = narrow(item.displayName);
        int records = 0;
        for (const EntityRecord* body : room.itemRecords())
            records += body->itemName == name ? 1 : 0;
        EXPECT_EQ(1, records) << "records of the shown item \"" << name << "\" (" << narrow(item.parsingName) << ")";
        const EntityRecord* body = room.findItem(name);
        if (body) {
            EXPECT_TRUE(onFloor(*body, box)) << name << " lies at (" << body->x() << ", " << body->y() << ", "
                                             << body->z() << ")";
        }
    }
    // Computer and the Recycle Bin by kind, whatever else Wine's desktop lists: both are shown
    // (so each has its one body above); the Recycle Bin's body is of its own category.
    EXPECT_TRUE(findClass(shown, computerValue)) << "the shell lists no Computer";
    const ShellItem* bin = findClass(shown, recycleBinValue);
    EXPECT_TRUE(bin) << "the shell lists no Recycle Bin";
    const EntityRecord* binBody = bin ? room.findItem(narrow(bin->displayName)) : nullptr;
    EXPECT_TRUE(binBody && binBody->category == "SysRecycleBin") << "the Recycle Bin's body";
    if (!findShown(shown, L"Secret.txt")) {
        EXPECT_FALSE(room.findItem("Secret.txt") || room.findItem("Secret")) << "the hidden file has no body";
    }
    checkPictures("step1", frame, room);
}

TEST_F(Scenario, Step2_AGrabbedIconThrownWithTheMouseLandsElsewhereInTheRoom)
{
    ASSERT_TRUE(program && program->running() && program->window());
    Frame frame;
    RoomFile room;
    std::string why;
    ASSERT_TRUE(restingRoom(frame, room, why)) << why;
    ASSERT_FALSE(room.itemRecords().empty()) << "no icon bodies";
    // A text file's icon with room for the throw on the picture: 200 pixels to its right lies
    // open floor, no other body near (a release over a folder or program would drop it there).
    const std::vector<ShellItem> shown = shownItems();
    const int throwLength = 200;
    auto openFloorAt = [&](float qx, float qy, const EntityRecord* except) {
        for (const EntityRecord* other : room.itemRecords()) {
            float ox = 0, oy = 0;
            if (other != except && frame.project(other->x(), other->y(), other->z(), ox, oy) &&
                std::hypot(ox - qx, oy - qy) < 100.0f)
                return false;
        }
        return true;
    };
    const EntityRecord* thrown = nullptr;
    float px = 0, py = 0;
    for (const wchar_t* candidate : {L"Notes.txt", L"Readme.txt", L"Letter.txt", L"Report.txt", L"Todo list.txt"}) {
        const ShellItem* item = findShown(shown, candidate);
        const EntityRecord* body = item ? room.findItem(narrow(item->displayName)) : nullptr;
        if (body && frame.project(body->x(), body->y(), body->z(), px, py) && px > 60 &&
            px + throwLength < frame.picture.width - 60 && py > 60 && py < frame.picture.height - 60 &&
            openFloorAt(px + throwLength, py, body)) {
            thrown = body;
            break;
        }
    }
    ASSERT_TRUE(thrown) << "no text file's icon with room to be thrown";
    const EntityRecord start = *thrown;
    POINT origin = {0, 0};
    ClientToScreen(program->window(), &origin);
    const int x = origin.x + int(px), y = origin.y + int(py);
    mouseTo(x, y);
    Sleep(500);
    mouseButton(true);
    Sleep(400);
    // 200 pixels to the right in 20 steps, released while still moving; a frame is awaited
    // after each step, so that the body follows the cursor at any frame rate.
    Frame dragged;
    for (int step = 1; step <= 20; ++step) {
        mouseTo(x + throwLength * step / 20, y);
        ASSERT_TRUE(program->requestFrame(dragged, 30000, why)) << why;
    }
    mouseButton(false);
    mouseTo(x + throwLength + 100, y + 150);

    RoomFile after;
    ASSERT_TRUE(restingRoom(frame, after, why)) << why;
    const EntityRecord* landed = after.findItem(start.itemName);
    ASSERT_TRUE(landed) << start.itemName << " lost its body";
    EXPECT_LE(1.0f, distance(start, *landed)) << start.itemName << " moved from (" << start.x() << ", " << start.y()
                                              << ", " << start.z() << ") to (" << landed->x() << ", " << landed->y()
                                              << ", " << landed->z() << ")";
    EXPECT_TRUE(RoomBox::forView(frame.picture.width, frame.picture.height)
                    .contains(landed->x(), landed->y(), landed->z(), 0.0f))
        << "it rests inside the room box";
    for (const EntityRecord* body : room.itemRecords()) {
        const EntityRecord* now = after.findItem(body->itemName);
        if (body->itemName == start.itemName)
            continue;
        ASSERT_TRUE(now) << body->itemName << " lost its body";
        EXPECT_GE(0.05f, distance(*body, *now)) << body->itemName << " moved";
    }
}

TEST_F(Scenario, Step3_AFileMadeByAnotherProcessLiesOnTheFloorWithinTwoSeconds)
{
    ASSERT_TRUE(program && program->running() && program->window());
    const std::wstring path = desktopFolder() + L"\\Arrived.txt";
    ASSERT_TRUE(writeBytes(path, bytesOf("new\r\n")));
    // Both times on the file system's clock: the new file's and that of the first room file
    // saved with the body on the floor (an upper bound of when it got there).
    const uint64_t made = lastWriteMilliseconds(path);
    const DWORD start = GetTickCount();
    std::string name, last = "no body";
    uint64_t lying = 0;
    while (!lying && GetTickCount() - start < 10000) {
        Frame frame;
        std::string why;
        ASSERT_TRUE(program->requestFrame(frame, 10000, why)) << why;
        const std::vector<ShellItem> shown = shownItems();
        const ShellItem* item = findShown(shown, L"Arrived.txt");
        if (item)
            name = narrow(item->displayName);
        const std::vector<std::wstring> files = roomFiles();
        RoomFile room;
        if (!item || files.size() != 1)
            continue;
        const std::wstring roomPath = dataFolder() + L"Rooms\\" + files[0];
        const uint64_t saved = lastWriteMilliseconds(roomPath);
        const EntityRecord* body = room.parse(readBytes(roomPath), why) ? room.findItem(name) : nullptr;
        if (body && onFloor(*body, RoomBox::forView(frame.picture.width, frame.picture.height)))
            lying = saved;
        else if (body)
            last = "its body at (" + std::to_string(body->x()) + ", " + std::to_string(body->y()) + ", " +
                   std::to_string(body->z()) + ")";
    }
    ASSERT_FALSE(name.empty()) << "the shell does not list the new file";
    ASSERT_TRUE(lying) << "no body of the new file on the floor within 10 s: " << last;
    EXPECT_GE(int64_t(2000), int64_t(lying) - int64_t(made)) << "milliseconds until the new body lay on the floor";
}

// "Pile here" by mouse and Ctrl: a lasso around some icons selects them, a press with Ctrl on
// open floor makes a pile there that takes them. The pile shows a stack where it stands, the
// room file binds the icons to it, and an icon dropped onto it leaves it in the room with its
// icons. The restart of step 4 then finds it again. It runs before the steps that click,
// delete and open icons, which leave no two text icons alone on the floor; the files those
// steps use stay out of the pile.
TEST_F(Scenario, Step3a_PileHereGathersTheSelectedIconsIntoAPileThatShowsThem)
{
    ASSERT_TRUE(program && program->running() && program->window());
    Frame frame;
    RoomFile room;
    std::string why;
    ASSERT_TRUE(restingRoom(frame, room, why)) << why;
    auto pixelOf = [&](const EntityRecord& body, POINT& at) {
        float px = 0, py = 0;
        if (!frame.project(body.x(), body.y(), body.z(), px, py))
            return false;
        at.x = LONG(px);
        at.y = LONG(py);
        return px > 80 && py > 80 && px < frame.picture.width - 80 && py < frame.picture.height - 80;
    };
    // The text files' icons on the picture; the files of the later steps stay out.
    auto textIcons = [&]() {
        std::vector<POINT> texts;
        const std::vector<ShellItem> shown = shownItems();
        for (const wchar_t* candidate :
             {L"Config.ini", L"Page.html", L"Letter.txt", L"Report.txt", L"Notes.txt", L"Todo list.txt"}) {
            const ShellItem* item = findShown(shown, candidate);
            const EntityRecord* body = item ? room.findItem(narrow(item->displayName)) : nullptr;
            POINT at;
            if (body && pixelOf(*body, at))
                texts.push_back(at);
        }
        return texts;
    };
    // A point of open floor with no body within clearance pixels; x -1 when there is none.
    auto openFloor = [&](float clearance) {
        for (int y = frame.picture.height * 2 / 3; y > 100; y -= 20)
            for (int x = 100; x < frame.picture.width - 100; x += 20) {
                bool open = true;
                for (const EntityRecord* body : room.itemRecords()) {
                    float px = 0, py = 0;
                    open = open && !(frame.project(body->x(), body->y(), body->z(), px, py) &&
                                     std::hypot(px - x, py - y) < clearance);
                }
                if (open)
                    return POINT{x, y};
            }
        return POINT{-1, -1};
    };
    POINT origin = {0, 0};
    ClientToScreen(program->window(), &origin);

    // The start lays the icons out in rows too close for a lasso around two of them alone: two
    // text files' icons are first carried onto open floor, held still before the release so
    // that they are set down, not thrown; the second goes beside where the first came to rest.
    // The rows lie on the left: the second is set down left of the first, so its way does not
    // pass over it.
    {
        const std::vector<POINT> texts = textIcons();
        ASSERT_LE(2u, texts.size()) << "fewer than two text files' icons on the picture";
        const std::wstring firstName = [&]() {
            for (const wchar_t* candidate :
                 {L"Config.ini", L"Page.html", L"Letter.txt", L"Report.txt", L"Notes.txt", L"Todo list.txt"}) {
                const ShellItem* item = findShown(shownItems(), candidate);
                const EntityRecord* body = item ? room.findItem(narrow(item->displayName)) : nullptr;
                POINT at;
                if (body && pixelOf(*body, at) && at.x == texts[0].x && at.y == texts[0].y)
                    return std::wstring(candidate);
            }
            return std::wstring();
        }();
        POINT to = openFloor(220.0f);
        ASSERT_GE(to.x, 0) << "no open floor for two icons";
        for (int i = 0; i < 2; ++i) {
            const POINT from = texts[i];
            mouseTo(origin.x + from.x, origin.y + from.y);
            Sleep(400);
            mouseButton(true);
            Sleep(400);
            // A frame is awaited after each step and several at the end, so that the icon
            // follows and comes to a stop under the cursor at any frame rate.
            Frame carried;
            for (int step = 1; step <= 25; ++step) {
                mouseTo(origin.x + from.x + (to.x - from.x) * step / 25,
                        origin.y + from.y + (to.y - from.y) * step / 25);
                ASSERT_TRUE(program->requestFrame(carried, 30000, why)) << why;
            }
            Sleep(800);
            for (int held = 0; held < 10; ++held)
                ASSERT_TRUE(program->requestFrame(carried, 30000, why)) << why;
            mouseButton(false);
            Sleep(500);
            mouseTo(origin.x + 5, origin.y + 5);
            ASSERT_TRUE(restingRoom(frame, room, why)) << why;
            const ShellItem* first = findShown(shownItems(), firstName);
            const EntityRecord* body = first ? room.findItem(narrow(first->displayName)) : nullptr;
            POINT landed = {-1, -1};
            const bool shown = body && pixelOf(*body, landed);
            if (!shown)
                keep("step3a", frame.picture, "carried");
            ASSERT_TRUE(shown) << "the first carried icon left the picture after carry " << i << ": carried to "
                               << to.x << ", " << to.y << ", now at " << landed.x << ", " << landed.y;
            to = POINT{landed.x - 100, landed.y};
        }
    }
    const std::vector<const EntityRecord*> bodies = room.itemRecords();
    // Two text files' icons near each other (no other body within the lasso), and open floor
    // away from every body for the pile.
    const std::vector<POINT> texts = textIcons();
    auto apart = [](POINT a, POINT b) { return std::hypot(float(a.x - b.x), float(a.y - b.y)); };
    std::vector<POINT> chosen;
    for (size_t i = 0; i < texts.size() && chosen.empty(); ++i)
        for (size_t j = i + 1; j < texts.size() && chosen.empty(); ++j) {
            const float d = apart(texts[i], texts[j]);
            const POINT mid = {(texts[i].x + texts[j].x) / 2, (texts[i].y + texts[j].y) / 2};
            int inside = 0;
            for (const EntityRecord* body : bodies) {
                float px = 0, py = 0;
                if (frame.project(body->x(), body->y(), body->z(), px, py) &&
                    std::hypot(px - mid.x, py - mid.y) < 0.5f * d + 45.0f)
                    ++inside;
            }
            if (d < 160.0f && inside == 2)
                chosen = {texts[i], texts[j]};
        }
    ASSERT_EQ(2u, chosen.size()) << "no two text files' icons near each other and alone";
    const POINT floor = openFloor(140.0f);
    ASSERT_GE(floor.x, 0) << "no open floor for the pile";
    // Light (paper) pixels around a point of the picture (the pile's board and its sheets).
    auto marked = [&](const Picture& picture, POINT at) {
        int count = 0;
        for (int y = at.y - 80; y <= at.y + 80; ++y)
            for (int x = at.x - 100; x <= at.x + 100; ++x) {
                const uint32_t p = picture.at(x, y);
                const uint32_t r = (p >> 16) & 255, g = (p >> 8) & 255, b = p & 255;
                // Paper as the room lights it (about 136, 130, 119): light and not blue.
                count += p != ~0u && r > 105 && g > 100 && b > 90 && r >= b ? 1 : 0;
            }
        return count;
    };
    const Picture empty = frame.picture;

    // The lasso: a loop around both icons, drawn from open floor below them. The program takes
    // the cursor into the band once a frame: after each point of the loop a frame is awaited,
    // so that the band closes round both at any frame rate.
    const int cx = (chosen[0].x + chosen[1].x) / 2, cy = (chosen[0].y + chosen[1].y) / 2;
    const float radius = 30.0f + 0.5f * apart(chosen[0], chosen[1]);
    mouseTo(origin.x + cx, origin.y + cy + int(radius));
    Sleep(300);
    mouseButton(true);
    Frame drawn;
    for (int step = 0; step <= 18; ++step) {
        const float a = float(step) / 18.0f * 6.2831853f;
        mouseTo(origin.x + cx + int(radius * std::sin(a)), origin.y + cy + int(radius * std::cos(a)));
        ASSERT_TRUE(program->requestFrame(drawn, 30000, why)) << why;
    }
    mouseButton(false);
    Sleep(500);
    mouseTo(origin.x + floor.x, origin.y + floor.y);
    Sleep(300);
    keyDown(VK_CONTROL, true);
    Sleep(200);
    mouseButton(true);
    Sleep(200);
    mouseButton(false);
    keyDown(VK_CONTROL, false);
    mouseTo(origin.x + 5, origin.y + 5);

    RoomFile piled;
    ASSERT_TRUE(restingRoom(frame, piled, why)) << why;
    const EntityRecord* pile = nullptr;
    for (const EntityRecord& record : piled.records)
        if (record.category == "SysPile")
            pile = &record;
    ASSERT_TRUE(pile) << "no pile in the room file";
    EXPECT_EQ(2, piled.trayBindings) << "icons bound to the pile";
    for (const RoomFile::Binding& binding : piled.bindings) {
        EXPECT_EQ(pile->itemName, binding.tray) << binding.item;
        for (const EntityRecord* body : piled.itemRecords())
            EXPECT_TRUE(body->itemName2.empty() || binding.item.size() < body->itemName2.size() ||
                        binding.item.compare(binding.item.size() - body->itemName2.size(), std::string::npos,
                                             body->itemName2) != 0)
                << binding.item << " is in the pile and still has a body";
    }
    // Where the pile stands: paper on its board that the empty floor did not show.
    float px = 0, py = 0;
    ASSERT_TRUE(frame.project(pile->x(), pile->y(), pile->z(), px, py));
    const POINT at = {LONG(px), LONG(py)};
    const int before = marked(empty, at), after = marked(frame.picture, at);
    EXPECT_LE(before + 40, after) << "the pile shows no paper where it stands";
    if (after < before + 40)
        keep("step3a", frame.picture, "pile");
}

TEST_F(Scenario, Step3b_DeleteAsksAndMovesTheClickedFileToTheRecycleBin)
{
    ASSERT_TRUE(program && program->running() && program->window());
    Frame frame;
    RoomFile room;
    std::string why;
    ASSERT_TRUE(restingRoom(frame, room, why)) << why;
    const wchar_t fileName[] = L"Shopping.txt";
    const std::wstring path = desktopFolder() + L"\\" + fileName;
    POINT at;
    ASSERT_TRUE(iconOnScreen(fileName, frame, room, at)) << "no body of the file on the picture";
    const HWND other = keyboardElsewhere();
    leftClickAt(at);
    DestroyWindow(other);
    ASSERT_TRUE(awaitProgramKeyboard()) << "the program's window has no keyboard after the click";
    pressKey(VK_DELETE);
    const HWND question = waitForWindowOf(program->id(), L"#32770", 10000);
    ASSERT_TRUE(question) << "Delete shows no question";
    EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(path.c_str())) << "the file went before the answer";
    // The answer by a click on the question's Yes button.
    const HWND yes = GetDlgItem(question, IDYES);
    ASSERT_TRUE(yes) << "the question has no Yes button";
    RECT button;
    GetWindowRect(yes, &button);
    leftClickAt(POINT{(button.left + button.right) / 2, (button.top + button.bottom) / 2});
    const DWORD start = GetTickCount();
    while (GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES && GetTickCount() - start < 10000)
        Sleep(100);
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(path.c_str())) << "the file is still on the desktop";
    const std::vector<std::wstring> binned = recycleBinNames();
    const bool inBin = std::find(binned.begin(), binned.end(), std::wstring(fileName)) != binned.end() ||
                       std::find(binned.begin(), binned.end(), std::wstring(L"Shopping")) != binned.end();
    EXPECT_TRUE(inBin) << "the file is not in the Recycle Bin (" << binned.size() << " items there)";
}

TEST_F(Scenario, Step3c_EnterAndADoubleClickOpenAFileWithItsDefaultVerb)
{
    ASSERT_TRUE(program && program->running() && program->window());
    struct Case
    {
        const wchar_t* fileName;
        bool doubleClick;
    };
    const Case cases[] = {{L"Opened by Enter.qvscenario", false}, {L"Opened by a double-click.qvscenario", true}};
    for (const Case& test : cases) {
        SCOPED_TRACE(narrow(test.fileName));
        std::string why;
        EXPECT_TRUE(openedAsUser(test.fileName, test.doubleClick, why)) << why;
    }
}

TEST_F(Scenario, Step3d_AShortRightClickShowsTheItemsMenuOrTheDesktopsMenu)
{
    ASSERT_TRUE(program && program->running() && program->window());
    Frame frame;
    RoomFile room;
    std::string why;
    ASSERT_TRUE(restingRoom(frame, room, why)) << why;
    POINT at;
    ASSERT_TRUE(iconOnScreen(L"Readme.txt", frame, room, at)) << "no body of the file on the picture";
    struct Case
    {
        const char* what;
        bool onIcon;
        DWORD held;
    };
    const Case cases[] = {{"item-menu", true, 60}, {"icon-menu", true, 600}, {"desktop-menu", false, 60}};
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        POINT target = at;
        if (!test.onIcon) {
            // Open floor: the client corner farthest from every body.
            RECT client;
            GetClientRect(program->window(), &client);
            POINT origin = {0, 0};
            ClientToScreen(program->window(), &origin);
            float best = -1;
            for (POINT corner : {POINT{60, client.bottom - 60}, POINT{client.right - 60, client.bottom - 60}}) {
                float nearest = 1e9f;
                for (const EntityRecord* body : room.itemRecords()) {
                    float px = 0, py = 0;
                    if (frame.project(body->x(), body->y(), body->z(), px, py))
                        nearest = std::min(nearest, std::hypot(px - corner.x, py - corner.y));
                }
                if (nearest > best) {
                    best = nearest;
                    target = POINT{origin.x + corner.x, origin.y + corner.y};
                }
            }
        }
        // With icons selected the floor offers the program's menu of the selection: a click
        // on the floor selects nothing first.
        if (!test.onIcon)
            leftClickAt(target);
        mouseTo(target.x, target.y);
        Sleep(400);
        rightClick(test.held);
        const DWORD process = test.onIcon ? program->id() : standIn->id();
        const HWND menu = waitForWindowOf(process, L"#32768", 15000);
        EXPECT_TRUE(menu) << "no menu after a right click held " << test.held << " ms";
        if (menu) {
            EXPECT_TRUE(keepMenuShot("step3d", menu, test.what)) << "the menu's picture shows no entries";
            RECT shown;
            GetWindowRect(menu, &shown);
            EXPECT_LE(3 * GetSystemMetrics(SM_CYMENU) / 2, shown.bottom - shown.top) << "a menu of several entries";
        }
        pressKey(VK_ESCAPE);
        const DWORD start = GetTickCount();
        while (visibleWindowOf(process, L"#32768") && GetTickCount() - start < 5000)
            Sleep(100);
        if (visibleWindowOf(process, L"#32768")) {
            ADD_FAILURE() << "Escape leaves the menu open";
            PostMessageW(test.onIcon ? program->window() : standIn->progman(), WM_CANCELMODE, 0, 0);
        }
    }
}

// A save as many editors make it: the new content goes into a temporary file beside the file,
// which is then renamed over it. The file keeps its one icon at its place, and the room file
// one record for it.
TEST_F(Scenario, Step3e_ASaveThroughATemporaryFileLeavesOneIconAtItsPlace)
{
    ASSERT_TRUE(program && program->running() && program->window());
    Frame frame;
    RoomFile before;
    std::string why;
    ASSERT_TRUE(restingRoom(frame, before, why)) << why;
    const std::vector<ShellItem> shown = shownItems();
    const ShellItem* item = findShown(shown, L"Table.csv");
    ASSERT_TRUE(item) << "the shell does not list Table.csv";
    const std::string name = narrow(item->displayName);
    const EntityRecord* was = before.findItem(name);
    ASSERT_TRUE(was) << name << " has no body";
    const EntityRecord place = *was;

    const std::wstring real = desktopFolder() + L"\\Table.csv";
    const std::wstring temporary = desktopFolder() + L"\\Table.csv.tmp";
    ASSERT_TRUE(writeBytes(temporary, bytesOf("a;b\r\n1;2\r\n")));
    // The program shows the temporary file before it is renamed, as it would for a slow editor.
    bool seen = false;
    for (DWORD start = GetTickCount(); !seen && GetTickCount() - start < 10000;) {
        RoomFile room;
        ASSERT_TRUE(program->requestFrame(frame, 30000, why)) << why;
        const std::vector<std::wstring> files = roomFiles();
        if (files.size() == 1 && room.parse(readBytes(dataFolder() + L"Rooms\\" + files[0]), why))
            for (const EntityRecord* body : room.itemRecords())
                seen = seen || body->itemName2 == "Table.csv.tmp";
    }
    EXPECT_TRUE(seen) << "the temporary file got no body";
    ASSERT_TRUE(MoveFileExW(temporary.c_str(), real.c_str(), MOVEFILE_REPLACE_EXISTING));

    RoomFile after;
    ASSERT_TRUE(restingRoom(frame, after, why)) << why;
    // By display name (which may hide both extensions) and by the file name stored beside it.
    int records = 0, files = 0, temporaries = 0;
    for (const EntityRecord* body : after.itemRecords()) {
        records += body->itemName == name ? 1 : 0;
        files += body->itemName2 == "Table.csv" ? 1 : 0;
        temporaries += body->itemName2 == "Table.csv.tmp" ? 1 : 0;
    }
    EXPECT_EQ(1, records) << "records named " << name;
    EXPECT_EQ(1, files) << "records of Table.csv";
    EXPECT_EQ(0, temporaries) << "records of the temporary file";
    const EntityRecord* now = after.findItem(name);
    ASSERT_TRUE(now);
    EXPECT_GE(0.05f, distance(place, *now)) << name << " left its place";
}

namespace {

// The files on the clipboard (CF_HDROP) and its preferred drop effect (0 when it names none),
// read as another program reads them.
bool readClipboardFiles(std::vector<std::wstring>& files, DWORD& effect)
{
    files.clear();
    effect = 0;
    bool open = false;
    for (int attempt = 0; attempt < 40 && !(open = OpenClipboard(nullptr) != 0); ++attempt)
        Sleep(50);
    if (!open)
        return false;
    if (HANDLE drop = GetClipboardData(CF_HDROP)) {
        const UINT count = DragQueryFileW(static_cast<HDROP>(drop), 0xFFFFFFFF, nullptr, 0);
        for (UINT i = 0; i < count; ++i) {
            wchar_t path[MAX_PATH] = {};
            DragQueryFileW(static_cast<HDROP>(drop), i, path, MAX_PATH);
            files.push_back(path);
        }
    }
    if (HANDLE data = GetClipboardData(RegisterClipboardFormatW(CFSTR_PREFERREDDROPEFFECT))) {
        const void* bytes = GlobalLock(data);
        if (bytes && GlobalSize(data) >= sizeof(DWORD))
            memcpy(&effect, bytes, sizeof(DWORD));
        GlobalUnlock(data);
    }
    CloseClipboard();
    return true;
}

HGLOBAL globalCopy(const void* bytes, size_t size)
{
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, size);
    if (memory) {
        memcpy(GlobalLock(memory), bytes, size);
        GlobalUnlock(memory);
    }
    return memory;
}

// Puts one file on the clipboard with a preferred drop effect, as Explorer's copy or cut does;
// with no file the clipboard is only emptied.
bool putClipboardFile(const std::wstring& path, DWORD effect)
{
    bool open = false;
    for (int attempt = 0; attempt < 40 && !(open = OpenClipboard(nullptr) != 0); ++attempt)
        Sleep(50);
    if (!open)
        return false;
    EmptyClipboard();
    bool ok = true;
    if (!path.empty()) {
        std::vector<uint8_t> bytes(sizeof(DROPFILES) + (path.size() + 2) * sizeof(wchar_t), 0);
        DROPFILES header = {};
        header.pFiles = sizeof(DROPFILES);
        header.fWide = TRUE;
        memcpy(bytes.data(), &header, sizeof header);
        memcpy(bytes.data() + sizeof header, path.c_str(), path.size() * sizeof(wchar_t));
        ok = SetClipboardData(CF_HDROP, globalCopy(bytes.data(), bytes.size())) &&
             SetClipboardData(RegisterClipboardFormatW(CFSTR_PREFERREDDROPEFFECT), globalCopy(&effect, sizeof effect));
    }
    CloseClipboard();
    return ok;
}

void pressWithControl(WORD key)
{
    keyDown(VK_CONTROL, true);
    Sleep(50);
    pressKey(key);
    Sleep(50);
    keyDown(VK_CONTROL, false);
}

// The clipboard's files once it names some, or after the time.
std::vector<std::wstring> awaitClipboardFiles(DWORD& effect, DWORD milliseconds = 5000)
{
    std::vector<std::wstring> files;
    const DWORD start = GetTickCount();
    while (readClipboardFiles(files, effect) && files.empty() && GetTickCount() - start < milliseconds)
        Sleep(100);
    return files;
}

bool exists(const std::wstring& path)
{
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

} // namespace

// Ctrl+C and Ctrl+X on the program's window put the clicked icon's file on the clipboard for
// copy or move, as another program reads it.
TEST_F(Scenario, Step3f_CtrlCAndCtrlXPutTheClickedIconsFileOnTheClipboardForCopyOrMove)
{
    ASSERT_TRUE(program && program->running() && program->window());
    Frame frame;
    RoomFile room;
    std::string why;
    ASSERT_TRUE(restingRoom(frame, room, why)) << why;
    const wchar_t* clicked = nullptr;
    POINT at;
    for (const wchar_t* candidate : {L"Readme.txt", L"Notes.txt", L"Letter.txt", L"Report.txt", L"Todo list.txt"})
        if (!clicked && iconOnScreen(candidate, frame, room, at))
            clicked = candidate;
    ASSERT_TRUE(clicked) << "no text file's body on the picture";
    const std::wstring path = desktopFolder() + L"\\" + clicked;
    const HWND other = keyboardElsewhere();
    leftClickAt(at);
    DestroyWindow(other);
    // The desktop hands the keyboard on once the button is up.
    ASSERT_TRUE(awaitProgramKeyboard()) << "the program's window has no keyboard after the click";
    const struct
    {
        WORD key;
        DWORD effect;
    } copies[] = {{'C', DROPEFFECT_COPY}, {'X', DROPEFFECT_MOVE}};
    for (const auto& c : copies) {
        SCOPED_TRACE(std::string("Ctrl+") + char(c.key));
        ASSERT_TRUE(putClipboardFile(std::wstring(), 0)) << "the clipboard cannot be opened";
        pressWithControl(c.key);
        DWORD effect = 0;
        const std::vector<std::wstring> files = awaitClipboardFiles(effect);
        ASSERT_EQ(1u, files.size()) << "files on the clipboard";
        EXPECT_EQ(0, lstrcmpiW(path.c_str(), files[0].c_str())) << narrow(files[0]);
        // The shell's convention: the link effect as well.
        EXPECT_EQ(c.effect | DROPEFFECT_LINK, effect) << "the preferred drop effect";
        EXPECT_TRUE(exists(path)) << "the file stays until it is pasted";
    }
    putClipboardFile(std::wstring(), 0);
}

// Ctrl+V on the program's window pastes a file that another program put on the clipboard into
// the desktop folder, where it gets its body: copied or moved as the clipboard's effect says.
// Off: Wine's context menu of the desktop folder's item answers the "paste" verb with E_FAIL,
// so the paste puts nothing into the folder.
TEST_F(Scenario, DISABLED_Step3g_CtrlVPastesAFileOfAnotherProgramIntoTheDesktopFolder)
{
    ASSERT_TRUE(program && program->running() && program->window());
    Frame frame;
    RoomFile room;
    std::string why;
    ASSERT_TRUE(restingRoom(frame, room, why)) << why;
    POINT at;
    ASSERT_TRUE(iconOnScreen(L"Readme.txt", frame, room, at)) << "no body of the file on the picture";
    const HWND other = keyboardElsewhere();
    leftClickAt(at);
    DestroyWindow(other);
    const std::wstring source = buildPath(L"scenario-paste");
    CreateDirectoryW(source.c_str(), nullptr);
    const struct
    {
        const wchar_t* name;
        DWORD effect;
        bool sourceStays;
    } pastes[] = {{L"Pasted copy.txt", DROPEFFECT_COPY, true}, {L"Pasted move.txt", DROPEFFECT_MOVE, false}};
    for (const auto& c : pastes) {
        SCOPED_TRACE(narrow(c.name));
        const std::wstring from = source + L"\\" + c.name, to = desktopFolder() + L"\\" + c.name;
        ASSERT_TRUE(writeBytes(from, bytesOf("pasted\r\n")));
        ASSERT_TRUE(putClipboardFile(from, c.effect));
        pressWithControl('V');
        const DWORD start = GetTickCount();
        while (!(exists(to) && exists(from) == c.sourceStays) && GetTickCount() - start < 10000)
            Sleep(100);
        EXPECT_TRUE(exists(to)) << "nothing was pasted into the desktop folder";
        EXPECT_EQ(c.sourceStays, exists(from)) << "the source after the paste";
    }
    ASSERT_TRUE(roomWith({pastes[0].name, pastes[1].name}, frame, room, why)) << why;
    for (const auto& c : pastes)
        DeleteFileW((desktopFolder() + L"\\" + c.name).c_str());
    deleteTree(source);
    putClipboardFile(std::wstring(), 0);
}

namespace {

// The neighbour an arrow key selects, by the icons' places in the room file: the nearest item
// in the key's direction on the floor (right and left where the direction's x part passes
// 0.7071, else up for a positive y). Null when there is none; false when a place lies so near
// a direction's edge or a distance so near the nearest that the program's own centres could
// decide otherwise.
bool arrowNeighbour(const std::vector<const EntityRecord*>& bodies, const EntityRecord* from, WORD key,
                    const EntityRecord*& found)
{
    const float diagonal = 0.70710677f, edge = 0.05f, closeBy = 0.15f;
    auto side = [&](const EntityRecord* to, bool& clear) {
        float dx = to->x() - from->x(), dy = to->y() - from->y();
        const float length = std::hypot(dx, dy);
        if (length > 0.0f) {
            dx /= length;
            dy /= length;
        }
        clear = std::fabs(std::fabs(dx) - diagonal) > edge && std::fabs(std::fabs(dy) - diagonal) > edge;
        return WORD(dx > diagonal ? VK_RIGHT : dx < -diagonal ? VK_LEFT : dy > diagonal ? VK_UP : VK_DOWN);
    };
    auto distance3 = [&](const EntityRecord* to) {
        return std::sqrt((to->x() - from->x()) * (to->x() - from->x()) + (to->y() - from->y()) * (to->y() - from->y()) +
                         (to->z() - from->z()) * (to->z() - from->z()));
    };
    found = nullptr;
    for (const EntityRecord* body : bodies) {
        bool clear = false;
        if (body != from && side(body, clear) == key && (!found || distance3(body) < distance3(found)))
            found = body;
    }
    const float reach = found ? distance3(found) + closeBy : 1e9f;
    for (const EntityRecord* body : bodies) {
        bool clear = false;
        const WORD way = body != from ? side(body, clear) : 0;
        if (body == from || body == found || distance3(body) > reach)
            continue;
        if (!clear || way == key)
            return false;
    }
    return true;
}

// The bodies an arrow key may select: the items' and the piles'.
std::vector<const EntityRecord*> selectableBodies(const RoomFile& room)
{
    std::vector<const EntityRecord*> bodies = room.itemRecords();
    for (const EntityRecord& record : room.records)
        if (record.category == "SysPile" && std::find(bodies.begin(), bodies.end(), &record) == bodies.end())
            bodies.push_back(&record);
    return bodies;
}

} // namespace

// The arrow keys move the selection to the nearest icon in their direction; with none there
// the selection stays. Which icon is selected shows in what Ctrl+C puts on the clipboard.
TEST_F(Scenario, Step3h_ArrowKeysMoveTheSelectionToTheNearestIconInTheirDirection)
{
    ASSERT_TRUE(program && program->running() && program->window());
    Frame frame;
    RoomFile room;
    std::string why;
    ASSERT_TRUE(restingRoom(frame, room, why)) << why;
    // A pile (step 3a) is a neighbour too: a key towards it selects no file.
    const std::vector<const EntityRecord*> bodies = selectableBodies(room);
    auto isFile = [&](const EntityRecord* body) {
        return !body->itemName2.empty() && exists(desktopFolder() + L"\\" +
                                                  std::wstring(body->itemName2.begin(), body->itemName2.end()));
    };
    // Cases whose outcome the places decide clearly: a file's icon on the picture, a key, and
    // the file's icon it selects (or none: the selection stays).
    struct Case
    {
        const EntityRecord* from;
        WORD key;
        const EntityRecord* to;
    };
    std::vector<Case> cases;
    bool stays = false;
    for (const EntityRecord* from : bodies) {
        POINT at;
        const std::wstring name(from->itemName2.begin(), from->itemName2.end());
        if (!isFile(from) || !iconOnScreen(name.c_str(), frame, room, at))
            continue;
        for (WORD key : {WORD(VK_LEFT), WORD(VK_UP), WORD(VK_RIGHT), WORD(VK_DOWN)}) {
            const EntityRecord* to = nullptr;
            if (!arrowNeighbour(bodies, from, key, to) || (to && !isFile(to)) || (!to && stays))
                continue;
            bool keyTaken = false;
            for (const Case& c : cases)
                keyTaken = keyTaken || (c.key == key && c.to);
            if (to && keyTaken)
                continue;
            stays = stays || !to;
            cases.push_back({from, key, to});
        }
    }
    ASSERT_LE(3u, cases.size()) << "fewer than three arrow keys with a clear outcome";
    // The moves first, then the case where the selection stays.
    std::stable_sort(cases.begin(), cases.end(), [](const Case& a, const Case& b) { return a.to && !b.to; });
    // A click may nudge the icon: each case starts from the room at rest, read again.
    int checked = 0;
    for (const Case& planned : cases) {
        const std::string fromName = planned.from->itemName2;
        const char* names[] = {"left", "up", "right", "down"};
        SCOPED_TRACE(fromName + ", " + names[planned.key - VK_LEFT]);
        RoomFile now;
        ASSERT_TRUE(restingRoom(frame, now, why)) << why;
        const std::vector<const EntityRecord*> placed = selectableBodies(now);
        const EntityRecord* from = nullptr;
        for (const EntityRecord* body : placed)
            from = body->itemName2 == fromName ? body : from;
        POINT at;
        const EntityRecord* to = nullptr;
        if (!from || !iconOnScreen(std::wstring(fromName.begin(), fromName.end()).c_str(), frame, now, at) ||
            !arrowNeighbour(placed, from, planned.key, to) || (to && !isFile(to)))
            continue;
        // The first click takes the keyboard from another window; later ones find it there.
        const HWND other = checked == 0 ? keyboardElsewhere() : nullptr;
        leftClickAt(at);
        if (other)
            DestroyWindow(other);
        ASSERT_TRUE(awaitProgramKeyboard()) << "the program's window has no keyboard after the click";
        pressKey(planned.key);
        Sleep(300);
        ASSERT_TRUE(putClipboardFile(std::wstring(), 0));
        pressWithControl('C');
        DWORD effect = 0;
        const std::vector<std::wstring> files = awaitClipboardFiles(effect);
        ASSERT_EQ(1u, files.size()) << "files on the clipboard";
        const std::string& expected = (to ? to : from)->itemName2;
        const std::wstring selected = files[0].substr(files[0].find_last_of(L'\\') + 1);
        EXPECT_EQ(expected, narrow(selected)) << (to ? "the neighbour is selected" : "the selection stays");
        ++checked;
    }
    EXPECT_LE(3, checked) << "arrow keys checked";
    putClipboardFile(std::wstring(), 0);
}

TEST_F(Scenario, Step4_RoomDesignAndPlacesSurviveAQuitThroughTheProgramsExitAndARestart)
{
    ASSERT_TRUE(program && program->running() && program->window());
    Frame frame;
    RoomFile room;
    std::string why;
    ASSERT_TRUE(restingRoom(frame, room, why)) << why;
    ASSERT_TRUE(program->quit(120000)) << "the program did not end through its exit command";
    EXPECT_EQ(0u, program->exitCode());

    RoomFile saved;
    std::wstring fileName;
    ASSERT_TRUE(checkRoomFile(saved, fileName));
    for (const EntityRecord* body : saved.itemRecords())
        savedPlaces[body->itemName] = *body;
    EXPECT_FALSE(savedPlaces.empty()) << "no item records saved";

    // The thumbnail cache holds each picture's thumbnail, made from the picture itself, with the
    // picture's last-write time.
    float version = 0;
    std::vector<ThumbnailEntry> entries;
    EXPECT_TRUE(parseThumbnailCache(readBytes(dataFolder() + L"thumbs2.dat"), version, entries, why)) << why;
    EXPECT_EQ(2.08f, version);
    for (const DesktopItem& item : desktopItems) {
        if (item.kind != picture)
            continue;
        WIN32_FILE_ATTRIBUTE_DATA data;
        ASSERT_TRUE(GetFileAttributesExW((desktopFolder() + L"\\" + item.name).c_str(), GetFileExInfoStandard, &data));
        bool match = false;
        std::string seen;
        for (const ThumbnailEntry& entry : entries) {
            // The shell's find data holds the time as the item identifier stores it, to 2 s.
            const int64_t stored = int64_t(uint64_t(entry.lastWriteHigh) << 32 | entry.lastWriteLow);
            const int64_t actual =
                int64_t(uint64_t(data.ftLastWriteTime.dwHighDateTime) << 32 | data.ftLastWriteTime.dwLowDateTime);
            const size_t middle = (size_t(entry.height / 2) * size_t(entry.width) + size_t(entry.width / 2)) * 4;
            const uint32_t colour = uint32_t(entry.pixels[middle + 2]) << 16 |
                                    uint32_t(entry.pixels[middle + 1]) << 8 | entry.pixels[middle];
            char line[64];
            snprintf(line, sizeof line, " (%06X, %+lld ms)", unsigned(colour), (long long)((stored - actual) / 10000));
            seen += line;
            if (std::llabs(actual - stored) > 20000000)
                continue;
            const int dr = int(colour >> 16) - int(item.colour >> 16);
            const int dg = int((colour >> 8) & 255) - int((item.colour >> 8) & 255);
            const int db = int(colour & 255) - int(item.colour & 255);
            match = match || (std::abs(dr) <= 12 && std::abs(dg) <= 12 && std::abs(db) <= 12);
        }
        EXPECT_TRUE(match) << narrow(item.name) << ": no thumbnail of its colour and last-write time among" << seen;
    }

    ASSERT_TRUE(program->start(capturePath()));
    ASSERT_TRUE(program->waitForWindow(view, 90000)) << "no program window after the restart";
    RoomFile restarted;
    ASSERT_TRUE(restingRoom(frame, restarted, why)) << why;
    const std::vector<std::wstring> files = roomFiles();
    ASSERT_EQ(1u, files.size());
    EXPECT_EQ(narrow(fileName), narrow(files[0])) << "the same room file";
    EXPECT_EQ(saved.designName, restarted.designName);
    EXPECT_EQ(saved.name, restarted.name);
    for (const auto& place : savedPlaces) {
        const EntityRecord* now = restarted.findItem(place.first);
        ASSERT_TRUE(now) << place.first << " has no body after the restart";
        EXPECT_GE(0.05f, distance(place.second, *now)) << place.first << " left its saved place";
    }
    checkPictures("step4", frame, restarted);
    // The pile of step 3a with its icons: still bound to it, still without bodies, shown.
    const EntityRecord* pile = nullptr;
    for (const EntityRecord& record : restarted.records)
        if (record.category == "SysPile")
            pile = &record;
    ASSERT_TRUE(pile) << "the pile is gone after the restart";
    EXPECT_EQ(saved.trayBindings, restarted.trayBindings) << "icons bound to the pile";
    EXPECT_LE(2, restarted.trayBindings);
    for (const RoomFile::Binding& binding : restarted.bindings)
        EXPECT_EQ(pile->itemName, binding.tray) << binding.item;
    std::string notShown;
    EXPECT_TRUE(bodyShown(frame, frame.picture, *pile, notShown)) << "the pile after the restart: " << notShown;
}

TEST_F(Scenario, Step5_ADamagedRoomFileComesBackFromItsBackupAndIsKeptAside)
{
    ASSERT_TRUE(program && program->running() && program->window());
    Frame frame;
    RoomFile room;
    std::string why;
    ASSERT_TRUE(restingRoom(frame, room, why)) << why;
    ASSERT_TRUE(program->quit(120000)) << "the program did not end through its exit command";
    EXPECT_EQ(0u, program->exitCode());
    RoomFile saved;
    std::wstring fileName;
    ASSERT_TRUE(checkRoomFile(saved, fileName));
    ASSERT_FALSE(saved.itemRecords().empty());

    // The backup holds the room as saved; one byte of the file and one of its registry copy
    // are changed, so only their digests tell.
    const std::wstring roomPath = dataFolder() + L"Rooms\\" + fileName;
    const std::vector<uint8_t> bytes = readBytes(roomPath);
    ASSERT_TRUE(writeBytes(dataFolder() + L"Room Backup\\" + fileName, bytes));
    std::vector<uint8_t> damaged = bytes;
    damaged[damaged.size() / 2] ^= 0x20;
    ASSERT_TRUE(writeBytes(roomPath, damaged));
    std::vector<uint8_t> damagedCopy = bytes;
    damagedCopy[damagedCopy.size() / 3] ^= 0x20;
    ASSERT_EQ(ERROR_SUCCESS, RegSetKeyValueW(HKEY_CURRENT_USER, programKey, fileName.c_str(), REG_BINARY,
                                             damagedCopy.data(), DWORD(damagedCopy.size())));

    ASSERT_TRUE(program->start(capturePath()));
    ASSERT_TRUE(program->waitForWindow(view, 90000)) << "no program window after the restart";
    RoomFile restored;
    ASSERT_TRUE(restingRoom(frame, restored, why)) << why;
    const std::vector<std::wstring> files = roomFiles();
    ASSERT_EQ(1u, files.size());
    EXPECT_EQ(narrow(fileName), narrow(files[0])) << "the same room file";
    EXPECT_EQ(saved.name, restored.name);
    EXPECT_EQ(saved.designName, restored.designName);
    for (const EntityRecord* body : saved.itemRecords()) {
        const EntityRecord* now = restored.findItem(body->itemName);
        ASSERT_TRUE(now) << body->itemName << " has no body after the restart";
        EXPECT_GE(0.05f, distance(*body, *now)) << body->itemName << " left its saved place";
    }
    EXPECT_TRUE(damaged == readBytes(roomPath + L".damaged")) << "the damaged file is kept aside as it was";
    EXPECT_TRUE(registryCopy(fileName) == readBytes(roomPath)) << "the registry copy holds the file's bytes";
}

TEST_F(Scenario, Step5a_AStartWithoutALanguageAsksAndTheGermanPickIsKeptForTheNextStart)
{
    ASSERT_TRUE(program && program->running() && program->window());
    const std::string step = "Step5a";
    // The menu bar is 230 pixels plus its labels wide, centred: German's labels are longer
    // ("Einstellungen", "Spiele").
    int englishLeft = 0, englishRight = 0;
    std::string why;
    ASSERT_TRUE(menuBarColumns(step + "-English", englishLeft, englishRight, why)) << why;
    ASSERT_TRUE(program->quit(120000)) << "the program did not end through its exit command";

    forgetLanguage();
    ASSERT_TRUE(program->start(capturePath()));
    const HWND question = waitForDialogOf(program->id(), 1107, 90000);
    ASSERT_NE(nullptr, question) << "no language dialog at a start without a stored language";
    wchar_t caption[128] = {};
    GetWindowTextW(question, caption, 128);
    EXPECT_STREQ(L"Quorvel - Language", caption);
    ASSERT_TRUE(selectComboEntry(question, 1107, L"German (Deutsch)"));
    GetWindowTextW(question, caption, 128);
    EXPECT_STREQ(L"Quorvel - Sprache", caption) << "the dialog relabels itself before OK";
    wchar_t label[128] = {};
    GetDlgItemTextW(question, 1108, label, 128);
    EXPECT_STREQ(L"Bitte w\u00e4hle deine Sprache:", label);
    ASSERT_TRUE(pressDialogButton(question, IDOK));
    ASSERT_TRUE(program->waitForWindow(view, 90000)) << "no program window after the language dialog";
    EXPECT_EQ(0, storedLanguage()) << "German (pack 0) is stored";

    ASSERT_TRUE(program->quit(120000)) << "the program did not end through its exit command";
    ASSERT_TRUE(program->start(capturePath()));
    ASSERT_TRUE(program->waitForWindow(view, 90000)) << "no program window at the start in German";
    EXPECT_EQ(nullptr, waitForDialogOf(program->id(), 1107, 0)) << "the stored language is not asked again";
    EXPECT_EQ(0, storedLanguage());
    Frame frame;
    RoomFile room;
    ASSERT_TRUE(restingRoom(frame, room, why)) << why;
    int germanLeft = 0, germanRight = 0;
    ASSERT_TRUE(menuBarColumns(step + "-German", germanLeft, germanRight, why)) << why;
    EXPECT_LE((englishRight - englishLeft) + 20, germanRight - germanLeft)
        << "the menu bar is as wide as with English labels: English " << englishLeft << " to " << englishRight
        << ", German " << germanLeft << " to " << germanRight;
    EXPECT_NEAR(englishLeft + englishRight, germanLeft + germanRight, 6) << "both bars centred alike";

    // Later steps and runs start in English again.
    const DWORD englishIndex = 1;
    RegSetKeyValueW(HKEY_CURRENT_USER, programKey, L"Language", REG_BINARY, &englishIndex, 4);
}

TEST_F(Scenario, Step6_AfterTheLastQuitTheDesktopIsGivenBack)
{
    ASSERT_TRUE(program);
    if (program->running()) {
        ASSERT_TRUE(program->quit(120000)) << "the program did not end through its exit command";
    }
    EXPECT_EQ(0u, program->exitCode());
    EXPECT_TRUE(IsWindowVisible(listView)) << "the stand-in's list view shows again";
    EXPECT_EQ(0, countWindowsOf(program->id(), view)) << "windows of the program remain";
    const WallpaperSettings after = WallpaperSettings::read();
    EXPECT_TRUE(before == after) << "wallpaper \"" << narrow(after.wallpaper) << "\" tile \"" << narrow(after.tile)
                                 << "\" style \"" << narrow(after.style) << "\" shown \"" << narrow(after.shown)
                                 << "\"";
}
