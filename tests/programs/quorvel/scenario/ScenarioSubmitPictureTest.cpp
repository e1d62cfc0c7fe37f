// The previous desktop's web-link panels and picture board in the running program: a panel's
// double click opens its link in the browser, the board shows the pictures of the suite's own
// HTTP server, and a picture sent from the board's submission dialog arrives at the local FTP
// server byte for byte while its result page opens in the browser. The browser is the stand-in
// that writes the addresses it is given into a file.
#include "QuorvelScenario.h"

#include "HttpTestServer.h"
#include "NetworkTestSupport.h"
#include "StandInProcess.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <functional>
#include <string>
#include <vector>

namespace quorvelScenario {
namespace {

// The submission dialog's controls.
const int eMailField = 1237;
const int openButton = 1271;
const int sizeLabel = 1164;
const int statusLine = 1174;
// The file name box of the system's open dialog.
const int fileNameBox = 1148;
// The desk objects' kinds in their records.
const int32_t kindURL = 11;
const int32_t kindUserBoard = 13;
const char pictureRequest[] = "GET /Zozazodor/get.php?id=";
// The menu's last view preset.
const UINT lastViewPreset = 30032;

HttpTestServer* server = nullptr;

std::string picturesFolder()
{
    return unixBuildDir() + "/quorvel-submit-" + std::to_string(GetCurrentProcessId());
}

// A JPEG of one colour in the pictures' folder, made by Pillow.
bool makePicture(const std::string& name, int width, int height, int red, int green, int blue)
{
    const std::string script = std::string(QUORVEL_TEST_SOURCE_DIR).substr(2) + "/../deskobjects/make_jpeg.py";
    return runNative("mkdir -p '" + picturesFolder() + "' && /usr/bin/python3 '" + script + "' '" + picturesFolder() +
                         "/" + name + "' " + std::to_string(width) + " " + std::to_string(height) + " " +
                         std::to_string(red) + " " + std::to_string(green) + " " + std::to_string(blue),
                     60000);
}

std::wstring addressesFile()
{
    return temporaryPath(L"QuorvelOpenedAddresses.txt");
}

// The addresses the browser stand-in was given once at least count came within the time.
std::vector<std::string> awaitAddresses(size_t count, DWORD milliseconds)
{
    std::vector<std::string> lines;
    waitFor([&] { return (lines = recordedAddresses(addressesFile())).size() >= count; }, milliseconds);
    return lines;
}

// A desk object's place and kind as the program stores it under its key ("DC%03i": the name's
// length and 8-bit characters, the matrix, the scale, the kind and the variant first).
struct DeskRecord
{
    float m[16] = {};
    int32_t kind = 0, variant = 0;
};

std::vector<DeskRecord> storedDeskObjects()
{
    std::vector<DeskRecord> records;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, quorvelKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return records;
    const std::vector<uint8_t> count = readValue(key, L"DC Count");
    int32_t n = 0;
    if (count.size() == 4)
        memcpy(&n, count.data(), 4);
    for (int i = 1; i <= n && i < 1000; ++i) {
        wchar_t name[16];
        swprintf(name, 16, L"DC%03i", i);
        const std::vector<uint8_t> bytes = readValue(key, name);
        int32_t length = 0;
        if (bytes.size() >= 4)
            memcpy(&length, bytes.data(), 4);
        if (bytes.size() < 4 || length < 0 || bytes.size() < size_t(4 + length + 64 + 12))
            continue;
        DeskRecord record;
        const uint8_t* at = bytes.data() + 4 + length;
        memcpy(record.m, at, 64);
        memcpy(&record.kind, at + 68, 4);
        memcpy(&record.variant, at + 72, 4);
        records.push_back(record);
    }
    RegCloseKey(key);
    return records;
}

// The stored record of the kind (and variant, unless -1) once the program has saved it.
bool awaitDeskObject(int32_t kind, int32_t variant, DeskRecord& found)
{
    return waitFor(
        [&] {
            for (const DeskRecord& record : storedDeskObjects())
                if (record.kind == kind && (variant < 0 || record.variant == variant)) {
                    found = record;
                    return true;
                }
            return false;
        },
        90000);
}

// The stored desk objects, for a failure's message.
std::string describeDeskObjects()
{
    std::string text;
    for (const DeskRecord& record : storedDeskObjects())
        text += " kind " + std::to_string(record.kind) + " variant " + std::to_string(record.variant) + " at " +
                std::to_string(record.m[12]) + ", " + std::to_string(record.m[13]) + ", " + std::to_string(record.m[14]) +
                ";";
    return text;
}

bool isMagenta(uint32_t pixel)
{
    const int r = int(pixel >> 16 & 0xFF), g = int(pixel >> 8 & 0xFF), b = int(pixel & 0xFF);
    return r > g + 50 && b > g + 50;
}

// Magenta pixels of the 9 x 9 square around the point.
int magentaAround(const Frame& frame, float px, float py)
{
    int n = 0;
    for (int dy = -4; dy <= 4; ++dy)
        for (int dx = -4; dx <= 4; ++dx)
            n += isMagenta(frame.picture.at(int(px) + dx, int(py) + dy)) ? 1 : 0;
    return n;
}

// The request numbers of the board's picture requests so far, in order.
std::vector<int> pictureRequests()
{
    std::vector<int> ids;
    for (const std::string& line : server->requests())
        if (line.compare(0, sizeof pictureRequest - 1, pictureRequest) == 0)
            ids.push_back(atoi(line.c_str() + sizeof pictureRequest - 1));
    return ids;
}

// The frame kept in the build folder for a look after a failure.
void keep(const Frame& frame, const char* what)
{
    const std::wstring path = buildPath(L"quorvel-submit-" + std::wstring(what, what + strlen(what)) + L".bmp");
    frame.picture.writeBmp(path);
    ADD_FAILURE() << "the frame is kept in " << narrow(path);
}

class ScenarioSubmitPicture : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        server = new HttpTestServer();
        made = makePicture("shown.jpg", 96, 64, 255, 0, 255) && makePicture("sent.jpg", 160, 120, 40, 200, 60);
        if (made) {
            const std::vector<uint8_t> shown = readBytes(zDrivePath(picturesFolder() + "/shown.jpg"));
            server->writeFile("shown.jpg", std::string(shown.begin(), shown.end()));
        }
    }

    static void TearDownTestSuite()
    {
        delete server;
        server = nullptr;
        runNative("rm -rf '" + picturesFolder() + "'", 30000);
    }

    void SetUp() override
    {
        ASSERT_TRUE(server && server->isRunning()) << "the suite's HTTP server";
        ASSERT_TRUE(made) << "the test pictures could not be made (Pillow)";
        server->clearTable();
        server->clearLog();
        freshProgramData(true);
        // The camera stays where the test put it: no flight to the wallpaper while the room rests.
        quorvelScenario::writeValue(L"Activate Wallpaper Waiting Time", std::vector<uint8_t>{0, 0, 0, 0});
        // The board's web service on the suite's server; the picture account a fresh one of the
        // FTP server's storing accounts. Wine hands a rerun's process the same id again, and the
        // server keeps an account it once made: the name also carries the time.
        static int accounts = 0;
        pictureUser = "ok.quorvel-submit-" + std::to_string(GetCurrentProcessId()) + "-" +
                      std::to_string(GetTickCount64()) + "-" + std::to_string(++accounts);
        std::vector<uint8_t> services = readBytes(dataFolder() + L"Services.txt");
        const std::string lines = "HttpPort = " + std::to_string(server->getPort()) +
                                  "\r\nPictureFtpUser = " + pictureUser +
                                  "\r\nPictureFtpPassword = " + environment("QUORVEL_FTP_PASS") + "\r\n";
        services.insert(services.end(), lines.begin(), lines.end());
        ASSERT_TRUE(writeBytes(dataFolder() + L"Services.txt", services));
        registerAddressRecorder(addressesFile());
        ASSERT_TRUE(standIn.start());
        ASSERT_TRUE(standIn.waitForProgman());
    }

    void TearDown() override
    {
        program.stop();
        releaseInput();
    }

    void startProgram()
    {
        ASSERT_TRUE(program.start(temporaryPath(L"QuorvelSubmitFrame.bmp")));
        ASSERT_TRUE(program.waitForWindow(standIn.shellView(), 60000)) << "exit code " << program.exitCode();
        ASSERT_TRUE(program.waitForFirstFrame(60000)) << "exit code " << program.exitCode();
    }

    std::string accountFolder() const { return environment("QUORVEL_FTP_ROOT") + "/accounts/" + pictureUser; }

    // A frame pixel on the stored desk object's face in a resting frame, and that frame. The first
    // start's view shows the floor and only the wall's lower edge, where the objects hang: the
    // point is taken from the face's middle down to just above its lower edge (z grows
    // downwards), in that view and then in the menu's last view preset, which looks up further.
    bool placeOf(const DeskRecord& record, Frame& frame, POINT& pixel)
    {
        if (!restingFrame(program, frame))
            return false;
        for (int view = 0; view < 2; ++view) {
            if (view == 1 && !flown) {
                PostMessageW(program.window(), WM_COMMAND, lastViewPreset, 0);
                Frame last = frame;
                for (int i = 0; i < 200; ++i) {
                    if (!frameOf(program, frame))
                        return false;
                    if (i > 3 && memcmp(frame.viewProjection, last.viewProjection, sizeof frame.viewProjection) == 0)
                        break;
                    last = frame;
                }
                if (!restingFrame(program, frame))
                    return false;
                flown = true;
            }
            for (float down = 0.0f; down < 0.46f; down += 0.05f)
                if (projectFace(record, down, frame, pixel)) {
                    faceDown = down;
                    return true;
                }
        }
        float px = 0, py = 0;
        frame.project(record.m[12], record.m[13], record.m[14], px, py);
        ADD_FAILURE() << "the object at " << record.m[12] << ", " << record.m[13] << ", " << record.m[14]
                      << " is not in the picture (its middle at " << px << ", " << py << ")";
        keep(frame, "wall");
        return false;
    }

    // The frame pixel of the point down below the object's middle, when it lies 20 pixels
    // inside the frame.
    static bool projectFace(const DeskRecord& record, float down, const Frame& frame, POINT& pixel)
    {
        float px = 0, py = 0;
        if (!frame.project(record.m[12], record.m[13], record.m[14] + down, px, py) || px < 20 || py < 20 ||
            px > frame.picture.width - 20 || py > frame.picture.height - 20)
            return false;
        pixel = POINT{LONG(px), LONG(py)};
        return true;
    }

    // The cursor moved to the frame pixel; false when the system left it elsewhere.
    bool pointAt(POINT pixel)
    {
        POINT screen = pixel;
        ClientToScreen(program.window(), &screen);
        CursorFront front;
        releaseInput();
        mouseTo(screen);
        POINT now{};
        return waitFor([&] { return GetCursorPos(&now) && now.x == screen.x && now.y == screen.y; }, 5000);
    }

    // The cursor's frame pixel.
    POINT cursorPixel()
    {
        POINT at{};
        GetCursorPos(&at);
        ScreenToClient(program.window(), &at);
        return at;
    }

    // A user's double click on the frame pixel, given again (up to three times) while done()
    // does not come true within 10 s: a click now and then gets lost under a loaded Wine.
    bool doubleClick(POINT pixel, const std::function<bool()>& done)
    {
        POINT screen = pixel;
        ClientToScreen(program.window(), &screen);
        for (int attempt = 0; attempt < 3; ++attempt) {
            {
                CursorFront front;
                releaseInput();
                mouseTo(screen);
                // The program reads the cursor once a frame: the press waits for the frame that
                // saw it arrive.
                Frame seen;
                frameOf(program, seen);
                click(screen.x, screen.y);
                click(screen.x, screen.y);
            }
            if (waitFor(done, 10000))
                return true;
        }
        return false;
    }

    static bool made;
    std::string pictureUser;
    bool flown = false;
    // How far below the object's middle placeOf found its point.
    float faceDown = 0.0f;
    StandInProcess standIn;
    ProgramProcess program{quorvelProgram, quorvelClass};
};

bool ScenarioSubmitPicture::made = false;

std::wstring controlText(HWND dialog, int id)
{
    wchar_t text[512] = {};
    SendMessageW(GetDlgItem(dialog, id), WM_GETTEXT, 512, LPARAM(text));
    return text;
}

bool gone(HWND window, DWORD milliseconds)
{
    return waitFor([&] { return !IsWindow(window); }, milliseconds);
}

} // namespace

TEST_F(ScenarioSubmitPicture, EachWebPanelsDoubleClickOpensItsOwnLinkInTheBrowser)
{
    startProgram();
    const struct
    {
        int32_t variant;
        const char* link;
    } panels[] = {
        {0, "http://www.quorvel.com/index.php?lang=English"},
        {1, "http://www.quorvel.com/clips.php?lang=English"},
    };
    for (const auto& panel : panels) {
        DeskRecord record;
        ASSERT_TRUE(awaitDeskObject(kindURL, panel.variant, record)) << "no web panel " << panel.variant << " stored; stored:" << describeDeskObjects();
        Frame frame;
        POINT pixel;
        ASSERT_TRUE(placeOf(record, frame, pixel));
        const size_t before = recordedAddresses(addressesFile()).size();
        const bool opened = doubleClick(pixel, [&] { return recordedAddresses(addressesFile()).size() > before; });
        if (!opened)
            keep(frame, "panel");
        ASSERT_TRUE(opened) << "the double click on panel " << panel.variant << " at " << pixel.x << ", " << pixel.y
                            << " opened nothing";
        // A lost click given again may open the link twice, never another one.
        const std::vector<std::string> lines = recordedAddresses(addressesFile());
        for (size_t i = before; i < lines.size(); ++i)
            EXPECT_EQ(panel.link, lines[i]) << "panel " << panel.variant;
    }
}

TEST_F(ScenarioSubmitPicture, TheBoardShowsThePictureItsServerHandsOut)
{
    // No picture at first: the board keeps its own.
    server->addRule("/Zozazodor/get.php* status 404");
    startProgram();
    DeskRecord record;
    ASSERT_TRUE(awaitDeskObject(kindUserBoard, -1, record)) << "no picture board stored";
    ASSERT_TRUE(waitFor([] { return !pictureRequests().empty(); }, 30000)) << "the board asked for no picture";
    Frame frame;
    POINT pixel;
    ASSERT_TRUE(placeOf(record, frame, pixel));
    // A resting cursor on the board shows its tip above and right of the cursor: the cursor
    // stands right of the probed square, so the tip cannot cover it.
    ASSERT_TRUE(pointAt(POINT{pixel.x + 16, pixel.y})) << "the cursor did not move";
    // Every frame's probe is the face's point as that frame projects it, and the tip (from one
    // pixel right of the cursor) stays clear of it.
    const auto probe = [&](const Frame& shown, int& magenta) {
        POINT at;
        if (!projectFace(record, faceDown, shown, at)) {
            ADD_FAILURE() << "the board's point left the picture";
            return false;
        }
        const POINT cursor = cursorPixel();
        if (at.x + 4 >= cursor.x + 1 && at.x - 4 <= cursor.x + 203 && at.y + 4 >= cursor.y - 60 &&
            at.y - 4 <= cursor.y + 2) {
            ADD_FAILURE() << "the board's tip may cover the probe at " << at.x << ", " << at.y << " (cursor at "
                          << cursor.x << ", " << cursor.y << ")";
            return false;
        }
        pixel = at;
        magenta = magentaAround(shown, float(at.x), float(at.y));
        return true;
    };
    int magenta = 0;
    ASSERT_TRUE(restingFrame(program, frame));
    ASSERT_TRUE(probe(frame, magenta));
    EXPECT_EQ(0, magenta) << "magenta before the server sent it";

    // The next request, due 20 s after the first, gets the magenta picture.
    server->clearTable();
    server->addRule("/Zozazodor/get.php* file shown.jpg");
    const DWORD start = GetTickCount();
    while (magenta <= 81 / 2 && GetTickCount() - start < 90000) {
        Sleep(500);
        if (!frameOf(program, frame) || !probe(frame, magenta))
            break;
    }
    if (magenta <= 81 / 2)
        keep(frame, "board");
    EXPECT_GT(magenta, 81 / 2) << "the board at " << pixel.x << ", " << pixel.y << " does not show the picture";
    // Each request asks for the next number.
    const std::vector<int> ids = pictureRequests();
    ASSERT_GE(ids.size(), 2u);
    for (size_t i = 1; i < ids.size(); ++i)
        EXPECT_EQ(ids[i - 1] + 1, ids[i]) << "request " << i;
}

TEST_F(ScenarioSubmitPicture, APictureSentFromTheBoardReachesTheServerAndItsResultPageOpens)
{
    REQUIRE_ENV("QUORVEL_FTP_PORT");
    server->addRule("/Zozazodor/get.php* file shown.jpg");
    startProgram();
    DeskRecord record;
    ASSERT_TRUE(awaitDeskObject(kindUserBoard, -1, record)) << "no picture board stored";
    Frame frame;
    POINT pixel;
    ASSERT_TRUE(placeOf(record, frame, pixel));
    HWND dialog = nullptr;
    const bool opened =
        doubleClick(pixel, [&] { return (dialog = waitForDialogOf(program.id(), eMailField, 100)) != nullptr; });
    if (!opened)
        keep(frame, "board");
    ASSERT_TRUE(opened) << "the double click on the board at " << pixel.x << ", " << pixel.y
                        << " opened no submission dialog";
    EXPECT_EQ(L"Status: Ready", controlText(dialog, statusLine));
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, IDOK))) << "Send before a picture and an address";

    // "Open picture...": the system's open dialog takes the picture's path.
    const std::wstring sent = zDrivePath(picturesFolder() + "/sent.jpg");
    const std::vector<uint8_t> jpeg = readBytes(sent);
    ASSERT_FALSE(jpeg.empty());
    ASSERT_TRUE(pressDialogButton(dialog, openButton));
    const HWND files = waitForDialogOf(program.id(), fileNameBox, 15000);
    ASSERT_TRUE(files) << "no open dialog";
    ASSERT_TRUE(setControlText(files, fileNameBox, sent));
    ASSERT_TRUE(pressDialogButton(files, IDOK));
    if (!gone(files, 10000)) {
        // An open dialog left would hold the program.
        pressDialogButton(files, IDCANCEL);
        FAIL() << "the open dialog did not take " << narrow(sent);
    }
    char size[64];
    snprintf(size, sizeof size, "Size: %.2f KB", double(jpeg.size()) / 1024.0);
    const std::wstring sizeText(size, size + strlen(size));
    EXPECT_TRUE(waitFor([&] { return controlText(dialog, sizeLabel) == sizeText; }, 15000))
        << "size label \"" << narrow(controlText(dialog, sizeLabel)) << "\", wanted " << size;
    ASSERT_TRUE(setControlText(dialog, eMailField, L"scenario@example.test"));
    ASSERT_TRUE(waitFor([&] { return IsWindowEnabled(GetDlgItem(dialog, IDOK)) != FALSE; }, 15000))
        << "Send stayed disabled with a picture and an address";
    ASSERT_TRUE(pressDialogButton(dialog, IDOK));
    ASSERT_TRUE(waitFor([&] { return controlText(dialog, statusLine) == L"Status: Successful!"; }, 60000))
        << "status line: " << narrow(controlText(dialog, statusLine));

    // The account holds the picture byte for byte and the address, under one fresh name.
    const std::vector<uint8_t> storedNames = readBytes(zDrivePath(accountFolder() + ".stored"));
    const std::string names(storedNames.begin(), storedNames.end());
    ASSERT_EQ(34u, names.size()) << names;
    const std::string stem = names.substr(0, 12);
    EXPECT_EQ(stem + ".jpg\n" + stem + ".txt\n", names);
    EXPECT_EQ(jpeg, readBytes(zDrivePath(accountFolder() + "/" + stem + ".jpg")));
    const std::vector<uint8_t> text = readBytes(zDrivePath(accountFolder() + "/" + stem + ".txt"));
    EXPECT_EQ("scenario@example.test", std::string(text.begin(), text.end()));
    // The result page of that name on the web host, in the browser.
    EXPECT_EQ(std::vector<std::string>{"http://127.0.0.1/menu-zozazodor_" + stem + ".php"}, awaitAddresses(1, 15000));
    // Today is the day of the last submission.
    SYSTEMTIME today;
    GetLocalTime(&today);
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_CURRENT_USER, quorvelKey, 0, KEY_READ, &key));
    EXPECT_EQ(std::vector<uint8_t>{uint8_t(today.wDay)}, readValue(key, L"UserBoard"));
    RegCloseKey(key);

    EXPECT_EQ(L"Close", controlText(dialog, IDCANCEL));
    ASSERT_TRUE(pressDialogButton(dialog, IDCANCEL));
    EXPECT_TRUE(gone(dialog, 10000)) << "Close left the dialog open";
}

} // namespace quorvelScenario
