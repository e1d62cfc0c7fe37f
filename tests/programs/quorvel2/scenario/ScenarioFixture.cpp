#include "ScenarioFixture.h"
#include "Bytes.h"
#include "SyntheticInput.h"

#include <shlobj.h>
#include <shlwapi.h>

#include <algorithm>
#include <cmath>

namespace scenario {

namespace {

// Needs COM initialised on the calling thread, which SetUpTestSuite does before it makes the
// items. The chain stops at the first failing step, so file stays null unless QueryInterface
// succeeded, and both interfaces are released on either outcome.
bool makeLink(const std::wstring& path, const std::wstring& target)
{
    IShellLinkW* link = nullptr;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                reinterpret_cast<void**>(&link))))
        return false;
    IPersistFile* file = nullptr;
    const bool made = SUCCEEDED(link->SetPath(target.c_str())) &&
                      SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file))) &&
                      SUCCEEDED(file->Save(path.c_str(), TRUE));
    if (file)
        file->Release();
    link->Release();
    return made;
}

// ImageMagick makes the pictures in the build folder; they are copied onto the desktop.
bool makePicture(const DesktopItem& item)
{
    // A 24-bit colour takes seven characters and the ending zero, for instance 0x20A0FF gives
    // #20A0FF; even a full 32-bit value fits in 16.
    char colour[16];
    snprintf(colour, sizeof colour, "#%06X", item.colour);
    const std::wstring wide(item.name);
    // Copies character by character, which keeps a name right as long as it is plain ASCII.
    const std::string name(wide.begin(), wide.end());
    // Without a dot rfind gives npos, and npos + 1 is 0, so the whole name would count as the
    // extension.
    const std::string extension = name.substr(name.rfind('.') + 1);
    const std::string made = unixBuildDir() + "/scenario-picture." + extension;
    // Truecolour PNGs: the thumbnail of a one-bit palette PNG (what ImageMagick writes for a
    // single colour) is partly wrong in this build, a fault not found yet.
    const std::string format = extension == "bmp" ? "BMP3:" : extension == "png" ? "PNG24:" : "";
    // Pictures of the same extension share one scratch file in the build folder, so each must be
    // copied to the desktop before the next is made.
    if (!runNative("convert -size 96x96 xc:'" + std::string(colour) + "' " + format + "'" + made + "'", 30000))
        return false;
    // FALSE lets the copy replace a file of the same name.
    return CopyFileW(buildPath(L"scenario-picture." + std::wstring(extension.begin(), extension.end())).c_str(),
                     (desktopFolder() + L"\\" + item.name).c_str(), FALSE) != 0;
}

// Makes one item of the table on the desktop and tells whether it worked; SetUpTestSuite collects
// the names of those that did not. A kind without a case ends in false.
bool makeItem(const DesktopItem& item)
{
    const std::wstring path = desktopFolder() + L"\\" + item.name;
    switch (item.kind) {
    case text:
    case hidden:
        if (!writeBytes(path, bytesOf("Some text of " + narrow(item.name) + "\r\n")))
            return false;
        // A text file is finished once written; a hidden one also needs its attribute set, and a
        // failure there counts as not made.
        return item.kind == text || SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_HIDDEN);
    case picture:
        return makePicture(item);
    case folder:
        return CreateDirectoryW(path.c_str(), nullptr) != 0;
    case folderLink:
        // Points at the desktop's own Projects folder, which restartWithSecondRoom also uses as
        // the folder of its second room.
        return makeLink(path, desktopFolder() + L"\\Projects");
    case programLink: {
        wchar_t windows[MAX_PATH];
        GetWindowsDirectoryW(windows, MAX_PATH);
        return makeLink(path, std::wstring(windows) + L"\\notepad.exe");
    }
    }
    return false;
}

} // namespace

// The size passed is one character short of the zeroed buffer, so the text stays terminated. A
// missing value leaves the buffer as it was and gives an empty string.
std::wstring readText(const wchar_t* key, const wchar_t* name)
{
    wchar_t value[MAX_PATH] = {};
    DWORD size = sizeof value - sizeof(wchar_t);
    RegGetValueW(HKEY_CURRENT_USER, key, name, RRF_RT_REG_SZ, nullptr, value, &size);
    return value;
}

void writeText(const wchar_t* key, const wchar_t* name, const wchar_t* value)
{
    // The registry wants the size in bytes with the ending zero: L"1" is (1 + 1) * 2 = 4 bytes.
    RegSetKeyValueW(HKEY_CURRENT_USER, key, name, REG_SZ, value, DWORD((wcslen(value) + 1) * sizeof(wchar_t)));
}

// Takes the three registry values and, separately, the path the system reports as the wallpaper in
// use, since the two can differ.
WallpaperSettings WallpaperSettings::read()
{
    WallpaperSettings settings;
    settings.wallpaper = readText(desktopKey, L"Wallpaper");
    settings.tile = readText(desktopKey, L"TileWallpaper");
    settings.style = readText(desktopKey, L"WallpaperStyle");
    wchar_t shown[MAX_PATH] = {};
    SystemParametersInfoW(SPI_GETDESKWALLPAPER, MAX_PATH, shown, 0);
    settings.shown = shown;
    return settings;
}

// Straight-line distance between two bodies in room units; restingRoom uses it to tell whether a
// body moved between two reads.
float distance(const EntityRecord& a, const EntityRecord& b)
{
    const float dx = a.x() - b.x(), dy = a.y() - b.y(), dz = a.z() - b.z();
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// A body lies on the floor when its height is at most 0.05 above floorZ and at most floorBand
// below it, and it is inside the box with the same 0.05 passed as margin.
bool onFloor(const EntityRecord& body, const RoomBox& box)
{
    return body.z() <= floorZ + 0.05f && body.z() >= floorZ - floorBand && box.contains(body.x(), body.y(), body.z(), 0.05f);
}

// A parsing name can hold more than the class id, and the case of its hex digits may differ, so
// this looks for the id anywhere in the name, ignoring case.
bool namesClass(const std::wstring& parsingName, const wchar_t* clsid)
{
    return StrStrIW(parsingName.c_str(), clsid) != nullptr;
}

// WM_GETTEXT also fetches the text of a control in another process, which GetWindowTextW does not.
// The count of 300 includes the ending zero, so at most 299 characters come back; a missing
// control gives an empty string.
std::wstring controlText(HWND dialog, int id)
{
    wchar_t text[300] = {};
    SendMessageW(GetDlgItem(dialog, id), WM_GETTEXT, 300, reinterpret_cast<LPARAM>(text));
    return text;
}

namespace {

// Carries the wanted id into the enumeration and the matching window out of it, through the
// callback's one LPARAM.
struct PageSearch
{
    int controlId;
    HWND found;
};

// GetDlgItem looks at direct children, while the enumeration visits descendants at any depth, so
// the window found is the control's immediate parent. FALSE ends the enumeration at the first
// match.
BOOL CALLBACK findPage(HWND child, LPARAM data)
{
    PageSearch* search = reinterpret_cast<PageSearch*>(data);
    if (GetDlgItem(child, search->controlId)) {
        search->found = child;
        return FALSE;
    }
    return TRUE;
}

} // namespace

// Gives null when no window below the frame has a direct child with this id.
HWND pageWith(HWND frame, int controlId)
{
    PageSearch search = {controlId, nullptr};
    EnumChildWindows(frame, findPage, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// Writes the record as a run of tags, each followed by its value, in rising order from 1 to 19 and
// closed by tag 0. The order of the calls is the file's layout, so moving one moves the bytes. The
// fields of PlacedRecord supply the values a test can vary; the others are constants here.
std::vector<uint8_t> PlacedRecord::bytes() const
{
    Bytes b;
    b.i32(1).str(package).i32(2).str(category).i32(3).str("").i32(4).str("").i32(5);
    for (float v : matrix)
        b.f32(v);
    b.i32(6).f32(1.0f).i32(7);
    for (int i = 0; i < 16; ++i)
        b.f32(0.5f);
    b.i32(8).str(text8).i32(9).str(text9).i32(10).str(text10);
    // Tags 11 and 12 take three single bytes each, and the flags at 16 and 17 one byte, unlike the
    // four-byte integers of 13 to 15.
    b.i32(11).u8(0).u8(0).u8(0).i32(12).u8(0).u8(0).u8(0);
    b.i32(13).i32(value13).i32(14).i32(value14).i32(15).i32(value15);
    b.i32(16).u8(option16).i32(17).u8(option17);
    b.i32(18).vec(0, 0, 0).i32(19);
    for (int i = 0; i < 16; ++i)
        b.f32(0.5f);
    // The zero tag closes the record, and the finished byte vector is taken out of the builder.
    return b.i32(0).v;
}

// A window that is hidden but still exists counts as gone. The state is read once more after the
// loop, so the result holds for the moment of return and not for the last poll.
bool awaitGone(HWND window, DWORD milliseconds)
{
    // Subtracting unsigned tick counts gives the right elapsed time even when the counter wraps
    // between the two readings. The other waits here rely on the same rule.
    const DWORD start = GetTickCount();
    while (IsWindow(window) && IsWindowVisible(window) && GetTickCount() - start < milliseconds)
        Sleep(100);
    return !IsWindow(window) || !IsWindowVisible(window);
}

// The items expected to have a body: those with a file path, and of the system items just Computer
// and the Recycle Bin. Others whose parsing name starts with ::{ are dropped.
std::vector<ShellItem> shownItems()
{
    std::vector<ShellItem> shown;
    for (const ShellItem& item : enumerateDesktop()) {
        const bool systemItem = item.parsingName.compare(0, 3, L"::{") == 0;
        if (systemItem && !namesClass(item.parsingName, computerValue) && !namesClass(item.parsingName, recycleBinValue))
            continue;
        shown.push_back(item);
    }
    return shown;
}

// The result points into the caller's vector, so that vector must outlive it and stay unchanged;
// null means no item has the class.
const ShellItem* findClass(const std::vector<ShellItem>& items, const wchar_t* clsid)
{
    for (const ShellItem& item : items)
        if (namesClass(item.parsingName, clsid))
            return &item;
    return nullptr;
}

const ShellItem* findShown(const std::vector<ShellItem>& items, const std::wstring& fileName)
{
    // The leading backslash makes the whole file name match: Notes.txt does not find a path ending
    // in Old Notes.txt. The comparison is case-sensitive, and the result points into the caller's
    // vector.
    const std::wstring suffix = L"\\" + fileName;
    for (const ShellItem& item : items)
        if (item.parsingName.size() >= suffix.size() &&
            item.parsingName.compare(item.parsingName.size() - suffix.size(), suffix.size(), suffix) == 0)
            return &item;
    return nullptr;
}

// SetUpTestSuite reads httpPort and prepareData, so a suite that needs them must set them before
// its setup runs.
uint16_t Scenario::httpPort = 0;
void (*Scenario::prepareData)() = nullptr;
StandInProcess* Scenario::standIn = nullptr;
std::unique_ptr<ProgramProcess> Scenario::program;
HWND Scenario::view = nullptr;
HWND Scenario::listView = nullptr;
WallpaperSettings Scenario::before;
// The names of items that could not be made, with a space after each. It carries the failure from
// the suite's setup to SetUp, where it fails each test.
std::string Scenario::unmade;
std::map<std::string, EntityRecord> Scenario::savedPlaces;

void Scenario::SetUpTestSuite()
{
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    unmade.clear();
    // Comes before prepareData, or the reset would act on the data the hook has just put in place.
    resetProgramData(true, httpPort);
    if (prepareData)
        prepareData();
    // Leftovers of an interrupted run would become bodies too, and a folder that already exists
    // makes CreateDirectoryW fail and so counts as not made.
    emptyFolder(desktopFolder());
    for (const DesktopItem& item : desktopItems)
        if (!makeItem(item))
            unmade += narrow(item.name) + " ";
    // A DWORD of zero under the class id means that the icon is not hidden. It is set for both
    // start menu styles, so the outcome does not depend on which one is in effect.
    for (const wchar_t* panel : {L"NewStartPanel", L"ClassicStartMenu"}) {
        const std::wstring key = std::wstring(hideIconsKey) + panel;
        const DWORD shown = 0;
        RegSetKeyValueW(HKEY_CURRENT_USER, key.c_str(), computerValue, REG_DWORD, &shown, 4);
        RegSetKeyValueW(HKEY_CURRENT_USER, key.c_str(), recycleBinValue, REG_DWORD, &shown, 4);
    }
    writeText(desktopKey, L"TileWallpaper", L"1");
    writeText(desktopKey, L"WallpaperStyle", L"0");
    // Read after the two writes above, so the remembered state has tile 1 and style 0 and not what
    // the user's registry held earlier.
    before = WallpaperSettings::read();
    registerAddressRecorder();
    CreateDirectoryW(buildPath(L"test-artefacts").c_str(), nullptr);
    CreateDirectoryW(buildPath(L"test-artefacts\\scenario").c_str(), nullptr);

    standIn = new StandInProcess;
    if (!standIn->start() || !standIn->waitForProgman())
        return;
    view = standIn->shellView();
    listView = FindWindowExW(view, nullptr, L"SysListView32", nullptr);
    program.reset(new ProgramProcess);
    if (program->start(capturePath()))
        program->waitForWindow(view, 90000);
}

void Scenario::TearDownTestSuite()
{
    program.reset();
    delete standIn;
    standIn = nullptr;
    emptyFolder(desktopFolder());
    CoUninitialize();
}

// Runs before each test and stops it at once if the shared setup did not succeed, so the test's
// body can use the handles without checking them.
void Scenario::SetUp()
{
    ASSERT_EQ("", unmade) << "items that could not be made on the desktop";
    ASSERT_TRUE(view && listView) << "no desktop stand-in";
}

// Repeats a frame request and a read of the room file until the bodies stay put, and hands back
// the frame and room of the last round. At rest means two quiet comparisons in a row, so three
// reads with the same item names and no body moved by more than 0.002. If time runs out, why tells
// what the last round found wrong.
bool Scenario::restingRoom(Frame& frame, RoomFile& room, std::string& why, DWORD milliseconds)
{
    std::map<std::string, EntityRecord> last;
    std::string lastWhy = "no room file";
    int still = 0;
    const DWORD start = GetTickCount();
    while (GetTickCount() - start < milliseconds) {
        // The frame comes before the read in the same round, so the picture and the positions
        // given back lie close together in time. No answer from the program ends the wait at once.
        if (!program->requestFrame(frame, 30000, why))
            return false;
        const std::vector<std::wstring> files = roomFiles();
        RoomFile read;
        std::string unread;
        // No file, several files or one that does not parse is not final: the reason is noted and
        // the read repeated. The count of quiet rounds and the last places stay as they were.
        if (files.size() != 1 || !read.parse(readBytes(dataFolder() + L"Rooms\\" + files[0]), unread)) {
            lastWhy = files.size() != 1 ? std::to_string(files.size()) + " room files in \"Rooms\"" : unread;
            Sleep(300);
            continue;
        }
        lastWhy = "the bodies did not come to rest:";
        std::map<std::string, EntityRecord> places;
        bool moved = false;
        for (const EntityRecord* body : read.itemRecords()) {
            places[body->itemName] = *body;
            auto before = last.find(body->itemName);
            // A body not seen in the last read counts as moved, so the first read of a room with
            // items can never be quiet. It is left out of the message, as there is no distance to
            // give.
            const bool itMoved = before == last.end() || distance(before->second, *body) > 0.002f;
            if (itMoved && before != last.end())
                lastWhy += " " + body->itemName + " by " + std::to_string(distance(before->second, *body)) +
                           " at (" + std::to_string(body->x()) + ", " + std::to_string(body->y()) + ", " +
                           std::to_string(body->z()) + ");";
            moved = moved || itMoved;
        }
        // The loop above notices new and moved bodies; the sizes differ when one has disappeared.
        moved = moved || places.size() != last.size();
        still = moved ? 0 : still + 1;
        last.swap(places);
        // Copied in each round that parsed, so room is filled even when the wait ends in false.
        room = read;
        // With reads A, B, B, B the counter goes 0, 0, 1, 2 and the fourth read returns. An empty
        // room counts as quiet from its first read and returns after the second.
        if (still >= 2)
            return true;
        Sleep(400);
    }
    why = lastWhy;
    return false;
}

// Characters other than letters, digits and hyphens become underscores, so a step may hold a file
// name or spaces: open-a.txt with "room menu" gives open-a_txt-room_menu.bmp. The folder is made
// in SetUpTestSuite.
void Scenario::keep(const std::string& step, const Picture& picture, const char* what)
{
    std::string file = step + "-" + what;
    for (char& c : file)
        c = isalnum(static_cast<unsigned char>(c)) || c == '-' ? c : '_';
    const std::string name = "test-artefacts\\scenario\\" + file + ".bmp";
    picture.writeBmp(buildPath(std::wstring(name.begin(), name.end())));
}

// Goes from the table's file name to the shell item, from its display name to the body in the room
// file, and then looks for the item's colour on that body. A gap anywhere on that path counts as
// not shown. The loop does not stop at the first failure, so missing, when given, names each such
// picture.
bool Scenario::picturesShown(const Frame& frame, const Picture& seen, const RoomFile& room,
                          std::vector<std::string>* missing)
{
    bool all = true;
    const std::vector<ShellItem> items = shownItems();
    for (const DesktopItem& item : desktopItems) {
        if (item.kind != picture)
            continue;
        const ShellItem* shell = findShown(items, item.name);
        const EntityRecord* body = shell ? room.findItem(narrow(shell->displayName)) : nullptr;
        const bool shown = body && pictureShown(frame, seen, *body, item.colour);
        if (!shown && missing)
            missing->push_back(narrow(item.name));
        all = all && shown;
    }
    return all;
}

// First waits up to 30 seconds for the pictures to appear both in the program's frame and on the
// screen, then checks the two images once with the same tests. The caller's frame is replaced by
// newer ones during the wait, while room stays the same, so the bodies must already be at rest.
void Scenario::checkPictures(const std::string& step, Frame& frame, const RoomFile& room)
{
    Picture screen;
    std::string why;
    bool shot = false;
    const DWORD start = GetTickCount();
    for (;;) {
        // The first round judges the frame the caller passed in; new ones are requested after a
        // pause, and only while something is not shown yet.
        shot = windowPicture(program->window(), standIn->progman(), screen, why);
        if ((shot && picturesShown(frame, frame.picture, room, nullptr) &&
             picturesShown(frame, screen, room, nullptr)) ||
            GetTickCount() - start > 30000)
            break;
        Sleep(500);
        if (!program->requestFrame(frame, 30000, why))
            break;
    }
    EXPECT_TRUE(shot) << why;
    EXPECT_EQ(frame.picture.width, screen.width);
    EXPECT_EQ(frame.picture.height, screen.height);
    const std::vector<const EntityRecord*> bodies = room.itemRecords();
    const std::pair<const Picture*, const char*> pictures[] = {{&frame.picture, "frame"}, {&screen, "screen"}};
    for (const auto& shown : pictures) {
        // Without a screenshot there is nothing to examine, and the expectation above has already
        // failed.
        if (!shot && shown.first == &screen)
            continue;
        SCOPED_TRACE(shown.second);
        // HasFailure covers the whole test so far, so an image is kept just when it brings the
        // test's first failure; later ones leave no further files.
        const bool failedBefore = ::testing::Test::HasFailure();
        int sampled = 0;
        // The share means little when few points are free of bodies, so at least 20 must have been
        // sampled. With exactly 20, 18 in the design's colours pass (0.9) and 16 do not (0.8).
        const double share = surfaceShare(frame, *shown.first, bodies, sampled);
        EXPECT_LE(20, sampled) << "wall and floor points on the picture";
        EXPECT_LE(0.85, share) << "share of wall and floor points in the design's colours";
        for (const EntityRecord* body : bodies)
            EXPECT_TRUE(bodyShown(frame, *shown.first, *body, why)) << body->itemName << ": " << why;
        std::vector<std::string> missing;
        picturesShown(frame, *shown.first, room, &missing);
        for (const std::string& name : missing)
            ADD_FAILURE() << name << ": its picture is not shown on its body";
        if (!failedBefore && ::testing::Test::HasFailure())
            keep(step, *shown.first, shown.second);
    }
    checkCaptions(step, frame, room);
}

// Moves the cursor from body to body and expects captions on those within 60 pixels of it and none
// on those at 450 or more; between the two nothing is checked. The camera frame supplies the
// projection for all the pictures taken here, so the view must not change meanwhile.
void Scenario::checkCaptions(const std::string& step, const Frame& camera, const RoomFile& room)
{
    const float nearCursor = 60.0f, farFromCursor = 450.0f;
    POINT origin = {0, 0};
    ClientToScreen(program->window(), &origin);
    // Each body with its place in client pixels. The pointers lead into room, which must outlive
    // the list; bodies that do not project are left out.
    std::vector<std::pair<const EntityRecord*, POINT>> bodies;
    for (const EntityRecord* body : room.itemRecords()) {
        float px = 0, py = 0;
        // The Recycle Bin's package and piles have no caption.
        if (body->category != "SysRecycleBin" && body->category != "SysPile" &&
            camera.project(body->x(), body->y(), body->z(), px, py))
            bodies.push_back({body, POINT{LONG(px), LONG(py)}});
    }
    auto distanceTo = [](POINT a, POINT b) { return std::hypot(float(a.x - b.x), float(a.y - b.y)); };
    // The reference: the client corner farthest from every body.
    RECT client;
    GetClientRect(program->window(), &client);
    POINT away = {0, 0};
    // Starts below any distance, so the first corner is always taken. Then the corner with the
    // largest distance to its nearest body wins: nearest distances of 300, 700, 500 and 200 pick
    // the second. With no bodies the nearest stays 1e9 and the first corner serves.
    float awayDistance = -1.0f;
    for (POINT corner : {POINT{1, 1}, POINT{client.right - 2, 1}, POINT{1, client.bottom - 2},
                         POINT{client.right - 2, client.bottom - 2}}) {
        float nearest = 1e9f;
        for (const auto& body : bodies)
            nearest = std::min(nearest, distanceTo(corner, body.second));
        if (nearest > awayDistance) {
            away = corner;
            awayDistance = nearest;
        }
    }
    // Closer than this, a body's caption could be in the reference, and comparing against it would
    // not show that caption as a change.
    ASSERT_LT(farFromCursor, awayDistance) << "no place for the cursor far from every body";
    // Takes a frame and a screenshot with the cursor at a client position, after a pause for
    // captions to appear or fade. The result tells about the frame alone; a screenshot that failed
    // three times is reported through shot and does not fail the test.
    auto look = [&](POINT cursor, Frame& frame, Picture& screen, bool& shot) {
        mouseTo(origin.x + cursor.x, origin.y + cursor.y);
        Sleep(800);
        std::string why;
        const bool framed = program->requestFrame(frame, 30000, why);
        EXPECT_TRUE(framed) << why;
        // A tooltip coming or going can make a screenshot fail.
        for (int attempt = 0; attempt < 3 && !(shot = windowPicture(program->window(), standIn->progman(), screen, why));
             ++attempt)
            Sleep(500);
        return framed;
    };
    CursorFront front;
    Frame reference, frame;
    Picture referenceScreen, screen;
    bool referenceShot = false, shot = false;
    // The pictures without captions, against which the later ones are compared.
    ASSERT_TRUE(look(away, reference, referenceScreen, referenceShot));
    std::vector<const EntityRecord*> left;
    for (const auto& body : bodies)
        left.push_back(body.first);
    // Aims at the first body not yet seen with a caption check, and one look can settle several
    // neighbours. The aimed body is at distance zero and so is removed in that round, which makes
    // the loop end.
    while (!left.empty()) {
        const std::string aimed = left.front()->itemName;
        POINT cursor = {0, 0};
        for (const auto& body : bodies)
            if (body.first == left.front())
                cursor = body.second;
        if (!look(cursor, frame, screen, shot))
            break;
        const bool failedBefore = ::testing::Test::HasFailure();
        for (const auto& body : bodies) {
            const float d = distanceTo(cursor, body.second);
            const std::string& name = body.first->itemName;
            if (d <= nearCursor) {
                // The frame must show the caption in any case; the screenshot is judged just when
                // it and its reference exist and less than 0.3 of the caption is covered.
                EXPECT_TRUE(captionShown(camera, frame.picture, reference.picture, *body.first))
                    << name << ": no caption on the frame with the cursor " << int(d) << " pixels away";
                // A tooltip of the body under the cursor may hide the caption on the screen.
                if (shot && referenceShot && captionCovered(camera, screen, *body.first) < 0.3) {
                    EXPECT_TRUE(captionShown(camera, screen, referenceScreen, *body.first))
                        << name << ": no caption on the screen with the cursor " << int(d) << " pixels away";
                }
                // Removed whether or not the check passed, so a missing caption is reported once
                // and not tried again.
                left.erase(std::remove(left.begin(), left.end(), body.first), left.end());
            } else if (d >= farFromCursor) {
                EXPECT_FALSE(captionShown(camera, frame.picture, reference.picture, *body.first))
                    << name << ": a caption with the cursor " << int(d) << " pixels away";
            }
        }
        // The first failure of the test keeps the reference and the failing frame and ends the
        // tour, since further bodies would add little to the pictures.
        if (!failedBefore && ::testing::Test::HasFailure()) {
            keep(step, reference.picture, "caption-reference");
            keep(step, frame.picture, ("caption-" + aimed).c_str());
            break;
        }
    }
    // Back to the far corner, so the next step does not start with a caption open under the
    // cursor.
    mouseTo(origin.x + away.x, origin.y + away.y);
}

// Expects exactly one room file, readable and equal to its registry copy. The file name is filled
// in before the parse. A differing registry copy fails the test but not the return value, which
// depends on the reader's message being empty.
bool Scenario::checkRoomFile(RoomFile& room, std::wstring& fileName)
{
    const std::vector<std::wstring> files = roomFiles();
    EXPECT_EQ(1u, files.size()) << "room files in \"Rooms\"";
    if (files.size() != 1)
        return false;
    fileName = files[0];
    const std::vector<uint8_t> bytes = readBytes(dataFolder() + L"Rooms\\" + fileName);
    std::string why;
    EXPECT_TRUE(room.parse(bytes, why)) << why;
    EXPECT_TRUE(registryCopy(fileName) == bytes) << "the registry copy holds the file's bytes";
    return why.empty();
}

// Finds the screen point of a file's body, for a click. It refuses bodies without a projection or
// within 10 pixels of the picture's edge, where a click could miss. Frame pixels are taken as
// client pixels and shifted by the window's origin; at is set on success alone.
bool Scenario::iconOnScreen(const wchar_t* fileName, const Frame& frame, const RoomFile& room, POINT& at)
{
    const std::vector<ShellItem> shown = shownItems();
    const ShellItem* item = findShown(shown, fileName);
    const EntityRecord* body = item ? room.findItem(narrow(item->displayName)) : nullptr;
    float px = 0, py = 0;
    if (!body || !frame.project(body->x(), body->y(), body->z(), px, py) || px < 10 || py < 10 ||
        px > frame.picture.width - 10 || py > frame.picture.height - 10)
        return false;
    POINT origin = {0, 0};
    ClientToScreen(program->window(), &origin);
    at = POINT{origin.x + LONG(px), origin.y + LONG(py)};
    return true;
}

// Waits until the room is at rest and has a body for each of the files, since a room can rest
// before a new file has reached it. The 60 seconds are looked at between rounds, so a round
// already begun may run past them.
bool Scenario::roomWith(const std::vector<const wchar_t*>& fileNames, Frame& frame, RoomFile& room, std::string& why)
{
    const DWORD start = GetTickCount();
    while (GetTickCount() - start < 60000) {
        if (!restingRoom(frame, room, why))
            return false;
        bool all = true;
        const std::vector<ShellItem> shown = shownItems();
        for (const wchar_t* name : fileNames) {
            // A file the shell does not list yet counts as missing, just like one without a body.
            const ShellItem* item = findShown(shown, name);
            all = all && item && room.findItem(narrow(item->displayName));
        }
        if (all)
            return true;
        Sleep(500);
    }
    why = "the files' bodies did not appear";
    return false;
}

// Gives the keyboard to a small edit window of the test, so that a later look at the program's
// focus proves that the click moved it. The caller has to destroy the window.
HWND Scenario::keyboardElsewhere()
{
    const HWND other = CreateWindowExW(WS_EX_TOOLWINDOW, L"EDIT", L"", WS_POPUP | WS_VISIBLE | WS_BORDER, 0, 0, 60,
                                       20, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    SetForegroundWindow(other);
    SetFocus(other);
    return other;
}

// Takes screen coordinates. The pauses let the program see the cursor at rest, the button down and
// the release in separate frames of its loop.
void Scenario::leftClickAt(POINT at)
{
    mouseTo(at.x, at.y);
    Sleep(300);
    mouseButton(true);
    Sleep(60);
    mouseButton(false);
    Sleep(400);
}

// Registers a file type whose open command types the file into a mark file, puts such a file on
// the desktop, opens its body by mouse or keyboard, and waits for the text in the mark. fileName
// must end in .qvscenario, or the command would not be used.
bool Scenario::openedAsUser(const wchar_t* fileName, bool doubleClick, std::string& why)
{
    // The class lives in the prefix's classes: Wine reads no user classes.
    const std::wstring mark = buildPath(L"scenario-opened.txt");
    // Both paths are quoted, as the desktop and build folders may contain spaces.
    const std::string command = "cmd.exe /c type \"%1\">\"" + narrow(mark) + "\"";
    const std::wstring wideCommand(command.begin(), command.end());
    const wchar_t className[] = L"QuorvelScenarioFile";
    RegSetKeyValueW(HKEY_CLASSES_ROOT, L".qvscenario", nullptr, REG_SZ, className, sizeof className);
    RegSetKeyValueW(HKEY_CLASSES_ROOT, L"QuorvelScenarioFile\\shell\\open\\command", nullptr, REG_SZ,
                    wideCommand.c_str(), DWORD((wideCommand.size() + 1) * sizeof(wchar_t)));
    // Takes back the mark and the registry classes on each way out of the function. It holds a
    // reference to mark, which is declared earlier and therefore destroyed later.
    struct Forget
    {
        const std::wstring& mark;
        ~Forget()
        {
            DeleteFileW(mark.c_str());
            RegDeleteTreeW(HKEY_CLASSES_ROOT, L".qvscenario");
            RegDeleteTreeW(HKEY_CLASSES_ROOT, L"QuorvelScenarioFile");
        }
    } forget{mark};
    // A mark left by an earlier run would otherwise pass as the answer to this one.
    DeleteFileW(mark.c_str());
    // The text contains the file's name, so the output for another file does not match.
    const std::string expected = "text of " + narrow(fileName);
    if (!writeBytes(desktopFolder() + L"\\" + fileName, bytesOf(expected + "\r\n"))) {
        why = "cannot write the file";
        return false;
    }
    Frame frame;
    RoomFile room;
    if (!roomWith({fileName}, frame, room, why))
        return false;
    POINT at;
    if (!iconOnScreen(fileName, frame, room, at)) {
        why = "no body of the file on the picture";
        return false;
    }
    // On the click path this window still has the keyboard when the button goes down, so the
    // program must take it over by itself. On the double-click path it is destroyed first.
    const HWND other = keyboardElsewhere();
    if (doubleClick) {
        mouseTo(at.x, at.y);
        Sleep(300);
        DestroyWindow(other);
        // The second press comes about 90 milliseconds after the first (30 down, 60 up), well
        // inside the default double-click time of 500.
        for (int i = 0; i < 2; ++i) {
            mouseButton(true);
            Sleep(30);
            mouseButton(false);
            Sleep(60);
        }
    } else {
        leftClickAt(at);
        DestroyWindow(other);
        // Enter is sent once the program has the keyboard; earlier it would go to another window.
        if (!awaitProgramKeyboard()) {
            why = "the program's window has no keyboard after the click";
            return false;
        }
        pressKey(VK_RETURN);
    }
    std::string opened;
    const DWORD start = GetTickCount();
    // The shell creates the mark before the command has written to it, so it is read again until
    // the whole text is there or 15 seconds are over.
    while (opened.find(expected) == std::string::npos && GetTickCount() - start < 15000) {
        Sleep(200);
        const std::vector<uint8_t> bytes = readBytes(mark);
        opened.assign(bytes.begin(), bytes.end());
    }
    if (opened.find(expected) == std::string::npos) {
        why = "the verb's command wrote \"" + opened + "\"";
        // The frame dates from before the click and shows where the body was aimed at.
        keep("open-" + narrow(fileName), frame.picture, "room before the click");
        return false;
    }
    // The grab of the press settles.
    return restingRoom(frame, room, why);
}

// True once the focus of the program's thread is its window or a child of it and the root window
// above it is in front. The state is checked before the time, so even a wait of zero looks once.
bool Scenario::awaitProgramKeyboard(DWORD milliseconds)
{
    const DWORD thread = GetWindowThreadProcessId(program->window(), nullptr);
    // The thread keeps its focus while another window is in front: the keys reach it only once
    // the desktop holding the program's window is the foreground window too.
    const HWND desktop = GetAncestor(program->window(), GA_ROOT);
    const DWORD start = GetTickCount();
    for (;;) {
        GUITHREADINFO info = {};
        info.cbSize = sizeof info;
        if (GetForegroundWindow() == desktop && GetGUIThreadInfo(thread, &info) && info.hwndFocus &&
            (info.hwndFocus == program->window() || IsChild(program->window(), info.hwndFocus)))
            return true;
        if (GetTickCount() - start >= milliseconds)
            return false;
        Sleep(50);
    }
}

// Looks at least once, then every 100 milliseconds; null means that no such window became visible
// in time.
HWND Scenario::waitForWindowOf(DWORD process, const wchar_t* className, DWORD milliseconds)
{
    const DWORD start = GetTickCount();
    HWND found = nullptr;
    while (!(found = visibleWindowOf(process, className)) && GetTickCount() - start < milliseconds)
        Sleep(100);
    return found;
}

// Keeps the shot before judging it, so a failed menu can be looked at afterwards. The result tells
// whether it looks like a drawn menu: more than a third of the pixels in the menu colour, and more
// than 20 dark ones for the text.
bool Scenario::keepMenuShot(const std::string& step, HWND menu, const char* what)
{
    Picture picture;
    std::string why;
    if (!windowPicture(menu, menu, picture, why))
        return false;
    keep(step, picture, what);
    const COLORREF face = GetSysColor(COLOR_MENU);
    // A COLORREF has red in its lowest byte, the picture has blue there: RGB(212, 208, 200) is
    // 0xC8D0D4 as a COLORREF and 0xD4D0C8 as a pixel.
    const uint32_t background = uint32_t(GetRValue(face)) << 16 | uint32_t(GetGValue(face)) << 8 | GetBValue(face);
    int faceCount = 0, darkCount = 0;
    for (uint32_t pixel : picture.pixels) {
        faceCount += pixel == background ? 1 : 0;
        // Dark means the three channels add up to less than 200: (60, 60, 60) counts with 180,
        // (70, 70, 70) does not with 210.
        darkCount += pixel != ~0u && ((pixel >> 16 & 255) + (pixel >> 8 & 255) + (pixel & 255)) < 200 ? 1 : 0;
    }
    return faceCount > int(picture.pixels.size() / 3) && darkCount > 20;
}

// Counts the pixels that became bluer than in the reference, in a square around the point; a
// radius of 10 covers 21 by 21. Parts outside the picture are skipped, and pictures of different
// sizes give 0.
int glowPixels(const Picture& glowing, const Picture& reference, float cx, float cy, int radius)
{
    if (glowing.width != reference.width || glowing.height != reference.height)
        return 0;
    int n = 0;
    for (int y = int(cy) - radius; y <= int(cy) + radius; ++y)
        for (int x = int(cx) - radius; x <= int(cx) + radius; ++x) {
            if (x < 0 || y < 0 || x >= glowing.width || y >= glowing.height)
                continue;
            const uint32_t g = glowing.pixels[size_t(y) * glowing.width + x];
            const uint32_t r = reference.pixels[size_t(y) * reference.width + x];
            const int blue = int(g & 0xFF) - int(r & 0xFF);
            const int green = int(g >> 8 & 0xFF) - int(r >> 8 & 0xFF);
            const int red = int(g >> 16 & 0xFF) - int(r >> 16 & 0xFF);
            // From (40, 60, 80) to (45, 75, 130) the rises are 5, 15 and 50, which counts. A white
            // light adding 50 to each channel does not, as blue must gain over 15 more than red.
            n += blue > 30 && green > -5 && red > -5 && blue > red + 15 ? 1 : 0;
        }
    return n;
}

// A label pixel is bright in each channel and differs clearly from the same place without the
// label. White (250, 250, 250) over (120, 130, 140) counts; over a wall of (230, 230, 230) it does
// not, as the change is just 20. The second condition keeps bright parts of the room itself from
// passing as text.
bool whiteLabelPixel(const Picture& frame, const Picture& behind, int x, int y)
{
    const uint32_t a = frame.at(x, y), b = behind.at(x, y);
    // Pixels that either picture answers with ~0u are no text.
    if (a == ~0u || b == ~0u)
        return false;
    int least = 255, most = 0;
    for (int shift : {0, 8, 16}) {
        least = std::min(least, int(a >> shift & 255));
        most = std::max(most, std::abs(int(a >> shift & 255) - int(b >> shift & 255)));
    }
    return least >= 200 && most > 40;
}

// Boxes the white text inside area, whose right and bottom edges are included, going column by
// column from the left. With firstRun it stops at the first gap wider than gap, which separates
// one label from the next. Fewer than 12 text pixels are taken as noise and give false.
bool whiteLabel(const Picture& frame, const Picture& behind, RECT area, bool firstRun, RECT& found, int gap)
{
    // The value -1 stands for an edge not found yet, and stays when the area holds no text.
    found = RECT{-1, -1, -1, -1};
    int count = 0, lastColumn = -1;
    for (int x = area.left; x <= area.right; ++x) {
        bool column = false;
        for (int y = area.top; y <= area.bottom; ++y) {
            if (!whiteLabelPixel(frame, behind, x, y))
                continue;
            column = true;
            ++count;
            found.top = found.top < 0 ? y : std::min<LONG>(found.top, y);
            found.bottom = std::max<LONG>(found.bottom, y);
        }
        if (!column)
            continue;
        // With a gap of 10, white columns at 100 and 110 belong together, while 100 and then 111
        // end the run.
        if (firstRun && lastColumn >= 0 && x - lastColumn > gap)
            break;
        found.left = found.left < 0 ? x : found.left;
        found.right = x;
        lastColumn = x;
    }
    return count >= 12;
}

// Ends the program, adds a second room file beside the one it left, and starts it again. The files
// are touched while the program is not running. The first room's contents and both paths go back
// to the caller.
bool Scenario::restartWithSecondRoom(const std::string& step, RoomFile& first, std::wstring& firstPath,
                                     std::wstring& secondPath, std::string& why)
{
    if (!program->quit(120000)) {
        why = "the program did not end through its exit command";
        return false;
    }
    const std::vector<std::wstring> files = roomFiles();
    if (files.size() != 1) {
        why = std::to_string(files.size()) + " room files in \"Rooms\"";
        return false;
    }
    firstPath = dataFolder() + L"Rooms\\" + files[0];
    // Parsed before the second file is made, because that file takes over the first room's window
    // name.
    if (!first.parse(readBytes(firstPath), why))
        return false;
    const std::string made = unixBuildDir() + "/scenario-" + step + ".room";
    // The first two characters, the drive letter and its colon, are cut off, since python3 runs
    // natively and needs a Unix path.
    const std::string script = std::string(QUORVEL_TEST_SOURCE_DIR).substr(2) + "/MakeRoom.py";
    const std::string folder = narrow(desktopFolder() + L"\\Projects");
    if (!runNative("python3 '" + script + "' '" + made + "' '" + first.windowName + "' 'Second' '" + folder + "' 0",
                   30000)) {
        why = "MakeRoom.py failed";
        return false;
    }
    secondPath = dataFolder() + L"Rooms\\Second.room";
    if (!CopyFileW(buildPath(L"scenario-" + std::wstring(step.begin(), step.end()) + L".room").c_str(),
                   secondPath.c_str(), FALSE)) {
        why = "the second room's file could not be copied";
        return false;
    }
    Frame frame;
    if (!program->start(capturePath()) || !program->waitForWindow(view, 90000)) {
        why = "no program window after the restart";
        return false;
    }
    // A frame delivered shows that the restarted program answers; the picture itself is not used.
    return program->requestFrame(frame, 30000, why);
}

// Opens the list under the bar's first label, finds the entry of the room that is not shown, and
// picks a command from its right-click menu. ups goes on to chooseFromEntryMenu and counts from
// the menu's end.
bool Scenario::pickRoomEntryCommand(const std::string& step, int ups, std::string& why)
{
    // The bar's first label is "Room" (the labels are white on the frame with the bar in).
    int barLeft = 0, barRight = 0;
    Frame bar, room, frame;
    // Gives the frame with the bar and the one without, whose difference shows the labels. It
    // leaves the cursor in mid-window, so the bar has to be called in again below.
    if (!menuBarColumns(step, barLeft, barRight, why, &bar, &room))
        return false;
    RECT label;
    if (!whiteLabel(bar.picture, room.picture, RECT{barLeft, 4, barRight, 40}, true, label)) {
        why = "no label on the menu bar";
        return false;
    }
    POINT origin = {0, 0};
    ClientToScreen(program->window(), &origin);
    RECT client;
    GetClientRect(program->window(), &client);
    const int labelX = int(label.left + label.right) / 2, labelY = int(label.top + label.bottom) / 2;

    CursorFront front;
    // In at the top, then onto the label: it opens its list after a short hover.
    mouseTo(origin.x + client.right / 2, origin.y + 1);
    Sleep(1500);
    if (!program->requestFrame(frame, 30000, why))
        return false;
    mouseTo(origin.x + labelX, origin.y + labelY);
    // The rooms' entries lie 33 and 63 pixels below the label, 25 to its right; the shown
    // room's is grey, the other's white.
    RECT entry = {-1, -1, -1, -1};
    Frame list;
    bool found = false;
    const DWORD start = GetTickCount();
    while (!found && GetTickCount() - start < 15000) {
        Sleep(800);
        if (!program->requestFrame(list, 30000, why))
            return false;
        int white = 0;
        for (int row = 0; row < 2; ++row) {
            // With labelY at 20 the rows are centred at 53 and 83, and their bands cover 44 to 62
            // and 74 to 92, so neither takes in text of the other.
            const int centre = labelY + 33 + 30 * row;
            const int left = int(label.left) + 24;
            RECT band = {left, centre - 9, std::min(left + 280, list.picture.width - 1), centre + 9};
            // Kept apart from entry, as whiteLabel resets its result even when it finds nothing.
            RECT seen;
            if (whiteLabel(list.picture, bar.picture, band, false, seen)) {
                entry = seen;
                ++white;
            }
        }
        // No white entry means that the list is not drawn yet, and two mean that it is not in the
        // expected state; either is looked at again until the time is up.
        found = white == 1;
    }
    if (!found) {
        keep(step, list.picture, "room-list");
        why = "no room list with one white entry under the bar's first label";
        return false;
    }

    // Onto the other room's entry, then its right-click menu.
    mouseTo(origin.x + (entry.left + entry.right) / 2, origin.y + (entry.top + entry.bottom) / 2);
    Sleep(800);
    if (!program->requestFrame(list, 30000, why))
        return false;
    return chooseFromEntryMenu(step, list, "room-menu", ups, why);
}

// Opens the list under one label, counts its white rows and, with pick at 0 or more, acts on that
// row: a left click when ups is negative, otherwise its right-click menu. rows is set before pick
// is checked, so it is valid even when the row does not exist.
bool Scenario::barListRows(const std::string& step, int labelIndex, int& rows, int pick, int ups, std::string& why)
{
    rows = 0;
    int barLeft = 0, barRight = 0;
    Frame bar, room, frame;
    if (!menuBarColumns(step, barLeft, barRight, why, &bar, &room))
        return false;
    // The labels: runs of white columns, apart by more than the gaps inside a word; a negative
    // index counts from the last.
    std::vector<RECT> labels;
    RECT label = {-1, -1, -1, -1};
    // Each search starts one pixel right of the last label and the loop ends when too little white
    // is left. The rectangles run from left to right in frame pixels.
    for (int from = barLeft; whiteLabel(bar.picture, room.picture, RECT{from, 4, barRight, 40}, true, label);)
        labels.push_back(label), from = int(label.right) + 1;
    // With five labels, -1 gives 4, the last one, and -6 gives -1, which is refused below.
    const int chosen = labelIndex < 0 ? int(labels.size()) + labelIndex : labelIndex;
    if (chosen < 0 || chosen >= int(labels.size())) {
        why = "the menu bar has " + std::to_string(labels.size()) + " labels";
        return false;
    }
    label = labels[size_t(chosen)];
    POINT origin = {0, 0};
    ClientToScreen(program->window(), &origin);
    RECT client;
    GetClientRect(program->window(), &client);
    const int labelX = int(label.left + label.right) / 2, labelY = int(label.top + label.bottom) / 2;

    CursorFront front;
    // In at the top, then onto the label: it opens its list after a short hover.
    mouseTo(origin.x + client.right / 2, origin.y + 1);
    Sleep(1500);
    if (!program->requestFrame(frame, 30000, why))
        return false;
    mouseTo(origin.x + labelX, origin.y + labelY);
    // The entries lie 33 pixels below the label and 30 apart, their texts 25 to its right;
    // the list is there when two frames show the same count.
    Frame list;
    std::vector<RECT> seen;
    int last = -1;
    const DWORD start = GetTickCount();
    while (GetTickCount() - start < 15000) {
        Sleep(600);
        if (!program->requestFrame(list, 30000, why))
            return false;
        seen.clear();
        // Goes down in steps of 30 until a row has no white text or the picture ends, so a grey
        // entry or a separator ends the count as well.
        for (int row = 0;; ++row) {
            const int centre = labelY + 33 + 30 * row;
            const int left = int(label.left) + 24;
            if (centre + 9 >= list.picture.height)
                break;
            RECT band = {left, centre - 9, std::min(left + 280, list.picture.width - 1), centre + 9};
            RECT text;
            if (!whiteLabel(list.picture, bar.picture, band, false, text))
                break;
            seen.push_back(text);
        }
        // One count could be taken while the list is still unfolding, so it has to repeat, and an
        // empty list does not count as settled. After 15 seconds the last count stands.
        if (!seen.empty() && int(seen.size()) == last)
            break;
        last = int(seen.size());
    }
    keep(step, list.picture, "bar-list");
    rows = int(seen.size());
    // Counting alone leaves the cursor on the label.
    if (pick < 0)
        return true;
    if (pick >= rows) {
        why = "no row " + std::to_string(pick) + " in a list of " + std::to_string(rows);
        return false;
    }
    const RECT& entry = seen[size_t(pick)];
    mouseTo(origin.x + (entry.left + entry.right) / 2, origin.y + (entry.top + entry.bottom) / 2);
    Sleep(800);
    if (!program->requestFrame(list, 30000, why))
        return false;
    if (ups < 0) {
        mouseButton(true);
        Sleep(60);
        mouseButton(false);
        return program->requestFrame(list, 30000, why);
    }
    return chooseFromEntryMenu(step, list, "entry-menu", ups, why);
}

// Expects the cursor to rest on the entry already, as the right click goes wherever it is. list is
// just the picture to keep if no menu opens.
bool Scenario::chooseFromEntryMenu(const std::string& step, const Frame& list, const char* shot, int ups,
                                   std::string& why)
{
    rightClick(60);
    // #32768 is the system's window class for popup menus; the program's process id keeps menus of
    // other programs out.
    const HWND menu = waitForWindowOf(program->id(), L"#32768", 5000);
    if (!menu) {
        keep(step, list.picture, "entry-hovered");
        why = "no menu on the entry's right-click";
        return false;
    }
    // The result is not used: the shot is for the record, and the menu counts as working when the
    // keys close it.
    keepMenuShot(step, menu, shot);
    // The test's window keeps the front (for the pointer), so the keys go to the menu's queue:
    // up from the last entry, whether or not the first is lit.
    for (int i = 0; i <= ups; ++i) {
        const WORD key = i < ups ? VK_UP : VK_RETURN;
        PostMessageW(menu, WM_KEYDOWN, key, 1);
        // The top two bits mark a key that was down and is now released; the low part is a repeat
        // count of 1.
        PostMessageW(menu, WM_KEYUP, key, 0xC0000001);
        Sleep(100);
    }
    // Up to 50 looks of 100 milliseconds, so five seconds for the menu to close.
    for (int i = 0; i < 50 && IsWindow(menu) && IsWindowVisible(menu); ++i)
        Sleep(100);
    if (IsWindow(menu) && IsWindowVisible(menu)) {
        why = "the keys left the menu open";
        return false;
    }
    return true;
}

// Finds the bar by comparing a frame with the cursor in mid-window to frames with it at the top
// edge. left and right receive the outermost changed columns; shown and room, if given, receive
// the two frames, also when no bar was found. The cursor ends in mid-window, so the bar closes
// again.
bool Scenario::menuBarColumns(const std::string& step, int& left, int& right, std::string& why, Frame* shown,
                              Frame* room)
{
    CursorFront front;
    POINT origin = {0, 0};
    ClientToScreen(program->window(), &origin);
    RECT client;
    GetClientRect(program->window(), &client);
    const int middle = client.right / 2;
    // The bar closes a moment after the cursor left it and slides in within about a second.
    Frame reference, frame;
    mouseTo(origin.x + middle, origin.y + client.bottom / 2);
    // Lets a bar left open by an earlier step go, or it would be in the reference and not show up
    // as a change.
    Sleep(2000);
    if (!program->requestFrame(reference, 30000, why))
        return false;
    mouseTo(origin.x + middle, origin.y + 1);
    left = right = -1;
    const DWORD start = GetTickCount();
    while (GetTickCount() - start < 10000) {
        Sleep(1000);
        if (!program->requestFrame(frame, 30000, why))
            return false;
        // The bar is 54 pixels high at the top: columns with changed pixels in most of its rows.
        int first = -1, last = -1;
        for (int x = 0; x < frame.picture.width; ++x) {
            int changed = 0;
            // Rows 8 to 45 are 38, so the 19 required below are half of them. This keeps a small
            // moving thing at the top from counting as the bar.
            for (int y = 8; y < 46; ++y) {
                const uint32_t a = frame.picture.at(x, y), b = reference.picture.at(x, y);
                int most = 0;
                for (int shift : {0, 8, 16})
                    most = std::max(most, std::abs(int(a >> shift & 255) - int(b >> shift & 255)));
                changed += most > 12 ? 1 : 0;
            }
            if (changed >= 19) {
                first = first < 0 ? x : first;
                last = x;
            }
        }
        // The bar must have the same two edges in two looks in a row; while it is still sliding in
        // they can differ. The -1 set before the loop makes a match on the first look impossible.
        if (first >= 0 && first == left && last == right)
            break;
        left = first;
        right = last;
    }
    mouseTo(origin.x + middle, origin.y + client.bottom / 2);
    keep(step, frame.picture, "menu-bar");
    if (shown)
        *shown = frame;
    if (room)
        *room = reference;
    if (left < 0) {
        why = "no menu bar at the top of the frame";
        return false;
    }
    return true;
}

// The leading colons in the body reach the free function, which this method's own name would
// otherwise hide.
void Scenario::registerAddressRecorder()
{
    ::registerAddressRecorder(openedAddressesPath());
}

// Reads the same path that registerAddressRecorder set up.
std::vector<std::string> Scenario::openedAddresses()
{
    return recordedAddresses(openedAddressesPath());
}

// The rectangles are in pixels of the frame and fit the label parameter of barListAt. The list is
// emptied first, so a failure leaves no labels of an earlier call.
bool Scenario::barLabels(const std::string& step, std::vector<RECT>& labels, std::string& why)
{
    labels.clear();
    int barLeft = 0, barRight = 0;
    Frame bar, room;
    if (!menuBarColumns(step, barLeft, barRight, why, &bar, &room))
        return false;
    RECT label = {-1, -1, -1, -1};
    // Goes on just behind each label found and stops where fewer than 12 white pixels remain.
    for (int from = barLeft; whiteLabel(bar.picture, room.picture, RECT{from, 4, barRight, 40}, true, label);)
        labels.push_back(label), from = int(label.right) + 1;
    if (labels.empty())
        why = "no label on the menu bar";
    return !labels.empty();
}

// Like barListRows, but for a label already found, and it also sees grey entries and separators.
// rows and pick concern the block above the first separator; blocks, if given, receives the number
// of lines in each block. Without a pick it waits for the bar to close before it returns.
bool Scenario::barListAt(const std::string& step, RECT label, int& rows, int pick, int ups, std::string& why,
                         std::vector<int>* blocks)
{
    rows = 0;
    int barLeft = 0, barRight = 0;
    Frame bar, room, frame;
    if (!menuBarColumns(step, barLeft, barRight, why, &bar, &room))
        return false;
    POINT origin = {0, 0};
    ClientToScreen(program->window(), &origin);
    RECT client;
    GetClientRect(program->window(), &client);

    CursorFront front;
    // In at the top, then onto the label: it opens its list after a short hover.
    mouseTo(origin.x + client.right / 2, origin.y + 1);
    Sleep(1500);
    if (!program->requestFrame(frame, 30000, why))
        return false;
    const int labelY = int(label.top + label.bottom) / 2;
    mouseTo(origin.x + int(label.left + label.right) / 2, origin.y + labelY);
    // The entries' texts start 24 pixels right of the label's left, one line each 30 pixels
    // apart, 40 across a separator; inactive entries are grey. The lines are found row by row
    // below the bar, and the list is there when two frames show the same parts.
    const int left = int(label.left) + 24;
    // The same test as whiteLabelPixel but with 140 as the least brightness, so that grey text
    // passes: (160, 160, 160) counts here and not there.
    auto textPixel = [](const Picture& shown, const Picture& behind, int x, int y) {
        const uint32_t a = shown.at(x, y), b = behind.at(x, y);
        if (a == ~0u || b == ~0u)
            return false;
        int least = 255, most = 0;
        for (int shift : {0, 8, 16}) {
            least = std::min(least, int(a >> shift & 255));
            most = std::max(most, std::abs(int(a >> shift & 255) - int(b >> shift & 255)));
        }
        return least >= 140 && most > 40;
    };
    Frame list;
    std::vector<RECT> seen, lines;
    std::vector<int> parts, last;
    const DWORD start = GetTickCount();
    while (GetTickCount() - start < 15000) {
        Sleep(600);
        if (!program->requestFrame(list, 30000, why))
            return false;
        lines.clear();
        const int right = std::min(left + 280, list.picture.width - 1);
        RECT line = {-1, -1, -1, -1};
        int empty = 0;
        // Starts 20 pixels below the label's centre, clear of the label's own text, and gathers
        // neighbouring text rows into the rectangle line.
        for (int y = labelY + 20; y < list.picture.height; ++y) {
            int first = -1, lastX = -1;
            for (int x = left; x <= right; ++x)
                if (textPixel(list.picture, bar.picture, x, y)) {
                    first = first < 0 ? x : first;
                    lastX = x;
                }
            if (first < 0) {
                // A line ends after a few empty rows; the list after a gap wider than a separator's.
                if (line.top >= 0 && ++empty > 3) {
                    // The fourth empty row ends the line; up to three stay part of it, such as the
                    // gap between a dot and its letter.
                    lines.push_back(line);
                    line = RECT{-1, -1, -1, -1};
                }
                // More than 45 rows below the last line there can be no further entry, even across
                // a separator, so what follows is not part of the list.
                if (line.top < 0 && !lines.empty() && y - int(lines.back().bottom) > 45)
                    break;
                continue;
            }
            empty = 0;
            if (line.top < 0)
                line = RECT{first, y, lastX, y};
            line.left = std::min<LONG>(line.left, first);
            line.right = std::max<LONG>(line.right, lastX);
            line.bottom = y;
        }
        // Takes in a line that reaches to the last row of the picture, where no empty rows have
        // closed it.
        if (line.top >= 0)
            lines.push_back(line);
        // Lines too short to be a text (a separator's edge, a stray pixel) do not count.
        lines.erase(std::remove_if(lines.begin(), lines.end(),
                                   [](const RECT& r) { return r.bottom - r.top < 4 || r.right - r.left < 6; }),
                    lines.end());
        parts.clear();
        seen.clear();
        // Splits the lines into blocks by the distance of their centres: 30 stays in the block and
        // 40 opens a new one. Centres at 60, 90, 130, 160 and 190 give the parts 2 and 3, and rows
        // becomes 2.
        for (size_t i = 0; i < lines.size(); ++i) {
            const int centre = int(lines[i].top + lines[i].bottom) / 2;
            const int previous = i ? int(lines[i - 1].top + lines[i - 1].bottom) / 2 : centre;
            if (i == 0 || centre - previous > 35)
                parts.push_back(0);
            ++parts.back();
            if (parts.size() == 1)
                seen.push_back(lines[i]);
        }
        // The same block sizes twice in a row mean that the list has finished opening; an empty
        // result does not count.
        if (!parts.empty() && parts == last)
            break;
        last = parts;
    }
    keep(step, list.picture, "bar-list");
    rows = int(seen.size());
    if (blocks)
        *blocks = parts;
    if (pick < 0) {
        // Away into the room until the bar and its list have gone (the top of the frame as with
        // the cursor in the room before), so that the next look at the bar starts from a room.
        mouseTo(origin.x + client.right / 2, origin.y + client.bottom / 2);
        const DWORD away = GetTickCount();
        while (GetTickCount() - away < 15000) {
            Sleep(700);
            if (!program->requestFrame(frame, 30000, why))
                return false;
            int changed = 0, compared = 0;
            // Compares every second pixel in both directions over the top 400 rows. On a frame 800
            // wide that is 200 * 400 = 80000 pixels, and the bar counts as gone when fewer than
            // 800 of them differ.
            for (int y = 0; y < std::min(400, frame.picture.height); y += 2)
                for (int x = 0; x < frame.picture.width; x += 2, ++compared) {
                    const uint32_t a = frame.picture.at(x, y), b = room.picture.at(x, y);
                    int most = 0;
                    for (int shift : {0, 8, 16})
                        most = std::max(most, std::abs(int(a >> shift & 255) - int(b >> shift & 255)));
                    changed += most > 40 ? 1 : 0;
                }
            if (changed * 100 < compared)
                break;
        }
        // Also reached when the time ran out, since the rows were counted before.
        return true;
    }
    // An entry below the first separator cannot be picked, because seen holds the lines of the
    // first block alone.
    if (pick >= rows) {
        why = "no row " + std::to_string(pick) + " in a list of " + std::to_string(rows);
        return false;
    }
    const RECT& entry = seen[size_t(pick)];
    mouseTo(origin.x + (entry.left + entry.right) / 2, origin.y + (entry.top + entry.bottom) / 2);
    Sleep(800);
    if (!program->requestFrame(list, 30000, why))
        return false;
    // A negative ups means a plain left click on the entry, followed by a frame to show that the
    // program still answers.
    if (ups < 0) {
        mouseButton(true);
        Sleep(60);
        mouseButton(false);
        return program->requestFrame(list, 30000, why);
    }
    return chooseFromEntryMenu(step, list, "entry-menu", ups, why);
}

} // namespace scenario
